#pragma once

#include <cstdint>
#include <string>

struct stat;

/// What tells that a file changed: its last-modification time at full (nanosecond)
/// resolution, its size in bytes, the device and inode it lives on (a file replaced by a
/// rename is another file, whatever its time and size), and its status-change time (ctime),
/// which every write moves on and no program can set back, so that an edit whose
/// modification time was put back (touch -d) still shows. A path that names nothing, or cannot
/// be looked at, stamps as all -1 (Exists() false).
///
/// This is the project's one file identity: kept indexes, the count cache, the window loader,
/// the searches and the watcher of a followed file all compare stamps, and SameFile is the
/// one "is it still the file we read" test.
struct TFileStamp {
    std::int64_t ModifiedNs = -1; ///< nanoseconds since the epoch
    std::int64_t Size = -1;       ///< bytes
    std::int64_t Device = -1;
    std::int64_t Inode = -1;
    std::int64_t ChangedNs = -1; ///< status-change time, nanoseconds since the epoch

    bool operator==(const TFileStamp&) const = default;

    /// The path named a file when the stamp was taken.
    bool Exists() const { return Inode >= 0; }
    /// Both stamps are of one existing file (device and inode), whatever its size and time.
    bool SameFile(const TFileStamp& other) const {
        return Exists() && other.Exists() && Device == other.Device && Inode == other.Inode;
    }

    /// The stamp of the file a path names now (stat, following links). For a compressed file
    /// this run has read (see TReadOnlyFile) Size is that of the decoded content.
    static TFileStamp Of(const std::string& fileName);
    /// The stamp of the file an open descriptor reads (fstat): the file read, not the one the
    /// path names by now.
    static TFileStamp OfDescriptor(int descriptor);
    /// The stamp of what stat or fstat told: Size is the size on disk.
    static TFileStamp OfStatus(const struct stat& info);
};

/// How a file changed between two stamps of its path.
enum class TFileChange {
    None,      ///< the same file, same size, same time
    Grown,     ///< the same file, longer: bytes were appended
    Shrunk,    ///< the same file, shorter: truncated
    Rewritten, ///< the same file and size, a new modification or change time: written over in
               ///< place
    Replaced,  ///< the path names another file now (a new inode: rotated, or saved anew)
    Gone,      ///< the path names nothing any more
    Back,      ///< the path names a file again after it was gone
};

/// The change from one stamp of a path to the next.
TFileChange ClassifyChange(const TFileStamp& before, const TFileStamp& now);
