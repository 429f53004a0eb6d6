#include "ui/UFocusRing.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include <vector>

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
    Watch(false);
    FTarget = target;
    Watch(true);
    Place();
}

void TFocusRing::Watch(bool on) {
    if (!FTarget)
        return;
    std::vector<QWidget*> watched{FTarget};
    if (auto* area = qobject_cast<QAbstractScrollArea*>(FTarget.data()))
        watched.push_back(area->viewport());
    for (QWidget* widget : watched) {
        if (on)
            widget->installEventFilter(this);
        else
            widget->removeEventFilter(this);
    }
}

void TFocusRing::Place() {
    if (!FTarget || !FTarget->isVisible()) {
        if (FRing)
            FRing->hide();
        return;
    }
    // A view (a scroll area) is often as large as its panel, which leaves no room round it: it
    // gets a bar down the right edge of its text area instead, beside its scroll bar, away
    // from the line numbers at its left, which a line would run into.
    QWidget* parent = FTarget->parentWidget();
    QRect place = FTarget->geometry().adjusted(-RingWidth, -RingWidth, RingWidth, RingWidth);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(FTarget.data())) {
        parent = area;
        const QRect text = area->viewport()->geometry();
        place = QRect(text.right() + 1 - RingWidth, text.top(), RingWidth, text.height());
    }
    if (!FRing)
        FRing = new TRingFrame(parent);
    else if (FRing->parentWidget() != parent)
        FRing->setParent(parent);
    FRing->setGeometry(place);
    FRing->show();
    FRing->raise();
}

bool TFocusRing::eventFilter(QObject* watched, QEvent* event) {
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
    return QObject::eventFilter(watched, event);
}
