#pragma once

#include "text/UTextSearch.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QAction;
class QToolButton;
class TStatusPanel;

/// The find bar above the status bar: the pattern (an editable list of the last patterns),
/// "Match case", "Regular expression" (an extended regular expression as grep -E reads it;
/// plain text otherwise), and the buttons "Find Next", "Find Previous" and "Find All", with a
/// note beside them. Enter runs Find Next; Escape stops the search under way when there is one
/// to stop (see SetEscapeStops), else closes the bar.
///
/// The last HistorySize patterns searched for are kept in the settings file, section
/// "SearchHistory", keys "Pattern1" (the latest) to "Pattern20", each in double quotes.
class TFindBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int HistorySize = 20;
    static constexpr const char* HistorySection = "SearchHistory";

    explicit TFindBar(QWidget* parent = nullptr);
    ~TFindBar() override;

    /// Shows the bar with the pattern selected and the keyboard focus in it.
    void Open();
    /// What to search for, as the controls say.
    TSearchRequest Request() const;
    QString Pattern() const;
    /// Puts the pattern in the field, as typed (another file's tab is shown); its note goes.
    void SetPattern(const QString& pattern);
    /// Puts the pattern first in the list; the settings file follows a moment later (writing
    /// it takes a while, which a search just started should not wait for) and at the latest
    /// when the bar goes away. A settings file that cannot be written loses only the history.
    void RememberPattern();
    /// Writes the list to the settings file now, if it changed.
    void SaveHistory();
    /// The text beside the buttons: the wrap note, "not found", a bad pattern's message.
    void SetNote(const QString& text);
    QString Note() const;
    /// What Escape runs before it closes the bar: stops a search under way and returns true,
    /// or returns false when there is none, and the bar closes.
    void SetEscapeStops(std::function<bool()> stop);

signals:
    void FindNextRequested();
    void FindPreviousRequested();
    void FindAllRequested();
    /// The pattern is to become a filter rule: its lines shown only, or hidden.
    void ShowMatchingRequested();
    void HideMatchingRequested();
    void Closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadHistory();

    QComboBox* cbbFindText = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QCheckBox* chkRegularExpression = nullptr;
    QPushButton* btnFindNext = nullptr;
    QPushButton* btnFindPrevious = nullptr;
    QPushButton* btnFindAll = nullptr;
    QToolButton* tbFilterBy = nullptr;
    QAction* actShowMatching = nullptr;
    QAction* actHideMatching = nullptr;
    TStatusPanel* lblFindNote = nullptr;
    QToolButton* tbCloseFind = nullptr;
    QTimer* FSaveTimer = nullptr;
    std::function<bool()> FEscapeStops;
    // The list as the settings file holds it, so that only changed keys are written.
    QStringList FSaved;
};
