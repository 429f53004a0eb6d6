#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

/// A visible mark of the keyboard focus in one window where the style draws none (tool
/// buttons, check boxes, the results list): a ring in the palette's highlight colour just
/// outside the edge of the control that has the focus, within the control's parent, so that
/// it covers nothing of the control itself and is cut where the parent ends (a view that fills
/// its panel shows the focus by its caret alone). Fields, spin edits, lists to choose from and
/// push buttons show the focus in their own frame and get no ring. The ring passes every mouse
/// event on.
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
    /// Puts the ring round the target, where it is now.
    void Place();

    QWidget* FWindow;
    QPointer<QWidget> FTarget;
    // A child of the target's parent; made anew when it went with an earlier parent.
    QPointer<QWidget> FRing;
};
