/*
 * Joins the per-file filters of a merge into one verdict per merged row, and shows the rows that
 * pass as lines of their own. A signal from a file's filter or from the merge leads to Refresh,
 * which appends the rows that have become certain to FRows. FLinesTaken remembers how far each
 * file was read for those rows, which is how a restarted scan is noticed. The line source holds a
 * set handed over through SetRows and converts between shown rows, merged rows and file lines.
 */
#include "doc/UMergedFilter.h"

#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UMergedLines.h"

#include <algorithm>

TMergedFilter::TMergedFilter(TMergedLines& merged, QObject* parent)
    : QObject(parent), FMerged(merged), FLinesTaken(merged.FileCount(), 0) {
    // Growth of the merge matters as much as the scans: a line may be decided before it has a row.
    connect(&merged, &TMergedLines::Grown, this, &TMergedFilter::Refresh);
    for (std::size_t file = 0; file < merged.FileCount(); ++file) {
        TDocumentFilter& filter = merged.Document(static_cast<int>(file)).Filter();
        connect(&filter, &TDocumentFilter::LinesChanged, this, &TMergedFilter::Refresh);
        connect(&filter, &TDocumentFilter::Finished, this, [this, &filter] {
            // Marks shown by the rules: the scan kept the lines shown until it replaced them.
            if (FRules.ShowMarked)
                StartAgain();
            Refresh();
            emit Finished();
        });
        connect(&filter, &TDocumentFilter::LevelsFound, this, &TMergedFilter::LevelsFound);
    }
}

TMergedFilter::~TMergedFilter() = default;

void TMergedFilter::SetRules(const TFilterRules& rules) {
    // The first file compiles the patterns: a bad one fails before anything changes. Until
    // every file has the rules, the others' lines are of the rules before.
    FSettingRules = true;
    try {
        for (std::size_t file = 0; file < FMerged.FileCount(); ++file)
            FMerged.Document(static_cast<int>(file)).Filter().SetRules(rules);
    } catch (...) {
        // Left set, the flag would make Refresh ignore every later signal.
        FSettingRules = false;
        throw;
    }
    FSettingRules = false;
    FRules = rules;
    StartAgain();
    Refresh();
}

// Both members describe the same decided rows, so they are cleared together. Nothing is emitted
// here; the callers go on to fill the set again.
void TMergedFilter::StartAgain() {
    FRows = TLineSet();
    std::fill(FLinesTaken.begin(), FLinesTaken.end(), 0);
}

bool TMergedFilter::Scanning() const {
    for (std::size_t file = 0; file < FMerged.FileCount(); ++file)
        if (FMerged.Document(static_cast<int>(file)).Filter().Scanning())
            return true;
    return false;
}

// A file that is not scanning counts as 100, so with one file done and another at 40 the result is
// 70.
int TMergedFilter::Percent() const {
    int sum = 0;
    for (std::size_t file = 0; file < FMerged.FileCount(); ++file) {
        const TDocumentFilter& filter = FMerged.Document(static_cast<int>(file)).Filter();
        sum += filter.Scanning() ? filter.Percent() : 100;
    }
    return sum / static_cast<int>(FMerged.FileCount());
}

QString TMergedFilter::Error() const {
    for (std::size_t file = 0; file < FMerged.FileCount(); ++file) {
        const TDocumentFilter& filter = FMerged.Document(static_cast<int>(file)).Filter();
        if (!filter.Error().isEmpty())
            return QString::fromStdString(
                       FMerged.InputName(FMerged.InputOf(static_cast<int>(file)))) +
                   ": " + filter.Error();
    }
    return {};
}

void TMergedFilter::Refresh() {
    if (!Active() || FSettingRules)
        return;
    const std::size_t files = FMerged.FileCount();
    std::vector<std::int64_t> notDecided(files);
    for (std::size_t file = 0; file < files; ++file) {
        const TLineSet& lines = FMerged.Document(static_cast<int>(file)).Filter().Lines();
        // A scan that started again forgot the lines it decided.
        if (lines.LineCount() < FLinesTaken[file])
            StartAgain();
        notDecided[file] = lines.LineCount() + 1;
    }
    const auto decided = static_cast<std::int64_t>(FMerged.RowsBeforeFileLines(notDecided));
    const std::int64_t from = FRows.LineCount();
    if (decided <= from) {
        emit RowsChanged(); // the scans moved on
        return;
    }
    FMerged.ForEachRunFrom(
        static_cast<std::size_t>(from),
        [&](int file, std::int64_t firstRow, std::int64_t firstLine, std::int64_t count) {
            if (firstRow >= decided)
                return true;
            const TLineSet& lines = FMerged.Document(file).Filter().Lines();
            const std::int64_t begin = std::max(firstRow, from);
            const std::int64_t end = std::min(firstRow + count, decided);
            for (std::int64_t row = begin; row < end; ++row)
                FRows.Append(lines.Contains(firstLine + (row - firstRow)));
            FLinesTaken[static_cast<std::size_t>(file)] = firstLine + (end - firstRow) - 1;
            return false;
        });
    emit RowsChanged();
}

// A file's scan can be ahead of the decided rows, so its lines are cut where those rows end;
// otherwise Find would reach lines the filtered view does not show yet.
TLineSet TMergedFilter::LinesOfFile(int file) const {
    const TLineSet& lines = FMerged.Document(file).Filter().Lines();
    const std::int64_t shown = FMerged.LinesBeforeRow(
        static_cast<std::size_t>(FRows.LineCount()))[static_cast<std::size_t>(file)];
    if (shown >= lines.LineCount())
        return lines.Snapshot();
    TLineSet cut;
    for (std::int64_t line = 1; line <= shown; ++line)
        cut.Append(lines.Contains(line));
    return cut;
}

void TMergedFilter::FindLevels() {
    for (std::size_t file = 0; file < FMerged.FileCount(); ++file)
        FMerged.Document(static_cast<int>(file)).Filter().FindLevels();
}

std::vector<TLineLevel> TMergedFilter::Levels() const {
    std::vector<TLineLevel> levels;
    // Levels on the outside keep the order of LineLevels, and the break lists a level once however
    // many files name it.
    for (const TLineLevel level : LineLevels)
        for (std::size_t file = 0; file < FMerged.FileCount(); ++file) {
            const auto& named = FMerged.Document(static_cast<int>(file)).Filter().Levels();
            if (std::find(named.begin(), named.end(), level) != named.end()) {
                levels.push_back(level);
                break;
            }
        }
    return levels;
}

// One file that names levels but has no counts yet withholds the whole sum, so a partial total is
// never returned.
std::optional<TLineFilter::TLevelCounts> TMergedFilter::LevelCounts() const {
    TLineFilter::TLevelCounts sum{};
    bool any = false;
    for (std::size_t file = 0; file < FMerged.FileCount(); ++file) {
        const TDocumentFilter& filter = FMerged.Document(static_cast<int>(file)).Filter();
        // A file that names no level counts none.
        if (filter.Levels().empty())
            continue;
        if (!filter.LevelCounts())
            return std::nullopt;
        any = true;
        for (std::size_t level = 0; level < sum.size(); ++level)
            sum[level] += (*filter.LevelCounts())[level];
    }
    if (!any)
        return std::nullopt;
    return sum;
}

void TMergedFilter::SetEscapesHidden(bool hidden) {
    for (std::size_t file = 0; file < FMerged.FileCount(); ++file)
        FMerged.Document(static_cast<int>(file)).Filter().SetEscapesHidden(hidden);
}

TMergedFilteredLines::TMergedFilteredLines(const TMergedLines& merged)
    : FMerged(merged), FRows(merged) {}

TMergedFilteredLines::~TMergedFilteredLines() = default;

void TMergedFilteredLines::SetRows(TLineSet rows) {
    FRows.SetLines(std::move(rows));
    ForgetColumnIndexes(); // the rows hold other lines
    // Runs last, so that handlers asking for columns meet no checkpoints of the former rows.
    Changed();
}

void TMergedFilteredLines::SetGroups(bool on) {
    FRows.SetGroups(on);
    Changed();
}

// FRows numbers merged rows from 1, as file lines; hence the - 1 here and the + 1 in
// RowOfMergedRow.
std::int64_t TMergedFilteredLines::MergedRowOf(std::size_t row) const {
    return row < Count() ? FRows.FileLineOf(row) - 1 : -1;
}

std::size_t TMergedFilteredLines::RowOfMergedRow(std::int64_t mergedRow) const {
    return FRows.RowOfFileLine(mergedRow + 1);
}

std::uint64_t TMergedFilteredLines::TextBytes(std::size_t first, std::size_t last) const {
    if (last < first || first >= Count())
        return 0;
    last = std::min(last, Count() - 1);
    // Rows 0 to 999 are summed exactly; rows 0 to 1000 take the merged span, which also counts the
    // hidden rows between them.
    if (last - first < ExactTextBytesRows)
        return FRows.TextBytes(first, last);
    return FMerged.TextBytes(static_cast<std::size_t>(MergedRowOf(first)),
                             static_cast<std::size_t>(MergedRowOf(last)));
}

std::int64_t TMergedFilteredLines::MaxColumns() const {
    return FMerged.MaxColumns();
}

std::int64_t TMergedFilteredLines::FileLineOf(std::size_t index) const {
    const std::int64_t row = MergedRowOf(index);
    return row < 0 ? 0 : FMerged.FileLineOf(static_cast<std::size_t>(row));
}

std::int64_t TMergedFilteredLines::LargestFileLine() const {
    return FMerged.LargestFileLine();
}
