#include "text/UTextFile.h"

#include "text/UEncodingChoice.h"
#include "text/UEncodingDetect.h"
#include "text/UEncodingNames.h"
#include "text/UFileAccess.h"
#include "text/UFoundEncodings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Reads up to count bytes from the start of the file; returns how many were read.
std::size_t ReadHead(const std::string& fileName, unsigned char* buffer, std::size_t count) {
    TReadOnlyFile file(fileName);
    const std::size_t wanted = file.Size() < static_cast<std::int64_t>(count)
                                   ? static_cast<std::size_t>(file.Size())
                                   : count;
    return file.ReadAt(0, buffer, wanted);
}

constexpr std::size_t NotFound = std::string_view::npos;

// Zeros at the start in a run of this many or more are a hole, not text.
constexpr std::size_t HoleRunLength = 4;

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
        FLast =
            hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - FText.data()) : NotFound;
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
    // An odd start moves up to the next code unit, but never past the end (an empty tail of a
    // file of odd size).
    if (utf16 && start % 2 != 0 && start < size)
        ++start;
    return start;
}

// Bytes of the first read from the end by ReadTailWindow; each further read doubles.
#ifndef QUILLORY_FUZZ_SMALL_SIZES
constexpr std::int64_t TailWindowFirstRead = 65536;
#else
constexpr std::int64_t TailWindowFirstRead = 3; // fuzzing only: small inputs take many reads
#endif

bool IsUtf16(TTextEncoding encoding) {
    return encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE;
}

// The text of a tail in an 8-bit encoding: UTF-8 as it is, a legacy encoding decoded (its
// line ends are the bytes' own).
std::string Decoded8BitTail(std::string bytes, TTextEncoding encoding) {
    return encoding == TTextEncoding::Utf8 ? std::move(bytes) : DecodeText(bytes, encoding);
}

// Whether the UTF-16 bytes at offset 0 of a file are its byte-order mark.
bool StartsWithUtf16Bom(const char* bytes, std::size_t size, TTextEncoding encoding) {
    if (size < 2)
        return false;
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = static_cast<unsigned char>(bytes[1]);
    return (encoding == TTextEncoding::Utf16LE && first == 0xFF && second == 0xFE) ||
           (encoding == TTextEncoding::Utf16BE && first == 0xFE && second == 0xFF);
}

// The line ends of UTF-16 text as one byte per 16-bit code unit: '\n' for U+000A, '\r' for
// U+000D, 'x' for every other unit (an odd final byte has no unit). The decoder turns exactly
// these units into the CR and LF of the text, so the lines of this map are the lines of the
// decoded text, unit for character-run.
std::string Utf16LineEndMap(std::string_view bytes, TTextEncoding encoding) {
    const std::size_t units = bytes.size() / 2;
    std::string map(units, 'x');
    const std::size_t low = encoding == TTextEncoding::Utf16LE ? 0 : 1;
    for (std::size_t i = 0; i < units; ++i) {
        if (bytes[2 * i + 1 - low] != 0)
            continue;
        const char unit = bytes[2 * i + low];
        if (unit == '\n' || unit == '\r')
            map[i] = unit;
    }
    return map;
}

// Decodes a UTF-16 tail read from the file offset start; a byte-order mark at offset 0 goes.
std::string DecodeUtf16Tail(std::string_view bytes, std::int64_t start, TTextEncoding encoding) {
    const std::size_t skip =
        start == 0 && StartsWithUtf16Bom(bytes.data(), bytes.size(), encoding) ? 2 : 0;
    std::string text;
    text.reserve(bytes.size() - skip);
    TTextDecoder decoder(encoding);
    decoder.Decode(bytes.data() + skip, bytes.size() - skip, text, true);
    return text;
}

} // namespace

std::string BomOfHead(std::string_view head) {
    if (head.size() < 2)
        return BomNone;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    if (head.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return BomUtf8;
    if (byte(0) == 0xFE && byte(1) == 0xFF)
        return BomUtf16BE;
    if (byte(0) == 0xFF && byte(1) == 0xFE)
        return BomUtf16LE;
    return BomNone;
}

std::string DetectBom(const std::string& fileName) {
    unsigned char head[3] = {};
    const std::size_t got = ReadHead(fileName, head, 3);
    return BomOfHead({reinterpret_cast<const char*>(head), got});
}

std::string BomToEncodingName(const std::string& bomKind) {
    if (bomKind == BomUtf16LE)
        return EncodingUtf16LE;
    if (bomKind == BomUtf16BE)
        return EncodingUtf16BE;
    return EncodingUtf8;
}

namespace {

// Where the four bytes the guess looks at begin: a hole of zeros at the start says nothing
// of the text after it.
std::size_t GuessedBytesStart(std::string_view head) {
    const std::size_t zeros = std::min(head.find_first_not_of('\0'), head.size());
    return zeros >= HoleRunLength ? zeros / 2 * 2 : 0;
}

} // namespace

bool HeadTellsEncoding(std::string_view head) {
    // A byte-order mark or UTF-16's zeros decide; text of bytes does not, for later bytes may
    // show it is in a legacy encoding rather than UTF-8.
    if (head.size() < 3 || head.find_first_not_of('\0') == std::string_view::npos)
        return false;
    return BomOfHead(head) != BomNone || (GuessedBytesStart(head) + 4 <= head.size() &&
                                          GuessEncodingOfHead(head) != EncodingUtf8);
}

std::string GuessEncodingOfHead(std::string_view head) {
    const std::size_t start = GuessedBytesStart(head);
    if (head.size() < start + 4)
        return EncodingUtf8;
    const auto zero = [&](std::size_t i) { return head[start + i] == '\0'; };
    if (zero(0) && !zero(1) && zero(2) && !zero(3))
        return EncodingUtf16BE;
    if (!zero(0) && zero(1) && !zero(2) && zero(3))
        return EncodingUtf16LE;
    return EncodingUtf8;
}

std::string GuessEncodingByZeros(const std::string& fileName) {
    std::string head(EncodingHeadSize, '\0');
    head.resize(ReadHead(fileName, reinterpret_cast<unsigned char*>(head.data()), head.size()));
    return GuessEncodingOfHead(head);
}

std::string EncodingNameOfHead(std::string_view head) {
    const std::string bom = BomOfHead(head);
    if (bom != BomNone)
        return BomToEncodingName(bom);
    const std::string byZeros = GuessEncodingOfHead(head);
    if (byZeros != EncodingUtf8)
        return byZeros;
    // Text that is not UTF-8 is in a legacy encoding; the hole of zeros a log cut by
    // copytruncate keeps says nothing of it.
    const std::size_t zeros = std::min(head.find_first_not_of('\0'), head.size());
    return EncodingOfSample(head.substr(zeros >= HoleRunLength ? zeros : 0));
}

std::string EncodingNameOfFileHead(const std::string& fileName, std::string_view head) {
    if (std::optional<std::string> chosen = ChosenEncoding(fileName))
        return std::move(*chosen);
    return EncodingNameOfHead(head);
}

std::string DetectEncodingName(const std::string& fileName) {
    std::string head(EncodingHeadSize, '\0');
    head.resize(ReadHead(fileName, reinterpret_cast<unsigned char*>(head.data()), head.size()));
    std::string name = EncodingNameOfFileHead(fileName, head);
    // A head of UTF-8 of its own whose file the line index found in a legacy encoding.
    if (name == EncodingUtf8 && BomOfHead(head) == BomNone && !ChosenEncoding(fileName))
        if (std::optional<std::string> found = FoundEncoding(fileName))
            return std::move(*found);
    return name;
}

TTextEncoding EncodingFromName(const std::string& encodingName) {
    const TEncodingInfo* info = FindEncodingByName(encodingName);
    return info ? info->Encoding : TTextEncoding::Utf8;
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
    const bool utf16 = IsUtf16(encoding);
    TReadOnlyFile file(fileName);
    const std::int64_t start = TailStart(file.Size(), byteCount, utf16);
    std::string bytes(static_cast<std::size_t>(file.Size() - start), '\0');
    file.ReadExactly(start, bytes.data(), bytes.size());
    if (!utf16)
        return Decoded8BitTail(std::move(bytes), encoding);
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
    if (lineCount <= 0)
        return LastLines(ReadFileTail(fileName, byteCount), lineCount);
    const TTextEncoding encoding = EncodingFromName(DetectEncodingName(fileName));
    const bool utf16 = IsUtf16(encoding);
    TReadOnlyFile file(fileName);
    const std::int64_t tailStart = TailStart(file.Size(), byteCount, utf16);
    // UTF-16 is read in whole code units from the tail's (even) start; an odd final byte is
    // dropped by the decoder anyway.
    const std::int64_t tailEnd =
        utf16 ? tailStart + (file.Size() - tailStart) / 2 * 2 : file.Size();
    // Read backward in growing pieces until the lines asked for are found with a line end
    // before them; the scan over the bytes read so far sees the same line ends as a scan of
    // the whole tail would. Only the lines found are decoded.
    std::string suffix;
    std::int64_t from = tailEnd;
    std::int64_t piece = TailWindowFirstRead;
    for (;;) {
        std::int64_t newFrom = std::max(tailStart, from - piece);
        if (utf16 && (newFrom - tailStart) % 2 != 0)
            --newFrom;
        std::string bytes(static_cast<std::size_t>(from - newFrom) + suffix.size(), '\0');
        file.ReadExactly(newFrom, bytes.data(), static_cast<std::size_t>(from - newFrom));
        std::copy(suffix.begin(), suffix.end(), bytes.begin() + (from - newFrom));
        suffix = std::move(bytes);
        from = newFrom;
        if (from == tailStart) {
            if (!utf16)
                return LastLines(Decoded8BitTail(std::move(suffix), encoding), lineCount);
            return LastLines(DecodeUtf16Tail(suffix, tailStart, encoding), lineCount);
        }
        const std::string map = utf16 ? Utf16LineEndMap(suffix, encoding) : std::string();
        const std::string_view lines = utf16 ? std::string_view(map) : std::string_view(suffix);
        if (!lines.empty()) {
            bool allLines = false;
            const std::size_t start = StartOfLastLines(lines, lineCount, allLines);
            if (!allLines) {
                if (encoding == TTextEncoding::Utf8)
                    return LinesWithCrLf(suffix, start, lineCount);
                // A line starts after a line end, at a character of every 8-bit encoding.
                if (!utf16)
                    return LinesWithCrLf(DecodeText(suffix.substr(start), encoding), 0, lineCount);
                // A line starts after a line end, never inside a character: decoding from
                // there gives the text a decoding of the whole tail has from there.
                const std::string text = DecodeUtf16Tail(std::string_view(suffix).substr(2 * start),
                                                         from + 2 * start, encoding);
                return LinesWithCrLf(text, 0, lineCount);
            }
        }
        piece *= 2;
    }
}

void ForEachTailPiece(const std::string& fileName, std::int32_t byteCount,
                      const std::function<void(std::string_view piece)>& take) {
    const TTextEncoding encoding = EncodingFromName(DetectEncodingName(fileName));
    const bool utf16 = IsUtf16(encoding);
    TReadOnlyFile file(fileName);
    file.AdviseSequential();
    const std::int64_t size = file.Size();
    std::int64_t position = TailStart(size, byteCount, utf16);
    const auto buffer = std::make_unique_for_overwrite<char[]>(TailPieceSize);
    TTextDecoder decoder(encoding);
    std::string text;
    while (position < size) {
        const auto count =
            static_cast<std::size_t>(std::min<std::int64_t>(TailPieceSize, size - position));
        file.ReadExactly(position, buffer.get(), count);
        const bool last = position + static_cast<std::int64_t>(count) == size;
        if (encoding == TTextEncoding::Utf8) {
            take(std::string_view(buffer.get(), count));
        } else {
            const std::size_t skip =
                utf16 && position == 0 && StartsWithUtf16Bom(buffer.get(), count, encoding) ? 2 : 0;
            text.clear();
            decoder.Decode(buffer.get() + skip, count - skip, text, last);
            if (!text.empty())
                take(text);
        }
        position += static_cast<std::int64_t>(count);
    }
}
