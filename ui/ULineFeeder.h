#pragma once

#include <QObject>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QTimer;
class TLineList;

/// Puts many lines into a view a slice at a time, one slice per turn of the event loop, so that
/// a view that lays out every line it is given (the memo) never holds the window up for long:
/// a slice of SliceLines lines or SliceBytes bytes takes a few tens of milliseconds. Each line
/// is freed once it is in the view.
///
/// Start appends slices at once for up to WaitLimit (at least one slice), and the others from
/// the event loop; done runs once the last is in. Stop leaves the lines appended so far and drops
/// the rest (done does not run). The target must outlive the feed.
class TLineFeeder : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t SliceLines = 10000;
    /// A slice ends early once its lines hold this many bytes (it holds one line at least).
    static constexpr std::size_t SliceBytes = 4 * 1024 * 1024;
    /// Memory freed with the lines already appended goes back to the system after this many
    /// slices and at the end.
    static constexpr std::size_t SlicesPerTrim = 8;

    explicit TLineFeeder(QObject* parent = nullptr);

    void Start(TLineList& target, std::vector<std::string>&& lines, std::function<void()> done);
    void Stop();
    void SetWaitLimit(std::chrono::milliseconds limit) { FWaitLimit = limit; }
    bool Running() const { return FTarget != nullptr; }
    /// The 0-based line after the slice that starts at the line first.
    static std::size_t SliceEnd(const std::vector<std::string>& lines, std::size_t first);
    /// Percent of the lines appended, 0 to 99 while running.
    int Percent() const;

signals:
    /// A slice was appended.
    void Progress();

private:
    void AppendSlice();

    TLineList* FTarget = nullptr;
    std::vector<std::string> FLines;
    std::size_t FNext = 0;
    std::size_t FSlicesSinceTrim = 0;
    std::function<void()> FDone;
    QTimer* FTimer = nullptr;
    std::chrono::milliseconds FWaitLimit{40};
};
