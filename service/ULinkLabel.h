#pragma once

#include <QLabel>

/// A label that looks like a web link (blue, underlined, hand cursor) and reports a click of
/// the left mouse button on it. Shows plain text only.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    /// font is the dialog's font for the label; the link look is added to it.
    TLinkLabel(const QFont& font, QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
