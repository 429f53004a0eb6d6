/*
 * Turns what stat or fstat reports into a stamp and names the difference between two stamps. Both
 * lookups go through ContentStamp, which may swap the size on disk for the decoded one; OfStatus
 * keeps the size on disk. ClassifyChange compares the two stamps without touching the file.
 */
#include "text/UFileStamp.h"

#include "text/UCompressedFile.h"

#include <sys/stat.h>

namespace {

// A compressed file this run has read is stamped with the size of its content.
TFileStamp ContentStamp(const struct stat& info) {
    TFileStamp stamp = TFileStamp::OfStatus(info);
    // The lookup needs the stamp with its on-disk size, so it comes before Size is overwritten.
    if (const std::optional<std::int64_t> decoded = KnownDecodedSize(stamp))
        stamp.Size = *decoded;
    return stamp;
}

} // namespace

TFileStamp TFileStamp::OfStatus(const struct stat& info) {
    // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
    return {static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_dev),
            static_cast<std::int64_t>(info.st_ino),
            static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

TFileStamp TFileStamp::Of(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return {};
    return ContentStamp(info);
}

TFileStamp TFileStamp::OfDescriptor(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        return {};
    return ContentStamp(info);
}

TFileChange ClassifyChange(const TFileStamp& before, const TFileStamp& now) {
    if (!now.Exists())
        return before.Exists() ? TFileChange::Gone : TFileChange::None;
    if (!before.Exists())
        return TFileChange::Back;
    // Tested before the sizes, which tell of growth or truncation only within one file.
    if (!now.SameFile(before))
        return TFileChange::Replaced;
    if (now.Size > before.Size)
        return TFileChange::Grown;
    if (now.Size < before.Size)
        return TFileChange::Shrunk;
    // Sizes are equal here; a chmod moves ctime too, so it also gives Rewritten.
    if (now.ModifiedNs != before.ModifiedNs || now.ChangedNs != before.ChangedNs)
        return TFileChange::Rewritten;
    return TFileChange::None;
}
