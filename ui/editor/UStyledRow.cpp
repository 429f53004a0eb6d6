/*
 * Lays a row's characters out on the cell grid and then draws the result. LayOutRow sorts glyphs
 * into runs, which can be placed cell by cell, and lone glyphs, which need clipping; DrawRowGlyphs
 * draws the runs grouped by ink, then the lone ones. Both compare inks through TStyledCells, so
 * its SetViewColours must come before either call.
 */
#include "ui/editor/UStyledRow.h"

#include "doc/UDisplayColumns.h"
#include "text/UEscapeSequences.h"
#include "ui/editor/UTextDrawer.h"

namespace {

void AppendCode(QString& text, char32_t code) {
    if (code < 0x10000) {
        text.append(QChar(static_cast<char16_t>(code)));
    } else {
        text.append(QChar::highSurrogate(code));
        text.append(QChar::lowSurrogate(code));
    }
}

} // namespace

QColor ControlCellBackground() {
    return QColor(0xD8, 0xD8, 0xD8);
}

// A character that starts before endColumn is laid out whole, even if its cells reach past it.
TRowGlyphs LayOutRow(std::string_view text, std::size_t byte, std::int64_t column,
                     std::int64_t endColumn, bool hideEscapes, TStyledCells& styled,
                     const TheTextDrawer& drawer) {
    TRowGlyphs row;
    hideEscapes = hideEscapes && HoldsEscape(text);
    std::size_t pos = byte;
    while (pos < text.size() && column < endColumn) {
        if (hideEscapes && text[pos] == EscapeByte) {
            // A length of 0 means no sequence to hide, and the escape byte is laid out like other
            // characters. A hidden one moves pos but not column, so the text on both sides can
            // join in one run.
            if (const std::size_t hidden = EscapeSequenceLength(text, pos)) {
                pos += hidden;
                continue;
            }
        }
        const TDisplayChar ch = DecodeDisplayChar(text, pos);
        const std::int64_t width = DisplayColumns(ch, column);
        const char32_t glyph = VisibleGlyph(ch);
        const int style = styled.StyleAt(pos, column, width);
        if (IsMarkedControl(ch)) {
            if (!row.Controls.empty() && row.Controls.back().second == column)
                row.Controls.back().second = column + width;
            else
                row.Controls.emplace_back(column, column + width);
        }
        if (glyph < 0x80 || drawer.FitsCells(glyph, static_cast<int>(width))) {
            // The test below takes one QChar for one cell: a run at column 4 holding "ab"
            // continues at column 6. So a tab goes in as one space per cell, and codes above
            // 0xFFFF, which take two QChars, go to Lone because FitsCells refuses them.
            std::vector<TGlyphRun>& runs = row.Runs;
            if (runs.empty() || runs.back().Column + runs.back().Text.size() != column ||
                !styled.SameInk(runs.back().Style, style))
                runs.push_back({column, {}, style});
            if (ch.Code == '\t' && !ch.Invalid)
                runs.back().Text.append(QString(static_cast<qsizetype>(width), QLatin1Char(' ')));
            else
                AppendCode(runs.back().Text, glyph);
        } else {
            row.Lone.push_back({column, width, {}, style});
            AppendCode(row.Lone.back().Text, glyph);
        }
        column += width;
        pos += ch.ByteLength;
    }
    row.EndByte = pos;
    return row;
}

void DrawRowGlyphs(TheTextDrawer& drawer, const TRowGlyphs& row, const TStyledCells& styled,
                   const std::function<int(std::int64_t)>& xOf, const QRect& rowRect,
                   const QColor& colour, bool selected) {
    drawer.SetBackColor(QColor());
    // Assumes that the drawer comes in with style 0; the reset at the end keeps this true for the
    // next row.
    TSynFontStyles fontStyle = 0;
    auto setStyle = [&](int style) {
        drawer.SetForeColor(selected ? colour : styled.ForeOf(style, colour));
        if (styled.FontStyleOf(style) != fontStyle) {
            fontStyle = styled.FontStyleOf(style);
            drawer.SetStyle(fontStyle);
        }
    };
    // The runs of one ink at a time, drawn together.
    const std::vector<TGlyphRun>& runs = row.Runs;
    std::vector<bool> drawn(runs.size(), false);
    std::vector<TheTextDrawer::TPlacedText> placed;
    // Each pass draws the first undrawn run and the later ones of the same ink: for red, blue, red
    // it draws runs 0 and 2 together, then run 1. This saves pen changes and draw calls.
    for (std::size_t first = 0; first < runs.size(); ++first) {
        if (drawn[first])
            continue;
        placed.clear();
        for (std::size_t i = first; i < runs.size(); ++i) {
            if (!drawn[i] && styled.SameInk(runs[first].Style, runs[i].Style)) {
                drawn[i] = true;
                placed.push_back({xOf(runs[i].Column), &runs[i].Text});
            }
        }
        setStyle(runs[first].Style);
        drawer.DrawTexts(rowRect.top(), rowRect, placed);
    }
    for (const TLoneGlyph& glyph : row.Lone) {
        setStyle(glyph.Style);
        const int x = xOf(glyph.Column);
        drawer.ExtTextOut(
            x, rowRect.top(), TheTextDrawer::ETO_CLIPPED,
            QRect(x, rowRect.top(), xOf(glyph.Column + glyph.Cells) - x, rowRect.height()),
            glyph.Text);
    }
    if (fontStyle != 0)
        drawer.SetStyle(0);
}
