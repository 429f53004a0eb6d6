#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Finds a fixed byte string in text, vectorised where the processor allows (AVX2 when the
/// processor has it, SSE2 otherwise on x86-64). Offsets and lengths are in bytes, 0-based.
class TLiteralFinder {
public:
    /// needle may be empty (found at every offset). With ignoreAsciiCase, the letters A-Z and
    /// a-z match either case; every other byte matches only itself.
    explicit TLiteralFinder(std::string_view needle, bool ignoreAsciiCase = false);

    /// Offset of the first occurrence that starts in data[0, size), or std::string::npos.
    std::size_t Find(const char* data, std::size_t size) const;

    const std::string& Needle() const { return FNeedle; }
    bool IgnoresAsciiCase() const { return FIgnoreCase; }

private:
    std::string FNeedle; ///< lower-cased when case is ignored
    bool FIgnoreCase;
};
