// The real program, in an X server of its own, driven as a user would: Ctrl+O, the path of a
// generated 1 GiB log typed into the open dialog, Enter. The screenshots before and after
// must show the empty window and then the lines and the status texts.
#include "tests/support/UTestFiles.h"
#include "tests/support/UTestHttpServer.h"
#include "tests/support/UXvfbServer.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// Pixels of the rectangle darker than mid-grey: text, mostly.
int DarkPixels(const QImage& image, const QRect& rect) {
    int dark = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

TEST(MainWindowEndToEnd, OpenA1GiBLogWithTheKeyboard) {
    const std::string log = SharedFixture(
        "log-like-1GiB.log", [](const std::string& path) { WriteLogLikeFile(path, 1024 * MiB); });
    const char* buildDir = std::getenv("QUILLORY_BUILD_DIR");
    const char* sourceDir = std::getenv("QUILLORY_SOURCE_DIR");
    ASSERT_TRUE(buildDir && sourceDir);
    TTempDir work;
    TTestHttpServer site;
    site.SetResponse({200, "1.1"});
    const TScopedEnv config("XDG_CONFIG_HOME", work.File("config"));
    const TScopedEnv siteUrl("QUILLORY_SITE_URL", site.BaseUrl());

    // A server of the test's own: xvfb-run -a picks a display number that a test running beside
    // this one may pick at the same time.
    const TXvfbServer screen(1280, 1024);
    const TCommandResult run = RunShellCommand(
        "DISPLAY=" + screen.Display() + " timeout 300 " +
        ShellQuoted(std::string(sourceDir) + "/tests/e2e/open-file.sh") + " " +
        ShellQuoted(std::string(buildDir) + "/quillory") + " " + ShellQuoted(log) + " " +
        ShellQuoted(work.Path()) + " 2>&1");
    const std::string& output = run.Out;
    ASSERT_EQ(run.Status, 0) << output;
    EXPECT_NE(output.find("title Quillory - log-like-1GiB.log\n"), std::string::npos) << output;
    EXPECT_EQ(site.Requests().size(), 1u); // the automatic update check of the first start

    int left = 0, top = 0, width = 0, height = 0;
    std::istringstream(output.substr(output.find("geometry ") + 9)) >> left >> top >> width >>
        height;
    ASSERT_EQ(width, 952) << output;
    const QImage before(QString::fromStdString(work.File("before.png")));
    const QImage after(QString::fromStdString(work.File("after.png")));
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());

    // The client area below the tool bar, the status bar's first two panels.
    const QRect view(left + 10, top + 60, 900, 400);
    const QRect fileInfo(left, top + height - 22, 600, 22);
    const QRect lineRange(left + 610, top + height - 22, 230, 22);
    EXPECT_LT(DarkPixels(before, view), 500) << "no file: the view holds only the short hint";
    EXPECT_EQ(DarkPixels(before, fileInfo) + DarkPixels(before, lineRange), 0);
    EXPECT_GT(DarkPixels(after, view), 5000) << "lines shown";
    EXPECT_GT(DarkPixels(after, fileInfo), 500) << "File: ..., Size: ..., Total Lines: ...";
    EXPECT_GT(DarkPixels(after, lineRange), 100) << "From line 1 to line 100";
}

} // namespace
