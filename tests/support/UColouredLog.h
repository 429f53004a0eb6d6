#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// A log as a program that colours its output writes it, and the same log without its escape
/// sequences: line for line the text a view that hides them shows.
struct TColouredLog {
    std::string Plain;
    std::string Coloured;
};

/// About `lines` lines of a log (times, levels FATAL to DEBUG, a stack trace line without a
/// level under some errors, "WARN disk full" with its parts in other colours), coloured with
/// SGR, an erase to the line's end (ESC[K) and now and then a window title (OSC). At each
/// offset of `cutAt` (bytes of the coloured text, rising) an SGR sequence of the coloured
/// text begins 3 bytes before it, so that a block of a reader ending there cuts it.
inline TColouredLog MakeColouredLog(int lines, const std::vector<std::int64_t>& cutAt = {}) {
    static const char* const Levels[] = {"INFO", "DEBUG", "WARN", "ERROR", "INFO", "FATAL"};
    static const char* const Colours[] = {"\x1b[32m",   "\x1b[36m", "\x1b[1;33m",
                                          "\x1b[1;31m", "\x1b[32m", "\x1b[38;5;201m"};
    TColouredLog log;
    std::size_t nextCut = 0;
    for (int n = 1; n <= lines || nextCut < cutAt.size(); ++n) {
        const std::size_t kind = static_cast<std::size_t>(n * 7 % 6);
        const std::string time = "2026-12-17 10:" + std::to_string(10 + n % 50) + ":00";
        const std::string level = Levels[kind];
        const std::string rest = n % 5 == 0 ? " disk full" : " request " + std::to_string(n);
        if (nextCut < cutAt.size()) {
            // Letters up to 3 bytes before the cut, then a coloured word across it.
            const auto room = cutAt[nextCut] - 3 - static_cast<std::int64_t>(log.Coloured.size());
            if (room < 200) {
                const std::string pad(static_cast<std::size_t>(std::max<std::int64_t>(room, 0)),
                                      'x');
                log.Plain += pad + "WARN disk full\n";
                log.Coloured += pad + "\x1b[1;33mWARN\x1b[0m disk full\n";
                ++nextCut;
                continue;
            }
        }
        log.Plain += time + " " + level + rest + "\n";
        log.Coloured += "\x1b[2m" + time + "\x1b[0m " + Colours[kind] + level + "\x1b[0m" +
                        (n % 5 == 0 ? " \x1b[4mdisk\x1b[24m full" : rest) +
                        (n % 16 == 0 ? "\x1b[K" : "") + (n % 97 == 0 ? "\x1b]0;job\x07" : "") +
                        "\n";
        if (level == "ERROR" && n % 3 == 0) {
            log.Plain += "    at Service.handle(Service.java:42)\n";
            log.Coloured += "    at \x1b[1mService.handle\x1b[22m(Service.java:42)\n";
        }
    }
    return log;
}
