#pragma once

#include "doc/ULineSource.h"
#include "text/UFileAccess.h"
#include "text/ULineIndex.h"
#include "text/UTextDecoder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Where the lines of a file start: what the whole-file lines need of a line index.
/// Lines are 1-based; offsets are 0-based byte offsets in the file.
class TLineStarts {
public:
    virtual ~TLineStarts() = default;
    /// Lines whose start and end are known now (the part of the file indexed so far).
    virtual std::int64_t LineCount() const = 0;
    /// Byte offset at which line `line` starts, for 1 <= line <= LineCount(); for
    /// LineCount() + 1, the offset just past the last known line and its terminator.
    virtual std::int64_t LineStartOffset(std::int64_t line) const = 0;

    /// Lines that are best read together: lines [First, First + Count) in bytes [Begin, End).
    struct TRunPlace {
        std::int64_t First = 1;
        std::int64_t Count = 0;
        std::int64_t Begin = 0;
        std::int64_t End = 0;
    };
    /// The run that holds `line` (1 <= line <= LineCount()): by default the aligned run of
    /// RunLines lines around it.
    virtual TRunPlace RunAround(std::int64_t line) const;
    /// The file's bytes [offset, offset + count) when they are at hand already (read by the
    /// index, say), or empty: then they are read from the file.
    virtual std::string_view BytesAtHand(std::int64_t offset, std::int64_t count) const;

    static constexpr std::int64_t RunLines = 256;
};

/// The line starts of a line index (TLineIndex), also of a snapshot of a scan still going on,
/// whose last line may go on past what is indexed and is left out until it is complete. Runs
/// are the lines between two of the index's checkpoints, so reading one costs no query.
class TIndexLineStarts : public TLineStarts {
public:
    explicit TIndexLineStarts(std::shared_ptr<const TLineIndex> index = nullptr);
    /// Takes a newer snapshot (or the complete index) of the same file, or null for none.
    void SetIndex(std::shared_ptr<const TLineIndex> index);
    const std::shared_ptr<const TLineIndex>& Index() const { return FIndex; }

    std::int64_t LineCount() const override;
    std::int64_t LineStartOffset(std::int64_t line) const override;
    TRunPlace RunAround(std::int64_t line) const override;
    /// Those the index read as it continued over the lines appended (TLineIndex::BytesRead).
    std::string_view BytesAtHand(std::int64_t offset, std::int64_t count) const override;

private:
    std::shared_ptr<const TLineIndex> FIndex;
};

/// Every line of a file as a line source for the editor view, read on demand through the
/// file's line index. Lines are read in runs around the one asked for (TLineStarts::RunAround),
/// each run with one read, decoded as the block text reader decodes (the file's encoding, U+FFFD
/// for malformed input, no byte-order mark) and split by the line rule (CR, LF, CR LF).
///
/// Memory does not grow with the file: runs are kept up to CacheBudget bytes; Trim forgets the
/// runs farthest from the lines on screen once over it. A line longer than
/// TBlockTextReader::MaxLineLength bytes is read only that far, cut at a character, followed by
/// TBlockTextReader::LineCutMarker (the bytes of the file left out), and is still one line.
///
/// The count follows the index: Refresh takes its new count (a scan going on, a file that
/// grew) and tells the view. A line that cannot be read (the file became shorter than the
/// index says, a read failed) is shown empty and not kept, so it is read again when next
/// shown; the read-error handler gets the error's message, once until a read succeeds: the
/// lines are read while the view paints, where an exception would come back with every
/// frame. Construction and Refresh raise EFileOpenError when the file cannot be opened.
class TWholeFileLines : public TLineSource {
public:
    /// A run of more bytes than this is not read whole: its lines are read one by one.
    static constexpr std::int64_t RunReadLimit = std::int64_t{1} << 20;
    /// Bytes of decoded text kept beyond the lines on screen.
    static constexpr std::size_t CacheBudget = std::size_t{32} << 20;

    /// Reads fileName through starts, which must outlive this object. The encoding is the
    /// file's (DetectEncodingName).
    TWholeFileLines(const std::string& fileName, const TLineStarts& starts);
    ~TWholeFileLines() override;

    std::size_t Count() const override { return static_cast<std::size_t>(FCount); }
    std::string_view Line(std::size_t index) const override;
    void Trim(std::size_t first, std::size_t last) const override;
    bool InMemory() const override { return false; }
    std::int64_t MaxColumns() const override { return FMaxColumns; }
    /// File bytes of the lines, terminators included: a bound above their UTF-8 text for
    /// UTF-8 files; for UTF-16, a close estimate.
    std::uint64_t TextBytes(std::size_t first, std::size_t last) const override;

    /// Takes the index's count now. Lines read before stay when the count grows (a last
    /// line that may go on, without LF, is read again), and only the lines after them are
    /// read; when it shrinks, or with forgetAll (the file was replaced or rewritten), every
    /// line is read again. Runs the line-count handlers when anything changed.
    void Refresh(bool forgetAll = false);
    /// Reads every line again in that encoding (a name of KnownEncodings): the one the index
    /// scan found the file in.
    void ReadIn(const std::string& encodingName);

    const std::string& FileName() const { return FFileName; }
    TTextEncoding Encoding() const { return FEncoding; }
    /// Runs when a line cannot be read, with the message (naming the file and the reason).
    void SetReadErrorHandler(std::function<void(const std::string& message)> handler);
    /// Bytes of decoded text and line positions held now.
    std::size_t HeldBytes() const { return FHeldBytes; }

private:
    struct TRun {
        std::size_t Lines = 0;
        std::string Text;                // the lines back to back, without terminators
        std::vector<std::uint32_t> Ends; // end of each line in Text
        // The byte offset after the run when its last line ends with LF, so that the lines
        // after it start there whatever is appended; -1 otherwise.
        std::int64_t EndAfterLineFeed = -1;
        std::size_t Bytes() const { return Text.capacity() + Ends.capacity() * 4; }
    };
    using TRuns = std::map<std::size_t, TRun>; // by the 0-based index of the run's first line

    // The run that holds the line, read now when it is not held.
    TRuns::iterator RunFor(std::size_t index) const;
    TRun ReadRun(const TLineStarts::TRunPlace& place) const;
    TRun ReadLongLine(std::size_t index) const;
    std::string ReadBytes(std::int64_t offset, std::int64_t count) const;
    std::string Decode(const std::string& bytes, std::int64_t offset) const;
    TRuns::iterator Keep(std::size_t first, TRun run) const;
    void Forget(TRuns::iterator at) const;
    void ForgetAll();
    void OpenFile();

    std::string FFileName;
    const TLineStarts& FStarts;
    TTextEncoding FEncoding = TTextEncoding::Utf8;
    int FBomLength = 0;
    std::unique_ptr<TReadOnlyFile> FFile;
    std::int64_t FCount = 0;
    mutable TRuns FRuns;
    mutable std::size_t FHeldBytes = 0;
    mutable std::int64_t FMaxColumns = 0;
    std::function<void(const std::string&)> FReadErrorHandler;
    mutable bool FReadFailing = false; // told the handler; quiet until a read succeeds
};
