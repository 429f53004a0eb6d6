/*
 * Runs one background scan at a time and hands its callbacks over to the task's own thread, where
 * they become signals. Queued calls carry their scan's generation number; Start and Cancel move
 * the number on, so calls still waiting no longer match and are dropped.
 */
#include "ui/ULineIndexTask.h"

#include "text/ULineIndexStore.h"

#include <QPointer>

TLineIndexTask::TLineIndexTask(QObject* parent) : QObject(parent) {
    qRegisterMetaType<std::shared_ptr<const TLineIndex>>();
}

TLineIndexTask::~TLineIndexTask() {
    Cancel();
    FScan.reset(); // joins its threads, which stop at their next page
}

void TLineIndexTask::Start(const std::string& fileName,
                           std::shared_ptr<const TLineIndexStore> store) {
    Cancel();
    FScan.reset();
    FFileName = fileName;
    // Cancel above has counted once already, so the first Start runs as generation 2.
    const std::uint64_t generation = ++FGeneration;
    // The scan's threads reach the task through queued calls; a call of an earlier scan, or
    // one that arrives after the task is gone, does nothing.
    const QPointer<TLineIndexTask> self(this);
    auto post = [self, generation](auto call) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, call] {
                // Checked on delivery, not when posted, so a Cancel made in between still counts.
                if (self && self->FGeneration == generation)
                    call(*self);
            },
            Qt::QueuedConnection);
    };
    TLineIndexScan::TCallbacks callbacks;
    callbacks.Progress = [post](std::int64_t done, std::int64_t total) {
        post([done, total](TLineIndexTask& task) { emit task.Progress(done, total); });
    };
    callbacks.Done = [post](std::shared_ptr<const TLineIndex> index) {
        post([index](TLineIndexTask& task) {
            // Cleared before the signal: a slot may call Start, whose FRunning = true must stand
            // afterwards.
            task.FRunning = false;
            emit task.Done(index);
        });
    };
    callbacks.Failed = [post](const std::string& message) {
        post([text = QString::fromStdString(message)](TLineIndexTask& task) {
            task.FRunning = false;
            emit task.Failed(text);
        });
    };
    FScan = std::make_unique<TLineIndexScan>(fileName, std::move(callbacks), 0, std::move(store));
    FRunning = true;
    FScan->Start();
}

void TLineIndexTask::Cancel() {
    ++FGeneration;
    FRunning = false;
    if (FScan)
        FScan->Cancel();
}

std::shared_ptr<const TLineIndex> TLineIndexTask::Snapshot() const {
    // Cancel keeps FScan, so a cancelled scan is still asked here until the next Start.
    return FScan ? FScan->Snapshot() : nullptr;
}
