/*
 * Resolves a line's style spans into a style index for each character, background runs and text
 * colours. StyleAt is called first, along the row, and fills the background runs as it goes;
 * SetViewColours has to run before ForeOf or SameInk, which read the colours it works out.
 */
#include "ui/editor/UStyledCells.h"

QColor ToQColor(TRgb rgb) {
    return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

TRgb ToRgb(const QColor& colour) {
    return Rgb(colour.red(), colour.green(), colour.blue());
}

TStyledCells::TStyledCells(const TLineStyler& styler, std::string_view part, std::size_t offset) {
    if (!styler)
        return;
    TLineStyle style;
    styler(part, style);
    FRowBack = style.RowBack;
    FSpans = style.Flatten();
    for (TStyleSpan& span : FSpans) {
        // The styler saw only the part, so its offsets start at 0: for a part at byte 100, span
        // [5, 9) becomes [105, 109).
        span.Begin += offset;
        span.End += offset;
    }
}

// FNext only moves forward, so a whole row costs one pass over the spans; a pos smaller than an
// earlier one could miss its span.
int TStyledCells::StyleAt(std::size_t pos, std::int64_t column, std::int64_t width) {
    while (FNext < FSpans.size() && FSpans[FNext].End <= pos)
        ++FNext;
    if (FNext == FSpans.size() || FSpans[FNext].Begin > pos)
        return -1;
    const int style = static_cast<int>(FNext);
    if (const auto back = FSpans[FNext].Style.Back) {
        // Characters of one span that touch share a run: columns [4, 5) and [5, 6) become [4, 6).
        // A gap or another span starts a new one.
        if (!FBackRuns.empty() && FLastBackStyle == style && FBackRuns.back().To == column)
            FBackRuns.back().To = column + width;
        else
            FBackRuns.push_back({column, column + width, ToQColor(*back)});
        FLastBackStyle = style;
    }
    return style;
}

std::optional<QColor> TStyledCells::RowBack() const {
    if (!FRowBack)
        return std::nullopt;
    return ToQColor(*FRowBack);
}

void TStyledCells::SetViewColours(const QColor& fore, const QColor& back) {
    FViewFore = fore;
    FViewBack = back;
    FInks.clear();
    FInks.reserve(FSpans.size());
    for (const TStyleSpan& span : FSpans) {
        const TTextStyle& s = span.Style;
        QColor ink = s.Fore ? ToQColor(*s.Fore) : fore;
        // Dim text is blended with what lies under it: the span's background, else the row's, else
        // the view's. Black on white gives 127.
        if (s.Dim) {
            const QColor under =
                s.Back ? ToQColor(*s.Back) : (FRowBack ? ToQColor(*FRowBack) : back);
            ink = QColor((ink.red() + under.red()) / 2, (ink.green() + under.green()) / 2,
                         (ink.blue() + under.blue()) / 2);
        }
        FInks.push_back(ink);
    }
}

QColor TStyledCells::ForeOf(int style, const QColor& viewFore) const {
    if (style < 0)
        return viewFore;
    const TTextStyle& s = FSpans[static_cast<std::size_t>(style)].Style;
    // A span without a colour of its own takes the colour asked for (the selection's).
    if (!s.Fore && !s.Dim)
        return viewFore;
    return FInks[static_cast<std::size_t>(style)];
}

TSynFontStyles TStyledCells::FontStyleOf(int style) const {
    if (style < 0)
        return 0;
    const TTextStyle& s = FSpans[static_cast<std::size_t>(style)].Style;
    return (s.Bold ? fsBold : 0u) | (s.Underline ? fsUnderline : 0u);
}

bool TStyledCells::SameInk(int a, int b) const {
    if (a == b)
        return true;
    // Backgrounds are left out of the comparison, since they are kept as runs of their own and
    // don't affect the glyphs.
    return FontStyleOf(a) == FontStyleOf(b) &&
           (a < 0 ? FViewFore : FInks[static_cast<std::size_t>(a)]) ==
               (b < 0 ? FViewFore : FInks[static_cast<std::size_t>(b)]);
}
