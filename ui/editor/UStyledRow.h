#pragma once

#include "ui/editor/UStyledCells.h"

#include <QColor>
#include <QRect>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

class TheTextDrawer;

// One row of a line as the views paint it on a grid of fixed-width cells: the editor view and
// the results pane of Find All lay a line out and draw its glyphs alike, in the colours of its
// styles, terminal escape sequences hidden when asked. Byte offsets are 0-based in the line's
// UTF-8, columns 0-based cells of the grid.

/// A run of glyphs that sit on the grid, drawn with one call.
struct TGlyphRun {
    std::int64_t Column;
    QString Text;
    int Style = -1; ///< index of its span among the line's styles (TStyledCells), -1 for none
};

/// A glyph whose width does not match its cells: drawn alone, clipped to them.
struct TLoneGlyph {
    std::int64_t Column;
    std::int64_t Cells;
    QString Text;
    int Style = -1;
};

/// The characters of a row laid out.
struct TRowGlyphs {
    std::vector<TGlyphRun> Runs;
    std::vector<TLoneGlyph> Lone;
    /// Columns [from, to) of control characters, whose cells are marked.
    std::vector<std::pair<std::int64_t, std::int64_t>> Controls;
    /// The byte after the last character laid out.
    std::size_t EndByte = 0;
};

/// The background of a control character's cell.
QColor ControlCellBackground();

/// Lays out the characters of text from byte `byte`, which the grid puts at `column`, up to
/// endColumn or the text's end: each character's style looked up in styled (so that its
/// backgrounds are known after), an escape sequence passed over when hideEscapes, a control
/// character as the glyph that stands for it. A glyph the drawer's font lacks goes alone.
TRowGlyphs LayOutRow(std::string_view text, std::size_t byte, std::int64_t column,
                     std::int64_t endColumn, bool hideEscapes, TStyledCells& styled,
                     const TheTextDrawer& drawer);

/// Draws the row's glyphs with their tops at rowRect's top, between the drawer's
/// BeginDrawing and EndDrawing: each run in its span's colour and weight, of which a selected
/// row (selected) keeps only the weight and takes colour; xOf gives a column's x.
void DrawRowGlyphs(TheTextDrawer& drawer, const TRowGlyphs& row, const TStyledCells& styled,
                   const std::function<int(std::int64_t)>& xOf, const QRect& rowRect,
                   const QColor& colour, bool selected);
