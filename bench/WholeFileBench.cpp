// The editor view over every line of a large log, offscreen, as "Whole File" shows it:
//   - the line index built by a scan of the file, beside `wc -l` on the same file;
//   - scroll steps (a line, a page, a wheel notch) at random places, each until the view and
//     its gutter are painted again: slowest and median;
//   - jumps: the thumb dragged to random places, Ctrl+End, Ctrl+Home, go to a random line
//     (centred and highlighted), each until painted: slowest and median, beside `tail -n 50`
//     and `sed -n 'N,+49p;...q'` on the same file;
//   - Go to Time, in a log whose times go forward: 20 times spread over the file, each found by
//     bisection and numbered through the index, then the view centred on its line and painted,
//     as the window does it (the search on its own thread): slowest and median;
//   - the peak memory of the process, and what the view's lines hold.
// Every figure is measured in the same run, on the file as the system caches it.
//
//   bench_whole_file FILE [--colours]
//
// FILE: a large log, e.g. made by `bench_make_log FILE 10737418240` (10 GiB). --colours: the
// view paints as "Whole File" does in the window, the default highlight rules over terminal
// colours and escape sequences hidden (compare a log from bench_make_coloured_log with the
// plain one it was made from).

#include "bench/UPeakMemory.h"
#include "doc/UWholeFileLines.h"
#include "text/UEscapeSequences.h"
#include "text/UHighlightRules.h"
#include "text/ULineIndex.h"
#include "text/ULineTime.h"
#include "text/UTimeSeek.h"
#include "ui/USynGutterOffsetLineNumber.h"
#include "ui/editor/UEditorView.h"
#include "ui/editor/UStyledCells.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// CPU time of this thread, in milliseconds: what a step costs whatever else runs on the machine.
double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Times a piece of work: wall time and this thread's CPU time.
struct TStopwatch {
    TClock::time_point Wall = TClock::now();
    double Cpu = ThreadCpuMilliseconds();
};

struct TTimes {
    std::vector<double> All;
    double SlowestCpu = 0;
    void Add(const TStopwatch& watch) {
        All.push_back(Milliseconds(watch.Wall));
        SlowestCpu = std::max(SlowestCpu, ThreadCpuMilliseconds() - watch.Cpu);
    }
    double Slowest() const { return All.empty() ? 0 : *std::max_element(All.begin(), All.end()); }
    double Median() { return Percentile(50); }
    double Percentile(int p) {
        std::sort(All.begin(), All.end());
        return All.empty() ? 0 : All[All.size() * static_cast<std::size_t>(p) / 100];
    }
    std::size_t Over(double ms) const {
        return static_cast<std::size_t>(
            std::count_if(All.begin(), All.end(), [ms](double t) { return t > ms; }));
    }
};

// Wall time of a shell command, in milliseconds.
double CommandMilliseconds(const std::string& command) {
    const auto start = TClock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return Milliseconds(start);
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool colours = argc == 3 && std::string(argv[2]) == "--colours";
    if (argc != 2 && !colours) {
        std::fprintf(stderr, "usage: %s FILE [--colours] (a large log, e.g. from bench_make_log)\n",
                     argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string file = Quoted(path);

    // The index, beside wc -l (both on the file as cached by the first of them).
    CommandMilliseconds("cat " + file + " > /dev/null");
    const double wcMs = CommandMilliseconds("wc -l " + file + " > /dev/null");
    auto start = TClock::now();
    const std::shared_ptr<const TLineIndex> index = TLineIndexScan::Build(path);
    const double indexMs = Milliseconds(start);
    std::printf("file: %s, %.2f GiB, %lld lines, longest line %lld bytes\n", path.c_str(),
                static_cast<double>(index->FileSize()) / (1 << 30),
                static_cast<long long>(index->LineCount()),
                static_cast<long long>(index->LongestLine()));
    std::printf("index scan: %.0f ms, wc -l: %.0f ms (%.2f x the time of wc -l); index %.1f "
                "KiB\n",
                indexMs, wcMs, indexMs / wcMs, static_cast<double>(index->MemoryBytes()) / 1024);
    const std::int64_t peakBeforeView = PeakResidentKiB();

    TIndexLineStarts starts(index);
    TWholeFileLines lines(path, starts);
    TEditorView view;
    view.Gutter().Parts().Create<TSynGutterOffsetLineNumber>();
    view.resize(952, 560);
    view.show();
    view.ShowSource(&lines);
    if (colours) {
        auto highlighter = std::make_shared<THighlighter>(
            DefaultHighlightRules(ToRgb(view.palette().color(QPalette::Base))));
        view.SetLineStyler([highlighter](std::string_view text, TLineStyle& style) {
            StyleColouredLine(*highlighter, text, style);
        });
        view.SetEscapesHidden(true);
        std::printf("painted with the default highlight rules and terminal colours\n");
    }
    QWidget* gutter = view.findChild<QWidget*>("gutter");
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "the view was not shown\n");
    // Rendered into a picture, so that every step is painted however the screen would merge
    // updates: an upper bound of the time to the screen.
    auto paint = [&] {
        view.viewport()->grab();
        gutter->grab();
    };
    paint();
    const std::int64_t count = view.LineCount();
    std::mt19937_64 random(20261216);
    auto randomLine = [&] { return static_cast<std::int64_t>(random() % count) + 1; };
    constexpr int Places = 200;

    // Scroll steps at random places: the place is set up (and read) first, the step timed.
    TTimes steps;
    const QPoint middle(100, 100);
    for (int i = 0; i < Places; ++i) {
        view.SetTopRow(TViewRow(randomLine() - 1));
        view.SetCaret({static_cast<std::size_t>(view.TopLine() - 1), 0});
        paint();
        auto timed = [&](const std::function<void()>& step) {
            const TStopwatch at;
            step();
            paint();
            steps.Add(at);
        };
        timed([&] { view.ExecuteCommand(TEditorCommand::ecScrollDown); });
        timed([&] { view.ExecuteCommand(TEditorCommand::ecPageDown); });
        timed([&] { view.ExecuteCommand(TEditorCommand::ecPageUp); });
        timed([&] {
            QWheelEvent wheel(middle, view.viewport()->mapToGlobal(middle), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(view.viewport(), &wheel);
        });
    }

    // Jumps to places not read before.
    TTimes drags, ends, gotos;
    QScrollBar* bar = view.verticalScrollBar();
    for (int i = 0; i < Places; ++i) {
        TStopwatch at;
        bar->setSliderPosition(static_cast<int>(random() % (bar->maximum() + 1)));
        paint();
        drags.Add(at);

        const std::int64_t line = randomLine();
        at = TStopwatch();
        view.CenterLine(line);
        view.SetHighlightedLine(line - 1);
        paint();
        gotos.Add(at);
    }
    for (int i = 0; i < 20; ++i) {
        TStopwatch at;
        view.ExecuteCommand(TEditorCommand::ecEditorBottom);
        paint();
        ends.Add(at);
        at = TStopwatch();
        view.ExecuteCommand(TEditorCommand::ecEditorTop);
        paint();
        ends.Add(at);
    }

    // Go to Time to the line painted, when the log's times go forward.
    TTimes times;
    const TLineTimeParser parser = TimeFormatOfFile(path);
    const std::optional<std::int64_t> first = FirstTimeOfFile(path, parser);
    const std::optional<std::int64_t> last = LastTimeOfFile(path, parser);
    bool timesGoBack = false;
    for (int i = 0; first && last && !timesGoBack && i < 20; ++i) {
        const TTimeInput input{TTimeInput::TKind::DateTime,
                               *first + (*last - *first) / 20 * i + (*last - *first) / 97 + 333};
        const TStopwatch at;
        std::int64_t line = 0;
        std::thread search([&] {
            const TTypedTimeSeek seek = FindLineAtTypedTime(path, input, std::nullopt);
            timesGoBack = seek.Result.TimesGoBack;
            if (seek.Result.Found)
                line = LineNumberAtOffset(path, index.get(), seek.Result.Offset);
        });
        search.join();
        if (timesGoBack || line <= 0)
            break;
        view.CenterLine(line);
        view.SetHighlightedLine(line - 1);
        paint();
        times.Add(at);
    }

    const double tailMs = CommandMilliseconds("tail -n 50 " + file + " > /dev/null");
    const std::int64_t sedLine = count / 2;
    const double sedMs =
        CommandMilliseconds("sed -n '" + std::to_string(sedLine) + ",+49p;" +
                            std::to_string(sedLine + 50) + "q' " + file + " > /dev/null");

    std::printf("scroll steps (line, page, wheel) at %d places: slowest %.2f ms (%.2f ms of CPU), "
                "99th percentile %.2f ms, median %.3f ms, %zu of %zu over 16 ms\n",
                Places, steps.Slowest(), steps.SlowestCpu, steps.Percentile(99), steps.Median(),
                steps.Over(16), steps.All.size());
    std::printf("thumb dragged to %d places: slowest %.2f ms (%.2f ms of CPU), median %.2f ms\n",
                Places, drags.Slowest(), drags.SlowestCpu, drags.Median());
    std::printf("go to %d random lines: slowest %.2f ms (%.2f ms of CPU), median %.2f ms; sed -n "
                "to the middle line: %.0f ms\n",
                Places, gotos.Slowest(), gotos.SlowestCpu, gotos.Median(), sedMs);
    std::printf("Ctrl+End / Ctrl+Home: slowest %.2f ms (%.2f ms of CPU), median %.2f ms; tail -n "
                "50: %.2f ms\n",
                ends.Slowest(), ends.SlowestCpu, ends.Median(), tailMs);
    if (!times.All.empty())
        std::printf("Go to Time, %zu times to the line painted: slowest %.2f ms (%.2f ms of CPU on "
                    "the view's thread), median %.2f ms\n",
                    times.All.size(), times.Slowest(), times.SlowestCpu, times.Median());
    else
        std::printf("Go to Time: not measured, the file's times %s\n",
                    timesGoBack ? "go back (a log from bench_make_log --rising-times has none that "
                                  "do)"
                                : "are not found");
    std::printf("peak memory: %.1f MiB (%.1f MiB before the view); lines held now %.1f MiB\n",
                static_cast<double>(PeakResidentKiB()) / 1024,
                static_cast<double>(peakBeforeView) / 1024,
                static_cast<double>(lines.HeldBytes()) / (1 << 20));
    view.ShowSource(nullptr);
    return 0;
}
