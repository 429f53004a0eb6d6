#pragma once

#include <QLabel>

/// A panel of the status bar: a label of fixed width whose text, when too wide for it, is shown
/// with a part shortened in its middle by "…" (for the file text: the path), so that what
/// follows that part stays readable. text() and the tool tip keep the whole text.
class TStatusPanel : public QLabel {
    Q_OBJECT

public:
    explicit TStatusPanel(QWidget* parent = nullptr);

    /// Shows text; when it does not fit, the characters [elideFrom, elideTo) give way first
    /// (0-based character indexes into text; an empty range lets the end of the text give way).
    void SetPanelText(const QString& text, qsizetype elideFrom = 0, qsizetype elideTo = 0);
    /// The text as painted at the panel's present width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qsizetype FElideFrom = 0;
    qsizetype FElideTo = 0;
};
