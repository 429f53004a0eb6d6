#pragma once

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

class QWidget;
class TFileLogAppender;

/// The exit status of a process ended by an exception that nothing handled: one that escaped
/// the program's top level, or a second one raised while the exception hook still ran.
inline constexpr int ExitUnhandledException = 217;

/// The platform's application object of the GUI run, with the global exception hook: an
/// exception that escapes an event handler (a slot reached by input, a timer, a queued call)
/// is handed to the application object's HandleException, and the event loop goes on.
class THookedApplication : public QApplication {
public:
    THookedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

/// The application object: the program's life from the entry to the exit. Created once and
/// never destroyed (TQuillory::GetInstance); its steps are virtual so that a program can
/// replace them.
///
/// Start: Run logs "Start " + FAppName at debug level (the in-memory debug log only). With
/// command-line parameters (other than the viewer's own "FILE" or "--open [FILE]") it runs
/// RunCommandLine and returns its exit status, creating no window. Otherwise it is the GUI run:
/// FGuiMode becomes true, then StartLogging (error lines also go to "exception.log"), RunGui (the
/// main window and the event loop), StopLogging.
///
/// Exceptions: the constructor installs the hook. An exception that escapes an event handler
/// reaches HandleException (logged at error level; in GUI mode the report dialog is offered)
/// and the event loop goes on. One that escapes the program's top level, such as from creating
/// the main window, reaches HandleException too and then ends the process with exit status
/// ExitUnhandledException. A second exception while HandleException runs ends the process
/// with that status at once, with a note on stderr.
class TApp {
public:
    TApp();
    virtual ~TApp();
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    /// The application object stored by TQuillory::GetInstance. Raises std::runtime_error
    /// "TApp not create." while there is none.
    static TApp& GetInstance();

    /// True when the process received at least one parameter (its own path does not count),
    /// except the viewer's own "FILE" or "--open [FILE]" (ParseViewerRequest), which start the
    /// window.
    virtual bool HasCommandLineParams() const;
    /// Called once at the start of Run; empty here.
    virtual void BeforeRun();
    /// The whole life of the program; argc and argv as main() received them, kept for the
    /// life of the process. Returns the process's exit status.
    virtual int Run(int argc, char** argv);
    /// The command-line run; returns its exit status. Does nothing here and returns 0.
    virtual int RunCommandLine();
    /// The text that the exception report puts after "System Info: ": the system's name.
    virtual std::string GetSystemInfo() const;

    /// The hook: logs the message at error level on the "Global" logger, then offers the
    /// report. A log file that cannot be written is noted in the in-memory debug log instead
    /// of ending the program.
    void HandleException(const std::string& message);
    /// Offers the report dialog for one message, in GUI mode only; returns after it closed.
    void ShowExceptionReport(const std::string& message);

    /// The three steps of the GUI run.
    void StartLogging();
    /// Creates the platform's application object and the main window, runs the event loop
    /// until the main window closes, then destroys both. Returns the event loop's status.
    /// With "FILE" or "--open FILE", the shown window opens FILE once the event loop runs.
    int RunGui();
    void StopLogging();

    bool GuiMode() const { return FGuiMode; }
    const std::string& AppName() const { return FAppName; }
    /// The main window while the GUI run shows it, else nullptr.
    QWidget* MainForm() const { return FMainForm.get(); }
    /// The file appender between StartLogging and StopLogging, else nullptr.
    const TFileLogAppender* FileAppender() const { return FFileAppender.get(); }

    /// The program's short name for an executable path: the file name without its folder,
    /// with the first ".exe" in it removed (letter case matched exactly).
    static std::string ExtractAppName(const std::string& executablePath);

protected:
    /// The parameters after the program's own path.
    std::vector<std::string> CommandLineParams() const;
    /// Creates the main window (a TMainForm); RunGui shows it.
    virtual std::unique_ptr<QWidget> CreateMainForm();

    /// The process-wide instance slot: empty at start, filled by TQuillory::GetInstance.
    static TApp* AppInstance;

private:
    void OpenRequestedFile();

    bool FGuiMode = false;
    std::unique_ptr<TFileLogAppender> FFileAppender;
    std::string FAppName;

    int FArgc = 0;
    char** FArgv = nullptr;
    std::unique_ptr<THookedApplication> FApplication;
    std::unique_ptr<QWidget> FMainForm;

    bool FHandlingException = false;
    std::string FHandledMessage;
};
