#include "doc/UMergedSearch.h"

#include "doc/UDocument.h"
#include "doc/UMergedLines.h"
#include "text/ULineIndex.h"

#include <QTimer>

#include <algorithm>
#include <limits>

TMergedSearch::TMergedSearch(TMergedLines& merged, QObject* parent)
    : QObject(parent), FMerged(merged) {
    FRefreshLater = new QTimer(this);
    FRefreshLater->setSingleShot(true);
    FRefreshLater->setInterval(RefreshInterval);
    connect(FRefreshLater, &QTimer::timeout, this, &TMergedSearch::Refresh);
    // Rows the merge computes place the hits that waited for them.
    connect(&merged, &TMergedLines::Grown, this, &TMergedSearch::RefreshSoon);
    connect(&merged, &TMergedLines::Finished, this, &TMergedSearch::Refresh);
    for (std::size_t file = 0; file < merged.FileCount(); ++file) {
        TDocumentSearch& search = merged.Document(static_cast<int>(file)).Search();
        connect(&search, &TDocumentSearch::FindAllChanged, this, &TMergedSearch::RefreshSoon);
        connect(&search, &TDocumentSearch::FindAllFinished, this, &TMergedSearch::Refresh);
    }
}

TMergedSearch::~TMergedSearch() {
    // The files' searches are of this result set only.
    if (FResults)
        for (std::size_t file = 0; file < FMerged.FileCount(); ++file)
            FMerged.Document(static_cast<int>(file)).Search().StopFindAll();
}

void TMergedSearch::FindAll(std::shared_ptr<const TSearchPattern> pattern,
                            std::vector<std::optional<TLineSet>> linesOfFile) {
    const std::size_t files = FMerged.FileCount();
    FResults = std::make_shared<TFindAllResults>(std::string(), FMerged.LargestFileLine());
    for (std::size_t file = 0; file < files; ++file) {
        const int input = FMerged.InputOf(static_cast<int>(file));
        FResults->Files.push_back(
            {FMerged.Document(static_cast<int>(file)).Path(), FMerged.InputName(input), input});
    }
    FFiles.assign(files, {});
    FRows.clear();
    FPlacedRows = 0;
    FStopAsked = false;
    linesOfFile.resize(files);
    for (std::size_t file = 0; file < files; ++file) {
        TDocumentSearch& search = FMerged.Document(static_cast<int>(file)).Search();
        search.FindAll(pattern, std::move(linesOfFile[file]));
        FFiles[file].Results = search.FindAllResults();
    }
    emit Changed();
    RefreshSoon();
}

void TMergedSearch::Stop() {
    if (!FResults || !FResults->Searching)
        return;
    FStopAsked = true;
    FResults->Stopped = true;
    for (std::size_t file = 0; file < FMerged.FileCount(); ++file)
        FMerged.Document(static_cast<int>(file)).Search().StopFindAll();
    Refresh(); // the files' ends tell the rest
}

void TMergedSearch::Clear() {
    for (std::size_t file = 0; file < FMerged.FileCount(); ++file)
        FMerged.Document(static_cast<int>(file)).Search().ClearFindAll();
    FRefreshLater->stop();
    FResults.reset();
    FFiles.clear();
    FRows.clear();
    emit Changed();
    emit Finished();
}

void TMergedSearch::RefreshSoon() {
    if (FResults && FResults->Searching && !FRefreshLater->isActive())
        FRefreshLater->start();
}

std::int64_t TMergedSearch::FirstLineNotSearched(int file, std::int64_t bytesDone) const {
    const TFileSearch& search = FFiles[static_cast<std::size_t>(file)];
    const TFindAllResults& own = *search.Results;
    // Hits past the list's bound are counted only: none after the last one listed is known.
    if (own.Hits->Overflowed())
        return search.LastHitLine + 1;
    if (!own.Searching && !own.Stopped && own.Error.isEmpty())
        return std::numeric_limits<std::int64_t>::max();
    std::int64_t line = search.LastHitLine + 1;
    // The lines before a line start below the bytes read are searched; a search asked to stop
    // may count a block it left off as read.
    if (own.Stopped)
        return line;
    if (const std::shared_ptr<const TLineIndex> index = FMerged.Document(file).CurrentIndex()) {
        const auto& starts = index->Checkpoints();
        const auto after =
            std::upper_bound(starts.begin(), starts.end(), bytesDone,
                             [](std::int64_t bytes, const TLineIndex::TCheckpoint& start) {
                                 return bytes < start.Offset;
                             });
        if (after != starts.begin())
            line = std::max(line, std::prev(after)->Line);
    }
    return line;
}

void TMergedSearch::Refresh() {
    FRefreshLater->stop();
    if (!FResults || !FResults->Searching)
        return;
    // A file's search that ends within FindAll tells it before the next one is started.
    if (std::any_of(FFiles.begin(), FFiles.end(), [](const auto& each) { return !each.Results; }))
        return RefreshSoon();
    const std::size_t files = FFiles.size();
    std::vector<std::int64_t> notSearched(files);
    std::int64_t done = 0;
    std::int64_t total = 0;
    for (std::size_t file = 0; file < files; ++file) {
        TFileSearch& search = FFiles[file];
        const TFindAllResults& own = *search.Results;
        // The bytes read first: every hit of the lines before them is listed by then.
        const std::int64_t bytes = own.BytesDone.load();
        done += own.Searching ? bytes : own.BytesTotal.load();
        total += own.BytesTotal.load();
        for (const std::size_t listed = own.Hits->ListedCount(); search.Taken < listed;
             ++search.Taken) {
            TSearchHit hit = own.Hits->Hit(search.Taken);
            hit.File = static_cast<int>(file);
            search.LastHitLine = hit.LineNumber;
            search.Waiting.push_back(hit);
        }
        notSearched[file] = FirstLineNotSearched(static_cast<int>(file), bytes);
        if (!own.Error.isEmpty() && FResults->Error.isEmpty())
            FResults->Error = QString::fromStdString(FResults->Files[file].Name) + ": " + own.Error;
    }
    FResults->BytesDone = done;
    FResults->BytesTotal = total;
    PlaceHits(static_cast<std::int64_t>(FMerged.RowsBeforeFileLines(notSearched)));
    if (Ended()) {
        // What was found and could not be placed is counted (a stop counts the lines listed,
        // as it does in one file).
        std::int64_t found = 0;
        for (const TFileSearch& search : FFiles)
            found += search.Results->Hits->TotalCount();
        if (!FStopAsked)
            FResults->Hits->CountUnlisted(found - FResults->Hits->TotalCount());
        FResults->Stopped = FResults->Stopped || !FResults->Error.isEmpty() ||
                            std::any_of(FFiles.begin(), FFiles.end(), [](const TFileSearch& each) {
                                return each.Results->Stopped;
                            });
        FResults->Searching = false;
        emit Changed();
        emit Finished();
        return;
    }
    emit Changed();
}

bool TMergedSearch::Ended() const {
    bool waiting = false;
    for (const TFileSearch& search : FFiles) {
        if (search.Results->Searching)
            return false;
        waiting = waiting || !search.Waiting.empty();
    }
    // Hits wait for rows the merge is still computing.
    return !waiting || FStopAsked || !FMerged.Computing();
}

void TMergedSearch::PlaceHits(std::int64_t rows) {
    if (rows <= FPlacedRows)
        return;
    std::size_t waiting = 0;
    for (const TFileSearch& search : FFiles)
        waiting += search.Waiting.size();
    std::vector<TMergedLines::TMergedHit> placed;
    // A query of the order walks half the rows between two of its checkpoints on average: a
    // few hits are placed one by one, many by one walk of the rows they may lie on.
    const auto queryRows = static_cast<std::int64_t>(TMergeOrder::CheckpointRows / 2);
    if (static_cast<std::int64_t>(waiting) * queryRows < rows - FPlacedRows) {
        for (std::size_t file = 0; file < FFiles.size(); ++file) {
            std::deque<TSearchHit>& queue = FFiles[file].Waiting;
            while (!queue.empty()) {
                const std::int64_t row =
                    FMerged.RowOfFileLine(static_cast<int>(file), queue.front().LineNumber);
                if (row < 0 || row >= rows)
                    break; // and so are the file's later hits
                placed.push_back({row, static_cast<int>(file), queue.front()});
                queue.pop_front();
            }
        }
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return a.Row < b.Row; });
    } else {
        // Each file's hits are in line order: one walk of the runs meets them in row order.
        FMerged.ForEachRunFrom(
            static_cast<std::size_t>(FPlacedRows),
            [&](int file, std::int64_t firstRow, std::int64_t firstLine, std::int64_t count) {
                if (firstRow >= rows)
                    return true;
                const std::int64_t endLine =
                    firstLine + (std::min(firstRow + count, rows) - firstRow);
                std::deque<TSearchHit>& queue = FFiles[static_cast<std::size_t>(file)].Waiting;
                while (!queue.empty() && queue.front().LineNumber < endLine) {
                    placed.push_back(
                        {firstRow + (queue.front().LineNumber - firstLine), file, queue.front()});
                    queue.pop_front();
                }
                return false;
            });
    }
    for (const TMergedLines::TMergedHit& hit : placed)
        if (FResults->Hits->Add(hit.Hit))
            FRows.push_back(hit.Row);
    FPlacedRows = rows;
}
