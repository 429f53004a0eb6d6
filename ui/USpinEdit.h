#pragma once

#include <QAbstractSpinBox>
#include <cstdint>

/// A spin edit of 32-bit signed values whose range behaves as the window relies on:
/// a value outside [MinValue, MaxValue] is limited to the range only while MaxValue is above
/// MinValue; a maximum set below the minimum is raised to the minimum, and then the range
/// holds one value and nothing is limited (any 32-bit value may be set or typed).
class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    std::int32_t Value() const { return FValue; }
    void SetValue(std::int32_t value);
    std::int32_t MinValue() const { return FMinValue; }
    std::int32_t MaxValue() const { return FMaxValue; }
    void SetMinValue(std::int32_t value);
    void SetMaxValue(std::int32_t value);
    /// True while the range limits values (MaxValue above MinValue).
    bool IsLimited() const { return FMaxValue > FMinValue; }
    /// The width in pixels at which the edit shows the value whole, beside its buttons.
    int WidthToShow(std::int32_t value) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    void ValueChanged(std::int32_t value);

protected:
    StepEnabled stepEnabled() const override;

private:
    std::int32_t Limited(std::int64_t value) const;
    void TakeTypedText();
    void ShowValue();

    std::int32_t FValue = 0;
    std::int32_t FMinValue = 0;
    std::int32_t FMaxValue = 100;
};
