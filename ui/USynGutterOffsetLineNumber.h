#pragma once

#include "ui/editor/UGutter.h"

#include <QString>

#include <cstdint>

class TLineSource;
class TheTextDrawer;

/// The mouse actions of the offset line-number part: none of its own.
class TSynEditMouseActionsLineNum : public TSynEditMouseInternalActions {
public:
    using TSynEditMouseInternalActions::TSynEditMouseInternalActions;
};

/// A gutter part that labels each line of the view with its 1-based line number plus a signed
/// Offset, so that a view holding a window of a file numbers lines by their place in the file
/// (a negative Offset counts back from the file's end, the last line being -1).
///
/// It is as wide as its widest label needs: one character width per label position plus one
/// pixel, the positions worked out from the largest value to be shown, never by measuring.
/// Made by the gutter's part list: `view.Gutter().Parts().Create<TSynGutterOffsetLineNumber>()`.
class TSynGutterOffsetLineNumber : public TSynGutterPartBase {
public:
    explicit TSynGutterOffsetLineNumber(TGutterPartList& owner);
    ~TSynGutterOffsetLineNumber() override;

    void Assign(const TSynGutterPartBase& source) override;
    void Init() override;
    int PreferredWidth() const override;
    void SetAutoSize(bool value) override;
    void SetVisible(bool value) override;
    void Paint(QPainter& canvas, const QRect& clip, int firstLine, int lastLine) override;

    /// Least number of label positions, kept within 2..12 (default 2).
    int DigitCount() const { return FDigitCount; }
    void SetDigitCount(int value);
    /// Only lines whose view number is a multiple of this, line 1, the caret's line and the
    /// last line get a label; the others a dot, or a dash on multiples of 5 (default 1).
    /// Values below 1 count as 1.
    int ShowOnlyLineNumbersMultiplesOf() const { return FShowOnlyLineNumbersMultiplesOf; }
    void SetShowOnlyLineNumbersMultiplesOf(int value);
    /// Lines count from 0 instead of 1.
    bool ZeroStart() const { return FZeroStart; }
    void SetZeroStart(bool value);
    /// Labels are padded with zeros instead of blanks.
    bool LeadingZeros() const { return FLeadingZeros; }
    void SetLeadingZeros(bool value);
    /// Added to every line number shown. Writing it neither repaints nor resizes: the change of
    /// the view's lines that follows does.
    int Offset() const { return FOffset; }
    void SetOffset(int value) { FOffset = value; }

    /// Number of positions every label has now.
    int AutoSizeDigits() const { return FAutoSizeDigits; }
    /// The label of the view's 1-based line `line`: its number (plus Offset) right-aligned in
    /// AutoSizeDigits positions, or with isDot a dot or dash in the last position.
    QString FormatLineNumber(std::int64_t line, bool isDot) const;

protected:
    std::unique_ptr<TSynEditMouseActions> CreateMouseActions() override;

private:
    void UpdateAutoSizeDigits();
    void AttachToBuffer(TLineSource& buffer);
    void BufferReplaced(TLineSource& oldBuffer);
    TheTextDrawer& Drawer() const;

    TheTextDrawer* FDrawer = nullptr;
    int FDigitCount = 2;
    int FAutoSizeDigits = 2;
    int FShowOnlyLineNumbersMultiplesOf = 1;
    bool FLeadingZeros = false;
    bool FZeroStart = false;
    int FOffset = 0;
};
