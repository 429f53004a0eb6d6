#pragma once

#include "app/UCommandLineRun.h"

#include <sstream>
#include <string>
#include <vector>

/// A command-line run in this process: its exit status and what it wrote to out and err.
struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

inline TRun RunCli(const std::vector<std::string>& args) {
    std::ostringstream out;
    std::ostringstream err;
    TRun run;
    run.Status = RunCommandLine(args, out, err);
    run.Out = out.str();
    run.Err = err.str();
    return run;
}
