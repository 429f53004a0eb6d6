#include "service/UExceptionReportDlg.h"

#include "diag/UDebugHelper.h"
#include "diag/UProductInfo.h"
#include "diag/UReportMessage.h"
#include "diag/UReportRequest.h"
#include "diag/UReportSystemInfo.h"
#include "diag/UUserFolder.h"
#include "service/UDialogLook.h"
#include "service/UHttpClient.h"
#include "service/ULinkLabel.h"
#include "service/UOpenAddress.h"
#include "service/UProportionalImage.h"
#include "service/USiteAddress.h"
#include "text/UFileAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QImageWriter>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

namespace {

constexpr int ScreenshotJpegQuality = 70;
constexpr auto WaitAfterScreenshot = std::chrono::milliseconds(300);

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.exec();
}

QPlainTextEdit* MakeMemo(QWidget* parent, const char* name, QRect geometry) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setGeometry(geometry);
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    // Sized to its caption, never narrower than designed: the designed widths were measured
    // with a smaller font than Linux desktops use, which cut the captions short.
    geometry.setWidth(std::max(geometry.width(), box->sizeHint().width()));
    box->setGeometry(geometry);
    box->setChecked(true);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

TLinkLabel* MakeLinkLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = new TLinkLabel(DialogFont("Tahoma", 11), parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setWordWrap(true);
    label->setAutoFillBackground(true);
    label->setText(text);
    return label;
}

// Qt has no main form of its own: the program's main window is its visible QMainWindow.
QWidget* MainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) && widget->isVisible())
            return widget;
    return nullptr;
}

std::string ReadWholeFile(const std::string& fileName) {
    const TReadOnlyFile file(fileName);
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    file.ReadExactly(0, bytes.data(), bytes.size());
    return bytes;
}

} // namespace

bool TakeScreenshot(const std::string& fileName) {
    try {
        QWidget* window = QApplication::activeWindow();
        if (!window)
            window = MainWindow();
        if (!window)
            return false;
        ForceDirectories(ExtractFileDir(fileName));
        if (!IsRegularOrMissing(fileName))
            return false; // a FIFO, a folder or a device is no place for a picture
        // The window draws itself: whatever lies over it on the screen stays out.
        const QImage pixels = window->grab().toImage();
        QSaveFile file(ToQt(fileName));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // A picture of the user's file is private to the user.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(ScreenshotJpegQuality);
        if (!writer.write(pixels)) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    } catch (const std::exception&) {
        // Runs inside the exception hook: a report without a screenshot beats a second fault.
        return false;
    }
}

void ReportException(const std::string& message) {
    const std::string screenshotFile = GetUserConfigDir() + "screenshot.jpg";
    const bool taken = TakeScreenshot(screenshotFile);
    std::this_thread::sleep_for(WaitAfterScreenshot);
    bool sent = false;
    {
        TExceptionReportDlg dialog;
        dialog.SetMessage(message);
        // A stale file from an earlier report must not go out in place of this one.
        dialog.SetScreenshot(taken ? screenshotFile : std::string());
        dialog.Execute();
        sent = dialog.Sent();
    }
    if (sent)
        ShowMessage(nullptr, QMessageBox::Information, "Thanks for your report.");
}

TExceptionReportDlg::TExceptionReportDlg(QWidget* parent) : QDialog(parent) {
    CreateControls();
    FormCreate();
}

TExceptionReportDlg::~TExceptionReportDlg() {
    FormDestroy();
}

void TExceptionReportDlg::CreateControls() {
    setObjectName("ExceptionReportDlg");
    setWindowTitle("Error Message");
    MakeFixedDialog(this, 394, 433);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 378, 145);

    memMessage = MakeMemo(this, "memMessage", {16, 16, 360, 73});
    LblLink = MakeLinkLabel(this, "LblLink", {}, {16, 96, 361, 21});
    LblLink->hide();
    LblNotify = MakeLinkLabel(this, "LblNotify", "Report error and search the solution",
                              {16, 120, 361, 21});

    ChkScreenshot = MakeCheckBox(this, "ChkScreenshot", "Include Screenshot", {24, 159, 120, 19});
    ImgScreenshot = new TProportionalImage(this);
    ImgScreenshot->setObjectName("ImgScreenshot");
    ImgScreenshot->setGeometry(24, 184, 345, 121);
    ImgScreenshot->setCursor(Qt::PointingHandCursor);

    ChkLog = MakeCheckBox(this, "ChkLog", "Include Log", {24, 311, 82, 19});
    MemLog = MakeMemo(this, "MemLog", {25, 336, 344, 58});

    OKBtn = MakeButton(this, "OKBtn", "Send Report", {80, 400, 100, 25});
    OKBtn->setDefault(true);
    CancelBtn = MakeButton(this, "CancelBtn", "Close", {232, 400, 88, 25});

    // toggled also follows changes made by the program, as SetScreenshot makes them.
    connect(ChkScreenshot, &QCheckBox::toggled, this, &TExceptionReportDlg::ChkScreenshotClick);
    connect(ChkLog, &QCheckBox::toggled, this, &TExceptionReportDlg::ChkLogClick);
    connect(ImgScreenshot, &TProportionalImage::clicked, this,
            &TExceptionReportDlg::ImgScreenshotClick);
    connect(LblLink, &TLinkLabel::clicked, this, &TExceptionReportDlg::LblLinkClick);
    connect(LblNotify, &TLinkLabel::clicked, this, &TExceptionReportDlg::LblNotifyClick);
    connect(OKBtn, &QPushButton::clicked, this, &TExceptionReportDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TExceptionReportDlg::CancelBtnClick);
}

void TExceptionReportDlg::FormCreate() {
    FParams = std::make_unique<TReportParams>();
    MemLog->setPlainText(ToQt(TDebugHelper::GetLog()));
}

void TExceptionReportDlg::FormDestroy() {
    FParams.reset();
}

void TExceptionReportDlg::SetMessage(const std::string& message) {
    FMessage = message;
}

void TExceptionReportDlg::SetScreenshot(const std::string& fileName) {
    FScreenshotFile = fileName;
    QPixmap picture;
    if (!FScreenshotFile.empty() && !picture.load(ToQt(FScreenshotFile)))
        FScreenshotFile.clear(); // what the user cannot see is not sent
    ImgScreenshot->SetPicture(FScreenshotFile.empty() ? QPixmap() : picture);
    ChkScreenshot->setChecked(!FScreenshotFile.empty());
}

void TExceptionReportDlg::Execute() {
    LblLink->hide();
    const TShownReportMessage shown = ClassifyReportMessage(FMessage);
    memMessage->setPlainText(ToQt(shown.Text));
    if (shown.ShowDriverLink) {
        LblLink->setText(ToQt(SiteAddress(DriverInstallPagePath)));
        LblLink->show();
    }
    FillReportParams();
    ExecCentered(this);
}

void TExceptionReportDlg::FillReportParams() {
    FParams->Set("app_name", ProductName);
    FParams->Set("os_version", GetOSName());
    FParams->Set("app_version", GetFullVersion());
    FParams->Set("register_user", GetRegisteredUserName());
    FParams->Set("info", BuildReportInfo(FMessage, GetReportSystemInfo()));
    FParams->Set("msg", FMessage);
}

void TExceptionReportDlg::Send() {
    AddScreenshotParam();
    AddLogParam();
    Upload();
}

void TExceptionReportDlg::AddScreenshotParam() {
    const bool include = ChkScreenshot->isChecked() && !FScreenshotFile.empty();
    FParams->Set("screenshot", include ? FScreenshotFile : std::string());
}

void TExceptionReportDlg::AddLogParam() {
    if (ChkLog->isChecked()) {
        FParams->Set("log", TDebugHelper::GetLog());
        TDebugHelper::ClearLog();
    } else {
        FParams->Set("log", "");
    }
}

void TExceptionReportDlg::Upload() {
    try {
        const TReportUploadParts parts = SplitReportParams(*FParams);
        const std::string fileBytes = parts.FilePath.empty() ? "" : ReadWholeFile(parts.FilePath);
        std::random_device randomSource;
        const TReportRequestBody request =
            BuildReportRequestBody(parts, fileBytes, [&] { return randomSource(); });
        HttpPost(SiteAddress(ReportExceptionPath), request.ContentType, request.Body);
        FSent = true;
    } catch (const std::exception& error) {
        ShowMessage(this, QMessageBox::Warning, QString::fromUtf8(error.what()));
    }
}

void TExceptionReportDlg::ChkScreenshotClick() {
    ImgScreenshot->setVisible(ChkScreenshot->isChecked());
}

void TExceptionReportDlg::ChkLogClick() {
    MemLog->setVisible(ChkLog->isChecked());
}

void TExceptionReportDlg::ImgScreenshotClick() {
    if (!FScreenshotFile.empty())
        OpenAddress(QUrl::fromLocalFile(ToQt(FScreenshotFile)).toString(QUrl::FullyEncoded));
}

void TExceptionReportDlg::LblLinkClick() {
    OpenAddress(LblLink->text());
}

void TExceptionReportDlg::LblNotifyClick() {
    LblNotify->setCursor(Qt::WaitCursor);
    Send();
    close();
}

void TExceptionReportDlg::OKBtnClick() {
    Send();
    accept();
}

void TExceptionReportDlg::CancelBtnClick() {
    reject();
}
