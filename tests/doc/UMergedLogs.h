#pragma once

// Generated logs to merge, and a wait on the event loop, for the tests of the merged view's
// documents.

#include <QTest>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

/// Runs the event loop until done() holds; false after two minutes.
inline bool WaitUntil(const std::function<bool()>& done) {
    for (int waited = 0; !done(); waited += 5) {
        if (waited > 120000)
            return false;
        QTest::qWait(5);
    }
    return true;
}

/// Lines with ISO times rising by 0 or 1 s (equal times across logs are common), each naming
/// its seed and line; every fifth one a continuation without a time unless timedOnly; the
/// word "needle" on about a third of the lines, "rare" on about one in 500, "hay" otherwise.
inline std::string MakeMergeLog(int lines, std::uint32_t seed, bool timedOnly = false) {
    std::mt19937 random(seed);
    std::string text;
    int second = 0;
    for (int line = 1; line <= lines; ++line) {
        second += static_cast<int>(random() % 2);
        const char* word = random() % 500 == 0 ? "rare" : random() % 3 == 0 ? "needle" : "hay";
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-06-%02d %02d:%02d:%02d", 1 + second / 86400,
                      second / 3600 % 24, second / 60 % 60, second % 60);
        if (line % 5 == 0 && !timedOnly)
            text += "    at frame " + std::to_string(line) + " " + word + "\n";
        else
            text += std::string(stamp) + " seed " + std::to_string(seed) + " line " +
                    std::to_string(line) + " " + word + "\n";
    }
    return text;
}
