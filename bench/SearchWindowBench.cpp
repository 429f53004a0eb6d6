// Search in the main window, offscreen, on the cached 1.1 GiB log that bench/grep_vs_grep.sh
// makes (FOLDER/log-1GiB.txt):
//   - "Find All" of a literal on a fifth of the lines: from the request to the first row on
//     screen in the results pane, the frames in which the list then showed blank while it grew,
//     to the end of the search, and the memory it takes beyond
//     the window's (peak resident memory before and after), beside grep -n on the same file;
//   - "Find Next" of a line near the end of the file: from the request to the match shown;
//   - Find Next and Find Previous of that literal with the caret on line 10,000,000: read from
//     the file's start (no line index) and begun at the line index's line start before the
//     caret, the best of three runs each.
//
//   bench_search_window [FOLDER]
#include "bench/UBenchTiming.h"
#include "bench/UPeakMemory.h"
#include "tests/support/UShownPixels.h"
#include "text/UFindMatch.h"
#include "text/ULineIndex.h"
#include "ui/UMainForm.h"
#include "ui/USearchResultsPane.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QScreen>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

double ShellMilliseconds(const std::string& command) {
    const TClock::time_point start = TClock::now();
    if (std::system(command.c_str()) == -1)
        return -1;
    return Milliseconds(start);
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder =
        argc > 1 ? argv[1]
                 : std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                       "/quillory-bench";
    const std::string log = folder + "/log-1GiB.txt";
    if (!std::filesystem::exists(log)) {
        std::fprintf(stderr, "no %s: run bench/grep_vs_grep.sh first, which makes it\n",
                     log.c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string config = std::filesystem::temp_directory_path() / "quillory-bench-config";
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("QUILLORY_SITE_URL", "http://127.0.0.1:9", 1); // the update check fails at once
    QApplication app(argc, argv);

    TMainForm form;
    form.SetLoadWaitLimit(std::chrono::minutes(10)); // the open is timed to its end
    form.show();
    form.SetOpenFileChooser([&](QWidget*) { return QString::fromStdString(log); });
    form.actOpenExecute();
    QApplication::processEvents();
    const std::int64_t windowPeak = PeakResidentKiB();

    auto* pattern = form.findChild<QComboBox*>("cbbFindText");
    auto* pane = form.findChild<TSearchResultsPane*>("pnlResults");
    auto* list = form.findChild<QListView*>("lstResults");
    pattern->setEditText("13:2");
    const TClock::time_point start = TClock::now();
    form.actFindAllExecute();
    auto listShown = [list] { return ShowsInk(*list->viewport()); };
    RunUntil([&] { return list->model()->rowCount() > 0 && listShown(); });
    const double firstRow = Milliseconds(start);
    // Blank frames after the first rows: the list flickering while it grows.
    int samples = 0;
    int blank = 0;
    while (pane->IsSearching()) {
        const TClock::time_point sampled = TClock::now();
        RunUntil([&] { return Milliseconds(sampled) >= 16 || !pane->IsSearching(); });
        ++samples;
        blank += !listShown();
    }
    const double allRows = Milliseconds(start);
    const std::int64_t searchPeak = PeakResidentKiB();
    // Into a file: grep stops at the first match when it writes to /dev/null.
    const std::string out = folder + "/search-window-grep.txt";
    const double grep =
        ShellMilliseconds("LC_ALL=C.UTF-8 grep -n -F 13:2 '" + log + "' > '" + out + "'");

    std::printf("Find All \"13:2\": %s\n", pane->HeaderText().toUtf8().constData());
    std::printf("  first row on screen %.0f ms (goal < 100 ms); the list blank in %d of %d "
                "frames after it (goal 0); whole search %.0f ms beside grep -n %.0f ms (ratio "
                "%.2f)\n",
                firstRow, blank, samples, allRows, grep, allRows / grep);
    std::printf("  peak memory %.1f MiB with the window, %.1f MiB after the search: %.1f MiB "
                "for the search (goal < 100 MiB)\n",
                windowPeak / 1024.0, searchPeak / 1024.0, (searchPeak - windowPeak) / 1024.0);

    pattern->setEditText("#10000000 ");
    auto* note = form.findChild<QLabel*>("lblFindNote");
    const TClock::time_point next = TClock::now();
    form.actFindNextExecute();
    RunUntil([&] { return !note->text().startsWith("Searching"); });
    std::printf("Find Next \"#10000000 \" (line 10,000,000) to the match shown: %.0f ms\n",
                Milliseconds(next));

    const std::shared_ptr<const TLineIndex> index = TLineIndexScan::Build(log);
    const TKnownLineStarts starts(index, log);
    TSearchRequest request;
    request.Pattern = "13:2";
    const TSearchPattern common(request);
    const TTextPlace caret{10000000, 0};
    auto best = [&](bool forward, const TKnownLineStarts& from) {
        double fastest = 1e300;
        for (int run = 0; run < 3; ++run) {
            const TClock::time_point begun = TClock::now();
            const auto found = forward ? FindNextMatch(log, common, caret, nullptr, from)
                                       : FindPreviousMatch(log, common, caret, nullptr, from);
            fastest = std::min(fastest, Milliseconds(begun));
            if (!found)
                std::printf("  no match!\n");
        }
        return fastest;
    };
    for (const bool forward : {true, false}) {
        const double whole = best(forward, {});
        const double near = best(forward, starts);
        std::printf("%s \"13:2\" from line 10,000,000: %.1f ms from the file's start, %.1f ms "
                    "from the line index (%.0f times faster)\n",
                    forward ? "Find Next" : "Find Previous", whole, near, whole / near);
    }
    return 0;
}
