#pragma once

#include "text/ULineStyle.h"
#include "ui/editor/USynSelectedColor.h"

#include <QColor>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

/// QColor of a TRgb.
QColor ToQColor(TRgb rgb);
/// TRgb of a QColor (its alpha dropped).
TRgb ToRgb(const QColor& colour);

/// The styles of one row as the editor view paints it: the line's style spans (from a
/// TLineStyler) looked up character by character in the order the row is laid out, and the
/// backgrounds they give as runs of columns. Byte offsets are 0-based in the whole line,
/// columns 0-based cells of the view's grid.
class TStyledCells {
public:
    /// Runs the styler, if any, on part, which starts at byte offset of its line.
    TStyledCells(const TLineStyler& styler, std::string_view part, std::size_t offset);

    /// The span that styles the character at byte pos, laid out at [column, column + width);
    /// -1 for none. Characters are given in ascending order of pos.
    int StyleAt(std::size_t pos, std::int64_t column, std::int64_t width);

    /// The line's spans, disjoint and in ascending order (TLineStyle::Flatten), with offsets of
    /// the whole line; a span's index is the style StyleAt gives.
    const std::vector<TStyleSpan>& Spans() const { return FSpans; }

    /// A background over columns [From, To).
    struct TBackRun {
        std::int64_t From;
        std::int64_t To;
        QColor Colour;
    };
    /// The backgrounds of the characters StyleAt was asked for.
    const std::vector<TBackRun>& Backgrounds() const { return FBackRuns; }
    /// The background of the whole row, if a style gives one.
    std::optional<QColor> RowBack() const;

    /// The view's text colour and background, of which a dim text is drawn halfway.
    void SetViewColours(const QColor& fore, const QColor& back);
    /// The text colour of a span (-1: viewFore); SetViewColours first.
    QColor ForeOf(int style, const QColor& viewFore) const;
    /// Bold and underline of a span.
    TSynFontStyles FontStyleOf(int style) const;
    /// Whether two spans (or -1) draw their glyphs alike (colour, weight, underline), so that
    /// the glyphs of both can go into one run. Needs SetViewColours first.
    bool SameInk(int a, int b) const;

private:
    std::vector<TStyleSpan> FSpans;
    std::optional<TRgb> FRowBack;
    std::size_t FNext = 0; // the first span that may hold the next character
    std::vector<TBackRun> FBackRuns;
    int FLastBackStyle = -1;
    QColor FViewFore;
    QColor FViewBack;
    std::vector<QColor> FInks; // the text colour of each span, by SetViewColours
};
