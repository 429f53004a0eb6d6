// The main window driven as a user would, offscreen, on a generated 1 GiB log:
//   - "Open File" chosen to the window painted (the count of the first 256 MiB included, and
//     again with the count cached), default window of 100 lines, in the memo and the editor;
//   - "More" of 100,000 lines to the window painted, in both views;
// beside `head -c 256M | wc -l` and `sed -n 1,100000p` on the same cached file, measured in the
// same run; then the peak memory of the default window of several files, of a window of
// 1,000,000 lines in each view, and of a line of 100 MiB in the editor view, shown and copied,
// each in a fresh process.
//
//   bench_main_form [FOLDER]
//
// FOLDER holds the generated files (default: $TMPDIR/quillory-bench); they are made on the
// first run and reused after that.

#include "bench/UPeakMemory.h"
#include "tests/support/UTestFiles.h"
#include "ui/UMainForm.h"
#include "ui/UMemoView.h"
#include "ui/editor/UEditorView.h"
#include "ui/USpinEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr std::int64_t MiB = 1024 * 1024;
constexpr int Rounds = 7;

double Seconds(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

struct TTiming {
    double Best = 1e9;
    std::vector<double> All;
    void Add(double seconds) {
        Best = std::min(Best, seconds);
        All.push_back(seconds);
    }
    double Median() {
        std::sort(All.begin(), All.end());
        return All.empty() ? 0 : All[All.size() / 2];
    }
};

// Runs a shell command with its output thrown away; returns the seconds it took.
double RunShell(const std::string& command) {
    const auto start = TClock::now();
    if (std::system((command + " > /dev/null").c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return Seconds(start);
}

// A new modification time, so that the next open counts the file again as a first open does.
void Touch(const std::string& path) {
    static long step = 0;
    struct timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_nsec = (times[0].tv_nsec + ++step) % 1000000000;
    times[1] = times[0];
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string MakeFile(const fs::path& folder, const std::string& name,
                     const std::function<void(const std::string&)>& maker) {
    const fs::path path = folder / name;
    if (!fs::exists(path)) {
        std::printf("making %s ...\n", path.c_str());
        std::fflush(stdout);
        maker((folder / (name + ".partial")).string());
        fs::rename(folder / (name + ".partial"), path);
    }
    return path.string();
}

/// The real main window, shown offscreen, its open dialog answering with one file.
class TDrivenForm {
public:
    TDrivenForm() {
        // Each step is timed to its end, as it was shown.
        Form.SetLoadWaitLimit(std::chrono::minutes(10));
        Form.show();
        QCoreApplication::processEvents();
    }
    template <typename T> T* Child(const char* name) { return Form.findChild<T*>(name); }

    void SetWordWrap(bool on) {
        if (Form.findChild<QAction*>("mniWordWrap")->isChecked() != on)
            Form.mniWordWrapClick();
    }
    void Open(const std::string& path) {
        Form.SetOpenFileChooser([path](QWidget*) { return QString::fromStdString(path); });
        Form.actOpenExecute();
    }
    void Paint() {
        QCoreApplication::processEvents(); // layout and show events first
        Form.repaint();
    }

    TMainForm Form;
};

void Report(const char* what, TTiming& timing, double goal, double baseline = 0,
            const char* baselineName = nullptr) {
    std::printf("  %-44s best %.3f s  median %.3f s", what, timing.Best, timing.Median());
    if (goal > 0)
        std::printf("  (goal < %.1f s)", goal);
    if (baselineName)
        std::printf("  %.2f x the time of %s", timing.Best / baseline, baselineName);
    std::printf("\n");
}

void MeasureTimes(const std::string& log) {
    const std::string quoted = "'" + log + "'";
    RunShell("cat " + quoted); // into the page cache
    TTiming wc, sed, openCounted[2], openCached, more[2];
    TDrivenForm driven;
    for (int round = 0; round < Rounds; ++round) {
        wc.Add(RunShell("head -c 268435456 " + quoted + " | wc -l"));
        sed.Add(RunShell("sed -n 1,100000p " + quoted));
        for (int wrap = 0; wrap < 2; ++wrap) {
            driven.Form.actCloseExecute();
            driven.SetWordWrap(wrap == 1);
            driven.Paint();
            Touch(log);
            auto start = TClock::now();
            driven.Open(log);
            driven.Paint();
            openCounted[wrap].Add(Seconds(start));
            if (wrap == 1) {
                driven.Form.actCloseExecute();
                driven.Paint();
                start = TClock::now();
                driven.Open(log);
                driven.Paint();
                openCached.Add(Seconds(start));
            }
            driven.Child<TSpinEdit>("edtMoreLines")->SetMaxValue(100000);
            driven.Child<TSpinEdit>("edtMoreLines")->SetValue(100000);
            start = TClock::now();
            driven.Child<QPushButton>("btnMore")->click();
            driven.Paint();
            more[wrap].Add(Seconds(start));
        }
    }
    std::printf("%s: %lld MiB (best and median of %d rounds, interleaved)\n", log.c_str(),
                static_cast<long long>(fs::file_size(log) / MiB), Rounds);
    Report("head -c 256M | wc -l", wc, 0);
    Report("sed -n 1,100000p", sed, 0);
    Report("open to painted, memo (count 256 MiB)", openCounted[1], 0.3, wc.Best, "wc");
    Report("open to painted, editor (count 256 MiB)", openCounted[0], 0.3, wc.Best, "wc");
    Report("open to painted, memo (count cached)", openCached, 0.3);
    Report("More 100,000 lines to painted, memo", more[1], 1.0, sed.Best, "sed");
    Report("More 100,000 lines to painted, editor", more[0], 1.0, sed.Best, "sed");
}

long long ShownLines(TDrivenForm& driven) {
    const auto* memo = driven.Child<TMemoView>("memView");
    return memo->isHidden() ? driven.Child<TEditorView>("edtView")->LineCount()
                            : static_cast<long long>(memo->Lines().Count());
}

// Opens the file in the default window (or the given mode) and prints the peak memory.
int PeakMemory(const std::string& path, const std::string& mode) {
    const std::int64_t before = PeakResidentKiB();
    TDrivenForm driven;
    driven.SetWordWrap(mode.find("editor") == std::string::npos);
    if (mode.find("tail") != std::string::npos)
        driven.Child<QComboBox>("cbbLoadType")->setCurrentIndex(1);
    if (mode.find("100M") != std::string::npos)
        driven.Child<QComboBox>("cbbBufferSize")->setCurrentIndex(2);
    driven.Open(path);
    if (mode.find("1M lines") != std::string::npos) {
        driven.Child<TSpinEdit>("edtShowLines")->SetValue(1000000);
        driven.Child<QPushButton>("btnApply")->click();
    }
    driven.Paint();
    if (mode.find("copied") != std::string::npos) {
        auto* editor = driven.Child<TEditorView>("edtView");
        editor->SelectAll();
        editor->CopyToClipboard();
    }
    std::printf("  %-32s %-18s %6lld MiB file: peak resident %4lld MiB, %4lld MiB after (%lld "
                "MiB before); %lld lines shown\n",
                fs::path(path).filename().c_str(), mode.c_str(),
                static_cast<long long>(fs::file_size(path) / MiB),
                static_cast<long long>(PeakResidentKiB() / 1024),
                static_cast<long long>(ResidentKiB() / 1024),
                static_cast<long long>(before / 1024),
                static_cast<long long>(ShownLines(driven)));
    if (mode.find("1M lines") != std::string::npos) {
        // The window's text: its lines without their ends, as the views hold them.
        std::ifstream file(path);
        std::string line;
        double text = 0;
        for (int i = 0; i < 1000000 && std::getline(file, line); ++i)
            text += static_cast<double>(line.size());
        std::printf("    %.1f MiB of text; peak above the start %.2f x the text\n", text / MiB,
                    static_cast<double>(PeakResidentKiB() - before) * 1024 / text);
    }
    return 0;
}

void ShowPeakMemory(const std::string& self, const std::string& path, const std::string& mode) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self.c_str(), self.c_str(), "--peak-memory", path.c_str(), mode.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen, with a private settings folder, and a site on a refused port, so the
    // automatic update check at the window's creation costs nothing.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const TTempDir config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    setenv("QUILLORY_SITE_URL", "http://127.0.0.1:1", 1);
    QApplication app(argc, argv);

    if (argc == 4 && std::string(argv[1]) == "--peak-memory")
        return PeakMemory(argv[2], argv[3]);

    const fs::path folder =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "quillory-bench";
    fs::create_directories(folder);
    const std::string log = MakeFile(folder, "mainform-log-1GiB.txt",
                                     [](const std::string& p) { WriteLogLikeFile(p, 1024 * MiB); });
    const std::string oneLine =
        MakeFile(folder, "mainform-one-line-1GiB.txt", [](const std::string& p) {
            MakeSparseFile(p, 1024 * MiB);
            WriteBytesAt(p, 0, "one line of 1 GiB: ");
        });
    const std::string oneLine100 =
        MakeFile(folder, "mainform-one-line-100MiB.txt", [](const std::string& p) {
            std::string line(100 * MiB, 'o');
            line.back() = '\n';
            AppendFileBytes(p, line);
        });
    const std::string wideLines =
        MakeFile(folder, "mainform-100-lines-of-2MiB.txt", [](const std::string& p) {
            std::string line(2 * MiB, 'w');
            line.back() = '\n';
            for (int i = 0; i < 100; ++i)
                AppendFileBytes(p, line);
        });

    MeasureTimes(log);

    std::printf("peak memory of one window (each in a fresh process):\n");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const char* mode : {"memo", "editor", "memo tail 1M", "editor tail 1M"})
        ShowPeakMemory(self, log, mode);
    ShowPeakMemory(self, log, "memo tail 100M");
    for (const char* mode : {"memo 1M lines", "editor 1M lines"})
        ShowPeakMemory(self, log, mode);
    for (const char* mode : {"memo", "editor"}) {
        ShowPeakMemory(self, oneLine, mode);
        ShowPeakMemory(self, wideLines, mode);
    }
    ShowPeakMemory(self, oneLine100, "editor");
    ShowPeakMemory(self, oneLine100, "editor copied");
    return 0;
}
