// A program built on the application object, for the tests that need a process of their own:
// the start line under another executable name, and the ways the process ends when an
// exception is not handled. APP_SHELL_PROBE chooses what it does:
//   (unset)              TQuillory's Run with the arguments; then prints "qApp: none|exists"
//                        and, after "--- debug log ---", the in-memory debug log
//   main-form-throws     a GUI run whose main window cannot be created
//   hook-throws-twice    a GUI run whose button raises, and the report dialog's handler too
// Every report dialog is described on stdout ("dialog:", "message:", "log:" lines) and closed.
#include "app/UQuillory.h"
#include "diag/UDebugHelper.h"
#include "tests/support/UModalWatcher.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

std::string ShownText(QDialog& dialog, const char* name) {
    const auto* memo = dialog.findChild<QPlainTextEdit*>(name);
    return memo ? memo->toPlainText().toStdString() : "(no " + std::string(name) + ")";
}

void DescribeDialog(QDialog& dialog) {
    std::cout << "dialog: " << dialog.windowTitle().toStdString() << "\n"
              << "message: " << ShownText(dialog, "memMessage") << "\n"
              << "log: " << ShownText(dialog, "MemLog") << "\n";
    std::cout.flush();
}

class TFailingApp : public TApp {
public:
    explicit TFailingApp(bool hookThrowsToo) : FHookThrowsToo(hookThrowsToo) {}

protected:
    std::unique_ptr<QWidget> CreateMainForm() override {
        // The application object never dies on these roads, and neither may the watcher.
        auto* watcher = new TModalWatcher([this](QDialog& dialog) {
            DescribeDialog(dialog);
            if (FHookThrowsToo)
                throw std::runtime_error("second failure");
        });
        (void)watcher;
        if (!FHookThrowsToo)
            throw std::runtime_error("The main window could not be created");
        auto window = std::make_unique<QWidget>();
        auto* button = new QPushButton("Fail", window.get());
        QObject::connect(button, &QPushButton::clicked,
                         [] { throw std::runtime_error("first failure"); });
        QTimer::singleShot(0, button, [button] { QTest::mouseClick(button, Qt::LeftButton); });
        return window;
    }

private:
    bool FHookThrowsToo;
};

} // namespace

int main(int argc, char** argv) {
    const char* mode = std::getenv("APP_SHELL_PROBE");
    const std::string probe = mode ? mode : "";
    if (probe.empty()) {
        const int status = TQuillory::GetInstance().Run(argc, argv);
        std::cout << "qApp: " << (QCoreApplication::instance() ? "exists" : "none") << "\n"
                  << "--- debug log ---\n"
                  << TDebugHelper::GetLog();
        return status;
    }
    if (probe != "main-form-throws" && probe != "hook-throws-twice") {
        std::cerr << "unknown APP_SHELL_PROBE " << probe << "\n";
        return 100;
    }
    // Like TQuillory, the application object lives until the process ends.
    TApp* app = new TFailingApp(probe == "hook-throws-twice");
    const int status = app->Run(argc, argv);
    std::cout << "Run returned " << status << "\n";
    return status;
}
