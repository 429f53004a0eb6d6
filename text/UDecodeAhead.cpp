#include "text/UDecodeAhead.h"

#include "text/UDecodedReader.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

// Reads remembered to tell the direction of the next one, and how many readers are at work.
constexpr std::size_t RecentReadCount = 32;
// Reads less than this apart come from readers at work at once (a person's scrolling is
// slower); this many of them are a scan.
constexpr auto ConcurrentReadSpan = std::chrono::milliseconds(20);
constexpr std::size_t ConcurrentReaders = 3;

bool Contains(const std::vector<std::size_t>& intervals, std::size_t interval) {
    return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
}

// Pages of their own, given back whole when the interval is given up: from the heap, buffers
// of tens of MiB freed on several threads stay with the process.
std::shared_ptr<char[]> NewBuffer(std::size_t size) {
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return {static_cast<char*>(pages), [size](char* at) { ::munmap(at, size); }};
}

} // namespace

TDecodeAhead::TDecodeAhead(std::vector<std::int64_t> starts, std::int64_t contentSize,
                           TReaderMaker makeReader, std::size_t capacity)
    : FStarts(std::move(starts)), FContentSize(contentSize), FMakeReader(std::move(makeReader)),
      FCapacity(capacity ? capacity : CapacityFor(FStarts, FContentSize)) {
    try {
        for (std::size_t i = 0; i < WorkerCount; ++i)
            FWorkers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer workers (none: nothing is decoded ahead, and every read decodes on its own).
    }
}

TDecodeAhead::~TDecodeAhead() {
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
        FQueue.clear();
    }
    FQueued.notify_all();
    for (std::thread& worker : FWorkers)
        worker.join();
}

std::size_t TDecodeAhead::CapacityFor(const std::vector<std::int64_t>& starts,
                                      std::int64_t contentSize) {
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < starts.size(); ++i)
        largest =
            std::max(largest, (i + 1 < starts.size() ? starts[i + 1] : contentSize) - starts[i]);
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(3 * largest, static_cast<std::int64_t>(MinCapacity),
                                 static_cast<std::int64_t>(MaxCapacity)));
}

std::size_t TDecodeAhead::IntervalOf(std::int64_t offset) const {
    const auto after = std::upper_bound(FStarts.begin(), FStarts.end(), offset);
    return after == FStarts.begin() ? 0 : static_cast<std::size_t>(after - FStarts.begin()) - 1;
}

std::size_t TDecodeAhead::SizeOf(std::size_t interval) const {
    const std::int64_t end = interval + 1 < FStarts.size() ? FStarts[interval + 1] : FContentSize;
    return static_cast<std::size_t>(std::max<std::int64_t>(0, end - FStarts[interval]));
}

bool TDecodeAhead::Holds(std::int64_t offset) const {
    if (offset < 0 || offset >= FContentSize || FStarts.empty())
        return false;
    const std::size_t interval = IntervalOf(offset);
    const std::lock_guard lock(FMutex);
    const auto found = FIntervals.find(interval);
    return found != FIntervals.end() &&
           static_cast<std::int64_t>(found->second.Decoded) > offset - FStarts[interval];
}

std::size_t TDecodeAhead::HeldBytes() const {
    const std::lock_guard lock(FMutex);
    return FHeld;
}

bool TDecodeAhead::MakeRoom(std::size_t bytes, const std::vector<std::size_t>& kept) {
    while (FHeld + bytes > FCapacity) {
        auto oldest = FIntervals.end();
        for (auto it = FIntervals.begin(); it != FIntervals.end(); ++it)
            if (it->second.State == TState::Done && !Contains(kept, it->first) &&
                (oldest == FIntervals.end() || it->second.LastUse < oldest->second.LastUse))
                oldest = it;
        if (oldest == FIntervals.end())
            return false;
        FHeld -= oldest->second.Size;
        FIntervals.erase(oldest);
    }
    return true;
}

void TDecodeAhead::Want(std::int64_t offset, std::size_t count, bool jumped) {
    if (offset < 0 || offset >= FContentSize || FStarts.empty() || FWorkers.empty())
        return;
    const std::size_t here = IntervalOf(offset);
    const std::lock_guard lock(FMutex);
    // Backward when the nearest of the recent reads lies after this one.
    bool forward = true;
    std::int64_t nearest = -1;
    const auto now = std::chrono::steady_clock::now();
    for (const TRecentRead& recent : FRecentReads)
        if (nearest < 0 || std::llabs(recent.Offset - offset) < std::llabs(nearest - offset))
            nearest = recent.Offset;
    if (nearest >= 0)
        forward = offset >= nearest;
    if (FRecentReads.size() == RecentReadCount)
        FRecentReads.erase(FRecentReads.begin());
    FRecentReads.push_back({offset, offset + static_cast<std::int64_t>(count), now});
    // Readers going on at three places or more at once are a scan on several threads, each
    // with a decoder of its own that keeps up: the workers would only decode their intervals
    // a second time, in memory they do not need. Each reader's first read of the last few ms
    // goes on from none of the others.
    std::size_t readers = 0;
    for (const TRecentRead& read : FRecentReads) {
        if (now - read.Time >= ConcurrentReadSpan)
            continue;
        bool goesOn = false;
        for (const TRecentRead& before : FRecentReads)
            goesOn = goesOn || (&before != &read && before.Time <= read.Time &&
                                now - before.Time < ConcurrentReadSpan &&
                                read.Offset >= before.Offset && read.Offset <= before.End);
        readers += goesOn ? 0 : 1;
    }
    if (readers >= ConcurrentReaders)
        return;

    std::vector<std::size_t> wanted;
    if (jumped) {
        // Which way the reads go from a jump is not known yet: its own interval, and the next
        // reads want the one they go on into.
        wanted.push_back(here);
    } else if (forward) {
        for (std::size_t next = here + 1; next <= here + ForwardAhead && next < FStarts.size();
             ++next)
            wanted.push_back(next);
    } else if (here > 0) {
        wanted.push_back(here - 1);
    }
    // The interval read from counts as used now, and so do those wanted, so that the ones
    // given up for room are those neither read nor wanted for longest; the one read from is
    // never given up for those ahead of it.
    if (const auto found = FIntervals.find(here); found != FIntervals.end())
        found->second.LastUse = ++FUses;
    std::vector<std::size_t> kept = wanted;
    kept.push_back(here);
    bool queued = false;
    for (const std::size_t interval : wanted) {
        const auto found = FIntervals.find(interval);
        if (found != FIntervals.end()) {
            found->second.LastUse = ++FUses;
            continue;
        }
        const std::size_t size = SizeOf(interval);
        if (size == 0 || !MakeRoom(size, kept))
            break;
        TInterval& made = FIntervals[interval];
        made.Size = size;
        made.LastUse = ++FUses;
        FHeld += size;
        queued = true;
    }
    if (!queued)
        return;
    // The newest wants run first, in their order: the jump's own interval, then the next.
    std::vector<std::size_t> queue;
    for (const std::size_t interval : FQueue)
        if (!Contains(wanted, interval))
            queue.push_back(interval);
    for (auto it = wanted.rbegin(); it != wanted.rend(); ++it)
        if (const auto found = FIntervals.find(*it);
            found != FIntervals.end() && found->second.State == TState::Queued)
            queue.push_back(*it);
    FQueue = std::move(queue);
    FQueued.notify_all();
}

std::size_t TDecodeAhead::Read(std::int64_t offset, char* buffer, std::size_t count, bool wait) {
    std::size_t done = 0;
    std::unique_lock lock(FMutex);
    while (done < count && offset + static_cast<std::int64_t>(done) < FContentSize &&
           !FStarts.empty()) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const std::size_t interval = IntervalOf(at);
        const auto inside = static_cast<std::size_t>(at - FStarts[interval]);
        auto found = FIntervals.find(interval);
        // Only the first byte waits: a read ahead of the worker that decodes its interval
        // takes what is there, and the rest as the caller reads it otherwise.
        if (wait && done == 0) {
            const auto mayWait = [&] {
                found = FIntervals.find(interval);
                if (found == FIntervals.end() || found->second.Decoded > inside)
                    return false;
                return found->second.State == TState::Running;
            };
            while (mayWait())
                FProgress.wait(lock);
        }
        if (found == FIntervals.end() || found->second.Decoded <= inside)
            break;
        TInterval& held = found->second;
        held.LastUse = ++FUses;
        const std::shared_ptr<char[]> bytes = held.Bytes;
        const std::size_t piece = std::min(count - done, held.Decoded - inside);
        // The bytes before Decoded are written once and never again: copied without the lock.
        lock.unlock();
        std::memcpy(buffer + done, bytes.get() + inside, piece);
        lock.lock();
        done += piece;
    }
    return done;
}

void TDecodeAhead::Work() {
    std::unique_ptr<TDecodedReader> reader;
    std::unique_lock lock(FMutex);
    for (;;) {
        FQueued.wait(lock, [this] { return FStop || !FQueue.empty(); });
        if (FStop)
            return;
        const std::size_t interval = FQueue.back();
        FQueue.pop_back();
        const auto found = FIntervals.find(interval);
        if (found == FIntervals.end() || found->second.State != TState::Queued)
            continue;
        TInterval& job = found->second;
        job.State = TState::Running;
        const std::size_t size = job.Size;
        const std::int64_t start = FStarts[interval];
        bool failed = false;
        std::shared_ptr<char[]> bytes;
        lock.unlock();
        try {
            if (!reader)
                reader = FMakeReader();
            bytes = NewBuffer(size);
        } catch (...) {
            failed = true;
        }
        lock.lock();
        if (!failed)
            FIntervals.at(interval).Bytes = bytes;
        std::size_t decoded = 0;
        while (!failed && decoded < size && !FStop) {
            const std::size_t piece = std::min(PieceSize, size - decoded);
            lock.unlock();
            try {
                if (reader->ReadAt(start + static_cast<std::int64_t>(decoded),
                                   bytes.get() + decoded, piece) < piece)
                    failed = true;
            } catch (...) {
                failed = true; // the read that needs these bytes meets the error itself
            }
            lock.lock();
            if (!failed) {
                decoded += piece;
                FIntervals.at(interval).Decoded = decoded;
                FProgress.notify_all();
            }
        }
        TInterval& ended = FIntervals.at(interval);
        if (failed || decoded < size) {
            FHeld -= ended.Size;
            FIntervals.erase(interval);
        } else {
            ended.State = TState::Done;
        }
        FProgress.notify_all();
    }
}
