#include "text/ULineIndex.h"

#include "text/UCompressedFile.h"
#include "text/UEncodingDetect.h"
#include "text/ULineIndexStore.h"
#include "text/ULineIndexTimes.h"
#include "text/UNonUtf8Scan.h"
#include "text/UTextFile.h"
#include "text/UTimeSeek.h"
#include "text/UUtf8Validity.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <system_error>

TLineUnit LineUnitOfEncoding(const std::string& encodingName) {
    switch (EncodingFromName(encodingName)) {
    case TTextEncoding::Utf16LE:
        return TLineUnit::Utf16LE;
    case TTextEncoding::Utf16BE:
        return TLineUnit::Utf16BE;
    default:
        return TLineUnit::Byte;
    }
}

namespace {

// Bytes read at a time by a query.
constexpr std::size_t QueryPageSize = std::size_t{64} << 10;

// Calls visit(lineStart) for the start of each line that a terminator in the file's bytes
// [from, to) begins, in order, until visit returns false. from and to are unit boundaries;
// the unit at to (when the file has it) decides about a CR just before it.
template <typename TVisit>
void ForEachLineStartIn(const TReadOnlyFile& file, TLineUnit unit, std::int64_t from,
                        std::int64_t to, std::int64_t textEnd, TVisit&& visit,
                        std::size_t pageSize = QueryPageSize) {
    const auto step = static_cast<std::int64_t>(LineUnitSize(unit));
    std::vector<char> page(pageSize + 2);
    for (std::int64_t at = from; at < to;) {
        const std::int64_t length =
            std::min<std::int64_t>(static_cast<std::int64_t>(pageSize), to - at);
        const bool lookahead = at + length + step <= textEnd;
        file.ReadExactly(at, page.data(),
                         static_cast<std::size_t>(length + (lookahead ? step : 0)));
        const bool followedByLineFeed = lookahead && IsLineFeedUnit(page.data() + length, unit);
        bool going = true;
        ForEachTerminatorMask(page.data(), static_cast<std::size_t>(length), unit,
                              followedByLineFeed, [&](std::uint64_t mask, std::size_t block) {
                                  for (; going && mask != 0; mask &= mask - 1)
                                      going = visit(at + static_cast<std::int64_t>(block) +
                                                    std::countr_zero(mask) + step);
                              });
        if (!going)
            return;
        at += length;
    }
}

// The file's first bytes, as the encoding guess looks at them.
std::string HeadOf(const TReadOnlyFile& file) {
    std::string head(EncodingHeadSize, '\0');
    head.resize(file.ReadAt(0, head.data(), head.size()));
    return head;
}

} // namespace

std::int64_t FirstLineStartIn(const TReadOnlyFile& file, TLineUnit unit, std::int64_t offset,
                              std::int64_t to) {
    const auto step = static_cast<std::int64_t>(LineUnitSize(unit));
    const std::int64_t textEnd = file.Size() / step * step;
    to = std::min(to, textEnd);
    // Lines are short as a rule: a small page first, larger ones for a long line.
    constexpr std::int64_t FirstPage = 4096;
    std::int64_t found = -1;
    const auto first = [&found](std::int64_t start) {
        found = start;
        return false;
    };
    const std::int64_t split = std::min(to, offset + FirstPage);
    ForEachLineStartIn(file, unit, offset - step, split - step, textEnd, first, FirstPage);
    if (found < 0 && split < to)
        ForEachLineStartIn(file, unit, split - step, to - step, textEnd, first);
    return found;
}

// ---------------------------------------------------------------------------------------
// TLineIndex

std::vector<std::int64_t> TLineIndex::SampleOffsets(std::int64_t size) {
    std::vector<std::int64_t> offsets;
    if (size <= 0)
        return offsets;
    const auto length = static_cast<std::int64_t>(SampleLength);
    const std::int64_t last = std::max<std::int64_t>(0, size - length);
    // The start, evenly spread places (never two in one sample's reach), the last bytes.
    for (std::size_t i = 0; i + 1 < SampleCount; ++i) {
        const std::int64_t offset =
            static_cast<std::int64_t>(static_cast<unsigned __int128>(size) * i / (SampleCount - 1));
        if (offset >= last)
            break;
        if (offsets.empty() || offset >= offsets.back() + length)
            offsets.push_back(offset);
    }
    if (offsets.empty() || offsets.back() < last)
        offsets.push_back(last);
    return offsets;
}

std::vector<TLineIndex::TSample> TLineIndex::TakeSamples(const TReadOnlyFile& file) {
    std::vector<TSample> samples;
    std::vector<std::int64_t> offsets = SampleOffsets(file.Size());
    if (const TCompressedSource* compressed = file.Compressed(); compressed && offsets.size() > 2) {
        // Between the first and the last, the places of a compressed file move back to where
        // a read decodes nothing before them: each check would decode up to a restart
        // interval (24 MiB for xz) otherwise.
        std::vector<std::int64_t> moved{offsets.front()};
        for (std::size_t i = 1; i + 1 < offsets.size(); ++i) {
            const std::int64_t place = compressed->CheapReadPlaceBefore(offsets[i]);
            if (place >= moved.back() + static_cast<std::int64_t>(SampleLength) &&
                place + static_cast<std::int64_t>(SampleLength) <= offsets.back())
                moved.push_back(place);
        }
        moved.push_back(offsets.back());
        offsets = std::move(moved);
    }
    // Checks of a few bytes: nothing reads on from them, so nothing is decoded ahead for them.
    file.AdviseDecodeAhead(false);
    for (const std::int64_t offset : offsets) {
        TSample sample{offset, std::string(SampleLength, '\0')};
        sample.Bytes.resize(file.ReadAt(offset, sample.Bytes.data(), sample.Bytes.size()));
        samples.push_back(std::move(sample));
    }
    file.AdviseDecodeAhead(true);
    return samples;
}

const TLineIndex::TCheckpoint& TLineIndex::LastCheckpointInside() const {
    // One at the old end might start no line of the grown file: a CR there may be the first
    // half of a CR LF now.
    auto last = FCheckpoints.end() - 1;
    while (last != FCheckpoints.begin() && last->Offset >= FFileSize)
        --last;
    return *last;
}

TLineIndex::TCheckpoint TLineIndex::ContinueFrom() const {
    return FComplete && FContinueFrom.Line > 0 ? FContinueFrom : LastCheckpointInside();
}

bool TLineIndex::Describes(const TReadOnlyFile& file) const {
    if (file.Size() < FFileSize || FCheckpoints.empty())
        return false;
    std::string bytes;
    file.AdviseDecodeAhead(false); // as in TakeSamples
    for (const TSample& sample : FSamples) {
        bytes.resize(sample.Bytes.size());
        if (file.ReadAt(sample.Offset, bytes.data(), bytes.size()) != bytes.size() ||
            bytes != sample.Bytes) {
            file.AdviseDecodeAhead(true);
            return false;
        }
    }
    file.AdviseDecodeAhead(true);
    // A file of a few bytes may be read otherwise once it has more. The bytes at its start
    // were found the same above: when the index saw its whole head (which growth keeps) or
    // they decide on their own, they tell the encoding (and a choice for the file, its own).
    const bool headSampled =
        !FSamples.empty() && FSamples.front().Offset == 0 &&
        (FFileSize >= static_cast<std::int64_t>(EncodingHeadSize) ||
         HeadTellsEncoding(FSamples.front().Bytes)) &&
        EncodingNameOfFileHead(FFileName, FSamples.front().Bytes) == HeadEncodingName(*this);
    if (!headSampled && EncodingNameOfFileHead(FFileName, HeadOf(file)) != HeadEncodingName(*this))
        return false;
    if (!NonUtf8FindingHolds(*this, file))
        return false;
    // The line ends that the checkpoints kept and a continued scan start after are still
    // there, and still whole terminators (a CR followed by an LF now ends its line one unit
    // later).
    const auto step = static_cast<std::int64_t>(LineUnitSize(FUnit));
    const auto endsLineBefore = [&](std::int64_t start) {
        if (start <= FTextStart)
            return true;
        char units[4] = {};
        const bool next = start + step <= file.Size() / step * step;
        file.ReadExactly(start - step, units, static_cast<std::size_t>(step * (next ? 2 : 1)));
        if (IsLineFeedUnit(units, FUnit))
            return true;
        return IsCarriageReturnUnit(units, FUnit) && !(next && IsLineFeedUnit(units + step, FUnit));
    };
    const std::int64_t last = LastCheckpointInside().Offset;
    const std::int64_t resume = ContinueFrom().Offset;
    return endsLineBefore(last) && (resume == last || endsLineBefore(resume));
}

std::int64_t TLineIndex::LineStartOffset(std::int64_t line) const {
    if (line < 1 || line > FLineCount)
        return -1;
    const auto after = std::upper_bound(FCheckpoints.begin(), FCheckpoints.end(), line,
                                        [](std::int64_t wanted, const TCheckpoint& checkpoint) {
                                            return wanted < checkpoint.Line;
                                        });
    const TCheckpoint& before = *(after - 1);
    if (before.Line == line)
        return before.Offset;
    // Every line start between two checkpoints lies less than CheckpointBytes after the first.
    std::int64_t to = std::min(before.Offset + CheckpointBytes, TextEnd());
    if (after != FCheckpoints.end())
        to = std::min(to, after->Offset);
    std::int64_t found = -1;
    std::int64_t left = line - before.Line;
    ForEachLineStartIn(*FFile, FUnit, before.Offset, to, TextEnd(), [&](std::int64_t start) {
        if (--left > 0)
            return true;
        found = start;
        return false;
    });
    return found;
}

std::int64_t TLineIndex::LineOfOffset(std::int64_t offset) const {
    if (offset < 0 || offset >= FIndexedBytes || FLineCount == 0)
        return -1;
    // The same search as in LineStartOffset, keyed by offset; the checkpoint at offset 0
    // guarantees a predecessor.
    const auto after = std::upper_bound(FCheckpoints.begin(), FCheckpoints.end(), offset,
                                        [](std::int64_t wanted, const TCheckpoint& checkpoint) {
                                            return wanted < checkpoint.Offset;
                                        });
    const TCheckpoint& before = *(after - 1);
    const auto step = static_cast<std::int64_t>(LineUnitSize(FUnit));
    // Line starts up to offset, and none at or past the next checkpoint or CheckpointBytes on.
    std::int64_t to = std::min({offset + 1, before.Offset + CheckpointBytes, TextEnd()});
    if (after != FCheckpoints.end())
        to = std::min(to, after->Offset);
    // Rounds down to whole units counted from the checkpoint, since the terminator search needs a
    // length that is a multiple of the unit size. In UTF-16, offset 7 after a checkpoint at 0
    // gives 8, while offset 6 gives 7 and so 6.
    to = before.Offset + std::max<std::int64_t>(0, (to - before.Offset) / step * step);
    std::int64_t line = before.Line;
    ForEachLineStartIn(*FFile, FUnit, before.Offset, to, TextEnd(), [&](std::int64_t start) {
        // A terminator belongs to the line it ends. With LF at byte 9, asking for offset 9 finds a
        // start at 10, which is past the offset and is not counted.
        if (start > offset)
            return false;
        ++line;
        return true;
    });
    return std::min(line, FLineCount);
}

bool TLineIndex::EncodingFoundByScan() const {
    return FNonUtf8.Offset >= 0 && FEncodingName != EncodingUtf8;
}

std::size_t TLineIndex::MemoryBytes() const {
    return sizeof(*this) + FCheckpoints.capacity() * sizeof(TCheckpoint) + FFileName.capacity() +
           FEncodingName.capacity() + BytesRead().size();
}

std::int64_t TLineIndex::TextEnd() const {
    const auto step = static_cast<std::int64_t>(LineUnitSize(FUnit));
    // Drops an incomplete last unit: 9 indexed bytes of UTF-16 give 8.
    return FIndexedBytes / step * step;
}

// ---------------------------------------------------------------------------------------
// TLineIndexScan

struct TLineIndexScan::TSegment {
    std::int64_t Start = 0;
    std::int64_t End = 0;
    std::int64_t Terminators = 0;
    // Where the last checkpoint before the segment lies and the lines from it to the
    // segment's start, when the segment goes on from a kept index; else -1 (the segment's
    // first line start is kept).
    std::int64_t LastCheckpoint = -1;
    std::int64_t SinceCheckpoint = 0;
    std::int64_t FirstLineStart = -1; // after the segment's first terminator
    std::int64_t LastLineStart = -1;  // after its last terminator
    std::int64_t Longest = 0;         // from line start to line start inside the segment
    // Line starts to keep: Line is the number of the segment's terminators up to it.
    std::vector<TLineIndex::TCheckpoint> Checkpoints;
    bool EndsWithLineFeed = false; // its last unit is LF
    // Its lines over time, when times are counted; dropped once joined.
    std::unique_ptr<TSegmentTimes> Times;
    // Its bytes checked for UTF-8, when the text is; dropped once joined.
    std::unique_ptr<TUtf8Validity> Utf8;
    // Set after the other fields are final. Until then the segment belongs to the thread that took
    // it; afterwards JoinDoneSegments reads it.
    std::atomic<bool> Done{false};
};

TLineIndexScan::TLineIndexScan(std::string fileName, TCallbacks callbacks, int threads,
                               std::shared_ptr<const TLineIndexStore> store)
    : FFileName(std::move(fileName)), FCallbacks(std::move(callbacks)), FStore(std::move(store)) {
    FThreads = threads;
}

TLineIndexScan::~TLineIndexScan() {
    // Cancel must come first: it makes the workers stop early, so that Wait does not sit through
    // the rest of the scan. The join is needed because the threads use this object.
    Cancel();
    Wait();
}

void TLineIndexScan::Start() {
    StartFrom(nullptr);
}

void TLineIndexScan::StartFrom(std::shared_ptr<const TLineIndex> earlier) {
    // To be called once per object: assigning to a std::thread that is still joinable ends the
    // program, and a second run would add to the segments of the first.
    try {
        FCoordinator = std::thread([this, earlier] { Run(earlier); });
    } catch (const std::system_error&) {
        // The lambda captured a copy, so earlier is still intact here. On this path the callbacks
        // run on the calling thread, before StartFrom returns.
        Run(std::move(earlier)); // no thread to be had: scan on this one
    }
}

void TLineIndexScan::Run(std::shared_ptr<const TLineIndex> earlier) {
    try {
        Prepare(earlier);
    } catch (...) {
        Fail(std::current_exception());
        return;
    }
    if (FKept) {
        Finish(FKept);
        return;
    }
    if (!FSegments.empty()) {
        FFile->AdviseSequential();
        FFile->AdviseDecodeAhead(false);
        std::vector<std::thread> helpers;
        // Four threads read a cached file as fast as memory gives it; counting times costs
        // processor time per line, which more of them share.
        const unsigned most = FTimes ? 8u : 4u;
        const int asked =
            FThreads > 0
                ? FThreads
                : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, most));
        const auto threads =
            std::min<std::size_t>(static_cast<std::size_t>(asked), FSegments.size());
        try {
            for (std::size_t i = 1; i < threads; ++i)
                helpers.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // Fewer helpers: the segments are shared by those there are.
        }
        Work();
        for (std::thread& helper : helpers)
            helper.join();
        FFile->AdviseDecodeAhead(true); // the index's own reads (of lines) are a view's
    }
    JoinDoneSegments(); // an empty file has nothing to scan
    std::shared_ptr<const TLineIndex> complete;
    {
        const std::lock_guard lock(FMutex);
        if (FFinished)
            complete = FSnapshot;
    }
    if (complete)
        Finish(std::move(complete));
}

void TLineIndexScan::Prepare(const std::shared_ptr<const TLineIndex>& earlier) {
    FFile = std::make_shared<const TReadOnlyFile>(FFileName);
    if (FOpened)
        FOpened();
    // The stamp of the file read, whatever the path names by now; a size that differs from
    // the one read at open (a file of /proc) keeps nothing.
    FStamp = FFile->Stamp();
    if (FStamp.Size != FFile->Size())
        FStamp = {};
    // Only the same file, not shorter, with the bytes indexed unchanged as far as can be
    // told, is continued: the path may name another file by now (rotated), or the file may have
    // been written over (copied onto, truncated and written anew), and continuing would count
    // lines the file does not have.
    // With times counted, an index goes on only with the timeline of the lines before where
    // it goes on.
    const auto fits = [this](const std::shared_ptr<const TLineIndex>& index) {
        return index && index->Stamp().SameFile(FStamp) &&
               (!FCountTimes || index->ContinueTimeline()) && index->Describes(*FFile);
    };
    std::shared_ptr<const TLineIndex> from = fits(earlier) ? earlier : nullptr;
    if (!from && FStore) {
        TLineIndexStore::TFound found = FStore->Find(FFileName);
        if (found.Fit == TLineIndexStore::TFit::Same && found.Index->Stamp() == FStamp &&
            found.Index->FileSize() == FFile->Size() &&
            (!FCountTimes || found.Index->TimesCounted())) {
            FKept = std::move(found.Index);
            return;
        }
        if (found.Fit == TLineIndexStore::TFit::Grown && fits(found.Index))
            from = std::move(found.Index);
    }
    if (from && FCountTimes && from->TimeFormat() == TTimeFormat::None &&
        from->FileSize() < static_cast<std::int64_t>(TimeSampleBytes) &&
        TimeFormatOfFile(*FFile, from->Unit()).Format() != TTimeFormat::None)
        from = nullptr; // the first lines written since name times the lines before may write
    // What was counted goes on being counted.
    if (from && from->ContinueTimeline())
        FCountTimes = true;
    FSamples = TLineIndex::TakeSamples(*FFile);
    FContinued = from != nullptr;
    if (from) {
        FEncodingName = from->EncodingName();
        FNonUtf8 = from->NonUtf8();
        FUnit = from->Unit();
        FTextStart = from->FTextStart;
        const auto& kept = from->Checkpoints();
        const TLineIndex::TCheckpoint& last = from->LastCheckpointInside();
        FCheckpoints.assign(kept.begin(), kept.begin() + (&last - kept.data()) + 1);
        // From the old last line (or the old end after an LF) on: what lies before it is
        // counted, and the longest line so far cannot get shorter.
        const TLineIndex::TCheckpoint resume = from->ContinueFrom();
        FScanStart = resume.Offset;
        FTerminators = resume.Line - 1;
        FOpenLineStart = resume.Offset;
        // Resumed at the old end: the LF before it ends the text until more is scanned.
        FEndsWithLineFeed = resume.Offset > 0 && resume.Offset == from->TextEnd();
        FLongestLine = from->LongestLine();
    } else {
        const std::string head = HeadOf(*FFile);
        FEncodingName = EncodingNameOfFileHead(FFileName, head);
        FUnit = LineUnitOfEncoding(FEncodingName);
        // The reader drops a byte-order mark: it is no text of its own.
        FTextStart = BomLength(BomOfHead(head));
        FScanStart = 0;
        FCheckpoints.assign(1, TLineIndex::TCheckpoint{1, 0});
    }
    if (FCountTimes) {
        if (from) {
            FTimeParser = from->TimeParser();
            FTimeModified = from->TimeModified();
            FTimes = std::make_unique<TTimelineJoin>(*from->ContinueTimeline());
            FEarlierTimeline = from->Timeline();
        } else {
            FTimeParser = TimeFormatOfFile(*FFile, FUnit, &FTimeModified);
            FTimes = std::make_unique<TTimelineJoin>();
        }
    }
    const auto step = static_cast<std::int64_t>(LineUnitSize(FUnit));
    FTextEnd = FFile->Size() / step * step;
    for (std::int64_t start = FScanStart; start < FTextEnd; start += SegmentSize) {
        auto segment = std::make_unique<TSegment>();
        segment->Start = start;
        segment->End = std::min(start + SegmentSize, FTextEnd);
        FSegments.push_back(std::move(segment));
    }
    if (ChecksUtf8(*FFile, FEncodingName, FTextStart, FNonUtf8)) {
        FUtf8 = std::make_unique<TUtf8Join>();
        for (auto& segment : FSegments)
            segment->Utf8 = std::make_unique<TUtf8Validity>();
    }
    if (from && !FSegments.empty()) {
        // Checkpoints go on as one scan of the whole file places them, not one more at the
        // first line start of each change. The old end after an LF starts a line now: it is
        // kept if a scan of the whole file would keep it (always, as the first line start
        // after line 1's).
        const TLineIndex::TCheckpoint lastKept = FCheckpoints.back();
        if (FScanStart > lastKept.Offset && FScanStart == from->TextEnd() &&
            (FCheckpoints.size() == 1 ||
             FTerminators + 1 - lastKept.Line >= TLineIndex::CheckpointLines ||
             FScanStart - lastKept.Offset >= TLineIndex::CheckpointBytes))
            FCheckpoints.push_back({FTerminators + 1, FScanStart});
        // With none but line 1's, the scan before met no line start: the first one is kept.
        if (FCheckpoints.size() > 1) {
            FSegments.front()->LastCheckpoint = FCheckpoints.back().Offset;
            FSegments.front()->SinceCheckpoint = FTerminators + 1 - FCheckpoints.back().Line;
        }
    }
    FBytesTotal = std::max<std::int64_t>(0, FTextEnd - FScanStart);
    if (from && FBytesTotal > 0 && FBytesTotal <= TLineIndex::BytesReadKept)
        FBytesRead = std::make_shared<std::string>(static_cast<std::size_t>(FBytesTotal), '\0');
}

void TLineIndexScan::Finish(std::shared_ptr<const TLineIndex> complete) {
    bool unchanged = true;
    if (FUtf8 && !FUtf8->Places().empty() && complete != FKept) {
        try {
            complete = WithNonUtf8Found(complete);
        } catch (const EFileError&) {
            // The file changed under the scan: its stamp tells so below.
        }
    }
    if (complete != FKept) {
        // What was read is the file as stamped only if the stamp still holds after the read.
        const TFileStamp after = FFile->Stamp();
        unchanged = FStamp.Exists() && after == FStamp;
        if (!unchanged) {
            auto restamped = std::make_shared<TLineIndex>(*complete);
            const bool onlyGrown = after.SameFile(FStamp) && after.Size > FStamp.Size;
            restamped->FStamp = onlyGrown ? FStamp : TFileStamp{};
            complete = std::move(restamped);
        }
    }
    {
        const std::lock_guard lock(FMutex);
        FFinished = true;
        FSnapshot = complete;
    }
    if (FStore && complete != FKept && unchanged && !FStop && (FKeepContinued || !FContinued))
        FStore->Keep(*complete);
    KeepFoundEncodingOf(*complete);
    const std::lock_guard callbacks(FCallbackMutex);
    if (!FCancelled && FCallbacks.Done)
        FCallbacks.Done(std::move(complete));
}

void TLineIndexScan::Cancel() {
    // The flag is set before the mutex is taken. Each callback checks it while holding that mutex,
    // so the lock waits out a callback already running, and none starts after Cancel returns.
    FCancelled = true;
    FStop = true;
    const std::lock_guard callbacks(FCallbackMutex);
}

void TLineIndexScan::Wait() {
    // A thread cannot join itself, so a call made on the coordinator, for instance from a
    // callback, returns at once without waiting.
    if (FCoordinator.joinable() && FCoordinator.get_id() != std::this_thread::get_id())
        FCoordinator.join();
}

void TLineIndexScan::Work() {
    std::vector<char> page(PageSize + 2);
    while (!FStop) {
        // The increment hands each index to one thread. Segments are taken in file order but may
        // finish in another.
        const std::size_t index = FNextSegment++;
        if (index >= FSegments.size())
            return;
        try {
            ScanSegment(*FSegments[index], page);
        } catch (...) {
            Fail(std::current_exception());
            return;
        }
        // ScanSegment returns early when FStop is set and leaves its results incomplete; such a
        // segment must not be marked done.
        if (FStop)
            return;
        FSegments[index]->Done = true;
        // Each worker tries to join after setting its own flag, so a segment that finishes last
        // does not leave the finished ones behind it waiting.
        JoinDoneSegments();
    }
}

namespace {

// What a segment's scan keeps from block to block, held by value in the visitor itself so that
// the compiler keeps it in registers through the blocks of a page (captured by reference, each
// block reloaded and stored it).
struct TSegmentScanState {
    std::int64_t Base = 0; // file offset of the page's first byte plus one unit
    std::int64_t TextEnd = 0;
    std::int64_t Terminators = 0;
    std::int64_t SinceCheckpoint = 0;
    std::int64_t LastCheckpoint = -1; // the segment's first line start is always kept
    std::int64_t LastLineStart = -1;
    std::int64_t FirstLineStart = -1;
    std::int64_t Longest = 0;
    std::vector<TLineIndex::TCheckpoint>* Checkpoints = nullptr;

    TSegmentScanState& Lines() { return *this; }
    void SetPage(const char*, std::int64_t, std::int64_t) {}

    void operator()(std::uint64_t mask, std::size_t block) {
        constexpr std::int64_t K = TLineIndex::CheckpointLines;
        constexpr std::int64_t B = TLineIndex::CheckpointBytes;
        const std::int64_t base = Base + static_cast<std::int64_t>(block);
        const int hits = std::popcount(mask);
        const std::int64_t first = base + std::countr_zero(mask);
        const std::int64_t last = base + 63 - std::countl_zero(mask);
        if (LastCheckpoint >= 0 && SinceCheckpoint + hits < K && last - LastCheckpoint < B &&
            Longest >= 64) {
            // Lines of 64 bytes or more span blocks, so the gap from the line start before
            // the block is all that can make a new longest line.
            Longest = std::max(Longest, first - LastLineStart);
            Terminators += hits;
            SinceCheckpoint += hits;
            LastLineStart = last;
            return;
        }
        EachLineStart(mask, base);
    }

    [[gnu::noinline]] void EachLineStart(std::uint64_t mask, std::int64_t base) {
        constexpr std::int64_t K = TLineIndex::CheckpointLines;
        constexpr std::int64_t B = TLineIndex::CheckpointBytes;
        for (; mask != 0; mask &= mask - 1) {
            const std::int64_t lineStart = base + std::countr_zero(mask);
            ++Terminators;
            if (LastLineStart >= 0)
                Longest = std::max(Longest, lineStart - LastLineStart);
            else
                FirstLineStart = lineStart;
            LastLineStart = lineStart;
            ++SinceCheckpoint;
            // No line starts after a terminator at the end.
            if (lineStart < TextEnd &&
                (LastCheckpoint < 0 || SinceCheckpoint >= K || lineStart - LastCheckpoint >= B)) {
                Checkpoints->push_back({Terminators, lineStart});
                LastCheckpoint = lineStart;
                SinceCheckpoint = 0;
            }
        }
    }
};

// The scan of a segment that counts its lines over time besides: every line start found is
// handed on with its segment-local number (1 + the terminators before it).
struct TTimedSegmentScanState {
    TSegmentScanState State;
    TSegmentTimes* Times = nullptr;

    TSegmentScanState& Lines() { return State; }
    void SetPage(const char* bytes, std::int64_t offset, std::int64_t size) {
        Times->SetPage(bytes, offset, size);
    }

    void operator()(std::uint64_t mask, std::size_t block) {
        const std::int64_t base = State.Base + static_cast<std::int64_t>(block);
        std::int64_t line = State.Terminators + 1;
        State(mask, block);
        for (; mask != 0; mask &= mask - 1) {
            ++line;
            const std::int64_t start = base + std::countr_zero(mask);
            if (start < State.TextEnd)
                Times->CountLineAt(start, line);
        }
    }
};

} // namespace

void TLineIndexScan::ScanSegment(TSegment& segment, std::vector<char>& page) {
    TSegmentScanState state;
    state.TextEnd = FTextEnd;
    state.LastCheckpoint = segment.LastCheckpoint;
    state.SinceCheckpoint = segment.SinceCheckpoint;
    state.Checkpoints = &segment.Checkpoints;
    if (!FTimes) {
        ScanPages(segment, page, state);
        return;
    }
    segment.Times =
        std::make_unique<TSegmentTimes>(*FFile, FUnit, FTextStart, FTextEnd, FTimeParser);
    // The scan's first line starts at its first segment's start, after no terminator of its.
    if (&segment == FSegments.front().get() && std::max(segment.Start, FTextStart) < FTextEnd)
        segment.Times->CountLineAt(segment.Start, 1);
    TTimedSegmentScanState timed{state, segment.Times.get()};
    ScanPages(segment, page, timed);
}

template <typename TVisit>
void TLineIndexScan::ScanPages(TSegment& segment, std::vector<char>& page, TVisit& visit) {
    const auto step = static_cast<std::int64_t>(LineUnitSize(FUnit));
    TSegmentScanState& state = visit.Lines();
    for (std::int64_t at = segment.Start; at < segment.End;) {
        if (FStop)
            return;
        const std::int64_t length =
            std::min<std::int64_t>(static_cast<std::int64_t>(PageSize), segment.End - at);
        const bool lookahead = at + length + step <= FTextEnd;
        FFile->ReadExactly(at, page.data(),
                           static_cast<std::size_t>(length + (lookahead ? step : 0)));
        if (FBytesRead)
            std::memcpy(FBytesRead->data() + (at - FScanStart), page.data(),
                        static_cast<std::size_t>(length));
        const bool followedByLineFeed = lookahead && IsLineFeedUnit(page.data() + length, FUnit);
        state.Base = at + step;
        visit.SetPage(page.data(), at, length + (lookahead ? step : 0));
        if (segment.Utf8)
            segment.Utf8->CheckPage(
                page.data(), static_cast<std::size_t>(length), at,
                ForEachTerminatorMaskNotingHighBytes(page.data(), static_cast<std::size_t>(length),
                                                     followedByLineFeed, visit));
        else
            ForEachTerminatorMask(page.data(), static_cast<std::size_t>(length), FUnit,
                                  followedByLineFeed, visit);
        segment.EndsWithLineFeed = IsLineFeedUnit(page.data() + length - step, FUnit);
        at += length;
        FBytesDone += length;
    }
    segment.Terminators = state.Terminators;
    segment.FirstLineStart = state.FirstLineStart;
    segment.LastLineStart = state.LastLineStart;
    segment.Longest = state.Longest;
}

void TLineIndexScan::JoinDoneSegments() {
    const std::lock_guard callbacks(FCallbackMutex);
    std::int64_t joinedBytes = 0;
    bool joinedMore = false;
    {
        const std::lock_guard lock(FMutex);
        if (FFailed || FFinished)
            return;
        const std::size_t joinedBefore = FJoined;
        while (FJoined < FSegments.size() && FSegments[FJoined]->Done) {
            TSegment& segment = *FSegments[FJoined];
            if (FTimes && segment.Times) {
                FTimes->Join(*segment.Times, FTerminators);
                segment.Times.reset();
            }
            if (FUtf8 && segment.Utf8) {
                FUtf8->Join(*segment.Utf8, segment.Start);
                segment.Utf8.reset();
            }
            for (const TLineIndex::TCheckpoint& local : segment.Checkpoints)
                FCheckpoints.push_back({FTerminators + local.Line + 1, local.Offset});
            if (segment.Terminators > 0) {
                FLongestLine = std::max(
                    {FLongestLine, segment.FirstLineStart - FOpenLineStart, segment.Longest});
                FOpenLineStart = segment.LastLineStart;
            }
            FTerminators += segment.Terminators;
            FEndsWithLineFeed = segment.EndsWithLineFeed;
            segment.Checkpoints = {};
            ++FJoined;
        }
        joinedMore = FJoined > joinedBefore;
        joinedBytes = (FJoined == 0 ? FScanStart : FSegments[FJoined - 1]->End) - FScanStart;
        if (FJoined == FSegments.size()) {
            FFinished = true;
            FSnapshot = MakeIndex(true);
        }
    }
    if (joinedMore && !FCancelled && FCallbacks.Progress)
        FCallbacks.Progress(joinedBytes, FBytesTotal);
}

void TLineIndexScan::Fail(std::exception_ptr error) {
    // Set before waiting for the mutex, so the other workers stop soon. The first error is the one
    // kept and reported; later ones return below.
    FStop = true;
    const std::lock_guard callbacks(FCallbackMutex);
    {
        const std::lock_guard lock(FMutex);
        if (FFailed || FFinished)
            return;
        FFailed = true;
        FError = error;
    }
    // FError is already stored at this point, so Build can rethrow it although it sets no Failed
    // callback.
    if (FCancelled || !FCallbacks.Failed)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        FCallbacks.Failed(e.what());
    } catch (...) {
        FCallbacks.Failed("Cannot index file \"" + FFileName + "\"");
    }
}

std::shared_ptr<const TLineIndex> TLineIndexScan::Snapshot() const {
    const std::lock_guard lock(FMutex);
    if (FFinished)
        return FSnapshot;
    if (FJoined == 0 || FFailed)
        return nullptr;
    // Making an index copies all checkpoints, so the last one is reused until another segment has
    // been joined. Snapshots already handed out are not changed.
    if (!FSnapshot || FSnapshotJoined != FJoined) {
        FSnapshot = MakeIndex(false);
        FSnapshotJoined = FJoined;
    }
    return FSnapshot;
}

std::shared_ptr<const TLineIndex> TLineIndexScan::MakeIndex(bool complete) const {
    auto index = std::make_shared<TLineIndex>();
    index->FFileName = FFileName;
    index->FEncodingName = FEncodingName;
    index->FNonUtf8 = complete ? FNonUtf8 : TLineIndex::TNonUtf8{};
    index->FUnit = FUnit;
    index->FFileSize = FFile->Size();
    index->FStamp = FStamp;
    index->FTextStart = FTextStart;
    index->FComplete = complete;
    index->FCheckpoints = FCheckpoints;
    index->FSamples = FSamples;
    index->FFile = FFile;
    if (complete) {
        index->FBytesRead = FBytesRead;
        index->FBytesReadOffset = FScanStart;
        index->FIndexedBytes = FFile->Size();
        index->FLineCount =
            FTerminators + (FTextEnd > std::max(FOpenLineStart, FTextStart) ? 1 : 0);
        index->FLongestLine = std::max(FLongestLine, FTextEnd - FOpenLineStart);
        // An open last line, no text, or a last LF: no bytes appended change what lies before.
        if (FOpenLineStart < FTextEnd || FOpenLineStart == 0 || FEndsWithLineFeed)
            index->FContinueFrom = {FTerminators + 1, FOpenLineStart};
    } else {
        const std::int64_t indexed = FSegments[FJoined - 1]->End;
        index->FIndexedBytes = indexed;
        // Line 1, and each line after a terminator that ends before the indexed bytes do.
        index->FLineCount = 1 + FTerminators - (FTerminators > 0 && FOpenLineStart == indexed);
        index->FLongestLine = std::max(FLongestLine, indexed - FOpenLineStart);
    }
    if (index->FLineCount == 0)
        index->FLongestLine = 0;
    if (FTimes) {
        index->FTimesCounted = true;
        index->FTimeFormat = FTimeParser.Format();
        index->FTimeModified = FTimeModified;
        if (FSegments.empty() && FEarlierTimeline) {
            // Nothing scanned after the index continued: its lines are counted as they were.
            index->FTimeline = FEarlierTimeline;
            index->FContinueTimeline = std::make_shared<const TTimeline>(FTimes->AllButLast());
        } else {
            auto all = std::make_shared<const TTimeline>(FTimes->All());
            index->FTimeline = all;
            // Where a scan that continues goes on: after every line, or at the last one.
            if (complete && index->FContinueFrom.Line > 0)
                index->FContinueTimeline =
                    index->FContinueFrom.Line > index->FLineCount
                        ? all
                        : std::make_shared<const TTimeline>(FTimes->AllButLast());
        }
    }
    return index;
}

std::shared_ptr<const TLineIndex>
TLineIndexScan::WithNonUtf8Found(std::shared_ptr<const TLineIndex> complete) const {
    auto found = std::make_shared<TLineIndex>(*complete);
    const std::int64_t first = FUtf8->Places().front();
    found->FNonUtf8.Offset = first;
    found->FNonUtf8.Line = found->LineOfOffset(first);
    found->FNonUtf8.Bytes.resize(TLineIndex::NonUtf8BytesKept);
    found->FNonUtf8.Bytes.resize(
        FFile->ReadAt(first, found->FNonUtf8.Bytes.data(), found->FNonUtf8.Bytes.size()));
    found->FEncodingName = EncodingOfNonUtf8Sample(NonUtf8Sample(*FFile, FUtf8->Places()));
    return found;
}

std::shared_ptr<const TLineIndex>
TLineIndexScan::Build(const std::string& fileName, int threads,
                      std::shared_ptr<const TLineIndexStore> store, bool countTimes) {
    std::shared_ptr<const TLineIndex> result;
    TLineIndexScan scan(
        fileName,
        {nullptr, [&](std::shared_ptr<const TLineIndex> index) { result = std::move(index); },
         nullptr},
        threads, std::move(store));
    scan.SetTimesCounted(countTimes);
    scan.Start();
    scan.Wait();
    if (scan.FError)
        std::rethrow_exception(scan.FError);
    return result;
}
