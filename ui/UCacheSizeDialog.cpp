/*
 * Shows the cap on decoded text and the space used now, and stores a new cap on OK. The
 * constructor fills the fields from the setting and the cache; accept writes the setting and
 * closes the dialog only if that worked. Both report a failure in the same note label, so the user
 * sees it without a second window.
 */
#include "ui/UCacheSizeDialog.h"

#include "service/UDecodedCacheSetting.h"
#include "service/USettingsStore.h"
#include "text/UDecodedCache.h"
#include "text/UTextFile.h"
#include "ui/USpinEdit.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

TCacheSizeDialog::TCacheSizeDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("dlgCacheSize");
    setWindowTitle("Cache Size");
    auto* layout = new QVBoxLayout(this);
    auto* about = new QLabel(
        "Compressed files that cannot be read from places inside them (one xz block, one zstd "
        "frame) are decoded once into the cache folder. When their decoded text passes this "
        "size, the text used longest ago goes first; a file whose text does not fit is "
        "decoded again from its start for every jump back.",
        this);
    about->setWordWrap(true);
    auto* prompt = new QLabel("&Decoded text kept at most (GiB):", this);
    edtCapGiB = new TSpinEdit(this);
    edtCapGiB->setObjectName("edtCapGiB");
    edtCapGiB->SetMinValue(0);
    edtCapGiB->SetMaxValue(TDecodedCacheSetting::MaxGiB);
    // The buddy makes the label's shortcut, Alt+D, move the focus to the spin edit.
    prompt->setBuddy(edtCapGiB);
    lblCacheUsed = new QLabel(this);
    lblCacheUsed->setObjectName("lblCacheUsed");
    lblCacheNote = new QLabel(this);
    lblCacheNote->setObjectName("lblCacheNote");
    lblCacheNote->setWordWrap(true);
    // Stays in force when ReadGiB throws: the dialog then opens with the default cap in whole GiB,
    // and the note says why.
    int gib = static_cast<int>(TDecodedCache::DefaultSizeCap / TDecodedCacheSetting::GiB);
    try {
        gib = TDecodedCacheSetting::ReadGiB();
    } catch (const ESettingsError& error) {
        lblCacheNote->setText(QString::fromStdString(error.what()));
    }
    edtCapGiB->SetValue(gib);
    // The used size is taken once, here, and does not change while the dialog is open.
    ShowUsed();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("btnsCacheSize");
    connect(buttons, &QDialogButtonBox::accepted, this, &TCacheSizeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TCacheSizeDialog::reject);
    layout->addWidget(about);
    layout->addWidget(prompt);
    layout->addWidget(edtCapGiB);
    layout->addWidget(lblCacheUsed);
    layout->addWidget(lblCacheNote);
    layout->addWidget(buttons);
}

void TCacheSizeDialog::ShowUsed() {
    lblCacheUsed->setText(
        QString("Kept now: %1")
            .arg(QString::fromStdString(FormatFileSizeText(TDecodedCache::UsedBytes())).trimmed()));
}

// Overrides QDialog's slot, so OK arrives here first. On an exception the base accept is not
// reached, which keeps the dialog open with the entered value for another try.
void TCacheSizeDialog::accept() {
    try {
        TDecodedCacheSetting::Write(edtCapGiB->Value());
    } catch (const std::exception& error) {
        lblCacheNote->setText(QString::fromStdString(error.what()));
        return;
    }
    QDialog::accept();
}

QAction* TCacheSizeDialog::AddTo(QMenu* menu, QWidget* window) {
    QAction* entry = menu->addAction("Cache Si&ze\u2026");
    entry->setObjectName("mniCacheSize");
    // With window as the context object, Qt drops the connection when window is destroyed, so the
    // captured pointer is not used after that.
    connect(entry, &QAction::triggered, window, [window] {
        TCacheSizeDialog dialog(window);
        dialog.exec();
    });
    return entry;
}
