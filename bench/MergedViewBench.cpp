// The merged view of many large logs with kept line indexes, as the window makes it: the
// documents are indexed first (from the kept indexes after the first run), then timed are the
// first screen of merged rows (the source made, its first rows read), the whole order computed
// on the runner, and Go to Time to places spread over the rows (the row of the time by
// bisection in each file, then a screen of rows read there), each checked against the times of
// the rows around it, both while the order is computed (the rows there shown at once, and
// checked against the whole order once it is done) and after; the peak memory of the process
// at the end, and the order's own.
//
//   bench_merged_view FILE [COPIES] [WORK_DIR]
//     FILE: a log whose times only rise (bench_make_log FILE 1181116006 --rising-times);
//     COPIES (default 10) hard links of it in WORK_DIR (default $TMPDIR/quillory-merge-bench)
//     are merged as different files: every time is in each of them, so every run of the order
//     is one line long, its worst case.
// Goals: first screen < 300 ms, Go to Time < 100 ms, peak memory < 300 MiB.

#include "UPeakMemory.h"
#include "doc/UDocument.h"
#include "doc/UMergedLines.h"
#include "text/ULineTime.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

constexpr std::size_t ScreenRows = 60;

// Reads a screen of rows from row on, as a paint does; the bytes read, so nothing is left out.
std::size_t ReadScreen(const TMergedLines& merged, std::size_t row) {
    std::size_t bytes = 0;
    for (std::size_t i = row; i < row + ScreenRows && i < merged.Count(); ++i)
        bytes += merged.Line(i).size();
    return bytes;
}

void Wait(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [COPIES] [WORK_DIR]\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const int copies = argc > 2 ? std::atoi(argv[2]) : 10;
    const char* tmp = std::getenv("TMPDIR");
    const std::string work =
        argc > 3 ? argv[3] : std::string(tmp ? tmp : "/tmp") + "/quillory-merge-bench";
    std::filesystem::create_directories(work);
    std::vector<std::string> paths;
    for (int i = 0; i < copies; ++i) {
        paths.push_back(work + "/copy-" + std::to_string(i) + ".log");
        if (!std::filesystem::exists(paths.back()))
            std::filesystem::create_hard_link(file, paths.back());
    }

    std::vector<std::unique_ptr<TDocument>> documents;
    std::vector<TDocument*> merging;
    const auto indexStart = TClock::now();
    for (const std::string& path : paths) {
        documents.push_back(std::make_unique<TDocument>(path));
        documents.back()->EnsureIndex();
        merging.push_back(documents.back().get());
    }
    for (TDocument* document : merging)
        Wait([&] { return document->CurrentIndex() != nullptr; });
    std::printf("indexes of %d files ready in %.0f ms (kept ones after the first run)\n", copies,
                Milliseconds(TClock::now() - indexStart));
    const std::int64_t beforeKiB = PeakResidentKiB();

    const auto start = TClock::now();
    TMergedLines merged(merging);
    const std::size_t firstBytes = ReadScreen(merged, 0);
    const double firstScreen = Milliseconds(TClock::now() - start);
    std::printf("first screen: %.1f ms (%zu rows, %zu bytes)   goal < 300 ms\n", firstScreen,
                ScreenRows, firstBytes);

    bool finished = false;
    QObject::connect(&merged, &TMergedLines::Finished, [&] { finished = true; });
    const auto orderStart = TClock::now();
    merged.Start();

    // Go to Time while the order is computed: places the merge has not got to, shown at once
    // from a stretch of rows there; the rows kept to be checked once the order is whole.
    const TLineTimeParser parser =
        TLineTimeParser::Recognise(std::vector<std::string_view>{merged.Line(0)}, 0);
    const std::int64_t first = parser.TimeOfLine(merged.Line(0)).value_or(0);
    const std::int64_t last = merging[0]->CurrentIndex()->Timeline()->MaxTime();
    struct TShown {
        std::int64_t Target, Row;
        std::string Text;
    };
    std::vector<TShown> shownEarly;
    double slowestEarly = 0;
    for (const int tenth : {9, 5, 7}) {
        const std::int64_t target = first + (last - first) / 10 * tenth + 3;
        const std::int64_t before = merged.RowsFromStart();
        const auto seekStart = TClock::now();
        const std::int64_t row = merged.ShowRowAtTime(target);
        ReadScreen(merged, static_cast<std::size_t>(row));
        const double took = Milliseconds(TClock::now() - seekStart);
        slowestEarly = std::max(slowestEarly, took);
        shownEarly.push_back(
            {target, row, std::string(merged.Line(static_cast<std::size_t>(row)))});
        std::printf("go to %s while merging (%lld rows from the start): row %lld %s in %.1f ms\n",
                    FormatLineTime(target, false).c_str(), static_cast<long long>(before),
                    static_cast<long long>(row), merged.RowShown(row) ? "shown" : "NOT SHOWN",
                    took);
    }
    std::printf("go to time while merging: slowest %.1f ms   goal < 100 ms\n", slowestEarly);
    Wait([&] { return finished; });
    std::printf(
        "whole order: %zu rows in %.1f s, %.1f MiB%s\n", merged.Count(),
        Milliseconds(TClock::now() - orderStart) / 1000, merged.OrderBytes() / 1048576.0,
        merged.Failure().isEmpty() ? "" : (" FAILED: " + merged.Failure().toStdString()).c_str());

    // The rows shown early are those of the whole order, at the same numbers.
    bool right = true;
    for (const TShown& shown : shownEarly)
        right = right && merged.RowAtTime(shown.Target) == shown.Row &&
                merged.Line(static_cast<std::size_t>(shown.Row)) == shown.Text;
    std::printf("rows shown while merging: %s\n", right ? "right" : "WRONG");

    // Times spread over the file's, read from the rows.
    double slowest = 0;
    for (int step = 1; step <= 9; ++step) {
        const std::int64_t target = first + (last - first) / 10 * step + 3;
        const auto seekStart = TClock::now();
        const std::int64_t row = merged.RowAtTime(target);
        ReadScreen(merged, static_cast<std::size_t>(row));
        const double took = Milliseconds(TClock::now() - seekStart);
        slowest = std::max(slowest, took);
        const auto at = parser.TimeOfLine(merged.Line(static_cast<std::size_t>(row)));
        const auto before = parser.TimeOfLine(merged.Line(static_cast<std::size_t>(row - 1)));
        right = right && at && before && *at >= target && *before < target;
        std::printf("go to %s: row %lld in %.1f ms\n", FormatLineTime(target, false).c_str(),
                    static_cast<long long>(row), took);
    }
    std::printf("go to time: slowest %.1f ms   goal < 100 ms; rows %s\n", slowest,
                right ? "right" : "WRONG");
    std::printf("peak memory: %.1f MiB (%.1f MiB before the merge)   goal < 300 MiB\n",
                PeakResidentKiB() / 1024.0, beforeKiB / 1024.0);
    return right && merged.Failure().isEmpty() ? 0 : 1;
}
