// The time of log lines in the forms logs write it, against the times they mean (figures from
// `date -u -d ... +%s`), the format a file's first lines are recognised as, and the times a
// user types to go to.
#include "text/ULineTime.h"
#include "text/UTimeInput.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// 2026-12-17 00:51:29 UTC.
constexpr std::int64_t Dec17 = std::int64_t{1797468689} * 1000;
// The file's modification times the syslog year is taken from.
constexpr std::int64_t January2027 = std::int64_t{1798970400} * 1000;  // 2027-01-03 10:00:00
// February of a leap year: a syslog line of Feb 29 exists in the year this gives, 2024, and reads
// back as this very time.
constexpr std::int64_t February2024 = std::int64_t{1709193600} * 1000; // 2024-02-29 08:00:00
// February is not a later month than March, so a Feb 29 line keeps the year 2025, which has no
// such day: the expected result is no time, not March 1 and not a day of 2024.
constexpr std::int64_t March2025 = std::int64_t{1740787200} * 1000;    // 2025-03-01 00:00:00

// Each row gives one format one line, so a row shows both what the format accepts and what it must
// refuse. The refused rows matter as much: a day, hour or zone out of range gives no time at all
// and is not carried over into the next day or hour.
TEST(LineTime, EachFormatReadsTheTimeItsLinesMean) {
    const struct {
        TTimeFormat Format;
        // Milliseconds since 1970, set for the syslog rows only, whose lines hold no year. With
        // January2027 a December line falls in 2026, as December is later than January; with Dec17
        // the month is the same and the year stays 2026.
        std::int64_t Modified;
        const char* Line;
        // Milliseconds since 1970 in UTC, so a zone is taken off: 19:51:29 at -0500 is 00:51:29
        // the next day. For TimeOfDay they count from midnight: 00:51:29.123 is 51 * 60 + 29 =
        // 3089 seconds and 123 ms. A clock without seconds means second 0, hence Dec17 - 29'000
        // for 00:51. An empty optional means that the line has no time in this format.
        std::optional<std::int64_t> Time;
    } cases[] = {
        // ISO 8601: T or a space, fractions (cut to milliseconds), Z and offsets to UTC.
        {TTimeFormat::Iso8601, 0, "2026-12-17T00:51:29Z INFO up", Dec17},
        {TTimeFormat::Iso8601, 0, "2026-12-17 00:51:29.123 WARN slow", Dec17 + 123},
        {TTimeFormat::Iso8601, 0, "2026-12-17 00:51:29,123 ERROR [main] x", Dec17 + 123},
        {TTimeFormat::Iso8601, 0, "[2026-12-17T00:51:29.123456789Z] x", Dec17 + 123},
        {TTimeFormat::Iso8601, 0, "2026-12-17T01:51:29.5+01:00 x", Dec17 + 500},
        {TTimeFormat::Iso8601, 0, "2026-12-16T19:51:29-0500 x", Dec17},
        {TTimeFormat::Iso8601, 0, "2026-12-17T06:21:29+05:30", Dec17},
        {TTimeFormat::Iso8601, 0, "2026-12-16T20:51:29-04 x", Dec17},
        {TTimeFormat::Iso8601, 0, "2026-12-17 00:51:29 - the dash is no zone", Dec17},
        {TTimeFormat::Iso8601, 0, "ts=2026-12-17 00:51 level=info", Dec17 - 29'000},
        {TTimeFormat::Iso8601, 0, "2024-02-29 12:00:00 leap day", std::int64_t{1709208000} * 1000},
        {TTimeFormat::Iso8601, 0, "1969-12-31T23:59:59Z", -1000},
        {TTimeFormat::Iso8601, 0, "2023-02-29 12:00:00 no such day", std::nullopt},
        {TTimeFormat::Iso8601, 0, "2026-13-01 00:00:00", std::nullopt},
        {TTimeFormat::Iso8601, 0, "2026-04-31 00:00:00", std::nullopt},
        {TTimeFormat::Iso8601, 0, "2026-12-17 24:00:00", std::nullopt},
        {TTimeFormat::Iso8601, 0, "2026-12-17 00:60:00", std::nullopt},
        {TTimeFormat::Iso8601, 0, "2026-12-17T00:51:29+25:00", std::nullopt},
        {TTimeFormat::Iso8601, 0, "12026-12-17 00:51:29 inside a longer number", std::nullopt},
        {TTimeFormat::Iso8601, 0, "2026-12-17 only a date", std::nullopt},
        {TTimeFormat::Iso8601, 0, "    at com.example.App.main(App.java:12)", std::nullopt},
        // The web-server form, after the client's address, with its zone.
        {TTimeFormat::WebServer, 0,
         "203.0.113.9 - frank [17/Dec/2026:00:51:29 +0000] \"GET / HTTP/1.1\" 200 512", Dec17},
        {TTimeFormat::WebServer, 0, "[17/Dec/2026:02:51:29 +0200] x", Dec17},
        {TTimeFormat::WebServer, 0, "[16/Dec/2026:19:51:29 -0500] x", Dec17},
        {TTimeFormat::WebServer, 0, "[29/Feb/2023:00:00:00 +0000] x", std::nullopt},
        {TTimeFormat::WebServer, 0, "[17/Dez/2026:00:51:29 +0000] x", std::nullopt},
        // Syslog: the year of the file's modification, the year before for a later month.
        {TTimeFormat::Syslog, January2027, "Dec 17 00:51:29 host app[42]: x", Dec17},
        {TTimeFormat::Syslog, January2027, "Jan  3 10:00:00 host cron: x", January2027},
        {TTimeFormat::Syslog, Dec17, "Dec 17 00:51:29 host x", Dec17},
        {TTimeFormat::Syslog, February2024, "Feb 29 08:00:00 host x", February2024},
        {TTimeFormat::Syslog, March2025, "Feb 29 08:00:00 host x", std::nullopt},
        {TTimeFormat::Syslog, January2027, "<34>Dec 17 00:51:29 host x", Dec17},
        {TTimeFormat::Syslog, January2027, "December 17 00:51:29", std::nullopt},
        {TTimeFormat::Syslog, January2027, "Dec 32 00:51:29 host x", std::nullopt},
        // Epoch times at the line's start only.
        {TTimeFormat::EpochSeconds, 0, "1797468689 up", Dec17},
        {TTimeFormat::EpochSeconds, 0, "1797468689.25 up", Dec17 + 250},
        {TTimeFormat::EpochSeconds, 0, "17974686890 eleven digits", std::nullopt},
        {TTimeFormat::EpochSeconds, 0, "x 1797468689", std::nullopt},
        {TTimeFormat::EpochMillis, 0, "1797468689123 up", Dec17 + 123},
        {TTimeFormat::EpochMillis, 0, "1797468689 seconds", std::nullopt},
        // A time of day alone: milliseconds since midnight.
        {TTimeFormat::TimeOfDay, 0, "00:51:29.123 tick", 3'089'123},
        {TTimeFormat::TimeOfDay, 0, "I [23:59:59] last", 86'399'000},
        {TTimeFormat::TimeOfDay, 0, "12:61:00 no", std::nullopt},
        {TTimeFormat::TimeOfDay, 0, "version 1:00:00:00", std::nullopt},
        {TTimeFormat::TimeOfDay, 0, "14:32 no seconds", std::nullopt},
        // No format: no time.
        {TTimeFormat::None, 0, "2026-12-17T00:51:29Z", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new parser for each row, since the format and the modification time are fixed when it
        // is made.
        const TLineTimeParser parser(c.Format, c.Modified);
        const std::optional<std::int64_t> time = parser.TimeOfLine(c.Line);
        // EXPECT and not ASSERT: a row that fails is reported with its format and line, and the
        // rows after it still run.
        EXPECT_EQ(time, c.Time) << TimeFormatName(c.Format) << ": " << c.Line;
    }
}

// The limit is on where a time begins, not on where it ends, unlike the one for levels, where a
// word cut by the limit counts as none.
TEST(LineTime, OnlyTheFirstBytesOfALineAreLookedAt) {
    const TLineTimeParser parser(TTimeFormat::Iso8601);
    // The date begins at index TimeSearchBytes + 1, after the padding and a space, so it is out of
    // reach.
    const std::string far = std::string(TimeSearchBytes, 'x') + " 2026-12-17T00:51:29Z";
    EXPECT_EQ(parser.TimeOfLine(far), std::nullopt);
    // The date's first digit is the last byte searched and the rest runs on past the limit, yet
    // the time is read whole. It also stands right after a letter, which is allowed, while a digit
    // there would make it part of a longer number.
    const std::string near = std::string(TimeSearchBytes - 1, 'x') + "2026-12-17T00:51:29Z";
    EXPECT_EQ(parser.TimeOfLine(near), Dec17);
}

// Lines without a time do not vote against a format: in the first case two of the four lines are a
// stack trace and ISO 8601 still wins. The ISO and syslog lines hold a clock too, and the form
// with the date is the one expected for them. With no line that holds a time, or no lines at all,
// the format is None.
TEST(LineTime, TheFormatIsTheOneMostOfTheFirstLinesWrite) {
    const struct {
        std::vector<std::string_view> Lines;
        TTimeFormat Format;
    } cases[] = {
        {{"2026-12-17 00:51:29.123 ERROR failed", "java.lang.Exception: x",
          "    at App.main(App.java:12)", "2026-12-17 00:51:30.001 INFO ok"},
         TTimeFormat::Iso8601},
        {{"203.0.113.9 - - [17/Dec/2026:00:51:29 +0000] \"GET / HTTP/1.1\" 200 5",
          "203.0.113.9 - - [17/Dec/2026:00:51:30 +0000] \"GET /a HTTP/1.1\" 404 5"},
         TTimeFormat::WebServer},
        {{"Dec 17 00:51:29 host sshd[1]: up", "Dec 17 00:51:30 host cron[2]: at 10:00:00"},
         TTimeFormat::Syslog},
        {{"1797468689123 a", "1797468689124 b"}, TTimeFormat::EpochMillis},
        {{"1797468689 a", "1797468690.5 b"}, TTimeFormat::EpochSeconds},
        {{"00:51:29.123 a", "00:51:30.000 b", "no time"}, TTimeFormat::TimeOfDay},
        // Counted by lines: a stray time of day in one line loses to the ISO lines.
        {{"meeting at 10:00:00", "2026-12-17T00:51:29Z a", "2026-12-17T00:51:30Z b"},
         TTimeFormat::Iso8601},
        {{"plain prose", "with no time in it", ""}, TTimeFormat::None},
        {{"\x01\xff\xfe garbage 12:3", "99:99:99 99-99-9999", "\x80\x80\x80"}, TTimeFormat::None},
        {{}, TTimeFormat::None},
    };
    for (const auto& c : cases) {
        // The modification time is handed over for the parser that comes out, which needs it if
        // the format is syslog; only the format is checked here.
        const TLineTimeParser parser = TLineTimeParser::Recognise(c.Lines, January2027);
        // The first line names the case in a failure message, and the list without lines needs its
        // own text, as it has no element 0 to read.
        EXPECT_EQ(parser.Format(), c.Format)
            << (c.Lines.empty() ? std::string("(no lines)") : std::string(c.Lines[0]));
    }
}

// The walker keeps the last time it read between calls, so the calls below depend on their order.
TEST(LineTime, LinesWithoutATimeTakeTheTimeOfTheLineAbove) {
    TLineTimeWalker walker{TLineTimeParser(TTimeFormat::Iso8601)};
    // Nothing has been read yet, so there is no time to take over.
    EXPECT_EQ(walker.Next("a header without time"), std::nullopt);
    EXPECT_EQ(walker.Next("2026-12-17 00:51:29 ERROR x"), Dec17);
    // LastWasOwn speaks of the latest call to Next: true when the time stood in that line itself,
    // false when it came from a line above. It has to be asked before the next line is read.
    EXPECT_TRUE(walker.LastWasOwn());
    EXPECT_EQ(walker.Next("    at App.main(App.java:12)"), Dec17);
    EXPECT_FALSE(walker.LastWasOwn());
    EXPECT_EQ(walker.Next(""), Dec17);
    // Times may go backwards: the walker gives the line's own time and does not hold on to the
    // latest one seen.
    EXPECT_EQ(walker.Next("2026-12-17 00:51:28 an earlier time is its own"), Dec17 - 1000);
    // A date that does not exist counts as no time. The time taken over is the one read last,
    // Dec17 - 1000, not the greatest so far, Dec17.
    EXPECT_EQ(walker.Next("2023-02-29 00:00:00 no such day: the time above"), Dec17 - 1000);
}

TEST(LineTime, TimesAreWrittenBackAsTheyRead) {
    // Milliseconds are written only when they are not zero, and then with three digits, as the
    // next check shows.
    EXPECT_EQ(FormatLineTime(Dec17, false), "2026-12-17 00:51:29");
    EXPECT_EQ(FormatLineTime(Dec17 + 7, false), "2026-12-17 00:51:29.007");
    // One second before 1970: the day and the clock must be rounded down, not towards zero, to get
    // 23:59:59 of the day before.
    EXPECT_EQ(FormatLineTime(-1000, false), "1969-12-31 23:59:59");
    EXPECT_EQ(FormatLineTime(std::int64_t{1709208000} * 1000, false), "2024-02-29 12:00:00");
    // With true the value is milliseconds since midnight and no date is written.
    EXPECT_EQ(FormatLineTime(3'089'123, true), "00:51:29.123");
    // Every day of four years, one of them a leap year, round trip.
    const TLineTimeParser parser(TTimeFormat::Iso8601);
    // Day 19'700 is 2023-12-09, so the 1464 days take in 2024-02-29 and each change of month and
    // year up to December 2027.
    for (std::int64_t day = 19'700; day < 19'700 + 4 * 366; ++day) {
        // 45'296'789 ms is 12:34:56.789, so hours, minutes, seconds and fraction are all different
        // and none is zero; a field that is lost or swapped shows.
        const std::int64_t time = day * MillisecondsPerDay + 45'296'789;
        // This holds the writer and the parser against each other only; the fixed texts above tie
        // them to real dates.
        EXPECT_EQ(parser.TimeOfLine(FormatLineTime(time, false)), time);
    }
}

// The reader that goes on from the line before's date gives every line the time the parser
// gives it: lines whose clock changes under the same date, whose seconds change but not the
// bytes before them, whose date changes, that hold digits before the date, no time, a clock
// that does not exist (the time is then looked for further on), a zone, CRs, lines cut short.
TEST(LineTime, AReaderGoingOnFromTheDateBeforeReadsWhatTheParserReads) {
    // Several lines differ from a good one by a single byte next to the valid range: '/' comes
    // just before '0' in ASCII, ';' just after ':', and 0xb1 is '1' with its top bit set. Hours of
    // 24, minutes of 60 and seconds of 60 are each the first value out of range. A reader that
    // checks bytes or digits in groups must refuse them as the parser does.
    const std::vector<std::string> lines = {
        "2026-12-15 13:10:00.000 #1 WARN",
        "2026-12-15 13:10:00.000 #2 same time",
        "2026-12-15 13:10:01.000 #3 seconds change",
        "2026-12-15 13:11:59.999 #4",
        "2026-12-15 13:11:59",
        "2026-12-15 13:11",
        "2026-12-15 13:1",
        "2026-12-15 ",
        "2026-12-15 25:00:00 not a clock, 2026-12-16 01:02:03 is",
        "2026-12-15 13:10:00.1234567 fraction",
        "2026-12-15 13:10:00.000123 digits run on",
        "2026-12-15 13:10:00123",
        "2026-12-15 13:10:00+01:00 zone",
        "2026-12-15 13:10:00-0530",
        "2026-12-15 13:10:00+25:00 out of range",
        "2026-12-15 13:10:00Z",
        "2026-12-15 13:10:00\r",
        "    at stack trace line",
        "",
        "2026-12-16T00:00:00.000Z next day",
        "2026-12-16T00:00:00.000Z",
        "2026-12-16 00:00:00.000 the separator changes",
        "[2026-12-16 00:00:01] in brackets",
        "[2026-12-16 00:00:02] in brackets",
        "[2026-12-17 00:00:02] another day",
        "#7 2026-12-17 00:00:03 a digit before the date",
        "#7 2026-12-17 00:00:04",
        "#8 2026-12-17 00:00:05",
        "2026-02-29 00:00:00 no such day",
        "2024-02-29 00:00:00 leap day",
        "2024-02-29 23:59:59.5",
        "2024-02-29x23:59:59",
        "2026-12-15 1x:10:00 a letter in the clock",
        "2026-12-15 13:1\xb1:00 a byte above ASCII",
        "2026-12-15 13;10:00 no colon",
        "2026-12-15 13:10:0/",
        "2026-12-15 24:00:00",
        "2026-12-15 23:60:00",
        "2026-12-15 23:59:60",
        "2026-12-15 13:10:00.5",
        "2026-12-15 13:10:00,125 a comma",
        "2026-12-15 13:10:00.12",
        "2026-12-15 13:10:00.12x",
        "2026-12-15 13:10:00.1234",
        "2026-12-15 13:10:00.123+02:00",
        "2026-12-15 13:10:00.",
    };
    const TLineTimeParser parser(TTimeFormat::Iso8601);
    // Each line after each other one, so that every line follows every kind of line.
    for (const std::string& before : lines) {
        // The line itself is among them, so the case of the same bytes twice is covered as well.
        for (const std::string& line : lines) {
            // A new reader for each pair, so that what it remembers comes from the line before
            // alone and a failure names the whole cause.
            TLineTimeReader reader(parser);
            // This call is a check and also the setup: it leaves in the reader the date that the
            // next call may go on from.
            EXPECT_EQ(reader.TimeOfLine(before), parser.TimeOfLine(before)) << before;
            // A line without a time must give none even after a dated line: the reader remembers a
            // date to read faster, and taking over the time above is the work of TLineTimeWalker.
            EXPECT_EQ(reader.TimeOfLine(line), parser.TimeOfLine(line))
                << "after " << before << ": " << line;
        }
    }
    // One reader over the whole list, as a file is read: here what it remembers has passed through
    // many lines, those without a time among them.
    TLineTimeReader reader(parser);
    for (const std::string& line : lines)
        EXPECT_EQ(reader.TimeOfLine(line), parser.TimeOfLine(line)) << line;
    // A reader of another format reads as its parser.
    const TLineTimeParser syslog(TTimeFormat::Syslog,
                                 *MillisecondsOfCivilTime(2026, 12, 20, 0, 0, 0, 0));
    // The modification time is 2026-12-20, so the December lines fall in 2026.
    TLineTimeReader syslogReader(syslog);
    for (const std::string_view line : {"Dec 17 00:51:29 host a", "Dec 17 00:51:30 host b", "x"})
        EXPECT_EQ(syslogReader.TimeOfLine(line), syslog.TimeOfLine(line)) << line;
}

// Spaces around the text are allowed, but anything else left over after a time makes the whole
// input an error, as in "14:32 pm".
TEST(TimeInput, WhatAUserTypesMeansATime) {
    using TKind = TTimeInput::TKind;
    const struct {
        const char* Text;
        // Empty for text that must be refused; the milliseconds of such a row are not looked at.
        std::optional<TKind> Kind;
        // What this counts depends on the kind: since 1970 in UTC for DateTime, since midnight for
        // TimeOfDay (14:32 is 52'320 seconds), and a length without its minus sign for BackFromEnd
        // (-1h30m is 3600 + 1800 = 5400 seconds). The row with 99999999999999 days would be about
        // 8.6e21 ms, more than 64 bits hold, and must be refused, not wrapped round.
        std::int64_t Milliseconds;
    } cases[] = {
        {"2026-12-17 00:51", TKind::DateTime, Dec17 - 29'000},
        {" 2026-12-17T00:51:29 ", TKind::DateTime, Dec17},
        {"2026-12-17 00:51:29.250", TKind::DateTime, Dec17 + 250},
        {"2026-12-17T01:51:29+01:00", TKind::DateTime, Dec17},
        {"14:32", TKind::TimeOfDay, 52'320'000},
        {"9:05", TKind::TimeOfDay, 32'700'000},
        {"14:32:05.250", TKind::TimeOfDay, 52'325'250},
        {"-15m", TKind::BackFromEnd, 900'000},
        {"-2h", TKind::BackFromEnd, 7'200'000},
        {"-30s", TKind::BackFromEnd, 30'000},
        {"-1d", TKind::BackFromEnd, MillisecondsPerDay},
        {"-1h30m", TKind::BackFromEnd, 5'400'000},
        {"", std::nullopt, 0},
        {"-15", std::nullopt, 0},
        {"-15x", std::nullopt, 0},
        {"-m", std::nullopt, 0},
        {"-99999999999999d", std::nullopt, 0},
        {"2023-02-29 10:00", std::nullopt, 0},
        {"2026-12-17 00:51 and more", std::nullopt, 0},
        {"25:00", std::nullopt, 0},
        {"14:32 pm", std::nullopt, 0},
        {"yesterday", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::optional<TTimeInput> input = ParseTimeInput(c.Text, &error);
        // ASSERT, since the checks below read both optionals and rely on the two being set or
        // empty together.
        ASSERT_EQ(input.has_value(), c.Kind.has_value()) << c.Text;
        if (!input) {
            // A refusal has to come with a message for the user, whatever its words.
            EXPECT_FALSE(error.empty()) << c.Text;
            continue;
        }
        EXPECT_EQ(input->Kind, *c.Kind) << c.Text;
        EXPECT_EQ(input->Milliseconds, c.Milliseconds) << c.Text;
    }
}

// The arguments after the input are whether the file holds times of day only, the reference time
// whose date is used, and the file's last time. Each kind of input needs at most one of those two
// times, and the result is empty when the one it needs is missing, even if the other is there.
TEST(TimeInput, ATimeOfDayTakesTheReferenceDateAndBackCountsFromTheLastTime) {
    const TTimeInput at1432{TTimeInput::TKind::TimeOfDay, 52'320'000};
    // Dec17 is 00:51:29, which is 3089 seconds after its midnight.
    const std::int64_t dec17Midnight = Dec17 - 3'089'000;
    EXPECT_EQ(ResolveTimeInput(at1432, false, Dec17, std::nullopt), dec17Midnight + 52'320'000);
    // The last time is known but does not stand in for the reference date.
    EXPECT_EQ(ResolveTimeInput(at1432, false, std::nullopt, Dec17), std::nullopt);
    // In a file of times of day the typed time is already on the file's scale, so no date is
    // needed.
    EXPECT_EQ(ResolveTimeInput(at1432, true, std::nullopt, std::nullopt), 52'320'000);
    // Before 1970 the day still begins at its midnight.
    EXPECT_EQ(ResolveTimeInput(at1432, false, -1000, std::nullopt),
              -MillisecondsPerDay + 52'320'000);

    const TTimeInput back15m{TTimeInput::TKind::BackFromEnd, 900'000};
    // 15 minutes before the last time: 00:36:29 on the same day.
    EXPECT_EQ(ResolveTimeInput(back15m, false, std::nullopt, Dec17), Dec17 - 900'000);
    // The reference time is not used as the end to count back from.
    EXPECT_EQ(ResolveTimeInput(back15m, false, Dec17, std::nullopt), std::nullopt);

    const TTimeInput dateTime{TTimeInput::TKind::DateTime, Dec17};
    // A full date and time stands by itself and needs neither the reference nor the last time.
    EXPECT_EQ(ResolveTimeInput(dateTime, false, std::nullopt, std::nullopt), Dec17);
    // A file of times of day: the date typed is dropped.
    EXPECT_EQ(ResolveTimeInput(dateTime, true, std::nullopt, std::nullopt), 3'089'000);
}

} // namespace
