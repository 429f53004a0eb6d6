/*
 * Builds the about box in code at fixed pixel positions. The constructor creates the frame,
 * labels, link and button as children, which Qt frees with the dialog, connects the signals, and
 * then calls FormCreate to fill in the texts that depend on constants, platform and clock.
 * ShowModal runs the finished dialog until OK or the close box ends it.
 */
#include "service/UAboutBoxDialog.h"

#include "diag/UProductInfo.h"
#include "service/UDialogLook.h"
#include "service/ULinkLabel.h"
#include "service/UOpenAddress.h"
#include "service/UProductPages.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {

/// The version line's design-time text, filled by FormCreate.
constexpr const char* VersionFormat = "Version %s.%s (Release %s Build %s)";

} // namespace

TAboutBoxDialog::TAboutBoxDialog(TLocalClock clock, QWidget* parent)
    : QDialog(parent), FClock(std::move(clock)) {
    setObjectName("AboutBoxDialog");
    setWindowTitle("About");
    MakeFixedDialog(this, 393, 213);
    // Set before the children are made: the labels are sized to their text in this font, and the
    // link is handed it explicitly.
    setFont(DialogFont("MS Sans Serif", 11));

    // A raised inner bevel inside a lowered outer one.
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(8, 8, 376, 161);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* innerBevel = new QFrame(Panel1);
    // One pixel inside Panel1 on each side, so 374x159. It is made before the labels because later
    // siblings are stacked above it.
    innerBevel->setGeometry(1, 1, Panel1->width() - 2, Panel1->height() - 2);
    innerBevel->setFrameStyle(QFrame::Panel | QFrame::Raised);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setGeometry(22, 14, 33, 33);
    ProgramIcon->setScaledContents(true);

    ProductName = PlaceLabel(Panel1, "ProductName", 86, 14);
    VersionLabel = PlaceLabel(Panel1, "VersionLabel", 86, 38, VersionFormat);
    Copyright = PlaceLabel(Panel1, "Copyright", 6, 78);
    HyperType = PlaceLabel(Panel1, "HyperType", 6, 102, "HomePage:");
    HyperLink = new TLinkLabel(font(), Panel1);
    HyperLink->setObjectName("HyperLink");
    HyperLink->move(72, 102);
    SetLabelText(HyperLink, QString::fromStdString(GetHomePageAddress()));

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setGeometry(160, 180, 75, 25);
    OKButton->setDefault(true);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(HyperLink, &TLinkLabel::clicked, this, &TAboutBoxDialog::HyperLinkClick);
    // Must come last, since it writes to the labels created above.
    FormCreate();
}

void TAboutBoxDialog::FormCreate() {
    // The leading colons are needed: inside the class, ProductName means the label, not the
    // product's constant.
    SetLabelText(ProductName, QString("%1 (%2)").arg(QString(::ProductName),
                                                     QString::fromStdString(GetOSName())));
    ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(ProgramIcon->size()));
    // With the present constants this reads "Version 1.1 (Release 2 Build 220509)".
    SetLabelText(VersionLabel, QString::asprintf(VersionFormat, VersionMajor, VersionMinor,
                                                 VersionRelease, VersionBuild));
    SetLabelText(Copyright, QString("Copyright \u00A9 %1 %2")
                                .arg(FClock().date().year(), 4, 10, QChar('0'))
                                .arg(QString(::ProductName)));
}

void TAboutBoxDialog::HyperLinkClick() {
    // The address is taken from the label itself, so the page opened is the one shown.
    OpenAddress(HyperLink->text());
}

int TAboutBoxDialog::ShowModal() {
    return ExecCentered(this);
}
