#include "text/UTextFile.h"

#include "text/UFileAccess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Reads up to count bytes from the start of the file; returns how many were read.
std::size_t ReadHead(const std::string& fileName, unsigned char* buffer, std::size_t count) {
    TReadOnlyFile file(fileName);
    const std::size_t wanted =
        file.Size() < static_cast<std::int64_t>(count) ? static_cast<std::size_t>(file.Size())
                                                       : count;
    return file.ReadAt(0, buffer, wanted);
}

constexpr std::size_t NotFound = std::string_view::npos;

// Finds one byte in a text, going backward from its end: each query's limit is at or below the
// one before, and the last hit is remembered, so all queries together read each byte once.
class TBackwardByteFinder {
public:
    TBackwardByteFinder(std::string_view text, char byte) : FText(text), FByte(byte) {}
    /// Position of the last occurrence before limit, or NotFound.
    std::size_t Before(std::size_t limit) {
        if (FSearched && (FLast == NotFound || FLast < limit))
            return FLast;
        const void* hit = ::memrchr(FText.data(), FByte, limit);
        FLast = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - FText.data())
                    : NotFound;
        FSearched = true;
        return FLast;
    }

private:
    std::string_view FText;
    char FByte;
    std::size_t FLast = NotFound;
    bool FSearched = false;
};

// The same going forward: each query's start is at or after the one before.
class TForwardByteFinder {
public:
    TForwardByteFinder(std::string_view text, char byte) : FText(text), FByte(byte) {}
    /// Position of the first occurrence at or after from, or the text's size.
    std::size_t From(std::size_t from) {
        if (FSearched && FNext >= from)
            return FNext;
        const void* hit = std::memchr(FText.data() + from, FByte, FText.size() - from);
        FNext = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - FText.data())
                    : FText.size();
        FSearched = true;
        return FNext;
    }

private:
    std::string_view FText;
    char FByte;
    std::size_t FNext = 0;
    bool FSearched = false;
};

// Where the terminator whose last byte is at lastByte begins: CR LF is one terminator.
std::size_t TerminatorStart(std::string_view text, std::size_t lastByte) {
    if (text[lastByte] == '\n' && lastByte > 0 && text[lastByte - 1] == '\r')
        return lastByte - 1;
    return lastByte;
}

// Start of the lineCount-th line counted from the end; allLines tells instead that the text
// holds no more than lineCount lines. text is not empty and lineCount is at least 1.
std::size_t StartOfLastLines(std::string_view text, std::int64_t lineCount, bool& allLines) {
    TBackwardByteFinder lineFeeds(text, '\n');
    TBackwardByteFinder carriageReturns(text, '\r');
    const std::size_t size = text.size();
    // A line's content holds no CR or LF, so the line before a content end starts right
    // after the nearest CR or LF below it.
    std::size_t contentEnd = size;
    if (text[size - 1] == '\n' || text[size - 1] == '\r')
        contentEnd = TerminatorStart(text, size - 1);
    for (std::int64_t found = 1;; ++found) {
        const std::size_t lf = lineFeeds.Before(contentEnd);
        const std::size_t cr = carriageReturns.Before(contentEnd);
        const std::size_t previousEnd =
            lf == NotFound ? cr : (cr == NotFound ? lf : std::max(lf, cr));
        if (previousEnd == NotFound) {
            allLines = true; // this line is the first one
            return 0;
        }
        if (found == lineCount) {
            allLines = false;
            return previousEnd + 1;
        }
        contentEnd = TerminatorStart(text, previousEnd);
    }
}

// Appends every line of text[start, end) followed by CR LF; start is the start of a line.
void AppendLinesWithCrLf(std::string_view text, std::size_t start, std::string& out) {
    TForwardByteFinder lineFeeds(text, '\n');
    TForwardByteFinder carriageReturns(text, '\r');
    const std::size_t size = text.size();
    std::size_t position = start;
    while (position < size) {
        const std::size_t end = std::min(lineFeeds.From(position), carriageReturns.From(position));
        out.append(text.data() + position, end - position);
        out += "\r\n";
        if (end == size)
            break;
        position = end + 1;
        if (text[end] == '\r' && position < size && text[position] == '\n')
            ++position;
    }
}

// The lines of text from start on, each followed by CR LF; start is the start of a line.
std::string LinesWithCrLf(std::string_view text, std::size_t start, std::int32_t lineCount) {
    std::string lines;
    // Room for the lines and one CR LF each, in the common case of LF line ends.
    lines.reserve(text.size() - start + static_cast<std::size_t>(lineCount));
    AppendLinesWithCrLf(text, start, lines);
    return lines;
}

// File offset where the tail buffer of byteCount bytes starts; UTF-16 code units start at
// even offsets.
std::int64_t TailStart(std::int64_t size, std::int32_t byteCount, bool utf16) {
    const std::int64_t wanted = std::max<std::int32_t>(byteCount, 0);
    std::int64_t start = size > wanted ? size - wanted : 0;
    if (utf16 && start % 2 != 0)
        ++start;
    return start;
}

// Bytes of the first read from the end by ReadTailWindow; each further read doubles.
constexpr std::int64_t TailWindowFirstRead = 65536;

// Decodes a UTF-16 tail read from the file offset start; a byte-order mark at offset 0 goes.
std::string DecodeUtf16Tail(const std::string& bytes, std::int64_t start,
                            TTextEncoding encoding) {
    std::size_t skip = 0;
    if (start == 0 && bytes.size() >= 2) {
        const auto first = static_cast<unsigned char>(bytes[0]);
        const auto second = static_cast<unsigned char>(bytes[1]);
        if ((encoding == TTextEncoding::Utf16LE && first == 0xFF && second == 0xFE) ||
            (encoding == TTextEncoding::Utf16BE && first == 0xFE && second == 0xFF))
            skip = 2;
    }
    std::string text;
    text.reserve(bytes.size() - skip);
    TTextDecoder decoder(encoding);
    decoder.Decode(bytes.data() + skip, bytes.size() - skip, text, true);
    return text;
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

std::string ReadFileTail(const std::string& fileName, std::int32_t byteCount) {
    const TTextEncoding encoding = EncodingFromName(DetectEncodingName(fileName));
    const bool utf16 = encoding != TTextEncoding::Utf8;
    TReadOnlyFile file(fileName);
    const std::int64_t start = TailStart(file.Size(), byteCount, utf16);
    std::string bytes(static_cast<std::size_t>(file.Size() - start), '\0');
    file.ReadExactly(start, bytes.data(), bytes.size());
    if (!utf16)
        return bytes;
    return DecodeUtf16Tail(bytes, start, encoding);
}

std::string LastLines(std::string text, std::int32_t lineCount) {
    if (lineCount <= 0 || text.empty())
        return text;
    bool allLines = false;
    const std::size_t start = StartOfLastLines(text, lineCount, allLines);
    if (allLines)
        return text;
    return LinesWithCrLf(text, start, lineCount);
}

std::string ReadTailWindow(const std::string& fileName, std::int32_t byteCount,
                           std::int32_t lineCount) {
    if (lineCount <= 0 || EncodingFromName(DetectEncodingName(fileName)) != TTextEncoding::Utf8)
        return LastLines(ReadFileTail(fileName, byteCount), lineCount);
    TReadOnlyFile file(fileName);
    const std::int64_t tailStart = TailStart(file.Size(), byteCount, false);
    // Read backward in growing pieces until the lines asked for are found with a line end
    // before them; the scan over the bytes read so far sees the same line ends as a scan of
    // the whole tail would.
    std::string suffix;
    std::int64_t from = file.Size();
    std::int64_t piece = TailWindowFirstRead;
    for (;;) {
        const std::int64_t newFrom = std::max(tailStart, from - piece);
        std::string bytes(static_cast<std::size_t>(from - newFrom) + suffix.size(), '\0');
        file.ReadExactly(newFrom, bytes.data(), static_cast<std::size_t>(from - newFrom));
        std::copy(suffix.begin(), suffix.end(), bytes.begin() + (from - newFrom));
        suffix = std::move(bytes);
        from = newFrom;
        if (from == tailStart)
            return LastLines(std::move(suffix), lineCount);
        if (!suffix.empty()) {
            bool allLines = false;
            const std::size_t start = StartOfLastLines(suffix, lineCount, allLines);
            if (!allLines)
                return LinesWithCrLf(suffix, start, lineCount);
        }
        piece *= 2;
    }
}
