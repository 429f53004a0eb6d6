// How long a view waits for the text of a compressed file, read as a view reads it (pages of
// 64 KiB through TReadOnlyFile, after the seek index is made): scrolling down page by page,
// scrolling up page by page, and jumps to random places, each read after a pause as a key held
// down gives them (BENCH_PAUSE_MS, default 30). Prints the mean, the 99th percentile and the
// slowest read of each, and the peak resident memory.
//   build/bench/bench_compressed_reads FILE.xz [PAGES]
// PAGES (default 400) reads of each kind.
#include "bench/UPeakMemory.h"
#include "text/UFileAccess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr std::size_t PageSize = 64 * 1024;

struct TRun {
    const char* Name;
    std::vector<double> Waits; // ms
};

void Print(TRun& run) {
    std::sort(run.Waits.begin(), run.Waits.end());
    double sum = 0;
    for (const double wait : run.Waits)
        sum += wait;
    const std::size_t n = run.Waits.size();
    std::printf("%-28s mean %8.3f ms   p99 %8.3f ms   slowest %8.3f ms   (%zu reads)\n", run.Name,
                sum / static_cast<double>(n), run.Waits[std::min(n - 1, n * 99 / 100)],
                run.Waits.back(), n);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [PAGES]\n", argv[0]);
        return 2;
    }
    const int pages = argc > 2 ? std::atoi(argv[2]) : 400;
    const char* pauseText = std::getenv("BENCH_PAUSE_MS");
    const auto pause = std::chrono::milliseconds(pauseText ? std::atoi(pauseText) : 30);

    const auto opening = TClock::now();
    const TReadOnlyFile file(argv[1]);
    std::printf("opened (seek index made or read) in %.3f s, %lld bytes of text\n",
                std::chrono::duration<double>(TClock::now() - opening).count(),
                static_cast<long long>(file.Size()));
    std::vector<char> page(PageSize);
    const auto read = [&](std::int64_t offset, TRun& run) {
        std::this_thread::sleep_for(pause);
        const auto start = TClock::now();
        file.ReadAt(offset, page.data(), page.size());
        run.Waits.push_back(
            std::chrono::duration<double, std::milli>(TClock::now() - start).count());
        if (std::getenv("BENCH_SLOW") && run.Waits.back() > 10)
            std::fprintf(stderr, "%s: %.1f ms at %lld\n", run.Name, run.Waits.back(),
                         static_cast<long long>(offset));
    };
    const std::int64_t size = file.Size();
    const auto pageBytes = static_cast<std::int64_t>(PageSize);
    std::mt19937_64 random(25);

    // Each walk starts at a random place, as after a jump; the jump's own read is not counted.
    TRun down{"scroll down, page by page", {}};
    TRun up{"scroll up, page by page", {}};
    TRun jumps{"jumps to random places", {}};
    TRun ignored{"", {}};
    for (int walk = 0; walk < 4; ++walk) {
        std::int64_t at =
            static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(size / 2));
        read(at, ignored);
        for (int i = 0; i < pages / 4 && at + pageBytes < size; ++i)
            read(at += pageBytes, down);
        at = size / 2 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(size / 2));
        read(at, ignored);
        for (int i = 0; i < pages / 4 && at >= pageBytes; ++i)
            read(at -= pageBytes, up);
    }
    for (int i = 0; i < pages / 4; ++i)
        read(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(size)), jumps);
    Print(down);
    Print(up);
    Print(jumps);
    std::printf("peak memory %.1f MiB\n", static_cast<double>(PeakResidentKiB()) / 1024);
    return 0;
}
