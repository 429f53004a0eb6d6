#include "service/UUpdateChecker.h"

#include "diag/ULog.h"
#include "diag/UProductInfo.h"
#include "service/UHttpClient.h"
#include "service/USettingsStore.h"
#include "service/USiteAddress.h"
#include "service/UVersionNumber.h"

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

constexpr qint64 MsecsPerDay = qint64(24) * 60 * 60 * 1000;

/// A query component with every byte but the unreserved ones percent-encoded.
std::string EncodeQueryValue(const std::string& value) {
    return QByteArray::fromStdString(value).toPercentEncoding().toStdString();
}

/// Strips every byte at or below the space from both ends (blanks, CR, LF, control bytes).
std::string TrimControlBytes(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

bool IsAsciiDigits(const std::string& text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerCaseWord) {
    return std::ranges::equal(text, lowerCaseWord, [](char c, char lower) {
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == lower;
    });
}

/// A plain decimal number with an optional sign and fraction ("-1", "1", "0.5"), read the
/// same in every locale. Sets isZero when every digit is 0.
bool ReadsAsNumber(const std::string& text, bool& isZero) {
    std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    bool hasDigit = false;
    bool hasPoint = false;
    isZero = true;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            hasDigit = true;
            isZero = isZero && c == '0';
        } else if (c == '.' && !hasPoint) {
            hasPoint = true;
        } else {
            return false;
        }
    }
    return hasDigit;
}

/// NotNotifyUpdate's rule: a number other than zero or "true" in any letter case is on;
/// everything else (zero, "false", other text) is off.
bool ReadsAsOn(const std::string& text) {
    bool isZero = true;
    if (ReadsAsNumber(text, isZero))
        return !isZero;
    return EqualsIgnoringCase(text, "true");
}

} // namespace

std::string DownloadText(const std::string& url) {
    const THttpResponse response =
        HttpGet(url, {{"User-Agent", UpdateCheckUserAgent}}, MaxVersionAnswerSize);
    if (response.Status != 200)
        throw EHttpError("Request to " + url + " answered with HTTP status " +
                             std::to_string(response.Status),
                         "HTTP status " + std::to_string(response.Status));
    return response.Body;
}

std::string BuildVersionCheckAddress(const std::string& userName) {
    return SiteAddress("/versioncheck.php?product=" + EncodeQueryValue(ProductName) +
                       "&os=" + EncodeQueryValue(GetOSName()) +
                       "&version=" + EncodeQueryValue(GetFullVersion()) +
                       "&username=" + EncodeQueryValue(userName));
}

TUpdateChecker::TUpdateChecker(TLocalClock clock) : FClock(std::move(clock)) {}

TUpdateChecker& TUpdateChecker::GetInstance() {
    static TUpdateChecker instance;
    return instance;
}

void TUpdateChecker::AutoCheck() {
    FAutomatic = true;
    struct TResetFlag {
        bool& Flag;
        ~TResetFlag() { Flag = false; }
    } reset{FAutomatic};
    if (ShouldCheck())
        RunCheck();
}

bool TUpdateChecker::ShouldCheck() {
    LoadSettings();
    if (FFirstRun)
        return true;
    if (FNotNotify)
        return false;
    return IsCheckDue();
}

void TUpdateChecker::LoadSettings() {
    const std::string value = ReadSetting(NotNotifyUpdateKey);
    if (value.empty()) {
        WriteSetting(NotNotifyUpdateKey, "False");
        FNotNotify = false;
        FFirstRun = true;
        return;
    }
    FNotNotify = ReadsAsOn(value);
}

bool TUpdateChecker::IsCheckDue() {
    const std::string stored = ReadSetting(CheckUpdateDateKey);
    // No date: a first start was interrupted before its check ended, or the file was edited
    // by hand. Checking is the safe side; otherwise no start would ever check again.
    if (stored.size() != 8 || !IsAsciiDigits(stored))
        return true;
    const QDate date(std::atoi(stored.substr(0, 4).c_str()), std::atoi(stored.substr(4, 2).c_str()),
                     std::atoi(stored.substr(6, 2).c_str()));
    if (!date.isValid())
        return true;
    // Counted on the local calendar and wall clock, so a day is a day across clock changes.
    const QDateTime now = FClock();
    const qint64 elapsed =
        date.daysTo(now.date()) * MsecsPerDay + now.time().msecsSinceStartOfDay();
    return std::llabs(elapsed) > MsecsPerDay;
}

void TUpdateChecker::RunCheck() {
    FCurrentVersion = GetProductVersion();
    FetchLatestVersion();
    FUpdateAvailable = IsNewerVersion(FLatestVersion, FCurrentVersion);
    SaveCheckDate();
}

void TUpdateChecker::FetchLatestVersion() {
    FCheckError.clear();
    try {
        FLatestVersion =
            TrimControlBytes(DownloadText(BuildVersionCheckAddress(GetRegisteredUserName())));
    } catch (const EHttpError& error) {
        // No update, and the check on demand says why rather than "the latest version".
        FLatestVersion = FCurrentVersion;
        FCheckError = error.Reason();
    } catch (const std::exception& error) {
        FLatestVersion = FCurrentVersion;
        FCheckError = error.what();
    }
}

void TUpdateChecker::SaveCheckDate() {
    const QDate today = FClock().date();
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d", today.year(), today.month(), today.day());
    WriteSetting(CheckUpdateDateKey, text);
}

std::string TUpdateChecker::ReadSetting(const std::string& name) const {
    try {
        return ReadConfValue(name);
    } catch (const std::exception& error) {
        if (!FAutomatic)
            throw;
        TLog::Global().Warn("Update check: cannot read setting " + name + ": " + error.what());
        return "";
    }
}

void TUpdateChecker::WriteSetting(const std::string& name, const std::string& value) const {
    try {
        WriteConfValue(name, value);
    } catch (const std::exception& error) {
        // The automatic check runs inside the main window's creation, which must go on.
        if (!FAutomatic)
            throw;
        TLog::Global().Warn("Update check: cannot save setting " + name + ": " + error.what());
    }
}
