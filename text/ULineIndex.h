#pragma once

#include "text/UFileAccess.h"
#include "text/UFileStamp.h"
#include "text/ULineEnds.h"
#include "text/ULineTime.h"
#include "text/UTimeline.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

/// Where a file's line starts lie: a sparse index of line-start byte offsets made by one scan
/// of the file, answering for any line where it starts and for any byte which line holds it.
///
/// Units and bases: offsets and sizes are bytes of the file, 0-based; line numbers are
/// 1-based. Line 1 starts at offset 0 (a byte-order mark belongs to it); every other line
/// starts right after the terminator of the line before it (after the LF of CR LF).
///
/// Lines are the lines TBlockTextReader hands out for the file, by the same rule and the same
/// encoding choice (DetectEncodingName): a line ends at CR, LF or CR LF, found as bytes in
/// UTF-8 and any 8-bit text and as 16-bit units at even offsets in UTF-16; a last line without
/// terminator counts; a terminator at the end adds no line; a byte-order mark alone is no
/// line; the odd last byte of a UTF-16 file is no text. A line the reader cuts at
/// MaxLineLength is still one line here.
///
/// Checkpoints: the offset of a line start is kept at line 1, then at least every
/// CheckpointLines lines and at the first line start CheckpointBytes or more after the last
/// checkpoint. A query reads at most CheckpointBytes of the file (plus one unit) from the
/// checkpoint before it; a file of 10 GiB of 100-byte lines has about 52,000 checkpoints
/// (800 KiB).
///
/// An index is immutable and may be queried from any thread. It may cover only a prefix of
/// the file (a snapshot of a scan still running, see Complete()); queries then answer for the
/// lines that start in that prefix. Queries read the file through the handle the scan opened
/// and raise EFileReadError when that read fails or finds the file shorter.
class TLineIndex {
public:
    /// Lines between two checkpoints, at most.
    static constexpr std::int64_t CheckpointLines = 2048;
    /// Bytes from a checkpoint to the line starts after it that are not checkpoints, below.
    static constexpr std::int64_t CheckpointBytes = std::int64_t{1} << 20;

    /// Bytes of the file recorded at each sampled place.
    static constexpr std::size_t SampleLength = 64;
    /// Sampled places: the file's start, places spread evenly over its bytes, and its last
    /// bytes (where an append or a rewrite of the end shows first).
    static constexpr std::size_t SampleCount = 16;

    /// A line start kept by the index.
    struct TCheckpoint {
        std::int64_t Line = 1;   ///< 1-based line number
        std::int64_t Offset = 0; ///< byte offset where that line starts
        bool operator==(const TCheckpoint&) const = default;
    };
    /// Bytes kept of the first place that is not UTF-8 (TNonUtf8::Bytes).
    static constexpr std::size_t NonUtf8BytesKept = 16;
    /// Where the scan found that a file whose first bytes read as UTF-8 (no byte-order mark,
    /// no zero bytes of UTF-16, no encoding chosen, and its first EncodingHeadSize bytes UTF-8)
    /// is not UTF-8 further on.
    struct TNonUtf8 {
        std::int64_t Offset = -1; ///< 0-based byte offset of the first byte that is not; -1: none
        std::int64_t Line = 0;    ///< the 1-based line that holds it; 0 with none
        std::string Bytes;        ///< the file's bytes from Offset on, at most NonUtf8BytesKept
        bool operator==(const TNonUtf8&) const = default;
    };
    /// Bytes of the file as the scan found them at a place (0-based byte offset).
    struct TSample {
        std::int64_t Offset = 0;
        std::string Bytes; ///< at most SampleLength
        bool operator==(const TSample&) const = default;
    };

    const std::string& FileName() const { return FFileName; }
    /// The encoding the lines were found in (DetectEncodingName's at the scan's start), or the
    /// legacy encoding that the scan found the file in (EncodingFoundByScan).
    const std::string& EncodingName() const { return FEncodingName; }
    /// Where the text stops being UTF-8 (complete indexes only; Offset -1 when it does not, or
    /// when it was not looked for: another encoding, or one chosen for the file).
    const TNonUtf8& NonUtf8() const { return FNonUtf8; }
    /// Whether EncodingName() is a legacy encoding that the detector named from the bytes
    /// around the places that are not UTF-8 (EncodingOfNonUtf8Sample), rather than the one the
    /// file's first bytes tell: UTF-8. DetectEncodingName gives it from then on
    /// (KeepFoundEncoding).
    bool EncodingFoundByScan() const;
    TLineUnit Unit() const { return FUnit; }
    /// The file's size in bytes when the scan opened it.
    std::int64_t FileSize() const { return FFileSize; }
    /// Bytes [0, IndexedBytes()) are indexed; FileSize() once complete.
    std::int64_t IndexedBytes() const { return FIndexedBytes; }
    /// Whether the whole file (as of FileSize()) is indexed.
    bool Complete() const { return FComplete; }
    /// The file's stamp taken when the scan opened it (all -1 when it could not be taken).
    const TFileStamp& Stamp() const { return FStamp; }

    /// Complete: the exact number of lines. A prefix: the number of lines that start in it
    /// (the last of them may go on past it).
    std::int64_t LineCount() const { return FLineCount; }
    /// Length in bytes of the longest line, its terminator included (for a prefix: of the
    /// lines seen so far, the last one as far as it is indexed).
    std::int64_t LongestLine() const { return FLongestLine; }
    /// Byte offset where line (1-based) starts, or -1 when line is below 1 or above
    /// LineCount(). O(log n) plus at most CheckpointBytes read.
    std::int64_t LineStartOffset(std::int64_t line) const;
    /// The 1-based line that holds the byte at offset (a terminator belongs to the line it
    /// ends), or -1 when offset lies outside [0, IndexedBytes()) or the file has no lines.
    /// O(log n) plus at most CheckpointBytes read.
    std::int64_t LineOfOffset(std::int64_t offset) const;

    /// The kept line starts, in order; the first is line 1 at offset 0.
    const std::vector<TCheckpoint>& Checkpoints() const { return FCheckpoints; }
    /// The file's bytes at a few places as the scan began (TakeSamples).
    const std::vector<TSample>& Samples() const { return FSamples; }
    /// The places sampled in a file of size bytes, rising.
    static std::vector<std::int64_t> SampleOffsets(std::int64_t size);
    /// The file's bytes at the places sampled in a file of its size; in a compressed file the
    /// places between the first and the last move back to where reads decode nothing before
    /// them (TCompressedSource::CheapReadPlaceBefore), fewer where two would meet.
    static std::vector<TSample> TakeSamples(const TReadOnlyFile& file);

    /// Whether file (open now) still holds what this index describes as far as can be told
    /// without reading it all: as long at least, the same encoding, the same bytes at every
    /// sampled place, and a line end still right before the last checkpoint below FileSize()
    /// and right before ContinueFrom() (where a scan that continues the index starts). A file
    /// rewritten otherwise fails it unless the rewrite keeps all of these; see the README on
    /// what it cannot see. Raises EFileReadError when a read fails.
    bool Describes(const TReadOnlyFile& file) const;
    /// The last checkpoint whose offset lies below FileSize() (line 1 for a file of no lines):
    /// a line start in any file that only grew from this one.
    const TCheckpoint& LastCheckpointInside() const;
    /// Where a scan that continues a complete index of a file that has grown starts: a line
    /// start (Line its 1-based number, Offset its byte offset) that no bytes appended can move,
    /// and after which only the appended bytes and the last line are read. The start of the
    /// file's last line when it has no terminator; the end of the text when it ends with LF
    /// (Line one past LineCount()); else (a lone CR at the end may become the first half of a
    /// CR LF) LastCheckpointInside(), as also for an index kept without it.
    TCheckpoint ContinueFrom() const;
    /// Memory held by the index, in bytes (about 16 per checkpoint).
    std::size_t MemoryBytes() const;

    /// Whether the scan counted the lines over time (TLineIndexScan::SetTimesCounted).
    bool TimesCounted() const { return FTimesCounted; }
    /// The parser the lines' times were read with: the format recognised from the file's
    /// first lines before the scan (None when they write no time), with the modification time
    /// (milliseconds since 1970) that gives syslog lines their year.
    TLineTimeParser TimeParser() const { return TLineTimeParser(FTimeFormat, FTimeModified); }
    TTimeFormat TimeFormat() const { return FTimeFormat; }
    std::int64_t TimeModified() const { return FTimeModified; }
    /// The lines that start in the indexed bytes counted over time (each line's own time or
    /// that of the line above, its level; lines before the first time not counted); null when
    /// the times were not counted. Empty when the lines write no time in TimeFormat().
    const std::shared_ptr<const TTimeline>& Timeline() const { return FTimeline; }
    /// The lines before ContinueFrom().Line counted so (all of them when it is one past the
    /// last line), from which a scan that continues the index goes on; null when not known
    /// (times not counted, or ContinueFrom() is a checkpoint before the last line): such an
    /// index is scanned anew when times are counted.
    const std::shared_ptr<const TTimeline>& ContinueTimeline() const { return FContinueTimeline; }

    /// A scan that continued an index over at most this many bytes keeps them (BytesRead).
    static constexpr std::int64_t BytesReadKept = std::int64_t{1} << 20;
    /// The file's bytes from BytesReadOffset() (0-based) on as the scan that made this index
    /// read them: those of a scan that continued an index over at most BytesReadKept bytes
    /// (the lines a followed file appended), so that a view shows them without reading them
    /// once more; empty for any other index.
    std::string_view BytesRead() const {
        return FBytesRead ? std::string_view(*FBytesRead) : std::string_view();
    }
    std::int64_t BytesReadOffset() const { return FBytesReadOffset; }

private:
    friend class TLineIndexScan;
    friend class TLineIndexStore;
    class TTimelineJoin;
    // Where the text ends: IndexedBytes() less an odd last byte of UTF-16.
    std::int64_t TextEnd() const;

    std::string FFileName;
    std::string FEncodingName;
    TNonUtf8 FNonUtf8;
    TLineUnit FUnit = TLineUnit::Byte;
    std::int64_t FFileSize = 0;
    TFileStamp FStamp;
    std::int64_t FIndexedBytes = 0;
    std::int64_t FTextStart = 0; // after a byte-order mark
    bool FComplete = false;
    std::int64_t FLineCount = 0;
    std::int64_t FLongestLine = 0;
    std::vector<TCheckpoint> FCheckpoints;
    // What ContinueFrom answers when it is not LastCheckpointInside(); Line 0 when it is.
    TCheckpoint FContinueFrom{0, 0};
    std::vector<TSample> FSamples;
    bool FTimesCounted = false;
    TTimeFormat FTimeFormat = TTimeFormat::None;
    std::int64_t FTimeModified = 0;
    std::shared_ptr<const TTimeline> FTimeline;
    std::shared_ptr<const TTimeline> FContinueTimeline;
    // The file as the scan opened it; queries read through it.
    std::shared_ptr<const TReadOnlyFile> FFile;
    std::shared_ptr<const std::string> FBytesRead;
    std::int64_t FBytesReadOffset = 0;
};

/// The first line start (as TLineIndex finds them: right after a terminator) at or after
/// offset and below to, or -1 when there is none. offset and to are byte offsets (0-based) at
/// unit boundaries, with LineUnitSize(unit) <= offset <= to; to is taken as at most the end of
/// the file's text. Reads from the unit before offset on, a few KiB for lines of usual length.
/// Raises EFileReadError.
std::int64_t FirstLineStartIn(const TReadOnlyFile& file, TLineUnit unit, std::int64_t offset,
                              std::int64_t to);

class TLineIndexStore;
class TTimelineJoin;
class TUtf8Join;

/// Builds the line index of one file on worker threads that it owns: the file is cut into
/// pieces of SegmentSize bytes, which the workers scan in order, each piece on its own, and
/// the pieces are joined as soon as those before them are done. So the index of the part done
/// so far (Snapshot) grows from the start of the file while the scan runs.
///
/// Callbacks run on the scan's threads, one at a time, never after Cancel() has returned:
/// Progress(bytes done, bytes in all) after each piece, then exactly one of Done(the complete
/// index) or Failed(message naming the file), unless the scan was cancelled. A cancelled or
/// failed scan hands out no index but the snapshots taken before.
///
/// With a store, a kept index that fits the file is used at once (Done without Progress), one
/// of a file that has grown is continued, and a new complete index is kept (before Done).
/// The file is opened, and the store looked in, on the scan's own thread: Start returns at once.
///
/// The index's stamp is that of the file the scan read (fstat of its descriptor, not stat of
/// the path, which may name another file by then), taken before the scan and compared after
/// it. When they differ nothing is kept in the store; the index handed out keeps the stamp
/// taken before only when the file merely grew (so it can be continued, after Describes), and
/// else stamps as no file (all -1): it is never taken as the file's current index again.
///
/// A file whose first bytes alone told UTF-8 (ChecksUtf8) is checked for UTF-8 as it is
/// scanned (TUtf8Validity, at almost no cost for ASCII): its complete index says where it
/// stops being UTF-8 and the legacy encoding the bytes there are in (NonUtf8,
/// EncodingFoundByScan), which DetectEncodingName gives from then on (KeepFoundEncodingOf).
///
/// Errors: a file that cannot be opened, a failed read and a file that shrinks during the
/// scan end it with Failed. The size is taken at the start: bytes appended during the scan
/// are not indexed.
class TLineIndexScan {
public:
    /// Bytes of the file in one piece of work.
    static constexpr std::int64_t SegmentSize = std::int64_t{16} << 20;
    /// Bytes read at a time by a worker.
    static constexpr std::size_t PageSize = std::size_t{256} << 10;

    struct TCallbacks {
        std::function<void(std::int64_t bytesDone, std::int64_t bytesTotal)> Progress;
        std::function<void(std::shared_ptr<const TLineIndex> index)> Done;
        std::function<void(const std::string& message)> Failed;
    };

    /// threads 0: one per processor (at least 1, at most 4; at most 8 when times are
    /// counted). store: where indexes are kept
    /// between runs, or null.
    TLineIndexScan(std::string fileName, TCallbacks callbacks, int threads = 0,
                   std::shared_ptr<const TLineIndexStore> store = nullptr);
    /// Cancels the scan and waits for its workers.
    ~TLineIndexScan();
    TLineIndexScan(const TLineIndexScan&) = delete;
    TLineIndexScan& operator=(const TLineIndexScan&) = delete;

    /// Runs opened on the scan's thread once the file is open, before its stamp is taken or
    /// anything read: a test changes the file there. Call before Start.
    void SetOpenedHook(std::function<void()> opened) { FOpened = std::move(opened); }

    /// Counts the lines over time as they are scanned (TLineIndex::Timeline): the time format is
    /// recognised from the file's first lines before the scan, and each line's first
    /// LineHeadUnits units are read for its time and level. Off by default. With it, a kept or
    /// earlier index without times (or whose timeline cannot be continued) is not used: the
    /// file is scanned anew. An index continued that counted them goes on counting them
    /// whatever this says. Call before Start.
    void SetTimesCounted(bool counted) { FCountTimes = counted; }
    /// Whether an index continued from an earlier one (StartFrom) is kept in the store; on by
    /// default. An index scanned from the start always is. Call before Start.
    void SetContinuedKept(bool kept) { FKeepContinued = kept; }

    /// Starts the scan; returns at once. Call once.
    void Start();
    /// Continues a complete index of the same file that has grown since (same bytes up to its
    /// FileSize()): only the bytes from its ContinueFrom() on are scanned, and checkpoints
    /// follow on from its last one as one scan of the whole file would place them.
    /// Call instead of Start(); the store, if any, is not looked in. An index of another file
    /// (device and inode), or one that no longer Describes the file (shorter, rewritten: its
    /// samples or its last line end differ), is not continued: the file is scanned from its
    /// start.
    void StartFrom(std::shared_ptr<const TLineIndex> earlier);
    /// Stops the workers at their next page; returns without waiting for them. No callback
    /// runs after it returns.
    void Cancel();
    /// Waits until the workers have ended (done, failed or cancelled).
    void Wait();

    /// The index of the part of the file done so far, or null before the first piece is
    /// joined. Complete() once the scan is done.
    std::shared_ptr<const TLineIndex> Snapshot() const;
    /// Bytes scanned so far and bytes to scan (from where the scan started).
    std::int64_t BytesDone() const { return FBytesDone.load(); }
    std::int64_t BytesTotal() const { return FBytesTotal; }

    /// Scans the file (or finds it kept in store) and returns its complete index; raises the
    /// file's EFileError on failure.
    static std::shared_ptr<const TLineIndex>
    Build(const std::string& fileName, int threads = 0,
          std::shared_ptr<const TLineIndexStore> store = nullptr, bool countTimes = false);

private:
    struct TSegment;
    void Run(std::shared_ptr<const TLineIndex> earlier);
    void Prepare(const std::shared_ptr<const TLineIndex>& earlier);
    void Finish(std::shared_ptr<const TLineIndex> complete);
    void Work();
    void ScanSegment(TSegment& segment, std::vector<char>& page);
    template <typename TVisit>
    void ScanPages(TSegment& segment, std::vector<char>& page, TVisit& visit);
    void JoinDoneSegments();
    void Fail(std::exception_ptr error);
    std::shared_ptr<const TLineIndex> MakeIndex(bool complete) const;
    std::shared_ptr<const TLineIndex>
    WithNonUtf8Found(std::shared_ptr<const TLineIndex> complete) const;

    std::string FFileName;
    TCallbacks FCallbacks;
    std::function<void()> FOpened;
    int FThreads = 1;
    std::shared_ptr<const TLineIndexStore> FStore;
    // Runs the scan and owns the other workers.
    std::thread FCoordinator;
    // A kept index that fits the file: no scan.
    std::shared_ptr<const TLineIndex> FKept;

    // Fixed when the scan starts.
    std::shared_ptr<const TReadOnlyFile> FFile;
    TFileStamp FStamp;
    std::string FEncodingName;
    // What an index continued found, or the joined segments' UTF-8 check when the text is
    // checked (FUtf8: the file's head is UTF-8 of its own and nothing was found before).
    TLineIndex::TNonUtf8 FNonUtf8;
    std::unique_ptr<TUtf8Join> FUtf8;
    TLineUnit FUnit = TLineUnit::Byte;
    std::int64_t FTextStart = 0;  // after a byte-order mark
    std::int64_t FTextEnd = 0;    // the size, less an odd last byte of UTF-16
    std::int64_t FScanStart = 0;  // where the first piece starts
    std::int64_t FBytesTotal = 0; // FTextEnd - FScanStart
    std::vector<TLineIndex::TSample> FSamples;
    // The bytes scanned, when they are kept (TLineIndex::BytesRead); each page is copied in
    // by the worker that read it.
    std::shared_ptr<std::string> FBytesRead;
    bool FCountTimes = false;
    bool FKeepContinued = true;
    bool FContinued = false; // from an earlier index
    TLineTimeParser FTimeParser;
    std::int64_t FTimeModified = 0;
    std::vector<std::unique_ptr<TSegment>> FSegments;
    std::atomic<std::size_t> FNextSegment{0};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FCancelled{false};
    std::atomic<std::int64_t> FBytesDone{0};

    // The joined prefix, under FMutex.
    mutable std::mutex FMutex;
    std::size_t FJoined = 0;
    std::int64_t FTerminators = 0;   // terminators in the joined prefix
    std::int64_t FOpenLineStart = 0; // start of the line the prefix ends in
    bool FEndsWithLineFeed = false;  // the prefix's last unit is LF
    std::int64_t FLongestLine = 0;
    std::vector<TLineIndex::TCheckpoint> FCheckpoints;
    std::unique_ptr<TTimelineJoin> FTimes;             // when times are counted
    std::shared_ptr<const TTimeline> FEarlierTimeline; // of the index continued
    bool FFinished = false;
    bool FFailed = false;
    std::exception_ptr FError;
    mutable std::shared_ptr<const TLineIndex> FSnapshot;
    mutable std::size_t FSnapshotJoined = 0;
    // Callbacks run under this lock; Cancel takes it, so none runs after Cancel returns.
    // A callback may itself call Cancel.
    std::recursive_mutex FCallbackMutex;
};
