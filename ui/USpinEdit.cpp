/*
 * Keeps one 32-bit value in step with the text of a spin box's line edit. Typing goes through
 * TakeTypedText, which moves the value but leaves the text alone; SetValue, the steps and the end
 * of editing also rewrite the text through ShowValue. New values pass through Limited before they
 * are stored, and ValueChanged is emitted only when the stored value really differs.
 */
#include "ui/USpinEdit.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <limits>

namespace {

constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();

// The typed text as a number, when it is one that fits 32 bits.
bool ParseInt32(const QString& text, std::int64_t& value) {
    bool ok = false;
    // Parsed as 64 bits so that a number just beyond 32 bits is still read and then refused by the
    // range test below.
    value = text.trimmed().toLongLong(&ok);
    return ok && value >= Int32Min && value <= Int32Max;
}

} // namespace

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    setAccelerated(true);
    ShowValue();
    // textEdited comes from the user's typing only, not from setText, so ShowValue cannot set this
    // off. With a range of 0..100, typing 250 makes the value 100 while the text stays 250 until
    // editing finishes.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { TakeTypedText(); });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        TakeTypedText();
        ShowValue();
    });
}

// Takes 64 bits so that callers can pass a sum that overflows 32 bits: 2147483647 plus one step
// comes back as 2147483647, even when the range limits nothing.
std::int32_t TSpinEdit::Limited(std::int64_t value) const {
    if (IsLimited()) {
        if (value < FMinValue)
            value = FMinValue;
        if (value > FMaxValue)
            value = FMaxValue;
    }
    if (value < Int32Min)
        value = Int32Min;
    if (value > Int32Max)
        value = Int32Max;
    return static_cast<std::int32_t>(value);
}

void TSpinEdit::SetValue(std::int32_t value) {
    const std::int32_t limited = Limited(value);
    const bool changed = limited != FValue;
    FValue = limited;
    // Done even when the value is unchanged, as the text may still hold something else, such as a
    // number beyond the range.
    ShowValue();
    if (changed)
        emit ValueChanged(FValue);
}

void TSpinEdit::SetMinValue(std::int32_t value) {
    FMinValue = value;
    // Raising the minimum to 200 over a maximum of 100 makes both 200, which ends the limiting, so
    // SetValue then keeps the current value.
    if (FMaxValue < FMinValue)
        FMaxValue = FMinValue;
    SetValue(FValue);
}

void TSpinEdit::SetMaxValue(std::int32_t value) {
    FMaxValue = value < FMinValue ? FMinValue : value;
    SetValue(FValue);
}

void TSpinEdit::stepBy(int steps) {
    TakeTypedText();
    SetValue(Limited(static_cast<std::int64_t>(FValue) + steps));
    selectAll();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (!IsLimited() || FValue < FMaxValue)
        enabled |= StepUpEnabled;
    if (!IsLimited() || FValue > FMinValue)
        enabled |= StepDownEnabled;
    return enabled;
}

QValidator::State TSpinEdit::validate(QString& input, int& /*pos*/) const {
    const QString text = input.trimmed();
    // Beginnings of a number must pass, or the field could not be cleared or a sign typed first.
    if (text.isEmpty() || text == "-" || text == "+")
        return QValidator::Intermediate;
    std::int64_t value = 0;
    if (!ParseInt32(text, value))
        return QValidator::Invalid;
    // Not Invalid, which would refuse the key: with a range of 10..100, the 5 of 50 has to be let
    // through.
    if (IsLimited() && (value < FMinValue || value > FMaxValue))
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void TSpinEdit::fixup(QString& input) const {
    std::int64_t value = 0;
    // A number outside the range becomes the nearest bound; text that is no 32-bit number gives
    // way to the current value.
    input = QString::number(ParseInt32(input, value) ? Limited(value) : FValue);
}

void TSpinEdit::TakeTypedText() {
    std::int64_t value = 0;
    if (!ParseInt32(lineEdit()->text(), value))
        return;
    const std::int32_t limited = Limited(value);
    if (limited != FValue) {
        FValue = limited;
        emit ValueChanged(FValue);
    }
}

void TSpinEdit::ShowValue() {
    const QString text = QString::number(FValue);
    // Setting the text moves the cursor and drops the selection, so equal text is left untouched.
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

int TSpinEdit::WidthToShow(std::int32_t value) const {
    // As a spin box sizes itself for its range: the text, a blank and room for the cursor,
    // then the frame and the buttons as the style adds them.
    const int textWidth = fontMetrics().horizontalAdvance(QString::number(value) + ' ') + 2;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize content(textWidth, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this).width();
}
