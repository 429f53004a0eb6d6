/*
 * Runs one job at a time on a worker thread and delivers its outcome on the thread that called
 * Start or on this object's event loop. The worker writes only into its TRun and then queues a
 * call to Complete. Complete, Cancel, Discard and the destructor each take the run out through
 * StopRun, so a finish is called at most once. An active progress timer doubles as the mark that
 * RunningChanged(true) was due, and so must be matched by false.
 */
#include "doc/UBackgroundRunner.h"

#include <QTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

struct TBackgroundRunner::TRun {
    std::uint64_t Number = 0;
    QString What;
    std::int64_t ExpectedBytes = 1;
    TFinish Finish;
    TReadControl Control;
    std::mutex Lock;
    std::condition_variable Ended;
    bool Done = false; // under Lock
    // Written by the worker before it sets Done and read only after the join, so it needs no lock
    // of its own.
    std::exception_ptr Error;
    std::thread Thread;
};

TBackgroundRunner::TBackgroundRunner(QObject* parent) : QObject(parent) {
    FProgressTimer = new QTimer(this);
    FProgressTimer->setInterval(200);
    connect(FProgressTimer, &QTimer::timeout, this, &TBackgroundRunner::Progress);
}

TBackgroundRunner::~TBackgroundRunner() {
    StopRun();
}

void TBackgroundRunner::Start(const QString& what, std::int64_t expectedBytes, TWork work,
                              TFinish finish) {
    // The former job's finish runs here, before the new run is stored.
    Cancel();
    auto run = std::make_unique<TRun>();
    // The worker uses this plain pointer; it stays valid because StopRun joins the thread before
    // the TRun can be destroyed.
    TRun* const shown = run.get();
    run->Number = ++FRunNumber;
    run->What = what;
    run->ExpectedBytes = std::max<std::int64_t>(expectedBytes, 1);
    run->Finish = std::move(finish);
    FRun = std::move(run);
    shown->Thread = std::thread([this, shown, work = std::move(work)] {
        {
            TReadControlScope scope(shown->Control);
            try {
                work();
            } catch (...) {
                // An exception leaving the thread's function would end the process, so it is
                // carried over to finish instead.
                shown->Error = std::current_exception();
            }
        }
        {
            const std::lock_guard<std::mutex> lock(shown->Lock);
            shown->Done = true;
        }
        shown->Ended.notify_all();
        // Queued to this object: dropped with it, should it go first.
        QMetaObject::invokeMethod(
            this, [this, number = shown->Number] { Complete(number); }, Qt::QueuedConnection);
    });
    bool done = false;
    {
        std::unique_lock<std::mutex> lock(shown->Lock);
        done = shown->Ended.wait_for(lock, FWaitLimit, [shown] { return shown->Done; });
    }
    if (done) {
        // The worker's queued call still arrives later, finds no run of its number and does
        // nothing.
        Complete(shown->Number);
        return;
    }
    FProgressTimer->start();
    emit RunningChanged(true);
    emit Progress();
}

void TBackgroundRunner::Complete(std::uint64_t number) {
    if (!FRun || FRun->Number != number)
        return; // finished already, or cancelled
    // Read before StopRun, which stops the timer.
    const bool wasShown = FProgressTimer->isActive();
    // FRun is already empty when the signal and finish run, so finish may start the next job.
    std::unique_ptr<TRun> run = StopRun();
    if (wasShown)
        emit RunningChanged(false);
    run->Finish(run->Error);
}

void TBackgroundRunner::Cancel() {
    if (!FRun)
        return;
    const bool wasShown = FProgressTimer->isActive();
    std::unique_ptr<TRun> run = StopRun();
    if (wasShown)
        emit RunningChanged(false);
    run->Finish(std::make_exception_ptr(EReadCancelled()));
}

void TBackgroundRunner::Discard() {
    const bool wasShown = FProgressTimer->isActive();
    if (StopRun() && wasShown)
        emit RunningChanged(false);
}

std::unique_ptr<TBackgroundRunner::TRun> TBackgroundRunner::StopRun() {
    std::unique_ptr<TRun> run = std::move(FRun);
    FProgressTimer->stop();
    if (run) {
        // Must precede the join, which would otherwise wait for the whole job.
        run->Control.Cancel(); // no news for a run that ended already
        run->Thread.join();
    }
    return run;
}

QString TBackgroundRunner::What() const {
    return FRun ? FRun->What : QString();
}

int TBackgroundRunner::Percent() const {
    if (!FRun)
        return 0;
    const std::int64_t done = FRun->Control.BytesRead();
    // With 200 bytes expected, 50 read gives 25. Reading more than expected stays at 99, and
    // Start's minimum of 1 rules out division by zero.
    return static_cast<int>(std::min<std::int64_t>(99, done * 100 / FRun->ExpectedBytes));
}

TJobEnd TJobEnd::Of(std::exception_ptr error) {
    TJobEnd end;
    // No error leaves the defaults, for which Done() is true.
    if (!error)
        return end;
    try {
        std::rethrow_exception(error);
    } catch (const EReadCancelled&) {
        end.Cancelled = true;
    } catch (const std::exception& failure) {
        end.Failure = QString::fromStdString(failure.what());
    } catch (...) {
        end.Failure = "An unknown error";
    }
    return end;
}
