#pragma once

#include "text/ULineStyle.h"

#include "doc/UDocumentSearch.h"

#include <QElapsedTimer>
#include <QWidget>

#include <chrono>

#include <atomic>
#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QTimer;
class QToolButton;
class TSearchResultsModel;

/// The results of "Find All" under the view: a header with the count and the progress, a
/// Stop button, and the matching lines (line number and text, the match highlighted). It shows
/// a document's result set (TFindAllResults) while the document's search fills it, and owns no
/// search of its own: Stop asks for the search to stop. Choosing a line (click, Enter) tells
/// which. At most TSearchResultList::MaxListedHits lines are listed; the count goes on.
class TSearchResultsPane : public QWidget {
    Q_OBJECT

public:
    explicit TSearchResultsPane(QWidget* parent = nullptr);
    ~TSearchResultsPane() override;

    /// Shows the pane with a result set (null: an empty pane, hidden), dropping the lines
    /// of the one before.
    void ShowResults(std::shared_ptr<const TFindAllResults> results);
    /// The result set has news: more lines, progress, or its end.
    void Update();
    /// A search is running.
    bool IsSearching() const;
    /// Puts the keyboard focus in the list, on its current line (the first when none is).
    void FocusList();
    /// The header's text.
    QString HeaderText() const;
    /// Styles the rows' text as the editor view styles a line (the highlight rules, on the
    /// whole line or the matches only, and the terminal colours): text colour, background,
    /// weight, underline; the line numbers keep the list's colours. An empty function styles
    /// none.
    void SetLineStyler(TLineStyler styler);
    /// Rows show their lines without terminal escape sequences (the styler then gives their
    /// colours), else with them, ESC a marked cell.
    void SetEscapesHidden(bool hidden);
    /// The hits listed so far.
    std::shared_ptr<const TSearchResultList> Results() const {
        return FResults ? FResults->Hits : nullptr;
    }

signals:
    /// The user chose a listed line.
    void HitChosen(const TSearchHit& hit);
    /// The user asked the search to stop (Stop, or closing the pane).
    void StopRequested();
    /// Lines were listed, a new result set is shown, or the pane was closed.
    void ResultsChanged();

private:
    /// How often the list grows at most while the search runs.
    static constexpr std::chrono::milliseconds GrowInterval{100};

    void ShowHeader();
    /// Lists the hits found so far.
    void GrowList();

    QLabel* lblResultsHeader = nullptr;
    QPushButton* btnStopSearch = nullptr;
    QToolButton* tbCloseResults = nullptr;
    QListView* lstResults = nullptr;
    TSearchResultsModel* FModel = nullptr;

    std::shared_ptr<const TFindAllResults> FResults;
    TLineStyler FLineStyler;  // read by the list's delegate
    QElapsedTimer FGrowTimer; // since the list last grew
    QTimer* FGrowLater = nullptr;
};
