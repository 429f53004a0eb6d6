#include "app/UQuillory.h"

#include "app/UCommandLineRun.h"

TApp& TQuillory::GetInstance() {
    // Never destroyed: the hook and the report may need it until the process ends.
    if (!AppInstance)
        AppInstance = new TQuillory();
    return *AppInstance;
}

int TQuillory::RunCommandLine() {
    return RunCommandLineInUserLocale(CommandLineParams());
}
