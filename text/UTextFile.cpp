#include "text/UTextFile.h"

#include "text/UFileAccess.h"

#include <cstdio>

namespace {

// Reads up to count bytes from the start of the file; returns how many were read.
std::size_t ReadHead(const std::string& fileName, unsigned char* buffer, std::size_t count) {
    TReadOnlyFile file(fileName);
    const std::size_t wanted =
        file.Size() < static_cast<std::int64_t>(count) ? static_cast<std::size_t>(file.Size())
                                                       : count;
    return file.ReadAt(0, buffer, wanted);
}

} // namespace

std::string DetectBom(const std::string& fileName) {
    unsigned char head[3] = {};
    const std::size_t got = ReadHead(fileName, head, 3);
    if (got < 2)
        return BomNone;
    if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        return BomUtf8;
    if (head[0] == 0xFE && head[1] == 0xFF)
        return BomUtf16BE;
    if (head[0] == 0xFF && head[1] == 0xFE)
        return BomUtf16LE;
    return BomNone;
}

std::string BomToEncodingName(const std::string& bomKind) {
    if (bomKind == BomUtf16LE)
        return EncodingUtf16LE;
    if (bomKind == BomUtf16BE)
        return EncodingUtf16BE;
    return EncodingUtf8;
}

std::string GuessEncodingByZeros(const std::string& fileName) {
    unsigned char head[4] = {};
    if (ReadHead(fileName, head, 4) < 4)
        return EncodingUtf8;
    if (head[0] == 0 && head[2] == 0)
        return EncodingUtf16BE;
    if (head[1] == 0 && head[3] == 0)
        return EncodingUtf16LE;
    return EncodingUtf8;
}

std::string DetectEncodingName(const std::string& fileName) {
    const std::string bom = DetectBom(fileName);
    if (bom != BomNone)
        return BomToEncodingName(bom);
    return GuessEncodingByZeros(fileName);
}

TTextEncoding EncodingFromName(const std::string& encodingName) {
    if (encodingName == EncodingUtf16LE)
        return TTextEncoding::Utf16LE;
    if (encodingName == EncodingUtf16BE)
        return TTextEncoding::Utf16BE;
    return TTextEncoding::Utf8;
}

int BomLength(const std::string& bomKind) {
    if (bomKind == BomUtf8)
        return 3;
    if (bomKind == BomUtf16LE || bomKind == BomUtf16BE)
        return 2;
    return 0;
}

std::string FormatFileSizeText(std::int64_t size) {
    constexpr double KiB = 1024.0;
    constexpr double MiB = 1048576.0;
    constexpr double GiB = 1073741824.0;
    char text[64];
    // printf follows the locale's decimal separator (LC_NUMERIC).
    if (size < 1024)
        std::snprintf(text, sizeof text, "%lld Bytes", static_cast<long long>(size));
    else if (size < 1048576)
        std::snprintf(text, sizeof text, "%3.3f KB", static_cast<double>(size) / KiB);
    else if (size < 1073741824)
        std::snprintf(text, sizeof text, "%3.3f MB", static_cast<double>(size) / MiB);
    else
        std::snprintf(text, sizeof text, "%8.3f GB", static_cast<double>(size) / GiB);
    return text;
}

std::string FormatFileSize(const std::string& fileName) {
    return FormatFileSizeText(GetFileSize(fileName));
}
