// The main window's colours: highlight rules and terminal colours given to the views, the View
// entries that switch them, and the dialog that edits the rules.
#include "ui/UMainForm.h"

#include "diag/ULog.h"
#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UMergedFilter.h"
#include "service/USettingsStore.h"
#include "text/UEscapeSequences.h"
#include "ui/UHighlightRulesDialog.h"
#include "ui/UMemoView.h"
#include "ui/USearchResultsPane.h"
#include "ui/editor/UEditorView.h"
#include "ui/editor/UStyledCells.h"

#include <QEvent>
#include <QMenu>
#include <QStatusBar>

namespace {

// The styles of a line: its terminal colours under the highlight rules.
TLineStyler MakeStyler(std::shared_ptr<THighlighter> highlighter, bool terminalColours) {
    return [highlighter = std::move(highlighter), terminalColours](std::string_view text,
                                                                   TLineStyle& style) {
        if (terminalColours)
            StyleColouredLine(*highlighter, text, style);
        else
            highlighter->Style(text, style);
    };
}

// Runs an action when the widget's palette changes (the desktop turned light or dark).
class TPaletteWatch : public QObject {
public:
    TPaletteWatch(QWidget* widget, std::function<void()> action)
        : QObject(widget), FAction(std::move(action)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange)
            FAction();
        return false;
    }

private:
    std::function<void()> FAction;
};

} // namespace

void TMainForm::CreateColourActions(QMenu* mniView) {
    FColours = THighlightSettings::Read();
    mniView->addSeparator();
    mniHighlighting = new QAction("&Highlighting\u2026", this);
    mniHighlighting->setObjectName("mniHighlighting");
    mniHighlighting->setToolTip("Edit the rules that colour the lines they match");
    mniView->addAction(mniHighlighting);
    connect(mniHighlighting, &QAction::triggered, this, &TMainForm::EditHighlightRules);
    mniEveryMode = new QAction("&Colours in Every Mode", this);
    mniEveryMode->setObjectName("mniEveryMode");
    mniEveryMode->setCheckable(true);
    mniEveryMode->setChecked(FColours.EveryMode);
    mniEveryMode->setToolTip(
        "Highlight rules and terminal colours in \"Begin To End\" and \"End To Begin\" too");
    mniView->addAction(mniEveryMode);
    mniShowEscapes = new QAction("Show Escape Se&quences", this);
    mniShowEscapes->setObjectName("mniShowEscapes");
    mniShowEscapes->setCheckable(true);
    mniShowEscapes->setChecked(FColours.ShowEscapes);
    mniShowEscapes->setToolTip("Show the bytes of terminal escape sequences instead of colours");
    mniView->addAction(mniShowEscapes);
    for (QAction* entry : {mniEveryMode, mniShowEscapes})
        connect(entry, &QAction::triggered, this, &TMainForm::ColourSettingsChanged);
    // A change of the lines shown may be a change of mode: "Whole File" or the filtered lines.
    connect(edtView, &TEditorView::LinesOnScreenChanged, this, &TMainForm::ApplyColours);
    // The default rules are made for the palette: a new palette, new defaults.
    new TPaletteWatch(edtView, [this] {
        if (FColours.Rules)
            return;
        FHighlighter.reset();
        ApplyColours();
    });
    FHighlighter.reset(); // compiled on first use
    ApplyColours();
}

void TMainForm::ColourSettingsChanged() {
    FColours.EveryMode = mniEveryMode->isChecked();
    FColours.ShowEscapes = mniShowEscapes->isChecked();
    try {
        FColours.Write();
    } catch (const std::exception& error) {
        TLog::Global().Error(std::string("Highlight settings not written: ") + error.what());
    }
    FHighlighter.reset();
    ApplyColours();
}

void TMainForm::ApplyColours() {
    // "Whole File" and the filtered lines are sources of their own; the window modes show the
    // view's own buffer, coloured only when asked.
    const bool wholeFileView = &edtView->Source() != &edtView->Lines();
    const bool coloured = wholeFileView || FColours.EveryMode;
    const bool terminalColours = !FColours.ShowEscapes;
    edtView->SetEscapesHidden(coloured && terminalColours);
    if (FDocument)
        FDocument->Filter().SetEscapesHidden(terminalColours); // shown in "Whole File" only
    else if (MergedFilter())
        MergedFilter()->SetEscapesHidden(terminalColours);
    if (coloured == FEditorColoured && FHighlighter)
        return;
    FEditorColoured = coloured;
    if (!FHighlighter) {
        const TRgb base = ToRgb(edtView->palette().color(QPalette::Base));
        FHighlighter = std::make_shared<THighlighter>(FColours.Rules ? *FColours.Rules
                                                                     : DefaultHighlightRules(base));
    }
    const TLineStyler styler = MakeStyler(FHighlighter, terminalColours);
    edtView->SetLineStyler(coloured ? styler : TLineStyler());
    // The memo shows the window modes only: coloured when asked, as the editor view is.
    memView->SetEscapesHidden(FColours.EveryMode && terminalColours);
    memView->SetLineStyler(FColours.EveryMode ? styler : TLineStyler());
    pnlResults->SetLineStyler(coloured ? styler : TLineStyler());
    pnlResults->SetEscapesHidden(coloured && terminalColours);
}

void TMainForm::EditHighlightRules() {
    const TRgb base = ToRgb(edtView->palette().color(QPalette::Base));
    THighlightRulesDialog dialog(FColours.Rules, DefaultHighlightRules(base), this);
    // Only sound rules come: keeping them cannot fail but for the settings file.
    connect(&dialog, &THighlightRulesDialog::Applied, this,
            [this](const std::optional<THighlightRules>& rules) {
                FColours.Rules = rules;
                try {
                    FColours.Write();
                } catch (const std::exception& error) {
                    statusBar()->showMessage(
                        QString("The highlight rules are not kept: %1").arg(error.what()));
                }
                FHighlighter.reset();
                ApplyColours();
            });
    dialog.exec();
}
