/*
 * Runs a version check through a TUpdateChecker and shows its outcome in a small modal dialog. The
 * static entry points let the checker finish first and only then build the dialog, because the
 * Show methods just read results that the checker already holds. Each Show method chooses three
 * texts and hands them to ShowWithTexts, which fills the labels and runs the dialog. Clicks act at
 * once: the link opens its own text as the address, and the check box writes its setting without
 * waiting for the dialog to close.
 */
#include "service/UNotifyUpdateDlg.h"

#include "diag/UProductInfo.h"
#include "service/UDialogLook.h"
#include "service/ULinkLabel.h"
#include "service/UOpenAddress.h"
#include "service/UProductPages.h"
#include "service/USettingsStore.h"
#include "service/USiteAddress.h"
#include "service/UUpdateChecker.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {

const QColor Cream(255, 251, 240);

} // namespace

// Keeps only a reference to checker, so the checker must outlive the dialog. The widgets take the
// dialog as their parent, which deletes them.
TNotifyUpdateDlg::TNotifyUpdateDlg(const TUpdateChecker& checker, QWidget* parent)
    : QDialog(parent), FChecker(checker) {
    setObjectName("NotifyUpdateDlg");
    MakeFixedDialog(this, 460, 163);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Cream);
    setPalette(colours);
    setAutoFillBackground(true);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 441, 89);

    const QFont labelFont = DialogFont("Tahoma", 13);
    // The text colour is set explicitly because the light text of a dark desktop theme would be
    // hard to read on the fixed cream.
    QPalette black = colours;
    black.setColor(QPalette::WindowText, Qt::black);
    lblHeader = PlaceLabel(this, "lblHeader", 29, 22);
    lblNotify = PlaceLabel(this, "lblNotify", 29, 44);
    for (QLabel* label : {lblHeader, lblNotify}) {
        label->setFont(labelFont);
        label->setPalette(black);
    }
    lblLink = new TLinkLabel(labelFont, this);
    lblLink->setObjectName("lblLink");
    lblLink->move(29, 66);

    chkNotShow = new QCheckBox("Do not remind me again", this);
    chkNotShow->setObjectName("chkNotShow");
    chkNotShow->setGeometry(200, 103, 165, 21);

    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setGeometry(200, 126, 75, 25);

    // The button comes first, so it holds the focus when the dialog opens.
    setTabOrder(btnClose, chkNotShow);
    btnClose->setFocus();

    connect(btnClose, &QPushButton::clicked, this, &TNotifyUpdateDlg::btnCloseClick);
    // clicked, unlike toggled, comes only from the user (mouse or keyboard).
    connect(chkNotShow, &QCheckBox::clicked, this, &TNotifyUpdateDlg::chkNotShowClick);
    connect(lblLink, &TLinkLabel::clicked, this, &TNotifyUpdateDlg::lblLinkClick);
}

void TNotifyUpdateDlg::AutoCheckUpdate() {
    AutoCheckUpdate(TUpdateChecker::GetInstance());
}

void TNotifyUpdateDlg::AutoCheckUpdate(TUpdateChecker& checker) {
    checker.AutoCheck();
    // AutoCheck may decide that no request is due. The flag then keeps its earlier value, which is
    // false on a fresh checker, and no dialog is built.
    if (!checker.UpdateAvailable())
        return;
    TNotifyUpdateDlg dialog(checker);
    dialog.setWindowTitle("Upgrade Notify");
    dialog.ShowUpdateAvailable();
}

void TNotifyUpdateDlg::CheckUpdate() {
    CheckUpdate(TUpdateChecker::GetInstance());
}

void TNotifyUpdateDlg::CheckUpdate(TUpdateChecker& checker) {
    // Outside AutoCheck a settings error is raised, not logged, so a failure to save the check
    // date leaves here before any dialog exists.
    checker.RunCheck();
    TNotifyUpdateDlg dialog(checker);
    dialog.setWindowTitle("Check Update");
    // A failed request sets the latest version equal to the current one and so looks like "no
    // update". CheckError has to be asked before the dialog may claim that this is the latest
    // version.
    if (checker.UpdateAvailable())
        dialog.ShowUpdateAvailable();
    else if (!checker.CheckError().empty())
        dialog.ShowCheckFailed();
    else
        dialog.ShowLatestVersion();
}

void TNotifyUpdateDlg::ShowUpdateAvailable() {
    // Both values go in through one arg call, so a "%1" or "%2" inside the product name or the
    // fetched version is not substituted again.
    ShowWithTexts(QString("Updates are available for %1, version %2")
                      .arg(QString(ProductName), QString::fromStdString(FChecker.LatestVersion())),
                  "Please download and install latest version from ",
                  QString::fromStdString(GetHomePageAddress()));
}

void TNotifyUpdateDlg::ShowLatestVersion() {
    ShowWithTexts(
        QString("This is the latest version (%1) of %2")
            .arg(QString::fromStdString(FChecker.CurrentVersion()), QString(ProductName)),
        "You can see update news on this page: ", QString::fromStdString(GetUpdateNewsAddress()));
}

void TNotifyUpdateDlg::ShowCheckFailed() {
    ShowWithTexts("Could not check for updates: " + QString::fromStdString(FChecker.CheckError()),
                  "The version check asks the site ", QString::fromStdString(GetSiteBaseUrl()));
}

void TNotifyUpdateDlg::ShowWithTexts(const QString& header, const QString& notify,
                                     const QString& link) {
    // A long reason gives way at its end inside the frame; its tool tip keeps it whole.
    const int room = Bevel1->geometry().right() - lblHeader->x() - 8;
    // The frame's right edge is 8 + 441 - 1 = 448, so a label at x 29 gets 448 - 29 - 8 = 411
    // pixels.
    SetLabelText(lblHeader, lblHeader->fontMetrics().elidedText(header, Qt::ElideRight, room));
    lblHeader->setToolTip(lblHeader->text() == header ? QString() : header);
    SetLabelText(lblNotify, notify);
    SetLabelText(lblLink, link);
    // The box tells what this showing's clicks did; it never reflects the stored setting.
    chkNotShow->setChecked(false);
    ExecCentered(this);
}

void TNotifyUpdateDlg::btnCloseClick() {
    close();
}

void TNotifyUpdateDlg::chkNotShowClick() {
    // The box already has its new state when clicked arrives. The checker reads "-1" as on, being
    // a number other than zero. "0" reads as off yet is not empty, so it is not mistaken for a
    // first start.
    WriteConfValue(NotNotifyUpdateKey, chkNotShow->isChecked() ? "-1" : "0");
}

void TNotifyUpdateDlg::lblLinkClick() {
    OpenAddress(lblLink->text());
}
