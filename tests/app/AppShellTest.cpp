// The application object: the instance slot, the program's short name, the start line, the
// command-line and GUI runs, and the exception hook on a real QApplication subclass driven by
// real clicks. The GUI run creates its own QApplication, so this program has none of its own;
// what must end the process runs in a child process (the probe, or the real program).
#include "app/UApp.h"
#include "app/UQuillory.h"
#include "diag/UDebugHelper.h"
#include "diag/ULog.h"
#include "diag/UReportSystemInfo.h"
#include "tests/support/UModalWatcher.h"
#include "tests/support/UTestFiles.h"
#include "ui/UMainForm.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <sys/wait.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// The guard pointers of those skipped frames (QPointer) keep a reference on the shared block of
// an object made long before, which is then never freed: that block is not a leak here either.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}
#endif

namespace {

// A memory entry: timestamp "yyyy-mm-dd hh:mm:ss:zzz", TAB, tag, text.
const std::string MemoryStamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\t)";
// A file line: "[" timestamp "yyyy-mm-dd hh.nn.ss.zzz" "] ", tag, text, CR LF.
const std::string FileStamp = R"(\[\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3}\] )";

std::string RegexEscape(const std::string& text) {
    return QRegularExpression::escape(QString::fromStdString(text)).toStdString();
}

testing::AssertionResult Matches(const std::string& text, const QString& pattern) {
    if (QRegularExpression(pattern).match(QString::fromStdString(text)).hasMatch())
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "\"" << text << "\" does not match /" << pattern.toStdString() << "/";
}

testing::AssertionResult MatchesWhole(const std::string& text, const std::string& pattern) {
    return Matches(text, QRegularExpression::anchoredPattern(QString::fromStdString(pattern)));
}

std::vector<std::string> DebugLogLines() {
    return TDebugHelper::Appender().Lines();
}

// Qt's libraries are built without exception support: an exception that passes through their
// frames on its way from a handler to the hook skips the destructors of what those frames made
// (the event's copy, guard pointers), a few hundred bytes each time. Neither the hook nor the
// test can free them, so what is allocated while such an exception travels is not a leak here.
class TQtUnwindingLeaksIgnored {
public:
#if defined(__SANITIZE_ADDRESS__)
    TQtUnwindingLeaksIgnored() {
        __lsan_disable();
    }
    ~TQtUnwindingLeaksIgnored() {
        __lsan_enable();
    }
#else
    TQtUnwindingLeaksIgnored() {}
    ~TQtUnwindingLeaksIgnored() {}
#endif
    TQtUnwindingLeaksIgnored(const TQtUnwindingLeaksIgnored&) = delete;
    TQtUnwindingLeaksIgnored& operator=(const TQtUnwindingLeaksIgnored&) = delete;
};

char ProgramName[] = "app_shell_test";
char* ProgramArgs[] = {ProgramName, nullptr};

// What a report dialog showed while it was open.
struct TShownReport {
    std::string Caption;
    std::string Message;
    std::string Log;
};

// Closes every modal dialog at once, noting what a report dialog showed.
class TReportCloser {
public:
    TReportCloser()
        : FWatcher([this](QDialog& dialog) {
              const auto* message = dialog.findChild<QPlainTextEdit*>("memMessage");
              const auto* log = dialog.findChild<QPlainTextEdit*>("MemLog");
              Reports.push_back({dialog.windowTitle().toStdString(),
                                 message ? message->toPlainText().toStdString() : "",
                                 log ? log->toPlainText().toStdString() : ""});
              dialog.reject();
          }) {}
    std::vector<TShownReport> Reports;

private:
    TModalWatcher FWatcher;
};

// The per-user folder, the platform and the product site of one test.
class TShellEnvironment {
public:
    TShellEnvironment()
        : FConfig("XDG_CONFIG_HOME", FDir.File("config")),
          FPlatform("QT_QPA_PLATFORM", "offscreen"),
          // A refused port: the main window's update check finds no update, quickly.
          FSite("QUILLORY_SITE_URL", "http://127.0.0.1:1") {
        fs::create_directories(FDir.File("config"));
        TDebugHelper::ClearLog();
    }
    std::string UserFolder() const { return FDir.File("config/Quillory"); }
    std::string LogFile() const { return UserFolder() + "/exception.log"; }
    const TTempDir& Dir() const { return FDir; }

private:
    TTempDir FDir;
    TScopedEnv FConfig;
    TScopedEnv FPlatform;
    TScopedEnv FSite;
};

// A GUI run whose main window has a button that raises; once the loop runs, the button is
// clicked with the report dialog closed by a watcher, then the window is closed.
class TButtonFailureApp : public TApp {
public:
    std::vector<TShownReport> Reports;
    QString ApplicationName;
    QString DisplayName;
    bool HookedApplication = false;

protected:
    std::unique_ptr<QWidget> CreateMainForm() override {
        ApplicationName = QApplication::applicationName();
        DisplayName = QApplication::applicationDisplayName();
        HookedApplication = dynamic_cast<THookedApplication*>(QCoreApplication::instance());
        auto window = std::make_unique<QWidget>();
        auto* button = new QPushButton("Fail", window.get());
        button->setObjectName("btnFail");
        QObject::connect(button, &QPushButton::clicked,
                         [] { throw std::runtime_error("button failed"); });
        QTimer::singleShot(0, window.get(), [this, button] {
            TReportCloser closer;
            {
                const TQtUnwindingLeaksIgnored raising;
                QTest::mouseClick(button, Qt::LeftButton);
            }
            Reports = closer.Reports;
            MainForm()->close();
        });
        return window;
    }
};

struct TChildRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Runs a command line through the shell with stdout and stderr caught in files of dir.
TChildRun RunChild(const std::string& commandLine, const TTempDir& dir) {
    const std::string out = dir.File("child.out");
    const std::string err = dir.File("child.err");
    const int status = std::system(
        ("timeout 120 " + commandLine + " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err))
            .c_str());
    TChildRun run;
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = ReadFileBytes(out);
    run.Err = ReadFileBytes(err);
    return run;
}

std::string BuildDir() {
    const char* dir = std::getenv("QUILLORY_BUILD_DIR");
    return dir ? dir : "";
}

} // namespace

TEST(AppInstance, EmptyUntilTQuilloryCreatesTheOneObject) {
    try {
        TApp::GetInstance();
        FAIL() << "TApp::GetInstance raised nothing while the slot was empty";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TApp not create.");
    }
    TApp& first = TQuillory::GetInstance();
    EXPECT_NE(dynamic_cast<TQuillory*>(&first), nullptr);
    EXPECT_EQ(&TQuillory::GetInstance(), &first);
    EXPECT_EQ(&TApp::GetInstance(), &first);
    EXPECT_FALSE(first.GuiMode());
    EXPECT_EQ(first.AppName(), "app_shell_test");
    // The report's "System Info" is the application object's.
    EXPECT_EQ(first.GetSystemInfo(), "Linux64");
    EXPECT_EQ(GetReportSystemInfo(), "Linux64");
}

TEST(AppInstance, ReportAsksTheObjectsOwnSystemInfo) {
    class TOtherSystemApp : public TApp {
    public:
        std::string GetSystemInfo() const override { return "Linux64 (test build)"; }
    };
    {
        TOtherSystemApp app;
        EXPECT_EQ(GetReportSystemInfo(), "Linux64 (test build)");
    }
    EXPECT_EQ(GetReportSystemInfo(), "Linux64") << "a destroyed object is not asked";
}

TEST(AppName, FirstExeRemovedCaseSensitive) {
    const struct {
        const char* Path;
        const char* Name;
    } cases[] = {
        {"/opt/viewer/Viewer.EXE", "Viewer.EXE"},
        {"/opt/tools/tool.exe.exe", "tool.exe"},
        {"/usr/bin/quillory", "quillory"},
        {"quillory.exe", "quillory"},
        {"/home/u/my.exe.d/run", "run"},
        {"/opt/a.executable", "acutable"},
        {"/opt/.exe", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TApp::ExtractAppName(c.Path), c.Name) << c.Path;
}

TEST(CommandLineStart, RunsTheCommandWithoutAnyWindow) {
    TShellEnvironment environment;
    char version[] = "--version";
    char* args[] = {ProgramName, version, nullptr};
    testing::internal::CaptureStdout();
    TApp& app = TQuillory::GetInstance();
    const int status = app.Run(2, args);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "Quillory 1.1.2.220509\n");
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "no application object, so no window";
    EXPECT_EQ(app.MainForm(), nullptr);
    EXPECT_FALSE(app.GuiMode());
    ASSERT_EQ(DebugLogLines().size(), 1u);
    EXPECT_TRUE(
        MatchesWhole(DebugLogLines()[0], MemoryStamp + "\\[debug\\]\tStart app_shell_test"));
    EXPECT_FALSE(fs::exists(environment.UserFolder())) << "nothing is written to the log file";
}

TEST(CommandLineStart, ErrorsSetTheExitStatusAndAreLoggedInMemoryOnly) {
    TShellEnvironment environment;
    const std::string missing = environment.Dir().File("missing.log");
    const struct {
        std::vector<std::string> Args;
        int Status;
        std::string LoggedError; // regex of the second debug line
    } cases[] = {
        {{"count", missing}, 1, "Cannot .*" + RegexEscape(missing) + ".*"},
        {{"frobnicate", missing, "--lines", "3"}, 2, ".*frobnicate.*"},
        {{"head", missing, "--lines", "x"}, 2, ".*--lines.*"},
    };
    for (const auto& c : cases) {
        TDebugHelper::ClearLog();
        std::vector<std::string> args{ProgramName};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStderr();
        const int status = TQuillory::GetInstance().Run(static_cast<int>(args.size()), argv.data());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.Status) << c.Args[0];
        EXPECT_FALSE(err.empty()) << c.Args[0];
        ASSERT_EQ(DebugLogLines().size(), 2u) << c.Args[0];
        EXPECT_TRUE(
            MatchesWhole(DebugLogLines()[0], MemoryStamp + "\\[debug\\]\tStart app_shell_test"));
        EXPECT_TRUE(
            MatchesWhole(DebugLogLines()[1], MemoryStamp + "\\[debug\\]\t" + c.LoggedError));
    }
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_FALSE(fs::exists(environment.UserFolder()));
}

TEST(CommandLineStart, AnExceptionOfTheRunIsLoggedAndFailsTheExit) {
    class TThrowingCommandApp : public TApp {
    public:
        int RunCommandLine() override { throw std::runtime_error("out of luck"); }
    };
    TShellEnvironment environment;
    TThrowingCommandApp app;
    char arg[] = "count";
    char* args[] = {ProgramName, arg, nullptr};
    testing::internal::CaptureStderr();
    const int status = app.Run(2, args);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1) << "a failed run never exits 0";
    EXPECT_EQ(err, "app_shell_test: out of luck\n");
    ASSERT_EQ(DebugLogLines().size(), 2u);
    EXPECT_TRUE(MatchesWhole(DebugLogLines()[1], MemoryStamp + "\\[debug\\]\tout of luck"));
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// The hook during the GUI run: a real click on a button that raises, in the hooked
// application that RunGui creates. The log folder is writable, or blocked by a regular file
// named like it, which no one (root included) can make into a folder.
class GuiRunHook : public testing::TestWithParam<bool> {};

TEST_P(GuiRunHook, ButtonFailureIsLoggedAndOffered) {
    const bool logFolderBlocked = GetParam();
    TShellEnvironment environment;
    if (logFolderBlocked)
        WriteFileBytes(environment.UserFolder(), "not a folder");

    TButtonFailureApp app;
    const int status = app.Run(1, ProgramArgs);

    EXPECT_EQ(status, 0) << "the program went on and ended when its window closed";
    EXPECT_TRUE(app.GuiMode());
    EXPECT_TRUE(app.HookedApplication);
    EXPECT_EQ(app.ApplicationName, "Quillory");
    EXPECT_EQ(app.DisplayName, "Quillory");
    EXPECT_EQ(app.MainForm(), nullptr);
    EXPECT_EQ(app.FileAppender(), nullptr);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);

    const std::string start = MemoryStamp + "\\[debug\\]\tStart app_shell_test";
    const std::string error = MemoryStamp + "\\[error\\]\tbutton failed";
    const std::string note = MemoryStamp +
                             "\\[debug\\]\tThe exception was not written to the log file: "
                             "Cannot create folder \"" +
                             RegexEscape(environment.UserFolder()) + "\": .*";
    const std::vector<std::string> log = DebugLogLines();
    ASSERT_EQ(log.size(), logFolderBlocked ? 3u : 2u);
    EXPECT_TRUE(MatchesWhole(log[0], start));
    EXPECT_TRUE(MatchesWhole(log[1], error));
    if (logFolderBlocked) {
        EXPECT_TRUE(MatchesWhole(log[2], note));
        EXPECT_EQ(ReadFileBytes(environment.UserFolder()), "not a folder");
    } else {
        EXPECT_TRUE(MatchesWhole(ReadFileBytes(environment.LogFile()),
                                 FileStamp + "\\[error\\]\tbutton failed\r\n"))
            << "one error line, the start line never reaches the file";
    }

    // Offered while the GUI run was in progress, with the line already in the shown log.
    ASSERT_EQ(app.Reports.size(), 1u);
    EXPECT_EQ(app.Reports[0].Caption, "Error Message");
    EXPECT_EQ(app.Reports[0].Message, "button failed");
    EXPECT_NE(app.Reports[0].Log.find("[error]\tbutton failed"), std::string::npos)
        << app.Reports[0].Log;

    // The file appender is detached once the GUI run ended.
    TLog::Global().Error("after the run");
    if (!logFolderBlocked) {
        EXPECT_EQ(ReadFileBytes(environment.LogFile()).find("after the run"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(LogFolder, GuiRunHook, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Blocked" : "Writable"; });

// Before the GUI run the hook logs in memory only and offers no dialog; every kind of event
// that reaches a handler goes through it, and the event loop goes on after each.
TEST(HookOutsideGuiMode, LogsEveryEscapedExceptionAndOffersNothing) {
    TShellEnvironment environment;
    TApp app;
    int argc = 1;
    THookedApplication application(argc, ProgramArgs);
    QWidget window;
    auto* standardFailure = new QPushButton("std", &window);
    auto* otherFailure = new QPushButton("other", &window);
    QObject::connect(standardFailure, &QPushButton::clicked,
                     [] { throw std::runtime_error("clicked and failed"); });
    QObject::connect(otherFailure, &QPushButton::clicked, [] { throw 42; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    TReportCloser closer;
    const TQtUnwindingLeaksIgnored raising;
    QTest::mouseClick(standardFailure, Qt::LeftButton);
    QTest::mouseClick(otherFailure, Qt::LeftButton);
    QTimer::singleShot(0, [] { throw std::runtime_error("timer failed"); });
    QMetaObject::invokeMethod(
        &window, [] { throw std::logic_error("queued call failed"); }, Qt::QueuedConnection);
    QTest::qWait(50);
    QTest::mouseClick(standardFailure, Qt::LeftButton);

    EXPECT_TRUE(closer.Reports.empty()) << "no report dialog outside the GUI run";
    const std::vector<std::string> expected = {"clicked and failed", "Unknown exception",
                                               "timer failed", "queued call failed",
                                               "clicked and failed"};
    ASSERT_EQ(DebugLogLines().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(MatchesWhole(DebugLogLines()[i], MemoryStamp + "\\[error\\]\t" + expected[i]));
    EXPECT_FALSE(fs::exists(environment.UserFolder()));
}

// The real main window on the road of one typical event: opening a file that is missing.
TEST(MainWindowHook, OpenFailureIsLoggedAndOffered) {
    class TMissingFileApp : public TApp {
    public:
        std::string Missing;
        std::vector<TShownReport> Reports;
        bool MainWindowWasTMainForm = false;

    protected:
        std::unique_ptr<QWidget> CreateMainForm() override {
            std::unique_ptr<QWidget> form = TApp::CreateMainForm();
            auto* mainForm = dynamic_cast<TMainForm*>(form.get());
            MainWindowWasTMainForm = mainForm != nullptr;
            if (!mainForm)
                return form;
            mainForm->SetOpenFileChooser(
                [this](QWidget*) { return QString::fromStdString(Missing); });
            QTimer::singleShot(0, mainForm, [this, mainForm] {
                TReportCloser closer;
                {
                    const TQtUnwindingLeaksIgnored raising;
                    QTest::mouseClick(mainForm->findChild<QToolButton*>("tbOpenFile"),
                                      Qt::LeftButton);
                }
                Reports = closer.Reports;
                mainForm->close();
            });
            return form;
        }
    };
    TShellEnvironment environment;
    TMissingFileApp app;
    app.Missing = environment.Dir().File("gone.log");
    EXPECT_EQ(app.Run(1, ProgramArgs), 0);
    EXPECT_TRUE(app.MainWindowWasTMainForm);
    ASSERT_EQ(app.Reports.size(), 1u);
    EXPECT_NE(app.Reports[0].Message.find("gone.log"), std::string::npos) << app.Reports[0].Message;
    const std::string file = ReadFileBytes(environment.LogFile());
    EXPECT_TRUE(MatchesWhole(file, FileStamp + "\\[error\\]\t[^\r\n]*gone\\.log[^\r\n]*\r\n"))
        << file;
}

// "FILE" and "--open [FILE]", the desktop entry's command line: the window starts and opens the
// file once the event loop runs; a file that cannot be opened is reported like a failed
// File > Open.
TEST(ViewerRequestStart, OpenShowsTheWindowWithTheFile) {
    // Looks at the window after the requested open, which RunGui queues behind this call.
    class TOpenWatchingApp : public TApp {
    public:
        bool FileOpen = false;
        QString FileName;
        QString FilePanel;
        std::vector<TShownReport> Reports;

    protected:
        std::unique_ptr<QWidget> CreateMainForm() override {
            std::unique_ptr<QWidget> form = TApp::CreateMainForm();
            auto* mainForm = dynamic_cast<TMainForm*>(form.get());
            if (!mainForm)
                return form;
            FCloser.emplace();
            FRaising.emplace();
            // Queued behind the requested open; while the report of a failed open is up (its
            // own event loop runs this too), it waits for the dialog to close.
            QObject::connect(&FLooker, &QTimer::timeout, mainForm, [this, mainForm] {
                if (QApplication::activeModalWidget())
                    return;
                FLooker.stop();
                FRaising.reset();
                FileOpen = mainForm->IsFileOpen();
                FileName = mainForm->FileName();
                FilePanel = mainForm->PanelText(0);
                Reports = FCloser->Reports;
                FCloser.reset();
                mainForm->close();
            });
            QTimer::singleShot(0, mainForm, [this] { FLooker.start(10); });
            return form;
        }

    private:
        QTimer FLooker;
        std::optional<TReportCloser> FCloser;
        std::optional<TQtUnwindingLeaksIgnored> FRaising;
    };

    TShellEnvironment environment;
    const std::string present = environment.Dir().File("shown file.log");
    WriteFileBytes(present, "one\ntwo\n");
    const std::string missing = environment.Dir().File("gone.log");
    // A file that cannot be opened is reported and leaves the window as it was: no file open,
    // no name taken, the status bar empty.
    const struct {
        std::vector<std::string> Params;
        bool FileOpen;
        std::string FileName;
        std::string FilePanelStart; ///< "": the panel is empty
        std::string Reported;       ///< "": no report
    } cases[] = {
        {{"--open", present}, true, present, "File: " + present + ", Size: ", ""},
        {{present}, true, present, "File: " + present + ", Size: ", ""},
        {{"--open"}, false, "", "", ""},
        {{missing}, false, "", "", "gone.log"},
        {{"--open", missing}, false, "", "", "gone.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Params));
        TDebugHelper::ClearLog();
        std::vector<std::string> params = c.Params;
        std::vector<char*> argv{ProgramName};
        for (std::string& param : params)
            argv.push_back(param.data());
        argv.push_back(nullptr);
        TOpenWatchingApp app;
        EXPECT_EQ(app.Run(static_cast<int>(argv.size()) - 1, argv.data()), 0);
        EXPECT_TRUE(app.GuiMode()) << "a window, not a command-line run";
        EXPECT_EQ(app.FileOpen, c.FileOpen);
        EXPECT_EQ(app.FileName.toStdString(), c.FileName);
        if (c.FilePanelStart.empty())
            EXPECT_EQ(app.FilePanel.toStdString(), "");
        else
            EXPECT_EQ(app.FilePanel.toStdString().rfind(c.FilePanelStart, 0), 0u)
                << app.FilePanel.toStdString();
        if (c.Reported.empty()) {
            EXPECT_TRUE(app.Reports.empty());
            continue;
        }
        ASSERT_EQ(app.Reports.size(), 1u);
        EXPECT_NE(app.Reports[0].Message.find(c.Reported), std::string::npos)
            << app.Reports[0].Message;
        const std::string log = ReadFileBytes(environment.LogFile());
        EXPECT_NE(log.find(c.Reported), std::string::npos) << log;
    }
}

TEST(ViewerRequestStart, FilesWithAnOptionAmongThemAreACommandLineRun) {
    TShellEnvironment environment;
    char option[] = "-n", first[] = "a.log", second[] = "b.log";
    char* args[] = {ProgramName, first, option, second, nullptr};
    TApp app;
    EXPECT_EQ(app.Run(4, args), 0);
    EXPECT_FALSE(app.GuiMode());
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "no application object, so no window";
}

// The process ends: in a child process of its own.
class ShellProcess : public testing::Test {
protected:
    TTempDir Dir;
    TScopedEnv Config{"XDG_CONFIG_HOME", Dir.File("config")};
    TScopedEnv Platform{"QT_QPA_PLATFORM", "offscreen"};
    TScopedEnv Site{"QUILLORY_SITE_URL", "http://127.0.0.1:1"};
    std::string LogFile() const { return Dir.File("config/Quillory/exception.log"); }
};

TEST_F(ShellProcess, StartLineNamesTheExecutable) {
    const struct {
        const char* FileName;
        const char* AppName;
    } cases[] = {{"Viewer.EXE", "Viewer.EXE"}, {"tool.exe.exe", "tool.exe"}};
    for (const auto& c : cases) {
        // A hard link keeps the file name that /proc/self/exe reports; a copy where the
        // temporary folder lies on another file system.
        const std::string program = Dir.File(c.FileName);
        std::error_code error;
        fs::create_hard_link(QUILLORY_APP_SHELL_PROBE, program, error);
        if (error)
            fs::copy_file(QUILLORY_APP_SHELL_PROBE, program);
        // No display at all: a program that tried to show a window would fail to start.
        const TChildRun run = RunChild(
            "env -u DISPLAY QT_QPA_PLATFORM=xcb " + ShellQuoted(program) + " --version", Dir);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_TRUE(MatchesWhole(run.Out, "Quillory 1\\.1\\.2\\.220509\nqApp: none\n"
                                          "--- debug log ---\n" +
                                              MemoryStamp + "\\[debug\\]\tStart " +
                                              RegexEscape(c.AppName) + "\r\n"));
    }
}

TEST_F(ShellProcess, RealProgramWithArgumentsNeedsNoDisplay) {
    const TChildRun run = RunChild("env -u DISPLAY QT_QPA_PLATFORM=xcb " +
                                       ShellQuoted(BuildDir() + "/quillory") + " --version",
                                   Dir);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "Quillory 1.1.2.220509\n");
    EXPECT_FALSE(fs::exists(Dir.File("config/Quillory")));
}

TEST_F(ShellProcess, MainWindowCreationFailureEndsWith217AfterTheReport) {
    const TChildRun run = RunChild(
        "env APP_SHELL_PROBE=main-form-throws " + ShellQuoted(QUILLORY_APP_SHELL_PROBE), Dir);
    EXPECT_EQ(run.Status, ExitUnhandledException) << run.Out << run.Err;
    EXPECT_EQ(run.Out.find("Run returned"), std::string::npos) << run.Out;
    // Offered in GUI mode, with the error already in the shown debug log.
    EXPECT_NE(run.Out.find("dialog: Error Message\nmessage: The main window could not be created"),
              std::string::npos)
        << run.Out;
    EXPECT_TRUE(Matches(run.Out, QString::fromStdString("log: " + MemoryStamp +
                                                        "\\[debug\\]\tStart app_shell_probe\n" +
                                                        MemoryStamp +
                                                        "\\[error\\]\tThe main window "
                                                        "could not be created")));
    EXPECT_TRUE(MatchesWhole(ReadFileBytes(LogFile()),
                             FileStamp + "\\[error\\]\tThe main window could not be created\r\n"));
    EXPECT_NE(run.Err.find("Unhandled exception: The main window could not be created"),
              std::string::npos)
        << run.Err;
}

TEST_F(ShellProcess, SecondExceptionWhileTheHookRunsEndsTheProcess) {
    const TChildRun run = RunChild(
        "env APP_SHELL_PROBE=hook-throws-twice " + ShellQuoted(QUILLORY_APP_SHELL_PROBE), Dir);
    EXPECT_EQ(run.Status, ExitUnhandledException) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("dialog: Error Message\nmessage: first failure"), std::string::npos)
        << run.Out;
    EXPECT_EQ(run.Out.find("Run returned"), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find("\"second failure\" was raised while the exception hook handled "
                           "\"first failure\"; the program ends."),
              std::string::npos)
        << run.Err;
    // The first one was logged before its dialog opened; the second never was.
    const std::string file = ReadFileBytes(LogFile());
    EXPECT_TRUE(MatchesWhole(file, FileStamp + "\\[error\\]\tfirst failure\r\n")) << file;
}
