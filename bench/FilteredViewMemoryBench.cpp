// What the filtered view of a large log costs beyond the whole-file view, in the main window
// offscreen: the file opened in "Whole File" and indexed, the resident memory taken, then a
// Hide rule that leaves about half the lines (Hide INFO on the log bench_make_log writes:
// 50.4 % of its lines have no INFO) applied from the find bar:
//   - from the rule applied to the first filtered rows on screen (goal < 100 ms);
//   - the peak resident memory while the filter scans the whole file and shows its lines,
//     above the whole-file view's (goal < 64 MiB);
//   - the whole scan beside `grep -c -v` on the same file (grep's output written to a file);
//   - File > "Save Shown Lines As…" of those lines beside `grep -v` into a file, the two
//     compared byte for byte (twice half the file's size written to the temporary folder).
//
//   bench_filtered_view_memory [FILE [TEXT]]
//
// FILE: a large log, by default /tmp/benchdata/10g.log (bench_make_log FILE 10737418240);
// TEXT: the Hide rule's plain text, by default INFO.
#include "bench/UBenchTiming.h"
#include "bench/UBenchWindowEnv.h"
#include "bench/UPeakMemory.h"
#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UShownLinesSaver.h"
#include "doc/UWholeFileLoader.h"
#include "tests/support/UShownPixels.h"
#include "tests/support/UTestFiles.h"
#include "ui/UMainForm.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Lets the process's peak resident memory (VmHWM) start again from what it holds now.
bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

double MiBOfKiB(std::int64_t kib) {
    return static_cast<double>(kib) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string path =
        std::filesystem::absolute(argc > 1 ? argv[1] : "/tmp/benchdata/10g.log").string();
    const std::string text = argc > 2 ? argv[2] : "INFO";
    if (!std::filesystem::exists(path)) {
        std::fprintf(stderr, "no %s: make it with bench_make_log %s 10737418240\n", path.c_str(),
                     path.c_str());
        return 1;
    }
    // No index kept from an earlier run, no settings of the user's.
    const TTempDir settings;
    UsePrivateWindowEnv(settings);
    QApplication app(argc, argv);
    RunShellCommand("cat " + ShellQuoted(path) + " > /dev/null"); // as cached as it can be

    TMainForm form;
    form.findChild<QComboBox*>("cbbLoadType")->setCurrentIndex(2); // "Whole File"
    form.resize(1200, 800);
    form.show();
    QApplication::processEvents();
    const TClock::time_point opened = TClock::now();
    form.OpenFile(QString::fromStdString(path));
    RunUntil([&form] {
        const QString info = form.PanelText(0);
        return !form.WholeFile().Indexing() && !info.contains("estimated") &&
               !info.contains("counting") && info.contains("Total Lines");
    });
    const double indexed = Milliseconds(opened);
    form.actFindExecute();
    form.findChild<QComboBox*>("cbbFindText")->setEditText(QString::fromStdString(text));
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::int64_t wholeFile = ResidentKiB();
    const bool peakReset = ResetPeakMemory();

    auto* editor = form.findChild<TEditorView*>("edtView");
    const QImage before = ShownPixels(*editor->viewport());
    const TClock::time_point applied = TClock::now();
    form.findChild<QAction*>("actHideMatching")->trigger();
    RunUntil([&] {
        return form.IsFilterShown() && editor->Source().Count() > 0 &&
               ShownPixels(*editor->viewport()) != before;
    });
    const double firstRows = Milliseconds(applied);
    const TDocumentFilter& filter = form.Document()->Filter();
    RunUntil([&filter] { return !filter.Scanning(); });
    const double scanned = Milliseconds(applied);
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const std::int64_t filtered = ResidentKiB();
    const std::int64_t peak = PeakResidentKiB();
    const std::int64_t shown = filter.Lines().Size();
    const std::int64_t lines = filter.Lines().LineCount();
    const std::size_t setBytes = filter.Lines().MemoryBytes();

    const TTempDir out;
    const TClock::time_point grepStart = TClock::now();
    const TCommandResult grep =
        RunShellCommand("LC_ALL=C grep -c -v -F -e " + ShellQuoted(text) + " " + ShellQuoted(path) +
                        " > " + ShellQuoted(out.File("grep.out")));
    const double grepMs = Milliseconds(grepStart);
    const long long grepCount = std::atoll(ReadFileBytes(out.File("grep.out")).c_str());

    // File > "Save Shown Lines As…" of the same lines beside grep -v into a file, compared.
    TShownLinesSaver& saver = TShownLinesSaver::Of(*form.Document());
    const std::string saved = out.File("saved.log");
    const TClock::time_point saveStart = TClock::now();
    saver.Save(saved, true);
    RunUntil([&saver] { return !saver.Running(); });
    const double saveMs = Milliseconds(saveStart);
    const std::int64_t savePeak = PeakResidentKiB();
    const TClock::time_point grepVStart = TClock::now();
    RunShellCommand("LC_ALL=C grep -v -F -e " + ShellQuoted(text) + " " + ShellQuoted(path) +
                    " > " + ShellQuoted(out.File("grep-v.out")));
    const double grepVMs = Milliseconds(grepVStart);
    const bool same =
        RunShellCommand("cmp -s " + ShellQuoted(saved) + " " + ShellQuoted(out.File("grep-v.out")))
            .Status == 0;
    const auto savedBytes = static_cast<std::int64_t>(std::filesystem::file_size(saved));

    std::printf("%s\n", form.PanelText(0).toUtf8().constData());
    std::printf("Whole File indexed in %.1f s; resident memory %.1f MiB\n", indexed / 1000.0,
                MiBOfKiB(wholeFile));
    std::printf("Hide \"%s\": %lld of %lld lines shown (%.1f %%; grep -c -v: %lld%s)\n",
                text.c_str(), static_cast<long long>(shown), static_cast<long long>(lines),
                100.0 * static_cast<double>(shown) / static_cast<double>(lines), grepCount,
                grepCount == shown ? ", the same" : ", DIFFERENT");
    std::printf("  first filtered rows on screen %.0f ms after Apply (goal < 100 ms)\n", firstRows);
    std::printf("  whole scan %.1f s beside grep -c -v %.1f s (ratio %.2f)\n", scanned / 1000.0,
                grepMs / 1000.0, scanned / grepMs);
    std::printf("  resident memory %.1f MiB after the scan, peak %.1f MiB%s: %.1f MiB above the "
                "whole-file view (goal < 64 MiB); the line set holds %.1f MiB\n",
                MiBOfKiB(filtered), MiBOfKiB(peak), peakReset ? "" : " (peak not reset)",
                MiBOfKiB(std::max(peak, filtered) - wholeFile),
                static_cast<double>(setBytes) / 1048576.0);
    std::printf("Save Shown Lines: %.2f GiB in %.1f s beside grep -v into a file %.1f s (ratio "
                "%.2f), %s; peak memory %.1f MiB\n",
                static_cast<double>(savedBytes) / 1073741824.0, saveMs / 1000.0, grepVMs / 1000.0,
                saveMs / grepVMs, same ? "the same bytes" : "DIFFERENT BYTES", MiBOfKiB(savePeak));
    return grep.Status == 0 && same ? 0 : 1;
}
