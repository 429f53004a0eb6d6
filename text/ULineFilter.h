#pragma once

#include "text/ULineLevel.h"
#include "text/UTextSearch.h"

#include <array>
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
};

/// A file's filter: its rules in order, the levels whose lines are hidden, and the lines of
/// context shown around each line that passes (as grep -C reads it).
struct TFilterRules {
    std::vector<TFilterRule> Rules;
    /// By TLineLevel (None left out): lines of that level, and the lines without a level
    /// after them, are hidden.
    std::array<bool, LineLevels.size()> HiddenLevels{};
    int ContextLines = 0;

    /// No rule counts and no level is hidden: every line passes.
    bool PassesEverything() const;
};

/// The rules compiled, deciding for one line after another whether it passes. A line without
/// a level belongs to the last line above it that has one (the stack trace under an error),
/// so the filter keeps that level from line to line: lines are given in file order.
/// Not shared between threads (each has its matchers).
class TLineFilter {
public:
    /// Raises EPatternError for a rule whose pattern cannot be compiled.
    explicit TLineFilter(const TFilterRules& rules);
    ~TLineFilter();

    /// Whether the next line (its text, no line end) passes the rules; context is not
    /// applied here.
    bool Passes(std::string_view line);
    /// Forgets the level of the lines before (the scan starts again at the file's start).
    void Restart() { FLevel = TLineLevel::None; }
    /// The level the lines given so far leave in force for a next line without one: that of
    /// the last line naming a level; None while no line since Restart named one, and always
    /// while no level is hidden (levels are not looked for then).
    TLineLevel Level() const { return FLevel; }
    /// Whether the rules hide the lines of the level (None: never).
    bool HidesLevel(TLineLevel level) const {
        return level != TLineLevel::None && FHiddenLevels[static_cast<std::size_t>(level)];
    }

private:
    struct TCompiled;
    std::vector<std::unique_ptr<TCompiled>> FShow;
    std::vector<std::unique_ptr<TCompiled>> FHide;
    std::array<bool, LineLevels.size()> FHiddenLevels{};
    bool FAnyLevelHidden = false;
    TLineLevel FLevel = TLineLevel::None;
};
