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
        span.Begin += offset;
        span.End += offset;
    }
}

int TStyledCells::StyleAt(std::size_t pos, std::int64_t column, std::int64_t width) {
    while (FNext < FSpans.size() && FSpans[FNext].End <= pos)
        ++FNext;
    if (FNext == FSpans.size() || FSpans[FNext].Begin > pos)
        return -1;
    const int style = static_cast<int>(FNext);
    if (const auto back = FSpans[FNext].Style.Back) {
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
}

QColor TStyledCells::ForeOf(int style, const QColor& viewFore) const {
    if (style < 0)
        return viewFore;
    const TTextStyle& s = FSpans[static_cast<std::size_t>(style)].Style;
    const QColor fore = s.Fore ? ToQColor(*s.Fore) : viewFore;
    if (!s.Dim)
        return fore;
    const QColor back = s.Back ? ToQColor(*s.Back) : (FRowBack ? ToQColor(*FRowBack) : FViewBack);
    return QColor((fore.red() + back.red()) / 2, (fore.green() + back.green()) / 2,
                  (fore.blue() + back.blue()) / 2);
}

TSynFontStyles TStyledCells::FontStyleOf(int style) const {
    if (style < 0)
        return 0;
    const TTextStyle& s = FSpans[static_cast<std::size_t>(style)].Style;
    return (s.Bold ? fsBold : 0u) | (s.Underline ? fsUnderline : 0u);
}
