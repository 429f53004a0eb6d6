#pragma once

#include "diag/UReportParams.h"

#include <QDialog>
#include <memory>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TLinkLabel;
class TProportionalImage;

/// Path of the report endpoint on the product web site.
inline constexpr const char* ReportExceptionPath = "/report_exception.php";

/// Offers the report for one exception message: takes a screenshot of the active window into
/// "screenshot.jpg" in the per-user folder, shows the report dialog modally, and thanks the
/// user when a report went out. Returns after the dialog and any thanks have closed.
void ReportException(const std::string& message);

/// Writes a JPEG (quality 70) of the active window's own pixels, or of the main window's when
/// no window is active, to fileName, replacing any earlier file; creates the file's folder
/// first. Never shows other programs' windows. Returns false, raising nothing, when there is
/// no window to capture or the file cannot be written.
bool TakeScreenshot(const std::string& fileName);

/// The exception report dialog. Shows the message (reworded for a few known failures), the
/// screenshot's thumbnail and the in-memory debug log, and uploads the report with one POST.
class TExceptionReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit TExceptionReportDlg(QWidget* parent = nullptr);
    ~TExceptionReportDlg() override;

    /// The exception's message; it travels unchanged, only its display is reworded.
    void SetMessage(const std::string& message);
    /// The screenshot file; an empty name, or a file that does not load as an image, leaves
    /// "Include Screenshot" unticked and the thumbnail empty.
    void SetScreenshot(const std::string& fileName);
    /// Fills the shown message and the report's first fields, then shows the dialog modally.
    void Execute();

    void FillReportParams();
    /// Adds the screenshot and log fields, then uploads.
    void Send();
    void AddScreenshotParam();
    /// With "Include Log" ticked: the debug log's text, and the debug log is cleared before
    /// the upload whatever its outcome. Otherwise an empty field and the log is left as it was.
    void AddLogParam();
    /// One POST to the report endpoint: multipart with the screenshot, url-encoded without.
    /// Any HTTP answer counts as sent; a failure is shown in a message box.
    void Upload();

    /// True once an upload has completed.
    bool Sent() const { return FSent; }
    const TReportParams& Params() const { return *FParams; }

private:
    void CreateControls();
    void FormCreate();
    void FormDestroy();
    void ChkLogClick();
    void ChkScreenshotClick();
    void ImgScreenshotClick();
    void LblLinkClick();
    void LblNotifyClick();
    void OKBtnClick();
    void CancelBtnClick();

    std::string FMessage;
    std::string FScreenshotFile;
    std::unique_ptr<TReportParams> FParams;
    bool FSent = false;

    QFrame* Bevel1 = nullptr;
    QPlainTextEdit* memMessage = nullptr;
    TLinkLabel* LblLink = nullptr;
    TLinkLabel* LblNotify = nullptr;
    QCheckBox* ChkScreenshot = nullptr;
    TProportionalImage* ImgScreenshot = nullptr;
    QCheckBox* ChkLog = nullptr;
    QPlainTextEdit* MemLog = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};
