#pragma once

// Generated logs to merge, their documents, and a wait on the event loop, for the tests of
// the merged view's documents.

#include "doc/UDocument.h"
#include "tests/support/UTestFiles.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

/// Runs the event loop until done() holds; false after two minutes.
inline bool WaitUntil(const std::function<bool()>& done) {
    for (int waited = 0; !done(); waited += 5) {
        if (waited > 120000)
            return false;
        QTest::qWait(5);
    }
    return true;
}

/// Lines with ISO times rising by 0 or 1 s (equal times across logs are common), each naming
/// its seed and line; every fifth one a continuation without a time unless timedOnly; the
/// word "needle" on about a third of the lines, "rare" on about one in 500, "hay" otherwise.
inline std::string MakeMergeLog(int lines, std::uint32_t seed, bool timedOnly = false) {
    std::mt19937 random(seed);
    std::string text;
    int second = 0;
    for (int line = 1; line <= lines; ++line) {
        second += static_cast<int>(random() % 2);
        const char* word = random() % 500 == 0 ? "rare" : random() % 3 == 0 ? "needle" : "hay";
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2026-06-%02d %02d:%02d:%02d", 1 + second / 86400,
                      second / 3600 % 24, second / 60 % 60, second % 60);
        if (line % 5 == 0 && !timedOnly)
            text += "    at frame " + std::to_string(line) + " " + word + "\n";
        else
            text += std::string(stamp) + " seed " + std::to_string(seed) + " line " +
                    std::to_string(line) + " " + word + "\n";
    }
    return text;
}

/// Logs written for a test and opened as documents, each indexed, with a cache of kept
/// indexes of the test's own.
class TMergedDocumentsTest : public ::testing::Test {
protected:
    TTempDir Cache;
    TScopedEnv CacheEnv{"XDG_CACHE_HOME", Cache.Path()};
    TTempDir Files;
    std::vector<std::unique_ptr<TDocument>> Documents;

    /// Opens the files as documents and waits for their line indexes.
    std::vector<TDocument*> Open(const std::vector<std::string>& paths) {
        std::vector<TDocument*> opened;
        for (const std::string& path : paths) {
            Documents.push_back(std::make_unique<TDocument>(path));
            Documents.back()->EnsureIndex();
            opened.push_back(Documents.back().get());
        }
        for (TDocument* document : opened)
            EXPECT_TRUE(WaitUntil([&] { return document->CurrentIndex() != nullptr; }));
        return opened;
    }

    /// Writes each text to a file "log<i>.log" (0-based); their paths.
    std::vector<std::string> WriteTexts(const std::vector<std::string>& texts) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            paths.push_back(Files.File("log" + std::to_string(i) + ".log"));
            WriteFileBytes(paths.back(), texts[i]);
        }
        return paths;
    }

    /// Writes MakeMergeLog logs of so many lines each, seeds 1, 2, and on.
    std::vector<std::string> WriteLogs(const std::vector<int>& lines, bool timedOnly = false) {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < lines.size(); ++i)
            texts.push_back(MakeMergeLog(lines[i], static_cast<std::uint32_t>(i + 1), timedOnly));
        return WriteTexts(texts);
    }
};
