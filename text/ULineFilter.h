#pragma once

#include "text/ULineLevel.h"
#include "text/UTextSearch.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

/// What a filter rule does with the lines its pattern matches.
enum class TFilterKind {
    Show, ///< a line must match at least one Show rule, when there is any
    Hide, ///< a line matching any Hide rule is hidden
};

/// One rule of a file's filter: a pattern as Find reads it, what to do with its lines, and
/// whether it counts now (a rule switched off stays in the list).
struct TFilterRule {
    TSearchRequest Pattern;
    TFilterKind Kind = TFilterKind::Show;
    bool Enabled = true;

    bool operator==(const TFilterRule&) const = default;
};

/// A file's filter: its rules in order, the levels whose lines are hidden, and the lines of
/// context shown around each line that passes (as grep -C reads it).
struct TFilterRules {
    std::vector<TFilterRule> Rules;
    /// By TLineLevel (None left out): lines of that level, and the lines without a level
    /// after them, are hidden.
    std::array<bool, LineLevels.size()> HiddenLevels{};
    int ContextLines = 0;
    /// Marked lines pass whatever the rules and levels say (the marks are the document's,
    /// given to the filter beside the rules).
    bool ShowMarked = false;

    bool operator==(const TFilterRules&) const = default;

    /// No rule counts and no level is hidden: every line passes.
    bool PassesEverything() const;
};

/// The rules compiled, deciding for one line after another whether it passes. A line without
/// a level belongs to the last line above it that has one (the stack trace under an error),
/// so the filter keeps that level from line to line: lines are given in file order.
/// Not shared between threads (each has its matchers).
class TLineFilter {
public:
    /// Lines counted by the level they name themselves (continuation lines not), by TLineLevel.
    using TLevelCounts = std::array<std::int64_t, LineLevels.size()>;

    /// marked: the marked lines (1-based file lines, rising), which pass when the rules show
    /// marked lines. With countLevels, the lines given are counted by their level
    /// (LevelCounts) whatever the rules. Raises EPatternError for a rule whose pattern cannot
    /// be compiled.
    explicit TLineFilter(const TFilterRules& rules, std::vector<std::int64_t> marked = {},
                         bool countLevels = false);
    ~TLineFilter();

    /// Whether the next line (its text, no line end) passes the rules, or is marked; context
    /// is not applied here.
    bool Passes(std::string_view line);
    /// Forgets the level of the lines before and the lines counted, and counts lines from 1
    /// again (the scan starts again at the file's start).
    void Restart();
    /// The lines given since the start, by the level they name (all zero unless counted).
    const TLevelCounts& LevelCounts() const { return FLevelCounts; }

private:
    bool PassesRules(std::string_view line);
    bool IsMarked(std::int64_t line);

    struct TCompiled;
    std::vector<std::unique_ptr<TCompiled>> FShow;
    std::vector<std::unique_ptr<TCompiled>> FHide;
    std::array<bool, LineLevels.size()> FHiddenLevels{};
    bool FAnyLevelHidden = false;
    bool FCountLevels = false;
    TLineLevel FLevel = TLineLevel::None;
    TLevelCounts FLevelCounts{};
    std::vector<std::int64_t> FMarked;
    std::size_t FNextMark = 0;    // the first mark not behind the lines given
    std::int64_t FLineNumber = 0; // of the last line given
};
