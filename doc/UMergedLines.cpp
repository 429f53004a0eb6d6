/*
 * Merges the lines of several documents by time into one sequence of rows and translates between
 * rows, files and file lines. The constructor merges a first piece at once; Start leaves the rest
 * to a background runner, which extends FOrder while TakeRows copies its progress into the FShown
 * members on the GUI thread. Queries about rows keep to those shown limits, so a view sees new
 * rows only after Changed and Grown. ShowRowAtTime can pause the worker and merge a separate
 * stretch further on, which is shown beside the rows from the start.
 */
#include "doc/UMergedLines.h"

#include "doc/UBackgroundRunner.h"
#include "doc/UDocument.h"
#include "text/UFileAccess.h"
#include "text/ULineIndex.h"
#include "text/USearchResultList.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Below this many hits in all, each is placed by a query of the order; above, by one walk of
// its runs.
constexpr std::size_t HitsPlacedOneByOne = 4096;

// One gate is shared by all merges. StartRunner copies it, so a gate set later applies from the
// next run on.
TMergedLines::TPieceGate& PieceGate() {
    static TMergedLines::TPieceGate gate;
    return gate;
}

// Gives each document an input of its own when none are named, so three documents get {0, 1, 2}.
// Otherwise the numbers must start at 0 and stay or rise by one: {0, 0, 1} passes, while {0, 2, 2}
// and {0, 1, 0} throw.
std::vector<int> InputsOrEach(std::vector<int> inputOf, std::size_t documents) {
    if (inputOf.empty())
        for (std::size_t i = 0; i < documents; ++i)
            inputOf.push_back(static_cast<int>(i));
    if (inputOf.size() != documents || inputOf.front() != 0)
        throw std::invalid_argument("each merged document needs its input, the first 0");
    for (std::size_t i = 1; i < inputOf.size(); ++i)
        if (inputOf[i] != inputOf[i - 1] && inputOf[i] != inputOf[i - 1] + 1)
            throw std::invalid_argument("the parts of one merged input follow each other");
    return inputOf;
}

} // namespace

// FInputOf is checked against FDocuments.size(), so FDocuments has to be initialized before it.
// Every document must already have its complete line index.
TMergedLines::TMergedLines(std::vector<TDocument*> documents, std::vector<int> inputOf,
                           QObject* parent)
    : QObject(parent), FDocuments(std::move(documents)),
      FInputOf(InputsOrEach(std::move(inputOf), FDocuments.size())) {
    if (FDocuments.empty() || FDocuments.size() > MaxMergedFiles)
        throw std::invalid_argument("a merge shows 1 to " + std::to_string(MaxMergedFiles) +
                                    " documents");
    std::vector<TMergeInput>& inputs = FInputs;
    for (std::size_t i = 0; i < FDocuments.size(); ++i) {
        std::shared_ptr<const TLineIndex> index = FDocuments[i]->CurrentIndex();
        if (!index)
            throw std::invalid_argument("a merged document needs its complete line index");
        // A number equal to the count of inputs so far opens a new one. With {0, 0, 1}, file 0
        // opens input 0, file 1 joins it as a further part, and file 2 opens input 1.
        if (static_cast<std::size_t>(FInputOf[i]) == inputs.size())
            inputs.emplace_back();
        inputs.back().Files.push_back(FDocuments[i]->Path());
        FTotalLines += index->LineCount();
        // One timed file without a timeline, or whose times went back, rules out stretches for the
        // whole merge (see ShowRowAtTime). Files with no time format do not affect this.
        if (index->TimeFormat() != TTimeFormat::None &&
            (!index->Timeline() || index->Timeline()->WentBack()))
            FTimesRise = false;
        // The parser stays empty until the walk below exists to supply it. The last field tells
        // that the file continues the input of the file before it.
        FTimedFiles.push_back(
            TTimedFile{FDocuments[i]->Path(), {}, index, i > 0 && FInputOf[i] == FInputOf[i - 1]});
        // The line starts come first because the file's lines are built on them.
        FStarts.push_back(std::make_unique<TIndexLineStarts>(index));
        FLines.push_back(std::make_unique<TWholeFileLines>(FDocuments[i]->Path(), *FStarts.back()));
    }
    FWalks.Rows = std::make_unique<TMergeWalk>(inputs);
    for (std::size_t i = 0; i < FTimedFiles.size(); ++i)
        FTimedFiles[i].Parser = FWalks.Rows->ParserOf(static_cast<int>(i));
    FOrder = std::make_unique<TMergeOrder>(FDocuments.size());
    // Merging one piece here gives a view rows to show before Start is called. FShownRows is set
    // directly, without TakeRows, as nobody can be listening yet.
    ExtendMergeOrder(*FWalks.Rows, *FOrder, FirstMergePieceRows);
    FShownRows = FOrder->RowCount();
    FRunner = new TBackgroundRunner(this);
}

void TMergedLines::SetPieceGate(TPieceGate gate) {
    PieceGate() = std::move(gate);
}

TMergedLines::~TMergedLines() {
    // The worker reads the walk and writes the order: it ends before they go.
    FStop = true;
    FRunner->Discard();
}

// A merge that the first piece already completed emits Finished from inside this call, so connect
// to it beforehand. After Stop, the walks are still held, and a new Start goes on with them.
void TMergedLines::Start() {
    if (FRunner->Running())
        return;
    if (FOrder->Complete()) {
        FWalks = {};
        TakeRows();
        emit Finished();
        return;
    }
    FFailure.clear();
    StartRunner();
}

void TMergedLines::StartRunner() {
    FStop = false;
    std::int64_t bytes = 0;
    // A document may have no current index by now; it then adds nothing to the size given to the
    // runner.
    for (const TDocument* document : FDocuments)
        bytes += document->CurrentIndex() ? document->CurrentIndex()->FileSize() : 0;
    // The walks are the worker's while it runs.
    TMergeWalks* walks = &FWalks;
    TMergeOrder* order = FOrder.get();
    // Shared ownership keeps the flag alive for the worker and for an update still waiting in the
    // event queue.
    std::shared_ptr<std::atomic<bool>> posted = FGrowthPosted;
    FRunner->Start(
        "Merging the files by time", bytes,
        [this, walks, order, posted, gate = PieceGate()] {
            ComputeMergeOrder(*walks, *order, &FStop, [this, posted, gate](std::int64_t) {
                // One update waits on the GUI thread at a time; it takes every row done by then.
                if (!posted->exchange(true))
                    QMetaObject::invokeMethod(
                        this,
                        [this, posted] {
                            // Cleared before the rows are taken: a piece that ends during TakeRows
                            // then posts an update of its own instead of being missed.
                            posted->store(false);
                            TakeRows();
                        },
                        Qt::QueuedConnection);
                if (gate)
                    gate(FStop);
            });
        },
        [this](std::exception_ptr error) {
            // A run ended by ShowRowAtTime is only a pause: no Finished is emitted, and the walks
            // stay for the run that follows.
            if (FPausing)
                return;
            const TJobEnd end = TJobEnd::Of(error);
            FFailure = end.Failure;
            // Taken here without waiting for a queued update, so that handlers of Finished see the
            // last rows. An update that arrives afterwards finds nothing new and returns.
            TakeRows();
            // Its readers are done: what they held ahead goes.
            if (FOrder->Complete())
                FWalks = {};
            emit Finished();
        });
}

void TMergedLines::Stop() {
    FStop = true;
    FRunner->Cancel();
}

bool TMergedLines::Computing() const {
    return FRunner->Running();
}

// Counts the rows merged from the start only, not those of a stretch: 250 of 1000 lines give 25.
// Files with no lines at all count as done.
int TMergedLines::Percent() const {
    if (FTotalLines == 0)
        return 100;
    return static_cast<int>(std::min<std::int64_t>(100, FShownRows * 100 / FTotalLines));
}

// The only place that moves the shown limits once the constructor has set the first rows. A
// missing or empty stretch becomes 0 to 0, so that it compares equal from one call to the next and
// nothing is announced without a change.
void TMergedLines::TakeRows() {
    const std::int64_t rows = FOrder->RowCount();
    const std::optional<TMergeOrder::TStretch> stretch = FOrder->Stretch();
    const std::int64_t stretchFirst = stretch && stretch->Rows > 0 ? stretch->FirstRow : 0;
    const std::int64_t stretchEnd =
        stretch && stretch->Rows > 0 ? stretch->FirstRow + stretch->Rows : 0;
    if (rows == FShownRows && stretchFirst == FShownStretchFirst && stretchEnd == FShownStretchEnd)
        return;
    FShownRows = rows;
    FShownStretchFirst = stretchFirst;
    FShownStretchEnd = stretchEnd;
    // The limits are stored before this, because the handlers ask for the new rows.
    Changed();
    emit Grown();
}

// Both ranges exclude their end, so a stretch of 0 to 0 holds no row.
bool TMergedLines::RowShown(std::int64_t row) const {
    return (row >= 0 && row < FShownRows) || (row >= FShownStretchFirst && row < FShownStretchEnd);
}

std::optional<std::pair<std::int64_t, std::int64_t>> TMergedLines::ShownStretch() const {
    // Once the rows from the start have reached its end, the stretch adds nothing and is no longer
    // reported.
    if (FShownStretchEnd <= FShownRows)
        return std::nullopt;
    return std::pair(FShownStretchFirst, FShownStretchEnd);
}

// The row is the number of lines before the target in all files together: 120 in one and 80 in
// another give row 200. If that row is not merged yet, a stretch is begun there. The row is
// returned even when it could not be shown, so the caller has to check.
std::int64_t TMergedLines::ShowRowAtTime(std::int64_t target) {
    const std::vector<std::int64_t> before = LinesBeforeTimeInEach(FTimedFiles, target);
    std::int64_t row = 0;
    for (const std::int64_t lines : before)
        row += lines;
    // The sum is the row's place only if times rise in each file, so without that no stretch is
    // tried. Past the last line, or with the order complete, there is nothing to merge ahead.
    if (RowShown(row) || row >= FTotalLines || !FTimesRise || FOrder->Complete())
        return row;
    // The worker stops between two pieces while the stretch is set up, and goes on after.
    const bool running = FRunner->Running();
    if (running) {
        FPausing = true;
        FStop = true;
        FRunner->Cancel();
        FPausing = false;
    }
    // The worker may have reached the row before it stopped, and then no stretch is needed.
    TakeRows();
    if (!RowShown(row) && !FOrder->Complete()) {
        std::vector<TLineTimeParser> parsers;
        std::vector<TMergeStart> starts;
        for (std::size_t file = 0; file < FTimedFiles.size(); ++file) {
            const TLineIndex& index = *FTimedFiles[file].Index;
            parsers.push_back(FTimedFiles[file].Parser);
            starts.push_back(
                before[file] < index.LineCount()
                    ? TMergeStart{before[file], index.LineStartOffset(before[file] + 1)}
                    : TMergeStart{before[file], -1});
        }
        try {
            FWalks.Stretch =
                std::make_unique<TMergeWalk>(FInputs, std::move(parsers), std::move(starts));
            FOrder->StartStretch(row, before);
            // Only one piece is merged on the calling thread, enough to show the row; the worker
            // gets both walks when it resumes.
            ExtendMergeOrder(*FWalks.Stretch, *FOrder, FirstMergePieceRows, true);
        } catch (const std::exception&) {
            // A file that cannot be read there: the row is shown once the merge gets there,
            // or the merge tells the failure.
            FOrder->DropStretch();
            FWalks.Stretch.reset();
        }
        TakeRows();
    }
    // A merge that was stopped before the call stays stopped.
    if (running)
        StartRunner();
    return row;
}

std::string_view TMergedLines::Line(std::size_t index) const {
    if (!RowShown(static_cast<std::int64_t>(index)))
        return {};
    // Places number lines from 1 and the file's lines are indexed from 0, hence the - 1 below.
    const TMergePlace place = FOrder->PlaceOfRow(static_cast<std::int64_t>(index));
    if (place.File < 0)
        return {};
    return FLines[static_cast<std::size_t>(place.File)]->Line(
        static_cast<std::size_t>(place.Line - 1));
}

void TMergedLines::FileLinesOnRows(std::size_t firstRow, std::size_t lastRow,
                                   std::vector<std::int64_t>& from,
                                   std::vector<std::int64_t>& to) const {
    from = LinesBeforeRow(firstRow);
    to = LinesBeforeRow(lastRow + 1);
}

void TMergedLines::Trim(std::size_t first, std::size_t last) const {
    std::vector<std::int64_t> from;
    std::vector<std::int64_t> to;
    FileLinesOnRows(first, last, from, to);
    for (std::size_t file = 0; file < FLines.size(); ++file) {
        // A file with no line on the rows keeps the lines next to them, where it goes on.
        const auto begin = static_cast<std::size_t>(from[file]);
        // With from and to both 40, this keeps the one line at index 40.
        const auto end = static_cast<std::size_t>(std::max(to[file], from[file] + 1));
        FLines[file]->Trim(begin, end - 1);
    }
}

// Each file answers for the lines it knows, which may include lines that have no row yet.
std::int64_t TMergedLines::MaxColumns() const {
    std::int64_t columns = 0;
    for (const auto& lines : FLines)
        columns = std::max(columns, lines->MaxColumns());
    return columns;
}

std::uint64_t TMergedLines::TextBytes(std::size_t first, std::size_t last) const {
    if (first > last || first >= Count())
        return 0;
    last = std::min(last, Count() - 1);
    std::vector<std::int64_t> from;
    std::vector<std::int64_t> to;
    FileLinesOnRows(first, last, from, to);
    std::uint64_t bytes = 0;
    // Files without a line on the rows are passed over: with to at 0, to - 1 would turn into a
    // huge index.
    for (std::size_t file = 0; file < FLines.size(); ++file)
        if (to[file] > from[file])
            bytes += FLines[file]->TextBytes(static_cast<std::size_t>(from[file]),
                                             static_cast<std::size_t>(to[file] - 1));
    return bytes;
}

std::int64_t TMergedLines::FileLineOf(std::size_t index) const {
    if (!RowShown(static_cast<std::int64_t>(index)))
        return 0;
    return FOrder->PlaceOfRow(static_cast<std::int64_t>(index)).Line;
}

int TMergedLines::FileOf(std::size_t row) const {
    if (!RowShown(static_cast<std::int64_t>(row)))
        return -1;
    return FOrder->PlaceOfRow(static_cast<std::int64_t>(row)).File;
}

std::string TMergedLines::InputName(int input) const {
    // Searched from the end, so an input of several parts is named after its last one. A path
    // without a slash is returned whole, since npos + 1 wraps to 0.
    for (std::size_t file = FInputOf.size(); file-- > 0;)
        if (FInputOf[file] == input) {
            const std::string& path = FDocuments[file]->Path();
            return path.substr(path.find_last_of('/') + 1);
        }
    return {};
}

// A line can have a place in the order before TakeRows has shown it; it is -1 until then.
std::int64_t TMergedLines::RowOfFileLine(int file, std::int64_t line) const {
    const std::int64_t row = FOrder->RowOfPlace(TMergePlace{file, line});
    return RowShown(row) ? row : -1;
}

std::vector<std::int64_t> TMergedLines::LinesBeforeRow(std::size_t row) const {
    std::vector<std::int64_t> before(FDocuments.size(), 0);
    FOrder->LinesBeforeRow(
        std::min<std::int64_t>(static_cast<std::int64_t>(row), static_cast<std::int64_t>(Count())),
        before);
    return before;
}

// Unlike ShowRowAtTime, this only works out the row and leaves the merge alone; cancel is passed
// on to the search.
std::int64_t TMergedLines::RowAtTime(std::int64_t target, const std::atomic<bool>* cancel) const {
    return MergedRowAtTime(FTimedFiles, target, cancel);
}

std::optional<TLineSet> TMergedLines::LinesShownIn(int file) const {
    if (Complete())
        return std::nullopt;
    TLineSet lines;
    const auto at = static_cast<std::size_t>(file);
    const std::int64_t fromStart = LinesBeforeRow(static_cast<std::size_t>(FShownRows))[at];
    lines.AppendRun(true, fromStart);
    // And those of a stretch further on.
    if (const auto stretch = ShownStretch()) {
        const std::int64_t before = LinesBeforeRow(static_cast<std::size_t>(stretch->first))[at];
        const std::int64_t through = LinesBeforeRow(static_cast<std::size_t>(stretch->second))[at];
        lines.AppendRun(false, before - fromStart);
        lines.AppendRun(true, through - before);
    }
    return lines;
}

TTextPlace TMergedLines::SearchStartIn(int file, std::size_t row, std::size_t byte) const {
    if (FileOf(row) == file)
        return TTextPlace{FileLineOf(row), byte};
    return TTextPlace{LinesBeforeRow(row)[static_cast<std::size_t>(file)] + 1, 0};
}

std::vector<TMergedLines::TMergedHit>
TMergedLines::MergedHits(std::span<const std::shared_ptr<const TSearchResultList>> perFile) const {
    std::vector<std::vector<TSearchHit>> hits(FDocuments.size());
    std::size_t total = 0;
    for (std::size_t file = 0; file < perFile.size() && file < hits.size(); ++file) {
        if (!perFile[file])
            continue;
        const std::size_t listed = perFile[file]->ListedCount();
        hits[file].reserve(listed);
        for (std::size_t i = 0; i < listed; ++i)
            hits[file].push_back(perFile[file]->Hit(i));
        total += listed;
    }
    std::vector<TMergedHit> merged;
    merged.reserve(total);
    if (total < HitsPlacedOneByOne) {
        for (std::size_t file = 0; file < hits.size(); ++file)
            for (const TSearchHit& hit : hits[file])
                if (const std::int64_t row = RowOfFileLine(static_cast<int>(file), hit.LineNumber);
                    row >= 0)
                    merged.push_back(TMergedHit{row, static_cast<int>(file), hit});
        // The hits were gathered file by file, so they still have to be put in row order.
        std::sort(merged.begin(), merged.end(),
                  [](const TMergedHit& a, const TMergedHit& b) { return a.Row < b.Row; });
        return merged;
    }
    // Each file's hits are in line order, so one walk of the runs meets them in row order.
    std::vector<std::size_t> next(hits.size(), 0);
    const std::int64_t shown = FShownRows;
    FOrder->ForEachRun(
        [&](int file, std::int64_t firstRow, std::int64_t firstLine, std::int64_t count) {
            if (firstRow >= shown)
                return true;
            const std::int64_t lines = std::min(count, shown - firstRow);
            auto& fileHits = hits[static_cast<std::size_t>(file)];
            std::size_t& at = next[static_cast<std::size_t>(file)];
            while (at < fileHits.size() && fileHits[at].LineNumber < firstLine + lines) {
                if (fileHits[at].LineNumber >= firstLine)
                    merged.push_back(TMergedHit{firstRow + (fileHits[at].LineNumber - firstLine),
                                                file, fileHits[at]});
                ++at;
            }
            return false;
        });
    return merged;
}

std::optional<TMergedLines::TMergedHit>
TMergedLines::NearestMatch(std::span<const std::optional<TFoundMatch>> perFile,
                           std::size_t caretRow, bool forward) const {
    const auto rows = static_cast<std::int64_t>(Count());
    std::optional<TMergedHit> nearest;
    std::int64_t nearestDistance = 0;
    for (std::size_t file = 0; file < perFile.size() && file < FDocuments.size(); ++file) {
        if (!perFile[file])
            continue;
        const TSearchHit& hit = perFile[file]->Hit;
        const std::int64_t row = RowOfFileLine(static_cast<int>(file), hit.LineNumber);
        if (row < 0)
            continue;
        // How far the search goes from the caret row to the hit, round the end if need be.
        const std::int64_t caret = static_cast<std::int64_t>(caretRow);
        // The remainder keeps the sign in C++, so rows is added before the second one. With 100
        // rows, the caret on 90 and a hit on row 5, searching forward gives -85, then 15. A hit on
        // the caret row has distance 0 and wins.
        const std::int64_t distance = ((forward ? row - caret : caret - row) % rows + rows) % rows;
        if (!nearest || distance < nearestDistance) {
            nearest = TMergedHit{row, static_cast<int>(file), hit};
            nearestDistance = distance;
        }
    }
    return nearest;
}

// Taken from the whole files and not from the rows shown, so the number stays the same while the
// merge grows.
std::int64_t TMergedLines::LargestFileLine() const {
    std::int64_t largest = 0;
    for (const TTimedFile& file : FTimedFiles)
        largest = std::max(largest, file.Index->LineCount());
    return largest;
}

// The order may already hold more rows than are shown, so the walk ends at FShownRows and the last
// run is cut there. Rows of a stretch further on are not visited. The visitor ends the walk early
// by returning true.
void TMergedLines::ForEachRunFrom(
    std::size_t row,
    const std::function<bool(int file, std::int64_t firstRow, std::int64_t firstLine,
                             std::int64_t count)>& visit) const {
    const std::int64_t shown = FShownRows;
    FOrder->ForEachRunFrom(
        static_cast<std::int64_t>(row),
        [&](int file, std::int64_t firstRow, std::int64_t firstLine, std::int64_t count) {
            if (firstRow >= shown)
                return true;
            return visit(file, firstRow, firstLine, std::min(count, shown - firstRow));
        });
}

// With 500 rows shown and the given lines on rows 320 and 410, the result is 320. A line with no
// shown row sets no limit, as the file's later lines come after it in the merge too; a line in a
// stretch further on cannot raise the result above FShownRows.
std::size_t TMergedLines::RowsBeforeFileLines(std::span<const std::int64_t> lines) const {
    std::int64_t rows = FShownRows;
    for (std::size_t file = 0; file < lines.size() && file < FDocuments.size(); ++file)
        if (const std::int64_t row = RowOfFileLine(static_cast<int>(file), lines[file]); row >= 0)
            rows = std::min(rows, row);
    return static_cast<std::size_t>(rows);
}
