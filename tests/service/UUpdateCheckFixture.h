#pragma once

// The stage of every update-check test: a fresh per-user folder, a version server on
// 127.0.0.1 that the site address points at, and a clock the test sets.

#include "service/USettingsStore.h"
#include "service/UUpdateChecker.h"
#include "tests/support/UTestFiles.h"
#include "tests/support/UTestHttpServer.h"

#include <filesystem>
#include <gtest/gtest.h>

class TUpdateCheckFixture : public ::testing::Test {
protected:
    TTempDir FHome;
    TScopedEnv FXdg{"XDG_CONFIG_HOME", FHome.Path()};
    TTestHttpServer FServer;
    TScopedEnv FSite{"QUILLORY_SITE_URL", FServer.BaseUrl()};
    QDateTime FNow{QDate(2022, 5, 9), QTime(10, 0)};

    /// A checker reading FNow: one start of the program.
    TUpdateChecker NewStart() {
        return TUpdateChecker([this] { return FNow; });
    }
    /// The server's answer to every following request.
    void Answer(int status, const std::string& body) {
        TScriptedResponse response;
        response.Status = status;
        response.Body = body;
        FServer.SetResponse(response);
    }
    std::size_t RequestCount() const { return FServer.Requests().size(); }
    /// Replaces the settings file with the bytes, as a hand edit would.
    void WriteConf(const std::string& bytes) {
        std::filesystem::create_directories(FHome.File("Quillory"));
        WriteFileBytes(GetConfFileName(), bytes);
    }
    std::string ConfText() const { return ReadFileBytes(GetConfFileName()); }
    /// Makes every settings write fail: a regular file stands where the folder should be.
    void BlockConfFolder() { WriteFileBytes(FHome.File("Quillory"), "not a folder"); }
};
