/*
 * Writes a chosen set of a document's lines to a file in the background and tells the outcome by
 * signal. Both kinds of save pass through Start, which cancels an earlier one, refuses the open
 * file as target, then writes at once or sets FWaiting until the filter's scan ends. Write fixes
 * the choice of lines before handing the job to the runner.
 */
#include "doc/UShownLinesSaver.h"

#include "doc/UBackgroundRunner.h"
#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentMarks.h"
#include "text/UFileAccess.h"
#include "text/ULineSetWriter.h"
#include "text/UReadControl.h"

#include <QFile>
#include <QTimer>

#include <memory>

TShownLinesSaver& TShownLinesSaver::Of(TDocument& document) {
    // The constructor makes the document its parent, so the next call finds the same saver here
    // and the document deletes it.
    if (auto* saver = document.findChild<TShownLinesSaver*>(QString(), Qt::FindDirectChildrenOnly))
        return *saver;
    return *new TShownLinesSaver(document);
}

TShownLinesSaver::TShownLinesSaver(TDocument& document) : QObject(&document), FDocument(document) {
    FRunner = new TBackgroundRunner(this);
    FRunner->setObjectName("SaveRunner");
    connect(FRunner, &TBackgroundRunner::Progress, this, &TShownLinesSaver::Progress);
    TDocumentFilter& filter = document.Filter();
    connect(&filter, &TDocumentFilter::LinesChanged, this, [this] {
        if (FWaiting)
            emit Progress();
    });
    // Rules changed while waiting end one scan and start the next: looked at once both are
    // told, so that only the scan that is not followed by another one counts.
    connect(&filter, &TDocumentFilter::Finished, this, [this] {
        QTimer::singleShot(0, this, [this] {
            // A Cancel between the signal and this call clears FWaiting; a scan started meanwhile
            // will bring its own Finished.
            if (!FWaiting || FDocument.Filter().Scanning())
                return;
            // Cleared before any signal, so a slot that calls Save again does not meet a wait
            // already over.
            FWaiting = false;
            const QString error = FDocument.Filter().Error();
            if (!error.isEmpty()) {
                emit Failed("Not saved: the filter could not read the file: " + error);
                return;
            }
            Write();
        });
    });
}

TShownLinesSaver::~TShownLinesSaver() {
    // The runner is a child, deleted only in QObject's destructor; this runs while the saver's own
    // members still exist.
    FRunner->Discard();
}

void TShownLinesSaver::Save(const std::string& target, bool filtered) {
    // With filtered true but no active filter this gives Every, so Start does not wait for a scan.
    Start(target, filtered && FDocument.Filter().Active() ? TSaved::Shown : TSaved::Every);
}

void TShownLinesSaver::SaveMarked(const std::string& target) {
    Start(target, TSaved::Marked);
}

void TShownLinesSaver::Start(const std::string& target, TSaved saved) {
    Cancel();
    try {
        RefuseWritingOver(FDocument.Path(), target);
    } catch (const EOverwriteRefused& refused) {
        emit Failed(QString::fromStdString(refused.what()));
        return;
    }
    FTarget = target;
    FSaved = saved;
    if (FSaved == TSaved::Shown && FDocument.Filter().Scanning()) {
        FWaiting = true;
        emit Progress();
        return;
    }
    Write();
}

void TShownLinesSaver::Write() {
    std::shared_ptr<const TLineChoice> lines;
    // Active is asked again because the filter may have been turned off during the wait; then
    // every line is written.
    if (FSaved == TSaved::Marked)
        lines = std::make_shared<TListedLines>(FDocument.Marks().Lines());
    else if (FSaved == TSaved::Shown && FDocument.Filter().Active())
        lines = std::make_shared<TLinesOfSet>(FDocument.Filter().Lines());
    else
        lines = std::make_shared<TEveryLine>();
    // Shared by the job, which fills it, and the finish callback, which reads the count.
    auto written = std::make_shared<TLinesWritten>();
    const QString shownTarget = QFile::decodeName(QByteArray::fromStdString(FTarget));
    FRunner->Start(
        "Saving", GetFileSize(FDocument.Path()),
        [written, lines, source = FDocument.Path(), target = FTarget] {
            *written = WriteChosenLines(source, *lines, target);
        },
        [this, written, shownTarget](std::exception_ptr error) {
            const TJobEnd end = TJobEnd::Of(error);
            if (end.Done())
                emit Saved(written->Lines, shownTarget);
            else if (end.Cancelled)
                emit Cancelled();
            else
                emit Failed(end.Failure);
        });
}

void TShownLinesSaver::Cancel() {
    // While waiting no job has been started for this save, so its end must be told here.
    if (FWaiting) {
        FWaiting = false;
        emit Cancelled();
        return;
    }
    if (FRunner->Running())
        FRunner->Cancel(); // its finish tells the end
}

bool TShownLinesSaver::Running() const {
    return FWaiting || FRunner->Running();
}

int TShownLinesSaver::Percent() const {
    return FWaiting ? FDocument.Filter().Percent() : FRunner->Percent();
}

void TShownLinesSaver::SetWaitLimit(std::chrono::milliseconds limit) {
    FRunner->SetWaitLimit(limit);
}
