#pragma once

#include "text/UKeptFile.h"
#include "text/ULineIndex.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

/// Keeps complete line indexes between runs: one file per indexed file in a cache folder,
/// named after the indexed file's absolute path, written whole to a temporary file and renamed
/// into place, with a format version and a checksum of every byte.
///
/// A kept index is used again only for the same file: the same path, device and inode (of the
/// file opened, not of what the path names a moment later), and the file still as the index
/// Describes it (the bytes at its sampled places, its encoding, its last line end); besides,
/// either the same size, modification and change times (nanoseconds): the file is as it was;
/// or a larger size: the file only grew, and the kept index covers its earlier bytes (continue
/// it with TLineIndexScan::StartFrom). Anything else (a shrunk, replaced or rewritten file; a
/// corrupt, cut, foreign, implausible or older-version index file) is not used; it is
/// replaced when the file is indexed again. An index file larger than any index of the file
/// could be (MaxIndexFileSize) is removed unread. A kept index that fits and found the file
/// in a legacy encoding past its first bytes tells DetectEncodingName so (KeepFoundEncodingOf).
///
/// The folder is kept under SizeCap bytes of index files, the temporary ones of writes under
/// way counted too: after each write the oldest are removed first, and temporary files that a
/// write killed midway left (older than a minute) go. Failures to read or write the folder are
/// never errors: nothing is kept. Sizes are bytes. Methods may be called from any thread; each
/// call works on its own.
class TLineIndexStore {
public:
    static constexpr std::int64_t SizeCap = std::int64_t{256} << 20;
    /// 4: where the text stops being UTF-8 (TLineIndex::NonUtf8) after the samples, the
    /// encoding being the one found there; 3: the lines counted over time
    /// (TLineIndex::Timeline) after the samples; 2 had the change time and samples spread
    /// over the bytes. Files of other versions are not read
    /// (the file is indexed again). The word after the version holds, when not 0, where a
    /// continuing scan starts (TLineIndex::ContinueFrom), as one more than its distance in
    /// bytes from the last checkpoint; 0 continues from that checkpoint.
    static constexpr std::uint32_t FormatVersion = 4;
    /// Bytes recorded at each checked place.
    static constexpr std::size_t SampleLength = TLineIndex::SampleLength;
    /// Checked places (see TLineIndex::SampleOffsets).
    static constexpr std::size_t SampleCount = TLineIndex::SampleCount;
    /// Temporary files of a write older than this (in seconds) were left by a write that was
    /// killed midway; the next write removes them.
    static constexpr long long StaleTemporaryAge = StaleKeptTemporaryAge;
    /// Ending of the names of index files in the folder.
    static constexpr const char* FileSuffix = ".qlidx";
    /// Ending of the names of the seek indexes of compressed files, kept beside their line
    /// indexes and under the same cap.
    static constexpr const char* SeekFileSuffix = ".qlseek";

    /// A store in folder (created when an index is first kept, mode 0700).
    explicit TLineIndexStore(std::string folder);

    /// $XDG_CACHE_HOME/Quillory when that variable holds an absolute path, else
    /// $HOME/.cache/Quillory; empty when neither is known.
    static std::string DefaultFolder();

    const std::string& Folder() const { return FFolder; }
    /// The index file that keeps the index of fileName.
    std::string PathFor(const std::string& fileName) const;
    /// The file beside it, in the default folder, whose name ends in suffix instead (the seek
    /// index, the decoded text of a compressed file); "" when there is no default folder.
    static std::string KeptPathFor(const std::string& fileName, const char* suffix);

    /// What Find tells about a kept index.
    enum class TFit {
        None,  ///< nothing usable is kept
        Same,  ///< the complete index of the file as it is now
        Grown, ///< the complete index of the file's earlier bytes; it has grown since
    };
    struct TFound {
        TFit Fit = TFit::None;
        std::shared_ptr<const TLineIndex> Index; ///< null with None
    };
    /// The kept index of fileName, when it fits the file (see the class).
    TFound Find(const std::string& fileName) const;

    /// Keeps a complete index (with the stamp the scan took); replaces what was kept for the
    /// file. Returns whether it was written.
    bool Keep(const TLineIndex& index) const;

    /// An index file's content as Keep writes it, and back: Parse returns nothing for bytes
    /// that are not a whole, intact, plausible index file of this version. Exposed for tests;
    /// the second form writes any content, so that a test can craft one.
    static std::string Serialize(const TLineIndex& index);
    struct TParsed;
    static std::string Serialize(const TParsed& parsed);
    static std::optional<TParsed> Parse(std::string_view bytes);
    /// The checksum that ends an index file, of the bytes before it.
    static std::uint64_t Checksum(std::string_view bytes);
    /// The largest index file that an index of a file of fileSize bytes makes (one
    /// checkpoint per line at most), and never above SizeCap.
    static std::int64_t MaxIndexFileSize(std::int64_t fileSize);

    /// The bytes of a kept file when it is no larger than limit (ReadKeptFile of the kept
    /// files).
    static std::string ReadKeptFile(const std::string& path, std::int64_t limit);
    /// Writes a kept file of the folder whole (a temporary file renamed into place), then keeps
    /// the folder's indexes and seek indexes under SizeCap. Returns whether it was written.
    bool WriteKeptFile(const std::string& path, const std::string& bytes) const;

private:
    std::string FFolder;
};

/// An index file's content.
struct TLineIndexStore::TParsed {
    std::string FileName;
    std::string EncodingName;
    TFileStamp Stamp;
    std::int64_t TextStart = 0;
    std::int64_t LineCount = 0;
    std::int64_t LongestLine = 0;
    std::vector<TLineIndex::TCheckpoint> Checkpoints;
    /// The byte offset of TLineIndex::ContinueFrom(); -1 when not kept (a continuing scan then
    /// starts at the last checkpoint).
    std::int64_t ContinueOffset = -1;
    using TSample = TLineIndex::TSample;
    std::vector<TSample> Samples;
    /// TLineIndex::NonUtf8().
    TLineIndex::TNonUtf8 NonUtf8;
    /// TLineIndex::TimesCounted(); when false the fields below are their defaults.
    bool TimesCounted = false;
    TTimeFormat TimeFormat = TTimeFormat::None;
    std::int64_t TimeModified = 0;
    /// TLineIndex::Timeline() and ContinueTimeline() (nothing: not kept).
    std::optional<TTimeline> Timeline;
    std::optional<TTimeline> ContinueTimeline;
};
