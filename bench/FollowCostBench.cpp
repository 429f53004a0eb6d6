// What following a large growing log costs: 1,000 lines a second appended to a copy of a log
// for 20 s while the window follows it, in each load type, beside `tail -n 0 -F` following
// the same file in the same run: processor time and bytes read (/proc/PID/io, rchar) of the
// window's process and of tail, against the bytes appended. Goals: at most 5 x tail's
// processor time, at most 2 x the bytes appended read.
//
//   bench_follow_cost FILE [SECONDS [LOAD_TYPES]]
//
// FILE is a large log (e.g. the 1.1 GiB one from bench_make_log); it is copied next to itself
// for each round, so it stays as it was. LOAD_TYPES picks rounds by the load types' digits
// (0 Begin To End, 1 End To Begin, 2 Whole File; default 012), so that a profiler can look at
// one.

#include "bench/UBenchWindowEnv.h"
#include "tests/support/UTestFiles.h"
#include "ui/UMainForm.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QMap>
#include <QPaintEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int LinesPerSecond = 1000;
constexpr int WritesPerSecond = 10;

double Seconds(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

/// Runs the event loop for the milliseconds given, asleep while nothing happens (a loop of
/// processEvents would spin and cost the processor time measured).
void Wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Processor time of this process so far (all its threads, also those that ended), in
/// seconds, to the nanosecond: a tick of /proc's user and system times is 10 ms, as much as
/// tail takes in a whole round.
double OwnProcessorSeconds() {
    timespec time{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

/// Processor time of a process of one thread (tail) so far, in seconds, from the scheduler's
/// count in nanoseconds.
double ProcessorSeconds(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long running = 0;
    schedstat >> running;
    return static_cast<double>(running) / 1e9;
}

/// Counts the paint events of each widget while installed, when BENCH_PAINTS is set: which
/// widgets a change repaints, and how often, printed after each round.
class TPaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            const QString name =
                QString("%1 %2 (%3)")
                    .arg(watched->metaObject()->className(), watched->objectName(),
                         watched->parent() ? watched->parent()->objectName() : QString());
            ++FCounts[name];
            const QRect painted = static_cast<QPaintEvent*>(event)->rect();
            FPixels[name] += static_cast<std::int64_t>(painted.width()) * painted.height();
        }
        return false;
    }
    void Print() const {
        for (auto count = FCounts.cbegin(); count != FCounts.cend(); ++count)
            std::printf("    %6d paints, %6.1f Mpixels of %s\n", count.value(),
                        static_cast<double>(FPixels.value(count.key())) / 1e6,
                        qPrintable(count.key()));
    }

private:
    QMap<QString, int> FCounts;
    QMap<QString, std::int64_t> FPixels;
};

struct TCost {
    double Processor = 0;
    std::int64_t Read = 0;
};

/// Follows copy in a window of the load type while lines are appended for `seconds`, tail
/// following the same file beside it; returns the window's and tail's costs and the bytes
/// appended.
void MeasureRound(const std::string& log, const std::string& copy, int loadType, double seconds) {
    fs::copy_file(log, copy, fs::copy_options::overwrite_existing);
    TMainForm form;
    form.show();
    QCoreApplication::processEvents();
    form.findChild<QComboBox*>("cbbLoadType")->setCurrentIndex(loadType);
    if (!form.IsFollowing())
        form.findChild<QAction*>("actFollow")->trigger();
    form.SetOpenFileChooser([copy](QWidget*) { return QString::fromStdString(copy); });
    form.actOpenExecute();
    // Settled: opened, counted exactly (the index made), nothing read any more.
    const auto opened = TClock::now();
    while ((form.IsLoading() || form.PanelText(0).contains("estimated") ||
            form.PanelText(0).contains("counting")) &&
           Seconds(opened) < 120)
        Wait(20);
    Wait(1000);

    const pid_t tail = fork();
    if (tail == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execlp("tail", "tail", "-n", "0", "-F", copy.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::usleep(300000);
    const double tailBefore = ProcessorSeconds(tail);
    const std::int64_t tailReadBefore = BytesReadByProcess(tail);
    const double selfBefore = OwnProcessorSeconds();
    const std::int64_t readBefore = BytesReadByThisProcess();

    TPaintCounter paints;
    if (std::getenv("BENCH_PAINTS"))
        qApp->installEventFilter(&paints);
    // Told, so that a profiler can be pointed at the process for the appending alone.
    std::fprintf(stderr, "appending to %s from now on\n", copy.c_str());
    const int handle = ::open(copy.c_str(), O_WRONLY | O_APPEND);
    std::int64_t appended = 0;
    int line = 0;
    const auto start = TClock::now();
    for (int write = 0; write < static_cast<int>(seconds * WritesPerSecond); ++write) {
        std::string bytes;
        for (int n = 0; n < LinesPerSecond / WritesPerSecond; ++n)
            bytes += "2027-01-02 12:00:00.000 INFO followed line " + std::to_string(++line) +
                     " of the bench, as a logger writes it\n";
        if (::write(handle, bytes.data(), bytes.size()) != std::ssize(bytes)) {
            std::perror(copy.c_str());
            std::exit(1);
        }
        appended += std::ssize(bytes);
        const double next = static_cast<double>(write + 1) / WritesPerSecond;
        if (Seconds(start) < next)
            Wait(static_cast<int>((next - Seconds(start)) * 1000) + 1);
    }
    ::close(handle);
    Wait(1000);

    const TCost window{OwnProcessorSeconds() - selfBefore, BytesReadByThisProcess() - readBefore};
    const TCost tailCost{ProcessorSeconds(tail) - tailBefore,
                         BytesReadByProcess(tail) - tailReadBefore};
    kill(tail, SIGTERM);
    waitpid(tail, nullptr, 0);
    static const char* names[] = {"Begin To End", "End To Begin", "Whole File"};
    std::printf("  %-13s processor %6.3f s = %5.1f x tail's %.3f s; read %8.1f MB = %6.2f x the "
                "%.1f MB appended (tail read %.1f MB)\n",
                names[loadType], window.Processor,
                tailCost.Processor > 0 ? window.Processor / tailCost.Processor : 0.0,
                tailCost.Processor, static_cast<double>(window.Read) / 1e6,
                static_cast<double>(window.Read) / static_cast<double>(appended),
                static_cast<double>(appended) / 1e6, static_cast<double>(tailCost.Read) / 1e6);
    qApp->removeEventFilter(&paints);
    paints.Print();
    std::fflush(stdout);
    form.close();
    fs::remove(copy);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [SECONDS [LOAD_TYPES]]\n", argv[0]);
        return 2;
    }
    const TTempDir config;
    UsePrivateWindowEnv(config);
    QApplication app(argc, argv);
    const std::string log = fs::absolute(argv[1]).string();
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
    const std::string copy = log + ".followed";
    std::printf("following %s (%.1f MB) while %d lines/s are appended for %.0f s:\n", log.c_str(),
                static_cast<double>(fs::file_size(log)) / 1e6, LinesPerSecond, seconds);
    const std::string loadTypes = argc > 3 ? argv[3] : "012";
    for (int loadType : {0, 1, 2})
        if (loadTypes.find(static_cast<char>('0' + loadType)) != std::string::npos)
            MeasureRound(log, copy, loadType, seconds);
    return 0;
}
