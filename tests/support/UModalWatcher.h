#pragma once

// Driving modal dialogs from tests: the code under test shows them with exec(), so a test acts
// on them from a timer that fires inside the dialog's own event loop. Header-only; for test
// programs built with QT.

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>

/// Acts on each modal dialog (message boxes included) while it is open: the handler runs inside
/// the dialog's own event loop, also for a dialog opened while the handler of another one is
/// still running. A dialog the handler leaves open is rejected after it, so no test can hang.
class TModalWatcher {
public:
    explicit TModalWatcher(std::function<void(QDialog&)> handler) : FHandler(std::move(handler)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(5);
    }
    TModalWatcher(const TModalWatcher&) = delete;
    TModalWatcher& operator=(const TModalWatcher&) = delete;

    /// The caption of every modal dialog seen, in order.
    QStringList Captions;

private:
    void Poll() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property(SeenMark).toBool())
            return;
        dialog->setProperty(SeenMark, true);
        Captions << dialog->windowTitle();
        // Qt never fires a timer again while its own timeout is still running, so the handler
        // runs from a timer of its own: the watcher keeps polling for dialogs opened inside it.
        // Bound to the watcher's timer: dropped when the watcher goes first.
        QTimer::singleShot(0, &FTimer, [this, guard = QPointer<QDialog>(dialog)] {
            if (!guard)
                return;
            FHandler(*guard);
            if (guard && guard->isVisible())
                guard->reject();
        });
    }

    static constexpr const char* SeenMark = "seenByModalWatcher";
    std::function<void(QDialog&)> FHandler;
    QTimer FTimer;
};

/// The text of a message box, or "" when the dialog is not one.
inline QString MessageBoxText(const QDialog& dialog) {
    const auto* box = qobject_cast<const QMessageBox*>(&dialog);
    return box ? box->text() : QString();
}
