#include "diag/UDebugHelper.h"
#include "diag/ULog.h"
#include "diag/UProductInfo.h"

#include <QApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    TLog::Global().Debug("Start quillory");
    if (argc > 1) {
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("Quillory %s\n", GetFullVersion().c_str());
            return 0;
        }
        std::fprintf(stderr, "usage: quillory [--version]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Quillory");
    window.resize(952, 646);
    window.show();
    return QApplication::exec();
}
