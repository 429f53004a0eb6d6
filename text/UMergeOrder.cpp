/*
 * Merges the lines of several files into one sequence of rows by time and keeps that sequence in
 * compact form. TMergeWalk has a thread per input reading batches ahead, and a heap of the inputs'
 * pending lines yields the earliest next. ExtendMergeOrder turns the walked lines into runs of one
 * file, which TMergeOrder packs into bytes with checkpoints, so rows and file lines convert both
 * ways without decoding from the start. An order may also hold a stretch, a second order begun at
 * a later row; ComputeMergeOrder fills both and joins them when the rows reach it. The functions
 * at the end count the lines before a given time, which gives the row where it falls.
 */
#include "text/UMergeOrder.h"

#include "text/UBlockTextReader.h"
#include "text/ULineIndex.h"
#include "text/UReadControl.h"
#include "text/UTimeSeek.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// A line before the first time of its file is earlier than any time.
constexpr std::int64_t BeforeAnyTime = std::numeric_limits<std::int64_t>::min();

// A run's varint holds its file in the low bits, its length above them.
constexpr int FileBits = 6;
// File numbers 0 to MaxMergedFiles - 1 must just fill the low bits; a larger number would spill
// into the run's length.
static_assert((std::size_t{1} << FileBits) == MaxMergedFiles);
constexpr std::uint64_t FileMask = (std::uint64_t{1} << FileBits) - 1;

} // namespace

// Makes each file an input of its own, so lines of equal time come out in the order of fileNames.
std::vector<TMergeInput> MergeInputsOf(const std::vector<std::string>& fileNames) {
    std::vector<TMergeInput> inputs;
    inputs.reserve(fileNames.size());
    for (const std::string& name : fileNames)
        inputs.push_back(TMergeInput{{name}});
    return inputs;
}

// Lines of one file read ahead: their text back to back, where each ends, and the time each
// has (its own or carried from above).
struct TMergeWalk::TBatch {
    int File = -1;
    std::int64_t FirstLine = 1;
    std::string Text;
    // Line i is Text from Ends[i - 1] (0 for the first) to Ends[i]. The lines "ab", "" and "cde"
    // give 2, 2, 5.
    std::vector<std::size_t> Ends;
    std::vector<std::int64_t> Times;
};

// One input being read: on the walk's side the batch being handed out and its pending line
// (read, not handed out yet); between the reader and the walk the batches read and the ones
// handed back to be filled again.
struct TMergeWalk::TStream {
    int Input = 0;
    std::vector<int> Files;

    // Taken out of Read, so the walk reads it without the lock.
    std::unique_ptr<TBatch> Current;
    std::size_t Next = 0; // the line of Current after the pending one
    int File = -1;
    std::int64_t Line = 0;
    // Points into Current's text, so it is valid only until that batch is handed back.
    std::string_view Text;
    std::int64_t Time = BeforeAnyTime;

    // Guards the fields below except Reader. Current and the pending line's fields are used by the
    // walk's side alone and need no lock.
    std::mutex Mutex;
    std::condition_variable Filled;  // a batch was read, or the reader ended
    std::condition_variable Emptied; // a batch came back, or the walk stops
    std::deque<std::unique_ptr<TBatch>> Read;
    std::vector<std::unique_ptr<TBatch>> Free;
    // Counts batches in use as well as free ones, so a batch must go back to Free rather than be
    // destroyed.
    std::size_t Batches = 0; // made so far, at most BatchesAhead
    bool Ended = false;
    bool Stop = false;
    std::exception_ptr Error;
    std::thread Reader;
};

namespace {

std::size_t FilesOf(const std::vector<TMergeInput>& inputs) {
    std::size_t files = 0;
    for (const TMergeInput& input : inputs)
        files += input.Files.size();
    if (inputs.empty() || files > MaxMergedFiles)
        throw std::invalid_argument("a merge reads 1 to " + std::to_string(MaxMergedFiles) +
                                    " files");
    return files;
}

} // namespace

TMergeWalk::TMergeWalk(const std::vector<TMergeInput>& inputs) {
    FFiles.reserve(FilesOf(inputs));
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (const std::string& name : inputs[i].Files)
            FFiles.push_back(TFile{name, static_cast<int>(i), TimeFormatOfFile(name), {}});
    // FFiles must be complete by now: the reader threads hold references to its elements.
    StartStreams(inputs);
}

TMergeWalk::TMergeWalk(const std::vector<TMergeInput>& inputs, std::vector<TLineTimeParser> parsers,
                       std::vector<TMergeStart> starts) {
    const std::size_t files = FilesOf(inputs);
    // Both lists are indexed by file number, counted through all inputs in order: inputs {A, B}
    // and {C} have files 0, 1 and 2.
    if (parsers.size() != files || starts.size() != files)
        throw std::invalid_argument("a walk from a place needs each file's time format and start");
    FFiles.reserve(files);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        for (const std::string& name : inputs[i].Files) {
            const std::size_t file = FFiles.size();
            FFiles.push_back(TFile{name, static_cast<int>(i), parsers[file], starts[file]});
        }
    StartStreams(inputs);
}

// Numbers the files just as the constructors filled FFiles, starts the readers and builds the heap
// from each input's first line.
void TMergeWalk::StartStreams(const std::vector<TMergeInput>& inputs) {
    int file = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto stream = std::make_unique<TStream>();
        stream->Input = static_cast<int>(i);
        for (std::size_t part = 0; part < inputs[i].Files.size(); ++part)
            stream->Files.push_back(file++);
        FStreams.push_back(std::move(stream));
    }
    try {
        // All readers start before the first Advance waits for one, so the inputs are read side by
        // side.
        for (const auto& stream : FStreams)
            stream->Reader = std::thread([this, at = stream.get()] { ReadAhead(*at); });
        for (const auto& stream : FStreams)
            if (Advance(*stream))
                FHeap.push_back(stream.get());
    } catch (...) {
        // The destructor does not run when a constructor throws, and destroying a thread that is
        // still joinable ends the program.
        StopReaders();
        throw;
    }
    // Builds the heap from the last parent up to the root: with 5 inputs, SiftDown runs at 1, then
    // at 0.
    for (std::size_t at = FHeap.size() / 2; at-- > 0;)
        SiftDown(at);
}

TMergeWalk::~TMergeWalk() {
    StopReaders();
}

// Tells every reader to stop before it joins the first, so they wind down together. A reader
// notices when it next asks for a batch.
void TMergeWalk::StopReaders() {
    for (const auto& stream : FStreams) {
        {
            // Without the lock, a reader that has just tested Stop but is not yet waiting could
            // miss the notification and sleep on.
            const std::lock_guard lock(stream->Mutex);
            stream->Stop = true;
        }
        stream->Emptied.notify_all();
    }
    // A thread that was never started, because starting an earlier one failed, is not joinable and
    // is passed over.
    for (const auto& stream : FStreams)
        if (stream->Reader.joinable())
            stream->Reader.join();
}

// The body of an input's reader thread. It reads the input's files one after the other as a single
// sequence and passes full batches to Advance; when BatchesAhead batches are out, it waits until
// the walk returns one, which bounds the memory read ahead.
void TMergeWalk::ReadAhead(TStream& stream) {
    // A batch to fill: one handed back, or a new one while fewer than BatchesAhead exist; null
    // once the walk stops.
    auto batchToFill = [&](int file, std::int64_t firstLine) -> std::unique_ptr<TBatch> {
        std::unique_lock lock(stream.Mutex);
        stream.Emptied.wait(lock, [&] {
            return stream.Stop || !stream.Free.empty() || stream.Batches < BatchesAhead;
        });
        if (stream.Stop)
            return nullptr;
        std::unique_ptr<TBatch> batch;
        if (!stream.Free.empty()) {
            batch = std::move(stream.Free.back());
            stream.Free.pop_back();
        } else {
            batch = std::make_unique<TBatch>();
            ++stream.Batches;
        }
        batch->File = file;
        batch->FirstLine = firstLine;
        batch->Text.clear();
        batch->Ends.clear();
        batch->Times.clear();
        return batch;
    };
    auto hand = [&](std::unique_ptr<TBatch> batch) {
        {
            const std::lock_guard lock(stream.Mutex);
            stream.Read.push_back(std::move(batch));
        }
        stream.Filled.notify_one();
    };
    try {
        // Declared outside the loop over files, so the first lines of a later file that have no
        // time take the last time of the file before.
        std::int64_t carried = BeforeAnyTime;
        for (const int file : stream.Files) {
            const TFile& each = FFiles[static_cast<std::size_t>(file)];
            if (each.Start.Offset < 0)
                continue; // every line of it is before the walk's start
            const TLineTimeParser& parser = each.Parser;
            TBlockTextReader reader;
            reader.Open(each.Name);
            if (each.Start.LinesBefore > 0)
                reader.SeekToLineStart(each.Start.Offset);
            else
                reader.Rewind();
            std::int64_t line = each.Start.LinesBefore;
            std::unique_ptr<TBatch> batch = batchToFill(file, line + 1);
            // The batch is tested first, as it is null once the walk stops.
            while (batch && reader.HasNextLine()) {
                reader.NextLine();
                const std::string_view text = reader.CurrentLineView();
                ++line;
                if (const std::optional<std::int64_t> own = parser.TimeOfLine(text))
                    carried = *own;
                batch->Text.append(text);
                batch->Ends.push_back(batch->Text.size());
                batch->Times.push_back(carried);
                // Tested after the line is added, so Text can pass BatchBytes by part of a line,
                // and a line longer than that still fits in one batch.
                if (batch->Text.size() >= BatchBytes || batch->Ends.size() >= BatchLines) {
                    hand(std::move(batch));
                    batch = batchToFill(file, line + 1);
                }
            }
            if (!batch)
                return; // the walk stops
            if (!batch->Ends.empty()) {
                hand(std::move(batch));
            } else {
                const std::lock_guard lock(stream.Mutex);
                // The unused batch must return to the pool, or it would stay counted in Batches
                // and later files could wait forever. No notification is needed, as this thread is
                // the one that waits for free batches.
                stream.Free.push_back(std::move(batch));
            }
        }
    } catch (...) {
        // An exception must not leave the thread function, which would end the program. It is kept
        // for Advance to throw on the walk's side.
        const std::lock_guard lock(stream.Mutex);
        stream.Error = std::current_exception();
    }
    {
        const std::lock_guard lock(stream.Mutex);
        // Set after Error, so a walk that sees the end sees its cause too.
        stream.Ended = true;
    }
    stream.Filled.notify_one();
}

// Moves the stream's pending line one on and returns false at the input's end. The lock is taken
// only when the current batch is used up; until then lines come straight from Current.
bool TMergeWalk::Advance(TStream& stream) {
    while (true) {
        if (stream.Current && stream.Next < stream.Current->Ends.size()) {
            const TBatch& batch = *stream.Current;
            const std::size_t at = stream.Next++;
            const std::size_t start = at == 0 ? 0 : batch.Ends[at - 1];
            stream.Text = std::string_view(batch.Text).substr(start, batch.Ends[at] - start);
            stream.Time = batch.Times[at];
            stream.File = batch.File;
            stream.Line = batch.FirstLine + static_cast<std::int64_t>(at);
            return true;
        }
        std::unique_lock lock(stream.Mutex);
        if (stream.Current) {
            // From here the reader may clear and refill the batch, so the stream's old Text must
            // no longer be used.
            stream.Free.push_back(std::move(stream.Current));
            stream.Emptied.notify_one();
        }
        stream.Filled.wait(lock, [&] { return !stream.Read.empty() || stream.Ended; });
        // Looked at before Ended and Error, so every batch read before the end or a failure is
        // still handed out.
        if (!stream.Read.empty()) {
            stream.Current = std::move(stream.Read.front());
            stream.Read.pop_front();
            stream.Next = 0;
            continue;
        }
        if (stream.Error)
            std::rethrow_exception(stream.Error);
        return false;
    }
}

// Equal times go to the earlier input, which makes the order the same on each run whatever the
// threads do. Only pending lines are compared, so an input whose times step back still keeps its
// lines in file order.
bool TMergeWalk::Before(const TStream& a, const TStream& b) const {
    return a.Time < b.Time || (a.Time == b.Time && a.Input < b.Input);
}

// Restores the heap when only the entry at this place may be too late: it swaps with its earlier
// child until neither child comes before it. FHeap[0] is then the stream with the next line.
void TMergeWalk::SiftDown(std::size_t at) {
    const std::size_t size = FHeap.size();
    while (true) {
        const std::size_t left = 2 * at + 1;
        if (left >= size)
            return;
        std::size_t least = left;
        if (left + 1 < size && Before(*FHeap[left + 1], *FHeap[left]))
            least = left + 1;
        if (!Before(*FHeap[least], *FHeap[at]))
            return;
        std::swap(FHeap[least], FHeap[at]);
        at = least;
    }
}

bool TMergeWalk::Next() {
    // The line handed out last is read past only now, so its text stayed valid until here.
    if (FCurrent) {
        if (!Advance(*FCurrent)) {
            // FCurrent is still at the front, as nothing has moved the heap since it was chosen.
            // The last stream takes its place; if it was the only one, the heap becomes empty.
            FHeap.front() = FHeap.back();
            FHeap.pop_back();
        }
        if (!FHeap.empty())
            SiftDown(0);
        FCurrent = nullptr;
    }
    if (FHeap.empty()) {
        FCurrentFile = -1;
        FCurrentLine = 0;
        FCurrentText = {};
        return false;
    }
    FCurrent = FHeap.front();
    FCurrentFile = FCurrent->File;
    FCurrentLine = FCurrent->Line;
    FCurrentText = FCurrent->Text;
    ++FRowsDone;
    return true;
}

TMergeOrder::TMergeOrder(std::size_t fileCount)
    : FFileCount(fileCount), FEncodedPositions(fileCount, 0) {
    if (fileCount == 0 || fileCount > MaxMergedFiles)
        throw std::invalid_argument("a merge order is of 1 to " + std::to_string(MaxMergedFiles) +
                                    " files");
    // The first chunk and a checkpoint at row 0 exist from the start, so back() and the checkpoint
    // searches never meet an empty list.
    FChunks.push_back(std::make_unique<std::uint8_t[]>(ChunkBytes));
    FUsedInLastChunk = 0;
    FCheckpoints.push_back(TCheckpoint{0, 0, 0});
    // Holds fileCount numbers for each checkpoint, back to back: those of checkpoint k begin at k
    // * fileCount.
    FPositions.assign(fileCount, 0);
}

void TMergeOrder::Append(int file, std::int64_t count) {
    const std::lock_guard lock(FMutex);
    AppendLocked(file, count);
}

void TMergeOrder::AppendRuns(std::span<const TRun> runs) {
    const std::lock_guard lock(FMutex);
    for (const TRun& run : runs)
        AppendLocked(run.File, run.Count);
}

// Expects FMutex to be held. The last run stays open, outside the encoded bytes, because it may
// still grow: 5 lines of file 2 followed by 3 more become one run of 8.
void TMergeOrder::AppendLocked(int file, std::int64_t count) {
    if (file < 0 || static_cast<std::size_t>(file) >= FFileCount || count <= 0)
        throw std::invalid_argument("a run of a merge order needs a file of it and lines");
    if (file == FOpenFile) {
        FOpenCount += count;
        return;
    }
    EncodeOpenRun();
    FOpenFile = file;
    FOpenCount = count;
}

// Writes the open run to the bytes, after which it can no longer change. Does nothing when no run
// is open.
void TMergeOrder::EncodeOpenRun() {
    if (FOpenFile < 0)
        return;
    // Room for the longest run is required, so no run is split between chunks. WalkFrom makes the
    // same test to find the next chunk, and the two must stay alike.
    if (FUsedInLastChunk + MaxRunBytes > ChunkBytes) {
        FChunks.push_back(std::make_unique<std::uint8_t[]>(ChunkBytes));
        FUsedInLastChunk = 0;
    }
    if (FEncodedRows - FCheckpoints.back().Row >= CheckpointRows) {
        // Comes after the chunk change, so the checkpoint points at where this run really begins.
        // It saves the lines of each file before the run, and since it stands only at a run's
        // start, checkpoints can lie more than CheckpointRows apart.
        FCheckpoints.push_back(TCheckpoint{FEncodedRows, FChunks.size() - 1, FUsedInLastChunk});
        FPositions.insert(FPositions.end(), FEncodedPositions.begin(), FEncodedPositions.end());
    }
    // 100 lines of file 3 give 100 * 64 + 3 = 6403, written low 7 bits first as the bytes 0x83 and
    // 0x32.
    std::uint64_t value = (static_cast<std::uint64_t>(FOpenCount) << FileBits) |
                          static_cast<std::uint64_t>(FOpenFile);
    std::uint8_t* out = FChunks.back().get() + FUsedInLastChunk;
    std::size_t used = 0;
    while (value >= 0x80) {
        // The cast keeps the low 7 bits, and the top bit says that another byte follows.
        out[used++] = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    out[used++] = static_cast<std::uint8_t>(value);
    FUsedInLastChunk += used;
    FEncodedRows += FOpenCount;
    FEncodedPositions[static_cast<std::size_t>(FOpenFile)] += FOpenCount;
    FOpenFile = -1;
    FOpenCount = 0;
}

// Decodes runs from a checkpoint on and gives visit each run's file, first row and length, with
// the lines of every file before it; visit returns true to stop. The caller holds FMutex.
template <typename TVisit> void TMergeOrder::WalkFrom(std::size_t checkpoint, TVisit visit) const {
    const TCheckpoint& from = FCheckpoints[checkpoint];
    std::array<std::int64_t, MaxMergedFiles> positions{};
    std::copy_n(FPositions.begin() + static_cast<std::ptrdiff_t>(checkpoint * FFileCount),
                FFileCount, positions.begin());
    std::int64_t row = from.Row;
    std::size_t chunk = from.Chunk;
    std::size_t byte = from.Byte;
    while (row < FEncodedRows) {
        // The writer starts a new chunk where a run might not fit: so does the reader.
        if (byte + MaxRunBytes > ChunkBytes) {
            ++chunk;
            byte = 0;
        }
        const std::uint8_t* in = FChunks[chunk].get();
        std::uint64_t value = 0;
        int shift = 0;
        // The bytes 0x83 and 0x32 give 3 + (50 << 7) = 6403, so file 3 and 100 lines.
        while (in[byte] & 0x80) {
            value |= static_cast<std::uint64_t>(in[byte++] & 0x7f) << shift;
            shift += 7;
        }
        value |= static_cast<std::uint64_t>(in[byte++]) << shift;
        const int file = static_cast<int>(value & FileMask);
        const auto count = static_cast<std::int64_t>(value >> FileBits);
        if (visit(file, row, count, positions))
            return;
        positions[static_cast<std::size_t>(file)] += count;
        row += count;
    }
    // The open run is not among the bytes, and it follows all of them.
    if (FOpenFile >= 0)
        visit(FOpenFile, row, FOpenCount, positions);
}

// Takes the entry before the first checkpoint beyond row: with checkpoints at rows 0, 1000 and
// 2000, row 1000 gives index 1. row must not be negative, or there would be no entry before.
std::size_t TMergeOrder::CheckpointAtOrBeforeRow(std::int64_t row) const {
    const auto after = std::upper_bound(
        FCheckpoints.begin(), FCheckpoints.end(), row,
        [](std::int64_t value, const TCheckpoint& checkpoint) { return value < checkpoint.Row; });
    return static_cast<std::size_t>(after - FCheckpoints.begin()) - 1;
}

void TMergeOrder::SetComplete() {
    const std::lock_guard lock(FMutex);
    FComplete = true;
}

bool TMergeOrder::Complete() const {
    const std::lock_guard lock(FMutex);
    return FComplete;
}

// Rows of a stretch are not counted until JoinStretch has added them.
std::int64_t TMergeOrder::RowCount() const {
    const std::lock_guard lock(FMutex);
    return FEncodedRows + FOpenCount;
}

std::int64_t TMergeOrder::LinesOf(int file) const {
    const std::lock_guard lock(FMutex);
    if (file < 0 || static_cast<std::size_t>(file) >= FFileCount)
        return 0;
    return FEncodedPositions[static_cast<std::size_t>(file)] + (file == FOpenFile ? FOpenCount : 0);
}

TMergePlace TMergeOrder::PlaceOfRow(std::int64_t row) const {
    const std::lock_guard lock(FMutex);
    TMergePlace place;
    // Past its own rows the order can still answer from the stretch; rows in the gap between them
    // get a default place.
    if (row >= FEncodedRows + FOpenCount && FStretch && row >= FStretchFirstRow) {
        place = FStretch->PlaceOfRow(row - FStretchFirstRow);
        if (place.File >= 0)
            place.Line += FStretchBefore[static_cast<std::size_t>(place.File)];
        return place;
    }
    if (row < 0 || row >= FEncodedRows + FOpenCount)
        return place;
    WalkFrom(CheckpointAtOrBeforeRow(row), [&](int file, std::int64_t first, std::int64_t count,
                                               const auto& positions) {
        if (row >= first + count)
            return false;
        place = TMergePlace{file, positions[static_cast<std::size_t>(file)] + (row - first) + 1};
        return true;
    });
    return place;
}

// The inverse of PlaceOfRow; -1 for a place that has no row yet, such as a line in the gap before
// the stretch.
std::int64_t TMergeOrder::RowOfPlace(TMergePlace place) const {
    const std::lock_guard lock(FMutex);
    if (place.File < 0 || static_cast<std::size_t>(place.File) >= FFileCount || place.Line < 1)
        return -1;
    const auto file = static_cast<std::size_t>(place.File);
    const std::int64_t lines = FEncodedPositions[file] + (place.File == FOpenFile ? FOpenCount : 0);
    if (place.Line > lines) {
        if (!FStretch || place.Line <= FStretchBefore[file])
            return -1;
        const std::int64_t row =
            FStretch->RowOfPlace(TMergePlace{place.File, place.Line - FStretchBefore[file]});
        return row < 0 ? -1 : FStretchFirstRow + row;
    }
    // Positions only grow from checkpoint to checkpoint: the last one with fewer lines of the
    // file than the line is the one the line comes after.
    std::size_t low = 0;
    // Throughout the search, checkpoint low has fewer lines of the file than place.Line;
    // checkpoint 0, with none, makes that true at the start.
    std::size_t high = FCheckpoints.size();
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (PositionAt(middle, place.File) <= place.Line - 1)
            low = middle;
        else
            high = middle;
    }
    std::int64_t row = -1;
    WalkFrom(low, [&](int runFile, std::int64_t first, std::int64_t count, const auto& positions) {
        if (runFile != place.File || positions[file] + count < place.Line)
            return false;
        row = first + (place.Line - 1 - positions[file]);
        return true;
    });
    return row;
}

// Splits the rows before row among the files, so the numbers add up to row after it is limited to
// the rows there are. Entries of out beyond the file count are left alone.
void TMergeOrder::LinesBeforeRow(std::int64_t row, std::span<std::int64_t> out) const {
    const std::lock_guard lock(FMutex);
    if (out.size() < FFileCount)
        throw std::invalid_argument("LinesBeforeRow needs a number for each file");
    if (row > FEncodedRows + FOpenCount && FStretch && row >= FStretchFirstRow) {
        FStretch->LinesBeforeRow(row - FStretchFirstRow, out);
        for (std::size_t file = 0; file < FFileCount; ++file)
            out[file] += FStretchBefore[file];
        return;
    }
    row = std::clamp<std::int64_t>(row, 0, FEncodedRows + FOpenCount);
    bool found = false;
    WalkFrom(CheckpointAtOrBeforeRow(row),
             [&](int file, std::int64_t first, std::int64_t count, const auto& positions) {
                 if (row >= first + count)
                     return false;
                 std::copy_n(positions.begin(), FFileCount, out.begin());
                 // The run that holds row counts only up to it.
                 out[static_cast<std::size_t>(file)] += row - first;
                 found = true;
                 return true;
             });
    // No run holds the row just past the last one, so the totals are the answer.
    if (!found) {
        std::copy(FEncodedPositions.begin(), FEncodedPositions.end(), out.begin());
        if (FOpenFile >= 0)
            out[static_cast<std::size_t>(FOpenFile)] += FOpenCount;
    }
}

// visit runs with the lock held, so other threads cannot append until the walk is over; it should
// be quick. The stretch's runs are not visited.
void TMergeOrder::ForEachRun(
    const std::function<bool(int file, std::int64_t firstRow, std::int64_t firstLine,
                             std::int64_t count)>& visit) const {
    const std::lock_guard lock(FMutex);
    WalkFrom(0, [&](int file, std::int64_t first, std::int64_t count, const auto& positions) {
        return visit(file, first, positions[static_cast<std::size_t>(file)] + 1, count);
    });
}

void TMergeOrder::ForEachRunFrom(
    std::int64_t row,
    const std::function<bool(int file, std::int64_t firstRow, std::int64_t firstLine,
                             std::int64_t count)>& visit) const {
    const std::lock_guard lock(FMutex);
    WalkFrom(CheckpointAtOrBeforeRow(std::max<std::int64_t>(row, 0)),
             [&](int file, std::int64_t first, std::int64_t count, const auto& positions) {
                 // Skips runs that end before row. The first run visited is given whole, so its
                 // firstRow can be less than row.
                 if (first + count <= row)
                     return false;
                 return visit(file, first, positions[static_cast<std::size_t>(file)] + 1, count);
             });
}

std::size_t TMergeOrder::MemoryBytes() const {
    const std::lock_guard lock(FMutex);
    return (FStretch ? FStretch->MemoryBytes() : 0) + sizeof(*this) + FChunks.size() * ChunkBytes +
           FChunks.capacity() * sizeof(FChunks.front()) +
           FCheckpoints.capacity() * sizeof(TCheckpoint) +
           (FPositions.capacity() + FEncodedPositions.capacity()) * sizeof(std::int64_t);
}

// Begins a new stretch, replacing any there is. JoinStretch later succeeds only if firstRow is the
// sum of linesBefore and the rows arrive with just those counts.
void TMergeOrder::StartStretch(std::int64_t firstRow, std::vector<std::int64_t> linesBefore) {
    if (linesBefore.size() != FFileCount)
        throw std::invalid_argument("a stretch needs each file's lines before it");
    auto stretch = std::make_unique<TMergeOrder>(FFileCount);
    const std::lock_guard lock(FMutex);
    FStretch = std::move(stretch);
    FStretchFirstRow = firstRow;
    FStretchBefore = std::move(linesBefore);
}

void TMergeOrder::AppendStretchRuns(std::span<const TRun> runs) {
    const std::lock_guard lock(FMutex);
    if (FStretch)
        FStretch->AppendRuns(runs);
}

void TMergeOrder::SetStretchComplete() {
    const std::lock_guard lock(FMutex);
    if (FStretch)
        FStretch->SetComplete();
}

std::optional<TMergeOrder::TStretch> TMergeOrder::Stretch() const {
    const std::lock_guard lock(FMutex);
    if (!FStretch)
        return std::nullopt;
    return TStretch{FStretchFirstRow, FStretch->RowCount(), FStretch->Complete()};
}

// Appends the stretch's runs once the rows have come exactly to its start. The stretch is gone
// afterwards whether it fitted or not; false means that nothing was added.
bool TMergeOrder::JoinStretch() {
    const std::lock_guard lock(FMutex);
    if (!FStretch)
        return false;
    const std::unique_ptr<TMergeOrder> stretch = std::move(FStretch);
    if (FEncodedRows + FOpenCount != FStretchFirstRow)
        return false;
    // An equal row count is not enough: 10 rows may be 6 and 4 lines of two files where the
    // stretch expected 5 and 5, and lines would then be repeated or lost.
    for (std::size_t file = 0; file < FFileCount; ++file)
        if (FEncodedPositions[file] + (static_cast<int>(file) == FOpenFile ? FOpenCount : 0) !=
            FStretchBefore[file])
            return false;
    stretch->ForEachRun([this](int file, std::int64_t, std::int64_t, std::int64_t count) {
        // Uses AppendLocked as this order's lock is already held. If the stretch starts with the
        // file of the open run, the two runs merge.
        AppendLocked(file, count);
        return false;
    });
    FComplete = stretch->Complete();
    return true;
}

void TMergeOrder::DropStretch() {
    // Declared before the lock, so it is destroyed after the unlock and freeing a large stretch
    // holds nobody up.
    std::unique_ptr<TMergeOrder> stretch;
    const std::lock_guard lock(FMutex);
    stretch = std::move(FStretch);
}

// Moves up to maxRows lines from the walk to the order or its stretch, and returns whether the
// walk has ended. Runs are gathered locally, so the order is locked once for all of them instead
// of once a line.
bool ExtendMergeOrder(TMergeWalk& walk, TMergeOrder& order, std::int64_t maxRows, bool toStretch) {
    std::vector<TMergeOrder::TRun> runs;
    bool ended = false;
    // A walk whose last line is the maxRows-th is not yet known to have ended; the next call adds
    // no rows and returns true.
    for (std::int64_t rows = 0; rows < maxRows; ++rows) {
        if (!walk.Next()) {
            ended = true;
            break;
        }
        if (!runs.empty() && runs.back().File == walk.File())
            ++runs.back().Count;
        else
            runs.push_back(TMergeOrder::TRun{walk.File(), 1});
    }
    if (toStretch) {
        order.AppendStretchRuns(runs);
        if (ended)
            order.SetStretchComplete();
        return ended;
    }
    order.AppendRuns(runs);
    // Marked after the rows are in, so an order that says it is complete has them all.
    if (ended)
        order.SetComplete();
    return ended;
}

void ComputeMergeOrder(TMergeWalk& walk, TMergeOrder& order, const std::atomic<bool>* cancel,
                       const std::function<void(std::int64_t rowsDone)>& progress) {
    while (true) {
        // Looked at between pieces only; rows appended before the cancellation stay in the order.
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw EReadCancelled();
        const bool ended = ExtendMergeOrder(walk, order, MergePieceRows);
        if (progress)
            progress(order.RowCount());
        if (ended)
            return;
    }
}

// Works on two walks by turns: the stretch goes first until it is StretchRowsAhead rows long or
// complete, then the rows before it are filled in, and where they meet the two are joined.
void ComputeMergeOrder(TMergeWalks& walks, TMergeOrder& order, const std::atomic<bool>* cancel,
                       const std::function<void(std::int64_t rowsDone)>& progress) {
    while (true) {
        if (cancel && cancel->load(std::memory_order_relaxed))
            throw EReadCancelled();
        std::optional<TMergeOrder::TStretch> stretch = order.Stretch();
        // Without its walk a stretch could not be continued, so the rows are computed straight
        // through instead.
        if (stretch && !walks.Stretch) {
            order.DropStretch();
            stretch.reset();
        }
        if (stretch && !stretch->Complete && stretch->Rows < StretchRowsAhead) {
            ExtendMergeOrder(*walks.Stretch, order, MergePieceRows, true);
            if (progress)
                progress(order.RowCount());
            continue;
        }
        if (stretch && order.RowCount() >= stretch->FirstRow) {
            // The rows reached the stretch: it goes on as they do, or goes.
            if (order.JoinStretch())
                walks.Rows = std::move(walks.Stretch);
            walks.Stretch.reset();
            if (progress)
                progress(order.RowCount());
            if (order.Complete())
                return;
            continue;
        }
        // Stops at the stretch's first row, since JoinStretch needs the counts to be equal: at row
        // 2,400 with a stretch from row 2,500, at most 100 rows are read.
        const std::int64_t rows =
            stretch ? std::min(MergePieceRows, stretch->FirstRow - order.RowCount())
                    : MergePieceRows;
        const bool ended = ExtendMergeOrder(*walks.Rows, order, rows);
        if (progress)
            progress(order.RowCount());
        if (ended) {
            // Rows that end before the stretch begins: it was not where the time put it.
            order.DropStretch();
            walks.Stretch.reset();
            return;
        }
    }
}

std::int64_t LinesBeforeTime(const TTimedFile& file, std::int64_t target,
                             const std::atomic<bool>* cancel) {
    if (!file.Index)
        throw std::invalid_argument("the time of a merged file needs its line index");
    // With no times to compare, every line counts as before the target.
    if (file.Parser.Format() == TTimeFormat::None)
        return file.Index->LineCount();
    const TTimeSeekResult found = FindLineAtTime(file.Name, file.Parser, target, cancel);
    if (!found.Found)
        return file.Index->LineCount();
    const std::int64_t line =
        found.Line > 0 ? found.Line
                       : LineNumberAtOffset(file.Name, file.Index.get(), found.Offset, cancel);
    return line - 1;
}

// Counts each file's lines before the target, treating the parts of one input as one sequence: a
// part is searched only if the part before it lies wholly before the target.
std::vector<std::int64_t> LinesBeforeTimeInEach(std::span<const TTimedFile> files,
                                                std::int64_t target,
                                                const std::atomic<bool>* cancel) {
    // Parts that are skipped keep this 0.
    std::vector<std::int64_t> before(files.size(), 0);
    bool partBeforeEnded = true; // every line of the part before is before target
    for (std::size_t i = 0; i < files.size(); ++i) {
        const TTimedFile& file = files[i];
        if (file.ContinuesInput && !partBeforeEnded)
            continue; // the time was reached in an earlier part: every line here is after
        before[i] = LinesBeforeTime(file, target, cancel);
        // With parts of 100 and 80 lines, a count of 60 in the first leaves the second at 0, while
        // a count of 100 has the second searched too.
        partBeforeEnded = before[i] == file.Index->LineCount();
    }
    return before;
}

// The lines before the target in all files together are the rows before it, and rows count from 0:
// counts of 50, 0 and 20 give row 70.
std::int64_t MergedRowAtTime(std::span<const TTimedFile> files, std::int64_t target,
                             const std::atomic<bool>* cancel) {
    std::int64_t row = 0;
    for (const std::int64_t lines : LinesBeforeTimeInEach(files, target, cancel))
        row += lines;
    return row;
}
