/*
 * Paints a notched ribbon beside each marked line and turns a click on a row into a call with that
 * row's file line. Painting and clicking both go through FileLineOnScreenRow, so a row that can
 * bear no sign takes no click either. The hooks may be empty: without isMarked just the background
 * is painted, and without clicked a click stays unhandled.
 */
#include "ui/USynGutterMarks.h"

#include "ui/editor/UBandFill.h"
#include "ui/editor/UEditorView.h"
#include "ui/editor/UTextDrawer.h"

#include <QPainter>
#include <QPolygon>

TSynGutterMarks::TSynGutterMarks(TGutterPartList& owner) : TSynGutterPartBase(owner) {}

void TSynGutterMarks::SetHooks(TFileLineOfRow fileLineOfRow, TIsMarked isMarked, TClicked clicked) {
    FFileLineOfRow = std::move(fileLineOfRow);
    FIsMarked = std::move(isMarked);
    FClicked = std::move(clicked);
    DoChange();
}

int TSynGutterMarks::PreferredWidth() const {
    return Gutter().TextDrawer().CharWidth() + 6;
}

std::int64_t TSynGutterMarks::FileLineOnScreenRow(int screenRow) const {
    TEditorView& editor = Editor();
    const std::int64_t line = editor.ScreenLineToTextLine(screenRow);
    if (!FFileLineOfRow || line < 1 || line > editor.LineCount() ||
        editor.IsContinuationRow(screenRow))
        return 0;
    return FFileLineOfRow(line - 1);
}

void TSynGutterMarks::Paint(QPainter& canvas, const QRect& clip, int firstLine, int lastLine) {
    FillInBands(canvas, clip, Gutter().Color());
    if (!FIsMarked)
        return;
    const int lineHeight = Editor().LineHeight();
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(MarkColor);
    for (int row = firstLine; row <= lastLine; ++row) {
        const std::int64_t fileLine = FileLineOnScreenRow(row);
        if (fileLine < 1 || !FIsMarked(fileLine))
            continue;
        // A ribbon with a notch at its foot, inside the row with a margin of 2 pixels.
        const int top = row * lineHeight + 2;
        const int bottom = (row + 1) * lineHeight - 2;
        const int left = clip.left() + 3;
        const int right = clip.left() + Width() - 3;
        const int middle = (left + right) / 2;
        // With left 3 and right 13 the notch's tip is at x 8, 5 pixels above the foot: half the
        // width, so its sides slope at 45 degrees.
        canvas.drawPolygon(QPolygon({{left, top},
                                     {right, top},
                                     {right, bottom},
                                     {middle, bottom - (right - left) / 2},
                                     {left, bottom}}));
    }
    canvas.restore();
}

bool TSynGutterMarks::MouseClicked(int screenRow) {
    const std::int64_t fileLine = FileLineOnScreenRow(screenRow);
    if (fileLine < 1 || !FClicked)
        return false;
    // The hook runs before DoChange, so that the repaint finds what it changed.
    FClicked(fileLine);
    DoChange();
    return true;
}
