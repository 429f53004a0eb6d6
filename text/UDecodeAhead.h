#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TDecodedReader;

/// The content of a compressed file between two of its restart points (an "interval"),
/// decoded on worker threads before the reads come to it and held in memory a while, so that
/// a reader going on into the next interval, or back into the one before, finds its bytes
/// decoded and never waits for more than the decode of one interval. Offsets and sizes are
/// bytes of the content, 0-based; intervals are numbered from 0 at the file's start.
///
/// Each read tells where it is (Want): the intervals it goes on into are decoded ahead, the
/// next two when it reads forward, the one before when it reads backward (its place before the
/// nearest of the last few reads); when no decoder stood where it starts (a jump), only its own
/// interval, whole, for the reads around it that come next. Reads of three readers or more going on
/// at once (a scan on several threads, whose decoders keep up on their own) want nothing. Decoded
/// intervals are held up to a capacity in bytes in all, the one read longest ago given up first; an
/// interval that does not fit beside those wanted is not decoded ahead. Reads are served from what
/// a worker has decoded so far (Read), so that a read need not wait for the rest of its interval.
/// Thread-safe; a worker's decode that fails (the file changed) holds nothing, and the read
/// then decodes on its own and meets the error itself.
class TDecodeAhead {
public:
    /// Bytes of decoded intervals held at the most, by default: room for three of the file's
    /// largest intervals (the one read, one on each side), within these bounds.
    static constexpr std::size_t MinCapacity = std::size_t{64} << 20;
    static constexpr std::size_t MaxCapacity = std::size_t{96} << 20;
    /// Worker threads, each with a decoder of its own.
    static constexpr std::size_t WorkerCount = 2;
    /// Intervals decoded ahead of a read going forward; one going backward gets one.
    static constexpr std::size_t ForwardAhead = 2;
    /// Bytes a worker decodes before handing them to the reads that wait.
    static constexpr std::size_t PieceSize = std::size_t{256} << 10;

    using TReaderMaker = std::function<std::unique_ptr<TDecodedReader>()>;

    /// Intervals from starts (the decoded offsets of the restart points, rising, the first 0)
    /// to contentSize; makeReader gives each worker its decoder, on that worker's thread.
    /// capacity in bytes, 0 for the default (CapacityFor).
    TDecodeAhead(std::vector<std::int64_t> starts, std::int64_t contentSize,
                 TReaderMaker makeReader, std::size_t capacity = 0);
    ~TDecodeAhead();
    TDecodeAhead(const TDecodeAhead&) = delete;
    TDecodeAhead& operator=(const TDecodeAhead&) = delete;

    /// Whether the byte at offset is decoded and held now.
    bool Holds(std::int64_t offset) const;
    /// Asks for the intervals around a read of count bytes at offset; jumped: no decoder
    /// stood where the read starts, so its own interval is wanted first.
    void Want(std::int64_t offset, std::size_t count, bool jumped);
    /// Copies up to count bytes at offset into buffer from what is decoded of the intervals
    /// there, one after the other; returns how many (0 when the byte at offset is not held).
    /// With wait, a read whose interval a worker decodes now waits for its bytes.
    std::size_t Read(std::int64_t offset, char* buffer, std::size_t count, bool wait);
    /// Bytes of decoded intervals held or being decoded now.
    std::size_t HeldBytes() const;
    /// The default capacity for intervals from starts to contentSize.
    static std::size_t CapacityFor(const std::vector<std::int64_t>& starts,
                                   std::int64_t contentSize);

private:
    enum class TState { Queued, Running, Done };
    struct TInterval {
        TState State = TState::Queued;
        std::shared_ptr<char[]> Bytes;
        std::size_t Size = 0;
        std::size_t Decoded = 0; // bytes of Bytes ready to read
        std::uint64_t LastUse = 0;
    };

    std::size_t IntervalOf(std::int64_t offset) const;
    std::size_t SizeOf(std::size_t interval) const;
    // Makes room for bytes by giving up done intervals not in kept, oldest use first.
    bool MakeRoom(std::size_t bytes, const std::vector<std::size_t>& kept);
    void Work();

    const std::vector<std::int64_t> FStarts;
    const std::int64_t FContentSize;
    const TReaderMaker FMakeReader;
    const std::size_t FCapacity;

    mutable std::mutex FMutex;
    std::condition_variable FQueued;   // a job or the stop for the workers
    std::condition_variable FProgress; // decoded bytes for the waiting reads
    std::map<std::size_t, TInterval> FIntervals;
    std::vector<std::size_t> FQueue; // the next job at the back
    struct TRecentRead {
        std::int64_t Offset;
        std::int64_t End; // after the bytes read
        std::chrono::steady_clock::time_point Time;
    };
    std::vector<TRecentRead> FRecentReads;
    std::size_t FHeld = 0;
    std::uint64_t FUses = 0;
    bool FStop = false;
    std::vector<std::thread> FWorkers;
};
