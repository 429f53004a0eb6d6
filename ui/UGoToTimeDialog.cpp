/*
 * Asks for a time as text and hands it on only once ParseTimeInput can read it. One label serves
 * first for the note on the file's times and then for the reason a typed time was refused.
 */
#include "ui/UGoToTimeDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <string>

TGoToTimeDialog::TGoToTimeDialog(const QString& formatNote, const QString& initial, QWidget* parent)
    : QDialog(parent) {
    setObjectName("dlgGoToTime");
    setWindowTitle("Go to Time");
    auto* layout = new QVBoxLayout(this);
    auto* prompt =
        new QLabel("&Time (2026-12-17 14:32, 14:32:05, or -15m back from the end):", this);
    edtTime = new QLineEdit(initial, this);
    edtTime->setObjectName("edtTime");
    edtTime->selectAll();
    prompt->setBuddy(edtTime);
    lblTimeNote = new QLabel(formatNote, this);
    lblTimeNote->setObjectName("lblTimeNote");
    lblTimeNote->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("btnsGoToTime");
    connect(buttons, &QDialogButtonBox::accepted, this, &TGoToTimeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TGoToTimeDialog::reject);
    layout->addWidget(prompt);
    layout->addWidget(edtTime);
    layout->addWidget(lblTimeNote);
    layout->addWidget(buttons);
}

// Runs for OK. Returning without QDialog::accept keeps the dialog open, with the text selected so
// that typing replaces it.
void TGoToTimeDialog::accept() {
    std::string problem;
    const std::optional<TTimeInput> input = ParseTimeInput(edtTime->text().toStdString(), &problem);
    if (!input) {
        lblTimeNote->setText(QString::fromStdString(problem));
        edtTime->setFocus();
        edtTime->selectAll();
        return;
    }
    // Emitted before the dialog closes, so slots connected directly run while it is still open.
    emit TimeChosen(*input);
    QDialog::accept();
}
