#pragma once

#include "diag/ULogger.h"

#include <string_view>

/// The registry of named loggers. Owns the loggers; names are compared without regard to
/// ASCII letter case. Created on first use, which module set-up makes happen before main().
class TLog {
public:
    /// The logger named "Global".
    static TLogger& Global();
    /// The logger registered under the name, created empty on first use.
    static TLogger& GetLogger(std::string_view name);
};
