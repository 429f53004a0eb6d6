// The filter's scan of a whole log (as the viewer runs it: pieces on up to four threads) beside
// GNU grep giving the same lines, measured in one run: one Hide rule against grep -n -v, three
// Show rules against grep -n -e A -e B -e C (grep's output written to a file: to /dev/null it
// stops at the first match). Wall and processor time, and the set's memory. Goal: at most
// 0.6 x grep's time.
//
//   bench_filter_scan FILE (a large log, e.g. the 1.1 GiB one from bench_make_log)

#include "tests/support/UTestFiles.h"
#include "text/UFilterScan.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using TClock = std::chrono::steady_clock;

struct TTimes {
    double Wall = 0;
    double Processor = 0;
};

double SelfProcessor() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ChildrenProcessor() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

TTimes Grep(const std::string& options, const std::string& file, const std::string& out) {
    const double before = ChildrenProcessor();
    const auto start = TClock::now();
    RunShellCommand("LC_ALL=C.UTF-8 grep -n " + options + " " + ShellQuoted(file) + " > " +
                    ShellQuoted(out));
    return {std::chrono::duration<double>(TClock::now() - start).count(),
            ChildrenProcessor() - before};
}

TTimes Scan(const std::string& file, const TFilterRules& rules, std::int64_t& shown,
            std::size_t& memory) {
    const double before = SelfProcessor();
    const auto start = TClock::now();
    TFilterScan scan(file, rules);
    scan.Run();
    const TLineSet set = scan.Snapshot();
    shown = set.Size();
    memory = set.MemoryBytes();
    return {std::chrono::duration<double>(TClock::now() - start).count(),
            SelfProcessor() - before};
}

void Report(const char* what, const TTimes& ours, const TTimes& grep, std::int64_t shown,
            std::size_t memory) {
    std::printf("%-34s %10lld lines shown; scan %.2f s (CPU %.2f s), grep %.2f s (CPU %.2f s): "
                "%.2f x grep's time; set %.1f MiB\n",
                what, static_cast<long long>(shown), ours.Wall, ours.Processor, grep.Wall,
                grep.Processor, ours.Wall / grep.Wall, static_cast<double>(memory) / 1048576.0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const TTempDir dir;
    const std::string out = dir.File("grep.out");
    RunShellCommand("cat " + ShellQuoted(file) + " > /dev/null"); // in the page cache
    std::int64_t shown = 0;
    std::size_t memory = 0;

    TFilterRules hide;
    hide.Rules = {{{"INFO"}, TFilterKind::Hide, true}};
    const TTimes hideScan = Scan(file, hide, shown, memory);
    Report("Hide INFO / grep -n -v", hideScan, Grep("-v -F -e INFO", file, out), shown, memory);

    TFilterRules show;
    show.Rules = {{{"ERROR"}, TFilterKind::Show, true},
                  {{"timeout"}, TFilterKind::Show, true},
                  {{"cache miss"}, TFilterKind::Show, true}};
    const TTimes showScan = Scan(file, show, shown, memory);
    Report("3 Show rules / grep -n -e -e -e", showScan,
           Grep("-F -e ERROR -e timeout -e 'cache miss'", file, out), shown, memory);
    return 0;
}
