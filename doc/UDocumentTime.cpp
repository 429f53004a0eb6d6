/*
 * Recognises the file's time format on first demand and keeps it until the file is replaced or
 * rewritten, and seeks typed times on a runner of its own. The seek's job leaves its result and
 * the line number in shared objects; the finish callback reads them and emits one of TimeFound,
 * TimeNotFound or TimeFailed, or nothing after a cancel.
 */
#include "doc/UDocumentTime.h"

#include "doc/UBackgroundRunner.h"
#include "doc/UDocument.h"
#include "text/UReadControl.h"
#include "text/UTimeSeek.h"

#include <chrono>
#include <memory>

TDocumentTime::TDocumentTime(TDocument& document) : QObject(&document), FDocument(document) {
    FRunner = new TBackgroundRunner(this);
    FRunner->setObjectName("TimeRunner");
    FRunner->SetWaitLimit(std::chrono::milliseconds(0));
    connect(FRunner, &TBackgroundRunner::RunningChanged, this, &TDocumentTime::SearchingChanged);
    // A file rewritten or replaced may write its times otherwise; one that grew does not.
    connect(&document, &TDocument::FileChanged, this, [this](TFileChange change) {
        if (change != TFileChange::Grown && change != TFileChange::None)
            Forget();
    });
}

TDocumentTime::~TDocumentTime() {
    FRunner->Discard();
}

const TLineTimeParser& TDocumentTime::Parser() {
    if (!FParser) {
        try {
            FParser = TimeFormatOfFile(FDocument.Path());
        } catch (const EFileError&) {
            // The empty parser is kept like a recognised one, so an unreadable file is not tried
            // again on each call, only after Forget.
            FParser = TLineTimeParser();
        }
    }
    // The reference points into FParser and is no longer valid after Forget.
    return *FParser;
}

void TDocumentTime::Forget() {
    FParser.reset();
}

bool TDocumentTime::Searching() const {
    return FRunner->Running();
}

bool TDocumentTime::Cancel() {
    // Read first, because after Discard there is no run left to report.
    const bool searching = FRunner->Running();
    FRunner->Discard();
    return searching;
}

void TDocumentTime::GoToTime(const TTimeInput& input, std::optional<std::int64_t> reference) {
    FRunner->Discard();
    // The index of the file as it is: complete, or the scan's part while one runs on it.
    std::shared_ptr<const TLineIndex> index = FDocument.CurrentIndex();
    if (!index && FDocument.Indexing())
        index = FDocument.Index();
    auto seek = std::make_shared<TTypedTimeSeek>();
    auto line = std::make_shared<std::int64_t>(0);
    // The path, index and hook are captured here, on the calling thread: the index stays alive for
    // the job even if the document takes a new one, and a later SetSearchHook does not affect this
    // search.
    FRunner->Start(
        "Finding the time", 1,
        [seek, line, input, reference, index, file = FDocument.Path(), hook = FSearchHook] {
            if (hook)
                hook();
            const TReadControl* control = TReadControlScope::Current();
            const std::atomic<bool>* cancel = control ? &control->CancelledFlag() : nullptr;
            *seek = FindLineAtTypedTime(file, input, reference, cancel);
            // A Line above 0 was already known from the seek; with 0 the number is worked out from
            // the byte offset, still on the job's thread and under the same cancel flag.
            if (seek->Result.Found)
                *line = seek->Result.Line > 0
                            ? seek->Result.Line
                            : LineNumberAtOffset(file, index.get(), seek->Result.Offset, cancel);
        },
        [this, seek, line](std::exception_ptr error) {
            const TJobEnd end = TJobEnd::Of(error);
            if (end.Cancelled)
                return;
            if (!end.Failure.isEmpty()) {
                emit TimeFailed(end.Failure);
                return;
            }
            // Tested before Found, so a time that could not be worked out gives its own reason and
            // not the message that no line is late enough.
            if (!seek->Problem.empty()) {
                emit TimeNotFound(QString::fromStdString(seek->Problem));
                return;
            }
            if (!seek->Result.Found) {
                // Names the time the seek aimed at, not the text typed.
                emit TimeNotFound(QString("No line is at or after %1")
                                      .arg(QString::fromStdString(
                                          FormatLineTime(seek->Target, seek->TimesOfDay))));
                return;
            }
            TTimeFound found;
            found.Line = *line;
            found.Offset = seek->Result.Offset;
            found.Time = seek->Result.Time;
            found.Target = seek->Target;
            found.TimesOfDay = seek->TimesOfDay;
            found.TimesGoBack = seek->Result.TimesGoBack;
            found.BytesRead = seek->Result.BytesRead;
            emit TimeFound(found);
        });
}
