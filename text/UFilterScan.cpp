#include "text/UFilterScan.h"

#include "text/UBlockTextReader.h"
#include "text/UEscapeSequences.h"
#include "text/UFileAccess.h"
#include "text/ULineIndex.h"
#include "text/UReadControl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// Calls take(in, lines) for each run of equal bits among the first `lines` bits of words
// (bit i of word i / 64), in order.
template <typename TTake>
void ForEachRunOfBits(const std::vector<std::uint64_t>& words, std::int64_t lines, TTake&& take) {
    const auto wordOf = [&words](std::int64_t bit) {
        return words[static_cast<std::size_t>(bit / 64)];
    };
    for (std::int64_t at = 0; at < lines;) {
        const bool in = (wordOf(at) >> (at % 64) & 1) != 0;
        std::int64_t end = at;
        for (;;) {
            const int from = static_cast<int>(end % 64);
            // The bits equal to `in` as ones, from `from` on (zeros shifted in above).
            const std::uint64_t same = (in ? wordOf(end) : ~wordOf(end)) >> from;
            const int run = std::countr_one(same);
            end += run;
            if (from + run < 64 || end >= lines)
                break;
        }
        end = std::min(end, lines);
        take(in, end - at);
        at = end;
    }
}

} // namespace

std::vector<TLineLevel> LevelsNamedAtStart(const std::string& fileName, std::int64_t sampleBytes,
                                           bool withoutEscapes) {
    TBlockTextReader reader;
    reader.OpenBlockwise(fileName);
    reader.Rewind();
    std::array<bool, LineLevels.size()> named{};
    std::int64_t read = 0;
    std::string shown; // a line without its escape sequences
    while (read < sampleBytes && reader.HasNextLine()) {
        reader.NextLine();
        std::string_view line = reader.CurrentLineView();
        read += static_cast<std::int64_t>(line.size()) + 1;
        if (withoutEscapes)
            line = ShownText(line, shown);
        if (const TLineLevel level = LevelOfLine(line); level != TLineLevel::None)
            named[static_cast<std::size_t>(level)] = true;
    }
    std::vector<TLineLevel> levels;
    for (const TLineLevel level : LineLevels)
        if (named[static_cast<std::size_t>(level)])
            levels.push_back(level);
    return levels;
}

// A piece of the file, read and matched on its own by one thread.
struct TFilterScan::TPiece {
    // Byte offsets: a line start, and the next piece's start or the end of what is read.
    std::int64_t Start = 0;
    std::int64_t End = 0;
    // Bit i of word i / 64: whether the piece's line i (0-based) passes the rules, its first
    // lines without a level taken as of no level.
    std::vector<std::uint64_t> Passes;
    std::int64_t Lines = 0;
    // The piece's first lines that name no level and follow none in it that does: the level
    // in force before the piece (which only the pieces before it know) decides about them.
    std::int64_t Unleveled = 0;
    // The level in force after the piece's lines, as far as they tell (None: they name none).
    TLineLevel LastLevel = TLineLevel::None;
    bool Done = false; // under FJoinLock
};

// One Run or RunFrom: its pieces, shared by its threads.
struct TFilterScan::TRun {
    std::vector<TPiece> Pieces;
    std::int64_t FileSize = 0;
    std::atomic<std::size_t> Next{0};
    std::atomic<bool> Stop{false};
    std::size_t Joined = 0; // under FJoinLock
    // The error of the first piece that failed, under ErrorLock.
    std::mutex ErrorLock;
    std::exception_ptr Error;
    std::size_t ErrorPiece = std::numeric_limits<std::size_t>::max();

    void Fail(std::size_t piece, std::exception_ptr error) {
        Stop = true;
        const std::lock_guard lock(ErrorLock);
        if (!Error || piece < ErrorPiece) {
            Error = std::move(error);
            ErrorPiece = piece;
        }
    }
};

TFilterScan::TFilterScan(std::string fileName, const TFilterRules& rules,
                         std::vector<std::int64_t> marked, bool countLevels)
    : FFileName(std::move(fileName)), FRules(rules), FFilter(rules),
      FMarked(rules.ShowMarked ? std::move(marked) : std::vector<std::int64_t>()),
      FCountLevels(countLevels), FContext(std::max<std::int64_t>(0, rules.ContextLines)) {}

TFilterScan::~TFilterScan() = default;

void TFilterScan::SetPieces(std::int64_t pieceBytes, int threads) {
    FPieceBytes = std::max<std::int64_t>(1, pieceBytes);
    FThreads = std::max(0, threads);
}

void TFilterScan::Run() {
    {
        const std::lock_guard join(FJoinLock);
        FLevel = TLineLevel::None;
    }
    RunFrom(0);
}

void TFilterScan::RunFrom(std::int64_t offset) {
    TRun run;
    // The calling thread's reader tells the encoding (and so where lines may start) and the
    // size read to.
    TBlockTextReader reader;
    reader.OpenBlockwise(FFileName);
    run.FileSize = reader.FileSize();
    const TLineUnit unit = LineUnitOfEncoding(reader.EncodingName());
    const auto step = static_cast<std::int64_t>(LineUnitSize(unit));
    const std::int64_t pieceBytes = std::max(step, FPieceBytes / step * step);
    // A piece starts at the first line start at or after a multiple of pieceBytes; one long
    // line over a whole multiple leaves that piece out.
    std::vector<std::int64_t> starts{offset};
    if (offset + pieceBytes < run.FileSize) {
        const TReadOnlyFile file(FFileName);
        for (std::int64_t at = offset + pieceBytes; at < run.FileSize; at += pieceBytes) {
            const std::int64_t start =
                FirstLineStartIn(file, unit, at, std::min(at + pieceBytes, run.FileSize));
            if (start >= 0)
                starts.push_back(start);
        }
    }
    run.Pieces.resize(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        run.Pieces[i].Start = starts[i];
        run.Pieces[i].End = i + 1 < starts.size() ? starts[i + 1] : run.FileSize;
    }

    const int threads = FThreads > 0
                            ? FThreads
                            : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u,
                                                          static_cast<unsigned>(MaxThreads)));
    const std::size_t helperCount =
        std::min(run.Pieces.size(), static_cast<std::size_t>(threads)) - 1;
    TReadControl* const control = TReadControlScope::Current();
    std::vector<std::thread> helpers;
    try {
        for (std::size_t i = 0; i < helperCount; ++i)
            helpers.emplace_back([this, &run, control] {
                // The helper's reads count, and stop, as the calling thread's do.
                std::optional<TReadControlScope> scope;
                if (control)
                    scope.emplace(*control);
                try {
                    TLineFilter filter(FRules, FCountLevels);
                    TBlockTextReader own;
                    Work(run, filter, own);
                    TakeCounts(filter);
                } catch (...) {
                    run.Fail(0, std::current_exception());
                }
            });
    } catch (const std::system_error&) {
        // Fewer helpers: the pieces are shared by those there are.
    }
    TLineFilter filter(FRules, FCountLevels);
    Work(run, filter, reader);
    TakeCounts(filter);
    for (std::thread& helper : helpers)
        helper.join();
    if (run.Error)
        std::rethrow_exception(run.Error);
    // The lines still waiting for a later one to pass stay undecided: one may come.
    const std::lock_guard lock(FLock);
    FReadTo = run.FileSize;
}

void TFilterScan::Work(TRun& run, TLineFilter& filter, TBlockTextReader& reader) {
    std::size_t index = 0;
    try {
        while (!run.Stop) {
            index = run.Next++;
            if (index >= run.Pieces.size())
                return;
            if (reader.FileName().empty()) {
                reader.OpenBlockwise(FFileName);
                // Opened anew, the file must still hold what the pieces were cut from.
                if (reader.FileSize() < run.FileSize)
                    throw EFileReadError("File " + QuotedFileName(FFileName) +
                                         " changed while it was read: it is shorter than the " +
                                         std::to_string(run.FileSize) +
                                         " bytes it had when it was opened");
            }
            ScanPiece(run.Pieces[index], filter, reader);
            JoinDonePieces(run, index);
        }
    } catch (...) {
        run.Fail(index, std::current_exception());
    }
}

void TFilterScan::ScanPiece(TPiece& piece, TLineFilter& filter, TBlockTextReader& reader) {
    filter.Restart();
    reader.SeekToLineRange(piece.Start, piece.End);
    std::uint64_t word = 0;
    int bit = 0;
    bool leveled = false;
    std::int64_t lines = 0;
    while (reader.HasNextLine()) {
        reader.NextLine();
        if (filter.Passes(reader.CurrentLineView()))
            word |= std::uint64_t{1} << bit;
        if (!leveled) {
            if (filter.Level() != TLineLevel::None)
                leveled = true;
            else
                ++piece.Unleveled;
        }
        ++lines;
        if (++bit == 64) {
            piece.Passes.push_back(word);
            word = 0;
            bit = 0;
        }
    }
    if (bit > 0)
        piece.Passes.push_back(word);
    piece.Lines = lines;
    piece.LastLevel = filter.Level();
}

void TFilterScan::JoinDonePieces(TRun& run, std::size_t done) {
    const std::lock_guard join(FJoinLock);
    run.Pieces[done].Done = true;
    for (; run.Joined < run.Pieces.size() && run.Pieces[run.Joined].Done; ++run.Joined)
        Join(run.Pieces[run.Joined]);
}

void TFilterScan::Join(TPiece& piece) {
    // The piece's first lines without a level go with the level in force before it.
    if (piece.Unleveled > 0 && FFilter.HidesLevel(FLevel)) {
        for (std::int64_t line = 0; line < piece.Unleveled; line += 64) {
            const std::int64_t count = std::min<std::int64_t>(64, piece.Unleveled - line);
            piece.Passes[static_cast<std::size_t>(line / 64)] &=
                count == 64 ? 0 : ~((std::uint64_t{1} << count) - 1);
        }
    }
    if (piece.LastLevel != TLineLevel::None)
        FLevel = piece.LastLevel;
    const std::lock_guard lock(FLock);
    PassMarked(piece, FLinesRead + 1);
    if (FContext == 0) {
        for (std::size_t word = 0; word < piece.Passes.size(); ++word)
            FSet.AppendBits(piece.Passes[word],
                            static_cast<int>(std::min<std::int64_t>(
                                64, piece.Lines - static_cast<std::int64_t>(word) * 64)));
    } else {
        ForEachRunOfBits(piece.Passes, piece.Lines,
                         [this](bool passes, std::int64_t lines) { DecideRun(passes, lines); });
    }
    FLinesRead += piece.Lines;
    piece.Passes = {};
}

void TFilterScan::PassMarked(TPiece& piece, std::int64_t first) {
    auto mark = std::lower_bound(FMarked.begin(), FMarked.end(), first);
    for (; mark != FMarked.end() && *mark < first + piece.Lines; ++mark) {
        const auto bit = static_cast<std::size_t>(*mark - first);
        piece.Passes[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

void TFilterScan::TakeCounts(const TLineFilter& filter) {
    const std::lock_guard lock(FCountLock);
    for (std::size_t level = 0; level < FLevelCounts.size(); ++level)
        FLevelCounts[level] += filter.LevelCounts()[level];
}

void TFilterScan::DecideRun(bool passes, std::int64_t lines) {
    if (passes) {
        // The lines waiting before them are their context.
        FSet.AppendRun(true, FUndecided + lines);
        FUndecided = 0;
        FAfterLeft = FContext;
        return;
    }
    const std::int64_t after = std::min(FAfterLeft, lines);
    FSet.AppendRun(true, after);
    FAfterLeft -= after;
    lines -= after;
    // The rest may be context before a line to come, the last FContext of them at most: the
    // lines further back are too far from it now.
    const std::int64_t waiting = std::min(lines, FContext - FUndecided);
    FUndecided += waiting;
    FSet.AppendRun(false, lines - waiting);
}

TLineSet TFilterScan::Snapshot() const {
    const std::lock_guard lock(FLock);
    return FSet.Snapshot();
}

std::int64_t TFilterScan::ReadTo() const {
    const std::lock_guard lock(FLock);
    return FReadTo;
}

std::int64_t TFilterScan::LinesRead() const {
    const std::lock_guard lock(FLock);
    return FLinesRead;
}
