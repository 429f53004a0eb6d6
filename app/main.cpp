// The program `quillory`: a command-line run here, with the text core only; every run that
// shows the window becomes the viewer program (app/ViewerMain.cpp).
#include "app/UCommandLineRun.h"
#include "app/UProgramName.h"
#include "app/UViewerProgram.h"
#include "diag/ULog.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::string program = ExecutablePath();
    const std::string appName = ProgramNameOf(program);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (StartsViewer(args)) {
        const std::string failure = StartViewer(program, argv);
        std::cerr << appName << ": " << failure << std::endl;
        return ExitFileError;
    }
    TLog::Global().Debug("Start " + appName);
    try {
        return RunCommandLineInUserLocale(args);
    } catch (const std::exception& error) {
        return CommandLineRunFailed(appName, error);
    }
}
