#include "ui/UFocusRing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

class TRingFrame : public QWidget {
public:
    explicit TRingFrame(QWidget* parent) : QWidget(parent) {
        setObjectName("focusRing");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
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

// The control the user sees as the one with the focus.
QWidget* RingedControl(QWidget* focus) {
    QWidget* parent = focus->parentWidget();
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        return parent;
    return focus;
}

} // namespace

TFocusRing::TFocusRing(QWidget* window) : QObject(window), FWindow(window) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

void TFocusRing::FocusChanged(QWidget* now) {
    QWidget* target = now && now->window() == FWindow ? RingedControl(now) : nullptr;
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
    if (!FRing)
        FRing = new TRingFrame(target);
    else
        FRing->setParent(target);
    FRing->setGeometry(target->rect());
    FRing->show();
    FRing->raise();
}

bool TFocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FTarget && FRing && event->type() == QEvent::Resize)
        FRing->setGeometry(FTarget->rect());
    // A child added later (a view's scroll bars) would cover the ring.
    if (watched == FTarget && FRing && event->type() == QEvent::ChildAdded)
        FRing->raise();
    return QObject::eventFilter(watched, event);
}
