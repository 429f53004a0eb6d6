/*
 * Gives the dialogs a common look: pixel-sized fonts, fixed frames, labels that fit their text,
 * and centred modal display.
 */
#include "service/UDialogLook.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

QFont DialogFont(const QString& family, int pixelSize) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

void MakeFixedDialog(QDialog* dialog, int clientWidth, int clientHeight) {
    dialog->setFixedSize(clientWidth, clientHeight);
    // Replaces all earlier window flags, and Qt hides a visible window when they change, so call
    // this before showing the dialog.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

QLabel* PlaceLabel(QWidget* parent, const char* name, int x, int y, const QString& text) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Keeps Qt from reading text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->move(x, y);
    SetLabelText(label, text);
    return label;
}

void SetLabelText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

int ExecCentered(QDialog* dialog) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The available area leaves out panels and docks. Without a screen the dialog runs
        // wherever the system puts it.
        const QRect area = screen->availableGeometry();
        dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
    }
    return dialog->exec();
}
