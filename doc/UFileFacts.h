#pragma once

#include "text/ULineIndexStore.h"
#include "text/UViewStateStore.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct TCountLineResult;

/// What the window and the command line tell and choose alike about a file: the tail buffer
/// sizes, the file information line, and when a kept line index serves a read. Plain C++:
/// the command-line program links no Qt.

/// One size of the tail buffer, by the name the "Buffer Size" list and `tail --buffer` use.
struct TTailBufferSize {
    const char* Name;
    std::int32_t Bytes;
};
/// The tail buffer sizes in the list's order; the first is the default.
inline constexpr TTailBufferSize TailBufferSizes[] = {
    {"1M", 0x100000}, {"10M", 0xA00000}, {"100M", 0x6400000}};
/// The bytes of a size named as in TailBufferSizes; nullopt for any other name.
std::optional<std::int32_t> TailBufferBytes(std::string_view name);
/// The bytes of the size at a 0-based place of the list; the default for any other place.
std::int32_t TailBufferBytesAt(int index);

/// The file information line: "File: NAME, Size: SIZE, Total Lines: COUNT", then
/// " (estimated)" when the count is. NAME is the path as shown; it starts at byte
/// FileInfoNameStart of the line (a long one may be elided there).
std::string FileInfoLine(const std::string& shownName, const std::string& sizeText,
                         const TCountLineResult& count);
inline constexpr std::size_t FileInfoNameStart = 6; // after "File: "

/// What follows the file information line for a compressed file this run has opened: its
/// format and both sizes ("gzip, 168.910 MB → 1.100 GB", sizes as FormatFileSizeText writes
/// them), then ", " and the note of damaged data when it is (TCompressedSource::DamageNote);
/// "" for any other file. Reads nothing but the file's status.
std::string CompressedFileText(const std::string& path);

/// For a compressed file this run has opened whose data is damaged: "FILE: " and the note
/// (TCompressedSource::DamageNote), the message a command ends with (exit status 2, as zcat
/// ends); "" for any other file.
std::string CompressedDamageMessage(const std::string& path);

/// Where line indexes are kept between runs: the user's cache folder.
std::shared_ptr<const TLineIndexStore> KeptIndexStore();
/// Where files' filter rules and marks are kept between runs: the same folder.
std::shared_ptr<const TViewStateStore> KeptViewStateStore();
/// The kept index of the file when it answers for the file as it is now (unchanged since it
/// was kept), for a read to start from; null otherwise. An index of a file that has grown
/// since is continued by a scan instead (TLineIndexScan), never read from as it is.
std::shared_ptr<const TLineIndex> KeptIndexOfUnchangedFile(const std::string& path);
