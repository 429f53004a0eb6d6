#pragma once

#include <QPixmap>
#include <QWidget>

/// An image that fills as much of the control as it can while keeping its proportions,
/// anchored at the top-left corner, and reports a click of the left mouse button.
class TProportionalImage : public QWidget {
    Q_OBJECT
public:
    explicit TProportionalImage(QWidget* parent = nullptr);
    /// A null pixmap leaves the control empty.
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return FPicture; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPixmap FPicture;
};
