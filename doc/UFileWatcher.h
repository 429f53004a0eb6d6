#pragma once

#include "doc/UFileChangeQueue.h"
#include "text/UFileStamp.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>

/// Watches one path and says how the file it names changes: through the system's file
/// notifications (QFileSystemWatcher on the file and on its folder, so that a file created
/// anew under the name is seen) and, where those say nothing (network folders, a watch the
/// system refused or dropped), a short poll. Bursts of notifications are taken together, so a
/// writer appending thousands of times a second gives a few Changed signals, not thousands;
/// and growth told less than GrowthIntervalMs ago waits until then, merged with what comes
/// meanwhile (TFileChangeQueue's rules: a truncation, rewrite or replacement seen at any look
/// is never told as growth, and is told at once). After a rotation or a deletion the new file
/// under the same path is watched again.
class TFileWatcher : public QObject {
    Q_OBJECT

public:
    /// The poll's period, in milliseconds.
    static constexpr int PollMs = 250;
    /// How long notifications are gathered before the path is looked at, in milliseconds.
    static constexpr int SettleMs = 30;
    /// Growth is told at most this often, in milliseconds: a file written all the time costs a
    /// few reads and repaints a second, and its new lines still show within half a second.
    static constexpr int GrowthIntervalMs = 250;

    explicit TFileWatcher(QObject* parent = nullptr);

    /// Starts watching path (a full path, its bytes as the system gives them), taking its
    /// state now as the one changes are measured from. Replaces any path watched before.
    void Watch(const std::string& path);
    /// The same, measuring changes from a state taken before (a change since then is told at
    /// the next look).
    void Watch(const std::string& path, const TFileStamp& from);
    /// Stops watching; no Changed signal follows.
    void Stop();
    bool IsWatching() const { return !FPath.empty(); }
    const std::string& Path() const { return FPath; }
    /// The state changes are measured from: the one seen at the last Changed signal.
    const TFileStamp& State() const { return FState; }
    /// Looks at the path now, and emits Changed when it changed (growth only when none was
    /// told for GrowthIntervalMs).
    void CheckNow();

signals:
    /// The file changed from `before` to `now` (State() is `now` already).
    void Changed(TFileChange change, const TFileStamp& before, const TFileStamp& now);

private:
    void Notified();
    void AddWatches();
    void TellUntold();

    std::string FPath;
    TFileStamp FState;
    // The state at the last look, and the changes since FState not told yet.
    TFileStamp FSeen;
    TFileChangeQueue FUntold;
    QElapsedTimer FToldAt;
    QFileSystemWatcher FSystemWatcher;
    QTimer FPoll;
    QTimer FSettle;
    QTimer FGrowthHold;
};
