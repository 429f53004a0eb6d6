#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

/// A visible mark of the keyboard focus in one window, whatever the style draws (tool buttons
/// and the views draw none of their own): a ring in the palette's highlight colour just inside
/// the edge of the control that has the focus. Of a spin edit or an editable list the whole
/// control is ringed, not the line edit inside it. The ring is a child of that control, so it
/// moves with it; it passes every mouse event on.
class TFocusRing : public QObject {
    Q_OBJECT

public:
    /// Rings the focus while it is in the window.
    explicit TFocusRing(QWidget* window);

    /// The control ringed now; null while the focus is elsewhere.
    QWidget* Target() const { return FTarget; }
    /// Width of the ring in pixels.
    static constexpr int RingWidth = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FocusChanged(QWidget* now);

    QWidget* FWindow;
    QPointer<QWidget> FTarget;
    // A child of the target, made anew when the one before went with its target.
    QPointer<QWidget> FRing;
};
