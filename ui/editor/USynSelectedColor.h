#pragma once

#include <QColor>

/// Font styles of drawn text, as a set of flags.
enum TSynFontStyle : unsigned {
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};
using TSynFontStyles = unsigned;

/// Colours and font style of one kind of drawn text. An invalid QColor means "none": the
/// drawing falls back to the colour of whatever holds it.
class TSynSelectedColor {
public:
    QColor Background;
    QColor Foreground;
    QColor FrameColor;
    TSynFontStyles Style = 0;

    bool operator==(const TSynSelectedColor&) const = default;
};
