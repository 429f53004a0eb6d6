#pragma once

#include "text/UTimeInput.h"

#include <QDialog>

class QLabel;
class QLineEdit;

/// View > "Go to Time…": a field for the time to go to (a date and time, a time of day or a
/// time back from the end, as TTimeInput reads them) and a note under it that says what the
/// file's times look like, or what is wrong with the time typed. OK (Enter) takes a time that
/// reads and closes; one that does not is named in the note and the dialog stays.
class TGoToTimeDialog : public QDialog {
    Q_OBJECT

public:
    /// formatNote: what the file's times are; initial: the text the field starts with,
    /// selected (the time of the caret's line).
    TGoToTimeDialog(const QString& formatNote, const QString& initial, QWidget* parent = nullptr);

    void accept() override;

signals:
    /// The time typed, read; the dialog closes after it.
    void TimeChosen(const TTimeInput& input);

private:
    QLineEdit* edtTime = nullptr;
    QLabel* lblTimeNote = nullptr;
};
