#pragma once

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class QToolButton;
class QWidget;
class TDialogFactory;
class TEditorView;
class TLineList;
class TMemoView;
class TPartTextLoader;
class TSpinEdit;
class TStatusPanel;
class TTopPanel;
class TSynGutterOffsetLineNumber;
class TWholeFileLoader;
struct TCountLineResult;

/// The program's only working window: opens a text file and shows a window of its lines,
/// either the lines from a start line on ("Begin To End", extended by "More") or the last
/// lines found in a tail buffer ("End To Begin"), in a wrapping memo (word wrap on) or in the
/// editor view whose gutter numbers lines by their place in the file (word wrap off).
///
/// Handlers raise: an error while counting, loading, extending or reading the tail leaves the
/// handler as an exception for the application's exception hook; the busy cursor is restored
/// first, and the steps done before the error stay done.
///
/// Line numbers shown to the user are 1-based; spin edits hold 32-bit values.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    /// Chooses the file to open: its full path, or an empty text when the user cancels.
    using TOpenFileChooser = std::function<QString(QWidget* parent)>;

    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    /// The filter of the open dialog as pairs "description|pattern|...".
    static const char* const OpenDialogFilter;
    /// OpenDialogFilter in Qt's form, one entry per pair, in order ("*.*" becomes "*").
    static QStringList OpenDialogNameFilters();
    /// The file chooser that actOpenExecute runs; by default the open dialog dlgOpen.
    void SetOpenFileChooser(TOpenFileChooser chooser);
    /// Runs dlgOpen (a QFileDialog with the name filters, the first selected).
    static QString RunOpenDialog(QWidget* parent);

    /// True exactly when "End To Begin" is chosen.
    bool IsEndToBegin() const;
    /// True exactly when "Whole File" is chosen: the editor view shows every line of the file.
    bool IsWholeFile() const;
    /// What shows the whole file; a watcher of the file tells it of changes (FileChanged).
    TWholeFileLoader& WholeFile() const { return *FWholeFile; }
    /// The tail buffer size of the chosen "Buffer Size" entry, in bytes (1 MiB for any other
    /// index).
    std::int32_t GetBufferSize() const;
    /// The text of status bar panel 0 (file), 1 (lines shown) or 2 (encoding).
    QString PanelText(int index) const;
    /// The file of the last open dialog (empty before the first); full path.
    const QString& FileName() const { return FFileName; }
    /// A file is open: pnlTop is shown.
    bool IsFileOpen() const;
    /// What the lines panel adds when a window stopped at its bounds (WindowMaxLines lines,
    /// WindowMaxBytes bytes) before it held the lines asked for.
    static QString WindowLimitNote();

public slots:
    void actOpenExecute();
    void actCloseExecute();
    void btnApplyClick();
    /// Puts the cursor in "Form Line" with its text selected (Ctrl+G).
    void actGoToLineExecute();
    void btnMoreClick();
    void cbbLoadTypeChange();
    /// Toggles "Word Wrap" and shows the current window in the view of the new state.
    void mniWordWrapClick();
    void Content1Click();
    void Home1Click();
    void SupportEmail1Click();
    void mniCheckUpdate1Click();
    void About1Click();

    /// Opens a file as a choice in the open dialog would (drag and drop, and actOpenExecute).
    void OpenFile(const QString& fileName);

    void LoadWindow();
    void ShowFileInfo();
    void ShowLineRange();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct TOpenState;
    TOpenState SaveOpenState() const;
    /// Puts back what an open changed, the previous window's lines included.
    void RestoreOpenState(const TOpenState& state);
    void CreateControls();
    void CreateTopPanel(TTopPanel* panel);
    void CreateMenus();
    void FormCreate();
    void FormDestroy();
    /// Steps 2 to 4 of mniWordWrapClick, after the check mark changed.
    void WordWrapChanged();
    bool IsWordWrap() const;
    /// Shows the view of the current word-wrap state, hides the other; returns its line list.
    TLineList& ShowCurrentView();
    void LoadTail();
    /// LoadWindow of "Whole File": shows the file in the editor view, indexing it if new.
    void LoadWholeFile();
    /// Centres and highlights the line asked for once it is indexed.
    void GoToPendingLine();
    void UpdateTitle();
    /// Sets a status bar panel's text; see TStatusPanel::SetPanelText for the range.
    void SetPanelText(int index, const QString& text, qsizetype elideFrom = 0,
                      qsizetype elideTo = 0);

    // Help menu: the one way into the program's dialogs, created first and freed first.
    std::unique_ptr<TDialogFactory> FDialogFactory;
    QString FFileName;
    // Owned by the line-count cache, valid until the program ends; null before the first open.
    const TCountLineResult* FLineCountResult = nullptr;
    std::unique_ptr<TPartTextLoader> FTextLoader;
    // Owned by the gutter's part list of edtView.
    TSynGutterOffsetLineNumber* FLineNumberGutter = nullptr;
    TOpenFileChooser FOpenFileChooser;
    // The window shown stopped at its bounds before it held the lines asked for.
    bool FWindowLimitReached = false;
    // A child of the window; shows "Whole File".
    TWholeFileLoader* FWholeFile = nullptr;
    // 1-based line that "Apply" asked for in "Whole File" and is not indexed yet; 0 for none.
    std::int64_t FPendingLine = 0;

    // Controls, named as their objectName.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* tbOpenFile = nullptr;
    QWidget* pnlView = nullptr;
    TTopPanel* pnlTop = nullptr;
    QComboBox* cbbLoadType = nullptr;
    QLabel* lblFrom = nullptr;
    TSpinEdit* edtStartFrom = nullptr;
    QLabel* lblBufferSize = nullptr;
    QComboBox* cbbBufferSize = nullptr;
    QLabel* lblShowLines = nullptr;
    TSpinEdit* edtShowLines = nullptr;
    QPushButton* btnApply = nullptr;
    TSpinEdit* edtMoreLines = nullptr;
    QPushButton* btnMore = nullptr;
    QWidget* pnlMemo = nullptr;
    TEditorView* edtView = nullptr;
    TMemoView* memView = nullptr;
    QLabel* lblOpenHint = nullptr;
    TStatusPanel* sbPanels[3] = {nullptr, nullptr, nullptr};

    QAction* actOpen = nullptr;
    QAction* actClose = nullptr;
    QAction* actGoToLine = nullptr;
    QAction* FileExit1 = nullptr;
    QAction* mniWordWrap = nullptr;
    QAction* About1 = nullptr;
};
