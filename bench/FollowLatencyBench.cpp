// Following a growing log: the time from a line written to the file to the window painted with
// it, for "End To Begin" in the editor view and in the memo and for "Whole File", on a 100 MiB
// log, beside `tail -n 0 -F` printing the same line, measured in the same run.
//
//   bench_follow_latency [FOLDER]
//
// FOLDER holds the generated log (default: $TMPDIR/quillory-bench); it is made on the first run
// and copied for each round of writes, so the kept one stays as it was.

#include "bench/UBenchWindowEnv.h"
#include "tests/support/UTestFiles.h"
#include "ui/UMainForm.h"
#include "ui/UMemoView.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr std::int64_t MiB = 1024 * 1024;
constexpr int Rounds = 20;
constexpr double TimeOutSeconds = 5;

double Seconds(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

/// Appends a line the way a logging process does: one write to a file opened for appending.
void AppendLine(const std::string& path, const std::string& line) {
    const int handle = ::open(path.c_str(), O_WRONLY | O_APPEND);
    const std::string bytes = line + "\n";
    if (handle < 0 || ::write(handle, bytes.data(), bytes.size()) != std::ssize(bytes)) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(handle);
}

struct TLatencies {
    std::vector<double> All;
    double Median() {
        std::sort(All.begin(), All.end());
        return All.empty() ? 0 : All[All.size() / 2];
    }
    double Max() const { return All.empty() ? 0 : *std::max_element(All.begin(), All.end()); }
};

void Report(const char* what, TLatencies& latencies, double baseline) {
    std::printf("  %-36s median %6.1f ms  slowest %6.1f ms  (goal < 500 ms)", what,
                latencies.Median() * 1000, latencies.Max() * 1000);
    if (baseline > 0)
        std::printf("  %.1f x the median of tail -F", latencies.Median() / baseline);
    std::printf("\n");
}

std::string LastShownLine(TMainForm& form, bool memo) {
    if (memo) {
        const auto* view = form.findChild<TMemoView*>("memView");
        const std::size_t count = view->Lines().Count();
        return count == 0 ? std::string() : view->LineText(count - 1).toStdString();
    }
    const auto* view = form.findChild<TEditorView*>("edtView");
    const std::size_t count = view->Source().Count();
    return count == 0 ? std::string() : std::string(view->Source().Line(count - 1));
}

/// Latencies of one load type and view: the window follows a copy of the log, a line is
/// appended, and the clock stops once the line is in the view and the window is painted.
TLatencies MeasureWindow(const std::string& log, const std::string& copy, int loadType,
                         bool wordWrap) {
    fs::copy_file(log, copy, fs::copy_options::overwrite_existing);
    TMainForm form;
    form.show();
    QCoreApplication::processEvents();
    if (form.findChild<QAction*>("mniWordWrap")->isChecked() != wordWrap)
        form.mniWordWrapClick();
    form.findChild<QComboBox*>("cbbLoadType")->setCurrentIndex(loadType);
    if (!form.IsFollowing()) // the window remembers following from the last one
        form.findChild<QAction*>("actFollow")->trigger();
    form.SetOpenFileChooser([copy](QWidget*) { return QString::fromStdString(copy); });
    form.actOpenExecute();
    // Whole File: until the index is complete, the last line is not there yet.
    const auto ready = TClock::now();
    while (LastShownLine(form, wordWrap).rfind("line ", 0) != 0 && Seconds(ready) < 60)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    TLatencies latencies;
    for (int round = 0; round < Rounds; ++round) {
        const std::string line = "followed line " + std::to_string(round);
        const auto start = TClock::now();
        AppendLine(copy, line);
        while (LastShownLine(form, wordWrap) != line && Seconds(start) < TimeOutSeconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        form.repaint();
        latencies.All.push_back(Seconds(start));
        // Writers pause between lines; a line each 100 ms or so.
        const auto pause = TClock::now();
        while (Seconds(pause) < 0.1)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    form.close();
    fs::remove(copy);
    return latencies;
}

/// The same through `tail -n 0 -F`: from the write to tail printing the line.
TLatencies MeasureTail(const std::string& log, const std::string& copy) {
    fs::copy_file(log, copy, fs::copy_options::overwrite_existing);
    const std::string command = "exec tail -n 0 -F " + ShellQuoted(copy);
    FILE* tail = ::popen(command.c_str(), "r");
    if (!tail) {
        std::perror("tail");
        std::exit(1);
    }
    ::usleep(300000); // tail has opened the file and watches it
    TLatencies latencies;
    char buffer[4096];
    for (int round = 0; round < Rounds; ++round) {
        const std::string line = "followed line " + std::to_string(round);
        const auto start = TClock::now();
        AppendLine(copy, line);
        while (std::fgets(buffer, sizeof buffer, tail) && std::string(buffer) != line + "\n") {
        }
        latencies.All.push_back(Seconds(start));
        ::usleep(100000);
    }
    ::pclose(tail);
    fs::remove(copy);
    return latencies;
}

} // namespace

int main(int argc, char** argv) {
    const TTempDir config;
    UsePrivateWindowEnv(config);
    QApplication app(argc, argv);

    const fs::path folder =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "quillory-bench";
    fs::create_directories(folder);
    const std::string log = (folder / "follow-100m.log").string();
    if (!fs::exists(log)) {
        std::printf("making %s ...\n", log.c_str());
        WriteLogLikeFile(log, 100 * MiB);
    }
    const std::string copy = (folder / "follow-copy.log").string();

    std::printf("follow latency, %d lines written 100 ms apart to a 100 MiB log:\n", Rounds);
    TLatencies tail = MeasureTail(log, copy);
    const double baseline = tail.Median();
    Report("tail -n 0 -F", tail, 0);
    TLatencies editor = MeasureWindow(log, copy, 1, false);
    Report("End To Begin, editor view", editor, baseline);
    TLatencies memo = MeasureWindow(log, copy, 1, true);
    Report("End To Begin, memo", memo, baseline);
    TLatencies whole = MeasureWindow(log, copy, 2, false);
    Report("Whole File", whole, baseline);
    return 0;
}
