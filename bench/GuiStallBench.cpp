// How long the window stops answering while it reads: the main window offscreen, as the
// program runs it (reads left to the background after 100 ms), a timer ticking every 2 ms on
// the GUI thread; the longest gap between two ticks is the longest the window was frozen.
// Each step runs until its read is shown and the window painted; beside it, `cat FILE >
// /dev/null` of the same log in the same run, for the time the reading itself takes.
//
//   bench_gui_stall [FOLDER]
//
// FOLDER holds the generated 1 GiB log (default: $TMPDIR/quillory-bench); it is made on the
// first run and reused after that.

#include "tests/support/UTestFiles.h"
#include "ui/UMainForm.h"
#include "ui/USpinEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <time.h>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr std::int64_t MiB = 1024 * 1024;

double Seconds(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

struct TStall {
    double Total = 0;      // seconds from the action to the window shown
    double Longest = 0;    // seconds of the longest gap between two ticks, wall time
    double LongestCpu = 0; // the most processor time the GUI thread spent between two ticks
};

// Processor time of the calling thread, in seconds: unlike wall time, not stretched when other
// programs share the processors.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the action from the event loop and waits until the window has no read under way.
TStall Measure(TMainForm& form, const std::function<void()>& action) {
    TStall stall;
    QElapsedTimer sinceTick;
    double cpuAtTick = ThreadCpuSeconds();
    auto tick = [&] {
        stall.Longest = std::max(stall.Longest, sinceTick.nsecsElapsed() / 1e9);
        stall.LongestCpu = std::max(stall.LongestCpu, ThreadCpuSeconds() - cpuAtTick);
        sinceTick.restart();
        cpuAtTick = ThreadCpuSeconds();
    };
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    const auto start = TClock::now();
    sinceTick.start();
    ticker.start();
    QTimer::singleShot(0, [&] {
        tick();
        action();
        tick();
    });
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (Seconds(start) < 0.01 || form.IsLoading());
    form.repaint();
    tick();
    stall.Total = Seconds(start);
    return stall;
}

void Report(const char* what, const TStall& stall) {
    std::printf("  %-44s %7.3f s to shown; longest stall %6.1f ms wall, %6.1f ms of the GUI "
                "thread's processor time%s\n",
                what, stall.Total, stall.Longest * 1000, stall.LongestCpu * 1000,
                stall.LongestCpu < 0.1 ? "" : "  (goal < 100 ms)");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path folder =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "quillory-bench";
    fs::create_directories(folder);
    const std::string log = (folder / "log-1GiB.txt").string();
    if (!fs::exists(log)) {
        std::printf("making %s\n", log.c_str());
        WriteLogLikeFile(log, 1024 * MiB);
    }
    const std::string config = (folder / "gui-stall-config").string();
    fs::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", config.c_str(), 1);
    setenv("QUILLORY_SITE_URL", "http://127.0.0.1:9", 1); // the update check fails at once
    QApplication app(argc, argv);

    const auto catStart = TClock::now();
    if (std::system(("cat '" + log + "' > /dev/null").c_str()) != 0)
        return 1;
    std::printf("cat of the 1 GiB log (cached): %.3f s\n", Seconds(catStart));

    TMainForm form;
    form.resize(1000, 700);
    form.show();
    QApplication::processEvents();
    auto* loadType = form.findChild<QComboBox*>("cbbLoadType");
    auto* bufferSize = form.findChild<QComboBox*>("cbbBufferSize");
    auto* showLines = form.findChild<TSpinEdit*>("edtShowLines");
    auto* wordWrap = form.findChild<QAction*>("mniWordWrap");
    auto setWrap = [&](bool on) {
        if (wordWrap->isChecked() != on)
            form.mniWordWrapClick();
        QApplication::processEvents();
    };
    loadType->setCurrentIndex(0);

    // A name of its own each time, so that the count cache has not counted it.
    int opens = 0;
    auto openFresh = [&] {
        const std::string link =
            (folder / ("gui-stall-" + std::to_string(++opens) + ".txt")).string();
        fs::remove(link);
        fs::create_symlink(log, link);
        form.SetOpenFileChooser([link](QWidget*) { return QString::fromStdString(link); });
        form.actOpenExecute();
    };
    std::printf("main window, 1 GiB log (cached):\n");
    for (const bool wrap : {false, true}) {
        setWrap(wrap);
        const char* view = wrap ? "memo" : "editor view";
        char what[128];
        loadType->setCurrentIndex(0);
        std::snprintf(what, sizeof what, "open (count of 256 MiB), %s", view);
        Report(what, Measure(form, openFresh));
        showLines->SetValue(1000000);
        std::snprintf(what, sizeof what, "Begin To End, 1,000,000 lines, %s", view);
        Report(what, Measure(form, [&] { form.btnApplyClick(); }));
        loadType->setCurrentIndex(1);
        bufferSize->setCurrentIndex(2); // 100M
        showLines->SetValue(1000000);
        std::snprintf(what, sizeof what, "End To Begin, 100 MiB tail, %s", view);
        Report(what, Measure(form, [&] { form.btnApplyClick(); }));
    }
    for (int i = 1; i <= opens; ++i)
        fs::remove(folder / ("gui-stall-" + std::to_string(i) + ".txt"));
    return 0;
}
