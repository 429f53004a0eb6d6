#pragma once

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
