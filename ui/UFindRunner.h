#pragma once

#include "text/USearchJob.h"

#include <QObject>
#include <QString>

#include <memory>

/// Find Next and Find Previous off the GUI thread: one search at a time on a thread of its
/// own (a new one replaces the one running); the answer comes back on the GUI thread.
class TFindRunner : public QObject {
    Q_OBJECT

public:
    explicit TFindRunner(QObject* parent = nullptr);
    ~TFindRunner() override;

    /// Searches the file (its path's bytes) for the next match at or after `place` (forward) or the last one
    /// before it (backward), wrapping round the file's end or start. index: a line index of
    /// the file (null: none), which lets the search begin near `place`.
    void Start(const std::string& fileName, std::shared_ptr<const TSearchPattern> pattern,
               TTextPlace place, bool forward, std::shared_ptr<const TLineIndex> index = nullptr);
    void Cancel();
    bool IsRunning() const { return FJob != nullptr; }

signals:
    void Found(const TFoundMatch& match);
    void NotFound();
    /// The file could not be read, or the pattern needed too much work; the reason.
    void Failed(const QString& reason);

private:
    std::unique_ptr<TSearchJob> FJob;
    int FGeneration = 0;
};
