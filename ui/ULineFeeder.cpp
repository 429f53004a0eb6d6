#include "ui/ULineFeeder.h"

#include "text/ULineList.h"

#include <QTimer>

#include <algorithm>
#include <iterator>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Lines put into the view are freed a slice at a time, but the allocator keeps what they held
// for the process: without giving it back, a window's worth of freed line text stays resident
// beside the view's own copy of it.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

TLineFeeder::TLineFeeder(QObject* parent) : QObject(parent) {
    FTimer = new QTimer(this);
    FTimer->setInterval(0);
    connect(FTimer, &QTimer::timeout, this, &TLineFeeder::AppendSlice);
}

void TLineFeeder::Start(TLineList& target, std::vector<std::string>&& lines,
                        std::function<void()> done) {
    Stop();
    FTarget = &target;
    FLines = std::move(lines);
    FNext = 0;
    FSlicesSinceTrim = 0;
    FDone = std::move(done);
    const auto end = std::chrono::steady_clock::now() + FWaitLimit;
    do
        AppendSlice();
    while (Running() && std::chrono::steady_clock::now() < end);
    if (Running())
        FTimer->start();
}

void TLineFeeder::Stop() {
    FTimer->stop();
    FTarget = nullptr;
    FLines = {};
    FDone = {};
}

int TLineFeeder::Percent() const {
    if (!Running() || FLines.empty())
        return 0;
    return static_cast<int>(std::min<std::size_t>(99, FNext * 100 / FLines.size()));
}

std::size_t TLineFeeder::SliceEnd(const std::vector<std::string>& lines, std::size_t first) {
    std::size_t end = first;
    std::size_t bytes = 0;
    while (end < lines.size() && end - first < SliceLines && (end == first || bytes < SliceBytes))
        bytes += lines[end++].size();
    return end;
}

void TLineFeeder::AppendSlice() {
    if (!FTarget)
        return;
    const std::size_t end = SliceEnd(FLines, FNext);
    std::vector<std::string> slice(std::make_move_iterator(FLines.begin() + FNext),
                                   std::make_move_iterator(FLines.begin() + end));
    FNext = end;
    FTarget->AppendLines(std::move(slice));
    if (++FSlicesSinceTrim == SlicesPerTrim || FNext == FLines.size()) {
        FSlicesSinceTrim = 0;
        ReturnFreedMemory();
    }
    if (FNext < FLines.size()) {
        emit Progress();
        return;
    }
    const std::function<void()> done = std::move(FDone);
    Stop();
    if (done)
        done();
}
