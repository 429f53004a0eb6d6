#include "text/UBlockTextReader.h"

#include "diag/ULog.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Bytes that may begin a character a block boundary cut: at most a 4-byte UTF-8 sequence
// less one, or a UTF-16 high surrogate followed by half a code unit.
constexpr std::size_t MaxCarriedBytes = 3;

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

// Line ends are found 64 bytes at a time: a mask function gives a bit for each CR or LF
// among 64 bytes of text and ORs the bytes into nonAscii (whose top bit then tells whether
// any of them is not ASCII).

[[gnu::always_inline]] inline void AppendLineEnds(std::uint64_t mask, std::size_t pos,
                                                  std::uint32_t* ends, std::size_t& count) {
    for (; mask != 0; mask &= mask - 1)
        ends[count++] = static_cast<std::uint32_t>(pos + std::countr_zero(mask));
}

[[gnu::always_inline]] inline std::uint64_t LineEndMask(const char* text, unsigned char& nonAscii) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const auto* at = reinterpret_cast<const __m128i*>(text);
    const __m128i b0 = _mm_loadu_si128(at);
    const __m128i b1 = _mm_loadu_si128(at + 1);
    const __m128i b2 = _mm_loadu_si128(at + 2);
    const __m128i b3 = _mm_loadu_si128(at + 3);
    const auto hits = [&](__m128i bytes) {
        return static_cast<std::uint64_t>(static_cast<std::uint16_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)))));
    };
    const __m128i any = _mm_or_si128(_mm_or_si128(b0, b1), _mm_or_si128(b2, b3));
    nonAscii |= _mm_movemask_epi8(any) != 0 ? 0x80 : 0;
    return hits(b0) | hits(b1) << 16 | hits(b2) << 32 | hits(b3) << 48;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i) {
        nonAscii |= static_cast<unsigned char>(text[i]);
        if (text[i] == '\r' || text[i] == '\n')
            mask |= std::uint64_t{1} << i;
    }
    return mask;
#endif
}

// Writes the positions of the CR and LF bytes of text[start, end) to ends; returns how many.
std::size_t CollectLineEndsPortable(const char* text, std::size_t start, std::size_t end,
                                    std::uint32_t* ends, unsigned char& nonAscii) {
    std::size_t count = 0;
    std::size_t pos = start;
    for (; pos + 64 <= end; pos += 64)
        AppendLineEnds(LineEndMask(text + pos, nonAscii), pos, ends, count);
    if (pos < end) {
        char padded[64] = {};
        std::memcpy(padded, text + pos, end - pos);
        AppendLineEnds(LineEndMask(padded, nonAscii), pos, ends, count);
    }
    return count;
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] std::size_t CollectLineEndsAvx2(const char* text, std::size_t start,
                                                        std::size_t end, std::uint32_t* ends,
                                                        unsigned char& nonAscii) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    __m256i any = _mm256_setzero_si256();
    std::size_t count = 0;
    std::size_t pos = start;
    for (; pos + 64 <= end; pos += 64) {
        const auto* at = reinterpret_cast<const __m256i*>(text + pos);
        const __m256i b0 = _mm256_loadu_si256(at);
        const __m256i b1 = _mm256_loadu_si256(at + 1);
        any = _mm256_or_si256(any, _mm256_or_si256(b0, b1));
        const auto low = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(b0, cr), _mm256_cmpeq_epi8(b0, lf))));
        const auto high = static_cast<std::uint32_t>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(b1, cr), _mm256_cmpeq_epi8(b1, lf))));
        AppendLineEnds(low | static_cast<std::uint64_t>(high) << 32, pos, ends, count);
    }
    nonAscii |= _mm256_movemask_epi8(any) != 0 ? 0x80 : 0;
    return count + CollectLineEndsPortable(text, pos, end, ends + count, nonAscii);
}

// The widest the processor has, chosen once.
const auto CollectLineEnds =
    __builtin_cpu_supports("avx2") ? CollectLineEndsAvx2 : CollectLineEndsPortable;
#else
const auto CollectLineEnds = CollectLineEndsPortable;
#endif

static_assert(TBlockTextReader::MaxLineLength >= 2 * TBlockTextReader::BlockSize,
              "a line inside one block must never need cutting");

} // namespace

TBlockTextReader::TBlockTextReader() = default;
TBlockTextReader::~TBlockTextReader() = default;

std::string TBlockTextReader::LineCutMarker(std::int64_t bytesLeftOut) {
    return "\xE2\x80\xA6 [line cut: " + std::to_string(bytesLeftOut) + " more bytes not shown]";
}

void TBlockTextReader::OpenBlockwise(const std::string& fileName) {
    FCopySmallFiles = false;
    try {
        Open(fileName);
    } catch (...) {
        FCopySmallFiles = true;
        throw;
    }
    FCopySmallFiles = true;
}

void TBlockTextReader::Open(const std::string& fileName) {
    FFileName = fileName;
    // Raises for a missing or unreadable file before anything else changes.
    const std::string bomKind = DetectBom(fileName);
    // The choice DetectEncodingName makes, so the view, the count and the status bar agree
    // on a UTF-16 file without byte-order mark, a legacy encoding and a file's chosen one.
    FDetectedEncodingName = DetectEncodingName(fileName);
    FBomKind = bomKind;
    SetEncodingName(EncodingAutoDetect);

    // Closed until the new file is fully set up, so a failure leaves nothing half-open.
    KeepCurrentLine();
    FFile.reset();
    FInMemory = false;
    FFileSize = 0;
    ResetReading();

    auto file = std::make_unique<TReadOnlyFile>(fileName);
    const std::int64_t size = file->Size();
    if (size < InMemoryLimit && FCopySmallFiles) {
        const auto needed = static_cast<std::size_t>(size);
        // Reuse the copy's memory, but do not keep a large one for a small file.
        if (FMemoryCapacity < needed ||
            FMemoryCapacity > std::max<std::size_t>(needed * 2, BlockSize)) {
            FMemory.reset();
            FMemory = std::make_unique_for_overwrite<char[]>(needed);
            FMemoryCapacity = needed;
        }
        file->ReadExactly(0, FMemory.get(), needed);
        FBuffer.reset();
        FInMemory = true;
    } else {
        FMemory.reset();
        FMemoryCapacity = 0;
        if (!FBuffer)
            FBuffer = std::make_unique_for_overwrite<char[]>(BlockSize + MaxCarriedBytes);
        file->AdviseSequential();
    }
    FFileSize = size;
    FReadEnd = size;
    FFile = std::move(file);
}

void TBlockTextReader::SetEncodingName(const std::string& encodingName) {
    if (!encodingName.empty() && encodingName != EncodingAutoDetect)
        FEncodingName = encodingName;
    else
        FEncodingName =
            FDetectedEncodingName.empty() ? BomToEncodingName(FBomKind) : FDetectedEncodingName;
    TLog::Global().Debug("BlockTextReader EncodingName " + FEncodingName);
    FDecoder = TTextDecoder(EncodingFromName(FEncodingName));
    KeepCurrentLine();
    ResetReading();
}

void TBlockTextReader::Rewind() {
    KeepCurrentLine();
    ResetReading();
}

void TBlockTextReader::SeekToLineStart(std::int64_t offset) {
    KeepCurrentLine();
    ResetReading();
    if (offset <= 0)
        return;
    // A line start follows a whole character and a whole terminator, so nothing is carried
    // into it, and no byte-order mark lies at it.
    FFilePos = std::min(offset, FFileSize);
    FFirstBlock = false;
}

void TBlockTextReader::SeekToLineRange(std::int64_t start, std::int64_t end) {
    SeekToLineStart(start);
    // The last line of the range ends with its terminator right before end, so reading it
    // needs nothing past end, and no character or CR LF is cut there.
    FReadEnd = std::clamp<std::int64_t>(end, FFilePos, FFileSize);
}

void TBlockTextReader::CloseFile() {
    KeepCurrentLine();
    FFile.reset();
    FInMemory = false;
    FMemory.reset();
    FMemoryCapacity = 0;
    FBuffer.reset();
    FFileSize = 0;
    ResetReading();
}

void TBlockTextReader::ResetReading() {
    FReadEnd = FFileSize;
    FFilePos = 0;
    FCarriedBytes = 0;
    FFirstBlock = true;
    ForgetBlockText();
    FRaw = nullptr;
    FRawStart = 0;
    FRawSize = 0;
    FRawFilled = 0;
    FRawLast = false;
    FValidEnd = NoCheckNeeded;
    FSkipLeadingLF = false;
    FHasCarry = false;
    FCarry.clear();
    FCarryLeftOut = 0;
}

void TBlockTextReader::ForgetBlockText() {
    FText = nullptr;
    FTextSize = 0;
    FPos = 0;
    FScanPos = 0;
    FEndCount = 0;
    FEndIndex = 0;
}

bool TBlockTextReader::HasNextLineInLaterBlocks() {
    // The current block is used up and no line is begun: only a later block can hold one
    // (the rest of the file may also decode to nothing, e.g. an LF that ends a CR LF).
    while (FPos >= FTextSize && !FHasCarry) {
        if (!FFile || FFilePos >= FReadEnd)
            return false;
        KeepCurrentLine(); // its text is about to be replaced
        LoadNextBlock();
    }
    return true;
}

bool TBlockTextReader::LoadNextBlock() {
    if (!FFile || FFilePos >= FReadEnd)
        return false;
    // Blocks end at multiples of BlockSize (also after SeekToLineStart); the bytes of a
    // character the previous block's end cut are read again in front of this block.
    const std::int64_t start = FFilePos - static_cast<std::int64_t>(FCarriedBytes);
    const std::int64_t end = std::min((FFilePos / BlockSize + 1) * BlockSize, FReadEnd);
    const auto size = static_cast<std::size_t>(end - start);
    // No line of the current block is left: forget it first, so that a failed read leaves the
    // reader before the new block, to be read again.
    ForgetBlockText();
    FRawStart = start;
    FRawSize = size;
    FRawLast = end == FReadEnd;
    if (FInMemory) {
        FRaw = FMemory.get() + start;
        FRawFilled = size;
    } else {
        // Undecoded text is read piece by piece as its lines are asked for, so that each
        // piece is still in the cache when it is searched; the block's end is read first, as
        // it tells whether a character is cut there. Text to decode is read whole.
        FRaw = FBuffer.get();
        FRawFilled = 0;
        const std::size_t tail = std::min(size, MaxCarriedBytes);
        FFile->ReadExactly(end - static_cast<std::int64_t>(tail), FBuffer.get() + size - tail,
                           tail);
        EnsureFilled(FDecoder.Encoding() == TTextEncoding::Utf8 ? std::min(size, PieceSize) : size);
    }
    DecodeBlock();
    FFilePos = end;
    if (FFirstBlock) {
        FFirstBlock = false;
        // A byte-order mark (U+FEFF at the very start) is not text.
        if (FTextSize >= 3 && std::memcmp(FText, Utf8Bom, 3) == 0)
            FPos = 3;
    }
    if (FSkipLeadingLF && FTextSize > 0) {
        FSkipLeadingLF = false;
        if (FPos < FTextSize && FText[FPos] == '\n')
            ++FPos;
    }
    return true;
}

void TBlockTextReader::DecodeBlock() {
    if (FDecoder.Encoding() == TTextEncoding::Utf8) {
        // Valid UTF-8 is its own decoded text: the bytes are used where they are and checked
        // span by span as lines are looked for (ScanSpan). Only a character cut by the
        // block's end is held back for the next block.
        FCarriedBytes = FRawLast ? 0 : CutCharacterLength(FRaw, FRawSize);
        FText = FRaw;
        FTextSize = FRawSize - FCarriedBytes;
        FValidEnd = 0;
        return;
    }
    DecodeRaw();
}

void TBlockTextReader::DecodeRaw() {
    EnsureFilled(FRawSize);
    FDecoder.Reset();
    FDecodedText.clear();
    FDecoder.Decode(FRaw, FRawSize, FDecodedText, FRawLast);
    FCarriedBytes = FRawLast ? 0 : FDecoder.PendingSize();
    FText = FDecodedText.data();
    FTextSize = FDecodedText.size();
    FValidEnd = NoCheckNeeded;
}

void TBlockTextReader::FillRaw(std::size_t upTo) {
    // Keep the window in the cache: rather than read on past HotWindowSize, move the line
    // being read to the front of the buffer (what lies before it is used up).
    if (upTo > HotWindowSize && FPos > 0) {
        const std::size_t shift = FPos;
        upTo -= shift;
        std::memmove(FBuffer.get(), FBuffer.get() + shift, FRawFilled - shift);
        FRawStart += static_cast<std::int64_t>(shift);
        FRawSize -= shift;
        FRawFilled -= shift;
        FTextSize -= shift;
        FPos = 0;
        FScanPos = FScanPos > shift ? FScanPos - shift : 0;
        if (FValidEnd != NoCheckNeeded)
            FValidEnd = FValidEnd > shift ? FValidEnd - shift : 0;
        FEndCount = 0;
        FEndIndex = 0;
    }
    const std::size_t to = std::min(FRawSize, std::max(upTo, FRawFilled + PieceSize));
    FFile->ReadExactly(FRawStart + static_cast<std::int64_t>(FRawFilled),
                       FBuffer.get() + FRawFilled, to - FRawFilled);
    FRawFilled = to;
}

std::size_t TBlockTextReader::CutCharacterLength(const char* data, std::size_t size) {
    for (std::size_t back = 1; back <= std::min(MaxCarriedBytes, size); ++back) {
        const auto byte = static_cast<unsigned char>(data[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: the sequence began further back
        if (byte < 0x80)
            return 0;
        std::string none;
        FDecoder.Reset();
        FDecoder.Decode(data + size - back, back, none, false);
        return none.empty() && FDecoder.PendingSize() == back ? back : 0;
    }
    return 0;
}

void TBlockTextReader::ScanSpan() {
    // Undecoded text is the raw bytes: have those of the span and those a check past its end
    // reads. Filling may move the window, and with it every position.
    EnsureFilled(std::min(FRawSize, std::min(FTextSize, FScanPos + SpanSize) + 64));
    const std::size_t start = FScanPos;
    const std::size_t end = std::min(FTextSize, start + SpanSize);
    unsigned char nonAscii = 0;
    const std::size_t count = CollectLineEnds(FText, start, end, FEnds.get(), nonAscii);
    FEndCount = count;
    FEndIndex = 0;
    FScanPos = end;
    if ((nonAscii & 0x80) == 0 || FValidEnd >= end)
        return;
    // Check the span's UTF-8, with the bytes of a character that goes on past its end. The
    // bytes before it were checked or are ASCII, so the check starts at a character.
    const std::size_t from = std::max(FValidEnd, start);
    const std::size_t to = std::min(FTextSize, end + MaxCarriedBytes);
    const std::size_t validEnd = from + ValidUtf8Length(FText + from, to - from);
    if (validEnd >= end) {
        FValidEnd = validEnd;
        return;
    }
    // Malformed input: decode the whole block. The text before the first bad byte (the line
    // being looked for starts there or before) is the same in the decoded text, so reading
    // goes on from the same place; the span is scanned again.
    DecodeRaw();
    FScanPos = FPos;
    FEndCount = 0;
}

std::size_t TBlockTextReader::FindTerminator() {
    for (;;) {
        while (FEndIndex < FEndCount) {
            const std::size_t end = FEnds[FEndIndex];
            if (end >= FPos)
                return end;
            ++FEndIndex; // the LF of a CR LF, or an end already used
        }
        if (FScanPos >= FTextSize)
            return FTextSize;
        ScanSpan();
    }
}

void TBlockTextReader::NextLineInGeneral() {
    FCurrentIsView = false;
    for (;;) {
        if (FPos < FTextSize) {
            const std::size_t end = FindTerminator();
            if (end < FTextSize) {
                const std::string_view line(FText + FPos, end - FPos);
                std::size_t next = end + 1;
                if (FText[end] == '\r') {
                    if (next < FTextSize) {
                        if (FText[next] == '\n')
                            ++next;
                    } else {
                        FSkipLeadingLF = true; // an LF may open the next block
                    }
                }
                FPos = next;
                ++FEndIndex;
                if (FHasCarry) {
                    AppendToCarry(line);
                    HandOutCarry();
                } else {
                    FCurrentView = line;
                    FCurrentIsView = true;
                }
                return;
            }
            // No terminator in the rest of the block: it begins or continues a line.
            const std::string_view rest(FText + FPos, FTextSize - FPos);
            FPos = FTextSize;
            if (FFilePos >= FReadEnd && !FHasCarry) {
                FCurrentView = rest;
                FCurrentIsView = true;
                return;
            }
            AppendToCarry(rest);
        }
        FCurrentLine.clear(); // the block it may refer to is about to be replaced
        if (!LoadNextBlock()) {
            if (FHasCarry)
                HandOutCarry();
            return;
        }
    }
}

void TBlockTextReader::AppendToCarry(std::string_view part) {
    FHasCarry = true;
    if (FCarryLeftOut > 0) {
        FCarryLeftOut += static_cast<std::int64_t>(part.size());
        return;
    }
    const std::size_t room = MaxLineLength - FCarry.size();
    std::size_t take = part.size();
    if (take > room) {
        take = room;
        // Cut at a character boundary: never in the middle of a UTF-8 sequence.
        while (take > 0 && (static_cast<unsigned char>(part[take]) & 0xC0) == 0x80)
            --take;
        FCarryLeftOut = static_cast<std::int64_t>(part.size() - take);
    }
    const std::size_t needed = FCarry.size() + take;
    if (needed > FCarry.capacity())
        // Grow geometrically, but never beyond the cap.
        FCarry.reserve(std::min(MaxLineLength, std::max(needed, FCarry.capacity() * 2)));
    FCarry.append(part.data(), take);
}

void TBlockTextReader::HandOutCarry() {
    FCurrentLine = std::move(FCarry);
    FCarry = std::string();
    if (FCarryLeftOut > 0)
        FCurrentLine += LineCutMarker(FCarryLeftOut);
    FCarryLeftOut = 0;
    FHasCarry = false;
    FCurrentIsView = false;
}

void TBlockTextReader::MaterializeCurrentLine() const {
    FCurrentLine.assign(FCurrentView.data(), FCurrentView.size());
    FCurrentIsView = false;
}
