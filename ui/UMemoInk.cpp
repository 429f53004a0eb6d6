#include "ui/UMemoInk.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

TInkedRows::TInkedRows(const QTextLayout& layout, const QString& text, QPointF origin,
                       const std::vector<TInkRun>& runs, std::pair<int, int> skip,
                       const QRectF& area)
    : FText(text), FOrigin(origin) {
    for (int index = 0; index < layout.lineCount(); ++index) {
        const QTextLine row = layout.lineAt(index);
        const QRectF rowRect = row.rect().translated(origin);
        if (rowRect.bottom() < area.top())
            continue;
        if (rowRect.top() > area.bottom())
            break;
        const int rowFrom = row.textStart();
        const int rowTo = rowFrom + row.textLength();
        // The parts of the runs on the row, outside the skipped range.
        std::vector<TPiece> pieces;
        auto add = [&pieces](int from, int to, const TInkRun& run) {
            if (to <= from)
                return;
            // Runs that differ in what only the layout draws (bold, underline) ink alike.
            if (!pieces.empty() && pieces.back().To == from && pieces.back().Run->Ink == run.Ink &&
                pieces.back().Run->Back == run.Back)
                pieces.back().To = to;
            else
                pieces.push_back({from, to, &run, 0, 0});
        };
        for (auto run = std::lower_bound(runs.begin(), runs.end(), rowFrom,
                                         [](const TInkRun&run, int at) { return run.To <= at; });
             run != runs.end() && run->From < rowTo; ++run) {
            const int from = std::max(run->From, rowFrom);
            const int to = std::min(run->To, rowTo);
            if (skip.first < skip.second) {
                add(from, std::min(to, skip.first), *run);
                add(std::max(from, skip.second), to, *run);
            } else {
                add(from, to, *run);
            }
        }
        if (!pieces.empty())
            InkRow(row, rowRect, pieces);
    }
}

void TInkedRows::InkRow(const QTextLine& row, const QRectF& rowRect, std::vector<TPiece>& pieces) {
    const QList<QGlyphRun> rowGlyphs = row.glyphRuns();
    const bool rightToLeft = std::any_of(rowGlyphs.begin(), rowGlyphs.end(), [](const auto& run) {
        return run.flags().testFlag(QGlyphRun::RightToLeft);
    });
    if (rightToLeft) {
        // A piece of text may be drawn in parts apart: the glyphs of each are asked for.
        for (const TPiece& piece : pieces)
            for (const QGlyphRun& glyphs : row.glyphRuns(piece.From, piece.To - piece.From)) {
                if (piece.Run->Back) {
                    const QRectF box = glyphs.boundingRect();
                    FBacks.emplace_back(QRectF(FOrigin.x() + box.left(), rowRect.top(), box.width(),
                                               rowRect.height()),
                                        *piece.Run->Back);
                }
                TGroup& group = FGroups[GroupOf(glyphs.rawFont(), piece.Run->Ink)];
                group.Glyphs.append(glyphs.glyphIndexes());
                group.Positions.append(glyphs.positions());
            }
        return;
    }
    if (InkByCharacters(row, rowGlyphs, rowRect, pieces))
        return;
    // Left to right, the glyphs of a piece are those whose left edges lie in its stretch of
    // the row: one look at the row's glyphs instead of a look per piece.
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        TPiece& piece = pieces[index];
        piece.Left = index > 0 && pieces[index - 1].To == piece.From ? pieces[index - 1].Right
                                                                     : row.cursorToX(piece.From);
        piece.Right = row.cursorToX(piece.To);
        if (piece.Run->Back)
            FBacks.emplace_back(QRectF(FOrigin.x() + piece.Left, rowRect.top(),
                                       piece.Right - piece.Left, rowRect.height()),
                                *piece.Run->Back);
    }
    // Positions and stretches are both sums of advances, which may part in the last bits.
    constexpr qreal Slack = 0.5;
    std::size_t piece = 0;
    Gather(rowGlyphs, pieces, [&](std::size_t, QPointF position) {
        const qreal x = position.x() + Slack;
        while (piece < pieces.size() && x >= pieces[piece].Right)
            ++piece;
        return piece < pieces.size() && x < pieces[piece].Left ? Between : piece;
    });
}

template <typename TPieceOf>
void TInkedRows::Gather(const QList<QGlyphRun>& rowGlyphs, const std::vector<TPiece>& pieces,
                        TPieceOf pieceOf) {
    std::size_t glyph = 0; // of the row
    for (const QGlyphRun& glyphs : rowGlyphs) {
        const QList<quint32> indexes = glyphs.glyphIndexes();
        const QList<QPointF> positions = glyphs.positions();
        const QRawFont font = glyphs.rawFont();
        std::size_t groupPiece = pieces.size(); // the piece `group` was found for
        std::size_t group = 0;
        for (qsizetype index = 0; index < indexes.size(); ++index, ++glyph) {
            const std::size_t piece = pieceOf(glyph, positions[index]);
            if (piece == pieces.size())
                return;
            if (piece == Between)
                continue;
            if (groupPiece != piece) {
                group = GroupOf(font, pieces[piece].Run->Ink);
                groupPiece = piece;
            }
            FGroups[group].Glyphs.append(indexes[index]);
            FGroups[group].Positions.append(positions[index]);
        }
    }
}

bool TInkedRows::InkByCharacters(const QTextLine& row, const QList<QGlyphRun>& rowGlyphs,
                                 const QRectF& rowRect, const std::vector<TPiece>& pieces) {
    // A row of plain characters has a glyph for each, in order; any other (marks, controls,
    // tabs, pairs of surrogates) is left to the positions of the pieces.
    const int rowFrom = row.textStart();
    const int rowTo = rowFrom + row.textLength();
    std::vector<int> glyphCharacters;
    glyphCharacters.reserve(static_cast<std::size_t>(rowTo - rowFrom));
    for (int at = rowFrom; at < rowTo; ++at) {
        const QChar character = FText[at];
        const QChar::Category category = character.category();
        const bool separator =
            character == QChar::LineSeparator || character == QChar::ParagraphSeparator;
        if (separator && at == rowTo - 1)
            break; // the row's end, drawn as nothing
        if (character.isSurrogate() || category == QChar::Mark_NonSpacing ||
            category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing ||
            category == QChar::Other_Control || category == QChar::Other_Format || separator)
            return false;
        glyphCharacters.push_back(at);
    }
    std::vector<qreal> lefts;
    lefts.reserve(glyphCharacters.size());
    for (const QGlyphRun& glyphs : rowGlyphs)
        for (const QPointF& position : glyphs.positions()) {
            if (!lefts.empty() && position.x() < lefts.back())
                return false;
            lefts.push_back(position.x());
        }
    // The spaces a row wraps after have no glyphs.
    while (glyphCharacters.size() > lefts.size() && FText[glyphCharacters.back()].isSpace())
        glyphCharacters.pop_back();
    // A ligature or a character of two glyphs breaks the count, or, both in one row, the place
    // of the last glyph.
    constexpr qreal Slack = 0.5;
    if (lefts.size() != glyphCharacters.size() || lefts.empty() ||
        std::abs(row.cursorToX(glyphCharacters.back()) - lefts.back()) > Slack)
        return false;
    // The left edge of the first glyph at or after a character, or where the character is.
    auto leftOf = [&](int at) {
        const auto glyph = std::lower_bound(glyphCharacters.begin(), glyphCharacters.end(), at);
        return glyph == glyphCharacters.end()
                   ? row.cursorToX(at)
                   : lefts[static_cast<std::size_t>(glyph - glyphCharacters.begin())];
    };
    for (const TPiece& piece : pieces)
        if (piece.Run->Back) {
            const qreal left = leftOf(piece.From);
            FBacks.emplace_back(QRectF(FOrigin.x() + left, rowRect.top(), leftOf(piece.To) - left,
                                       rowRect.height()),
                                *piece.Run->Back);
        }
    std::size_t piece = 0;
    Gather(rowGlyphs, pieces, [&](std::size_t glyph, QPointF) {
        const int at = glyphCharacters[glyph];
        while (piece < pieces.size() && at >= pieces[piece].To)
            ++piece;
        return piece < pieces.size() && at < pieces[piece].From ? Between : piece;
    });
    return true;
}

std::size_t TInkedRows::GroupOf(const QRawFont& font, const QColor& ink) {
    // A screen has a few fonts and colours: a look along them beats a map.
    for (std::size_t index = 0; index < FGroups.size(); ++index)
        if (FGroups[index].Ink == ink && FGroups[index].Font == font)
            return index;
    FGroups.push_back({font, ink, {}, {}});
    return FGroups.size() - 1;
}

void TInkedRows::DrawBacks(QPainter& painter) const {
    for (const auto& [box, colour] : FBacks)
        painter.fillRect(box, colour);
}

void TInkedRows::DrawGlyphs(QPainter& painter) const {
    for (const TGroup& group : FGroups) {
        QGlyphRun glyphs;
        glyphs.setRawFont(group.Font);
        glyphs.setGlyphIndexes(group.Glyphs);
        glyphs.setPositions(group.Positions);
        painter.setPen(group.Ink);
        painter.drawGlyphRun(FOrigin, glyphs);
    }
}
