#include "app/UCommandLineRun.h"
#include "diag/UDebugHelper.h"
#include "diag/ULog.h"
#include "ui/UMainForm.h"

#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    TLog::Global().Debug("Start quillory");
    if (argc > 1)
        return RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                              std::cerr);
    QApplication app(argc, argv);
    TMainForm mainForm;
    mainForm.show();
    return QApplication::exec();
}
