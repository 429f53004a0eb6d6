#pragma once

#include "diag/UMemoryLogAppender.h"

#include <string>

/// The in-memory debug log: a memory appender of every level, capped at 524,288 bytes,
/// attached to the "Global" logger before main() runs and destroyed after it returns.
class TDebugHelper {
public:
    static constexpr std::int32_t MaxLogLength = 524288;
    static std::string GetLog();
    static void ClearLog();
    /// The appender itself, for code that inspects its entries.
    static TMemoryLogAppender& Appender();
};
