// The times of the lines in the window: View > "Go to Time…" and the status bar's panel that
// shows the time of the caret's line.
#include "ui/UMainForm.h"

#include "doc/UDocument.h"
#include "doc/UDocumentTime.h"
#include "ui/UGoToTimeDialog.h"
#include "ui/UMemoView.h"
#include "ui/UStatusPanel.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QMenu>
#include <QStatusBar>

#include <string>

namespace {

// How long a note stays in the status bar.
constexpr int TimeNoteMilliseconds = 15000;
// Lines above the caret's that are looked at for the time it takes from above (a stack
// trace): no more, so that a caret far from the screen costs no read of the file.
constexpr std::size_t CaretTimeLookBack = 100;

QString TimeText(std::int64_t time, bool timeOfDay) {
    return QString::fromStdString(FormatLineTime(time, timeOfDay));
}

} // namespace

void TMainForm::CreateTimeControls(QMenu* mniView) {
    actGoToTime = new QAction("Go to &Time\u2026", this);
    actGoToTime->setObjectName("actGoToTime");
    actGoToTime->setShortcut(Qt::CTRL | Qt::Key_T);
    actGoToTime->setToolTip("Go to the first line at or after a time (Ctrl+T)");
    addAction(actGoToTime); // the key works wherever the focus is in the window
    mniView->addAction(actGoToTime);
    connect(actGoToTime, &QAction::triggered, this, &TMainForm::actGoToTimeExecute);

    // At the right end of the status bar, shown while the open file's lines have times and the
    // window is wide enough: the panels of the file, its lines and its encoding keep their room.
    auto* panels = findChild<TStatusPanelRow*>("sbFileInfoPanels");
    sbTimePanel = new TStatusPanel(panels);
    sbTimePanel->setObjectName("sbTimePanel");
    sbTimePanel->hide();
    panels->AddPanel(sbTimePanel, 150, TStatusPanelRow::TRoom::Spare);

    connect(edtView, &TEditorView::CaretMoved, this, &TMainForm::ShowCaretTime);
    connect(edtView, &TEditorView::LinesOnScreenChanged, this, &TMainForm::ShowCaretTime);
    connect(memView, &QPlainTextEdit::cursorPositionChanged, this, &TMainForm::ShowCaretTime);
}

void TMainForm::WireDocumentTime() {
    FCaretTimeKey = {};
    ShowCaretTime();
    UpdateCancelAction(); // the search under way is the open file's
    if (!FDocument)
        return;
    TDocumentTime& time = FDocument->Time();
    connect(&time, &TDocumentTime::SearchingChanged, DocumentWiring(),
            [this] { UpdateCancelAction(); });
    connect(&time, &TDocumentTime::TimeFound, DocumentWiring(), [this](const TTimeFound& found) {
        statusBar()->clearMessage();
        if (found.TimesGoBack)
            statusBar()->showMessage(QString("The file's times go back: this is the first line "
                                             "at or after %1")
                                         .arg(TimeText(found.Target, found.TimesOfDay)),
                                     TimeNoteMilliseconds);
        TSearchHit hit;
        hit.LineNumber = found.Line;
        ShowSearchHit(hit);
    });
    connect(&time, &TDocumentTime::TimeNotFound, DocumentWiring(),
            [this](const QString& why) { statusBar()->showMessage(why, TimeNoteMilliseconds); });
    connect(&time, &TDocumentTime::TimeFailed, DocumentWiring(), [this](const QString& message) {
        statusBar()->showMessage(message, TimeNoteMilliseconds);
    });
}

void TMainForm::actGoToTimeExecute() {
    if (IsMergeShown()) {
        GoToTimeInMerge();
        return;
    }
    if (!IsFileOpen())
        return;
    const TLineTimeParser& parser = FDocument->Time().Parser();
    if (parser.Format() == TTimeFormat::None) {
        statusBar()->showMessage("No time was found in the first lines of the file",
                                 TimeNoteMilliseconds);
        return;
    }
    FCaretTimeKey = {};
    ShowCaretTime();
    QString note = QString("The file's times: %1")
                       .arg(QString::fromStdString(std::string(TimeFormatName(parser.Format()))));
    QString initial;
    if (FCaretTime) {
        initial = TimeText(*FCaretTime, parser.IsTimeOfDay());
        note += ". A time of day is taken on the date of the caret's line.";
    }
    auto* dialog = new TGoToTimeDialog(note, initial, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &TGoToTimeDialog::TimeChosen, this, [this](const TTimeInput& input) {
        if (!FDocument)
            return;
        statusBar()->showMessage("Finding the time\u2026 (Esc cancels)");
        FDocument->Time().GoToTime(input, FCaretTime);
    });
    dialog->open();
}

bool TMainForm::CancelGoToTime() {
    if (!FDocument || !FDocument->Time().Cancel())
        return false;
    statusBar()->showMessage("Go to Time cancelled", TimeNoteMilliseconds);
    return true;
}

std::optional<std::int64_t> TMainForm::CaretLineTime() {
    if (!IsFileOpen())
        return std::nullopt;
    const TLineTimeParser& parser = FDocument->Time().Parser();
    if (parser.Format() == TTimeFormat::None)
        return std::nullopt;
    // The caret's line in the view shown, and the lines above it, for a line without a time.
    std::function<std::string(std::size_t)> lineText;
    std::size_t caret = 0;
    if (!edtView->isHidden() && edtView->Source().Count() > 0) {
        caret = edtView->Caret().Line;
        lineText = [this](std::size_t line) { return std::string(edtView->Source().Line(line)); };
    } else if (!memView->isHidden() && memView->Lines().Count() > 0) {
        caret = memView->LineAt(memView->textCursor().position());
        lineText = [this](std::size_t line) { return memView->LineText(line).toStdString(); };
    } else {
        return std::nullopt;
    }
    for (std::size_t looked = 0; looked < CaretTimeLookBack; ++looked) {
        if (const std::optional<std::int64_t> time = parser.TimeOfLine(lineText(caret)))
            return time;
        if (caret == 0)
            break;
        --caret;
    }
    return std::nullopt;
}

void TMainForm::ShowCaretTime() {
    if (!sbTimePanel)
        return;
    const bool timed = IsFileOpen() && FDocument->Time().Parser().Format() != TTimeFormat::None;
    // Worked out again only when the caret's place or the lines shown changed.
    const bool editor = !edtView->isHidden();
    const TCaretTimeKey key{timed, editor ? static_cast<const void*>(&edtView->Source()) : memView,
                            editor ? edtView->Caret().Line
                                   : memView->LineAt(memView->textCursor().position()),
                            editor ? edtView->Source().Count() : memView->Lines().Count()};
    if (key == FCaretTimeKey && key.Timed == !sbTimePanel->isHidden())
        return;
    FCaretTimeKey = key;
    FCaretTime = timed ? CaretLineTime() : std::nullopt;
    if (sbTimePanel->isHidden() == timed) {
        sbTimePanel->setHidden(!timed);
        if (auto* row = qobject_cast<TStatusPanelRow*>(sbTimePanel->parentWidget()))
            row->Arrange();
    }
    const bool timeOfDay = timed && FDocument->Time().Parser().IsTimeOfDay();
    sbTimePanel->SetPanelText(FCaretTime ? TimeText(*FCaretTime, timeOfDay) : QString());
}
