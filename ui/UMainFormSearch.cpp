// The main window's Edit menu and search: the find bar, Find Next and Previous, and the
// "Find All" results pane. The searching itself is the text core's, off the GUI thread.
#include "ui/UMainForm.h"

#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentSearch.h"
#include "doc/UFilteredLines.h"
#include "doc/UMergedSearch.h"
#include "text/UBlockTextReader.h"
#include "text/UEscapeSequences.h"
#include "ui/UFindBar.h"
#include "ui/UFocusRing.h"
#include "ui/UHitStrip.h"
#include "ui/UMemoView.h"
#include "ui/UResultsSplitter.h"
#include "ui/USearchResultsPane.h"
#include "ui/USpinEdit.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// The window owns the action through the QObject parent, so Qt frees it with the window. The
// default empty key sequence leaves an action without a shortcut, as Find All is made.
QAction* NewWindowAction(QWidget* window, const char* name, const QString& text,
                         const QKeySequence& shortcut = {}) {
    auto* action = new QAction(text, window);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    window->addAction(action); // the shortcut works wherever the focus is in the window
    return action;
}

// Both texts go to the find bar's note from the Found handler, which picks one by FFindForward.
const QString WrappedForward = "Passed the end of the file, continued from the start";
const QString WrappedBackward = "Passed the start of the file, continued from the end";

} // namespace

void TMainForm::CreateSearchControls(QVBoxLayout* viewLayout) {
    pnlResults = new TSearchResultsPane(pnlView);
    pnlResults->hide();
    splView = new TResultsSplitter(pnlMemo, pnlResults, pnlView);
    splView->setObjectName("splView");
    viewLayout->addWidget(splView, 1);

    pnlFind = new TFindBar(pnlView);
    pnlFind->hide();
    viewLayout->addWidget(pnlFind);

    pnlHitStrip = new THitStrip(pnlMemo);
    pnlHitStrip->hide();
    if (auto* memoLayout = qobject_cast<QGridLayout*>(pnlMemo->layout()))
        memoLayout->addWidget(pnlHitStrip, 0, 1);
    connect(pnlHitStrip, &THitStrip::HitChosen, this, &TMainForm::ShowSearchHit);
    connect(pnlResults, &TSearchResultsPane::ResultsChanged, this, &TMainForm::UpdateHitStrip);
    connect(cbbLoadType, &QComboBox::currentIndexChanged, this, &TMainForm::UpdateHitStrip);

    connect(pnlFind, &TFindBar::FindNextRequested, this, &TMainForm::actFindNextExecute);
    connect(pnlFind, &TFindBar::FindPreviousRequested, this, &TMainForm::actFindPreviousExecute);
    connect(pnlFind, &TFindBar::FindAllRequested, this, &TMainForm::actFindAllExecute);
    connect(pnlFind, &TFindBar::Closed, this, [this] {
        if (FDocument)
            FDocument->Search().CancelFind();
        MarkMatches(nullptr);
        if (!edtView->isHidden())
            edtView->setFocus();
        else if (!memView->isHidden())
            memView->setFocus();
    });
    connect(pnlResults, &TSearchResultsPane::HitChosen, this, &TMainForm::ShowSearchHit);
    connect(pnlResults, &TSearchResultsPane::StopRequested, this, [this] {
        if (FDocument)
            FDocument->Search().StopFindAll();
        else if (MergedSearch())
            MergedSearch()->Stop();
    });
    // The first Escape in the bar stops what runs (a Go to Time, else Find All, as Stop does);
    // the next one closes the bar.
    pnlFind->SetEscapeStops([this] {
        if (CancelGoToTime())
            return true;
        const auto results = FDocument        ? FDocument->Search().FindAllResults()
                             : MergedSearch() ? MergedSearch()->Results()
                                              : nullptr;
        if (!results || !results->Searching || results->Stopped)
            return false;
        if (FDocument)
            FDocument->Search().StopFindAll();
        else
            MergedSearch()->Stop();
        return true;
    });
}

void TMainForm::WireDocumentSearch(TDocumentSearch& search) {
    connect(&search, &TDocumentSearch::Found, DocumentWiring(), [this](const TFoundMatch& found) {
        pnlFind->SetNote(found.Wrapped ? (FFindForward ? WrappedForward : WrappedBackward)
                                       : QString());
        ShowSearchHit(found.Hit);
    });
    connect(&search, &TDocumentSearch::NotFound, DocumentWiring(),
            [this] { pnlFind->SetNote("Not found"); });
    connect(&search, &TDocumentSearch::FindFailed, DocumentWiring(),
            [this](const QString& reason) { pnlFind->SetNote("Search failed: " + reason); });
    connect(&search, &TDocumentSearch::FindAllChanged, DocumentWiring(), [this, &search] {
        // A new result set replaces the one shown; news of the one shown update it.
        if (pnlResults->Results() !=
            (search.FindAllResults() ? search.FindAllResults()->Hits : nullptr))
            pnlResults->ShowResults(search.FindAllResults());
        else
            pnlResults->Update();
    });
    connect(&search, &TDocumentSearch::FindAllFinished, DocumentWiring(),
            [this] { pnlResults->Update(); });
}

void TMainForm::CreateFocusNavigation(QMenu* viewMenu) {
    new TFocusRing(this);
    // The panes shown, in the order F6 visits them.
    auto panes = [this] {
        std::vector<QWidget*> shown;
        for (QWidget* pane : std::initializer_list<QWidget*>{edtView, memView, pnlFind, pnlResults})
            if (!pane->isHidden())
                shown.push_back(pane);
        return shown;
    };
    auto focusPane = [this, panes](int step) {
        const std::vector<QWidget*> shown = panes();
        if (shown.empty())
            return;
        const QWidget* focus = QApplication::focusWidget();
        const auto at = std::find_if(shown.begin(), shown.end(), [focus](const QWidget* pane) {
            return focus && (focus == pane || pane->isAncestorOf(focus));
        });
        const int count = static_cast<int>(shown.size());
        // From outside the panes, F6 goes to the first and Shift+F6 to the last.
        const int next = at == shown.end()
                             ? (step > 0 ? 0 : count - 1)
                             : (static_cast<int>(at - shown.begin()) + step + count) % count;
        QWidget* pane = shown[static_cast<std::size_t>(next)];
        if (pane == pnlFind)
            pnlFind->Open();
        else if (pane == pnlResults)
            pnlResults->FocusList();
        else
            pane->setFocus(Qt::ShortcutFocusReason);
    };
    viewMenu->addSeparator();
    QAction* actNextPane = NewWindowAction(this, "actNextPane", "Ne&xt Pane", Qt::Key_F6);
    QAction* actPreviousPane =
        NewWindowAction(this, "actPreviousPane", "Pre&vious Pane", Qt::SHIFT | Qt::Key_F6);
    connect(actNextPane, &QAction::triggered, this, [focusPane] { focusPane(1); });
    connect(actPreviousPane, &QAction::triggered, this, [focusPane] { focusPane(-1); });
    viewMenu->addAction(actNextPane);
    viewMenu->addAction(actPreviousPane);
}

// actGoToLine must have been created before this runs, since it is only added to the menu here.
void TMainForm::CreateEditMenu(QMenuBar* menuBar) {
    QMenu* mniEdit = menuBar->addMenu("&Edit");
    mniEdit->setObjectName("mniEdit");
    actCopy = NewWindowAction(this, "actCopy", "&Copy", QKeySequence::Copy);
    actSelectAll = NewWindowAction(this, "actSelectAll", "Select &All", QKeySequence::SelectAll);
    actFind = NewWindowAction(this, "actFind", "&Find\u2026", QKeySequence::Find);
    actFindNext = NewWindowAction(this, "actFindNext", "Find &Next", Qt::Key_F3);
    actFindPrevious =
        NewWindowAction(this, "actFindPrevious", "Find &Previous", Qt::SHIFT | Qt::Key_F3);
    actFindAll = NewWindowAction(this, "actFindAll", "Find A&ll");
    connect(actCopy, &QAction::triggered, this, &TMainForm::actCopyExecute);
    connect(actSelectAll, &QAction::triggered, this, &TMainForm::actSelectAllExecute);
    connect(actFind, &QAction::triggered, this, &TMainForm::actFindExecute);
    connect(actFindNext, &QAction::triggered, this, &TMainForm::actFindNextExecute);
    connect(actFindPrevious, &QAction::triggered, this, &TMainForm::actFindPreviousExecute);
    connect(actFindAll, &QAction::triggered, this, &TMainForm::actFindAllExecute);
    mniEdit->addAction(actCopy);
    mniEdit->addAction(actSelectAll);
    mniEdit->addSeparator();
    mniEdit->addAction(actFind);
    mniEdit->addAction(actFindNext);
    mniEdit->addAction(actFindPrevious);
    mniEdit->addAction(actFindAll);
    mniEdit->addSeparator();
    mniEdit->addAction(actGoToLine); // Ctrl+G, the window's own action
}

namespace {

// Carries out an Edit command on the line edit that has the focus (the find bar's pattern),
// else on the view shown.
template <typename TOnEdit, typename TOnEditor, typename TOnMemo>
void OnFocusedText(TEditorView* editor, TMemoView* memo, TOnEdit onEdit, TOnEditor onEditor,
                   TOnMemo onMemo) {
    // With no focused widget the cast yields null, so the command falls through to the view. With
    // both views hidden it does nothing.
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        onEdit(*edit);
    else if (!editor->isHidden())
        onEditor(*editor);
    else if (!memo->isHidden())
        onMemo(*memo);
}

} // namespace

void TMainForm::actCopyExecute() {
    OnFocusedText(
        edtView, memView, [](QLineEdit& edit) { edit.copy(); },
        [](TEditorView& editor) { editor.CopyToClipboard(); },
        [](TMemoView& memo) { memo.CopySelection(); });
}

void TMainForm::actSelectAllExecute() {
    OnFocusedText(
        edtView, memView, [](QLineEdit& edit) { edit.selectAll(); },
        [](TEditorView& editor) { editor.SelectAll(); }, [](TMemoView& memo) { memo.selectAll(); });
}

void TMainForm::actFindExecute() {
    pnlFind->Open();
}

std::shared_ptr<const TSearchPattern> TMainForm::FindBarPattern() {
    if (!IsFileOpen() && !MergedLines())
        return nullptr;
    if (pnlFind->isHidden())
        pnlFind->show();
    TSearchRequest request = pnlFind->Request();
    // The text searched is the text shown: without the escape sequences the view hides.
    request.WithoutEscapes = edtView->isHidden() ? !memView->isHidden() && memView->EscapesHidden()
                                                 : edtView->EscapesHidden();
    if (request.Pattern.empty()) {
        pnlFind->Open();
        pnlFind->SetNote("Type the text to find");
        return nullptr;
    }
    try {
        auto pattern = std::make_shared<const TSearchPattern>(request);
        pnlFind->RememberPattern();
        MarkMatches(pattern);
        return pattern;
    } catch (const EPatternError& error) {
        pnlFind->SetNote(QString("Invalid pattern: ") + error.what());
        return nullptr;
    }
}

void TMainForm::MarkMatches(std::shared_ptr<const TSearchPattern> pattern) {
    if (!pattern) {
        edtView->SetMatchMarker({});
        memView->SetMatchMarker({});
        return;
    }
    // Painting runs on the GUI thread, which has a matcher of its own.
    auto matcher = std::make_shared<TPatternMatcher>(*pattern);
    const TMatchMarker marker = [pattern, matcher](std::string_view line) {
        constexpr std::size_t MaxMarks = 4096;
        std::vector<TByteRange> marks;
        // Matched in the text shown, marked on the line's bytes.
        const bool shownText = pattern->Request().WithoutEscapes && HoldsEscape(line);
        const std::string shown = shownText ? StripEscapeSequences(line) : std::string();
        const std::string_view text = shownText ? std::string_view(shown) : line;
        try {
            for (std::size_t from = 0; from <= text.size() && marks.size() < MaxMarks;) {
                const std::optional<TLineMatch> match = matcher->FindInLine(text, from);
                if (!match)
                    break;
                marks.push_back({match->Start, match->Start + match->Length});
                from = match->Start + std::max<std::size_t>(match->Length, 1);
            }
        } catch (const ESearchError&) {
            // Too much work for this line: it stays unmarked.
        }
        if (shownText) {
            TShownToLine toLine(line);
            for (TByteRange& mark : marks) {
                mark.Begin = toLine(mark.Begin);
                mark.End = toLine(mark.End);
            }
        }
        return marks;
    };
    edtView->SetMatchMarker(marker);
    memView->SetMatchMarker(marker);
}

void TMainForm::actFindNextExecute() {
    RunFind(true);
}

void TMainForm::actFindPreviousExecute() {
    RunFind(false);
}

void TMainForm::RunFind(bool forward) {
    const std::shared_ptr<const TSearchPattern> pattern = FindBarPattern();
    if (!pattern)
        return;
    if (MergedLines()) {
        FindInMerge(pattern, forward);
        return;
    }
    pnlFind->SetNote("Searching\u2026");
    FFindForward = forward;
    // The document's line index lets the search begin near the caret.
    FDocument->Search().Find(pattern, CaretPlace(!forward), forward, FilteredRowsShown());
}

void TMainForm::actFindAllExecute() {
    const std::shared_ptr<const TSearchPattern> pattern = FindBarPattern();
    if (!pattern)
        return;
    if (MergedLines()) {
        FindAllInMerge(pattern);
        return;
    }
    pnlFind->SetNote({});
    FDocument->Search().FindAll(pattern, FilteredRowsShown());
}

TTextPlace TMainForm::CaretPlace(bool backward) const {
    TTextPlace place;
    if (!IsFileOpen() || (IsEndToBegin() && !IsWholeFile()))
        return place; // the tail's lines have no known numbers: from the start of the file
    // The caret, or the top of the screen when the caret is off screen with nothing selected
    // (after a load the memo's caret is at its end, out of sight).
    std::int64_t viewLine = 0;
    if (!edtView->isHidden()) {
        const TTextPoint caret = edtView->Caret();
        viewLine = static_cast<std::int64_t>(caret.Line);
        place.Byte = edtView->EscapesHidden()
                         ? ShownOffsetOf(edtView->Source().Line(caret.Line), caret.Byte)
                         : caret.Byte;
        const std::int64_t top = edtView->TopLine() - 1;
        if (!edtView->SelAvail() &&
            (viewLine < top || viewLine >= top + edtView->LinesInWindow())) {
            viewLine = top;
            place.Byte = 0;
        }
    } else {
        QTextCursor cursor = memView->textCursor();
        if (!cursor.hasSelection() &&
            !memView->viewport()->rect().contains(memView->cursorRect(cursor)))
            cursor.setPosition(memView->LineStart(memView->TopLine()));
        const std::size_t line = memView->LineAt(cursor.position());
        viewLine = static_cast<std::int64_t>(line);
        place.Byte =
            static_cast<std::size_t>(memView->LineText(line)
                                         .left(cursor.position() - memView->LineStart(line))
                                         .toUtf8()
                                         .size());
    }
    if (FilteredViewShown()) {
        const auto row = static_cast<std::size_t>(viewLine);
        place.Line = row < edtView->Source().Count() ? edtView->Source().FileLineOf(row)
                                                     : FDocument->Filter().Lines().LineCount() + 1;
        return place;
    }
    // The rows are the lines of the window loaded, whatever "Form Line" holds by now.
    const TShownWindow window{
        TFileLine(IsWholeFile() || !FReading ? 1 : FReading->Loader.StartLine())};
    place.Line = window.LineOfRow(TViewRow(viewLine)).Value;
    // A match shown selected ends at the caret: searching back starts where it starts.
    if (backward && FShownMatch && FShownMatch->LineNumber == place.Line &&
        FShownMatch->Match.Start + FShownMatch->Match.Length == place.Byte)
        place.Byte = FShownMatch->Match.Start;
    return place;
}

void TMainForm::ShowSearchHit(const TSearchHit& hit) {
    if (MergedLines()) {
        ShowMergedHit(hit);
        return;
    }
    if (!IsFileOpen())
        return;
    FShownMatch = hit;
    if (IsWholeFile()) {
        auto goToHit = [this, line = hit.LineNumber] {
            FPendingLine = line;
            FPendingLineAtTop = false;
            GoToPendingLine(); // or once the line is indexed
        };
        // "Whole File" chosen but not applied yet: the whole file is shown first, as Apply
        // shows it.
        const bool shown = !edtView->isHidden() && FWholeFile->IsOpen() &&
                           &edtView->Source() == FWholeFile->Lines();
        if (shown)
            goToHit();
        else
            LoadWindow(true, goToHit);
        return;
    }
    // A match in the "Begin To End" window shown is selected there: the window is not read
    // again (a large one takes seconds in the memo).
    if (!IsEndToBegin() && FShownMode == TLoadMode::BeginToEnd && FReading && FWindowShown &&
        !IsLoading()) {
        const TShownWindow window{TFileLine(FReading->Loader.StartLine())};
        const TViewRow row = window.RowOfLine(TFileLine(hit.LineNumber));
        if (row.Value >= 0 && hit.LineNumber <= FReading->Loader.LastLineIndex() + 1) {
            SelectMatch(row.Value, hit.Match);
            return;
        }
    }
    if (IsEndToBegin())
        cbbLoadType->setCurrentIndex(0); // a window from a start line, which the match sets
    const std::int64_t start = std::max<std::int64_t>(1, hit.LineNumber - FRequest.ShowLines / 2);
    edtStartFrom->SetValue(static_cast<std::int32_t>(
        std::min<std::int64_t>(start, std::numeric_limits<std::int32_t>::max())));
    const std::int64_t viewLine = hit.LineNumber - FRequest.StartLine;
    LoadWindow(false, [this, viewLine, match = hit.Match] { SelectMatch(viewLine, match); });
}

void TMainForm::SelectMatch(std::int64_t viewLine, const TLineMatch& match) {
    if (viewLine < 0)
        return;
    if (!edtView->isHidden()) {
        if (viewLine >= edtView->LineCount())
            return;
        const auto line = static_cast<std::size_t>(viewLine);
        const std::string_view text = edtView->Source().Line(line);
        // A match in the text shown (escape sequences hidden) is placed on the line's bytes.
        const bool shownText = edtView->EscapesHidden() && HoldsEscape(text);
        const std::size_t from =
            shownText ? LineOffsetOf(text, match.Start) : std::min(match.Start, text.size());
        const std::size_t to = shownText ? LineOffsetOf(text, match.Start + match.Length)
                                         : std::min(match.Start + match.Length, text.size());
        if (!IsWholeFile())
            edtView->CenterLine(viewLine + 1);
        edtView->SetSelection({line, from}, {line, to}, TSelectionMode::smNormal);
        // A line longer than the view takes is shown cut: a match past the cut is not on
        // screen, and the selection stops at the cut.
        if (match.Start + match.Length > TBlockTextReader::MaxLineLength)
            pnlFind->SetNote(QString("The match lies past the first %1 MiB of its line, which is "
                                     "all the view shows of it")
                                 .arg(TBlockTextReader::MaxLineLength / (1024 * 1024)));
        return;
    }
    const auto line = static_cast<std::size_t>(viewLine);
    if (line >= memView->Lines().Count())
        return;
    // The memo holds the line as text: the match's bytes become characters.
    const QByteArray utf8 = memView->LineText(line).toUtf8();
    auto characters = [&](std::size_t bytes) {
        const auto cut = static_cast<qsizetype>(std::min<std::size_t>(bytes, utf8.size()));
        return static_cast<int>(QString::fromUtf8(utf8.left(cut)).size());
    };
    if (match.Start + match.Length > static_cast<std::size_t>(utf8.size()))
        pnlFind->SetNote(QString("The match lies past the first %1 characters of its line, "
                                 "which is all the memo shows of it")
                             .arg(TMemoView::DisplayCap));
    const int start = memView->LineStart(line);
    QTextCursor cursor(memView->document());
    cursor.setPosition(start + characters(match.Start));
    cursor.setPosition(start + characters(match.Start + match.Length), QTextCursor::KeepAnchor);
    memView->setTextCursor(cursor);
    memView->centerCursor();
}

void TMainForm::UpdateHitStrip() {
    if (IsMergeShown()) {
        UpdateMergedHitStrip();
        return;
    }
    const std::shared_ptr<const TSearchResultList> hits = pnlResults->Results();
    const bool shown = IsWholeFile() && !pnlResults->isHidden() && hits && hits->ListedCount() > 0;
    pnlHitStrip->setVisible(shown);
    if (!shown)
        pnlHitStrip->SetHits(nullptr, 0);
    else if (FilteredViewShown())
        pnlHitStrip->SetHits(hits, static_cast<std::int64_t>(FFiltered->Count()),
                             [this](std::size_t, const TSearchHit& hit) {
                                 return ViewLineOfFileLine(hit.LineNumber);
                             });
    else
        pnlHitStrip->SetHits(hits, FWholeFile->LineCount());
}
