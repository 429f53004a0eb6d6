#pragma once

#include "ui/editor/USynSelectedColor.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QRawFont>
#include <QRect>
#include <QString>

#include <functional>
#include <unordered_map>
#include <vector>

class QPainter;

/// Measures and draws text on the editor's grid of fixed-width cells, for the text area and
/// the gutter alike. Sizes are in pixels.
class TheTextDrawer {
public:
    using THandlerOwner = const void*;

    /// Options of ExtTextOut.
    enum : unsigned {
        ETO_OPAQUE = 1,  ///< fill the rectangle with the background first
        ETO_CLIPPED = 2, ///< draw nothing outside the rectangle
    };

    explicit TheTextDrawer(const QFont& font);
    TheTextDrawer(const TheTextDrawer&) = delete;
    TheTextDrawer& operator=(const TheTextDrawer&) = delete;

    /// Takes a new font and runs the font-change handlers.
    void SetBaseFont(const QFont& font);
    const QFont& BaseFont() const { return FBaseFont; }
    /// Width of one cell.
    int CharWidth() const { return FCharWidth; }
    /// Height of one line.
    int LineHeight() const { return FLineHeight; }

    void AddFontChangeHandler(THandlerOwner owner, std::function<void()> handler);
    void RemoveFontChangeHandler(THandlerOwner owner);

    /// Drawing happens between these two; EndDrawing restores the painter as it was.
    void BeginDrawing(QPainter& painter);
    void EndDrawing();

    void SetBackColor(const QColor& color) { FBackColor = color; }
    void SetForeColor(const QColor& color) { FForeColor = color; }
    /// A valid colour draws a frame around the rectangle of each text.
    void SetFrameColor(const QColor& color) { FFrameColor = color; }
    void SetStyle(TSynFontStyles style);

    /// Draws text with its first cell's top left corner at (x, y), within rect as the options
    /// say. Each character goes into the next cell of CharWidth pixels, whatever the font's
    /// own advance, so text stays on the grid; text with characters that the font lacks is
    /// drawn by the platform's fallback fonts instead, off the grid.
    void ExtTextOut(int x, int y, unsigned options, const QRect& rect, const QString& text);

    /// A text and the x of its first cell, for DrawTexts.
    struct TPlacedText {
        int X;
        const QString* Text;
    };
    /// Draws several texts on one row (tops at y) in the colour and style set, as ExtTextOut
    /// does each without options, but with one glyph run for all of them when the font has
    /// every glyph: a row of many colours costs a call per colour, not per piece.
    void DrawTexts(int y, const QRect& rect, const std::vector<TPlacedText>& texts);

    /// True when the font itself has the character and it takes the given number of cells,
    /// so that it can go into a run of text drawn on the grid.
    bool FitsCells(char32_t code, int cells) const;

private:
    void MeasureFont();
    // Draws glyphs at their places in the pen and style set.
    void DrawGlyphs(const QRawFont& raw, const QList<quint32>& glyphs,
                    const QList<QPointF>& positions);
    const QRawFont& RawFont(TSynFontStyles style) const;

    QFont FBaseFont;
    QFont FStyledFont;
    QFontMetrics FMetrics;
    int FCharWidth = 0;
    int FLineHeight = 0;
    int FAscent = 0;
    QPainter* FPainter = nullptr;
    QColor FBackColor;
    QColor FForeColor;
    QColor FFrameColor;
    TSynFontStyles FStyle = 0;
    mutable std::vector<signed char> FFitsBmp; // per BMP code point: 0 unknown, 1 fits, -1 not
    mutable std::unordered_map<TSynFontStyles, QRawFont> FRawFonts; // made on first use
    std::vector<std::pair<THandlerOwner, std::function<void()>>> FFontChangeHandlers;
};
