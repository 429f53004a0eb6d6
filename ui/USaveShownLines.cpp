/*
 * Runs a save of a document's shown or marked lines from menu entry to final message. Execute asks
 * for the target, connects to the document's saver through Watch and starts it; from then on the
 * saver's signals drive everything. Progress leads to ShowProgress, which creates the dialog when
 * needed and updates it, while each way a save can end leads to EndProgress and a message.
 * FWatched and FProgress are guarded pointers, since the saver and the dialog can be destroyed in
 * between.
 */
#include "ui/USaveShownLines.h"

#include "doc/UDocument.h"
#include "doc/UDocumentMarks.h"
#include "doc/UShownLinesSaver.h"
#include "ui/ULocalPath.h"
#include "ui/UMainForm.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStatusBar>

namespace {

constexpr int NoteMilliseconds = 15000;
// A save that ends sooner shows no progress dialog.
constexpr int ProgressDelayMilliseconds = 500;
constexpr const char* Caption = "Save Shown Lines";

} // namespace

TSaveShownLines::TSaveShownLines(TMainForm& form, QMenu* fileMenu) : QObject(&form), FForm(form) {
    setObjectName("SaveShownLines");
    FAction = fileMenu->addAction("&Save Shown Lines As\u2026");
    FAction->setObjectName("mniSaveShownLines");
    FAction->setToolTip("Write the lines the view shows to a new file");
    connect(FAction, &QAction::triggered, this, [this] { Execute(false); });
    FMarkedAction = fileMenu->addAction("Save &Marked Lines As\u2026");
    FMarkedAction->setObjectName("mniSaveMarkedLines");
    FMarkedAction->setToolTip("Write the marked lines to a new file");
    connect(FMarkedAction, &QAction::triggered, this, [this] { Execute(true); });
    // The entries' states are worked out only as the menu opens, so Execute checks for a document
    // itself.
    connect(fileMenu, &QMenu::aboutToShow, this, [this] {
        FAction->setEnabled(FForm.IsFileOpen());
        FMarkedAction->setEnabled(FForm.IsFileOpen() && FForm.Document() &&
                                  !FForm.Document()->Marks().Empty());
    });
}

// The name is split at its first dot, so "app.log.gz" gives "app-shown.log.gz"; "README", without
// a suffix, gives "README-shown".
QString TSaveShownLines::SuggestedName(const QString& openFile, const QString& ending) {
    const QFileInfo file(openFile);
    const QString suffix = file.completeSuffix();
    return file.dir().filePath(file.baseName() + ending +
                               (suffix.isEmpty() ? QString() : "." + suffix));
}

QString TSaveShownLines::RunSaveDialog(QWidget* parent, const QString& suggested) {
    QFileDialog dlgSaveShown(parent, Caption);
    dlgSaveShown.setObjectName("dlgSaveShown");
    dlgSaveShown.setAcceptMode(QFileDialog::AcceptSave);
    dlgSaveShown.setFileMode(QFileDialog::AnyFile);
    dlgSaveShown.setDirectory(QFileInfo(suggested).absolutePath());
    dlgSaveShown.selectFile(QFileInfo(suggested).fileName());
    if (dlgSaveShown.exec() != QDialog::Accepted || dlgSaveShown.selectedFiles().isEmpty())
        return {};
    return dlgSaveShown.selectedFiles().first();
}

void TSaveShownLines::Execute(bool marked) {
    TDocument* document = FForm.Document();
    if (!document)
        return;
    const QString target = RunSaveDialog(
        &FForm, SuggestedName(ShownPath(document->Path()), marked ? "-marked" : "-shown"));
    // The file may have been closed while the dialog was open.
    document = FForm.Document();
    if (target.isEmpty() || !document)
        return;
    TShownLinesSaver& saver = TShownLinesSaver::Of(*document);
    // Connected before the save starts, so that a signal sent while it is starting is not lost.
    // FTarget is set early for the same reason: ShowProgress takes the label's file name from it.
    Watch(saver);
    FTarget = target;
    if (marked)
        saver.SaveMarked(LocalPathBytes(target));
    else
        saver.Save(LocalPathBytes(target), FForm.IsFilterShown());
    // A save that has already ended by now needs no dialog.
    if (saver.Running())
        ShowProgress();
}

// Connects each saver once. A second save from the same document finds the connections in place;
// connecting again would show every message twice. FWatched becomes null when its saver is
// destroyed, so a new saver is connected even if it gets the same address.
void TSaveShownLines::Watch(TShownLinesSaver& saver) {
    if (FWatched == &saver)
        return;
    FWatched = &saver;
    connect(&saver, &TShownLinesSaver::Progress, this, &TSaveShownLines::ShowProgress);
    connect(&saver, &TShownLinesSaver::Saved, this, [this](qint64 lines, const QString& target) {
        EndProgress();
        FForm.statusBar()->showMessage(
            QString("Saved %1 lines to \"%2\"").arg(QString::number(lines), target),
            NoteMilliseconds);
    });
    connect(&saver, &TShownLinesSaver::Cancelled, this, [this] {
        EndProgress();
        FForm.statusBar()->showMessage("Not saved: cancelled", NoteMilliseconds);
    });
    connect(&saver, &TShownLinesSaver::Failed, this, [this](const QString& message) {
        EndProgress();
        QMessageBox::warning(&FForm, Caption, message);
    });
    // A save under way goes with its document (closed, or another file opened), leaving no
    // file: its dialog goes too.
    connect(&saver, &QObject::destroyed, this, [this] {
        // The three handlers above drop the dialog, so one that is still here means the save had
        // not ended. A saver destroyed after its save has ended leaves no message.
        if (FProgress)
            FForm.statusBar()->showMessage("Not saved: the file was closed while it was saved",
                                           NoteMilliseconds);
        EndProgress();
    });
}

// Called by Execute and on each Progress signal; the check keeps a late call from bringing up a
// dialog for a save that is over.
void TSaveShownLines::ShowProgress() {
    if (!FWatched || !FWatched->Running())
        return;
    if (!FProgress) {
        // Beside the window, not over it: the file can be read on while it is saved.
        FProgress = new QProgressDialog(&FForm);
        FProgress->setObjectName("dlgSaveProgress");
        FProgress->setWindowTitle(Caption);
        FProgress->setWindowModality(Qt::NonModal);
        // Without these two, reaching 100 percent would reset and hide the dialog before the saver
        // has told how the save ended.
        FProgress->setAutoClose(false);
        FProgress->setAutoReset(false);
        FProgress->setRange(0, 100);
        FProgress->setMinimumDuration(ProgressDelayMilliseconds);
        // Only asks the saver to stop; the status bar note comes with its Cancelled signal.
        connect(FProgress, &QProgressDialog::canceled, this, [this] {
            if (FWatched)
                FWatched->Cancel();
        });
    }
    const QString name = QFileInfo(FTarget).fileName();
    FProgress->setLabelText(FWatched->WaitingForFilter()
                                ? QString("Waiting for the filter to read the whole file before "
                                          "saving \"%1\"\u2026")
                                      .arg(name)
                                : QString("Saving the shown lines to \"%1\"\u2026").arg(name));
    FProgress->setValue(FWatched->Percent());
}

void TSaveShownLines::EndProgress() {
    // Deleted later because this may run inside the dialog's own canceled signal, if the saver
    // answers Cancel at once. The pointer is cleared right away, so the next save gets a new
    // dialog, and a second call does nothing.
    if (FProgress)
        FProgress->deleteLater();
    FProgress = nullptr;
}
