#include "ui/UFocusRing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

namespace {

class TRingFrame : public QWidget {
public:
    explicit TRingFrame(QWidget* parent) : QWidget(parent) {
        setObjectName("focusRing");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QColor colour = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        const int width = TFocusRing::RingWidth;
        const QRect all = rect();
        painter.fillRect(QRect(0, 0, all.width(), width), colour);
        painter.fillRect(QRect(0, all.height() - width, all.width(), width), colour);
        painter.fillRect(QRect(0, 0, width, all.height()), colour);
        painter.fillRect(QRect(all.width() - width, 0, width, all.height()), colour);
    }
};

// The control to ring for the focus widget: none where the style's own frame shows the focus
// (fields, spin edits, lists to choose from, push buttons), else the focus widget.
QWidget* RingedControl(QWidget* focus) {
    QWidget* parent = focus->parentWidget();
    const auto showsItsOwn = [](const QWidget* widget) {
        return qobject_cast<const QAbstractSpinBox*>(widget) ||
               qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
               qobject_cast<const QPushButton*>(widget);
    };
    if (showsItsOwn(focus) || (parent && showsItsOwn(parent)))
        return nullptr;
    return focus;
}

} // namespace

TFocusRing::TFocusRing(QWidget* window) : QObject(window), FWindow(window) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

void TFocusRing::FocusChanged(QWidget* now) {
    QWidget* target = now && now->window() == FWindow ? RingedControl(now) : nullptr;
    if (target && !target->parentWidget())
        target = nullptr;
    if (target == FTarget)
        return;
    if (FTarget)
        FTarget->removeEventFilter(this);
    FTarget = target;
    if (!target) {
        if (FRing)
            FRing->hide();
        return;
    }
    target->installEventFilter(this);
    // In the control's parent, so that it moves with the control and is cut where the parent
    // ends.
    if (!FRing)
        FRing = new TRingFrame(target->parentWidget());
    else if (FRing->parentWidget() != target->parentWidget())
        FRing->setParent(target->parentWidget());
    Place();
}

void TFocusRing::Place() {
    if (!FTarget || !FRing || !FTarget->isVisible()) {
        if (FRing)
            FRing->hide();
        return;
    }
    FRing->setGeometry(FTarget->geometry().adjusted(-RingWidth, -RingWidth, RingWidth, RingWidth));
    FRing->show();
    FRing->raise();
}

bool TFocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FTarget) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            Place();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
