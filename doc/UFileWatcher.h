#pragma once

#include "text/UFileStamp.h"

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
/// writer appending thousands of times a second gives a few Changed signals, not thousands.
/// After a rotation or a deletion the new file under the same path is watched again.
class TFileWatcher : public QObject {
    Q_OBJECT

public:
    /// The poll's period, in milliseconds.
    static constexpr int PollMs = 250;
    /// How long notifications are gathered before the path is looked at, in milliseconds.
    static constexpr int SettleMs = 30;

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
    /// Looks at the path now, and emits Changed when it changed.
    void CheckNow();

signals:
    /// The file changed from `before` to `now` (State() is `now` already).
    void Changed(TFileChange change, const TFileStamp& before, const TFileStamp& now);

private:
    void Notified();
    void AddWatches();

    std::string FPath;
    TFileStamp FState;
    QFileSystemWatcher FSystemWatcher;
    QTimer FPoll;
    QTimer FSettle;
};
