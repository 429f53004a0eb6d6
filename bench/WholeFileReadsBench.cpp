// What "Whole File" reads of a large log opened with no index kept, in the main window
// offscreen: the bytes the process read (/proc/self/io, rchar) against the file's size, and the
// processor time, until the whole file is indexed and its exact count shown. The exact count
// and the whole-file view are to come from one scan: about 1x the file's bytes, not 2x.
//
//   bench_whole_file_reads FILE
//
// FILE: a log over 256 MiB (its count at open is an estimate), e.g. from bench_make_log.
#include "tests/support/UTestFiles.h"
#include "ui/UMainForm.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE (a log over 256 MiB)\n", argv[0]);
        return 2;
    }
    // No index kept from an earlier run, no settings of the user's.
    char cacheTemplate[] = "/tmp/quillory-bench-cache-XXXXXX";
    char configTemplate[] = "/tmp/quillory-bench-config-XXXXXX";
    const char* cache = mkdtemp(cacheTemplate);
    const char* config = mkdtemp(configTemplate);
    if (!cache || !config)
        return 1;
    setenv("XDG_CACHE_HOME", cache, 1);
    setenv("XDG_CONFIG_HOME", config, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUILLORY_SITE_URL", "http://127.0.0.1:9", 1); // the update check fails at once
    QApplication app(argc, argv);
    const std::string path = std::filesystem::absolute(argv[1]).string();
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));

    TMainForm form;
    form.findChild<QComboBox*>("cbbLoadType")->setCurrentIndex(2); // "Whole File"
    form.show();
    app.processEvents();

    const std::int64_t readBefore = BytesReadByThisProcess();
    const double processorBefore = ProcessorSeconds();
    QElapsedTimer wall;
    wall.start();
    form.OpenFile(QString::fromStdString(path));
    auto done = [&form] {
        const QString info = form.PanelText(0);
        return !form.WholeFile().Indexing() && !info.contains("estimated") &&
               !info.contains("counting") && info.contains("Total Lines");
    };
    while (!done())
        app.processEvents(QEventLoop::AllEvents, 20);
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    const std::int64_t read = BytesReadByThisProcess() - readBefore;
    std::printf("file: %lld bytes; %s\n", static_cast<long long>(size),
                form.PanelText(0).toUtf8().constData());
    std::printf("read: %lld bytes = %.2fx the file; processor %.2f s; wall %.2f s\n",
                static_cast<long long>(read), static_cast<double>(read) / static_cast<double>(size),
                ProcessorSeconds() - processorBefore, seconds);
    std::filesystem::remove_all(cache);
    std::filesystem::remove_all(config);
    return 0;
}
