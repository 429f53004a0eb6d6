/*
 * Compiles the enabled rules once, then judges lines one at a time. A line meets the hidden levels
 * first, then the Hide rules, then the Show rules, and the first refusal settles it. The level
 * carried between calls makes the answer depend on line order.
 */
#include "text/ULineFilter.h"

#include "text/UEscapeSequences.h"

#include <algorithm>

struct TLineFilter::TCompiled {
    explicit TCompiled(const TSearchRequest& request) : Pattern(request), Matcher(Pattern) {}
    // Declared before Matcher because members are built in declaration order and Matcher is
    // constructed from Pattern.
    TSearchPattern Pattern;
    TPatternMatcher Matcher;
};

bool TFilterRules::PassesEverything() const {
    return std::none_of(Rules.begin(), Rules.end(),
                        [](const TFilterRule& rule) { return rule.Enabled; }) &&
           std::none_of(HiddenLevels.begin(), HiddenLevels.end(),
                        [](bool hidden) { return hidden; });
}

TLineFilter::TLineFilter(const TFilterRules& rules, bool countLevels)
    : FHiddenLevels(rules.HiddenLevels), FCountLevels(countLevels),
      FWithoutEscapes(rules.WithoutEscapes) {
    for (const TFilterRule& rule : rules.Rules) {
        if (!rule.Enabled)
            continue;
        auto compiled = std::make_unique<TCompiled>(rule.Pattern);
        (rule.Kind == TFilterKind::Show ? FShow : FHide).push_back(std::move(compiled));
    }
    FAnyLevelHidden =
        std::any_of(FHiddenLevels.begin(), FHiddenLevels.end(), [](bool hidden) { return hidden; });
}

// Defined here, where TCompiled is complete, as the unique_ptr members need to delete it.
TLineFilter::~TLineFilter() = default;

bool TLineFilter::Passes(std::string_view line) {
    if (FWithoutEscapes)
        line = ShownText(line, FShown);
    if (FAnyLevelHidden || FCountLevels) {
        // A line without a level goes with the one above it.
        if (const TLineLevel level = LevelOfLine(line); level != TLineLevel::None) {
            FLevel = level;
            // Counted before any test can return, so hidden lines are counted too.
            if (FCountLevels)
                ++FLevelCounts[static_cast<std::size_t>(level)];
        }
        if (HidesLevel(FLevel))
            return false;
    }
    auto matches = [line](const std::unique_ptr<TCompiled>& rule) {
        return rule->Matcher.FindInLine(line, 0).has_value();
    };
    // Hide wins: a line matching both a Hide and a Show rule is refused.
    if (std::any_of(FHide.begin(), FHide.end(), matches))
        return false;
    return FShow.empty() || std::any_of(FShow.begin(), FShow.end(), matches);
}
