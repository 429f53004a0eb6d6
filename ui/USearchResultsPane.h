#pragma once

#include "text/USearchJob.h"

#include <QWidget>

#include <atomic>
#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;
class TSearchResultsModel;

/// The results of "Find All" under the view: a header with the count and the progress, a
/// Stop button, and the matching lines (line number and text, the match highlighted), filled
/// while the search runs on a thread of its own. Choosing a line (click, Enter) tells which.
/// At most TSearchResultList::MaxListedHits lines are listed; the count goes on.
class TSearchResultsPane : public QWidget {
    Q_OBJECT

public:
    explicit TSearchResultsPane(QWidget* parent = nullptr);
    ~TSearchResultsPane() override;

    /// Shows the pane and starts searching the file (its path's bytes), dropping an earlier
    /// search and its lines.
    void Start(const std::string& fileName, std::shared_ptr<const TSearchPattern> pattern);
    /// Stops the search; the lines found stay listed.
    void Stop();
    /// A search is running.
    bool IsSearching() const;
    /// The header's text.
    QString HeaderText() const;
    /// The hits listed so far.
    std::shared_ptr<const TSearchResultList> Results() const { return FResults; }

signals:
    /// The user chose a listed line.
    void HitChosen(const TSearchHit& hit);
    /// The search ended (done, stopped or failed).
    void SearchFinished();
    /// Lines were listed, a new search started, or the pane was closed.
    void ResultsChanged();

private:
    struct TShared;
    void Update();
    void Finish(bool complete, const QString& error);
    void ShowHeader();

    QLabel* lblResultsHeader = nullptr;
    QPushButton* btnStopSearch = nullptr;
    QToolButton* tbCloseResults = nullptr;
    QListView* lstResults = nullptr;
    TSearchResultsModel* FModel = nullptr;

    std::shared_ptr<TSearchResultList> FResults;
    std::shared_ptr<TShared> FShared;
    std::unique_ptr<TSearchJob> FJob;
    bool FSearching = false;
    bool FStopped = false;
    QString FError;
};
