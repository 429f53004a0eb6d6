#pragma once

#include "doc/UWholeFileLoader.h"
#include "doc/UWindowJob.h"
#include "text/UFindMatch.h"
#include "text/ULineFilter.h"
#include "ui/UFileTab.h"
#include "ui/UHighlightSettings.h"
#include "ui/UViewPlace.h"
#include "ui/UViewRequest.h"

#include <chrono>
#include <exception>

#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class TFileTabBar;
class TMergedLines;
class TMergedSearch;
class TMergedFilter;
class TMergedFilteredLines;
class TBackgroundRunner;
class TLineFeeder;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TDialogFactory;
class TEditorView;
class TDocument;
class TDocumentSearch;
class TFileWatcher;
class TFilterBar;
class TFilteredLines;
class TDocumentFilter;
class TDocumentMarks;
class TEncodingMenu;
class TLineSource;
class TMarksDialog;
class TSynGutterMarks;
class TFindBar;
class TDocumentTimeline;
class TTimelineStrip;
class THitStrip;
class TLineList;
class TMemoView;
class TPartTextLoader;
class TResultsSplitter;
class TSearchResultsPane;
class TSpinEdit;
class TStatusPanel;
class TTopPanel;
class TSynGutterOffsetLineNumber;
class TWholeFileLoader;

/// The program's only working window: opens a text file and shows a window of its lines,
/// either the lines from a start line on ("Begin To End", extended by "More") or the last
/// lines found in a tail buffer ("End To Begin"), in a wrapping memo (word wrap on) or in the
/// editor view whose gutter numbers lines by their place in the file (word wrap off).
///
/// Reading never freezes the window: counts, windows, extensions and tails are read on a
/// worker thread (TBackgroundRunner); a read that ends within LoadWaitLimit is shown before the
/// handler returns, a longer one shows its progress in the status bar until it is shown, and
/// Escape or the next read cancels it. Nothing on screen changes before the read succeeded,
/// except that a window of "Begin To End" that fails or is cancelled is emptied (nothing to
/// extend). Errors reach the application's exception hook: raised by the handler when the read
/// ended within the wait, else from the event loop; a cancelled read is no error.
///
/// Line numbers shown to the user are 1-based; spin edits hold 32-bit values.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    /// Chooses the file to open: its full path, or an empty text when the user cancels.
    using TOpenFileChooser = std::function<QString(QWidget* parent)>;
    /// Chooses several files: their full paths, or none when the user cancels.
    using TOpenFilesChooser = std::function<QStringList(QWidget* parent)>;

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
    /// dlgOpen taking several files (mode: a QFileDialog::FileMode), with its own caption
    /// when one is given; the files chosen, none when cancelled.
    static QStringList RunOpenFilesDialog(QWidget* parent, const QString& caption = {},
                                          int mode = 3 /* QFileDialog::ExistingFiles */);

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
    /// The full path of the file opened last, as shown (empty before the first).
    QString FileName() const;
    /// The open file shown (the file of the tab shown); null while none is open.
    TDocument* Document() const { return FDocument; }
    /// The open files, one tab each, in the order of the tab bar (0-based).
    int TabCount() const { return static_cast<int>(FTabs.size()); }
    /// The tab shown; -1 while no file is open.
    int ActiveTab() const { return FActiveTab; }
    /// The document of a tab (0-based).
    TDocument* TabDocument(int index) const;
    /// A file is open: pnlTop is shown.
    bool IsFileOpen() const;
    /// The folder of the last file opened (full path), where the open dialog starts; empty
    /// before any.
    const QString& LastFolder() const { return FLastFolder; }
    /// Writes the window's remembered settings (TWindowSettings); closing the window does.
    void SaveWindowSettings() const;
    /// What the lines panel adds when a window stopped at its bounds (WindowMaxLines lines,
    /// WindowMaxBytes bytes) before it held the lines asked for.
    static QString WindowLimitNote();
    /// View > "Follow File" is on: the open file is watched and its changes shown.
    bool IsFollowing() const;
    /// The watcher of the followed file, for tests that need it to look at once (a file is
    /// open).
    TFileWatcher& FollowWatcher();
    /// How long a handler waits for a read before it leaves it to go on in the background (and
    /// puts lines into the memo before it leaves the rest to the event loop).
    void SetLoadWaitLimit(std::chrono::milliseconds limit);
    /// A read goes on in the background (its progress is in the status bar).
    bool IsLoading() const;
    /// "Whole File" shows the lines the filter leaves, not every line.
    bool IsFilterShown() const { return FFilterShown; }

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
    /// "Follow File" was turned on or off (its check mark is the new state).
    void actFollowExecute();
    void Content1Click();
    void Home1Click();
    void SupportEmail1Click();
    void mniCheckUpdate1Click();
    void About1Click();

    /// Opens a file as a choice in the open dialog would (drag and drop, and actOpenExecute).
    void OpenFile(const QString& fileName);
    /// The same for a path given as the system's bytes (the command line), which need not be
    /// UTF-8; relative to the current folder when not absolute.
    void OpenLocalFile(const std::string& fileName);
    /// Opens each file in a tab of its own, one after the other, the last one shown.
    void OpenLocalFiles(const std::vector<std::string>& fileNames);
    /// Shows the tab (0-based) as it was left: its file, mode, place, find bar and filter.
    void ActivateTab(int index);
    /// Closes the tab (0-based) and its file; the last one closes as Close File does.
    void CloseTab(int index);
    /// File > "Reopen Last Files": the files of the last session, each at its line.
    void ReopenLastFiles();
    /// At a start without a file: the last session's files when "Reopen Files at Start" is on.
    void ReopenFilesAtStart();
    /// Shows the files merged by their times in a tab of its own (File > "Merge Files by
    /// Time…", `quillory FILE... --merge`); one file is merged with its rotated parts.
    void MergeLocalFiles(const std::vector<std::string>& fileNames);
    /// The merged view is the tab shown.
    bool IsMergeShown() const;
    /// The merged lines of the tab shown; null when it is no merged view or its files are
    /// still being indexed.
    TMergedLines* MergedLines() const;
    /// The Find All of the merged view shown (made by its first Find All); null otherwise.
    TMergedSearch* MergedSearch() const;
    /// The filter of the merged view shown; null otherwise, and while its files are indexed.
    TMergedFilter* MergedFilter() const;
    /// Chooses the files of File > "Merge Files by Time…"; by default an open dialog that
    /// takes several.
    void SetMergeFilesChooser(TOpenFilesChooser chooser);
    /// Writes the open tabs to the session (closing the window does).
    void SaveSession() const;

    void LoadWindow();
    /// Stops the read under way; a window of "Begin To End" it was reading is left empty.
    void actCancelLoadExecute();
    /// Escape's action is there while a read or a Go to Time runs.
    void UpdateCancelAction();
    void ShowFileInfo();
    void ShowLineRange();

    // Edit menu and search (UMainFormSearch.cpp).
    void actCopyExecute();
    void actSelectAllExecute();
    /// Opens the find bar (Ctrl+F).
    void actFindExecute();
    /// The next match after the caret in the whole file, wrapping round (F3, Enter).
    void actFindNextExecute();
    /// The last match before the caret, wrapping round (Shift+F3).
    void actFindPreviousExecute();
    /// Lists every matching line in the results pane.
    void actFindAllExecute();
    /// Shows a match selected: "Whole File" scrolls to it; the other modes load a window of
    /// "Show Lines" lines from the start line that puts it in the middle.
    void ShowSearchHit(const TSearchHit& hit);

    // Times of lines (UMainFormTime.cpp).
    /// View > "Go to Time…" (Ctrl+T): asks for a time and goes to the first line at or after
    /// it, as Find Next shows a match.
    void actGoToTimeExecute();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    using TLoadFailed = std::function<void(std::exception_ptr error, TWindowJobResult& result)>;
    /// Reads the job in the background (TBackgroundRunner) and calls show with what it read, or
    /// failed with the error (by default: raised, unless it is a cancellation).
    void StartWindowJob(const TWindowJob& job, const QString& what,
                        std::function<void(TWindowJobResult&)> show, TLoadFailed failed = {});
    /// The job of the window the controls ask for (count not included).
    TWindowJob CurrentWindowJob() const;
    /// LoadWindow, recounting the file first when asked, then calling after once it shows.
    void LoadWindow(bool recount, std::function<void()> after, TLoadFailed failed = {},
                    std::shared_ptr<const TTailWindow> shownTail = nullptr);
    /// Shows the window a job read (the view of the current word-wrap state); shown runs once
    /// every line is in the view (the memo takes a large window a slice at a time).
    void ShowWindow(TWindowJobResult& result, TWindowJob::TKind kind,
                    std::function<void()> shown = {});
    /// Puts the lines at the end of the memo, a slice per turn of the event loop when they are
    /// many; done runs once they are all in.
    void FeedMemo(std::vector<std::string>&& lines, std::function<void()> done);
    /// Stops putting a window into the memo: it is left empty, as a cancelled read leaves it.
    void StopFeeding();
    /// What a failed or cancelled window read leaves: see the class.
    /// Whether it was a cancellation (told in the status bar).
    bool WindowLoadFailed(std::exception_ptr error, TWindowJobResult& result,
                          TWindowJob::TKind kind);
    /// The failure handler of a read for a followed file's change: errors become notes.
    TLoadFailed FollowFailed();
    /// The second half of an open: the file counted and its window read.
    void ShowOpenedFile(const std::string& localPath, const QString& path, TWindowJobResult& result,
                        bool inShownTab);
    /// Counts the file and reads its first window, then shows it: in a tab of its own, or in
    /// the tab shown instead of its document (the file read again, in another encoding).
    void ReadFile(const std::string& localPath, bool inShownTab);
    /// Takes the count a job made as the open file's count.
    void ApplyLineCount(const TWindowJobResult& result);
    /// The status bar tells what is read in the background and how far it got.
    void ShowLoadProgress();
    void CreateControls();
    /// Takes the settings remembered from the last run, after the window is made.
    void RestoreWindowSettings();
    void CreateTopPanel(TTopPanel* panel);
    void CreateMenus();
    void FormCreate();
    /// Puts a file that was opened first in File > "Recent Files".
    void RememberRecentFile(const std::string& path);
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
    // Colours (UMainFormColours.cpp): View > "Highlighting…", "Colours in Every Mode", "Show
    // Escape Sequences"; the styles of the views as the mode shown and those entries ask.
    void CreateColourActions(QMenu* mniView);
    void ApplyColours();
    void EditHighlightRules();
    void ColourSettingsChanged();
    // Search (UMainFormSearch.cpp): the find bar and the results pane around the view.
    void CreateSearchControls(QVBoxLayout* viewLayout);
    /// The filter bar under the view, the find bar's buttons that make rules.
    void CreateFilterControls(QVBoxLayout* viewLayout);
    /// View > "Filter Lines" and its key.
    void CreateFilterAction(QMenu* mniView);
    // Encodings (UMainFormEncoding.cpp): View > "Encoding" and the choice kept for a file.
    void CreateEncodingMenu(QMenu* mniView);
    /// The encoding chosen for the open file ("" goes back to detection): kept, and the file
    /// read again with it.
    void ChooseFileEncoding(const QString& encodingName);
    /// Before a file other than the open one is read: the encoding kept for it stands for it
    /// in this run (the open file, read again, keeps the choice of this run).
    void TakeKeptEncoding(const std::string& localPath);
    // The index scan found the shown file not UTF-8 from line on: its lines are read again.
    void ReadInFoundEncoding(const QString& encodingName, std::int64_t line);
    void WireDocumentFilter(TDocumentFilter& filter);
    /// The find bar's pattern becomes a rule of the document's filter, which is shown.
    void AddFindBarRule(TFilterKind kind);
    /// The pattern becomes a rule of the document's filter, which is shown; false (and a note
    /// in the find bar) for a pattern that cannot be compiled.
    bool AddFilterRule(TFilterKind kind, const TSearchRequest& request);
    /// The editor view's context menu: Copy, and the selected text made a rule.
    void CreateViewContextMenu();
    void ClearFilter();
    /// View > "Filters…": the rules edited in the filter editor.
    void EditFilterRules();
    /// The filtered rows show the filter's lines now, in groups when it shows context.
    void ShowFilterRules(const TDocumentFilter& filter);
    /// Shows the lines the filter leaves in the whole-file view, or every line again; the
    /// caret stays on its file line (or the nearest one shown).
    void ShowFiltered(bool on);
    /// What "Whole File" shows: every line, or the lines the filter leaves.
    TLineSource& WholeFileSource();
    /// The 1-based line of the whole-file view that shows the file line (the nearest one
    /// shown while filtered).
    std::int64_t ViewLineOfFileLine(std::int64_t line) const;
    /// The view on screen shows the filtered rows.
    bool FilteredViewShown() const;
    /// The filtered rows while they are on screen, which Find and Find All keep to; else
    /// nothing (every line counts).
    std::optional<TLineSet> FilteredRowsShown() const;
    void UpdateFilterBar();
    /// Forgets the filtered rows before the whole file's lines they read go.
    void DropFilteredRows();
    // Marks (UMainFormMarks.cpp).
    /// View > Toggle Mark, Next Mark, Previous Mark and Marks….
    void CreateMarkControls(QMenu* mniView);
    /// The gutter's mark column (after the line numbers) and the filter bar's "Show Marked".
    void CreateMarkGutter();
    void WireDocumentMarks(TDocumentMarks& marks);
    void MarksChanged();
    /// Brings back the rules and marks kept for the file opened.
    void RestoreKeptView();
    void ToggleMark(std::int64_t line);
    /// The 1-based file line the editor view's 0-based row shows; 0 when it cannot be told.
    std::int64_t FileLineOfViewRow(std::int64_t row) const;
    /// The file line of the caret in the editor view; 0 when the memo shows the lines.
    std::int64_t CaretFileLine() const;
    /// The timeline strip under the view; View > "Timeline", "Next Gap", "Next Burst".
    void CreateTimelineStrip(QVBoxLayout* viewLayout);
    void CreateTimelineActions(QMenu* mniView);
    void WireDocumentTimeline(TDocumentTimeline& timeline);
    /// Shows the document's timeline in "Whole File" (making it first), with the lines of Find
    /// All or of the filter over it; hides the strip otherwise.
    void UpdateTimeline();
    /// Goes to the first line after the next gap (or of the next burst) after the caret's.
    void GoToNextOnTimeline(bool burst);
    /// Next Mark (forward) or Previous Mark, round the marks the view shows.
    void GoToMark(bool forward);
    /// Puts the caret at the start of the 1-based file line, in the view and mode shown.
    void GoToFileLine(std::int64_t line);
    void ShowMarksList();
    void FillMarksList();
    void CreateEditMenu(QMenuBar* menuBar);
    /// The ring round the focus, and View > Next Pane (F6) and Previous Pane (Shift+F6), which
    /// move the focus between the view, the find bar and the results pane, those shown.
    void CreateFocusNavigation(QMenu* viewMenu);
    /// The document's searches answer in the find bar, the results pane and the view.
    void WireDocumentSearch(TDocumentSearch& search);
    /// The pattern of the find bar compiled (the bar shown), or null: no file is open, or the
    /// problem is told in the bar.
    std::shared_ptr<const TSearchPattern> FindBarPattern();
    void RunFind(bool forward);
    /// Marks the pattern's matches on the rows the editor view paints; null marks none.
    void MarkMatches(std::shared_ptr<const TSearchPattern> pattern);
    /// Shows the hit strip beside the editor view in "Whole File" while Find All has results.
    void UpdateHitStrip();
    /// Where the caret is in the file (for a search backwards: where the match shown starts).
    TTextPlace CaretPlace(bool backward) const;
    /// Selects a match on a 0-based line of the view shown.
    void SelectMatch(std::int64_t viewLine, const TLineMatch& match);
    /// Sets a status bar panel's text; see TStatusPanel::SetPanelText for the range.
    void SetPanelText(int index, const QString& text, qsizetype elideFrom = 0,
                      qsizetype elideTo = 0);
    /// Whether the window shown can be extended by More: the button and its field alike.
    void SetWindowCanGrow(bool canGrow);
    /// Reads `more` lines after the "Begin To End" window shown into it: asked by More (which
    /// grows "Show Lines" and shows the first new line at the top), or for lines a followed
    /// file wrote into the window's room (which change neither).
    void ExtendWindow(std::int32_t more, bool asked);
    /// Shows or hides More and the number beside it (shown under a "Begin To End" window).
    void ShowMoreControls(bool shown);
    /// Gives the keys to the view shown, unless the focus went on beyond the top panel.
    void FocusShownView();
    /// The file line at the top of the view shown (1-based); 0 when it cannot be told.
    std::int64_t TopFileLine() const;
    /// Lets the spin edits reach the document's count.
    void SetLineCountLimits();
    /// Makes the document the one shown and wires its signals to the window, showing what it
    /// holds (Find All results, filter, marks); null shows none. The document shown before
    /// keeps its tab, wired for the background (WireBackgroundTab).
    void TakeDocument(TDocument* document);
    // Tabs (UMainFormTabs.cpp).
    void CreateTabControls(QVBoxLayout* viewLayout);
    /// File > "Reopen Last Files" and "Reopen Files at Start".
    void CreateSessionActions(QMenu* mniFile);
    // The merged view (UMainFormMerge.cpp).
    /// File > "Merge Files by Time…" and the gutter part of the merged rows' files.
    void CreateMergeControls(QMenu* mniFile);
    /// Makes the merged lines of a tab once each of its files is indexed.
    void MergeWhenIndexed(TDocument* anyOfTab);
    /// Shows the merged view of the active tab (its rows once they are merged).
    void ShowMergedTab();
    /// The merged view's rows on screen, its files and how far the merge got.
    void ShowMergedRange();
    /// Opens the file of a merged row in its tab, at the row's line.
    void OpenMergedRow(std::int64_t row);
    /// Go to Time in the merged view: the first row at or after the time, over every file.
    void GoToTimeInMerge();
    /// Find Next or Previous in the merged view: each file's own search from the caret's row,
    /// the nearest of their answers shown.
    void FindInMerge(std::shared_ptr<const TSearchPattern> pattern, bool forward);
    // The merged view's timeline, marks and places (UMainFormMergeView.cpp).
    /// The tab shown when it is a merged view; null otherwise.
    TFileTab* ShownMergeTab();
    const TFileTab* ShownMergeTab() const;
    /// The timeline strip of the merged view shown: its files' timelines summed.
    void UpdateMergedTimeline();
    /// The latest time of the merged files (their timelines'); nothing without a timeline.
    std::optional<std::int64_t> MergedLastTime() const;
    /// The time where the rows the merged timeline names begin (a column's first row, the row
    /// after a gap); nothing for another row.
    std::optional<std::int64_t> MergedTimeOfRow(std::int64_t row) const;
    /// Goes to the 0-based merged row: one the merge has not got to is merged first from its
    /// time when the timeline names it, else shown once the merge gets there.
    void GoToMergedRow(std::int64_t row);
    /// Go to Time's answer in the merged view: the first row at or after target.
    void GoToMergedTime(std::int64_t target);
    /// Shows a merged row with the caret on it, or once it is merged.
    void ShowMergedRow(std::int64_t row);
    /// A new merged view's documents take their files' marks (kept, or of their open tabs),
    /// and their Find All is drawn over the timeline.
    void WireMergedDocuments(TFileTab& tab);
    /// Another open document of the same file (a tab's, a merged view's), or null.
    TDocument* OpenDocumentOf(const std::string& path, const TDocument* besides) const;
    /// Gives the document's marks to every other open document of its file.
    void ShareMarks(TDocument& from);
    /// Marks on merged rows are the marks of the rows' file lines.
    bool IsMergedRowMarked(std::int64_t row) const;
    void ToggleMergedRowMark(std::int64_t row);
    /// The merged rows of every file's marks, rising (marks on lines not merged yet left out).
    std::vector<std::int64_t> MergedMarkedRows() const;
    bool AnyMergedMark() const;
    /// Next Mark or Previous Mark in the merged view: the marks of every file in row order.
    void GoToMarkInMerge(bool forward);
    void FillMergedMarksList();
    // Find All and the filter of the merged view (UMainFormMergeFind.cpp).
    /// Find All in the merged view: each file's own search, the hits listed in row order.
    void FindAllInMerge(std::shared_ptr<const TSearchPattern> pattern);
    /// Shows a hit of the merged view's Find All on its row, selected.
    void ShowMergedHit(const TSearchHit& hit);
    /// The hit strip of the merged view: its Find All's hits over its rows.
    void UpdateMergedHitStrip();
    /// The merged view's filter answers in the filter bar and the view.
    void WireMergedFilter(TMergedFilter& filter);
    /// Shows the merged rows the filter leaves, or every row again; the caret stays on its
    /// row (or the nearest one shown).
    void ShowMergedFiltered(bool on);
    /// The merged view shows the rows its filter leaves.
    bool MergedFilteredShown() const;
    /// The merged row (0-based) a row of the merged view shows; -1 past its rows.
    std::int64_t MergedRowOfViewRow(std::int64_t viewRow) const;
    /// The row of the merged view that shows a merged row (the nearest one shown while
    /// filtered).
    std::int64_t ViewRowOfMergedRow(std::int64_t row) const;
    /// The tab of the file at the path (as opened, or the same file by identity); -1.
    int TabOfFile(const std::string& localPath) const;
    /// Keeps what the window shows of the tab shown in its record, before another is shown.
    void KeepActiveTabState();
    /// A tab not shown hears of its file's changes: they wait in the document's queue, and a
    /// followed file that grew gets its dot.
    void WireBackgroundTab(TFileTab& tab);
    /// Shows the kept state of the tab that is now the active one.
    void ShowActiveTab();
    /// The load type's controls shown as the mode chosen asks (Form Line or Buffer Size, Show
    /// Lines).
    void ShowModeControls();
    /// The window's shortcuts that change tabs, given to the window while tabs are shown.
    void UpdateTabKeys();
    /// The receiver of the connections from the document shown to the window; deleted, with
    /// them, when another is shown.
    QObject* DocumentWiring() const { return FDocumentWiring.get(); }
    /// Opens the next file of OpenLocalFiles once the one before is shown (or failed).
    void OpenNextQueuedFile();
    /// OpenNextQueuedFile from the event loop, while files wait to be opened.
    void ContinueOpenQueue();
    /// Puts the controls to the wishes given (their signals held back) and takes them as the
    /// window's request; word wrap stays the window's.
    void SetRequestControls(const TViewRequest& request);
    /// The followed file changed: show it as it is now, keeping the view's place.
    void FollowedFileChanged(TFileChange change, const TFileStamp& before, const TFileStamp& now);
    void FollowGrowth(const TFileStamp& before, const TFileStamp& now);
    /// The followed file changed while "Whole File" shows it.
    void FollowWholeFile(TFileChange change);
    /// Loads the window again (the file counted again first when asked), the view kept at its
    /// place (see TViewPlace), or put at the place given.
    void ReloadKeepingPlace(std::int64_t appendedLines, std::optional<TViewPlace> place,
                            bool recount, std::shared_ptr<const TTailWindow> shownTail = nullptr);
    /// A followed file's change that came while a read was under way, shown once it ended.
    void ReplayMissedChange();
    /// A short note about the followed file in the status bar, beside the lines shown; a
    /// lasting note stays until the next one, others go after a few seconds.
    void SetFollowNote(const QString& note, bool lasting = false);
    /// A note on the last read beside the lines shown, until the next read starts.
    void SetLoadNote(const QString& note);

    // Times of lines (UMainFormTime.cpp).
    /// View > "Go to Time…" and the status bar's panel of the caret's time.
    void CreateTimeControls(QMenu* mniView);
    /// The open document's Go to Time answers in the view and the status bar.
    void WireDocumentTime();
    /// Stops the open file's Go to Time under way and says so; false when none runs.
    bool CancelGoToTime();
    /// The time of the caret's line (or of the nearest line above it that has one, among a
    /// few); nothing when the file has no times or no line is shown.
    std::optional<std::int64_t> CaretLineTime();
    /// The time panel shows the caret's time, and is shown while the file's lines have times.
    void ShowCaretTime();

    // Help menu: the one way into the program's dialogs, created first and freed first.
    std::unique_ptr<TDialogFactory> FDialogFactory;
    // What the controls last asked for; the window reads it, not the controls.
    TViewRequest FRequest;
    // The open file shown: the document of FTabs[FActiveTab]; null while none is open.
    TDocument* FDocument = nullptr;
    // The open files, one per tab of tabFiles, in its order.
    std::vector<TFileTab> FTabs;
    int FActiveTab = -1;
    std::unique_ptr<QObject> FDocumentWiring;
    TFileTabBar* tabFiles = nullptr;
    QAction* actNextTab = nullptr;
    QAction* actPreviousTab = nullptr;
    std::vector<QAction*> FTabNumberActions; // Ctrl+1 to Ctrl+9
    QAction* actReopenAtStart = nullptr;
    QAction* actMerge = nullptr;
    TOpenFilesChooser FMergeFilesChooser;
    class TSynGutterMergedFile* FMergedGutter = nullptr; // owned by edtView's gutter
    // A row Go to Time chose that is not merged yet: shown once it is; -1 for none.
    std::int64_t FPendingMergedRow = -1;
    // Where the match Find showed last in the merged view starts: its row and byte.
    std::optional<std::pair<std::int64_t, std::size_t>> FMergedMatchStart;
    QAction* actReopenLast = nullptr;
    // Files still to open, one after the other (OpenLocalFiles), and what each is to show
    // once open (a session brought back: its mode, line, filter and follow).
    struct TQueuedOpen {
        std::string Path;
        std::optional<TViewRequest> Request;
        std::int64_t TopLine = 0;
        bool FilterShown = false;
        std::vector<std::string> MergePaths; // a merged view to make instead of a file
    };
    std::vector<TQueuedOpen> FOpenQueue;
    std::optional<TQueuedOpen> FOpening; // the queued file being opened now
    // The tab shown was kept before a queued open set the controls for the next file.
    bool FActiveTabKept = false;
    // The file of the session's tab shown last, shown again once every file of it is open.
    std::string FQueuedActivePath;
    std::vector<std::string> FQueuedActiveMerge;
    // The path of the file opened last, its bytes as the system gave them.
    std::string FLastOpened;
    // The "Begin To End" window shown (its loader); null before the first.
    std::unique_ptr<TWindowReading> FReading;
    // Reads windows and counts off the GUI thread; a child of the window.
    TBackgroundRunner* FLoad = nullptr;
    // Puts large windows into the memo a slice at a time; a child of the window.
    TLineFeeder* FFeeder = nullptr;
    // FReading's window is in the view: false after a read of it failed or was cancelled.
    bool FWindowShown = false;
    // What became of the last read when it did not show (a cancellation); cleared by the next.
    QString FLoadNote;
    // Owned by the gutter's part list of edtView.
    TSynGutterOffsetLineNumber* FLineNumberGutter = nullptr;
    TOpenFileChooser FOpenFileChooser;
    // The "Begin To End" window shown can be extended (the file holds lines after it).
    bool FWindowCanGrow = false;
    // More and its number are on screen: the window shown is a "Begin To End" one.
    bool FMoreShown = false;
    // The window shown stopped at its bounds before it held the lines asked for.
    bool FWindowLimitReached = false;
    // A child of the window; shows "Whole File".
    TWholeFileLoader* FWholeFile = nullptr;
    // 1-based line that "Apply" asked for in "Whole File" and is not indexed yet; 0 for none.
    std::int64_t FPendingLine = 0;
    // The pending line goes to the top of the view (a mode changed), not to its middle.
    bool FPendingLineAtTop = false;
    // The load mode of the lines on screen (the list may have been changed since).
    TLoadMode FShownMode = TLoadMode::BeginToEnd;
    // The "End To Begin" window on screen as read, which a file that grew continues; null
    // when none can be.
    std::shared_ptr<const TTailWindow> FShownTail;
    // The values last chosen for "Form Line" and "Show Lines", which a lower count limits.
    std::int32_t FStartFromWanted = 1;
    std::int32_t FShowLinesWanted = 100;
    bool FSettingLimits = false;
    QString FFollowNote;
    QString FLastFolder;
    QTimer* FFollowNoteTimer = nullptr;
    // "Whole File" showed the last line when the followed file last changed.
    bool FWholeFileAtEnd = false;

    // Controls, named as their objectName.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* tbOpenFile = nullptr;
    QToolButton* tbFollow = nullptr;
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
    QAction* actCopy = nullptr;
    QAction* actSelectAll = nullptr;
    QAction* actFind = nullptr;
    QAction* actFindNext = nullptr;
    QAction* actFindPrevious = nullptr;
    QAction* actFindAll = nullptr;
    TResultsSplitter* splView = nullptr;
    TFindBar* pnlFind = nullptr;
    TFilterBar* pnlFilter = nullptr;
    QAction* actFilterLines = nullptr;
    QAction* mniHighlighting = nullptr;
    QAction* mniEveryMode = nullptr;
    QAction* mniShowEscapes = nullptr;
    THighlightSettings FColours;
    std::shared_ptr<THighlighter> FHighlighter; // the rules compiled, shared by the stylers
    bool FEditorColoured = false;               // the editor view is given the styles now
    QAction* actFilters = nullptr;
    TTimelineStrip* pnlTimeline = nullptr;
    QAction* actShowTimeline = nullptr;
    QAction* actNextGap = nullptr;
    QAction* actNextBurst = nullptr;
    QAction* actShowSelected = nullptr;
    QAction* actHideSelected = nullptr;
    QAction* actToggleMark = nullptr;
    QAction* actNextMark = nullptr;
    QAction* actPreviousMark = nullptr;
    QAction* actShowMarks = nullptr;
    // Made when first shown; a child of the window.
    TMarksDialog* dlgMarks = nullptr;
    // Owned by the gutter's part list of edtView.
    TSynGutterMarks* FMarkGutter = nullptr;
    // The rows the filter leaves, read through the whole file's lines (FFilteredOver).
    std::unique_ptr<TFilteredLines> FFiltered;
    const TLineSource* FFilteredOver = nullptr;
    // "Whole File" shows the filtered rows (or the merged view its filtered rows).
    bool FFilterShown = false;
    // The rows of the merged view shown that its filter leaves; null while every row shows.
    std::unique_ptr<TMergedFilteredLines> FMergedFiltered;
    TSearchResultsPane* pnlResults = nullptr;
    THitStrip* pnlHitStrip = nullptr;
    // The match shown last (a pending one in "Whole File" until its line is indexed).
    std::optional<TSearchHit> FShownMatch;
    // The running Find Next (true) or Find Previous (false).
    bool FFindForward = true;
    QAction* FileExit1 = nullptr;
    QAction* mniWordWrap = nullptr;
    QAction* actFollow = nullptr;
    TEncodingMenu* mniEncoding = nullptr;
    QAction* actCancelLoad = nullptr;
    QAction* About1 = nullptr;
    QAction* actGoToTime = nullptr;
    TStatusPanel* sbTimePanel = nullptr;
    // The time of the caret's line, as the time panel shows it.
    std::optional<std::int64_t> FCaretTime;
    // What the caret's time was worked out for: whether the file has times, the lines shown,
    // the caret's 0-based line and the count of lines.
    struct TCaretTimeKey {
        bool Timed = false;
        const void* Lines = nullptr;
        std::size_t Caret = 0;
        std::size_t Count = 0;
        bool operator==(const TCaretTimeKey&) const = default;
    };
    TCaretTimeKey FCaretTimeKey;
};
