/*
 * Draws text on a grid of equal cells by placing glyphs itself instead of leaving the spacing to
 * Qt. MeasureFont takes the cell size from the base font and empties the caches that depend on it.
 * Drawing happens between BeginDrawing and EndDrawing, in the style and colours set before; text
 * with a glyph the font lacks goes through QPainter's own text drawing.
 */
#include "ui/editor/UTextDrawer.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>
#include <cmath>

TheTextDrawer::TheTextDrawer(const QFont& font) : FBaseFont(font), FMetrics(font) {
    MeasureFont();
}

void TheTextDrawer::MeasureFont() {
    FStyledFont = FBaseFont;
    FMetrics = QFontMetrics(FBaseFont);
    // At least 1, as is the line height, because callers divide by these sizes.
    FCharWidth = std::max(1, FMetrics.horizontalAdvance(QLatin1Char('M')));
    FLineHeight = std::max(1, FMetrics.height());
    FAscent = FMetrics.ascent();
    FFitsBmp.assign(0x10000, 0);
    FRawFonts.clear();
    // Rebuilds the styled font, which still comes from the old base font.
    SetStyle(FStyle);
}

void TheTextDrawer::SetBaseFont(const QFont& font) {
    FBaseFont = font;
    // Comes before the handlers, so that they read the new sizes.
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
    // The save is paired with the restore in EndDrawing, which gives the caller its pen, font and
    // clip back. Outside the pair FPainter is null and the text calls draw nothing.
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
        // A clip that is already set is narrowed, not replaced, so text stays inside the area the
        // caller painted in.
        p.setClipRect(rect, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    }
    if ((options & ETO_OPAQUE) && FBackColor.isValid())
        p.fillRect(rect, FBackColor);
    if (!text.isEmpty()) {
        p.setPen(FForeColor.isValid() ? FForeColor : QColor(Qt::black));
        const QRawFont& raw = RawFont(FStyle);
        const QList<quint32> glyphs = raw.glyphIndexesForString(text);
        // Each QChar needs a glyph of its own, and index 0 stands for a missing one. A surrogate
        // pair gives fewer glyphs than QChars and so fails the test too.
        const bool onGrid = glyphs.size() == text.size() &&
                            std::find(glyphs.begin(), glyphs.end(), 0u) == glyphs.end();
        if (onGrid) {
            QList<QPointF> positions(glyphs.size());
            // With x 10 and cells of 8 pixels, the third glyph sits at 26. y is the top of the
            // row, so the ascent takes it down to the baseline.
            for (qsizetype i = 0; i < positions.size(); ++i)
                positions[i] = QPointF(x + i * FCharWidth, y + FAscent);
            DrawGlyphs(raw, glyphs, positions);
        } else {
            p.setFont(FStyledFont);
            p.drawText(x, y + FAscent, text);
        }
    }
    if (FFrameColor.isValid()) {
        p.setPen(FFrameColor);
        p.setBrush(Qt::NoBrush);
        // A 1-pixel pen draws a rectangle one pixel wider and taller than its size, so it is
        // shrunk to stay inside rect.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    if (clipped)
        p.restore();
}

// Gathers the glyphs of all the texts into one draw call. rect is used just for texts that go
// through ExtTextOut; the others are not clipped to it.
void TheTextDrawer::DrawTexts(int y, const QRect& rect, const std::vector<TPlacedText>& texts) {
    if (!FPainter || texts.empty())
        return;
    const QRawFont& raw = RawFont(FStyle);
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (const TPlacedText& placed : texts) {
        const QList<quint32> own = raw.glyphIndexesForString(*placed.Text);
        if (own.size() != placed.Text->size() || own.contains(0u)) {
            // A glyph the font lacks: this text goes through the fallback fonts on its own.
            ExtTextOut(placed.X, y, 0, rect, *placed.Text);
            continue;
        }
        for (qsizetype i = 0; i < own.size(); ++i) {
            glyphs.push_back(own[i]);
            positions.push_back(QPointF(placed.X + i * FCharWidth, y + FAscent));
        }
    }
    if (glyphs.isEmpty())
        return;
    // Set after the loop, because ExtTextOut can leave the frame's colour in the pen.
    FPainter->setPen(FForeColor.isValid() ? FForeColor : QColor(Qt::black));
    DrawGlyphs(raw, glyphs, positions);
}

void TheTextDrawer::DrawGlyphs(const QRawFont& raw, const QList<quint32>& glyphs,
                               const QList<QPointF>& positions) {
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    // A raw font carries weight and slant but not these lines, so the run has to ask for them.
    run.setUnderline((FStyle & fsUnderline) != 0);
    run.setStrikeOut((FStyle & fsStrikeOut) != 0);
    FPainter->drawGlyphRun(QPointF(0, 0), run);
}

// The reference points into the cache that MeasureFont clears, so don't keep it across a font
// change.
const QRawFont& TheTextDrawer::RawFont(TSynFontStyles style) const {
    auto found = FRawFonts.find(style);
    if (found == FRawFonts.end()) {
        QFont font = FBaseFont;
        font.setBold((style & fsBold) != 0);
        font.setItalic((style & fsItalic) != 0);
        found = FRawFonts.emplace(style, QRawFont::fromFont(font)).first;
    }
    return found->second;
}

bool TheTextDrawer::FitsCells(char32_t code, int cells) const {
    if (cells != 1 || code >= 0x10000)
        return false;
    // 0 is not asked yet, 1 is supported, -1 is not. The regular font answers for all styles;
    // DrawTexts checks again with the styled one.
    signed char& known = FFitsBmp[code];
    if (known == 0)
        known = RawFont(0).supportsCharacter(QChar(static_cast<char16_t>(code))) ? 1 : -1;
    return known > 0;
}
