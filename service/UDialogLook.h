#pragma once

#include <QFont>
#include <QString>

class QDialog;
class QLabel;
class QWidget;

/// The font of a dialog: the named family at a size in pixels. A family the system lacks
/// (such as "Tahoma" on Linux) falls back to the system's sans-serif font of that size.
QFont DialogFont(const QString& family, int pixelSize);

/// A dialog whose client area has this fixed size (pixels) and whose border cannot be
/// resized: title bar with a close box only.
void MakeFixedDialog(QDialog* dialog, int clientWidth, int clientHeight);

/// A label at (x, y) of its parent showing text as plain text, sized to the text.
QLabel* PlaceLabel(QWidget* parent, const char* name, int x, int y, const QString& text = {});

/// Sets a label's plain text and sizes the label to it.
void SetLabelText(QLabel* label, const QString& text);

/// Centres the dialog on the primary screen and runs it modally; returns the dialog's result.
int ExecCentered(QDialog* dialog);
