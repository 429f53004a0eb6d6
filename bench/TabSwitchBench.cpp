// Switching between the tabs of several large files open in "Whole File": the time from the
// tab chosen to its lines painted, and the bytes the window's process reads meanwhile (a
// switch reads no file again: only the lines on screen). Goal: under 50 ms to painted.
//
//   bench_tab_switch LOG [FILES [ROUNDS]]
//
// LOG is a large log (the 1.1 GiB one); FILES (10) copies of it are made in a temporary folder
// (copies, not links: a link is the same file, which goes to its tab) and opened, each indexed
// first. Mind the disk: FILES times LOG's size.

#include "bench/UBenchWindowEnv.h"
#include "doc/UDocument.h"
#include "doc/UWholeFileLoader.h"
#include "tests/support/UTestFiles.h"
#include "ui/UMainForm.h"
#include "ui/editor/UEditorView.h"

#include <QApplication>
#include <QComboBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double Milliseconds(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

bool WaitUntil(const std::function<bool()>& done, int seconds) {
    const auto until = TClock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (TClock::now() > until)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tab_switch LOG [FILES [ROUNDS]]\n");
        return 2;
    }
    const std::string log = argv[1];
    const int files = argc > 2 ? std::max(2, std::atoi(argv[2])) : 10;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    TTempDir folder;
    UsePrivateWindowEnv(folder);
    QApplication app(argc, argv);
    std::vector<std::string> paths;
    for (int i = 0; i < files; ++i) {
        paths.push_back(folder.File("log-" + std::to_string(i) + ".log"));
        std::filesystem::copy_file(log, paths.back());
    }

    TMainForm form;
    form.resize(1280, 900);
    form.show();
    form.findChild<QComboBox*>("cbbLoadType")->setCurrentIndex(2); // "Whole File"
    const auto openStart = TClock::now();
    for (const std::string& path : paths) {
        form.OpenLocalFile(path);
        if (!WaitUntil(
                [&] {
                    return !form.IsLoading() && form.TabCount() > 0 &&
                           form.Document()->Path() == path && !form.WholeFile().Indexing();
                },
                600)) {
            std::fprintf(stderr, "%s was not indexed\n", path.c_str());
            return 1;
        }
    }
    std::printf("%d copies of %s opened and indexed in %.1f s\n", files, log.c_str(),
                Milliseconds(openStart) / 1000);

    auto* view = form.findChild<TEditorView*>("edtView");
    std::vector<double> times;
    const std::int64_t readBefore = BytesReadByThisProcess();
    for (int round = 0; round < rounds; ++round)
        for (int tab = 0; tab < files; ++tab) {
            const int next = (form.ActiveTab() + 1) % form.TabCount();
            const auto start = TClock::now();
            form.ActivateTab(next);
            // Painted: the view's pixels made now, as the screen would show them.
            view->viewport()->repaint();
            times.push_back(Milliseconds(start));
        }
    const std::int64_t read = BytesReadByThisProcess() - readBefore;
    std::sort(times.begin(), times.end());
    std::printf("tab switch to painted, %zu switches: median %.2f ms, slowest %.2f ms (goal < 50 "
                "ms); %.2f MB read in all (%.1f KB a switch; each file %.2f GB)\n",
                times.size(), times[times.size() / 2], times.back(),
                static_cast<double>(read) / 1e6,
                static_cast<double>(read) / 1e3 / static_cast<double>(times.size()),
                static_cast<double>(std::filesystem::file_size(log)) / 1e9);
    return 0;
}
