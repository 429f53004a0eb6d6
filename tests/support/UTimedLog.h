#pragma once

// Logs with times and levels for the tests of the timeline: written line by line, their lines
// counted per bucket and level by awk, and a timeline's counts in the same form.
#include "tests/support/UTestFiles.h"
#include "text/UTimeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <utility>

/// 2026-12-17 10:00:00 UTC, in milliseconds.
inline constexpr std::int64_t TenOClock = (std::int64_t{1797465600} + 10 * 3600) * 1000;

/// "2026-12-17 10:00:00.000": the time (milliseconds since 1970, UTC) as the logs write it.
inline std::string Stamp(std::int64_t ms) {
    const auto seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(ms % 1000));
    return std::string(text) + millis;
}

/// The lines of a log, one after the other from 10:00 on: times 0-999 ms apart, now and then a
/// step back or a pause of a minute; levels mixed; every 13th line followed by a trace line
/// without a time; every 5th ended by CR LF.
class TLogWriter {
public:
    void Line(std::string& text) {
        ++FLine;
        if (FLine % 997 == 0)
            FTime -= 30'000;
        else if (FLine % 4001 == 0)
            FTime += 60'000 + FLine % 1000; // pauses of a minute, none as long as another
        else
            FTime += static_cast<std::int64_t>((FLine * 7919) % 1000);
        const char* level = FLine % 11 == 0  ? "ERROR"
                            : FLine % 7 == 0 ? "WARN"
                            : FLine % 3 == 0 ? "DEBUG"
                                             : "INFO";
        text += Stamp(FTime) + " " + level + " event " + std::to_string(FLine) +
                (FLine % 5 == 0 ? "\r\n" : "\n");
        if (FLine % 13 == 0)
            text += "    at Handler.run(Handler.java:" + std::to_string(FLine) + ")\n";
    }
    /// Lines until text holds size bytes.
    void Until(std::string& text, std::int64_t size) {
        while (static_cast<std::int64_t>(text.size()) < size)
            Line(text);
    }
    /// A timed line whose line end is the byte before offset end.
    void LineEndingAt(std::string& text, std::int64_t end) {
        const std::string head = Stamp(FTime) + " INFO fill ";
        const std::int64_t fill = end - static_cast<std::int64_t>(text.size() + head.size()) - 1;
        ASSERT_GT(fill, 0);
        text += head + std::string(static_cast<std::size_t>(fill), 'f') + "\n";
    }

private:
    std::int64_t FLine = 0;
    std::int64_t FTime = TenOClock;
};

/// Lines by (bucket number: time / width, level name); "-" names lines of no level.
using TTimelineCounts = std::map<std::pair<std::int64_t, std::string>, std::int64_t>;

inline std::string LevelNameOrDash(TLineLevel level) {
    return level == TLineLevel::None ? std::string("-") : std::string(LineLevelName(level));
}

inline TTimelineCounts CountsOfTimeline(const TTimeline& timeline) {
    TTimelineCounts counts;
    for (std::size_t b = 0; b < timeline.BucketCount(); ++b) {
        const std::int64_t bucket =
            timeline.Start() / timeline.BucketWidth() + static_cast<std::int64_t>(b);
        for (std::size_t slot = 0; slot < TTimeline::LevelSlots; ++slot)
            if (const std::int64_t lines = timeline.Bucket(b).Lines[slot]; lines > 0)
                counts[{bucket, LevelNameOrDash(static_cast<TLineLevel>(slot))}] = lines;
    }
    return counts;
}

/// awk's count of a log whose timed lines start "YYYY-MM-DD HH:MM:SS[.mmm] LEVEL " (UTC); any
/// other line is of no level and in the bucket of the line above (none before the first).
inline TTimelineCounts AwkCountsOfLog(const std::string& path, std::int64_t width) {
    const std::string awk =
        "TZ=UTC awk -v w=" + std::to_string(width) +
        " 'function dated() { return $1 ~ /^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/ &&"
        " $2 ~ /^[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/ }"
        " dated() { split($1, d, \"-\"); split($2, t, \":\");"
        " ms = mktime(d[1] \" \" d[2] \" \" d[3] \" \" t[1] \" \" t[2] \" \" int(t[3])) * 1000"
        " + substr(t[3], 4, 3); level = $3; timed = 1 }"
        " timed { print int(ms / w), (dated() ? level : \"-\") }' " +
        ShellQuoted(path) + " | sort | uniq -c";
    const TCommandResult counted = RunShellCommand(awk);
    TTimelineCounts counts;
    if (counted.Status != 0)
        return counts;
    std::istringstream lines(counted.Out);
    std::int64_t count = 0, bucket = 0;
    std::string level;
    while (lines >> count >> bucket >> level)
        counts[{bucket, level}] = count;
    return counts;
}
