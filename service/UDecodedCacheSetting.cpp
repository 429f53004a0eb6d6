/*
 * Moves the cache cap between the settings file and TDecodedCache; storing a new cap and applying
 * the kept one both end in ApplyGiB.
 */
#include "service/UDecodedCacheSetting.h"

#include "diag/ULog.h"
#include "service/USettingsStore.h"
#include "text/UDecodedCache.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace {

void ApplyGiB(int gib) {
    TDecodedCache::SetSizeCap(static_cast<std::int64_t>(gib) * TDecodedCacheSetting::GiB);
    // Trims against the cap just set, so it has to come second.
    TDecodedCache::KeepUnderSizeCap();
}

} // namespace

int TDecodedCacheSetting::ReadGiB() {
    const std::string text = ReadConfValue(Section, Key);
    int gib = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), gib);
    // from_chars stops at the first non-digit, so "10x" yields 10 but fails the end check and
    // gives the default.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || gib < 0 ||
        gib > MaxGiB)
        return static_cast<int>(TDecodedCache::DefaultSizeCap / GiB);
    return gib;
}

void TDecodedCacheSetting::Write(int gib) {
    // Keeps the stored number within what ReadGiB accepts.
    gib = std::clamp(gib, 0, MaxGiB);
    WriteConfValue(Section, Key, std::to_string(gib));
    ApplyGiB(gib);
}

void TDecodedCacheSetting::Apply() {
    // Stays in force when ReadGiB throws.
    int gib = static_cast<int>(TDecodedCache::DefaultSizeCap / GiB);
    try {
        gib = ReadGiB();
    } catch (const ESettingsError& error) {
        TLog::Global().Warn(std::string("Cache size setting not read: ") + error.what());
    }
    ApplyGiB(gib);
}
