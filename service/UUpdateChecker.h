#pragma once

#include "service/ULocalClock.h"

#include <string>

/// The settings of the update check (section "App" of the settings file).
inline constexpr const char* NotNotifyUpdateKey = "NotNotifyUpdate";
inline constexpr const char* CheckUpdateDateKey = "CheckUpdateDate";

/// The User-Agent header of the version check.
inline constexpr const char* UpdateCheckUserAgent = "Mozilla/5.0 (compatible; fpweb)";
/// A version answer longer than this (in bytes) is not a version: reading stops there.
inline constexpr long long MaxVersionAnswerSize = 64 * 1024;

/// The body of the answer to a GET of url, sent with UpdateCheckUserAgent. Only status 200
/// counts as an answer: any other status raises EHttpError naming the status and the address,
/// as does a failure to connect, send or receive and the total time-out (UHttpClient.h), and
/// an answer longer than MaxVersionAnswerSize, of which no more is read.
/// Needs a QCoreApplication.
std::string DownloadText(const std::string& url);

/// The version-check address: the site's "/versioncheck.php" with the query keys product, os,
/// version and username in that order, each value percent-encoded. An empty user name ends
/// the address in "username=".
std::string BuildVersionCheckAddress(const std::string& userName);

/// Asks the product web site for the latest published version, at start-up when the
/// once-a-day rule says so and on demand. Two settings drive it: NotNotifyUpdate switches the
/// automatic check off and CheckUpdateDate ("yyyymmdd", local date) remembers the last check.
class TUpdateChecker {
public:
    /// A checker that reads the local date and time from clock. The program uses the one of
    /// GetInstance; tests make their own, one per simulated start.
    explicit TUpdateChecker(TLocalClock clock = SystemLocalNow);

    /// The process's one checker, made on first use, living until the process ends.
    static TUpdateChecker& GetInstance();

    /// The automatic check: RunCheck when ShouldCheck says so. A setting that cannot be read
    /// or written on this path is logged in the memory log and the check goes on as if the
    /// setting were empty (read) or stored (write), so the caller always carries on.
    void AutoCheck();
    /// The timing rule: a first start always checks; otherwise no check when NotNotifyUpdate
    /// is on, else IsCheckDue.
    bool ShouldCheck();
    /// Reads NotNotifyUpdate. Empty means a first start: "False" is written and FirstRun()
    /// becomes true (and stays true).
    void LoadSettings();
    /// True when more than one whole day (not exactly one) lies between midnight at the start
    /// of CheckUpdateDate and now, in either direction. An empty date is never due; a date that
    /// is not eight digits forming a valid date always is.
    bool IsCheckDue();
    /// One complete check: fetch, compare with this copy's version ("1.1"), save the date.
    /// A setting that cannot be written raises ESettingsError (outside AutoCheck).
    void RunCheck();
    /// Fetches and trims the latest version; any failure leaves LatestVersion() equal to
    /// CurrentVersion() and its reason in CheckError().
    void FetchLatestVersion();
    /// Stores today's local date as CheckUpdateDate.
    void SaveCheckDate();

    /// The last RunCheck's answer was a version newer than CurrentVersion().
    bool UpdateAvailable() const { return FUpdateAvailable; }
    bool NotNotify() const { return FNotNotify; }
    bool FirstRun() const { return FFirstRun; }
    const std::string& CurrentVersion() const { return FCurrentVersion; }
    const std::string& LatestVersion() const { return FLatestVersion; }
    /// Why the last request got no answer (no connection, a time-out, a status other than
    /// 200), without the address; empty when the site answered.
    const std::string& CheckError() const { return FCheckError; }

private:
    std::string ReadSetting(const std::string& name) const;
    void WriteSetting(const std::string& name, const std::string& value) const;

    bool FUpdateAvailable = false;
    bool FNotNotify = false;
    bool FFirstRun = false;
    std::string FCurrentVersion;
    std::string FLatestVersion;
    std::string FCheckError;
    TLocalClock FClock;
    /// Set while AutoCheck runs: settings errors are logged, not raised.
    bool FAutomatic = false;
};
