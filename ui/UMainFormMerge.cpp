// The main window's merged view: several logs interleaved by their times in a tab of their
// own, each row marked with its file, Go to Time over all of them, and a click that opens a
// row's file at its line.

#include "ui/UMainForm.h"

#include "doc/UBackgroundRunner.h"
#include "doc/UDocument.h"
#include "doc/UDocumentSearch.h"
#include "doc/UDocumentTime.h"
#include "doc/UMergedFilter.h"
#include "doc/UMergedLines.h"
#include "doc/UMergedSearch.h"
#include "doc/UWholeFileLoader.h"
#include "text/ULineTime.h"
#include "text/URotatedParts.h"
#include "text/UTimeInput.h"
#include "ui/UFileTabBar.h"
#include "ui/UFilterBar.h"
#include "ui/UFindBar.h"
#include "ui/UGoToTimeDialog.h"
#include "ui/ULocalPath.h"
#include "ui/UMemoView.h"
#include "ui/USearchResultsPane.h"
#include "ui/UStatusPanel.h"
#include "ui/USynGutterMergedFile.h"
#include "ui/USynGutterOffsetLineNumber.h"
#include "ui/UTopPanel.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>
#include <exception>

namespace {

constexpr int MergeNoteMilliseconds = 10000;
// Rows above a row without a time looked at for the time it stands under.
constexpr std::size_t TimeLookBack = 64;

QString FileNameOf(const std::string& path) {
    return QFileInfo(ShownPath(path)).fileName();
}

} // namespace

// A chooser set through SetMergeFilesChooser takes the place of the file dialog. An empty choice
// changes nothing; any other goes to MergeLocalFiles as absolute paths.
void TMainForm::CreateMergeControls(QMenu* mniFile) {
    actMerge = mniFile->addAction("Merge Files by &Time\u2026");
    actMerge->setObjectName("actMerge");
    actMerge->setToolTip("Shows the lines of several logs interleaved by their times");
    connect(actMerge, &QAction::triggered, this, [this] {
        const QStringList chosen = FMergeFilesChooser
                                       ? FMergeFilesChooser(this)
                                       : RunOpenFilesDialog(this, "Merge Files by Time");
        std::vector<std::string> paths;
        for (const QString& file : chosen)
            paths.push_back(LocalPathBytes(QFileInfo(file).absoluteFilePath()));
        if (!paths.empty())
            MergeLocalFiles(paths);
    });
}

void TMainForm::SetMergeFilesChooser(TOpenFilesChooser chooser) {
    FMergeFilesChooser = std::move(chooser);
}

// True from the moment the tab is added, before there is a merge to show: the files are indexed
// first. Code that needs the rows must test MergedLines() as well.
bool TMainForm::IsMergeShown() const {
    return FActiveTab >= 0 && FActiveTab < TabCount() &&
           FTabs[static_cast<std::size_t>(FActiveTab)].IsMerge();
}

// Null both when another kind of tab is active and when the merge tab still waits for its indexes.
// Callbacks that outlast a tab switch compare this with the pointer they captured, to tell whether
// their merge is still the one in the view.
TMergedLines* TMainForm::MergedLines() const {
    return IsMergeShown() ? FTabs[static_cast<std::size_t>(FActiveTab)].Merged.get() : nullptr;
}

// Collects and checks the paths first, so a refused merge leaves the tabs and the view as they
// were. Then it adds a tab that shows the indexing progress and asks each document for its index;
// MergeWhenIndexed builds the merge once the last one is there.
void TMainForm::MergeLocalFiles(const std::vector<std::string>& fileNames) {
    // Each file with the rotated parts beside it, oldest first, as one input.
    std::vector<std::string> paths;
    // Runs parallel to paths: inputs[i] is the input that paths[i] belongs to. A first log found
    // as three parts and a second as one give {0, 0, 0, 1}.
    std::vector<int> inputs;
    QStringList names;
    for (const std::string& name : fileNames) {
        const std::string path = AbsoluteLocalPath(name);
        std::vector<std::string> parts = RotatedPartsOf(path);
        if (parts.empty())
            parts = {path};
        // Counted from the last part really added, not from the position in fileNames. A file
        // whose parts are all in the list already uses up no number, so the numbers stay without
        // gaps and in step with names.
        const int input = inputs.empty() ? 0 : inputs.back() + 1;
        bool added = false;
        for (const std::string& part : parts) {
            // A file given twice, or a rotated part chosen beside its log, is merged once and
            // stays with the input that brought it first.
            if (std::find(paths.begin(), paths.end(), part) != paths.end())
                continue;
            paths.push_back(part);
            inputs.push_back(input);
            added = true;
        }
        if (added)
            names << FileNameOf(path);
    }
    if (paths.empty())
        return;
    // The limit is on the files after the rotated parts are added, so a few chosen logs can exceed
    // it.
    if (paths.size() > MaxMergedFiles) {
        statusBar()->showMessage(QString("Not merged: at most %1 files can be merged, %2 given")
                                     .arg(MaxMergedFiles)
                                     .arg(paths.size()),
                                 MergeNoteMilliseconds);
        return;
    }
    for (const std::string& path : paths)
        if (TFileStamp::Of(path).Size < 0) {
            statusBar()->showMessage(
                QString("Not merged: \"%1\" cannot be found").arg(ShownPath(path)),
                MergeNoteMilliseconds);
            return;
        }

    KeepActiveTabState();
    FLoad->Discard();
    // Kept as an index, not a reference: the push_back below may move every tab in FTabs.
    // KeepActiveTabState has to run while FActiveTab still names the tab being left.
    const int before = FActiveTab;
    TFileTab tab;
    for (const std::string& path : paths)
        tab.MergedDocuments.push_back(std::make_unique<TDocument>(path));
    tab.MergedInputs = inputs;
    for (const std::string& name : fileNames)
        tab.MergeGiven.push_back(AbsoluteLocalPath(name));
    WireMergedDocuments(tab);
    FTabs.push_back(std::move(tab));
    FActiveTab = TabCount() - 1;
    TakeDocument(nullptr);
    if (before >= 0)
        WireBackgroundTab(FTabs[static_cast<std::size_t>(before)]);
    QStringList shownPaths;
    for (const std::string& path : paths)
        shownPaths << ShownPath(path);
    {
        // FActiveTab and the document are switched by hand above and the view is filled by
        // ShowMergedTab below, so the tab bar's own signals must not start a second switch.
        const QSignalBlocker blocker(tabFiles);
        tabFiles->AddMergeTab(names, shownPaths);
        tabFiles->setCurrentIndex(FActiveTab);
    }
    UpdateTabKeys();
    ShowMergedTab();
    // The merge reads every file through its line index: each is indexed first (a kept index
    // makes that quick).
    for (const std::unique_ptr<TDocument>& document : FTabs.back().MergedDocuments) {
        TDocument* each = document.get();
        // The document is the context of these connections, so they end with it when its tab is
        // closed. They are made before EnsureIndex, which keeps a signal sent from within that
        // call from being missed.
        connect(each, &TDocument::Indexed, each, [this, each] { MergeWhenIndexed(each); });
        connect(each, &TDocument::IndexChanged, each, [this, each] {
            if (IsMergeShown() && !MergedLines())
                ShowMergedRange();
        });
        connect(each, &TDocument::IndexFailed, each, [this](const QString& message) {
            statusBar()->showMessage("Not merged: " + message, MergeNoteMilliseconds);
        });
        each->EnsureIndex();
    }
    // Needed when every index is there already and no Indexed signal is to come. An extra call
    // does no harm: MergeWhenIndexed returns while an index is missing or once the tab has its
    // merge. Any document of the tab will do to find it.
    MergeWhenIndexed(FTabs.back().MergedDocuments.front().get());
}

// Finds the tab by one of its documents, since by the time an index is done the tab may be in the
// background or at another position. The merge starts with the call that finds every document
// indexed.
void TMainForm::MergeWhenIndexed(TDocument* anyOfTab) {
    const auto tab = std::find_if(FTabs.begin(), FTabs.end(), [anyOfTab](const TFileTab& each) {
        return std::any_of(each.MergedDocuments.begin(), each.MergedDocuments.end(),
                           [anyOfTab](const auto& document) { return document.get() == anyOfTab; });
    });
    if (tab == FTabs.end() || tab->Merged)
        return;
    std::vector<TDocument*> documents;
    for (const std::unique_ptr<TDocument>& document : tab->MergedDocuments) {
        if (!document->CurrentIndex())
            return; // the others come
        documents.push_back(document.get());
    }
    // If the constructor throws, tab->Merged stays null and the tab goes on being treated as one
    // without a merge.
    try {
        tab->Merged = std::make_unique<TMergedLines>(documents, tab->MergedInputs);
    } catch (const std::exception& error) {
        statusBar()->showMessage(QString("Not merged: %1").arg(QString::fromUtf8(error.what())),
                                 MergeNoteMilliseconds);
        return;
    }
    TMergedLines* merged = tab->Merged.get();
    tab->MergedFilter = std::make_unique<TMergedFilter>(*merged);
    WireMergedFilter(*tab->MergedFilter);
    // The editor view is shared by the tabs, so growth in a background merge must not touch it. A
    // jump to a row not merged yet waits in FPendingMergedRow (-1 for none) and is made once, as
    // soon as that row is shown. The range is written after the jump, so that it tells the new
    // position.
    auto grown = [this, merged] {
        if (MergedLines() != merged)
            return;
        if (FPendingMergedRow >= 0 && merged->RowShown(FPendingMergedRow)) {
            const std::int64_t row = ViewRowOfMergedRow(FPendingMergedRow);
            FPendingMergedRow = -1;
            // CenterLine counts lines from 1, SetHighlightedLine rows from 0: for view row 9 they
            // get 10 and 9.
            edtView->CenterLine(row + 1);
            edtView->SetHighlightedLine(row);
        }
        ShowMergedRange();
    };
    connect(merged, &TMergedLines::Grown, merged, grown);
    connect(merged, &TMergedLines::Finished, merged, [this, merged, grown] {
        grown();
        if (MergedLines() == merged && !merged->Failure().isEmpty())
            statusBar()->showMessage("The merge stopped: " + merged->Failure(),
                                     MergeNoteMilliseconds);
    });
    // The rows' source is put in the view before Start, so the first Grown already finds it there.
    if (MergedLines() == merged)
        ShowMergedTab();
    merged->Start();
}

// Fills the window from the active tab, which must be a merge tab. A new merge comes through here
// twice: first without a merge, showing only the indexing progress, then with its rows.
void TMainForm::ShowMergedTab() {
    TFileTab& tab = FTabs[static_cast<std::size_t>(FActiveTab)];
    // A view of the whole files with no load type, Form Line or filter of its own.
    edtView->ShowSource(nullptr);
    DropFilteredRows();
    FWholeFile->Close();
    FReading.reset();
    pnlTop->hide();
    lblOpenHint->hide();
    memView->hide();
    ShowMoreControls(false);
    edtView->show();
    FLineNumberGutter->SetOffset(0);
    TMergedLines* merged = tab.Merged.get();
    QStringList names;
    // Input numbers only rise along MergedInputs, so the last is the highest. The loop goes over
    // inputs, not files: {0, 0, 1} gives two names.
    for (int input = 0; merged && input <= tab.MergedInputs.back(); ++input)
        names << QString::fromStdString(merged->InputName(input));
    setWindowTitle("Quillory - Merged: " + names.join(", "));
    if (!merged) {
        FMergedGutter->SetInputs({}, {}, {});
        ShowMergedRange();
        return;
    }
    FMergedGutter->SetInputs(
        std::vector<QString>(names.begin(), names.end()),
        // The gutter's rows are the view's: the filtered ones while the filter's rows show.
        [this, merged](std::int64_t row) {
            // From the view's row to the merged row, to its file, to that file's input, so the
            // rotated parts of one log are marked alike. A row without a file gives -1.
            const std::int64_t mergedRow = MergedRowOfViewRow(row);
            const int file =
                mergedRow < 0 ? -1 : merged->FileOf(static_cast<std::size_t>(mergedRow));
            return file < 0 ? -1 : merged->InputOf(file);
        },
        [this](std::int64_t row) { OpenMergedRow(MergedRowOfViewRow(row)); });
    edtView->ShowSource(merged);
    edtView->SetWordWrap(IsWordWrap());
    pnlResults->ShowResults(tab.MergedSearch ? tab.MergedSearch->Results() : nullptr);
    std::vector<bool> hidden;
    for (const TLineLevel level : tab.MergedFilter->Levels())
        hidden.push_back(tab.MergedFilter->Rules().HiddenLevels[static_cast<std::size_t>(level)]);
    pnlFilter->SetLevels(tab.MergedFilter->Levels(), hidden);
    pnlFilter->SetLevelCounts(tab.MergedFilter->LevelCounts());
    // The filter's rows go in before the scroll position is restored, because ViewRowOfMergedRow
    // depends on which rows the view shows. tab.TopLine is a merged row counted from 1, whatever
    // the filter.
    if (tab.FilterShown)
        ShowMergedFiltered(true);
    UpdateFilterBar();
    if (tab.TopLine > 1)
        edtView->SetTopRow(TViewRow(ViewRowOfMergedRow(tab.TopLine - 1)));
    ShowMergedRange();
    UpdateTimeline();
    MarksChanged();
    edtView->setFocus(Qt::OtherFocusReason);
}

void TMainForm::ShowMergedRange() {
    const TFileTab& tab = FTabs[static_cast<std::size_t>(FActiveTab)];
    QStringList files;
    for (const std::unique_ptr<TDocument>& document : tab.MergedDocuments)
        files << FileNameOf(document->Path());
    SetPanelText(0, QString("Merged by time: %1").arg(files.join(", ")));
    SetPanelText(2, {});
    const TMergedLines* merged = tab.Merged.get();
    if (!merged) {
        // An indexed file counts as 1 and the others by their fraction. With three files, one
        // done, one at half and one not begun, the text says 1 of 3 and 100 * 1.5 / 3 = 50%.
        int done = 0;
        double progress = 0;
        for (const std::unique_ptr<TDocument>& document : tab.MergedDocuments) {
            done += document->CurrentIndex() ? 1 : 0;
            progress += document->CurrentIndex() ? 1.0 : document->IndexProgress();
        }
        SetPanelText(1, QString("Indexing the files to merge\u2026 %1 of %2, %3%")
                            .arg(done)
                            .arg(tab.MergedDocuments.size())
                            .arg(static_cast<int>(
                                100 * progress / static_cast<double>(tab.MergedDocuments.size()))));
        return;
    }
    const std::int64_t count = edtView->LineCount();
    const std::int64_t top = count > 0 ? edtView->TopLine() : 0;
    // Negative when the text ends above the window's last line; the last row shown is then the
    // last row there is.
    const std::int64_t onLastRow = edtView->ScreenLineToTextLine(edtView->LinesInWindow() - 1);
    const std::int64_t bottom = onLastRow < 0 ? count : onLastRow;
    // Rows past a gap not merged yet are numbered as in the whole merge, of all its rows.
    const auto stretch = merged->ShownStretch();
    QString text = QString("Rows %1\u2013%2 of %3")
                       .arg(top)
                       .arg(bottom)
                       .arg(stretch ? merged->TotalRows() : count);
    if (!merged->Complete())
        text += QString(", merging %1%").arg(merged->Percent());
    // The stretch's first row is counted from 0, which makes it also the number of the last
    // missing row counted from 1. With 1000 rows merged from the start and a stretch from 5000,
    // rows 1001–5000 are missing.
    if (stretch)
        text += QString("; rows %1\u2013%2 not merged yet")
                    .arg(merged->RowsFromStart() + 1)
                    .arg(stretch->first);
    SetPanelText(1, text);
}

void TMainForm::OpenMergedRow(std::int64_t row) {
    const TMergedLines* merged = MergedLines();
    if (!merged || row < 0 || row >= static_cast<std::int64_t>(merged->Count()))
        return;
    const std::size_t at = static_cast<std::size_t>(row);
    const std::string path = merged->Document(merged->FileOf(at)).Path();
    // In "Whole File", the row's line at the top, as a session's tab comes back.
    TViewRequest request = FRequest;
    request.Mode = TLoadMode::WholeFile;
    FOpenQueue.push_back({path, request, merged->FileLineOf(at), false, {}});
    if (!FOpening)
        OpenNextQueuedFile();
}

void TMainForm::GoToTimeInMerge() {
    TMergedLines* merged = MergedLines();
    if (!merged || merged->Count() == 0)
        return;
    // The time a row stands under: its own, or that of the nearest row above that has one.
    auto timeOfRow = [merged](std::size_t row) -> std::optional<std::int64_t> {
        for (std::size_t looked = 0; looked < TimeLookBack; ++looked) {
            const int file = merged->FileOf(row);
            if (file >= 0)
                if (const auto time =
                        merged->Document(file).Time().Parser().TimeOfLine(merged->Line(row)))
                    return time;
            if (row == 0)
                break;
            --row;
        }
        return std::nullopt;
    };
    const bool timeOfDay = merged->Document(0).Time().Parser().IsTimeOfDay();
    const std::int64_t caretRow =
        MergedRowOfViewRow(static_cast<std::int64_t>(edtView->Caret().Line));
    // The caret may stand on no merged row (below 0) or past the end, so it is held to the rows
    // there are. Count() is not 0 here, so the subtraction cannot wrap round.
    const std::size_t caret = std::min<std::size_t>(
        caretRow < 0 ? 0 : static_cast<std::size_t>(caretRow), merged->Count() - 1);
    const std::optional<std::int64_t> reference = timeOfRow(caret);
    const std::optional<std::int64_t> last =
        merged->Complete() ? timeOfRow(merged->Count() - 1) : MergedLastTime();
    QString note = "The first row of any of the files at or after the time";
    if (!last)
        note += "; a time back from the end is known once every row is merged";
    auto* dialog = new TGoToTimeDialog(
        note, reference ? QString::fromStdString(FormatLineTime(*reference, timeOfDay)) : QString(),
        this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &TGoToTimeDialog::TimeChosen, this,
            [this, merged, timeOfDay, reference, last](const TTimeInput& input) {
                // open() returns at once, so the tab may have changed before a time is chosen. The
                // captured pointer is only compared, not followed; reference and last are the
                // values from when the dialog was opened.
                if (MergedLines() != merged)
                    return;
                const std::optional<std::int64_t> target =
                    ResolveTimeInput(input, timeOfDay, reference, last);
                if (!target) {
                    statusBar()->showMessage("That time cannot be told in the merged files yet",
                                             MergeNoteMilliseconds);
                    return;
                }
                GoToMergedTime(*target);
            });
    dialog->open();
}

// Each file is searched by its own TDocumentSearch, and when all have answered NearestMatch picks
// the hit nearest to the caret in merged order.
void TMainForm::FindInMerge(std::shared_ptr<const TSearchPattern> pattern, bool forward) {
    TMergedLines* merged = MergedLines();
    if (!merged || edtView->LineCount() == 0)
        return;
    const TTextPoint caret = edtView->Caret();
    const std::size_t viewRow =
        std::min<std::size_t>(caret.Line, static_cast<std::size_t>(edtView->LineCount() - 1));
    // The view's rows are the merged rows, or those the filter leaves.
    const auto row =
        static_cast<std::size_t>(MergedRowOfViewRow(static_cast<std::int64_t>(viewRow)));
    TMergedFilter* filter = MergedFilteredShown() ? MergedFilter() : nullptr;
    // From the caret; back from the start of the match shown, so as not to find it again.
    std::size_t byte = caret.Byte;
    // SelectMatch leaves the caret at the match's end. For a match of 5 bytes at byte 10 the caret
    // is at 15, and a search back from there would find the same match; it starts from 10 instead.
    if (!forward && edtView->SelAvail() && FMergedMatchStart &&
        FMergedMatchStart->first == static_cast<std::int64_t>(viewRow))
        byte = std::min(FMergedMatchStart->second, byte);
    const std::size_t files = merged->FileCount();
    // Every file answers once; the round's connections end with it.
    auto answers = std::make_shared<std::vector<std::optional<TFoundMatch>>>(files);
    // Shared by all copies of the lambda, as the answers can come after this function has
    // returned. It starts at the full count, so a file that answers early cannot end the round
    // before the others are asked.
    auto waiting = std::make_shared<std::size_t>(files);
    auto* round = new QObject(this);
    connect(merged, &QObject::destroyed, round, &QObject::deleteLater);
    pnlFind->SetNote("Searching\u2026");
    auto answered = [this, merged, answers, waiting, round, row, forward] {
        if (--*waiting > 0)
            return;
        round->deleteLater();
        if (MergedLines() != merged)
            return;
        const std::optional<TMergedLines::TMergedHit> hit =
            merged->NearestMatch(*answers, row, forward);
        if (!hit) {
            pnlFind->SetNote("Not found");
            return;
        }
        const bool wrapped = forward ? hit->Row < static_cast<std::int64_t>(row)
                                     : hit->Row > static_cast<std::int64_t>(row);
        pnlFind->SetNote(wrapped ? (forward ? "Passed the end, continued from the start"
                                            : "Passed the start, continued from the end")
                                 : QString());
        const std::int64_t shownRow = ViewRowOfMergedRow(hit->Row);
        edtView->CenterLine(shownRow + 1);
        SelectMatch(shownRow, hit->Hit.Match);
        // The caret's byte less the match's length is where the match starts, kept for the next
        // search back. The min keeps the unsigned subtraction from going below zero.
        FMergedMatchStart =
            std::pair(shownRow, edtView->Caret().Byte -
                                    std::min(edtView->Caret().Byte, hit->Hit.Match.Length));
    };
    for (std::size_t file = 0; file < files; ++file) {
        TDocumentSearch& search = merged->Document(static_cast<int>(file)).Search();
        connect(&search, &TDocumentSearch::Found, round,
                [answers, answered, file](const TFoundMatch& found) {
                    (*answers)[file] = found;
                    answered();
                });
        // A file without a match, or whose search failed, counts as answered and leaves its entry
        // empty. Otherwise the count would never reach zero and the note would stay at
        // "Searching…".
        connect(&search, &TDocumentSearch::NotFound, round, answered);
        connect(&search, &TDocumentSearch::FindFailed, round, answered);
        search.Find(pattern, merged->SearchStartIn(static_cast<int>(file), row, byte), forward,
                    filter ? std::optional(filter->LinesOfFile(static_cast<int>(file)))
                           : merged->LinesShownIn(static_cast<int>(file)));
    }
}
