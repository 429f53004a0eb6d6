#pragma once

#include "doc/UFilteredLines.h"
#include "doc/ULineSource.h"
#include "text/ULineFilter.h"
#include "text/ULineSet.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class TMergedLines;

/// The filter of a merged view (doc/UMergedLines.h): one set of rules for every file, each
/// file's own filter (TDocumentFilter of its document, the files scanned at once) deciding its
/// lines, and the merged rows whose lines pass as a line set over the rows (row r is "line"
/// r + 1 of it), made in row order as the scans and the merge go on. A row is decided once
/// the scan of every file has gone past the lines of the rows up to it, so the set only grows
/// at its end while the scans run; new rules start it again.
///
/// Numbers: rows 0-based, file lines 1-based. The merged lines and their documents outlive
/// it; it lives on the GUI thread.
class TMergedFilter : public QObject {
    Q_OBJECT

public:
    explicit TMergedFilter(TMergedLines& merged, QObject* parent = nullptr);
    ~TMergedFilter() override;

    const TFilterRules& Rules() const { return FRules; }
    /// Gives the rules to every file's filter, which scans its file for them. Raises
    /// EPatternError for a pattern that cannot be compiled; no file's rules change then.
    void SetRules(const TFilterRules& rules);
    /// The rules leave some lines out.
    bool Active() const { return !FRules.PassesEverything(); }
    /// The rows decided so far that pass, as a set over the rows.
    const TLineSet& Rows() const { return FRows; }
    /// Some file's scan runs.
    bool Scanning() const;
    /// How far the scans got, 0 to 100 (the files' percents averaged).
    int Percent() const;
    /// Why a file's scan failed (the file's name first); empty when none did.
    QString Error() const;
    /// The lines of the file that pass on the rows decided: what Find keeps to in the
    /// filtered view.
    TLineSet LinesOfFile(int file) const;

    /// Every file's filter looks for the levels its lines name (LevelsFound tells each).
    void FindLevels();
    /// The levels any file names, in the order of LineLevels.
    std::vector<TLineLevel> Levels() const;
    /// The lines by level summed over the files, once each file's are counted.
    std::optional<TLineFilter::TLevelCounts> LevelCounts() const;
    /// The files' filters read the lines without their escape sequences (as the view shows
    /// them) or not.
    void SetEscapesHidden(bool hidden);

signals:
    /// Rows() changed, or a scan moved on.
    void RowsChanged();
    /// A file's scan ended.
    void Finished();
    /// A file's levels were found.
    void LevelsFound();

private:
    /// Takes the rows the files' scans and the merge decided since the last look.
    void Refresh();
    void StartAgain();

    TMergedLines& FMerged;
    TFilterRules FRules;
    TLineSet FRows;
    // Each file's lines looked at by the rows decided.
    std::vector<std::int64_t> FLinesTaken;
    bool FSettingRules = false;
};

/// The rows of a merged view its filter leaves, as a line source for the editor view: each
/// shows its merged row's line, numbered with its own file's line (FileLineOf); MergedRowOf
/// tells the merged row (and so the file) of each. The set of rows is one of
/// TMergedFilter::Rows(), replaced as it grows (SetRows).
///
/// Rows of this source and merged rows are 0-based; file lines 1-based.
class TMergedFilteredLines : public TLineSource {
public:
    /// The merged lines, which must outlive this source.
    explicit TMergedFilteredLines(const TMergedLines& merged);
    ~TMergedFilteredLines() override;

    /// Shows the rows of the set now; runs the line-count handlers.
    void SetRows(TLineSet rows);
    /// Rows that do not follow the merged row above start a group (while the filter shows
    /// context lines).
    void SetGroups(bool on);

    /// The merged row a row shows; -1 past the rows.
    std::int64_t MergedRowOf(std::size_t row) const;
    /// The row that shows the merged row, or the nearest row shown (the next one, else the
    /// last before it); 0 when none is shown.
    std::size_t RowOfMergedRow(std::int64_t mergedRow) const;

    std::size_t Count() const override { return FRows.Count(); }
    std::string_view Line(std::size_t index) const override { return FRows.Line(index); }
    void Trim(std::size_t first, std::size_t last) const override { FRows.Trim(first, last); }
    bool InMemory() const override { return false; }
    std::int64_t MaxColumns() const override;
    /// The sum of the rows' own bounds, for up to ExactTextBytesRows rows; beyond, the merged
    /// lines' bound of the merged rows from the first row's to the last row's (each merged row
    /// costs a walk of the order, a span of them one).
    std::uint64_t TextBytes(std::size_t first, std::size_t last) const override;

    static constexpr std::size_t ExactTextBytesRows = 1000;
    std::int64_t FileLineOf(std::size_t index) const override;
    std::int64_t LargestFileLine() const override;
    bool StartsGroup(std::size_t index) const override { return FRows.StartsGroup(index); }

private:
    const TMergedLines& FMerged;
    // The rows as the "file lines" of the merged lines (row r is line r + 1).
    TFilteredLines FRows;
};
