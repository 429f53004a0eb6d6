#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

/// The process's peak resident memory so far (VmHWM), in KiB; -1 when it cannot be read.
inline std::int64_t PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtoll(line.c_str() + 6, nullptr, 10);
    return -1;
}
