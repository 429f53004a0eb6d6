#pragma once

#include <string_view>

/// The compressed formats a file may be stored in, told by the magic bytes it begins with,
/// never by its name.
enum class TCompressionFormat {
    None,  ///< not compressed (or no format known here)
    Gzip,  ///< 1f 8b (one member or several, bgzip and pigz output alike)
    Bzip2, ///< "BZh"
    Xz,    ///< fd 37 7a 58 5a 00
    Zstd,  ///< 28 b5 2f fd
};

/// The most bytes of a file's start DetectCompressionFormat looks at.
inline constexpr std::size_t CompressionMagicLength = 6;

/// The format whose magic bytes head (the first bytes of a file, any length) begins with.
TCompressionFormat DetectCompressionFormat(std::string_view head);

/// The format's name as the window and `info` show it: "gzip", "bzip2", "xz", "zstd"; "" for
/// None.
const char* CompressionFormatName(TCompressionFormat format);
