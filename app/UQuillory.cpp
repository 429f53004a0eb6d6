#include "app/UQuillory.h"

#include "app/UCommandLineRun.h"

#include <clocale>
#include <iostream>

TApp& TQuillory::GetInstance() {
    // Never destroyed: the hook and the report may need it until the process ends.
    if (!AppInstance)
        AppInstance = new TQuillory();
    return *AppInstance;
}

int TQuillory::RunCommandLine() {
    // Numbers are written as the window writes them (QApplication takes the user's locale).
    std::setlocale(LC_ALL, "");
    return ::RunCommandLine(CommandLineParams(), std::cout, std::cerr);
}
