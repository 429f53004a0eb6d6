// The real program's first start on an account that never ran it: the automatic update check
// reaches the site once, before the main window is on screen, and the settings file is written.
#include "tests/support/UTestFiles.h"
#include "tests/support/UTestHttpServer.h"
#include "tests/support/UXvfbServer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <thread>

namespace {

double ClockSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

} // namespace

TEST(FirstStart, UpdateCheckReachesTheSiteOnceBeforeTheWindowShows) {
    const char* buildDir = std::getenv("QUILLORY_BUILD_DIR");
    const char* sourceDir = std::getenv("QUILLORY_SOURCE_DIR");
    ASSERT_TRUE(buildDir && sourceDir);
    TTempDir work;
    TTestHttpServer site;
    // The answer comes late, so a window shown without waiting for it would be seen first.
    constexpr double AnswerDelay = 2.0;
    std::atomic<double> arrived{0};
    site.SetResponder([&](const TRecordedRequest&) {
        arrived = ClockSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(AnswerDelay));
        return TScriptedResponse{200, "1.1"};
    });
    const TScopedEnv config("XDG_CONFIG_HOME", work.File("config"));
    const TScopedEnv siteUrl("QUILLORY_SITE_URL", site.BaseUrl());

    // A server of the test's own: xvfb-run -a picks a display number that a test running beside
    // this one may pick at the same time.
    const TXvfbServer screen(1280, 1024);
    const TCommandResult run = RunShellCommand(
        "DISPLAY=" + screen.Display() + " timeout 120 " +
        ShellQuoted(std::string(sourceDir) + "/tests/e2e/first-start.sh") + " " +
        ShellQuoted(std::string(buildDir) + "/quillory") + " 2>&1");
    const std::string& output = run.Out;
    ASSERT_EQ(run.Status, 0) << output;
    const std::size_t at = output.find("window ");
    ASSERT_NE(at, std::string::npos) << output;
    const double shown = std::stod(output.substr(at + 7));

    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Target.rfind("/versioncheck.php?product=Quillory&os=Linux64&"
                                       "version=1.1.2.220509&username=", 0), 0u)
        << requests[0].Target;
    EXPECT_GT(arrived.load(), 0);
    EXPECT_GE(shown, arrived + AnswerDelay - 0.05) << "the window showed before the answer";

    const std::string settings = ReadFileBytes(work.File("config/Quillory/conf.ini"));
    EXPECT_NE(settings.find("[App]"), std::string::npos) << settings;
    EXPECT_NE(settings.find("NotNotifyUpdate=False"), std::string::npos) << settings;
    EXPECT_NE(settings.find("CheckUpdateDate=" + Today()), std::string::npos) << settings;
}
