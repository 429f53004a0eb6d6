// The main window's tabs: one per open file, the session that brings them back, and the
// queue that opens several files one after the other.

#include "ui/UMainForm.h"

#include "diag/ULog.h"
#include "doc/UBackgroundRunner.h"
#include "doc/UDocument.h"
#include "doc/UFileChangeQueue.h"
#include "doc/UWholeFileLoader.h"
#include "text/UFileStamp.h"
#include "ui/UFileTabBar.h"
#include "ui/UFindBar.h"
#include "ui/ULineFeeder.h"
#include "ui/ULocalPath.h"
#include "ui/UMemoView.h"
#include "ui/USessionSettings.h"
#include "ui/USpinEdit.h"
#include "ui/USynGutterMergedFile.h"
#include "ui/UTopPanel.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// Lets one window hold several files: each has a record in FTabs, while a single set of views,
// controls and FRequest serves the tab at FActiveTab. Leaving a tab copies the live state into its
// record; showing one puts that state back and loads its lines again. Documents behind the other
// tabs report through wiring of their own, which stores their changes until the tab is shown.
// Files to open wait in FOpenQueue and are taken one at a time, with FOpening holding the one
// under way. The session is written from the same records and comes back through the same queue.
constexpr int TabNoteMilliseconds = 8000;

} // namespace

void TMainForm::CreateTabControls(QVBoxLayout* viewLayout) {
    tabFiles = new TFileTabBar(pnlView);
    viewLayout->addWidget(tabFiles);
    connect(tabFiles, &QTabBar::currentChanged, this, [this](int index) {
        // The bar also reports -1 when its last tab goes, and may report the tab already shown;
        // neither calls for a switch.
        if (index >= 0 && index != FActiveTab)
            ActivateTab(index);
    });
    connect(tabFiles, &QTabBar::tabCloseRequested, this, &TMainForm::CloseTab);

    // The keys are the window's while tabs are shown; with one file the view keeps them
    // (Ctrl+PgDown goes to the last line on screen, Ctrl+1 to a bookmark).
    auto tabAction = [this](const char* name, const QString& text, const QKeySequence& key) {
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // Disabled until UpdateTabKeys finds more than one tab, so the triggers below never take a
        // remainder by zero.
        action->setEnabled(false);
        addAction(action);
        return action;
    };
    actNextTab = tabAction("actNextTab", "Next Tab", QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    // Wraps round at the end: with three tabs, index 2 gives (2 + 1) % 3 = 0.
    connect(actNextTab, &QAction::triggered, this,
            [this] { ActivateTab((FActiveTab + 1) % TabCount()); });
    actPreviousTab =
        tabAction("actPreviousTab", "Previous Tab", QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    // TabCount() is added first because % of a negative number stays negative in C++: with three
    // tabs, index 0 gives (0 + 3 - 1) % 3 = 2.
    connect(actPreviousTab, &QAction::triggered, this,
            [this] { ActivateTab((FActiveTab + TabCount() - 1) % TabCount()); });
    // Qt's digit key codes follow each other, so Key_0 + 3 is the 3 key; Ctrl+3 then shows the tab
    // at index 2.
    for (int number = 1; number <= 9; ++number) {
        QAction* action =
            tabAction(qPrintable(QString("actTab%1").arg(number)), QString("Tab %1").arg(number),
                      QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + number)));
        connect(action, &QAction::triggered, this, [this, number] { ActivateTab(number - 1); });
        FTabNumberActions.push_back(action);
    }
}

void TMainForm::CreateSessionActions(QMenu* mniFile) {
    mniFile->addSeparator();
    actReopenLast = mniFile->addAction("Reopen &Last Files");
    actReopenLast->setObjectName("actReopenLast");
    connect(actReopenLast, &QAction::triggered, this, &TMainForm::ReopenLastFiles);
    actReopenAtStart = mniFile->addAction("Reopen Files at St&art");
    actReopenAtStart->setObjectName("actReopenAtStart");
    actReopenAtStart->setCheckable(true);
    // Set before the signal is connected, so that showing the stored choice does not write it
    // back.
    actReopenAtStart->setChecked(TSessionSettings::Read().ReopenAtStart);
    connect(actReopenAtStart, &QAction::toggled, this, [](bool on) {
        // A Qt slot must not let an exception out into the event loop, so a failed write is only
        // logged and the menu item keeps its new state.
        try {
            TSessionSettings::WriteReopenAtStart(on);
        } catch (const std::exception& error) {
            TLog::Global().Error(std::string("Session choice not written: ") + error.what());
        }
    });
    mniFile->addSeparator();
}

// To be called whenever the number of tabs changes; the enabled keys and the list given to the
// view are both worked out from TabCount().
void TMainForm::UpdateTabKeys() {
    const bool tabs = TabCount() > 1;
    QList<QKeySequence> keys;
    for (QAction* action : {actNextTab, actPreviousTab}) {
        action->setEnabled(tabs);
        keys.append(action->shortcut());
    }
    // With three tabs, numbers 1 to 3 are enabled and 4 to 9 are not, yet all nine keys go into
    // the list for the view.
    for (int i = 0; i < static_cast<int>(FTabNumberActions.size()); ++i) {
        FTabNumberActions[static_cast<std::size_t>(i)]->setEnabled(tabs && i < TabCount());
        keys.append(FTabNumberActions[static_cast<std::size_t>(i)]->shortcut());
    }
    edtView->SetKeysLeftToWindow(tabs ? keys : QList<QKeySequence>());
}

// The tab keeps ownership, so the pointer must not be used after the tab is closed. It is null for
// an index out of range and for a merged tab, which has no document.
TDocument* TMainForm::TabDocument(int index) const {
    if (index < 0 || index >= TabCount())
        return nullptr;
    return FTabs[static_cast<std::size_t>(index)].Document.get();
}

// Returns the first match, or -1, which ActivateTab ignores; callers can pass the result straight
// on.
int TMainForm::TabOfFile(const std::string& localPath) const {
    for (int i = 0; i < TabCount(); ++i)
        if (SameLocalFile(FTabs[static_cast<std::size_t>(i)].Path, localPath))
            return i;
    return -1;
}

// Must run while FActiveTab still names the tab whose state is in the views and controls; after
// the index has moved, it would write one file's state into another's record.
void TMainForm::KeepActiveTabState() {
    if (FActiveTab < 0 || FActiveTab >= TabCount())
        return;
    TFileTab& tab = FTabs[static_cast<std::size_t>(FActiveTab)];
    tab.FindPattern = pnlFind->Pattern();
    tab.FindBarOpen = !pnlFind->isHidden();
    // View rows count from 1 and MergedRowOfViewRow takes and gives rows from 0, hence the minus
    // and plus one. A merged tab keeps no request or place.
    if (tab.IsMerge()) {
        // A merged row, 1-based; before the rows show, the one the tab is to show stays.
        if (tab.Merged && edtView->LineCount() > 0)
            tab.TopLine = MergedRowOfViewRow(edtView->TopLine() - 1) + 1;
        tab.FilterShown = MergedFilteredShown();
        return;
    }
    tab.Request = FRequest;
    tab.StartFromWanted = FStartFromWanted;
    tab.ShowLinesWanted = FShowLinesWanted;
    const bool memo = !memView->isHidden();
    // Only the view on screen holds the current position, so the place is read from the memo or
    // the editor, whichever is shown.
    tab.Place = memo ? TViewPlace::Of(*memView) : TViewPlace::Of(*edtView);
    // Not indexed yet: where the view is going.
    tab.TopLine = FPendingLine > 0 && FPendingLineAtTop ? FPendingLine : TopFileLine();
    tab.FilterShown = FFilterShown;
}

void TMainForm::WireBackgroundTab(TFileTab& tab) {
    if (!tab.Document)
        return; // a merged view reads files that are not followed
    // This object is the context of the connection below, so destroying it disconnects the tab.
    // ShowActiveTab does that with a reset, and wiring again replaces the old object instead of
    // doubling the connection.
    tab.BackgroundWiring = std::make_unique<QObject>();
    TDocument* document = tab.Document.get();
    connect(document, &TDocument::FileChanged, tab.BackgroundWiring.get(),
            [this, document](TFileChange change, const TFileStamp& before, const TFileStamp& now) {
                // Shown when the tab is: several changes meanwhile make one.
                document->MissedChanges().Push({change, before, now});
                // The tab is looked up by its document each time, because closing other tabs
                // shifts the indexes and moves the records; a captured index or reference would go
                // stale.
                const auto tab = std::find_if(FTabs.begin(), FTabs.end(), [document](auto& each) {
                    return each.Document.get() == document;
                });
                if (tab == FTabs.end())
                    return;
                const int index = static_cast<int>(tab - FTabs.begin());
                tabFiles->SetFileFacts(index, ShownPath(tab->Path), now.Size);
                // Any change refreshes the size on the tab, but only growth sets the mark, which
                // ShowActiveTab clears.
                if (change == TFileChange::Grown) {
                    tab->Grew = true;
                    tabFiles->SetGrown(index, true);
                }
            });
}

void TMainForm::SetRequestControls(const TViewRequest& request) {
    {
        // Without the blockers each setter would run its change handlers while the other controls
        // still hold the previous tab's values.
        const QSignalBlocker modes(cbbLoadType);
        const QSignalBlocker sizes(cbbBufferSize);
        const QSignalBlocker start(edtStartFrom);
        const QSignalBlocker show(edtShowLines);
        const QSignalBlocker more(edtMoreLines);
        const QSignalBlocker follow(actFollow);
        // Needs the box's entries to stand in the order of the TLoadMode values.
        cbbLoadType->setCurrentIndex(static_cast<int>(request.Mode));
        cbbBufferSize->setCurrentIndex(request.BufferSizeIndex);
        edtStartFrom->SetValue(request.StartLine);
        edtShowLines->SetValue(request.ShowLines);
        edtMoreLines->SetValue(request.MoreLines);
        actFollow->setChecked(request.Following);
    }
    // Word wrap belongs to the window and not to the tab: if it is on now, it stays on even when
    // the request was kept with it off.
    const bool wordWrap = FRequest.WordWrap;
    FRequest = request;
    FRequest.WordWrap = wordWrap;
    ShowModeControls();
}

void TMainForm::ActivateTab(int index) {
    if (index < 0 || index >= TabCount() || index == FActiveTab)
        return;
    KeepActiveTabState();
    // Reads for the file shown before stop: their lines would land in the other file's view.
    FLoad->Discard();
    FFeeder->Stop();
    // The old index is needed further down: the tab left gets its background wiring only after the
    // form has taken the new document.
    const int before = FActiveTab;
    FActiveTab = index;
    TakeDocument(FTabs[static_cast<std::size_t>(index)].Document.get());
    if (before >= 0 && before < TabCount())
        WireBackgroundTab(FTabs[static_cast<std::size_t>(before)]);
    ShowActiveTab();
}

// Expects FActiveTab to be a valid index and its document to be taken already, as ActivateTab and
// CloseTab see to; nothing is checked here.
void TMainForm::ShowActiveTab() {
    TFileTab& tab = FTabs[static_cast<std::size_t>(FActiveTab)];
    // From here on the shown document's changes must no longer be stored as missed ones.
    tab.BackgroundWiring.reset();
    tab.Grew = false;
    {
        const QSignalBlocker blocker(tabFiles);
        tabFiles->setCurrentIndex(FActiveTab);
    }
    tabFiles->SetGrown(FActiveTab, false);
    FPendingMergedRow = -1;
    if (tab.IsMerge()) {
        pnlFind->SetPattern(tab.FindPattern);
        pnlFind->setVisible(tab.FindBarOpen);
        ShowMergedTab();
        UpdateTimeline();
        UpdateHitStrip();
        return;
    }
    // Empties the gutter of what a merged tab shown before may have put there.
    FMergedGutter->SetInputs({}, {}, {});
    FLastOpened = tab.Path;
    FFollowNote.clear();
    FLoadNote.clear();
    // A line still waited for in the previous file must not be jumped to in this one.
    FPendingLine = 0;
    SetRequestControls(tab.Request);
    FStartFromWanted = tab.StartFromWanted;
    FShowLinesWanted = tab.ShowLinesWanted;
    SetLineCountLimits();
    pnlFind->SetPattern(tab.FindPattern);
    pnlFind->setVisible(tab.FindBarOpen);
    pnlTop->show();
    lblOpenHint->hide();
    UpdateTitle();
    ShowFileInfo();
    // No line of the file shown before stays on screen while this one's are read.
    edtView->ShowSource(nullptr);
    // The filtered rows and both views' lines are emptied only after the editor has let go of its
    // source.
    DropFilteredRows();
    edtView->Lines().Clear();
    memView->Lines().Clear();
    FReading.reset();
    FWindowShown = false;
    // A copy, since the callback given to LoadWindow may run when FTabs has grown or shrunk and a
    // reference into it would dangle.
    const TViewPlace place = tab.Place;
    // A file gone or unreadable since its tab was shown is told in the status bar, as a
    // followed file's trouble is: choosing a tab is no error of the program.
    auto cannotRead = [this](const std::exception& error) {
        SetFollowNote(QString("File cannot be read: %1").arg(QString::fromUtf8(error.what())),
                      true);
    };
    if (IsWholeFile()) {
        FWholeFile->Close();
        try {
            LoadWholeFile();
        } catch (const std::exception& error) {
            // The tab stays chosen with empty views and a note; changes it missed remain stored.
            cannotRead(error);
            return;
        }
        FShownMode = TLoadMode::WholeFile;
        FShownTail = nullptr;
        if (tab.FilterShown)
            ShowFiltered(true);
        // At the end of a followed file the kept line number is of no use, as the file may have
        // grown past it meanwhile, so the default place is restored instead.
        if (place.AtEnd && IsFollowing()) {
            TViewPlace{}.Restore(*edtView, 0);
        } else if (tab.TopLine > 0) {
            // Both fields are set before the call because the line may not be indexed yet;
            // KeepActiveTabState saves the same pair if the tab is left before the jump.
            FPendingLine = tab.TopLine;
            FPendingLineAtTop = true;
            GoToPendingLine();
        }
        FocusShownView();
    } else {
        FWholeFile->Close();
        LoadWindow(
            false,
            [this, place] {
                // Word wrap decides which view gets the place, and it may have changed since the
                // place was kept.
                if (IsWordWrap())
                    place.Restore(*memView, 0);
                else
                    place.Restore(*edtView, 0);
                FocusShownView();
            },
            FollowFailed());
    }
    UpdateTimeline();
    UpdateHitStrip();
    // A followed file's changes while its tab was not shown, once its lines are.
    if (!FDocument->MissedChanges().Empty())
        QTimer::singleShot(0, this, &TMainForm::ReplayMissedChange);
}

void TMainForm::CloseTab(int index) {
    if (index < 0 || index >= TabCount())
        return;
    // The last tab goes through the normal close of the file, so the code below can count on
    // another tab remaining.
    if (TabCount() == 1) {
        actCloseExecute();
        return;
    }
    if (index != FActiveTab) {
        FTabs.erase(FTabs.begin() + index);
        // FTabs has already lost its entry, so a signal from the bar now could carry an index that
        // no longer fits FActiveTab.
        const QSignalBlocker blocker(tabFiles);
        tabFiles->removeTab(index);
        // Keeps the same tab active: with index 3 shown, closing index 1 makes it index 2.
        if (index < FActiveTab)
            --FActiveTab;
        UpdateTabKeys();
        return;
    }
    FLoad->Discard();
    FFeeder->Stop();
    edtView->ShowSource(nullptr); // before the lines it shows go
    DropFilteredRows();
    FWholeFile->Close();
    FReading.reset();
    // The views, the reads and the form all let go of the document before the erase below destroys
    // it.
    TakeDocument(nullptr);
    FTabs.erase(FTabs.begin() + index);
    {
        const QSignalBlocker blocker(tabFiles);
        tabFiles->removeTab(index);
    }
    // The right neighbour moves into the gap, or the new last tab is taken: of three tabs, closing
    // index 0 shows index 0 again, closing index 2 shows min(2, 1) = 1.
    FActiveTab = std::min(index, TabCount() - 1);
    TakeDocument(FTabs[static_cast<std::size_t>(FActiveTab)].Document.get());
    UpdateTabKeys();
    ShowActiveTab();
}

void TMainForm::OpenLocalFiles(const std::vector<std::string>& fileNames) {
    // Without a request the file opens with whatever the controls say, and a top line of 0 asks
    // for no jump.
    for (const std::string& name : fileNames)
        FOpenQueue.push_back({name, std::nullopt, 0, false, {}});
    if (!FOpening)
        OpenNextQueuedFile();
}

// Goes through the event loop, so the caller finishes before the next file starts. FOpening counts
// even when the queue is empty, because the last file still has to get its place and filter.
void TMainForm::ContinueOpenQueue() {
    if (FOpening || !FOpenQueue.empty())
        QTimer::singleShot(0, this, &TMainForm::OpenNextQueuedFile);
}

// Works in two halves: first it finishes the file under way, then it starts the next entry. It is
// run once per step, so each file's kept place is applied before another file takes over the
// controls.
void TMainForm::OpenNextQueuedFile() {
    if (FOpening) {
        // What the file is to show once open: the place and filter a session kept.
        const TQueuedOpen opened = *FOpening;
        FOpening.reset();
        // The open may have failed and left another file shown; the kept place and filter must not
        // be applied to that one.
        const bool shown =
            IsFileOpen() && SameLocalFile(FDocument->Path(), AbsoluteLocalPath(opened.Path));
        if (shown) {
            if (opened.FilterShown)
                ShowFiltered(true);
            if (opened.TopLine > 1 && IsWholeFile()) {
                FPendingLine = opened.TopLine;
                FPendingLineAtTop = true;
                GoToPendingLine();
            } else if (opened.TopLine > 1 && !IsEndToBegin()) {
                // The window from the line that was at the top (the tail has no start line).
                edtStartFrom->SetValue(static_cast<std::int32_t>(std::min<std::int64_t>(
                    opened.TopLine, std::numeric_limits<std::int32_t>::max())));
                // Reads again from the start line just set, which is capped to fit 32 bits: a kept
                // line of 3,000,000,000 becomes 2,147,483,647.
                LoadWindow();
            }
        } else if (FActiveTabKept && IsFileOpen()) {
            // Not opened: the controls show the tab shown again.
            SetRequestControls(FTabs[static_cast<std::size_t>(FActiveTab)].Request);
        }
        FActiveTabKept = false;
    }
    if (FOpenQueue.empty()) {
        if (!FQueuedActivePath.empty())
            ActivateTab(TabOfFile(AbsoluteLocalPath(FQueuedActivePath)));
        // Searched from the back, so that a merged view just reopened wins over an older tab made
        // from the same files.
        if (!FQueuedActiveMerge.empty())
            for (int i = TabCount() - 1; i >= 0; --i)
                if (FTabs[static_cast<std::size_t>(i)].MergeGiven == FQueuedActiveMerge) {
                    ActivateTab(i);
                    break;
                }
        FQueuedActivePath.clear();
        FQueuedActiveMerge.clear();
        return;
    }
    TQueuedOpen next = std::move(FOpenQueue.front());
    FOpenQueue.erase(FOpenQueue.begin());
    if (!next.MergePaths.empty()) {
        // A merged view of the session: made at once, its rows shown as they are merged.
        const int before = TabCount();
        MergeLocalFiles(next.MergePaths);
        // If no tab was added, the last one is some other tab, whose top line must stay as it is.
        if (TabCount() > before)
            FTabs.back().TopLine = next.TopLine;
        ContinueOpenQueue();
        return;
    }
    if (next.Request) {
        // The tab shown keeps its own wishes; the controls say the next file's.
        KeepActiveTabState();
        // Tells the finishing half that the controls were changed for a queued file, so it can put
        // the shown tab's request back if that file does not open.
        FActiveTabKept = IsFileOpen();
        SetRequestControls(*next.Request);
    }
    FOpening = next;
    OpenLocalFile(next.Path);
}

void TMainForm::SaveSession() const {
    // Starts from the stored settings so that values not set below survive the write.
    TSessionSettings session = TSessionSettings::Read();
    session.Tabs.clear();
    for (int i = 0; i < TabCount(); ++i) {
        const TFileTab& tab = FTabs[static_cast<std::size_t>(i)];
        TSessionSettings::TTab kept;
        // The shown tab's record is out of date until the tab is left, so its state is read from
        // the live views and FRequest.
        const bool shown = i == FActiveTab;
        if (tab.IsMerge()) {
            kept.MergedPaths = tab.MergeGiven;
            kept.TopLine = shown && edtView->LineCount() > 0 ? edtView->TopLine() : tab.TopLine;
            kept.TopLine = std::max<std::int64_t>(1, kept.TopLine);
            session.Tabs.push_back(std::move(kept));
            continue;
        }
        kept.Path = tab.Path;
        const TViewRequest& request = shown ? FRequest : tab.Request;
        kept.Mode = request.Mode;
        kept.Following = request.Following;
        kept.FilterShown = shown ? FFilterShown : tab.FilterShown;
        kept.TopLine = std::max<std::int64_t>(1, shown ? TopFileLine() : tab.TopLine);
        session.Tabs.push_back(std::move(kept));
    }
    // An index of -1, with no tab, is stored as 0 because the field is unsigned.
    session.ActiveTab = FActiveTab > 0 ? static_cast<std::size_t>(FActiveTab) : 0;
    session.ReopenAtStart = actReopenAtStart->isChecked();
    // Closing goes on whatever happens to the settings: a failed write is logged.
    try {
        session.Write();
    } catch (const std::exception& error) {
        TLog::Global().Error(std::string("Session not written: ") + error.what());
    }
}

void TMainForm::ReopenFilesAtStart() {
    if (actReopenAtStart->isChecked())
        ReopenLastFiles();
}

void TMainForm::ReopenLastFiles() {
    const TSessionSettings session = TSessionSettings::Read();
    QStringList gone;
    int reopened = 0;
    for (std::size_t i = 0; i < session.Tabs.size(); ++i) {
        const TSessionSettings::TTab& tab = session.Tabs[i];
        if (!tab.MergedPaths.empty()) {
            TQueuedOpen merge;
            merge.MergePaths = tab.MergedPaths;
            merge.TopLine = tab.TopLine;
            FOpenQueue.push_back(std::move(merge));
            if (i == session.ActiveTab)
                FQueuedActiveMerge = tab.MergedPaths;
            ++reopened;
            continue;
        }
        // A negative size means the file could not be found; it is named in the status bar and the
        // rest still reopen.
        if (TFileStamp::Of(tab.Path).Size < 0) {
            gone << QFileInfo(ShownPath(tab.Path)).fileName();
            continue;
        }
        TViewRequest request = FRequest;
        request.Mode = tab.Mode;
        request.Following = tab.Following;
        request.StartLine = 1;
        FOpenQueue.push_back({tab.Path, request, tab.TopLine, tab.FilterShown, {}});
        if (i == session.ActiveTab)
            FQueuedActivePath = tab.Path;
        ++reopened;
    }
    if (!gone.isEmpty())
        statusBar()->showMessage(QString("Not reopened, gone: %1").arg(gone.join(", ")),
                                 TabNoteMilliseconds);
    if (reopened == 0)
        return;
    // The tab shown last is shown again once all are open.
    if (!FOpening)
        OpenNextQueuedFile();
}
