// Writes a log-like text file of about the given size (numbered lines of varied length ending
// in LF), through a ".partial" file renamed at the end, so a file that exists is complete.
// With --rising-times, every line's time is 7 ms after the one before, from 2026-12-01 00:00,
// so that the file's times only go forward (a log for Go to Time).
// usage: bench_make_log FILE BYTES [--rising-times]
#include "tests/support/UTestFiles.h"
#include "text/ULineTime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// The time of a line 7 ms after the one before, from 2026-12-01 00:00:00.000, milliseconds
// always written so every time has the same width.
std::string RisingStamp(std::int64_t line) {
    static const std::int64_t start = *MillisecondsOfCivilTime(2026, 12, 1, 0, 0, 0, 0);
    const std::int64_t time = start + line * 7;
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(time % 1000));
    return FormatLineTime(time - time % 1000, false) + millis;
}

} // namespace

int main(int argc, char** argv) {
    const bool rising = argc == 4 && std::strcmp(argv[3], "--rising-times") == 0;
    if (argc != 3 && !rising) {
        std::fprintf(stderr, "usage: %s FILE BYTES [--rising-times]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::int64_t size = std::strtoll(argv[2], nullptr, 10);
    const std::string partial = path + ".partial";
    const std::int64_t lines = WriteLogLikeFile(
        partial, size, rising ? RisingStamp : std::function<std::string(std::int64_t)>());
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    std::printf("%s: %lld lines\n", path.c_str(), static_cast<long long>(lines));
    return 0;
}
