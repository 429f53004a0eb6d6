#pragma once

#include "ui/editor/UGutter.h"

#include <QColor>

#include <cstdint>
#include <functional>

/// A gutter part that shows which lines of the view are marked (a bookmark sign on the row of
/// each marked line, its first row when wrapped) and toggles a line's mark when its row is
/// clicked. It knows neither marks nor files: the window tells it the file line a view row
/// shows, whether a file line is marked, and what a click does.
///
/// Rows of the view are 0-based; file lines 1-based (0: a row that shows no file line known).
class TSynGutterMarks : public TSynGutterPartBase {
public:
    using TFileLineOfRow = std::function<std::int64_t(std::int64_t row)>;
    using TIsMarked = std::function<bool(std::int64_t fileLine)>;
    using TClicked = std::function<void(std::int64_t fileLine)>;

    /// The sign's colour, apart from the markers' blue.
    static constexpr QColor MarkColor{0xD8, 0x7A, 0x00};

    explicit TSynGutterMarks(TGutterPartList& owner);

    void SetHooks(TFileLineOfRow fileLineOfRow, TIsMarked isMarked, TClicked clicked);
    int PreferredWidth() const override;
    void Paint(QPainter& canvas, const QRect& clip, int firstLine, int lastLine) override;
    bool MouseClicked(int screenRow) override;

    /// The file line the view row on screen shows (its first row), 0 when none.
    std::int64_t FileLineOnScreenRow(int screenRow) const;
    /// Repaints the part: the marks changed.
    void MarksChanged() { DoChange(); }

private:
    TFileLineOfRow FFileLineOfRow;
    TIsMarked FIsMarked;
    TClicked FClicked;
};
