#include "doc/UFileWatcher.h"

#include <QFile>
#include <QFileInfo>

TFileWatcher::TFileWatcher(QObject* parent) : QObject(parent) {
    FPoll.setInterval(PollMs);
    connect(&FPoll, &QTimer::timeout, this, &TFileWatcher::CheckNow);
    FSettle.setSingleShot(true);
    FSettle.setInterval(SettleMs);
    connect(&FSettle, &QTimer::timeout, this, &TFileWatcher::CheckNow);
    FGrowthHold.setSingleShot(true);
    connect(&FGrowthHold, &QTimer::timeout, this, &TFileWatcher::CheckNow);
    connect(&FSystemWatcher, &QFileSystemWatcher::fileChanged, this, &TFileWatcher::Notified);
    connect(&FSystemWatcher, &QFileSystemWatcher::directoryChanged, this, &TFileWatcher::Notified);
}

void TFileWatcher::Watch(const std::string& path) {
    Watch(path, TFileStamp::Of(path));
}

void TFileWatcher::Watch(const std::string& path, const TFileStamp& from) {
    Stop();
    FPath = path;
    FState = from;
    FSeen = from;
    AddWatches();
    FPoll.start();
}

void TFileWatcher::Stop() {
    FPoll.stop();
    FSettle.stop();
    FGrowthHold.stop();
    FUntold.Clear();
    FToldAt.invalidate();
    const QStringList watched = FSystemWatcher.files() + FSystemWatcher.directories();
    if (!watched.isEmpty())
        FSystemWatcher.removePaths(watched);
    FPath.clear();
    FState = {};
    FSeen = {};
}

void TFileWatcher::AddWatches() {
    // The folder tells of a file created, renamed or removed under the name; the file itself
    // of writes to it. A watch that the system refuses leaves the poll to see the change.
    // The system watcher takes names as text: a name that is not UTF-8 does not come back to
    // its bytes, and the poll sees its changes instead.
    const QString path = QFile::decodeName(FPath.c_str());
    const QString folder = QFileInfo(path).absolutePath();
    if (!FSystemWatcher.directories().contains(folder))
        FSystemWatcher.addPath(folder);
    if (FState.Exists() && !FSystemWatcher.files().contains(path))
        FSystemWatcher.addPath(path);
}

void TFileWatcher::Notified() {
    if (IsWatching() && !FSettle.isActive())
        FSettle.start();
}

void TFileWatcher::CheckNow() {
    if (!IsWatching())
        return;
    // Each look is measured from the one before, so that a change between two tellings is
    // known for what it was (a truncation followed by growth is no growth).
    const TFileStamp now = TFileStamp::Of(FPath);
    const TFileChange change = ClassifyChange(FSeen, now);
    if (change != TFileChange::None) {
        FUntold.Push({change, FSeen, now});
        FSeen = now;
        if (change == TFileChange::Replaced || change == TFileChange::Back) {
            // The watch followed the old file (an inode), which the path does not name any
            // more.
            FSystemWatcher.removePath(QFile::decodeName(FPath.c_str()));
        }
        AddWatches();
    }
    TellUntold();
}

void TFileWatcher::TellUntold() {
    std::optional<TQueuedChange> untold = FUntold.Take();
    if (!untold)
        return;
    if (untold->Change == TFileChange::Grown && FToldAt.isValid() &&
        FToldAt.elapsed() < GrowthIntervalMs) {
        FUntold.Push(*untold);
        if (!FGrowthHold.isActive())
            FGrowthHold.start(static_cast<int>(GrowthIntervalMs - FToldAt.elapsed()) + 1);
        return;
    }
    FGrowthHold.stop();
    FState = untold->Now;
    FToldAt.start();
    emit Changed(untold->Change, untold->Before, untold->Now);
}
