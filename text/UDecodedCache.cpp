#include "text/UDecodedCache.h"

#include "diag/UUserFolder.h"
#include "text/UByteCount.h"
#include "text/UFileAccess.h"
#include "text/ULineIndexStore.h"
#include "text/UReadControl.h"
#include "text/UStreamDecoder.h"
#include "text/UStreamRestartPoints.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsDecodedName(std::string_view name) {
    const std::string_view suffix = TDecodedCache::FileSuffix;
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

struct TKeptContent {
    fs::path Path;
    fs::file_time_type Time;
    std::uintmax_t Size;
};

// The kept contents in folder, the least recently used first.
std::vector<TKeptContent> KeptContents(const std::string& folder) {
    std::vector<TKeptContent> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!IsDecodedName(it->path().filename().native()) || !it->is_regular_file(error))
            continue;
        TKeptContent entry{it->path(), it->last_write_time(error), it->file_size(error)};
        if (!error)
            entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const TKeptContent& a, const TKeptContent& b) { return a.Time < b.Time; });
    return entries;
}

// Removes the least recently used kept contents until the folder holds at most cap bytes of
// them; the one named keep stays.
void KeepUnderCap(const std::string& folder, const std::string& keep, std::int64_t cap) {
    const std::vector<TKeptContent> entries = KeptContents(folder);
    std::uintmax_t total = 0;
    for (const TKeptContent& entry : entries)
        total += entry.Size;
    std::error_code error;
    for (const TKeptContent& entry : entries) {
        if (total <= static_cast<std::uintmax_t>(cap))
            break;
        if (entry.Path != keep && fs::remove(entry.Path, error))
            total -= entry.Size;
    }
}

// The cap set for this process (SetSizeCap), below the environment's.
std::atomic<std::int64_t> SetCap{TDecodedCache::DefaultSizeCap};

bool WriteAll(int handle, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = ::write(handle, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

} // namespace

std::int64_t TDecodedCache::SizeCap() {
    if (const char* text = std::getenv("QUILLORY_DECODED_CACHE_BYTES"); text && *text) {
        char* end = nullptr;
        const long long bytes = std::strtoll(text, &end, 10);
        if (*end == '\0' && bytes >= 0)
            return bytes;
    }
    return SetCap.load();
}

void TDecodedCache::SetSizeCap(std::int64_t bytes) {
    SetCap.store(std::max<std::int64_t>(0, bytes));
}

std::int64_t TDecodedCache::UsedBytes() {
    const std::string folder = TLineIndexStore::DefaultFolder();
    std::int64_t total = 0;
    if (!folder.empty())
        for (const TKeptContent& entry : KeptContents(folder))
            total += static_cast<std::int64_t>(entry.Size);
    return total;
}

void TDecodedCache::KeepUnderSizeCap() {
    if (const std::string folder = TLineIndexStore::DefaultFolder(); !folder.empty())
        KeepUnderCap(folder, {}, SizeCap());
}

std::string TDecodedCache::PathFor(const std::string& fileName) {
    return TLineIndexStore::KeptPathFor(fileName, FileSuffix);
}

void TDecodedCache::Touch(const std::string& path) {
    ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
}

TDecodedCache::TDecoded TDecodedCache::Decode(TCompressionFormat format, const TStoredRead& read,
                                              std::int64_t storedSize,
                                              const std::string& fileName) {
    // On every thread it may; damaged data is decoded again on one, so that its content ends
    // where the reads, on one thread, find it ending.
    TDecoded decoded = DecodeOnce(format, read, storedSize, fileName, true, true);
    // Restart points in damaged xz data are not used: how much liblzma gives before damage
    // depends on where its decode began. The content is kept decoded instead.
    // So is the text of a file whose blocks or frames turned out too close to be points (the
    // first decode could not tell before it found their decoded offsets).
    if ((decoded.Index.Damaged && format == TCompressionFormat::Xz) ||
        (decoded.PointsLookedFor && decoded.Index.Points.size() == 1))
        decoded = DecodeOnce(format, read, storedSize, fileName, false, false);
    return decoded;
}

TDecodedCache::TDecoded TDecodedCache::DecodeOnce(TCompressionFormat format,
                                                  const TStoredRead& read, std::int64_t storedSize,
                                                  const std::string& fileName, bool threaded,
                                                  bool withPoints) {
    TDecoded decoded;
    TGzipIndex& index = decoded.Index;
    index.StoredSize = storedSize;
    index.Points.push_back({});
    std::vector<TGzipRestartPoint> found;
    if (withPoints && format == TCompressionFormat::Xz)
        found = TStreamRestartPoints::XzBlocks(read, storedSize);
    else if (withPoints && format == TCompressionFormat::Bzip2)
        found = TStreamRestartPoints::Bzip2Blocks(read, storedSize);
    withPoints = withPoints && TStreamRestartPoints::MayHavePoints(format, read, storedSize, found);
    decoded.PointsLookedFor = withPoints;
    if (withPoints && format == TCompressionFormat::Xz)
        index.Points = std::move(found);
    // A file with restart points is read from them: its content is not kept.
    const std::string path = withPoints ? std::string() : PathFor(fileName);
    const std::int64_t cap = SizeCap();
    std::string temporary = path.empty() ? std::string() : path + ".XXXXXX";
    int handle = -1;
    if (!path.empty()) {
        const std::string folder = fs::path(path).parent_path();
        std::error_code error;
        fs::create_directories(fs::path(folder).parent_path(), error);
        if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST)
            handle = ::mkstemp(temporary.data());
    }
    const auto drop = [&] {
        if (handle >= 0) {
            ::close(handle);
            ::unlink(temporary.c_str());
            handle = -1;
        }
    };
    try {
        const std::unique_ptr<TStreamDecoder> decoder =
            TStreamDecoder::For(format, read, storedSize, threaded);
        if (withPoints && format != TCompressionFormat::Xz)
            decoder->WatchBoundaries(std::move(found), [&index](const TGzipRestartPoint& point) {
                if (index.RoomForPointAt(point.Out, point.In, TGzipIndex::StreamStoredPointSpacing))
                    index.Points.push_back(point);
            });
        constexpr std::size_t Piece = std::size_t{4} << 20;
        const auto buffer = std::make_unique<char[]>(Piece);
        TLineEndTally lineEnds;
        std::int64_t total = 0;
        while (decoder->Status() == TStreamDecoder::TStatus::Ok) {
            if (const TReadControl* control = TReadControlScope::Current();
                control && control->Cancelled())
                throw EReadCancelled();
            const std::size_t made = decoder->Decode(buffer.get(), Piece);
            lineEnds.Add(buffer.get(), made);
            total += static_cast<std::int64_t>(made);
            if (handle >= 0 && (total > cap || !WriteAll(handle, buffer.get(), made)))
                drop(); // no room: the content is decoded again when it is read
        }
        index.DecodedSize = total;
        if (decoder->Status() == TStreamDecoder::TStatus::Damaged) {
            index.Damaged = true;
            index.DamageReason = decoder->Reason();
            index.LinesBeforeDamage = static_cast<std::int64_t>(lineEnds.Total());
        }
        // Points past the content's end (of blocks the damage cut) lead nowhere.
        while (index.Points.size() > 1 && index.Points.back().Out >= total)
            index.Points.pop_back();
    } catch (...) {
        drop();
        throw;
    }
    if (handle >= 0) {
        const bool closed = ::close(handle) == 0;
        handle = -1;
        if (closed && ::rename(temporary.c_str(), path.c_str()) == 0) {
            decoded.Kept = true;
            KeepUnderCap(fs::path(path).parent_path(), path, cap);
        } else {
            ::unlink(temporary.c_str());
        }
    }
    if (!decoded.Kept && !PathFor(fileName).empty())
        ::unlink(PathFor(fileName).c_str()); // an earlier content of the name is not this one
    return decoded;
}
