#pragma once

#include "app/UApp.h"

/// The program's application object. Its command-line run is the one of app/UCommandLineRun.h
/// (`quillory COMMAND FILE [options]`); everything else is TApp's.
class TQuillory : public TApp {
public:
    /// The application object: a TQuillory created on the first call and stored in the
    /// instance slot, where it stays until the process ends. Returns the slot's object.
    static TApp& GetInstance();

    /// Runs the command, output on stdout, errors on stderr (and at debug level in the
    /// in-memory debug log). Returns the exit status: 0 done, 1 a failure, 2 a usage error.
    int RunCommandLine() override;

private:
    TQuillory() = default;
};
