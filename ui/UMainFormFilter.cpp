// The main window's filter: the find bar's pattern made a rule, the filtered view of the whole
// file and its key, the filter bar. The rules and the lines they show are the document's.
#include "ui/UMainForm.h"

#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UFilteredLines.h"
#include "doc/UMergedFilter.h"
#include "doc/UWholeFileLoader.h"
#include "ui/UFilterBar.h"
#include "ui/UFilterRulesDialog.h"
#include "ui/UFindBar.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>

// Needs pnlView, pnlFind and edtView made beforehand, since it connects to them here and in
// CreateViewContextMenu. The bar starts hidden; UpdateFilterBar later decides when it is seen.
void TMainForm::CreateFilterControls(QVBoxLayout* viewLayout) {
    pnlFilter = new TFilterBar(pnlView);
    pnlFilter->hide();
    viewLayout->addWidget(pnlFilter);
    connect(pnlFilter, &TFilterBar::ClearRequested, this, &TMainForm::ClearFilter);
    connect(pnlFilter, &TFilterBar::EditRequested, this, &TMainForm::EditFilterRules);
    connect(pnlFilter, &TFilterBar::LevelToggled, this, [this](TLineLevel level, bool shown) {
        if (TMergedFilter* merged = MergedFilter()) {
            TFilterRules rules = merged->Rules();
            // The bar reports which level is shown while the rules store which is hidden, hence
            // the negation. The rules are changed in a copy and handed back whole, so SetRules
            // sees every change.
            rules.HiddenLevels[static_cast<std::size_t>(level)] = !shown;
            merged->SetRules(rules);
            ShowMergedFiltered(merged->Active());
            return;
        }
        if (!FDocument)
            return;
        TFilterRules rules = FDocument->Filter().Rules();
        rules.HiddenLevels[static_cast<std::size_t>(level)] = !shown;
        FDocument->Filter().SetRules(rules); // no pattern to compile: nothing to fail
        // Active() is asked after the new rules are set: ticking the last hidden level again, with
        // no other rule left, gives false and brings back the unfiltered view.
        ShowFiltered(FDocument->Filter().Active());
    });
    connect(pnlFind, &TFindBar::ShowMatchingRequested, this,
            [this] { AddFindBarRule(TFilterKind::Show); });
    connect(pnlFind, &TFindBar::HideMatchingRequested, this,
            [this] { AddFindBarRule(TFilterKind::Hide); });
    CreateViewContextMenu();
}

// The two rule actions are made once and live as long as the window; the menu that offers them is
// built anew for each request.
void TMainForm::CreateViewContextMenu() {
    // The selected text made a rule: the lines holding it, exactly as written.
    actShowSelected = new QAction(this);
    actShowSelected->setObjectName("actShowSelected");
    actHideSelected = new QAction(this);
    actHideSelected->setObjectName("actHideSelected");
    auto selectedRule = [this](TFilterKind kind) {
        const QString text = edtView->SelText();
        // A rule is tested against single lines, so a selection that spans a line break could
        // match none. The menu leaves the actions out in the same cases.
        if (text.isEmpty() || text.contains(QLatin1Char('\n')))
            return;
        // Fixed syntax takes the selection literally: "a.b" finds a real dot, and an unclosed
        // bracket is no pattern error.
        AddFilterRule(kind, {text.toStdString(), TPatternSyntax::Fixed, false});
    };
    connect(actShowSelected, &QAction::triggered, this,
            [selectedRule] { selectedRule(TFilterKind::Show); });
    connect(actHideSelected, &QAction::triggered, this,
            [selectedRule] { selectedRule(TFilterKind::Hide); });
    edtView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edtView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(edtView);
        menu.addAction(actCopy);
        const QString text = edtView->SelText();
        if ((IsFileOpen() || MergedFilter()) && !text.isEmpty() &&
            !text.contains(QLatin1Char('\n'))) {
            // Only the label is shortened: 41 characters become 39 and an ellipsis, so it never
            // passes 40. The rule still takes the whole selection.
            const QString shown = text.size() > 40 ? text.left(39) + QChar(0x2026) : text;
            actShowSelected->setText(QString("Show Only Lines With \u201c%1\u201d").arg(shown));
            actHideSelected->setText(QString("Hide Lines With \u201c%1\u201d").arg(shown));
            menu.addSeparator();
            menu.addAction(actShowSelected);
            menu.addAction(actHideSelected);
        }
        // exec returns once the menu has closed, so a menu on the stack lives long enough. The
        // actions belong to the window and outlast it.
        menu.exec(edtView->mapToGlobal(at));
    });
}

void TMainForm::CreateFilterAction(QMenu* mniView) {
    actFilterLines = new QAction("Fi&lter Lines", this);
    actFilterLines->setObjectName("actFilterLines");
    actFilterLines->setCheckable(true);
    actFilterLines->setEnabled(false);
    actFilterLines->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_F);
    actFilterLines->setToolTip("Show only the lines the filter leaves (Ctrl+Shift+F)");
    addAction(actFilterLines); // the key works wherever the focus is in the window
    mniView->addAction(actFilterLines);
    // triggered comes from the user's choice, not from setChecked, so ShowFiltered can correct the
    // check mark without calling itself again.
    connect(actFilterLines, &QAction::triggered, this, [this](bool on) { ShowFiltered(on); });
    actFilters = new QAction("Filte&rs\u2026", this);
    actFilters->setObjectName("actFilters");
    actFilters->setEnabled(false);
    actFilters->setToolTip("Edit the rules that choose the lines shown");
    mniView->addAction(actFilters);
    connect(actFilters, &QAction::triggered, this, &TMainForm::EditFilterRules);
}

// The merged view's filter goes before the document's, both for the rules the dialog opens with
// and for where the edited ones go.
void TMainForm::EditFilterRules() {
    if (!IsFileOpen() && !MergedFilter())
        return;
    TFilterRulesDialog dialog(
        MergedFilter() ? MergedFilter()->Rules() : FDocument->Filter().Rules(), this);
    // Only rules that compile come: setting them cannot fail.
    connect(&dialog, &TFilterRulesDialog::Applied, this, [this](const TFilterRules& rules) {
        // The target is looked up again on each Applied instead of being captured when the dialog
        // opened, so no stale pointer is kept while the dialog runs its own event loop.
        if (TMergedFilter* merged = MergedFilter()) {
            merged->SetRules(rules);
            ShowMergedFiltered(merged->Active());
            return;
        }
        if (!FDocument)
            return;
        FDocument->Filter().SetRules(rules);
        ShowFiltered(FDocument->Filter().Active());
    });
    dialog.exec();
}

// Does nothing until WholeFileSource has made FFiltered; that method calls here itself right after
// making it, so rules set earlier are not lost.
void TMainForm::ShowFilterRules(const TDocumentFilter& filter) {
    if (!FFiltered)
        return;
    // Lines fall into groups only when a rule's matches bring neighbouring lines with them, that
    // is, when ContextLines is above 0.
    FFiltered->SetGroups(filter.Rules().ContextLines > 0);
    FFiltered->SetLines(filter.Lines());
}

// Call this once for each new document's filter. DocumentWiring() is the context object of the
// connections, so they end with it, and the handlers go through FDocument rather than hold on to
// the filter passed in.
void TMainForm::WireDocumentFilter(TDocumentFilter& filter) {
    connect(&filter, &TDocumentFilter::LinesChanged, DocumentWiring(), [this] {
        if (FDocument)
            ShowFilterRules(FDocument->Filter());
        UpdateFilterBar();
        ShowLineRange();
    });
    connect(&filter, &TDocumentFilter::Finished, DocumentWiring(), [this] {
        if (FDocument)
            pnlFilter->SetLevelCounts(FDocument->Filter().LevelCounts());
        UpdateFilterBar();
        UpdateHitStrip(); // its marks stand by rows
    });
    connect(&filter, &TDocumentFilter::LevelsFound, DocumentWiring(), [this] {
        if (!FDocument)
            return;
        const TDocumentFilter& found = FDocument->Filter();
        // Runs parallel to Levels(): entry i tells whether the i-th level found is hidden. With
        // two levels found and only the second switched off, it holds false, true.
        std::vector<bool> hidden;
        for (const TLineLevel level : found.Levels())
            hidden.push_back(found.Rules().HiddenLevels[static_cast<std::size_t>(level)]);
        pnlFilter->SetLevels(found.Levels(), hidden);
        pnlFilter->SetLevelCounts(found.LevelCounts());
        UpdateFilterBar();
    });
    // The filter reads the lines as the view shows them, as Find does.
    filter.SetEscapesHidden(!FColours.ShowEscapes);
    // Comes last, so the handlers above are already connected when the levels are reported.
    filter.FindLevels();
}

void TMainForm::AddFindBarRule(TFilterKind kind) {
    if (!IsFileOpen() && !MergedFilter())
        return;
    const TSearchRequest request = pnlFind->Request();
    // An empty pattern makes no rule; the find bar is opened with a note instead, so the command
    // visibly does something.
    if (request.Pattern.empty()) {
        pnlFind->Open();
        pnlFind->SetNote("Type the text to filter by");
        return;
    }
    if (AddFilterRule(kind, request))
        pnlFind->RememberPattern();
}

// Adds the rule to a copy of the current rules and sets them as a whole. Returns false when
// nothing is open or the pattern does not compile; the error is then shown in the find bar and the
// view stays as it was.
bool TMainForm::AddFilterRule(TFilterKind kind, const TSearchRequest& request) {
    TMergedFilter* merged = MergedFilter();
    if (!IsFileOpen() && !merged)
        return false;
    TFilterRules rules = merged ? merged->Rules() : FDocument->Filter().Rules();
    rules.Rules.push_back({request, kind, true});
    try {
        if (merged)
            merged->SetRules(rules);
        else
            FDocument->Filter().SetRules(rules);
    } catch (const EPatternError& error) {
        pnlFind->SetNote(QString("Invalid pattern: ") + error.what());
        return false;
    }
    ShowFiltered(true);
    return true;
}

void TMainForm::ClearFilter() {
    if (TMergedFilter* merged = MergedFilter()) {
        merged->SetRules({});
        pnlFilter->SetLevels(merged->Levels(), {}); // every level ticked again
        pnlFilter->SetLevelCounts(merged->LevelCounts());
    } else if (FDocument) {
        FDocument->Filter().SetRules({});
        pnlFilter->SetLevels(FDocument->Filter().Levels(), {}); // every level ticked again
        pnlFilter->SetLevelCounts(FDocument->Filter().LevelCounts());
    }
    ShowFiltered(false);
}

// Gives the source "Whole File" should show, filtered or not. Needs a document and a whole file
// loader that already has its lines, as both are used unchecked.
TLineSource& TMainForm::WholeFileSource() {
    TWholeFileLines& all = *FWholeFile->Lines();
    // The filtered rows read through the whole file's lines of the file shown now.
    if (!FFiltered || FFilteredOver != &all) {
        // The view must let go of the old filtered rows before the next line destroys them, or it
        // would go on reading a deleted source.
        if (FFiltered && &edtView->Source() == FFiltered.get())
            edtView->ShowSource(nullptr);
        FFiltered = std::make_unique<TFilteredLines>(all);
        // The address of the lines is kept to notice a change of file: other lines underneath mean
        // FFiltered has to be built again.
        FFilteredOver = &all;
        ShowFilterRules(FDocument->Filter());
        all.AddLineCountHandler(FFiltered.get(), [this] { FFiltered->WholeFileChanged(); });
    }
    if (FFilterShown)
        return *FFiltered;
    return all;
}

void TMainForm::ShowFiltered(bool on) {
    if (IsMergeShown()) {
        ShowMergedFiltered(on);
        return;
    }
    // A request to show is dropped when the filter has nothing to apply, so FFilterShown is not
    // set for an inactive filter and the action's check mark follows.
    on = on && FDocument && FDocument->Filter().Active();
    actFilterLines->setEnabled(FDocument && FDocument->Filter().Active());
    actFilterLines->setChecked(on);
    // Already off needs no work in any mode. Already on is done only in "Whole File"; in a window
    // mode the code must go on to switch the mode.
    if (on == FFilterShown && (!on || IsWholeFile())) {
        UpdateFilterBar();
        return;
    }
    // The caret's file line, kept both ways (or the nearest line shown).
    std::int64_t caretLine = 0;
    // Read before the source changes, while the row still means the old view. CaretY counts from 1
    // and source rows from 0: with the caret on row 3, FileLineOf(2) gives the file line. 0 stands
    // for no line to keep.
    if (IsWholeFile() && FWholeFile->IsOpen() && edtView->LineCount() > 0)
        caretLine = edtView->Source().FileLineOf(static_cast<std::size_t>(edtView->CaretY() - 1));
    // Set before the mode or source is switched, because WholeFileSource chooses between filtered
    // and plain lines by this flag.
    FFilterShown = on;
    UpdateFilterBar();
    if (!IsWholeFile()) {
        // The filtered view is a view of the whole file: "Whole File" shows it at once.
        if (on)
            cbbLoadType->setCurrentIndex(static_cast<int>(TLoadMode::WholeFile));
        return;
    }
    if (!FWholeFile->IsOpen())
        return;
    edtView->ShowSource(&WholeFileSource());
    if (caretLine > 0) {
        FPendingLine = caretLine;
        FPendingLineAtTop = false;
        GoToPendingLine();
    }
    ShowLineRange();
    UpdateHitStrip();
}

// The flag alone is not enough: it can be set while the view still shows another source, so the
// source's address is compared too.
bool TMainForm::FilteredViewShown() const {
    return FFilterShown && FFiltered && &edtView->Source() == FFiltered.get();
}

std::optional<TLineSet> TMainForm::FilteredRowsShown() const {
    if (!FilteredViewShown())
        return std::nullopt;
    return FDocument->Filter().Lines().Snapshot();
}

std::int64_t TMainForm::ViewLineOfFileLine(std::int64_t line) const {
    if (FilteredViewShown())
        return static_cast<std::int64_t>(FFiltered->RowOfFileLine(line)) + 1;
    return line;
}

void TMainForm::UpdateFilterBar() {
    // The filter of the file shown, or the merged view's over every file.
    const TMergedFilter* merged = MergedFilter();
    const TDocumentFilter* filter = FDocument ? &FDocument->Filter() : nullptr;
    const bool active = merged ? merged->Active() : filter && filter->Active();
    if (actFilterLines)
        actFilterLines->setEnabled(active);
    if (actFilters)
        actFilters->setEnabled(FDocument != nullptr || merged);
    // Shown while a filter counts, or while the file's levels can be switched off.
    pnlFilter->setVisible((FDocument || merged) && (active || pnlFilter->HasLevels()));
    // Past this point an active filter exists, so when merged is null, filter is not.
    if (!active) {
        pnlFilter->SetState({});
        return;
    }
    const TFilterRules& rules = merged ? merged->Rules() : filter->Rules();
    int show = 0, hide = 0;
    // Rules switched off are left out of the count: two Show rules and two Hide rules, one of them
    // disabled, read "2 Show, 1 Hide".
    for (const TFilterRule& rule : rules.Rules)
        if (rule.Enabled)
            ++(rule.Kind == TFilterKind::Show ? show : hide);
    const auto levelsHidden =
        std::count(rules.HiddenLevels.begin(), rules.HiddenLevels.end(), true);
    QString text = QString("Filter: %1 Show, %2 Hide rules").arg(show).arg(hide);
    if (levelsHidden > 0)
        text += QString(levelsHidden == 1 ? ", %1 level hidden" : ", %1 levels hidden")
                    .arg(levelsHidden);
    const std::int64_t shown = merged ? merged->Rows().Size() : filter->Lines().Size();
    text += FFilterShown ? QString(" \u00b7 %1 %2 shown").arg(shown).arg(merged ? "rows" : "lines")
                         : QString(" \u00b7 off (Ctrl+Shift+F shows the lines it leaves)");
    if (merged ? merged->Scanning() : filter->Scanning())
        text += QString(" \u00b7 filtering\u2026 %1%")
                    .arg(merged ? merged->Percent() : filter->Percent());
    const QString error = merged ? merged->Error() : filter->Error();
    if (!error.isEmpty())
        text += " \u00b7 " + error;
    pnlFilter->SetState(text);
}
