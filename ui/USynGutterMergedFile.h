#pragma once

#include "ui/editor/UGutter.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

/// A gutter part of the merged view: on each row a band in the colour of the file the row
/// comes from and the file's short name, so that interleaved lines of several logs can be told
/// apart at a glance. A click on a row asks for that row's file to be opened at its line. It
/// knows no files: the window tells it the input (0-based: one log, or the rotated parts of
/// one) a view row shows, the inputs' names, and what a click does. Hidden while the view
/// shows anything but a merged view.
///
/// Rows of the view are 0-based.
class TSynGutterMergedFile : public TSynGutterPartBase {
public:
    using TInputOfRow = std::function<int(std::int64_t row)>;
    using TRowClicked = std::function<void(std::int64_t row)>;

    /// Names longer than this many characters are cut in the gutter (the tab names them
    /// whole).
    static constexpr int NameCharacters = 12;

    explicit TSynGutterMergedFile(TGutterPartList& owner);

    /// The inputs' short names, in input order, the input of each row and the click's handler;
    /// no names hides the part.
    void SetInputs(std::vector<QString> names, TInputOfRow inputOfRow, TRowClicked clicked);
    /// The colour of an input's band: a palette of distinct colours, round again after eight.
    static QColor InputColor(int input);

    int PreferredWidth() const override;
    void Paint(QPainter& canvas, const QRect& clip, int firstLine, int lastLine) override;
    bool MouseClicked(int screenRow) override;

private:
    /// The 0-based view row on screen row screenRow (its first row when wrapped); -1 for none.
    std::int64_t RowOnScreenRow(int screenRow) const;

    std::vector<QString> FNames;
    TInputOfRow FInputOfRow;
    TRowClicked FClicked;
};
