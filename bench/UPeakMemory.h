#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

/// A "Vm...:" figure of the process's status, in KiB; -1 when it cannot be read.
inline std::int64_t StatusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtoll(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

/// The process's peak resident memory so far (VmHWM), in KiB; -1 when it cannot be read.
inline std::int64_t PeakResidentKiB() {
    return StatusKiB("VmHWM:");
}

/// The process's resident memory now (VmRSS), in KiB; -1 when it cannot be read.
inline std::int64_t ResidentKiB() {
    return StatusKiB("VmRSS:");
}
