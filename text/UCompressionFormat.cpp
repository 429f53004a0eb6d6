#include "text/UCompressionFormat.h"

namespace {

struct TMagic {
    TCompressionFormat Format;
    std::string_view Bytes;
};

constexpr TMagic Magics[] = {
    {TCompressionFormat::Gzip, {"\x1f\x8b", 2}},
    {TCompressionFormat::Bzip2, {"BZh", 3}},
    {TCompressionFormat::Xz,
     {"\xfd"
      "7zXZ\0",
      6}},
    {TCompressionFormat::Zstd, {"\x28\xb5\x2f\xfd", 4}},
};

} // namespace

TCompressionFormat DetectCompressionFormat(std::string_view head) {
    for (const TMagic& magic : Magics)
        if (head.substr(0, magic.Bytes.size()) == magic.Bytes)
            return magic.Format;
    // A zstd skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian) may come first:
    // pzstd puts one before each frame, the seekable format one at the end.
    if (head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xF0) == 0x50 &&
        head.substr(1, 3) == "\x2a\x4d\x18")
        return TCompressionFormat::Zstd;
    return TCompressionFormat::None;
}

const char* CompressionFormatName(TCompressionFormat format) {
    switch (format) {
    case TCompressionFormat::Gzip:
        return "gzip";
    case TCompressionFormat::Bzip2:
        return "bzip2";
    case TCompressionFormat::Xz:
        return "xz";
    case TCompressionFormat::Zstd:
        return "zstd";
    case TCompressionFormat::None:
        break;
    }
    return "";
}
