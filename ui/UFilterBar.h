#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

/// The bar under the view while a filter shows only some lines: what the filter does and how
/// far its scan got, and a button that drops its rules.
class TFilterBar : public QWidget {
    Q_OBJECT

public:
    explicit TFilterBar(QWidget* parent = nullptr);

    /// The text of the bar: the rules in short and the lines shown.
    void SetState(const QString& text);
    QString State() const;

signals:
    void ClearRequested();

private:
    QLabel* lblFilterState = nullptr;
    QPushButton* btnClearFilter = nullptr;
};
