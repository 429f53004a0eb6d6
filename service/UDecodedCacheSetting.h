#pragma once

#include <cstdint>

/// The cap of the decoded contents of compressed files kept in the cache folder
/// (TDecodedCache), as the user sets it in the window (File > "Cache Size…"): whole GiB in the
/// settings file (conf.ini), section "DecodedCache", key "CapGiB"; TDecodedCache::DefaultSizeCap
/// (10 GiB) when none is kept. QUILLORY_DECODED_CACHE_BYTES still stands above it.
struct TDecodedCacheSetting {
    static constexpr const char* Section = "DecodedCache";
    static constexpr const char* Key = "CapGiB";
    static constexpr int MaxGiB = 65536;
    static constexpr std::int64_t GiB = std::int64_t{1} << 30;

    /// The GiB kept, or the default when none is, or it is no whole number from 0 to MaxGiB.
    /// Raises ESettingsError (USettingsStore.h) when the settings file cannot be read.
    static int ReadGiB();
    /// Keeps gib (limited to 0 … MaxGiB) and applies it. Raises ESettingsError when the
    /// settings file cannot be written; nothing is applied then.
    static void Write(int gib);
    /// Sets TDecodedCache's cap from the settings file (the default when it cannot be read)
    /// and removes the kept contents beyond it.
    static void Apply();
};
