#include "app/UApp.h"

#include "app/UCommandLineRun.h"
#include "app/UProgramName.h"
#include "app/resources/UAppIcon.h"
#include "diag/UFileLogAppender.h"
#include "diag/ULog.h"
#include "diag/UProductInfo.h"
#include "diag/UReportSystemInfo.h"
#include "service/UDecodedCacheSetting.h"
#include "service/UExceptionReportDlg.h"
#include "ui/UMainForm.h"

#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>

namespace {

// The application object whose HandleException receives what the hook catches.
TApp* GHookTarget = nullptr;
std::terminate_handler GPreviousTerminate = nullptr;

std::string ExceptionMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "Unknown exception";
    }
}

// Nothing may run after this: not the event loop, not static destructors that would meet
// half-built objects, so the process ends at once.
[[noreturn]] void EndProcess(const std::string& note) {
    std::cout.flush();
    std::fflush(stdout);
    std::fputs(note.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(ExitUnhandledException);
}

void DeliverException(const std::exception_ptr& error) {
    const std::string message = ExceptionMessage(error);
    if (!GHookTarget)
        EndProcess("Unhandled exception: " + message + "\n");
    try {
        GHookTarget->HandleException(message);
    } catch (...) {
        EndProcess("The exception hook failed with \"" +
                   ExceptionMessage(std::current_exception()) + "\" while handling \"" + message +
                   "\"; the program ends.\n");
    }
}

// The last-chance handler: an exception that escaped the program's top level. The stack is
// not unwound before std::terminate runs, so the main window and the application object still
// exist while the report is offered.
[[noreturn]] void LastChanceHandler() {
    const std::exception_ptr error = std::current_exception();
    if (!error || !GHookTarget) {
        if (GPreviousTerminate)
            GPreviousTerminate();
        std::abort();
    }
    DeliverException(error);
    EndProcess("Unhandled exception: " + ExceptionMessage(error) + "\n");
}

// Logging inside the hook must not take the process down: a log file that cannot be written
// (even after its folder was created) is noted in the in-memory debug log, which has already
// received the line, since it is attached first.
void LogException(const std::string& message) {
    std::string failure;
    try {
        TLog::Global().Error(message);
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "Unknown exception";
    }
    try {
        TLog::Global().Debug("The exception was not written to the log file: " + failure);
    } catch (...) {
        // Only the file appender can fail, and it takes error lines only.
    }
}

} // namespace

bool THookedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        DeliverException(std::current_exception());
        return false;
    }
}

THookedApplication::THookedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

TApp* TApp::AppInstance = nullptr;

TApp::TApp() : FAppName(ExtractAppName(ExecutablePath())) {
    GHookTarget = this;
    if (std::get_terminate() != LastChanceHandler)
        GPreviousTerminate = std::set_terminate(LastChanceHandler);
    // GetSystemInfo is virtual: the report asks for it only once the object is complete.
    SetReportSystemInfoProvider([this] { return GetSystemInfo(); });
}

TApp::~TApp() {
    StopLogging();
    if (GHookTarget == this) {
        GHookTarget = nullptr;
        std::set_terminate(GPreviousTerminate);
        SetReportSystemInfoProvider({});
    }
}

TApp& TApp::GetInstance() {
    if (!AppInstance)
        throw std::runtime_error("TApp not create.");
    return *AppInstance;
}

bool TApp::HasCommandLineParams() const {
    // The viewer's own "FILE" and "--open [FILE]" start the window like no parameters at all.
    return !StartsViewer(CommandLineParams());
}

void TApp::BeforeRun() {}

int TApp::Run(int argc, char** argv) {
    FArgc = argc;
    FArgv = argv;
    TLog::Global().Debug("Start " + FAppName);
    BeforeRun();
    if (HasCommandLineParams()) {
        try {
            return RunCommandLine();
        } catch (const std::exception& error) {
            return CommandLineRunFailed(FAppName, error);
        }
    }
    FGuiMode = true;
    StartLogging();
    const int status = RunGui();
    StopLogging();
    return status;
}

void TApp::OpenRequestedFile() {
    const auto request = ParseViewerRequest(CommandLineParams());
    auto* form = dynamic_cast<TMainForm*>(FMainForm.get());
    if (!form)
        return;
    // Queued, so that the window is on screen while the file is counted, and a file that
    // cannot be opened reaches the hook from the event loop like a failed File > Open.
    // The path's bytes as given: a name that is not UTF-8 is opened all the same.
    if (!request || request->FilesToOpen.empty()) {
        QTimer::singleShot(0, form, [form] { form->ReopenFilesAtStart(); });
        return;
    }
    QTimer::singleShot(0, form, [form, files = request->FilesToOpen, merge = request->Merge] {
        if (merge)
            form->MergeLocalFiles(files);
        else
            form->OpenLocalFiles(files);
    });
}

int TApp::RunCommandLine() {
    return EXIT_SUCCESS;
}

std::string TApp::GetSystemInfo() const {
    return GetOSName();
}

void TApp::HandleException(const std::string& message) {
    if (FHandlingException)
        EndProcess("\"" + message + "\" was raised while the exception hook handled \"" +
                   FHandledMessage + "\"; the program ends.\n");
    FHandlingException = true;
    FHandledMessage = message;
    LogException(message);
    ShowExceptionReport(message);
    FHandlingException = false;
}

void TApp::ShowExceptionReport(const std::string& message) {
    // The dialog needs the GUI run's application object; outside it nothing is offered.
    if (FGuiMode && qobject_cast<QApplication*>(QCoreApplication::instance()))
        ReportException(message);
}

void TApp::StartLogging() {
    if (FFileAppender)
        return;
    // The per-user folder is "Quillory" whatever the executable is called, so the log file
    // lies beside the settings and the screenshot.
    FFileAppender = std::make_unique<TFileLogAppender>(GetExceptionLogFileName());
    FFileAppender->SetLevelError();
    TLog::Global().AddAppender(FFileAppender.get());
}

int TApp::RunGui() {
    // Qt needs no designed form resources, and scales to the screen's density by default.
    // The title is the application name, which the display name follows. Setting the display
    // name itself would make X11 append " — Quillory" to every window title not ending in it.
    QApplication::setApplicationName(ProductName);
    FApplication = std::make_unique<THookedApplication>(FArgc, FArgv);
    // Every window's icon, and the one the about box shows.
    QApplication::setWindowIcon(QuilloryIcon());
    FMainForm = CreateMainForm();
    if (!FMainForm)
        throw std::logic_error("No main window was created");
    FMainForm->show();
    OpenRequestedFile();
    const int status = QApplication::exec();
    FMainForm.reset();
    FApplication.reset();
    return status;
}

void TApp::StopLogging() {
    if (!FFileAppender)
        return;
    TLog::Global().RemoveAppender(FFileAppender.get());
    FFileAppender.reset();
}

std::string TApp::ExtractAppName(const std::string& executablePath) {
    return ProgramNameOf(executablePath);
}

std::vector<std::string> TApp::CommandLineParams() const {
    if (FArgc <= 1)
        return {};
    return std::vector<std::string>(FArgv + 1, FArgv + FArgc);
}

std::unique_ptr<QWidget> TApp::CreateMainForm() {
    TDecodedCacheSetting::Apply(); // before the window opens any compressed file
    return std::make_unique<TMainForm>();
}
