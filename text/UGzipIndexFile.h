#pragma once

#include "text/UFileStamp.h"
#include "text/UGzipIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The seek index of a gzip file as it is kept between runs, beside the file's line index:
/// the file's absolute name and stamp (of the stored file: its size is the compressed size),
/// then the index, with a format version and a checksum of every byte.
struct TKeptGzipIndex {
    /// 1: the first format.
    static constexpr std::uint32_t FormatVersion = 1;

    std::string FileName;
    TFileStamp Stamp;
    TGzipIndex Index;
};

/// The bytes of a kept seek index.
std::string SerializeGzipIndex(const TKeptGzipIndex& kept);
/// The kept seek index in bytes, or nothing when they are not a whole, intact, plausible one of
/// this version: points from decoded offset 0 on, rising in both offsets, inside the stored
/// file, no closer than a build puts them, windows no longer than a compressed window can be,
/// and a decoded size no deflate stream of the stored size could exceed. Safe on any bytes.
std::optional<TKeptGzipIndex> ParseGzipIndex(std::string_view bytes);

/// The largest kept seek index of a stored file of storedSize bytes.
std::int64_t MaxGzipIndexFileSize(std::int64_t storedSize);
