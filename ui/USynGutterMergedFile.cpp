/*
 * Paints a coloured band and a short name beside rows that come from several inputs, and passes on
 * clicks with the 0-based view row. SetInputs supplies the names, the row-to-input hook and the
 * click hook together, and also decides whether the part is visible. Paint asks the hook for each
 * row's input and uses that number both for the colour and as the index of the name.
 */
#include "ui/USynGutterMergedFile.h"

#include "ui/editor/UBandFill.h"
#include "ui/editor/UEditorView.h"
#include "ui/editor/UTextDrawer.h"

#include <QPainter>

#include <algorithm>

namespace {

constexpr int BandWidth = 5;
constexpr int Padding = 4;

} // namespace

TSynGutterMergedFile::TSynGutterMergedFile(TGutterPartList& owner) : TSynGutterPartBase(owner) {
    SetVisible(false);
}

void TSynGutterMergedFile::SetInputs(std::vector<QString> names, TInputOfRow inputOfRow,
                                     TRowClicked clicked) {
    FNames = std::move(names);
    // A name of 15 characters keeps its first 11 and gets an ellipsis, 12 in all; one of exactly
    // 12 stays whole.
    for (QString& name : FNames)
        if (name.size() > NameCharacters)
            name = name.left(NameCharacters - 1) + QChar(0x2026);
    FInputOfRow = std::move(inputOfRow);
    FClicked = std::move(clicked);
    SetVisible(!FNames.empty());
    DoChange();
}

QColor TSynGutterMergedFile::InputColor(int input) {
    // Distinct hues that read on a light gutter and beside the level colours.
    static const QColor Palette[] = {{0x1F, 0x77, 0xB4}, {0xD6, 0x5F, 0x00}, {0x2C, 0xA0, 0x2C},
                                     {0x94, 0x67, 0xBD}, {0x8C, 0x56, 0x4B}, {0xE3, 0x77, 0xC2},
                                     {0x17, 0xBE, 0xCF}, {0xBC, 0xBD, 0x22}};
    // Input 9 gets the colour of input 1. A negative input is raised to 0 first, since the cast
    // would turn it into a huge index.
    return Palette[static_cast<std::size_t>(std::max(input, 0)) % std::size(Palette)];
}

// With characters 8 pixels wide and a longest name of 12, this is 5 + 4 + 96 + 4 = 109 pixels.
int TSynGutterMergedFile::PreferredWidth() const {
    qsizetype longest = 0;
    for (const QString& name : FNames)
        longest = std::max(longest, name.size());
    return BandWidth + Padding + Gutter().TextDrawer().CharWidth() * static_cast<int>(longest) +
           Padding;
}

// None is -1 here, because 0 is a valid row.
std::int64_t TSynGutterMergedFile::RowOnScreenRow(int screenRow) const {
    TEditorView& editor = Editor();
    const std::int64_t line = editor.ScreenLineToTextLine(screenRow);
    if (line < 1 || line > editor.LineCount() || editor.IsContinuationRow(screenRow))
        return -1;
    return line - 1;
}

void TSynGutterMergedFile::Paint(QPainter& canvas, const QRect& clip, int firstLine, int lastLine) {
    FillInBands(canvas, clip, Gutter().Color());
    if (!FInputOfRow)
        return;
    const int lineHeight = Editor().LineHeight();
    canvas.save();
    canvas.setFont(Editor().font());
    for (int screenRow = firstLine; screenRow <= lastLine; ++screenRow) {
        const std::int64_t row = RowOnScreenRow(screenRow);
        // A wrapped line's band goes down all its rows; its name stands on the first.
        const std::int64_t line = Editor().ScreenLineToTextLine(screenRow);
        // The range is tested on the line and not on row, which is also -1 on the later rows of a
        // wrapped line, where the band is still due.
        if (line < 1 || line > Editor().LineCount())
            continue;
        const int input = FInputOfRow(line - 1);
        if (input < 0)
            continue;
        const QColor colour = InputColor(input);
        const int top = screenRow * lineHeight;
        canvas.fillRect(QRect(clip.left(), top, BandWidth, lineHeight), colour);
        // An input without a name still has its band.
        if (row < 0 || static_cast<std::size_t>(input) >= FNames.size())
            continue;
        canvas.setPen(colour.darker(130));
        canvas.drawText(QRect(clip.left() + BandWidth + Padding, top,
                              Width() - BandWidth - 2 * Padding, lineHeight),
                        Qt::AlignLeft | Qt::AlignVCenter, FNames[static_cast<std::size_t>(input)]);
    }
    canvas.restore();
}

bool TSynGutterMergedFile::MouseClicked(int screenRow) {
    const std::int64_t row = RowOnScreenRow(screenRow);
    if (row < 0 || !FClicked)
        return false;
    FClicked(row);
    return true;
}
