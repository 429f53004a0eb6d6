#pragma once

#include "text/ULineLevel.h"
#include "text/UTextSearch.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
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
    /// Lines are matched, and their levels read, without their terminal escape sequences
    /// (text/UEscapeSequences.h): the text a view that hides them shows. Whatever each rule's
    /// pattern says of it.
    bool WithoutEscapes = false;

    bool operator==(const TFilterRules&) const = default;

    /// No rule counts and no level is hidden: every line passes.
    bool PassesEverything() const;
};

/// The rules compiled, deciding for one line after another whether it passes. A line without
/// a level belongs to the last line above it that has one (the stack trace under an error),
/// so the filter keeps that level from line to line: lines are given in file order.
/// Not shared between threads (each has its matchers). Marked lines are not its business:
/// the scan that knows each line's number lets them pass (TFilterScan).
class TLineFilter {
public:
    /// Lines counted by the level they name themselves (continuation lines not), by TLineLevel.
    using TLevelCounts = std::array<std::int64_t, LineLevels.size()>;

    /// With countLevels, the lines given are counted by their level (LevelCounts) whatever
    /// the rules. Raises EPatternError for a rule whose pattern cannot be compiled.
    explicit TLineFilter(const TFilterRules& rules, bool countLevels = false);
    ~TLineFilter();

    /// Whether the next line (its text, no line end) passes the rules; context is not
    /// applied here. With WithoutEscapes, the line's text shown is what is looked at.
    bool Passes(std::string_view line);
    /// Forgets the level of the lines before (the scan starts again at the file's start, or
    /// at a piece of it); the lines counted stay counted.
    void Restart() { FLevel = TLineLevel::None; }
    /// The level the lines given so far leave in force for a next line without one: that of
    /// the last line naming a level; None while no line since Restart named one, and always
    /// while levels are neither hidden nor counted (they are not looked for then).
    TLineLevel Level() const { return FLevel; }
    /// Whether the rules hide the lines of the level (None: never).
    bool HidesLevel(TLineLevel level) const {
        return level != TLineLevel::None && FHiddenLevels[static_cast<std::size_t>(level)];
    }
    /// The lines given since the filter was made, by the level they name (all zero unless
    /// counted).
    const TLevelCounts& LevelCounts() const { return FLevelCounts; }

private:
    struct TCompiled;
    std::vector<std::unique_ptr<TCompiled>> FShow;
    std::vector<std::unique_ptr<TCompiled>> FHide;
    std::array<bool, LineLevels.size()> FHiddenLevels{};
    bool FAnyLevelHidden = false;
    bool FCountLevels = false;
    bool FWithoutEscapes = false;
    std::string FShown; // a line without its escape sequences
    TLineLevel FLevel = TLineLevel::None;
    TLevelCounts FLevelCounts{};
};
