#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

/// A visible mark of the keyboard focus in one window where the style draws none (tool
/// buttons, check boxes, the views, the results list), in the palette's highlight colour: a
/// ring just outside the edge of the control, within its parent (cut where the parent ends),
/// covering nothing of the control; of a view (a scroll area), which often fills its panel, a
/// bar down the right edge of its text area, beside its scroll bar. Fields, spin edits, lists
/// to choose from and push buttons show the focus in their own frame and get no mark. The mark
/// passes every mouse event on.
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
    /// Starts or stops watching the target (and a view's text area) move and change size.
    void Watch(bool on);

    QWidget* FWindow;
    QPointer<QWidget> FTarget;
    // A child of the target's parent (of a view: of the view); made anew when it went with an
    // earlier parent.
    QPointer<QWidget> FRing;
};
