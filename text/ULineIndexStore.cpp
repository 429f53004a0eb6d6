#include "text/ULineIndexStore.h"

#include "diag/ULog.h"
#include "diag/UUserFolder.h"
#include "text/UKeptFields.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr char Magic[8] = {'Q', 'L', 'I', 'N', 'D', 'E', 'X', '\n'};
// Bounds of what a kept index may hold: anything beyond is not an index this program wrote.
constexpr std::uint32_t MaxTextLength = 1 << 16;
constexpr std::uint64_t MaxCheckpoints = std::uint64_t{1} << 32;

std::uint64_t ChecksumOf(std::string_view bytes) {
    // FNV-1a, 64 bits, eight bytes at a time folded in: a guard against damage, not against
    // an attacker (the folder is the user's own).
    std::uint64_t hash = 14695981039346656037ULL;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        hash = (hash ^ word) * 1099511628211ULL;
    }
    for (; at < bytes.size(); ++at)
        hash = (hash ^ static_cast<unsigned char>(bytes[at])) * 1099511628211ULL;
    return hash;
}

} // namespace

std::string TLineIndexStore::ReadKeptFile(const std::string& path, std::int64_t limit) {
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (handle < 0)
        return {};
    std::string bytes;
    struct stat info {};
    if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_size > limit) {
            ::close(handle);
            ::unlink(path.c_str());
            TLog::Global().Debug("Line index removed, larger than any index of its file: " + path);
            return {};
        }
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(handle, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        bytes.resize(done);
    }
    ::close(handle);
    return bytes;
}

namespace {

// Whether a name in the folder is that of a kept file: a line index, or the seek index kept
// beside it for a compressed file.
bool IsKeptIndexName(std::string_view name) {
    for (const std::string_view suffix : {std::string_view(TLineIndexStore::FileSuffix),
                                          std::string_view(TLineIndexStore::SeekFileSuffix)})
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            return true;
    return false;
}

// Whether a name in the folder is that of an index file, or of the temporary file of one.
bool IsIndexFileName(std::string_view name) {
    return IsKeptIndexName(name) || IsKeptIndexName(TemporaryFileStem(name));
}

} // namespace

TLineIndexStore::TLineIndexStore(std::string folder) : FFolder(std::move(folder)) {}

std::uint64_t TLineIndexStore::Checksum(std::string_view bytes) {
    return ChecksumOf(bytes);
}

std::int64_t TLineIndexStore::MaxIndexFileSize(std::int64_t fileSize) {
    constexpr std::int64_t Fixed = sizeof Magic + 8 + 2 * (4 + MaxTextLength) + 8 * 8 + 4 +
                                   static_cast<std::int64_t>(SampleCount * (8 + 4 + SampleLength)) +
                                   8 + 8;
    if (fileSize < 0 || fileSize > SizeCap)
        return SizeCap;
    // At most one checkpoint per line, and a file holds at most one line per byte (and one
    // more for a last line without terminator).
    return std::min(SizeCap, Fixed + 16 * (fileSize + 1));
}

std::string TLineIndexStore::DefaultFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && cache[0] == '/')
        return std::string(cache) + "/Quillory";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.cache/Quillory";
    return {};
}

std::string TLineIndexStore::PathFor(const std::string& fileName) const {
    std::error_code error;
    const std::string absolute = fs::absolute(fs::path(fileName), error).lexically_normal();
    char name[17];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(ChecksumOf(error ? fileName : absolute)));
    return FFolder + "/" + name + FileSuffix;
}

std::string TLineIndexStore::KeptPathFor(const std::string& fileName, const char* suffix) {
    const std::string folder = DefaultFolder();
    if (folder.empty())
        return {};
    std::string path = TLineIndexStore(folder).PathFor(fileName);
    path.resize(path.size() - std::strlen(FileSuffix));
    return path + suffix;
}

std::string TLineIndexStore::Serialize(const TLineIndex& index) {
    std::error_code error;
    const std::string absolute = fs::absolute(fs::path(index.FileName()), error).lexically_normal();
    return Serialize(TParsed{error ? index.FileName() : absolute, index.EncodingName(),
                             index.Stamp(), index.FTextStart, index.LineCount(),
                             index.LongestLine(), index.Checkpoints(), index.Samples()});
}

std::string TLineIndexStore::Serialize(const TParsed& parsed) {
    std::string out(Magic, sizeof Magic);
    Put<std::uint32_t>(out, FormatVersion);
    Put<std::uint32_t>(out, 0); // reserved
    PutText(out, parsed.FileName);
    PutText(out, parsed.EncodingName);
    const TFileStamp& stamp = parsed.Stamp;
    for (const std::int64_t field :
         {stamp.Device, stamp.Inode, stamp.Size, stamp.ModifiedNs, stamp.ChangedNs,
          parsed.TextStart, parsed.LineCount, parsed.LongestLine})
        Put<std::int64_t>(out, field);
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(parsed.Samples.size()));
    for (const TLineIndex::TSample& sample : parsed.Samples) {
        Put<std::int64_t>(out, sample.Offset);
        PutText(out, sample.Bytes);
    }
    Put<std::uint64_t>(out, parsed.Checkpoints.size());
    for (const TLineIndex::TCheckpoint& checkpoint : parsed.Checkpoints) {
        Put<std::int64_t>(out, checkpoint.Line);
        Put<std::int64_t>(out, checkpoint.Offset);
    }
    Put<std::uint64_t>(out, ChecksumOf(out));
    return out;
}

std::optional<TLineIndexStore::TParsed> TLineIndexStore::Parse(std::string_view bytes) {
    if (bytes.size() < sizeof Magic + 8 ||
        bytes.compare(0, sizeof Magic, {Magic, sizeof Magic}) != 0)
        return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    TFieldReader sum(bytes.substr(body.size()));
    if (sum.Get<std::uint64_t>() != ChecksumOf(body))
        return std::nullopt;
    TFieldReader in(body.substr(sizeof Magic));
    if (in.Get<std::uint32_t>() != FormatVersion)
        return std::nullopt;
    in.Get<std::uint32_t>();
    TParsed parsed;
    parsed.FileName = in.GetText(MaxTextLength);
    parsed.EncodingName = in.GetText(MaxTextLength);
    parsed.Stamp.Device = in.Get<std::int64_t>();
    parsed.Stamp.Inode = in.Get<std::int64_t>();
    parsed.Stamp.Size = in.Get<std::int64_t>();
    parsed.Stamp.ModifiedNs = in.Get<std::int64_t>();
    parsed.Stamp.ChangedNs = in.Get<std::int64_t>();
    parsed.TextStart = in.Get<std::int64_t>();
    parsed.LineCount = in.Get<std::int64_t>();
    parsed.LongestLine = in.Get<std::int64_t>();
    const auto samples = in.Get<std::uint32_t>();
    if (!in.Ok() || samples > SampleCount)
        return std::nullopt;
    for (std::uint32_t i = 0; i < samples; ++i) {
        TParsed::TSample sample;
        sample.Offset = in.Get<std::int64_t>();
        sample.Bytes = in.GetText(MaxTextLength);
        parsed.Samples.push_back(std::move(sample));
    }
    const auto checkpoints = in.Get<std::uint64_t>();
    if (!in.Ok() || checkpoints == 0 || checkpoints > MaxCheckpoints ||
        checkpoints != in.Left() / 16 || in.Left() % 16 != 0)
        return std::nullopt;
    parsed.Checkpoints.reserve(static_cast<std::size_t>(checkpoints));
    for (std::uint64_t i = 0; i < checkpoints; ++i) {
        const auto line = in.Get<std::int64_t>();
        const auto offset = in.Get<std::int64_t>();
        parsed.Checkpoints.push_back({line, offset});
    }
    // What the index's queries, and whatever is sized from its counts, rely on: a file has
    // at most one line per unit and no line longer than itself; checkpoints from line 1 at
    // offset 0 on, rising in both, inside the file and the count, never more than
    // CheckpointLines lines apart (as a scan puts them), none after more lines than units;
    // samples inside the file.
    const std::int64_t size = parsed.Stamp.Size;
    const std::string& encoding = parsed.EncodingName;
    if (!in.Ok() || size < 0 || parsed.LongestLine < 0 || parsed.LongestLine > size ||
        parsed.TextStart < 0 || parsed.TextStart > 3 ||
        (encoding != EncodingUtf8 && encoding != EncodingUtf16LE && encoding != EncodingUtf16BE) ||
        parsed.Checkpoints.front() != TLineIndex::TCheckpoint{1, 0})
        return std::nullopt;
    const auto unit = static_cast<std::int64_t>(LineUnitSize(LineUnitOfEncoding(encoding)));
    if (parsed.LineCount < 0 || parsed.LineCount > size / unit)
        return std::nullopt;
    constexpr std::int64_t LinesApart = TLineIndex::CheckpointLines;
    for (std::size_t i = 1; i < parsed.Checkpoints.size(); ++i) {
        const auto& before = parsed.Checkpoints[i - 1];
        const auto& checkpoint = parsed.Checkpoints[i];
        if (checkpoint.Line <= before.Line || checkpoint.Offset <= before.Offset ||
            checkpoint.Offset >= size || checkpoint.Line > parsed.LineCount ||
            checkpoint.Line - before.Line > LinesApart ||
            (checkpoint.Line - 1) * unit > checkpoint.Offset)
            return std::nullopt;
    }
    if (parsed.LineCount - parsed.Checkpoints.back().Line > LinesApart)
        return std::nullopt;
    for (const TParsed::TSample& sample : parsed.Samples)
        if (sample.Offset < 0 || sample.Offset > size || sample.Bytes.size() > SampleLength ||
            static_cast<std::int64_t>(sample.Bytes.size()) > size - sample.Offset)
            return std::nullopt;
    return parsed;
}

TLineIndexStore::TFound TLineIndexStore::Find(const std::string& fileName) const {
    if (FFolder.empty())
        return {};
    try {
        // The file first: its size bounds the index file read, and its stamp is that of the
        // file opened, whatever the path names a moment later.
        auto file = std::make_shared<const TReadOnlyFile>(fileName);
        const TFileStamp now = file->Stamp();
        const std::optional<TParsed> parsed =
            Parse(ReadKeptFile(PathFor(fileName), MaxIndexFileSize(file->Size())));
        std::error_code error;
        const std::string absolute = fs::absolute(fs::path(fileName), error).lexically_normal();
        if (!parsed || parsed->FileName != (error ? fileName : absolute))
            return {}; // nothing kept, damaged, or another file's whose name hashes alike
        const TFileStamp& then = parsed->Stamp;
        if (!now.SameFile(then) || now.Size != file->Size() || now.Size < then.Size)
            return {};
        const bool same = now == then;
        if (!same && now.Size == then.Size)
            return {}; // rewritten in place
        auto index = std::make_shared<TLineIndex>();
        index->FFileName = fileName;
        index->FEncodingName = parsed->EncodingName;
        index->FUnit = LineUnitOfEncoding(parsed->EncodingName);
        index->FFileSize = then.Size;
        index->FStamp = then;
        index->FIndexedBytes = then.Size;
        index->FTextStart = parsed->TextStart;
        index->FComplete = true;
        index->FLineCount = parsed->LineCount;
        index->FLongestLine = parsed->LongestLine;
        index->FCheckpoints = parsed->Checkpoints;
        index->FSamples = parsed->Samples;
        index->FFile = std::move(file);
        if (!index->Describes(*index->FFile))
            return {};
        return {same ? TFit::Same : TFit::Grown, std::move(index)};
    } catch (const EFileError&) {
        return {};
    }
}

bool TLineIndexStore::Keep(const TLineIndex& index) const {
    if (FFolder.empty() || !index.Complete() || index.Stamp().Size != index.FileSize())
        return false;
    std::string bytes;
    try {
        bytes = Serialize(index);
    } catch (const EFileError&) {
        return false; // the file changed under the index: nothing worth keeping
    }
    return WriteKeptFile(PathFor(index.FileName()), bytes);
}

bool TLineIndexStore::WriteKeptFile(const std::string& path, const std::string& bytes) const {
    std::error_code error;
    fs::create_directories(fs::path(FFolder).parent_path(), error);
    if (::mkdir(FFolder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    RemoveStaleTemporaryFiles(FFolder, IsIndexFileName, StaleTemporaryAge);
    std::string temporary = path + ".XXXXXX";
    const int handle = ::mkstemp(temporary.data());
    if (handle < 0)
        return false;
    bool written = true;
    for (std::size_t done = 0; done < bytes.size() && written;) {
        const ssize_t got = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        written = got > 0;
        done += written ? static_cast<std::size_t>(got) : 0;
    }
    written = ::close(handle) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        TLog::Global().Debug("Line index not kept: " + path);
        return false;
    }
    KeepUnderCap();
    return true;
}

void TLineIndexStore::KeepUnderCap() const {
    struct TEntry {
        fs::path Path;
        fs::file_time_type Time;
        std::uintmax_t Size;
        bool Temporary; // a write's, maybe under way: counted, never removed here
    };
    std::vector<TEntry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(FFolder, error), end; !error && it != end; it.increment(error)) {
        // Temporary files of writes under way count too: they take room all the same.
        if (!IsIndexFileName(it->path().filename().native()) || !it->is_regular_file(error))
            continue;
        const std::string name = it->path().filename().native();
        TEntry entry{it->path(), it->last_write_time(error), it->file_size(error),
                     !IsKeptIndexName(name)};
        if (error)
            continue;
        total += entry.Size;
        entries.push_back(std::move(entry));
    }
    if (total <= static_cast<std::uintmax_t>(SizeCap))
        return;
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.Time < b.Time; });
    for (const TEntry& entry : entries) {
        if (total <= static_cast<std::uintmax_t>(SizeCap))
            break;
        if (!entry.Temporary && fs::remove(entry.Path, error))
            total -= entry.Size;
    }
}
