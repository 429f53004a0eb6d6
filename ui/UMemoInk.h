#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;
class QGlyphRun;
class QTextLine;

/// A stretch of a layout's text drawn in one colour, over a background of its own if it has
/// one. Positions [From, To) are the layout's, in UTF-16 characters.
struct TInkRun {
    int From = 0;
    int To = 0;
    QColor Ink;
    std::optional<QColor> Back;
    bool operator==(const TInkRun&) const = default;
};

/// The glyphs of ink runs on the rows of a laid-out QTextLayout, gathered by font and colour so
/// that a screen of them is drawn in a few calls, and the backgrounds under them. A layout
/// given a format for each colour would split its text into an item per format, each shaped
/// and drawn on its own: the layout draws its text once, unseen, and this draws the colours.
class TInkedRows {
public:
    /// The runs (ascending, disjoint) on the rows of the layout of text, drawn at origin, that
    /// meet area; the glyphs of the range skip are left out (the selection, which the layout
    /// draws in its own colours). A block's layout does not hold its text: text is given.
    TInkedRows(const QTextLayout& layout, const QString& text, QPointF origin,
               const std::vector<TInkRun>& runs, std::pair<int, int> skip, const QRectF& area);

    /// Fills the runs' backgrounds: before the layout is drawn, so that selections and marks
    /// go over them.
    void DrawBacks(QPainter& painter) const;
    /// Draws the runs' glyphs in their colours: after the layout.
    void DrawGlyphs(QPainter& painter) const;

private:
    struct TGroup {
        QRawFont Font;
        QColor Ink;
        QList<quint32> Glyphs;
        QList<QPointF> Positions;
    };
    // A part of a run on one row, and where it lies on the row (layout x, left to right).
    struct TPiece {
        int From;
        int To;
        const TInkRun* Run;
        qreal Left;
        qreal Right;
    };
    /// Gathers the glyphs and backgrounds of the pieces (ascending) on the row.
    void InkRow(const QTextLine& row, const QRectF& rowRect, std::vector<TPiece>& pieces);
    /// Gathers them by the characters of the glyphs, where each character of the row has a
    /// glyph of its own; false, having done nothing, where that does not hold.
    bool InkByCharacters(const QTextLine& row, const QList<QGlyphRun>& rowGlyphs,
                         const QRectF& rowRect, const std::vector<TPiece>& pieces);
    /// The piece of a glyph that lies between pieces (skipped), for Gather.
    static constexpr std::size_t Between = static_cast<std::size_t>(-1);
    /// Puts the row's glyphs into the groups of their pieces' colours; pieceOf(glyph of the
    /// row, its position) gives the piece, Between, or pieces.size() once no piece follows.
    template <typename TPieceOf>
    void Gather(const QList<QGlyphRun>& rowGlyphs, const std::vector<TPiece>& pieces,
                TPieceOf pieceOf);
    /// The index of the group of that font and colour, made if there is none.
    std::size_t GroupOf(const QRawFont& font, const QColor& ink);

    QString FText; // the layout's text
    QPointF FOrigin;
    std::vector<TGroup> FGroups;
    std::vector<std::pair<QRectF, QColor>> FBacks;
};
