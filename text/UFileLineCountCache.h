#pragma once

#include "text/UTxtFileLineCounter.h"

#include <cstdint>
#include <string>

/// What tells that a file changed: its last-modification time at full (nanosecond)
/// resolution, its size in bytes, and the device and inode it lives on (a file replaced by a
/// rename is another file, whatever its time and size); a missing file stamps as all -1.
/// Only compared for equality.
struct TFileStamp {
    std::int64_t ModifiedNs = -1; ///< nanoseconds since the epoch
    std::int64_t Size = -1;       ///< bytes
    std::int64_t Device = -1;
    std::int64_t Inode = -1;

    bool operator==(const TFileStamp&) const = default;

    /// The stamp of the file now.
    static TFileStamp Of(const std::string& fileName);
};

/// Remembers the line count of every file counted during the run, keyed by the file name
/// exactly as given (two spellings of one path are two entries), and counts again only when
/// the file's stamp changed. Results are owned by the cache and stay valid until the program
/// ends, also after a later count of the same file replaced them. No lock: one thread only.
class TFileLineCountCache {
public:
    /// The stored result when the file's stamp is the one taken before its last count;
    /// otherwise counts the file (CountFileLines) and stores the result with the stamp taken
    /// just before that count. Errors of the count propagate and leave the cache unchanged.
    static const TCountLineResult& GetLineCount(const std::string& fileName);
};
