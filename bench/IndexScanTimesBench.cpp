// The line index scan with the lines' times and levels counted (the timeline) beside the same
// scan without them, on the same cached file in the same run, taken in turn: wall and
// processor time (all the scan's threads), best and median of the rounds, and their ratios.
// With a second file, the index kept with its timeline for it: its size in bytes, and the
// scan that made it.
//
//   bench_index_scan_times LOG [ROUNDS [BIG_LOG]]
//
// LOG: e.g. the 1.1 GiB log; ROUNDS: rounds of both scans (default 7); BIG_LOG: e.g. a 10 GiB
// log from `bench_make_log FILE 10737418240`, indexed once into a fresh folder.
#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Processor time of the process so far (user and system, every thread), in milliseconds.
double ProcessCpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct TRun {
    double Wall = 0;
    double Cpu = 0;
};

TRun Scan(const std::string& path, bool times, std::shared_ptr<const TLineIndexStore> store,
          std::shared_ptr<const TLineIndex>* index = nullptr) {
    const auto wall = TClock::now();
    const double cpu = ProcessCpuMilliseconds();
    auto made = TLineIndexScan::Build(path, 0, std::move(store), times);
    TRun run{std::chrono::duration<double, std::milli>(TClock::now() - wall).count(),
             ProcessCpuMilliseconds() - cpu};
    if (index)
        *index = std::move(made);
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Best(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LOG [ROUNDS [BIG_LOG]]\n", argv[0]);
        return 2;
    }
    const std::string log = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::shared_ptr<const TLineIndex> plainIndex, timedIndex;
    Scan(log, false, nullptr, &plainIndex); // the file into the page cache
    std::vector<double> plainWall, plainCpu, timedWall, timedCpu;
    for (int round = 0; round < rounds; ++round) {
        const TRun plain = Scan(log, false, nullptr);
        const TRun timed = Scan(log, true, nullptr, &timedIndex);
        plainWall.push_back(plain.Wall);
        plainCpu.push_back(plain.Cpu);
        timedWall.push_back(timed.Wall);
        timedCpu.push_back(timed.Cpu);
    }
    if (timedIndex->LineCount() != plainIndex->LineCount() ||
        timedIndex->Timeline()->Lines() > timedIndex->LineCount()) {
        std::fprintf(stderr, "the scans disagree\n");
        return 1;
    }
    std::printf("%s: %lld lines, %lld counted over time in %zu buckets of %lld ms (%s)\n",
                log.c_str(), static_cast<long long>(plainIndex->LineCount()),
                static_cast<long long>(timedIndex->Timeline()->Lines()),
                timedIndex->Timeline()->BucketCount(),
                static_cast<long long>(timedIndex->Timeline()->BucketWidth()),
                std::string(TimeFormatName(timedIndex->TimeFormat())).c_str());
    std::printf("%d rounds in turn       best wall  median wall  best cpu  median cpu (ms)\n",
                rounds);
    std::printf("scan without times  %11.1f %12.1f %9.1f %11.1f\n", Best(plainWall),
                Median(plainWall), Best(plainCpu), Median(plainCpu));
    std::printf("scan with times     %11.1f %12.1f %9.1f %11.1f\n", Best(timedWall),
                Median(timedWall), Best(timedCpu), Median(timedCpu));
    std::printf("ratio               %11.2f %12.2f %9.2f %11.2f   (goal: <= 1.3)\n",
                Best(timedWall) / Best(plainWall), Median(timedWall) / Median(plainWall),
                Best(timedCpu) / Best(plainCpu), Median(timedCpu) / Median(plainCpu));

    if (argc > 3) {
        const std::string big = argv[3];
        const std::string folder =
            (std::filesystem::temp_directory_path() / "bench_index_scan_times").string();
        std::filesystem::remove_all(folder);
        auto store = std::make_shared<const TLineIndexStore>(folder);
        std::shared_ptr<const TLineIndex> index;
        const TRun run = Scan(big, true, store, &index);
        const auto size = std::filesystem::file_size(store->PathFor(big));
        std::printf("%s: %lld lines, %zu checkpoints; kept index with its timeline %llu bytes "
                    "(%.2f MiB, goal < 2 MiB); made in %.1f s wall, %.1f s cpu\n",
                    big.c_str(), static_cast<long long>(index->LineCount()),
                    index->Checkpoints().size(), static_cast<unsigned long long>(size),
                    static_cast<double>(size) / 1048576.0, run.Wall / 1e3, run.Cpu / 1e3);
        std::filesystem::remove_all(folder);
    }
    return 0;
}
