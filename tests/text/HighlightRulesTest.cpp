// Highlight rules: the colours they give a line, their text in the settings file, and the
// contrast of the default rules' colours.
#include "text/UColourContrast.h"
#include "text/UEscapeSequences.h"
#include "text/UHighlightRules.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const TStyleSpan& span, std::ostream* out) {
    *out << "[" << span.Begin << "," << span.End << ") fore "
         << (span.Style.Fore ? std::to_string(*span.Style.Fore) : "-") << " back "
         << (span.Style.Back ? std::to_string(*span.Style.Back) : "-") << " b" << span.Style.Bold;
}

namespace {

THighlightRule Rule(const char* pattern, TRgb fore, bool wholeLine,
                    TPatternSyntax syntax = TPatternSyntax::Fixed) {
    THighlightRule rule;
    rule.Pattern = {pattern, syntax, false};
    rule.Fore = fore;
    rule.WholeLine = wholeLine;
    return rule;
}

std::vector<TStyleSpan> Styled(const THighlightRules& rules, std::string_view line) {
    THighlighter highlighter(rules);
    TLineStyle style;
    highlighter.Style(line, style);
    return style.Flatten();
}

TTextStyle Fore(TRgb rgb) {
    TTextStyle style;
    style.Fore = rgb;
    return style;
}

} // namespace

TEST(ColourContrast, RatiosAsWcagGivesThem) {
    EXPECT_NEAR(ContrastRatio(Rgb(0, 0, 0), Rgb(255, 255, 255)), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Rgb(255, 255, 255), Rgb(0, 0, 0)), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Rgb(0x77, 0x77, 0x77), Rgb(255, 255, 255)), 4.48, 0.01);
    EXPECT_NEAR(ContrastRatio(Rgb(0x76, 0x76, 0x76), Rgb(255, 255, 255)), 4.54, 0.01);
    EXPECT_NEAR(ContrastRatio(Rgb(255, 0, 0), Rgb(255, 255, 255)), 4.0, 0.01);
    EXPECT_NEAR(ContrastRatio(Rgb(12, 34, 56), Rgb(12, 34, 56)), 1.0, 1e-9);
    EXPECT_TRUE(IsDarkBackground(Rgb(0x2B, 0x2B, 0x2B)));
    EXPECT_FALSE(IsDarkBackground(Rgb(0xFF, 0xFF, 0xFF)));
    // Pure red on white misses AA: made darker until it passes, still red.
    const TRgb red = WithContrast(Rgb(255, 0, 0), Rgb(255, 255, 255));
    EXPECT_GE(ContrastRatio(red, Rgb(255, 255, 255)), ReadableContrast);
    EXPECT_GT(RedOf(red), 150);
    EXPECT_EQ(GreenOf(red), 0);
    // A colour that passes already stays as it is.
    EXPECT_EQ(WithContrast(Rgb(0, 0, 0x80), Rgb(255, 255, 255)), Rgb(0, 0, 0x80));
}

TEST(HighlightRules, DefaultsColourTheLevelsReadablyOnLightAndDarkBackgrounds) {
    // Light and dark desktop bases, and greys near the middle where neither end is easy.
    for (const TRgb background :
         {Rgb(255, 255, 255), Rgb(0xEF, 0xEF, 0xEF), Rgb(0x2B, 0x2B, 0x2B), Rgb(0, 0, 0),
          Rgb(0x1E, 0x1E, 0x2E), Rgb(0x80, 0x80, 0x80), Rgb(0x60, 0x60, 0x60)}) {
        const THighlightRules rules = DefaultHighlightRules(background);
        ASSERT_EQ(rules.size(), 4u);
        for (const THighlightRule& rule : rules) {
            ASSERT_TRUE(rule.Fore);
            EXPECT_GE(ContrastRatio(*rule.Fore, background), ReadableContrast)
                << rule.Pattern.Pattern << " on " << std::hex << background;
        }
        const auto colourOf = [&](std::string_view line) -> std::optional<TRgb> {
            const std::vector<TStyleSpan> spans = Styled(rules, line);
            if (spans.empty())
                return std::nullopt;
            EXPECT_EQ(spans.size(), 1u);
            EXPECT_EQ(spans[0].Begin, 0u);
            EXPECT_EQ(spans[0].End, line.size());
            return spans[0].Style.Fore;
        };
        const auto error = colourOf("2026-12-17 00:51:29 ERROR disk full");
        const auto fatal = colourOf("FATAL out of memory");
        const auto warn = colourOf("[main] WARNING low disk");
        const auto debug = colourOf("DEBUG x=1");
        const auto trace = colourOf("TRACE enter");
        ASSERT_TRUE(error && fatal && warn && debug && trace);
        EXPECT_EQ(*error, *fatal);
        EXPECT_NE(*error, *warn);
        EXPECT_EQ(*debug, *trace);
        // On a mid grey only a colour near black or white reads: the hue gives way there.
        const double luminance = RelativeLuminance(background);
        if (luminance > 0.5 || luminance < 0.05) {
            EXPECT_GT(RedOf(*error), GreenOf(*error) + 60) << std::hex << background;
            EXPECT_GT(RedOf(*warn), BlueOf(*warn) + 60) << std::hex << background;
        }
        EXPECT_FALSE(colourOf("INFO started"));
        EXPECT_FALSE(colourOf("ERRORS are words too")); // a level is a word of its own
    }
    // Light and dark take different colours: a light red does not go on white.
    EXPECT_NE(DefaultHighlightRules(Rgb(255, 255, 255))[1].Fore,
              DefaultHighlightRules(Rgb(0, 0, 0))[1].Fore);
}

TEST(HighlightRules, MatchesOrWholeLinesAndTheFirstRulePaintsOverTheOthers) {
    constexpr TRgb A = Rgb(1, 1, 1), B = Rgb(2, 2, 2), C = Rgb(3, 3, 3);
    THighlightRule off = Rule("x", C, true);
    off.Enabled = false;
    THighlightRule back = Rule("line", B, true);
    back.Back = Rgb(9, 9, 9);
    back.Fore.reset();
    const THighlightRules rules = {Rule("ab", A, false),
                                   Rule("b+c", B, false, TPatternSyntax::Extended), off, back};
    TTextStyle onBack;
    onBack.Back = Rgb(9, 9, 9);
    TTextStyle aOnBack = Fore(A);
    aOnBack.Back = onBack.Back;
    TTextStyle bOnBack = Fore(B);
    bOnBack.Back = onBack.Back;
    // "ab" wins over "bbc" where both colour; the line rule lies under both.
    const std::string line = "ab bbc abbc xline";
    EXPECT_EQ(Styled(rules, line), (std::vector<TStyleSpan>{{0, 2, aOnBack},
                                                            {2, 3, onBack},
                                                            {3, 6, bOnBack},
                                                            {6, 7, onBack},
                                                            {7, 9, aOnBack},
                                                            {9, 11, bOnBack},
                                                            {11, 17, onBack}}));
    THighlighter highlighter(rules);
    TLineStyle style;
    highlighter.Style(line, style);
    EXPECT_EQ(style.RowBack, onBack.Back);
    EXPECT_TRUE(Styled(rules, "nothing here").empty());

    // A pattern that does not compile colours nothing and is named; the others still work.
    THighlighter bad({Rule("(", A, false, TPatternSyntax::Extended), Rule("ok", B, false)});
    ASSERT_TRUE(bad.BadRule());
    EXPECT_EQ(bad.BadRule()->Index, 0u);
    TLineStyle okStyle;
    bad.Style("is ok", okStyle);
    EXPECT_EQ(okStyle.Flatten(), (std::vector<TStyleSpan>{{3, 5, Fore(B)}}));

    // Case, as Find reads it.
    THighlightRule blind = Rule("error", A, false);
    blind.Pattern.IgnoreCase = true;
    EXPECT_EQ(Styled({blind}, "ERROR").size(), 1u);
    EXPECT_TRUE(Styled({Rule("error", A, false)}, "ERROR").empty());
}

// With the escape sequences hidden, the rules match the text shown and colour the bytes that
// show it, over the terminal's own colours.
TEST(HighlightRules, OnAColouredLineTheRulesMatchTheTextShown) {
    constexpr TRgb A = Rgb(1, 1, 1), B = Rgb(2, 2, 2);
    const THighlightRules rules = {Rule("WARN disk", A, false),
                                   Rule("^10:", B, false, TPatternSyntax::Extended),
                                   Rule("\\<ERROR\\>", B, true, TPatternSyntax::Extended)};
    THighlighter highlighter(rules);
    auto coloured = [&](std::string_view line) {
        TLineStyle style;
        StyleColouredLine(highlighter, line, style);
        return style.Flatten();
    };
    // "10:03 WARN disk", dim, with WARN in yellow: the match runs across the hidden bytes
    // (from the W, after the sequence before it), and the anchor holds though the line starts
    // with a sequence. Bytes: ESC[2m 0-3, "10:03 " 4-9,
    // ESC[33m 10-14, "WARN" 15-18, ESC[0m 19-22, " disk" 23-27.
    const std::string line = "\x1b[2m10:03 \x1b[33mWARN\x1b[0m disk";
    TTextStyle dimB = Fore(B);
    dimB.Dim = true;
    TTextStyle dim;
    dim.Dim = true;
    TTextStyle dimA = Fore(A); // over the yellow
    dimA.Dim = true;
    EXPECT_EQ(coloured(line), (std::vector<TStyleSpan>{
                                  {4, 7, dimB}, {7, 10, dim}, {15, 19, dimA}, {19, 28, Fore(A)}}));
    // A level written in colour is the word: the whole-line rule takes it.
    const std::vector<TStyleSpan> error = coloured("\x1b[1;31mERROR\x1b[0m disk full");
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(error.back().End, std::string("\x1b[1;31mERROR\x1b[0m disk full").size());
    EXPECT_EQ(error.back().Style.Fore, B);
    // Without a sequence, the rules alone, as Style gives them.
    EXPECT_EQ(coloured("10:03 WARN disk"), Styled(rules, "10:03 WARN disk"));
}

TEST(HighlightRules, TextOfARuleRoundTripsAndForeignTextIsRefused) {
    THighlightRule rule =
        Rule(R"(say "hi"; then ;)", Rgb(0xAB, 0xCD, 0xEF), false, TPatternSyntax::Extended);
    rule.Back = Rgb(0, 0, 1);
    rule.Bold = true;
    rule.Pattern.IgnoreCase = true;
    rule.Enabled = false;
    EXPECT_EQ(RuleText(rule), R"(0;regex;nocase;match;#abcdef;#000001;bold;"say "hi"; then ;")");
    EXPECT_EQ(ParseRuleText(RuleText(rule)), rule);
    for (const THighlightRule& each : DefaultHighlightRules(Rgb(255, 255, 255)))
        EXPECT_EQ(ParseRuleText(RuleText(each)), each);
    for (const char* foreign :
         {"", "1;regex;case;line;#abcdef;-;bold;", "1;regex;case;line;red;-;bold;\"x\"",
          "2;regex;case;line;-;-;bold;\"x\"", "1;regex;case;line;-;-;bold;x",
          "1;regex;case;line;#abcdeg;-;bold;\"x\"", "1;regex;case"})
        EXPECT_FALSE(ParseRuleText(foreign)) << foreign;
}
