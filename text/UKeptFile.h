#pragma once

#include "text/UFileStamp.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// What the files kept between runs in the cache folder share (the line indexes, the view
/// states): one file per file looked at, named from its absolute path and an ending of the
/// kind; little-endian fields ended by a checksum; written whole to a temporary file and
/// renamed into place; read only up to a bound; the kind's files kept under a cap of bytes.
/// Failures are never errors: nothing is kept, or nothing is read. Sizes are bytes.

/// The absolute, normalised form of a path (the path itself when that cannot be made).
std::string KeptAbsolutePath(const std::string& fileName);
/// The file in folder that keeps what belongs to fileName: a hash of its absolute path, then
/// suffix.
std::string KeptFilePath(const std::string& folder, const std::string& fileName,
                         std::string_view suffix);
/// FNV-1a, 64 bits, eight bytes at a time folded in: a guard against damage, not against an
/// attacker (the folder is the user's own).
std::uint64_t KeptChecksum(std::string_view bytes);

/// The kept file's bytes when it is a regular file no larger than limit; a larger one is no
/// file of ours and is removed unread. Nothing for a missing or unreadable file.
std::string ReadKeptFile(const std::string& path, std::int64_t limit);
/// Writes bytes to path (in folder, created 0700 when missing) through a temporary file
/// renamed over it, after removing temporary files that killed writes of the kind (ours, by
/// the name of the file they were to become) left; then keeps the kind's files under cap
/// bytes, the oldest removed first. Returns whether it was written.
bool WriteKeptFile(const std::string& folder, const std::string& path, const std::string& bytes,
                   const std::function<bool(std::string_view name)>& ours, std::int64_t cap);
/// Temporary files of a write older than this (in seconds) were left by a write that was
/// killed midway; the next write removes them.
inline constexpr long long StaleKeptTemporaryAge = 60;

/// Little-endian fixed-size fields, and texts as a 32-bit length and their bytes.
template <typename T> void PutKeptField(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out += static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF);
}
void PutKeptText(std::string& out, std::string_view text);

/// Reads the fields PutKeptField and PutKeptText write, failing (Ok() false) at the first that
/// is not there or a text longer than maxText; once failed every field reads as zero or empty.
class TKeptFieldReader {
public:
    TKeptFieldReader(std::string_view bytes, std::uint32_t maxText)
        : FBytes(bytes), FMaxText(maxText) {}
    bool Ok() const { return FOk; }
    std::size_t Left() const { return FBytes.size() - FAt; }

    template <typename T> T Get() {
        if (!FOk || Left() < sizeof(T)) {
            FOk = false;
            return T{};
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(FBytes[FAt + i]))
                     << (8 * i);
        FAt += sizeof(T);
        return static_cast<T>(value);
    }
    std::string GetBytes(std::size_t length);
    std::string GetText();

private:
    std::string_view FBytes;
    std::uint32_t FMaxText;
    std::size_t FAt = 0;
    bool FOk = true;
};

/// The start of a kept file: its magic, its format version and a word of the kind's own
/// (0 when it has no use for it).
std::string KeptFileStart(std::string_view magic, std::uint32_t version, std::uint32_t word = 0);
/// Ends out (made from KeptFileStart) with the checksum of its bytes.
void PutKeptChecksum(std::string& out);
/// The fields of a kept file after its start, when it starts with the magic and the version
/// and ends in the checksum of the bytes before it; nullopt otherwise. *word (when asked
/// for): the start's word of the kind's own.
std::optional<TKeptFieldReader> KeptFileFields(std::string_view bytes, std::string_view magic,
                                               std::uint32_t version, std::uint32_t maxText,
                                               std::uint32_t* word = nullptr);
/// A file stamp as five 64-bit fields (device, inode, size, modification, change time).
void PutKeptStamp(std::string& out, const TFileStamp& stamp);
TFileStamp GetKeptStamp(TKeptFieldReader& in);
