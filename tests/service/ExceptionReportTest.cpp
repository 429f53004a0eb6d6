// The exception report as the user meets it: the dialog shown by ReportException over a real
// window, driven with QTest, uploading to a real HTTP server on 127.0.0.1 whose recorded bytes
// are compared whole.
#include "diag/UDebugHelper.h"
#include "diag/ULog.h"
#include "diag/UReportSystemInfo.h"
#include "service/UExceptionReportDlg.h"
#include "service/UProportionalImage.h"
#include "tests/support/UModalWatcher.h"
#include "tests/support/UOpenedAddresses.h"
#include "tests/support/UTestFiles.h"
#include "tests/support/UTestHttpServer.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Compared as the whole list of message boxes, so a second box or other wording fails the test
// that expects it.
const QString Thanks = "Thanks for your report.";

/// A main window on screen and active, as when an exception leaves one of its handlers.
class TShownWindow {
public:
    // Waits until the window system has exposed the window, so that a screenshot taken next has
    // something to capture. The check is EXPECT because ASSERT returns from its function, which a
    // constructor does not allow.
    explicit TShownWindow(QSize size = {400, 300}) {
        FWindow.setWindowTitle("Quillory");
        FWindow.resize(size);
        FWindow.show();
        FWindow.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
    }
    QMainWindow& Window() { return FWindow; }

private:
    QMainWindow FWindow;
};

// Searches the whole tree below parent, by object name and by type: a control that has the name
// but another class also comes back null. The failure is recorded here and null is returned, so a
// caller that can go on without the control has to test the pointer.
template <typename T> T* Child(QWidget& parent, const char* name) {
    auto* widget = parent.findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Presses and releases in the middle of the widget, so the click passes through Qt's event
// handling as a user's would. A missing control is reported by Child and not clicked.
void Click(QWidget& parent, const char* name) {
    if (auto* widget = Child<QWidget>(parent, name))
        QTest::mouseClick(widget, Qt::LeftButton);
}

/// What one report showed the user, and the message boxes that followed, in order.
struct TReportRun {
    QString ShownMessage;
    QString ShownLog;
    bool ScreenshotTicked = false;
    bool ThumbnailVisible = false;
    bool ThumbnailHasPicture = false;
    bool LinkVisible = false;
    QString LinkText;
    // Texts of the QMessageBoxes only; the report dialog itself is not listed.
    QStringList Messages;
    // Read after the user's actions, unlike the fields above, which hold the dialog as it opened.
    bool Sent = false;
};

/// Runs ReportException(message); user acts on the open dialog as a person would.
TReportRun RunReport(const std::string& message,
                     const std::function<void(TExceptionReportDlg&)>& user) {
    TReportRun run;
    // Must exist before ReportException runs, because the dialogs come and go inside that call.
    // The handler fills run by reference, so run is complete once the call returns.
    TModalWatcher watcher([&](QDialog& dialog) {
        // A message box is a QDialog too, so it is sorted out first; otherwise the cast to the
        // report dialog would fail the test. Accepting it lets the code that showed it go on.
        if (qobject_cast<QMessageBox*>(&dialog)) {
            run.Messages << MessageBoxText(dialog);
            dialog.accept();
            return;
        }
        auto* report = qobject_cast<TExceptionReportDlg*>(&dialog);
        // ASSERT leaves only this handler, not the test: the remaining fields of run then keep
        // their defaults.
        ASSERT_NE(report, nullptr) << dialog.windowTitle().toStdString();
        // Everything shown is copied before user acts, since clicks may hide the log or the
        // thumbnail and change the boxes.
        run.ShownMessage = Child<QPlainTextEdit>(*report, "memMessage")->toPlainText();
        run.ShownLog = Child<QPlainTextEdit>(*report, "MemLog")->toPlainText();
        run.ScreenshotTicked = Child<QCheckBox>(*report, "ChkScreenshot")->isChecked();
        auto* image = Child<TProportionalImage>(*report, "ImgScreenshot");
        run.ThumbnailVisible = image->isVisible();
        run.ThumbnailHasPicture = !image->Picture().isNull();
        auto* link = Child<QLabel>(*report, "LblLink");
        run.LinkVisible = link->isVisible();
        run.LinkText = link->text();
        user(*report);
        // Taken while the dialog object is still alive. A test that expects true here therefore
        // needs the upload to be finished when the click on the sending control returns.
        run.Sent = report->Sent();
    });
    ReportException(message);
    return run;
}

// The 95 characters from space (0x20) to tilde (0x7E). The loop ends because '~' is 126, one below
// the largest signed char, so the last increment does not overflow.
std::string PrintableAscii() {
    std::string text;
    for (char c = ' '; c <= '~'; ++c)
        text += c;
    return text;
}

/// The first luminance quantisation value of a JPEG: 10 for quality 70, 8 for Qt's default 75.
int FirstQuantisationValue(const std::string& jpeg) {
    const std::size_t marker = jpeg.find("\xFF\xDB");
    if (marker == std::string::npos || marker + 5 >= jpeg.size())
        return -1;
    // Through unsigned char, because a plain char may be signed and would turn values above 127
    // negative.
    return static_cast<unsigned char>(jpeg[marker + 5]); // length (2), precision/table (1)
}

/// Eight upper-case hexadecimal digits and "_multipart_boundary".
bool IsReportBoundary(const std::string& boundary) {
    // Lower-case digits are refused on purpose: the boundary is expected in upper case.
    const auto isHexDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    // 8 digits and 19 characters of suffix make 27. The length is tested first, so that substr(8)
    // and begin() + 8 stay inside the string for a shorter boundary.
    return boundary.size() == 27 && boundary.substr(8) == "_multipart_boundary" &&
           std::all_of(boundary.begin(), boundary.begin() + 8, isHexDigit);
}

// Gives each test an empty configuration home and its own server, and points the program at both
// through environment variables. The order of the members matters: the folder and the server must
// exist before the variables that name them are set, and destruction runs the other way round.
class ExceptionReport : public ::testing::Test {
protected:
    TTempDir FTemp;
    // Deeper than anything that exists: the report creates the per-user folder itself.
    TScopedEnv FXdg{"XDG_CONFIG_HOME", FTemp.File("home/config")};
    TTestHttpServer FServer;
    // The report's address is built from this variable, so uploads reach FServer and not a public
    // site.
    TScopedEnv FSite{"QUILLORY_SITE_URL", FServer.BaseUrl()};

    // The debug log belongs to the process, not to the test: lines left by an earlier test would
    // otherwise turn up in this one's report.
    void SetUp() override { TDebugHelper::ClearLog(); }
    void TearDown() override {
        // The provider is global as well. An empty one brings back the default text, "Linux64",
        // which the URL-encoded test expects after "System Info:".
        SetReportSystemInfoProvider({});
        TDebugHelper::ClearLog();
    }
    std::string UserFolder() const { return FTemp.File("home/config") + "/Quillory"; }
    std::string ScreenshotFile() const { return UserFolder() + "/screenshot.jpg"; }
    // Returns a value, so it cannot use ASSERT. With no request it records the failure and hands
    // back an empty record instead of calling front() on an empty list; with several it returns
    // the first.
    TRecordedRequest OnlyRequest() const {
        const auto requests = FServer.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? TRecordedRequest() : requests.front();
    }
};

} // namespace

TEST_F(ExceptionReport, MultipartReportCarriesEveryFieldUnchangedAndTheJpegLast) {
    TShownWindow window;
    // Two lines, to show that the text is carried whole into the "info" field, line break
    // included.
    SetReportSystemInfoProvider([] { return std::string("Linux64\r\nQt 6"); });
    TLog::Global().Debug("logged before the report");
    // The dialog replaces an access violation by "Memory Error", while the upload must carry the
    // original text. The line break, quotes and ampersand would show any escaping in the multipart
    // body.
    const std::string message = "Access violation at address 0000\r\nin \"quillory\" & more";
    std::string logAtSend;

    const TReportRun run = RunReport(message, [&](TExceptionReportDlg& dialog) {
        // Logged after the dialog's text was recorded and before the click, so it tells a log read
        // at sending from one read at opening. The copy has to be taken here, because sending
        // empties the log.
        TLog::Global().Error("logged while the dialog is open");
        logAtSend = TDebugHelper::GetLog();
        Click(dialog, "OKBtn");
    });

    EXPECT_EQ(run.ShownMessage, "Memory Error");
    EXPECT_TRUE(run.ShownLog.contains("[debug]\tlogged before the report"));
    EXPECT_TRUE(run.ScreenshotTicked);
    EXPECT_TRUE(run.ThumbnailVisible);
    EXPECT_TRUE(run.ThumbnailHasPicture);
    EXPECT_FALSE(run.LinkVisible);
    EXPECT_TRUE(run.Sent);
    EXPECT_EQ(run.Messages, QStringList{Thanks});

    const TRecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Target, "/report_exception.php");
    const std::string contentType = request.Header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    // ASSERT, because the expected body is built from the boundary, and substr would throw on a
    // header shorter than the prefix.
    ASSERT_TRUE(contentType.starts_with(prefix)) << contentType;
    const std::string boundary = contentType.substr(prefix.size());
    ASSERT_TRUE(IsReportBoundary(boundary)) << boundary;
    // The file stays on disk after the report, so the uploaded bytes can be compared with it.
    const std::string jpeg = ReadFileBytes(ScreenshotFile());
    // The start of a JPEG. Without this check an empty file and an empty upload would agree with
    // each other.
    ASSERT_TRUE(jpeg.starts_with("\xFF\xD8\xFF"));
    // One text part: delimiter line, disposition header, blank line, value. The value goes in as
    // it is, without escaping.
    const auto field = [&](const std::string& name, const std::string& value) {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
               "\"\r\n\r\n" + value + "\r\n";
    };
    // The order of the parts is checked too. "register_user" is present with an empty value rather
    // than left out, "info" wraps the message that "msg" repeats alone, and the closing delimiter
    // carries two more dashes.
    const std::string expected =
        field("app_name", "Quillory") + field("os_version", "Linux64") +
        field("app_version", "1.1.2.220509") + field("register_user", "") +
        field("info", "Exception: " + message + "\r\n\r\nSystem Info: Linux64\r\nQt 6") +
        field("msg", message) + field("log", logAtSend) + "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"screenshot\"; filename=\"screenshot.jpg\"\r\n"
        "Content-Type: application/octet-string\r\n\r\n" +
        jpeg + "\r\n--" + boundary + "--\r\n";
    // Compared as a bool so that a failure prints the first difference and not two bodies full of
    // JPEG bytes.
    EXPECT_TRUE(request.Body == expected) << FirstDifference(request.Body, expected);

    // The log went out as it was when the user sent, then the debug log was emptied.
    EXPECT_NE(logAtSend.find("[error]\tlogged while the dialog is open"), std::string::npos);
    EXPECT_EQ(TDebugHelper::GetLog(), "");
}

TEST_F(ExceptionReport, UrlEncodedReportEscapesEveryByteAsTheEndpointReadsIt) {
    TShownWindow window;
    TLog::Global().Debug("a line the user keeps");
    const std::string logBefore = TDebugHelper::GetLog();
    // The literal is split before the "e" because a hex escape takes as many hex digits as follow:
    // \x9Fe would be read as one number. The text adds characters of two, three and four UTF-8
    // bytes to the ASCII ones.
    const std::string message = PrintableAscii() + "\r\nGr\xC3\xBC\xC3\x9F"
                                                   "e \xE2\x82\xAC \xF0\x9F\x98\x80";
    bool thumbnailHidden = false;
    bool logHidden = false;

    const TReportRun run = RunReport(message, [&](TExceptionReportDlg& dialog) {
        // Unticking both boxes takes the screenshot out, which switches the upload from multipart
        // to URL encoding, and empties the log field. The visibility is read before sending, while
        // the dialog is still open.
        Click(dialog, "ChkScreenshot");
        Click(dialog, "ChkLog");
        thumbnailHidden = !Child<QWidget>(dialog, "ImgScreenshot")->isVisible();
        logHidden = !Child<QWidget>(dialog, "MemLog")->isVisible();
        Click(dialog, "OKBtn");
    });

    // The text box holds line breaks as single newlines, so CR LF comes back as LF; the upload
    // keeps both bytes.
    EXPECT_EQ(run.ShownMessage, QString::fromStdString(message).replace("\r\n", "\n"));
    EXPECT_TRUE(thumbnailHidden);
    EXPECT_TRUE(logHidden);
    EXPECT_EQ(run.Messages, QStringList{Thanks});

    // Letters, digits and !$'()*,-. stay as they are; the other bytes become a percent sign and
    // two upper-case digits. Space is %20 and not a plus sign, and underscore and tilde are
    // escaped too. Non-ASCII text is escaped byte by byte: the euro sign becomes %E2%82%AC.
    const std::string encoded = "%20!%22%23$%25%26'()*%2B,-.%2F0123456789%3A%3B%3C%3D%3E%3F%40"
                                "ABCDEFGHIJKLMNOPQRSTUVWXYZ%5B%5C%5D%5E%5F%60"
                                "abcdefghijklmnopqrstuvwxyz%7B%7C%7D%7E"
                                "%0D%0AGr%C3%BC%C3%9Fe%20%E2%82%AC%20%F0%9F%98%80";
    const TRecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.Target, "/report_exception.php");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    // Field names go through the same escaping as values, hence app%5Fname. The log field stays in
    // the body with nothing after the equals sign.
    EXPECT_EQ(request.Body, "app%5Fname=Quillory&os%5Fversion=Linux64"
                            "&app%5Fversion=1.1.2.220509&register%5Fuser="
                            "&info=Exception%3A%20" +
                                encoded +
                                "%0D%0A%0D%0ASystem%20Info%3A%20Linux64"
                                "&msg=" +
                                encoded + "&log=");
    // With "Include Log" unticked the debug log is not emptied, so the user's lines are still
    // there.
    EXPECT_EQ(TDebugHelper::GetLog(), logBefore);
}

TEST_F(ExceptionReport, AnyHttpAnswerIsThankedAndAFailedConnectionIsShown) {
    struct TCase {
        int Status; // 0: nothing listens on the port
        // Object name of the control that is clicked to send.
        const char* SendBy;
    };
    const TCase cases[] = {
        {200, "OKBtn"}, {404, "OKBtn"}, {500, "LblNotify"}, {0, "OKBtn"}, {0, "LblNotify"}};
    TShownWindow window;
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.Status) + " " + testCase.SendBy);
        // With status 0 this answer is never given: the site variable below then names a port
        // where nobody listens.
        FServer.SetResponse({testCase.Status, "server says no", "text/html"});
        const std::string refused =
            "http://127.0.0.1:" + std::to_string(TTestHttpServer::UnusedPort());
        // Covers the fixture's own setting for one round of the loop.
        TScopedEnv site("QUILLORY_SITE_URL", testCase.Status ? FServer.BaseUrl() : refused);
        // The server keeps its requests from round to round, so each round compares with the count
        // before it.
        const std::size_t requestsBefore = FServer.Requests().size();
        // Puts something in the log, so that finding it empty afterwards means something.
        TLog::Global().Debug("line before sending");

        // Starts as a shape that neither outcome expects, so a handler that never ran fails the
        // comparison.
        Qt::CursorShape notifyCursor = Qt::ArrowCursor;
        const TReportRun run = RunReport("File not found", [&](TExceptionReportDlg& dialog) {
            Click(dialog, testCase.SendBy);
            notifyCursor = Child<QWidget>(dialog, "LblNotify")->cursor().shape();
        });
        // Sending from the notify label marks the wait on it with the hourglass.
        EXPECT_EQ(notifyCursor, std::string(testCase.SendBy) == "LblNotify"
                                    ? Qt::WaitCursor
                                    : Qt::PointingHandCursor);

        if (testCase.Status) {
            EXPECT_TRUE(run.Sent);
            EXPECT_EQ(run.Messages, QStringList{Thanks});
            EXPECT_EQ(FServer.Requests().size(), requestsBefore + 1);
        } else {
            EXPECT_FALSE(run.Sent);
            // ASSERT guards the access to Messages[0] below; the joined texts show what came
            // instead.
            ASSERT_EQ(run.Messages.size(), 1) << run.Messages.join("|").toStdString();
            // The user is told which address failed, not only that sending failed.
            EXPECT_TRUE(run.Messages[0].contains(QString::fromStdString(refused)))
                << run.Messages[0].toStdString();
            EXPECT_EQ(FServer.Requests().size(), requestsBefore);
        }
        // "Include Log" was ticked: the log is gone whatever became of the upload.
        EXPECT_EQ(TDebugHelper::GetLog(), "");
    }
}

TEST_F(ExceptionReport, ClosingWithoutSendingSendsAndClearsNothing) {
    // Three ways to leave without sending, each run on a fresh dialog: button, keyboard and window
    // close.
    const std::pair<const char*, std::function<void(TExceptionReportDlg&)>> ways[] = {
        {"Close", [](TExceptionReportDlg& dialog) { Click(dialog, "CancelBtn"); }},
        {"Esc", [](TExceptionReportDlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"close box", [](TExceptionReportDlg& dialog) { dialog.close(); }},
    };
    TShownWindow window;
    for (const auto& [way, close] : ways) {
        SCOPED_TRACE(way);
        // A new line in each round. The log is never emptied here, so it grows, and each round
        // compares with its own copy.
        TLog::Global().Debug(std::string("kept through ") + way);
        const std::string logBefore = TDebugHelper::GetLog();
        bool closed = false;
        const TReportRun run = RunReport("File not found", [&](TExceptionReportDlg& dialog) {
            close(dialog);
            // Read inside the handler, to show that the action itself closed the dialog and not
            // something that ran after the handler.
            closed = !dialog.isVisible();
        });
        EXPECT_TRUE(closed);
        EXPECT_FALSE(run.Sent);
        EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join("|").toStdString();
        EXPECT_EQ(TDebugHelper::GetLog(), logBefore);
    }
    // Checked once after the loop: no round may have reached the server.
    EXPECT_TRUE(FServer.Requests().empty());
}

TEST_F(ExceptionReport, ScreenshotThatCannotBeWrittenLeavesTheBoxUntickedAndStillSends) {
    const std::string folder = UserFolder();
    const std::pair<const char*, std::function<void()>> obstacles[] = {
        // The per-user folder's name is taken by a file: the folder cannot be created.
        {"folder is a file",
         [&] {
             // Only the parent is created, so that the file written next can take the name of the
             // folder itself.
             std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
             WriteFileBytes(folder, "not a folder");
         }},
        // An earlier report left its screenshot, but the new one cannot replace it.
        {"screenshot is a folder",
         [&] { std::filesystem::create_directories(ScreenshotFile() + "/inside"); }},
    };
    for (const auto& [obstacle, make] : obstacles) {
        SCOPED_TRACE(obstacle);
        // The first obstacle leaves a plain file under this name, which would stop the second from
        // making its folders.
        std::filesystem::remove_all(folder);
        make();
        // A window is on screen in both rounds, so the missing screenshot comes from the obstacle
        // and not from having nothing to capture.
        TShownWindow window;
        const std::size_t requestsBefore = FServer.Requests().size();
        const TReportRun run = RunReport(
            "File not found", [&](TExceptionReportDlg& dialog) { Click(dialog, "OKBtn"); });
        EXPECT_FALSE(run.ScreenshotTicked);
        EXPECT_FALSE(run.ThumbnailVisible);
        EXPECT_FALSE(run.ThumbnailHasPicture);
        EXPECT_EQ(run.Messages, QStringList{Thanks});
        const auto requests = FServer.Requests();
        ASSERT_EQ(requests.size(), requestsBefore + 1);
        EXPECT_EQ(requests.back().Header("Content-Type"), "application/x-www-form-urlencoded");
        // Neither a field nor a file name for the screenshot may be left in the body.
        EXPECT_EQ(requests.back().Body.find("screenshot"), std::string::npos);
    }
}

TEST_F(ExceptionReport, WithNoWindowToCaptureAnOldScreenshotIsNeverSent) {
    // No TShownWindow in this test: there is nothing to capture, but a valid picture from an
    // earlier report lies in the place where the new one would go.
    std::filesystem::create_directories(UserFolder());
    QImage earlier(64, 48, QImage::Format_RGB32);
    earlier.fill(Qt::blue);
    ASSERT_TRUE(earlier.save(QString::fromStdString(ScreenshotFile()), "JPEG"));
    const TReportRun run = RunReport("File not found", [&](TExceptionReportDlg& dialog) {
        Click(dialog, "ChkScreenshot"); // ticking the box by hand attaches nothing either
        Click(dialog, "OKBtn");
    });
    // These values were recorded before the click on the box, so they show how the dialog opened.
    EXPECT_FALSE(run.ScreenshotTicked);
    EXPECT_FALSE(run.ThumbnailVisible);
    EXPECT_FALSE(run.ThumbnailHasPicture);
    EXPECT_EQ(run.Messages, QStringList{Thanks});
    EXPECT_EQ(OnlyRequest().Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(ExceptionReport, DriverLinkAndThumbnailOpenTheirAddresses) {
    // Collects the addresses that the clicks open, in order, for the comparison below.
    TOpenedAddresses opened;
    TShownWindow window;
    // The name of the client library in the message is what brings up the installation hint and
    // the link.
    const std::string message = "Cannot load client library \"libmongoc-1.0.so.0\"";
    const TReportRun run = RunReport(message, [&](TExceptionReportDlg& dialog) {
        Click(dialog, "LblLink");
        Click(dialog, "ImgScreenshot");
        Click(dialog, "CancelBtn");
    });
    // The hint is added to the shown message after a blank line; the message itself stays as it
    // was.
    EXPECT_EQ(run.ShownMessage,
              QString::fromStdString(message) + "\n\nYou need to install the MongoDB C Driver.");
    // The link lies under the configured site, so it follows QUILLORY_SITE_URL like the upload
    // does.
    const QString driverPage =
        QString::fromStdString(FServer.BaseUrl()) + "/libmongoc/current/installing.html";
    EXPECT_TRUE(run.LinkVisible);
    EXPECT_EQ(run.LinkText, driverPage);
    EXPECT_EQ(
        opened.Addresses,
        (QStringList{driverPage,
                     QUrl::fromLocalFile(QString::fromStdString(ScreenshotFile())).toString()}));
    // Opening the link and the picture must not send a report, and neither does closing.
    EXPECT_TRUE(FServer.Requests().empty());
}

TEST_F(ExceptionReport, DialogHasItsControlsInPlace) {
    // Built but never shown: the test reads the layout as the constructor leaves it.
    TExceptionReportDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Error Message");
    // Equal minimum and maximum sizes keep the user from resizing the dialog.
    EXPECT_EQ(dialog.minimumSize(), QSize(394, 433));
    EXPECT_EQ(dialog.maximumSize(), QSize(394, 433));
    // Geometry is relative to the control's parent. Text is compared for labels and buttons only;
    // text boxes are checked for being read-only instead.
    struct TControl {
        const char* Name;
        QRect Geometry;
        QString Text;
    };
    const TControl controls[] = {
        {"Bevel1", {8, 8, 378, 145}, {}},
        {"memMessage", {16, 16, 360, 73}, {}},
        {"LblLink", {16, 96, 361, 21}, ""},
        {"LblNotify", {16, 120, 361, 21}, "Report error and search the solution"},
        {"ChkScreenshot", {24, 159, 120, 19}, "Include Screenshot"},
        {"ImgScreenshot", {24, 184, 345, 121}, {}},
        {"ChkLog", {24, 311, 82, 19}, "Include Log"},
        {"MemLog", {25, 336, 344, 58}, {}},
        {"OKBtn", {80, 400, 100, 25}, "Send Report"},
        {"CancelBtn", {232, 400, 88, 25}, "Close"},
    };
    for (const TControl& control : controls) {
        auto* widget = Child<QWidget>(dialog, control.Name);
        // Child has already recorded the failure; the other controls are still worth checking.
        if (!widget)
            continue;
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // A check box grows to show its whole caption, from its designed place.
            const QRect actual = box->geometry();
            EXPECT_EQ(actual.topLeft(), control.Geometry.topLeft()) << control.Name;
            EXPECT_EQ(actual.height(), control.Geometry.height()) << control.Name;
            EXPECT_GE(actual.width(), control.Geometry.width()) << control.Name;
            EXPECT_GE(actual.width(), box->sizeHint().width()) << control.Name;
        } else {
            EXPECT_EQ(widget->geometry(), control.Geometry) << control.Name;
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), control.Text) << control.Name;
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Check boxes arrive here as well, since QCheckBox is a QAbstractButton, so their
            // captions are compared too.
            EXPECT_EQ(button->text(), control.Text) << control.Name;
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            EXPECT_TRUE(memo->isReadOnly()) << control.Name;
        }
    }
    // isVisible would be false for any control of a dialog that is not shown; isHidden tells
    // whether this one is hidden itself.
    EXPECT_TRUE(Child<QWidget>(dialog, "LblLink")->isHidden());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "ChkScreenshot")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(dialog, "ChkLog")->isChecked());
    EXPECT_TRUE(Child<QPushButton>(dialog, "OKBtn")->isDefault());
    const QFont linkFont = Child<QLabel>(dialog, "LblNotify")->font();
    EXPECT_TRUE(linkFont.underline());
    EXPECT_EQ(linkFont.pixelSize(), 11);
}

TEST_F(ExceptionReport, ScreenshotIsAJpegOfQuality70ThatReplacesTheLastOne) {
    // The larger size comes first, so a second picture that did not replace the first would show
    // by its size.
    for (const QSize size : {QSize(300, 200), QSize(180, 120)}) {
        TShownWindow window(size);
        ASSERT_TRUE(TakeScreenshot(ScreenshotFile()));
        const std::string jpeg = ReadFileBytes(ScreenshotFile());
        EXPECT_EQ(FirstQuantisationValue(jpeg), 10);
        QImageReader reader(QString::fromStdString(ScreenshotFile()));
        EXPECT_EQ(reader.format(), "jpeg");
        const qreal ratio = window.Window().devicePixelRatio();
        // The picture is in device pixels: a 300 x 200 window at a ratio of 2 gives 600 x 400.
        EXPECT_EQ(reader.read().size(), size * ratio);
        // A picture of the user's file is private to the user.
        struct stat info {};
        ASSERT_EQ(::stat(ScreenshotFile().c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// A FIFO in the screenshot's place is neither waited on nor replaced: the report goes without
// a screenshot.
TEST_F(ExceptionReport, ScreenshotPlaceThatIsNotARegularFileIsLeftAlone) {
    std::filesystem::create_directories(std::filesystem::path(ScreenshotFile()).parent_path());
    ASSERT_EQ(::mkfifo(ScreenshotFile().c_str(), 0600), 0);
    TShownWindow window(QSize(100, 80));
    // Opening a FIFO for writing normally waits for a reader, and there is none here, so a plain
    // open would hang the test.
    EXPECT_FALSE(TakeScreenshot(ScreenshotFile()));
    struct stat info {};
    // lstat looks at the name itself and does not follow a link, so a link put in the FIFO's place
    // would be noticed.
    ASSERT_EQ(::lstat(ScreenshotFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The pixels themselves need a real X server: a child process on xcb shows a window with
// another window over part of it and writes both the report's screenshot and, for comparison,
// what the screen shows in the same rectangle.
TEST(ScreenshotOnXvfb, HoldsTheWindowsOwnPixelsNotWhatCoversIt) {
    // Fails rather than skips, so a run without a display cannot pass for a run that checked the
    // pixels.
    ASSERT_TRUE(qEnvironmentVariableIsSet("DISPLAY")) << "run under xvfb-run (ctest does)";
    TTempDir temp;
    const QString screenshot = QString::fromStdString(temp.File("screenshot.jpg"));
    const QString onScreen = QString::fromStdString(temp.File("on-screen.png"));
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the child only; this process keeps the platform it was started with.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // The probe checks pixels. On a display that other programs used before it, the leak
    // checker's thread tracer crashed at exit among the X and GL driver threads it starts
    // (every time in a full sanitizer run, never alone), so the probe runs without it.
    if (environment.contains("ASAN_OPTIONS"))
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    probe.setProcessEnvironment(environment);
    probe.start(QUILLORY_SCREENSHOT_PROBE, {screenshot, onScreen});
    // At most a minute, so a probe that hangs fails the test instead of blocking the run.
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString output = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    // The probe's code tells what went wrong: 1 the screenshot failed, 2 wrong arguments, 3 a
    // window was not exposed, 4 the window did not become active.
    ASSERT_EQ(probe.exitCode(), 0)
        << output.toStdString() << probe.readAllStandardError().toStdString();

    // The probe prints its window's size in device pixels, for example 320x240, which splits into
    // two numbers.
    const QStringList size = output.split('x');
    ASSERT_EQ(size.size(), 2) << output.toStdString();
    QImageReader reader(screenshot);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    EXPECT_EQ(image.size(), QSize(size[0].toInt(), size[1].toInt()));
    const QImage screen(onScreen);
    // The same points are read from both pictures below, which only makes sense when they have the
    // same size.
    ASSERT_EQ(screen.size(), image.size());

    // Ranges rather than exact colours, because JPEG changes values slightly. The window is
    // painted (0, 150, 0) and the cover (220, 0, 0); the white of the captions passes neither
    // test.
    const auto isGreen = [](QColor c) { return c.green() > 120 && c.red() < 90; };
    const auto isRed = [](QColor c) { return c.red() > 160 && c.green() < 90; };
    // Outside the covering window both show the window's green.
    EXPECT_TRUE(isGreen(image.pixelColor(20, 200)));
    // In the window's coordinates the cover spans x 100 to 259 and y 100 to 199: it lies at (120,
    // 120) on the screen and the window at (20, 20). So (20, 200) is outside it and (180, 170)
    // inside, and both points keep clear of the centred captions.
    EXPECT_TRUE(isGreen(screen.pixelColor(20, 200)));
    // Under it the screen shows red, the report the window's own green.
    EXPECT_TRUE(isRed(screen.pixelColor(180, 170))) << "the cover did not lie over the window";
    EXPECT_TRUE(isGreen(image.pixelColor(180, 170)));
    EXPECT_EQ(FirstQuantisationValue(ReadFileBytes(screenshot.toStdString())), 10);
}
