#include "ui/editor/UTextDrawer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

TheTextDrawer::TheTextDrawer(const QFont& font) : FBaseFont(font), FMetrics(font) {
    MeasureFont();
}

void TheTextDrawer::MeasureFont() {
    FStyledFont = FBaseFont;
    FMetrics = QFontMetrics(FBaseFont);
    FCharWidth = std::max(1, FMetrics.horizontalAdvance(QLatin1Char('M')));
    FLineHeight = std::max(1, FMetrics.height());
    FAscent = FMetrics.ascent();
    FFitsBmp.assign(0x10000, 0);
    FFitsOther.clear();
    SetStyle(FStyle);
}

void TheTextDrawer::SetBaseFont(const QFont& font) {
    FBaseFont = font;
    MeasureFont();
    const auto handlers = FFontChangeHandlers; // a handler may remove itself
    for (const auto& [owner, handler] : handlers)
        handler();
}

void TheTextDrawer::AddFontChangeHandler(THandlerOwner owner, std::function<void()> handler) {
    FFontChangeHandlers.emplace_back(owner, std::move(handler));
}

void TheTextDrawer::RemoveFontChangeHandler(THandlerOwner owner) {
    std::erase_if(FFontChangeHandlers, [owner](const auto& e) { return e.first == owner; });
}

void TheTextDrawer::BeginDrawing(QPainter& painter) {
    FPainter = &painter;
    FPainter->save();
}

void TheTextDrawer::EndDrawing() {
    if (FPainter)
        FPainter->restore();
    FPainter = nullptr;
}

void TheTextDrawer::SetStyle(TSynFontStyles style) {
    FStyle = style;
    FStyledFont = FBaseFont;
    FStyledFont.setBold((style & fsBold) != 0);
    FStyledFont.setItalic((style & fsItalic) != 0);
    FStyledFont.setUnderline((style & fsUnderline) != 0);
    FStyledFont.setStrikeOut((style & fsStrikeOut) != 0);
}

void TheTextDrawer::ExtTextOut(int x, int y, unsigned options, const QRect& rect,
                               const QString& text) {
    if (!FPainter)
        return;
    QPainter& p = *FPainter;
    const bool clipped = (options & ETO_CLIPPED) != 0;
    if (clipped) {
        p.save();
        p.setClipRect(rect, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    if ((options & ETO_OPAQUE) && FBackColor.isValid())
        p.fillRect(rect, FBackColor);
    if (!text.isEmpty()) {
        p.setFont(FStyledFont);
        p.setPen(FForeColor.isValid() ? FForeColor : QColor(Qt::black));
        p.drawText(x, y + FAscent, text);
    }
    if (FFrameColor.isValid()) {
        p.setPen(FFrameColor);
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    if (clipped)
        p.restore();
}

bool TheTextDrawer::FitsCells(char32_t code, int cells) const {
    if (code < 0x80)
        return cells == 1;
    auto measure = [&] {
        const QString text = QString::fromUcs4(&code, 1);
        return FMetrics.horizontalAdvance(text) == FCharWidth * cells;
    };
    if (code < 0x10000) {
        signed char& known = FFitsBmp[code];
        if (known == 0)
            known = measure() ? 1 : -1;
        return known > 0;
    }
    auto found = FFitsOther.find(code);
    if (found == FFitsOther.end())
        found = FFitsOther.emplace(code, measure()).first;
    return found->second;
}
