/*
 * Frames binary records with a magic, a version and a checksum, and keeps them as files in a cache
 * folder, where a failure just means nothing kept or nothing read. A writer begins with
 * KeptFileStart, appends fields, closes with PutKeptChecksum and passes the bytes to
 * WriteKeptFile, which renames them into place and trims the folder. A reader passes the bytes
 * from ReadKeptFile to KeptFileFields, then takes the fields in the order they were put. The
 * reader remembers its first failure, so a run of fields can be read before Ok() is tested once.
 */
#include "text/UKeptFile.h"

#include "diag/ULog.h"
#include "diag/UUserFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Keeps the kind's files in folder under cap bytes, the temporary files of writes under way
// counted too (they take room all the same) but never removed here.
void KeepUnderCap(const std::string& folder, const std::function<bool(std::string_view name)>& ours,
                  std::int64_t cap) {
    struct TEntry {
        fs::path Path;
        fs::file_time_type Time;
        std::uintmax_t Size;
        bool Temporary;
    };
    std::vector<TEntry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().native();
        // A name that is not of the kind itself may still be a temporary one, which is recognised
        // by the stem it was made from.
        const bool kept = ours(name);
        if ((!kept && !ours(TemporaryFileStem(name))) || !it->is_regular_file(error))
            continue;
        TEntry entry{it->path(), it->last_write_time(error), it->file_size(error), !kept};
        if (error)
            continue;
        total += entry.Size;
        entries.push_back(std::move(entry));
    }
    const auto limit = static_cast<std::uintmax_t>(cap);
    if (total <= limit)
        return;
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.Time < b.Time; });
    // With a cap of 100 and sizes 50, 40 and 30 from oldest to newest, removing the first brings
    // 120 down to 70 and the loop stops. A file that could not be removed does not lower the
    // total.
    for (const TEntry& entry : entries) {
        if (total <= limit)
            break;
        if (!entry.Temporary && fs::remove(entry.Path, error))
            total -= entry.Size;
    }
}

} // namespace

std::string KeptAbsolutePath(const std::string& fileName) {
    std::error_code error;
    // Normalising works on the text alone: "a/../b" and "b" come out the same, but symbolic links
    // are not resolved, so a link and its target get separate kept files.
    const std::string absolute = fs::absolute(fs::path(fileName), error).lexically_normal();
    return error ? fileName : absolute;
}

std::string KeptFilePath(const std::string& folder, const std::string& fileName,
                         std::string_view suffix) {
    // Sixteen hex digits and the terminating zero. The path cannot be read back from the name, so
    // a record that needs it must store it, as TKeptGzipIndex does.
    char name[17];
    std::snprintf(name, sizeof name, "%016llx",
                  static_cast<unsigned long long>(KeptChecksum(KeptAbsolutePath(fileName))));
    return folder + "/" + name + std::string(suffix);
}

// Eleven bytes are folded in as one word and three single bytes. File names come from this hash as
// well, so changing it orphans existing files besides failing their checksums. Words are read in
// the machine's own byte order, unlike the little-endian fields.
std::uint64_t KeptChecksum(std::string_view bytes) {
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

std::string ReadKeptFile(const std::string& path, std::int64_t limit) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from waiting on a pipe without a writer. The type and size are then taken from the
    // handle, so they belong to the very file that is read.
    const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (handle < 0)
        return {};
    std::string bytes;
    struct stat info {};
    if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_size > limit) {
            ::close(handle);
            ::unlink(path.c_str());
            TLog::Global().Debug("Kept file removed, larger than any of its kind: " + path);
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
        // A file that shrank or failed midway yields just the bytes that arrived; the checksum
        // test in KeptFileFields is what catches the cut.
        bytes.resize(done);
    }
    ::close(handle);
    return bytes;
}

bool WriteKeptFile(const std::string& folder, const std::string& path, const std::string& bytes,
                   const std::function<bool(std::string_view name)>& ours, std::int64_t cap) {
    if (folder.empty())
        return false;
    std::error_code error;
    // The error is not looked at, because a parent that is still missing makes the mkdir below
    // fail.
    fs::create_directories(fs::path(folder).parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    RemoveStaleTemporaryFiles(folder, ours, StaleKeptTemporaryAge);
    // Being beside its target keeps the rename within one folder, so readers find the old file or
    // the new one, never a half-written one. Keeping the target's name as the stem lets stale
    // leftovers be recognised.
    std::string temporary = path + ".XXXXXX";
    const int handle = ::mkstemp(temporary.data());
    if (handle < 0)
        return false;
    bool written = true;
    for (std::size_t done = 0; done < bytes.size() && written;) {
        const ssize_t got = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure, or the loop could go on forever.
        written = got > 0;
        done += written ? static_cast<std::size_t>(got) : 0;
    }
    // close stands first so that it runs even after a failed write; its own failure also means the
    // file is not kept.
    written = ::close(handle) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        TLog::Global().Debug("Not kept: " + path);
        return false;
    }
    // Run after the rename so that the new file counts towards the cap.
    KeepUnderCap(folder, ours, cap);
    return true;
}

// The length field has 32 bits, so text must be shorter than 4 GiB. "abc" becomes 3, 0, 0, 0 and
// its three bytes.
void PutKeptText(std::string& out, std::string_view text) {
    PutKeptField<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

std::string TKeptFieldReader::GetBytes(std::size_t length) {
    // Comparing with what is left, rather than adding length to FAt, cannot overflow however large
    // the length is.
    if (!FOk || Left() < length) {
        FOk = false;
        return {};
    }
    std::string bytes(FBytes.substr(FAt, length));
    FAt += length;
    return bytes;
}

std::string TKeptFieldReader::GetText() {
    const auto length = Get<std::uint32_t>();
    // Tested before any bytes are copied, so a damaged length cannot cause a huge allocation.
    if (length > FMaxText) {
        FOk = false;
        return {};
    }
    return GetBytes(length);
}

std::string KeptFileStart(std::string_view magic, std::uint32_t version, std::uint32_t word) {
    std::string out(magic);
    PutKeptField<std::uint32_t>(out, version);
    PutKeptField<std::uint32_t>(out, word);
    return out;
}

void PutKeptChecksum(std::string& out) {
    // The sum is computed before its own eight bytes are appended. Nothing may follow it, since
    // the reader takes the last eight bytes as the sum.
    PutKeptField<std::uint64_t>(out, KeptChecksum(out));
}

std::optional<TKeptFieldReader> KeptFileFields(std::string_view bytes, std::string_view magic,
                                               std::uint32_t version, std::uint32_t maxText,
                                               std::uint32_t* word) {
    // The size test also keeps the subtraction below from wrapping and the magic from overlapping
    // the checksum.
    if (bytes.size() < magic.size() + 8 || bytes.substr(0, magic.size()) != magic)
        return std::nullopt;
    const std::string_view summed = bytes.substr(0, bytes.size() - 8);
    TKeptFieldReader sum(bytes.substr(summed.size()), 0);
    if (sum.Get<std::uint64_t>() != KeptChecksum(summed))
        return std::nullopt;
    TKeptFieldReader in(summed.substr(magic.size()), maxText);
    if (in.Get<std::uint32_t>() != version)
        return std::nullopt;
    const auto own = in.Get<std::uint32_t>();
    if (word)
        *word = own;
    // Left() excludes the checksum, so it reaches 0 exactly when every field has been read. The
    // reader only views bytes, which must outlive it.
    return in;
}

void PutKeptStamp(std::string& out, const TFileStamp& stamp) {
    for (const std::int64_t field :
         {stamp.Device, stamp.Inode, stamp.Size, stamp.ModifiedNs, stamp.ChangedNs})
        PutKeptField<std::int64_t>(out, field);
}

// Reads in the order PutKeptStamp writes. Input that ends early leaves zeros in the stamp, so the
// caller has to test in.Ok().
TFileStamp GetKeptStamp(TKeptFieldReader& in) {
    TFileStamp stamp;
    for (std::int64_t* field :
         {&stamp.Device, &stamp.Inode, &stamp.Size, &stamp.ModifiedNs, &stamp.ChangedNs})
        *field = in.Get<std::int64_t>();
    return stamp;
}
