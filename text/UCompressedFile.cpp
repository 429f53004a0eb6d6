/*
 * Gives random access to the decoded content of a gzip, bzip2, xz or zstd file. Open looks for a
 * source with the same file stamp in a registry shared by the whole process, and makes one under a
 * lock for that file when there is none. Making one loads a kept index or builds it, and for
 * formats other than gzip may also open a cached copy of the decoded content. Reads then take the
 * cheapest way there is: the cached copy, bytes decoded ahead by workers, or a decoder from the
 * pool. The registry keeps sizes and damage notes after a source is gone, and the two functions at
 * the end answer from those without decoding.
 */
#include "text/UCompressedFile.h"

#include "diag/ULog.h"
#include "text/UDecodeAhead.h"
#include "text/UDecodedCache.h"
#include "text/UFileAccess.h"
#include "text/UGzipIndex.h"
#include "text/UGzipIndexFile.h"
#include "text/ULineIndexStore.h"
#include "text/UStreamDecoder.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using TStampKey = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

// The key holds neither name nor format. Two hard links to one file therefore share a source,
// which goes by the name it was first opened with, while a changed size or time leads to a new
// one.
TStampKey KeyOf(const TFileStamp& stamp) {
    return {stamp.Device, stamp.Inode, stamp.Size, stamp.ModifiedNs, stamp.ChangedNs};
}

// The sources of this run, by stored stamp. The last few opened are held, so that a file
// opened again and again (a count, then its window) is not indexed again.
class TSourceRegistry {
public:
    // The fifth source added pushes out the first, which then lives on only as long as a caller
    // holds it.
    static constexpr std::size_t HeldSources = 4;

    static TSourceRegistry& Instance() {
        static TSourceRegistry registry;
        return registry;
    }

    std::shared_ptr<const TCompressedSource> Find(const TStampKey& key) {
        const std::lock_guard lock(FMutex);
        const auto found = FSources.find(key);
        // An expired weak pointer locks to null, so a source that was freed looks the same to Open
        // as one never made.
        return found == FSources.end() ? nullptr : found->second.lock();
    }
    // The lock that lets one thread at a time make the source of a file.
    std::shared_ptr<std::mutex> MakingLock(const TStampKey& key) {
        const std::lock_guard lock(FMutex);
        // A key seen for the first time gets an empty pointer here, filled below. Callers share
        // ownership of the mutex, so it outlives the removal of its entry in Add.
        auto& making = FMaking[key];
        if (!making)
            making = std::make_shared<std::mutex>();
        return making;
    }
    void Add(const TStampKey& key, const std::shared_ptr<const TCompressedSource>& source) {
        const std::lock_guard lock(FMutex);
        FSources[key] = source;
        // Facts are plain copies that are not removed with the source, so the decoded size stays
        // known once the decoders and handles are gone.
        FFacts[key] = {source->Format(), source->StoredSize(), source->DecodedSize(),
                       source->DamageNote()};
        FHeld.push_back(source);
        // The source dropped here may be destroyed while FMutex is held, so its destructor must
        // not call the registry.
        if (FHeld.size() > HeldSources)
            FHeld.pop_front();
        // Threads already waiting hold the mutex through their own pointer, and find the source
        // once they get it. Later callers find the source first and need no mutex.
        FMaking.erase(key);
    }
    std::optional<TCompressedFacts> Facts(const TStampKey& key) {
        const std::lock_guard lock(FMutex);
        const auto found = FFacts.find(key);
        return found == FFacts.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::mutex FMutex;
    // Weak, so that the registry alone does not keep a source and its open handles alive; FHeld
    // does that for the newest ones.
    std::map<TStampKey, std::weak_ptr<const TCompressedSource>> FSources;
    std::map<TStampKey, TCompressedFacts> FFacts;
    std::map<TStampKey, std::shared_ptr<std::mutex>> FMaking;
    std::deque<std::shared_ptr<const TCompressedSource>> FHeld;
};

std::string AbsoluteName(const std::string& fileName) {
    std::error_code error;
    // Normalised by text alone: /data/./x/../log.gz becomes /data/log.gz, and symbolic links are
    // not resolved. On an error the name is used as given.
    const std::string absolute = fs::absolute(fs::path(fileName), error).lexically_normal();
    return error ? fileName : absolute;
}

// The returned function borrows the handle, which must stay open as long as the function is in
// use. Since pread takes its own offset and leaves the file position alone, several readers can
// share one handle.
TStoredRead StoredReadOf(int handle, const std::string& fileName) {
    return [handle, fileName](std::int64_t offset, void* buffer, std::size_t count) {
        auto* out = static_cast<char*>(buffer);
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got =
                ::pread(handle, out + done, count - done,
                        static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
            // A signal that interrupts the read before it got any data is no error; the same range
            // is asked for again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw EFileReadError("Cannot read file " + QuotedFileName(fileName) + ": " +
                                     std::strerror(errno));
            // End of file: the result is then below count. A short read before that only makes the
            // loop go on, so 100 bytes may arrive as 60 and 40.
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    };
}

std::optional<TGzipIndex> KeptIndex(const std::string& fileName, const TFileStamp& stored) {
    const std::string path = TCompressedSource::KeptIndexPath(fileName);
    if (path.empty())
        return std::nullopt;
    std::optional<TKeptGzipIndex> kept =
        ParseGzipIndex(TLineIndexStore::ReadKeptFile(path, MaxGzipIndexFileSize(stored.Size)));
    // An index describes one exact state of a file. One with another name or stamp would give
    // wrong restart points, so it counts as missing and is made anew.
    if (!kept || kept->FileName != AbsoluteName(fileName) || kept->Stamp != stored)
        return std::nullopt;
    return std::move(kept->Index);
}

void KeepIndex(const std::string& fileName, const TFileStamp& stored, const TGzipIndex& index) {
    const std::string folder = TLineIndexStore::DefaultFolder();
    if (folder.empty())
        return;
    TLineIndexStore(folder).WriteKeptFile(
        TCompressedSource::KeptIndexPath(fileName),
        SerializeGzipIndex({AbsoluteName(fileName), stored, index}));
}

} // namespace

// Decoders for the reads: a read takes the one that ended where it starts, else the one used
// longest ago, else waits for one.
struct TCompressedSource::TPool {
    // Busy and LastUse change under Mutex. Reader is used outside it, by the one thread that set
    // Busy.
    struct TCursor {
        std::unique_ptr<TDecodedReader> Reader;
        bool Busy = false;
        std::uint64_t LastUse = 0;
    };
    std::mutex Mutex;
    std::condition_variable Freed;
    std::vector<TCursor> Cursors;
    // Goes up by one each time a cursor is taken, so a smaller LastUse means a use longer ago.
    std::uint64_t Uses = 0;
};

std::string TCompressedSource::KeptIndexPath(const std::string& fileName) {
    return TLineIndexStore::KeptPathFor(fileName, TLineIndexStore::SeekFileSuffix);
}

std::shared_ptr<const TCompressedSource> TCompressedSource::Open(int handle,
                                                                 const std::string& fileName,
                                                                 const TFileStamp& stored,
                                                                 TCompressionFormat format) {
    TSourceRegistry& registry = TSourceRegistry::Instance();
    const TStampKey key = KeyOf(stored);
    if (auto found = registry.Find(key))
        return found;
    const std::shared_ptr<std::mutex> making = registry.MakingLock(key);
    const std::lock_guard lock(*making);
    // A second look, as another thread may have finished this source while this one waited for the
    // mutex. Without it each waiting thread would index the file again.
    if (auto found = registry.Find(key))
        return found;

    // The source gets a handle of its own, so the caller may close the one passed in while reads
    // go on.
    const int own = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        throw EFileReadError("Cannot read file " + QuotedFileName(fileName) + ": " +
                             std::strerror(errno));
    std::shared_ptr<const TGzipIndex> index;
    int cache = -1;
    try {
        std::optional<TGzipIndex> kept = KeptIndex(fileName, stored);
        if (format == TCompressionFormat::Gzip && kept) {
            index = std::make_shared<const TGzipIndex>(std::move(*kept));
        } else if (format == TCompressionFormat::Gzip) {
            auto built = std::make_shared<TGzipIndex>(
                BuildGzipIndex(StoredReadOf(own, fileName), stored.Size));
            TLog::Global().Debug("Seek index made for " + fileName + ": " +
                                 std::to_string(built->Points.size()) + " restart points");
            // Must come before the move below, which leaves built empty.
            KeepIndex(fileName, stored, *built);
            index = std::move(built);
        } else {
            // No restart points: the content decoded once into the cache folder, or decoded
            // from the start by each read that goes back.
            const std::string path = TDecodedCache::PathFor(fileName);
            bool keptContent = false;
            if (kept) {
                index = std::make_shared<const TGzipIndex>(std::move(*kept));
                // Cached content is used only when its size equals the decoded size in the index,
                // so a copy cut short is passed over. The source then decodes the stored file
                // instead.
                struct stat info {};
                keptContent = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                              info.st_size == index->DecodedSize;
            } else {
                TDecodedCache::TDecoded decoded = TDecodedCache::Decode(
                    format, StoredReadOf(own, fileName), stored.Size, fileName);
                KeepIndex(fileName, stored, decoded.Index);
                keptContent = decoded.Kept;
                index = std::make_shared<const TGzipIndex>(std::move(decoded.Index));
            }
            // A failed open is no error: cache stays -1 and reads go through decoders.
            if (keptContent && (cache = ::open(path.c_str(), O_RDONLY | O_CLOEXEC)) >= 0)
                TDecodedCache::Touch(path);
        }
    } catch (...) {
        ::close(own);
        // The entry for the making lock stays in the registry, so the next caller takes the same
        // mutex, finds no source and tries again.
        throw;
    }
    std::shared_ptr<const TCompressedSource> source(
        new TCompressedSource(own, cache, fileName, format, std::move(index)));
    // Added while the making lock is still held, so that the next thread to get it finds the
    // source.
    registry.Add(key, source);
    return source;
}

TCompressedSource::TCompressedSource(int handle, int cacheHandle, std::string fileName,
                                     TCompressionFormat format,
                                     std::shared_ptr<const TGzipIndex> index)
    : FHandle(handle), FCacheHandle(cacheHandle), FFileName(std::move(fileName)), FFormat(format),
      FIndex(std::move(index)), FPool(std::make_unique<TPool>()) {
    // Decoding ahead needs intervals that can be decoded apart from each other, hence at least two
    // points; with cached content there is nothing to decode.
    if (FCacheHandle < 0 && FIndex->Points.size() > 1) {
        std::vector<std::int64_t> starts;
        starts.reserve(FIndex->Points.size());
        for (const TGzipRestartPoint& point : FIndex->Points)
            starts.push_back(point.Out);
        FAhead = std::make_unique<TDecodeAhead>(std::move(starts), FIndex->DecodedSize,
                                                [this] { return NewReader(); });
    }
}

TCompressedSource::~TCompressedSource() {
    FAhead.reset(); // its workers read through the handle
    // The pooled readers also read through FHandle, so they go before it is closed.
    FPool.reset();
    ::close(FHandle);
    if (FCacheHandle >= 0)
        ::close(FCacheHandle);
}

std::unique_ptr<TDecodedReader> TCompressedSource::NewReader() const {
    if (FFormat == TCompressionFormat::Gzip)
        return std::make_unique<TGzipIntervalReader>(StoredReadOf(FHandle, FFileName), FIndex);
    return std::make_unique<TStreamReader>(FFormat, StoredReadOf(FHandle, FFileName), FIndex);
}

std::int64_t TCompressedSource::StoredSize() const {
    return FIndex->StoredSize;
}

std::int64_t TCompressedSource::DecodedSize() const {
    return FIndex->DecodedSize;
}

bool TCompressedSource::Damaged() const {
    return FIndex->Damaged;
}

std::size_t TCompressedSource::RestartPointCount() const {
    return FIndex->Points.size();
}

std::string TCompressedSource::DamageNote() const {
    if (!FIndex->Damaged)
        return {};
    // The byte is a place in the decoded content, not in the stored file: it is the size of what
    // could be decoded.
    return std::string("the ") + CompressionFormatName(FFormat) + " data is damaged after line " +
           std::to_string(FIndex->LinesBeforeDamage) + " (byte " +
           std::to_string(FIndex->DecodedSize) + ")";
}

std::size_t TCompressedSource::ReadAt(std::int64_t offset, char* buffer, std::size_t count,
                                      bool decodeAhead) const {
    if (FCacheHandle >= 0)
        return StoredReadOf(FCacheHandle, FFileName)(
            offset, buffer,
            static_cast<std::size_t>(std::clamp<std::int64_t>(FIndex->DecodedSize - offset, 0,
                                                              static_cast<std::int64_t>(count))));
    // Cuts the read at the end of the content. With 1,000 decoded bytes, 300 asked at 900 become
    // 100, and at 1,200 the negative rest becomes 0.
    count = static_cast<std::size_t>(std::clamp<std::int64_t>(FIndex->DecodedSize - offset, 0,
                                                              static_cast<std::int64_t>(count)));
    if (!FAhead)
        return ReadThroughPool(offset, buffer, count);
    // A read neither decoded ahead nor going on from a decoder's place is a jump: the reads
    // around it come next, so a worker decodes its interval whole, while the read decodes its
    // own bytes (waiting for a worker to be woken costs more, on a busy machine). A read that a
    // worker is ahead of, or no decoder goes on to, waits for the worker's bytes.
    if (decodeAhead)
        FAhead->Want(offset, count, !FAhead->Holds(offset) && !PoolContinuesTo(offset));
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        // Each round tries the bytes already there, then waits for a worker unless a free decoder
        // stands at this place, then decodes here. One read can thus be put together from several
        // intervals.
        std::size_t got = FAhead->Read(at, buffer + done, count - done, false);
        if (got == 0 && !PoolContinuesTo(at))
            got = FAhead->Read(at, buffer + done, count - done, true);
        if (got == 0)
            got = ReadThroughPool(at, buffer + done, count - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// The answer is a hint: another thread may take that decoder before the read gets to it, and
// ReadThroughPool then chooses anew. Busy cursors are skipped because their readers are moving.
bool TCompressedSource::PoolContinuesTo(std::int64_t offset) const {
    const std::lock_guard lock(FPool->Mutex);
    for (const TPool::TCursor& cursor : FPool->Cursors)
        if (!cursor.Busy && cursor.Reader->ContinuesTo(offset))
            return true;
    return false;
}

std::size_t TCompressedSource::ReadThroughPool(std::int64_t offset, char* buffer,
                                               std::size_t count) const {
    TPool& pool = *FPool;
    // A decoder of bzip2, xz or zstd holds its block size or dictionary (xz: 8 MiB at the
    // default level, up to 64 MiB), a gzip one 32 KiB: as many of those as the index scan has
    // threads.
    const std::size_t most = FFormat == TCompressionFormat::Gzip
                                 ? std::max(4u, std::thread::hardware_concurrency())
                                 : StreamDecoderCount;
    TPool::TCursor* cursor = nullptr;
    {
        std::unique_lock lock(pool.Mutex);
        for (;;) {
            TPool::TCursor* oldest = nullptr;
            for (TPool::TCursor& candidate : pool.Cursors) {
                if (candidate.Busy)
                    continue;
                if (candidate.Reader->ContinuesTo(offset)) {
                    cursor = &candidate;
                    break;
                }
                if (!oldest || candidate.LastUse < oldest->LastUse)
                    oldest = &candidate;
            }
            // A new decoder is preferred to moving an idle one, which keeps the places of earlier
            // reads. For gzip the limit is at least 4, even where hardware_concurrency reports 0.
            if (!cursor && pool.Cursors.size() < most) {
                // The vector never grows past `most`, reserved at once: cursors stay in place.
                pool.Cursors.reserve(most);
                pool.Cursors.push_back({NewReader(), false, 0});
                cursor = &pool.Cursors.back();
            }
            // With idle cursors last used at 7, 3 and 9, the one at 3 is taken. It is null when
            // all are busy.
            if (!cursor)
                cursor = oldest;
            if (cursor)
                break;
            // Waiting gives up the mutex, so the cursors may have changed on waking and the search
            // starts over.
            pool.Freed.wait(lock);
        }
        // Marked under the mutex, which is then let go, so that other threads can decode through
        // other cursors meanwhile.
        cursor->Busy = true;
        cursor->LastUse = ++pool.Uses;
    }
    const auto release = [&] {
        {
            const std::lock_guard lock(pool.Mutex);
            cursor->Busy = false;
        }
        // One waiter is enough to wake, as one cursor came free and any cursor can serve any
        // offset.
        pool.Freed.notify_one();
    };
    try {
        const std::size_t got = cursor->Reader->ReadAt(offset, buffer, count);
        release();
        return got;
    } catch (...) {
        // A cursor left busy after an error would be lost to the pool, and with all of them lost a
        // read would wait forever.
        release();
        throw;
    }
}

// Cached content can be read from any offset at the same cost. Otherwise decoding has to begin at
// a restart point, so a caller free to choose its start does best there.
std::int64_t TCompressedSource::CheapReadPlaceBefore(std::int64_t offset) const {
    return FCacheHandle >= 0 ? offset : FIndex->PointBefore(offset).Out;
}

std::size_t TCompressedSource::AheadHeldBytes() const {
    return FAhead ? FAhead->HeldBytes() : 0;
}

// Empty until a source with this stamp has been opened in this run; it does not start any
// decoding.
std::optional<std::int64_t> KnownDecodedSize(const TFileStamp& stored) {
    if (!stored.Exists())
        return std::nullopt;
    const std::optional<TCompressedFacts> facts = TSourceRegistry::Instance().Facts(KeyOf(stored));
    return facts ? std::optional(facts->DecodedSize) : std::nullopt;
}

std::optional<TCompressedFacts> KnownCompressedFile(const std::string& fileName) {
    struct stat info {};
    // The stamp is taken afresh from the file, so facts about an earlier state of it are not
    // returned after a change.
    if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return TSourceRegistry::Instance().Facts(KeyOf(TFileStamp::OfStatus(info)));
}
