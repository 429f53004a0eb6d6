#pragma once

#include <cstdint>

/// The most one window of lines shown in a view may hold, whichever bound comes first, so that
/// a request of any size keeps the view's memory bounded. A larger request loads this much
/// and says so.
inline constexpr std::int64_t WindowMaxLines = 1000000;
/// In bytes of UTF-8 text, terminators not counted.
inline constexpr std::int64_t WindowMaxBytes = std::int64_t{512} * 1024 * 1024;
