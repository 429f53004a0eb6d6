// Go to Time on a large log with a kept line index, as the window's search runs it: the first
// line at or after a time found by bisection, then numbered through the index. For times
// spread over the file (and one back from its end): wall time to the line number and the bytes
// read (the reads' own counter and /proc/self/io), each answer checked against the line before
// it; then once more with the file dropped from the page cache before each. Beside it in the
// same run: GNU grep -n -m 1 of the same second (output to a file), the
// plain reading that finds that line; and a search cancelled while it reads, as Escape
// cancels it: the time it takes to stop.
//
//   bench_time_seek FILE [ROUNDS]   (FILE: a log whose times only go forward, such as one from
//                                    bench_make_log FILE 10737418240 --rising-times)

#include "doc/UFileFacts.h"
#include "tests/support/UTestFiles.h"
#include "text/ULineAtOffset.h"
#include "text/ULineIndex.h"
#include "text/UReadControl.h"
#include "text/UTimeSeek.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

struct TRun {
    double Wall = 0;               // ms
    std::int64_t Bytes = 0;        // by the reads' counter
    std::int64_t ProcessBytes = 0; // /proc/self/io rchar
    std::int64_t Line = 0;
    bool GoesBack = false;
};

TRun GoToTime(const std::string& file, const TTimeInput& input,
              const std::shared_ptr<const TLineIndex>& index) {
    TReadControl control;
    const TReadControlScope scope(control);
    const std::int64_t before = BytesReadByThisProcess();
    const auto start = TClock::now();
    const TTypedTimeSeek seek = FindLineAtTypedTime(file, input, std::nullopt);
    TRun run;
    if (seek.Result.Found)
        run.Line = LineNumberAtOffset(file, index.get(), seek.Result.Offset);
    run.Wall = Milliseconds(TClock::now() - start);
    run.Bytes = control.BytesRead();
    run.ProcessBytes = BytesReadByThisProcess() - before;
    run.GoesBack = seek.Result.TimesGoBack;
    if (!seek.Problem.empty() || !seek.Result.Found) {
        std::fprintf(stderr, "no answer: %s\n", seek.Problem.c_str());
        std::exit(1);
    }
    // The answer ends the earlier times: its line is at or after the time, the one before it
    // (when it has a time) before it.
    const TLineTimeParser parser = TimeFormatOfFile(file);
    const TLineAtOffsetReader reader(file);
    const std::int64_t time = *parser.TimeOfLine(reader.Line(seek.Result.Offset, 4096));
    const std::int64_t previousStart = run.Line > 1 ? index->LineStartOffset(run.Line - 1) : -1;
    const std::optional<std::int64_t> previous =
        previousStart >= 0 ? parser.TimeOfLine(reader.Line(previousStart, 4096)) : std::nullopt;
    if (time < seek.Target || (previous && *previous >= seek.Target) ||
        index->LineStartOffset(run.Line) != seek.Result.Offset) {
        std::fprintf(stderr, "wrong answer for %s: line %lld\n",
                     FormatLineTime(seek.Target, false).c_str(), static_cast<long long>(run.Line));
        std::exit(1);
    }
    return run;
}

// Drops the file's pages from the page cache (this file's only), so that the next reads go to
// the disk.
void DropFromCache(const std::string& file) {
    const int handle = ::open(file.c_str(), O_RDONLY);
    if (handle >= 0) {
        ::posix_fadvise(handle, 0, 0, POSIX_FADV_DONTNEED);
        ::close(handle);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const TLineTimeParser parser = TimeFormatOfFile(file);
    const std::optional<std::int64_t> first = FirstTimeOfFile(file, parser);
    const std::optional<std::int64_t> last = LastTimeOfFile(file, parser);
    if (!first || !last) {
        std::fprintf(stderr, "%s: no times found\n", file.c_str());
        return 1;
    }
    std::printf("%s: %lld bytes, times %s (%s to %s)\n", file.c_str(),
                static_cast<long long>(GetFileSize(file)),
                std::string(TimeFormatName(parser.Format())).c_str(),
                FormatLineTime(*first, false).c_str(), FormatLineTime(*last, false).c_str());

    std::shared_ptr<const TLineIndex> index = KeptIndexOfUnchangedFile(file);
    if (!index) {
        const auto start = TClock::now();
        index = TLineIndexScan::Build(file, 0, KeptIndexStore());
        std::printf("no kept index: made and kept in %.1f s\n",
                    Milliseconds(TClock::now() - start) / 1000);
    }
    std::printf("line index: %lld lines, %zu checkpoints\n",
                static_cast<long long>(index->LineCount()), index->Checkpoints().size());

    // Times spread over the file, not on a whole second, and one back from its end.
    std::vector<TTimeInput> inputs;
    constexpr int Spread = 20;
    for (int i = 0; i < Spread; ++i)
        inputs.push_back({TTimeInput::TKind::DateTime,
                          *first + (*last - *first) / Spread * i + (*last - *first) / 97 + 333});
    inputs.push_back({TTimeInput::TKind::BackFromEnd, 15 * 60'000});

    std::vector<double> walls;
    double slowest = 0;
    std::int64_t mostBytes = 0;
    std::int64_t mostProcessBytes = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const TTimeInput& input : inputs) {
            const TRun run = GoToTime(file, input, index);
            walls.push_back(run.Wall);
            slowest = std::max(slowest, run.Wall);
            mostBytes = std::max(mostBytes, run.Bytes);
            mostProcessBytes = std::max(mostProcessBytes, run.ProcessBytes);
            if (round == 0)
                std::printf("  %-8s line %11lld  %7.2f ms  %7lld bytes read (%lld by the "
                            "process)%s\n",
                            input.Kind == TTimeInput::TKind::BackFromEnd ? "-15m" : "",
                            static_cast<long long>(run.Line), run.Wall,
                            static_cast<long long>(run.Bytes),
                            static_cast<long long>(run.ProcessBytes),
                            run.GoesBack ? "  times go back" : "");
        }
    }
    std::printf("Go to Time, %zu times x %d rounds: median %.2f ms, slowest %.2f ms; at most "
                "%lld bytes read (%lld by the process)\n",
                inputs.size(), rounds, Median(walls), slowest, static_cast<long long>(mostBytes),
                static_cast<long long>(mostProcessBytes));

    // The same with the file's pages dropped from the cache before each time: every read goes
    // to the disk.
    std::vector<double> coldWalls;
    for (const TTimeInput& input : inputs) {
        DropFromCache(file);
        coldWalls.push_back(GoToTime(file, input, index).Wall);
    }
    std::printf("the same, the file dropped from the page cache before each: median %.2f ms, "
                "slowest %.2f ms\n",
                Median(coldWalls), *std::max_element(coldWalls.begin(), coldWalls.end()));

    // A search stopped as Escape stops it, cancelled 50 to 230 ms into a long read of the file:
    // the forward read from its start of a file whose times go back, or, without the line index,
    // the count of the lines before the line found near the end. The time from the cancel to the
    // search's end is what the window waits.
    std::vector<double> stops;
    int finishedFirst = 0;
    for (int i = 0; i < 10; ++i) {
        DropFromCache(file);
        TReadControl control;
        std::atomic<bool> done{false};
        std::thread search([&] {
            const TReadControlScope scope(control);
            try {
                const TTypedTimeSeek seek = FindLineAtTypedTime(file, inputs.back(), std::nullopt,
                                                                &control.CancelledFlag());
                if (seek.Result.Found)
                    LineNumberAtOffset(file, nullptr, seek.Result.Offset, &control.CancelledFlag());
            } catch (const EReadCancelled&) {
            }
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 20 * i));
        finishedFirst += done ? 1 : 0;
        const auto cancelled = TClock::now();
        control.Cancel();
        search.join();
        stops.push_back(Milliseconds(TClock::now() - cancelled));
    }
    std::printf("Go to Time cancelled while it reads the file (cold cache, no index): "
                "stopped %.2f ms after the cancel at the median, %.2f ms at the slowest; %d of "
                "%zu had ended before it\n",
                Median(stops), *std::max_element(stops.begin(), stops.end()), finishedFirst,
                stops.size());

    // The plain reading of the middle time's second: grep to its first line.
    const std::int64_t middle = inputs[Spread / 2].Milliseconds;
    const std::string second = FormatLineTime(middle - middle % 1000, false);
    const TTempDir dir;
    const auto start = TClock::now();
    RunShellCommand("LC_ALL=C grep -n -m 1 -F " + ShellQuoted(second) + " " + ShellQuoted(file) +
                    " > " + ShellQuoted(dir.File("grep.out")));
    const double grep = Milliseconds(TClock::now() - start);
    const TRun ours = GoToTime(file, inputs[Spread / 2], index);
    std::printf("middle time %s: grep -n -m 1 %.0f ms (line %s), Go to Time %.2f ms (line %lld): "
                "%.5f x grep\n",
                second.c_str(), grep, ReadFileBytes(dir.File("grep.out")).substr(0, 12).c_str(),
                ours.Wall, static_cast<long long>(ours.Line), ours.Wall / grep);
    return 0;
}
