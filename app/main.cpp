#include "app/UCommandLineRun.h"
#include "diag/UDebugHelper.h"
#include "diag/ULog.h"

#include <QApplication>
#include <QMainWindow>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    TLog::Global().Debug("Start quillory");
    if (argc > 1)
        return RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                              std::cerr);
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Quillory");
    window.resize(952, 646);
    window.show();
    return QApplication::exec();
}
