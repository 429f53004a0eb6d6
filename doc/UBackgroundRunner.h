#pragma once

#include "text/UReadControl.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

class QTimer;

/// How a runner's job ended, from the error its finish is given: done (no error), cancelled
/// (EReadCancelled), or failed with the reason (the exception's text).
struct TJobEnd {
    bool Cancelled = false;
    QString Failure; ///< empty unless it failed
    bool Done() const { return !Cancelled && Failure.isEmpty(); }

    static TJobEnd Of(std::exception_ptr error);
};

/// The one way background work is run: window reads, counts, the line index scan and the
/// searches all go through it, one job at a time per runner (a document keeps one runner per
/// kind of work), so that a long job never freezes the window: its progress can be shown, and
/// it can be cancelled at once. No widget owns a thread.
///
/// Start runs the work on a thread of its own, under a TReadControl (every file read of the
/// work counts towards Percent and stops with EReadCancelled once cancelled; work that does
/// not read through TReadOnlyFile asks TReadControlScope::Current() whether it was cancelled
/// and adds its own progress to it), then waits up to WaitLimit for it: work done by then is
/// finished inside Start (finish runs before Start returns, and what it raises leaves Start),
/// so a short load shows without a flicker; longer work is finished later on this object's
/// thread, from the event loop (what finish raises then goes to the application's exception
/// hook). Finish gets the work's error, or null.
///
/// A job under way is cancelled by Start and by Cancel: it stops within one read, and its
/// finish runs at once with EReadCancelled (a cancelled finish must not start another job).
/// Discard stops it without calling finish. Percent is 0 to 99 while a job runs.
class TBackgroundRunner : public QObject {
    Q_OBJECT

public:
    using TWork = std::function<void()>;
    using TFinish = std::function<void(std::exception_ptr error)>;

    /// How long Start waits for work before it leaves it to run on its own (40 ms): a
    /// short read shows at once, and the window is never held up for longer than a few frames.
    static constexpr std::chrono::milliseconds DefaultWaitLimit{40};

    explicit TBackgroundRunner(QObject* parent = nullptr);
    /// Discards the load under way.
    ~TBackgroundRunner() override;

    /// what names the work for the status bar; expectedBytes is about how much it reads.
    void Start(const QString& what, std::int64_t expectedBytes, TWork work, TFinish finish);
    void Cancel();
    void Discard();
    bool Running() const { return FRun != nullptr; }
    /// The name of the load under way (empty when none).
    QString What() const;
    int Percent() const;
    void SetWaitLimit(std::chrono::milliseconds limit) { FWaitLimit = limit; }

signals:
    /// A load started to run on its own (true) or ended (false).
    void RunningChanged(bool running);
    /// Sent a few times a second while a load runs: Percent has news.
    void Progress();

private:
    struct TRun;
    // Ends the run of that number, if it is the one under way, and calls its finish.
    void Complete(std::uint64_t number);
    // Takes the run under way out, stopped and joined.
    std::unique_ptr<TRun> StopRun();

    std::unique_ptr<TRun> FRun;
    std::uint64_t FRunNumber = 0;
    std::chrono::milliseconds FWaitLimit = DefaultWaitLimit;
    QTimer* FProgressTimer = nullptr;
};
