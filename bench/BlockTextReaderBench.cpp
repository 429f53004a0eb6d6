// Reads every line of large log-like files with TBlockTextReader and sets the throughput
// beside `wc -l` on the same cached file, measured in the same run; then shows the peak
// memory of reading files of 256 MiB, 1 GiB and a 4 GiB file without any line break.
//
//   bench_block_text_reader [FOLDER]
//
// FOLDER holds the generated files (default: $TMPDIR/quillory-bench); they are made on the
// first run and reused after that.

#include "bench/UPeakMemory.h"
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr std::int64_t MiB = 1024 * 1024;
constexpr int Rounds = 5;

struct TReadResult {
    std::int64_t Lines = 0;
    std::int64_t Bytes = 0; // bytes of text handed out, terminators not included
};

// Hands out every line; copied says whether each is taken as a std::string (CurrentLine) or
// looked at where it is (CurrentLineView). Both read the first byte of every line.
TReadResult ReadAllLines(const std::string& path, bool copied) {
    TBlockTextReader reader;
    reader.Open(path);
    reader.Rewind();
    TReadResult result;
    while (reader.HasNextLine()) {
        reader.NextLine();
        const std::string_view line =
            copied ? std::string_view(reader.CurrentLine()) : reader.CurrentLineView();
        result.Bytes += static_cast<std::int64_t>(line.size()) + (line.empty() ? 0 : line[0] & 1);
        ++result.Lines;
    }
    return result;
}

// Wall-clock seconds and processor seconds (user and system) of one run.
struct TTimes {
    double Wall = 1e9;
    double Cpu = 1e9;
    void KeepBest(const TTimes& other) {
        Wall = std::min(Wall, other.Wall);
        Cpu = std::min(Cpu, other.Cpu);
    }
};

double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs a program and waits for it.
TTimes RunProgram(std::vector<std::string> args, bool quiet) {
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = TClock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    TTimes times;
    times.Wall = std::chrono::duration<double>(TClock::now() - start).count();
    times.Cpu = CpuSeconds(usage);
    posix_spawn_file_actions_destroy(&actions);
    return times;
}

std::string MakeLogFile(const fs::path& folder, const std::string& name, std::int64_t size) {
    const fs::path path = folder / name;
    if (!fs::exists(path)) {
        std::printf("making %s ...\n", path.c_str());
        std::fflush(stdout);
        WriteLogLikeFile((folder / (name + ".partial")).string(), size);
        fs::rename(folder / (name + ".partial"), path);
    }
    return path.string();
}

std::string MakeLineWithoutBreak(const fs::path& folder, std::int64_t size) {
    const fs::path path = folder / "one-line-4g.txt";
    if (!fs::exists(path) || static_cast<std::int64_t>(fs::file_size(path)) != size) {
        // Sparse: zero bytes are ordinary characters, so this is one line of 4 GiB.
        MakeSparseFile(path.string(), size);
        WriteBytesAt(path.string(), 0, "no line break in this file: ");
    }
    return path.string();
}

void CompareWithWc(const std::string& path) {
    const auto fileBytes = static_cast<double>(fs::file_size(path));
    RunProgram({"cat", path}, true); // into the page cache
    TTimes wc;
    TTimes view;
    TTimes copy;
    TReadResult result;
    const auto timeReading = [&](bool copied, TTimes& best) {
        rusage before{};
        rusage after{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = TClock::now();
        result = ReadAllLines(path, copied);
        TTimes times;
        times.Wall = std::chrono::duration<double>(TClock::now() - start).count();
        getrusage(RUSAGE_SELF, &after);
        times.Cpu = CpuSeconds(after) - CpuSeconds(before);
        best.KeepBest(times);
    };
    // Interleaved, so that the load of the machine falls on all three alike.
    for (int round = 0; round < Rounds; ++round) {
        wc.KeepBest(RunProgram({"wc", "-l", path}, true));
        timeReading(false, view);
        timeReading(true, copy);
    }
    const auto show = [&](const char* what, const TTimes& times) {
        std::printf("  %-30s wall %.3f s %5.2f GB/s ratio %.2f | cpu %.3f s %5.2f GB/s ratio %.2f\n",
                    what, times.Wall, fileBytes / times.Wall / 1e9, wc.Wall / times.Wall,
                    times.Cpu, fileBytes / times.Cpu / 1e9, wc.Cpu / times.Cpu);
    };
    std::printf("%s: %.0f MiB, %lld lines (best of %d rounds; ratio = throughput / wc -l's)\n",
                path.c_str(), fileBytes / MiB, static_cast<long long>(result.Lines), Rounds);
    show("wc -l", wc);
    show("reader, each line in place", view);
    show("reader, each line as a string", copy);
}

// The peak memory of reading a file, measured in a fresh process.
void ShowPeakMemory(const std::string& self, const std::string& path) {
    std::fflush(stdout);
    RunProgram({self, "--peak-memory", path}, false);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--peak-memory") {
        const std::int64_t before = PeakResidentKiB();
        const TReadResult result = ReadAllLines(argv[2], true);
        std::printf("  %-18s %6lld MiB file, %9lld lines: peak resident %.1f MiB "
                    "(%.1f MiB before reading)\n",
                    fs::path(argv[2]).filename().c_str(),
                    static_cast<long long>(fs::file_size(argv[2]) / MiB),
                    static_cast<long long>(result.Lines),
                    static_cast<double>(PeakResidentKiB()) / 1024,
                    static_cast<double>(before) / 1024);
        return 0;
    }
    const fs::path folder =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "quillory-bench";
    fs::create_directories(folder);
    const std::string small = MakeLogFile(folder, "log-256m.txt", 256 * MiB);
    const std::string large = MakeLogFile(folder, "log-1g.txt", 1024 * MiB);
    const std::string oneLine = MakeLineWithoutBreak(folder, 4096 * MiB);

    CompareWithWc(large);
    std::printf("peak memory (each in a fresh process):\n");
    std::fflush(stdout);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    ShowPeakMemory(self, small);
    ShowPeakMemory(self, large);
    ShowPeakMemory(self, oneLine);
    return 0;
}
