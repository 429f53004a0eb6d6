#include "text/UBlockTextReader.h"

#include "diag/ULog.h"
#include "text/UTextFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes that may begin a character a block boundary cut: at most a 4-byte UTF-8 sequence
// less one, or a UTF-16 high surrogate followed by half a code unit.
constexpr std::size_t MaxCarriedBytes = 3;

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

// A bit for each CR or LF among the 64 bytes of text (or fewer, when size is less); sets
// highBits when any of them is not ASCII.
std::uint64_t TerminatorMask(const char* text, std::size_t size, bool& highBits) {
    char padded[64];
    if (size < 64) {
        if (size > 0)
            std::memcpy(padded, text, size);
        std::memset(padded + size, 0, 64 - size);
        text = padded;
    }
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    __m128i any = _mm_setzero_si128();
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text) + part);
        any = _mm_or_si128(any, bytes);
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(hits)))
                << (16 * part);
    }
    highBits = _mm_movemask_epi8(any) != 0;
    return mask;
#else
    std::uint64_t mask = 0;
    unsigned char any = 0;
    for (int i = 0; i < 64; ++i) {
        any |= static_cast<unsigned char>(text[i]);
        if (text[i] == '\r' || text[i] == '\n')
            mask |= std::uint64_t{1} << i;
    }
    highBits = (any & 0x80) != 0;
    return mask;
#endif
}

static_assert(TBlockTextReader::MaxLineLength >= 2 * TBlockTextReader::BlockSize,
              "a line inside one block must never need cutting");

} // namespace

TBlockTextReader::TBlockTextReader() = default;
TBlockTextReader::~TBlockTextReader() = default;

std::string TBlockTextReader::LineCutMarker(std::int64_t bytesLeftOut) {
    return "\xE2\x80\xA6 [line cut: " + std::to_string(bytesLeftOut) + " more bytes not shown]";
}

void TBlockTextReader::Open(const std::string& fileName) {
    FFileName = fileName;
    // Raises for a missing or unreadable file before anything else changes.
    const std::string bomKind = DetectBom(fileName);
    // The same choice DetectEncodingName makes, so the view, the count and the status bar
    // agree on a UTF-16 file without byte-order mark.
    FDetectedEncodingName =
        bomKind != BomNone ? BomToEncodingName(bomKind) : GuessEncodingByZeros(fileName);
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
    if (size < InMemoryLimit) {
        const auto needed = static_cast<std::size_t>(size);
        // Reuse the copy's memory, but do not keep a large one for a small file.
        if (FMemoryCapacity < needed || FMemoryCapacity > std::max<std::size_t>(needed * 2, BlockSize)) {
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
    FFilePos = 0;
    FCarriedBytes = 0;
    FFirstBlock = true;
    FText = nullptr;
    FTextSize = 0;
    FPos = 0;
    FScanBase = 0;
    FScanMask = 0;
    FRaw = nullptr;
    FRawSize = 0;
    FRawLast = false;
    FValidEnd = NoCheckNeeded;
    FSkipLeadingLF = false;
    FHasCarry = false;
    FCarry.clear();
    FCarryLeftOut = 0;
}

bool TBlockTextReader::HasNextLineInLaterBlocks() {
    // The current block is used up and no line is begun: only a later block can hold one
    // (the rest of the file may also decode to nothing, e.g. an LF that ends a CR LF).
    while (FPos >= FTextSize && !FHasCarry) {
        if (!FFile || FFilePos >= FFileSize)
            return false;
        KeepCurrentLine(); // its text is about to be replaced
        LoadNextBlock();
    }
    return true;
}

bool TBlockTextReader::LoadNextBlock() {
    if (!FFile || FFilePos >= FFileSize)
        return false;
    // Blocks end at multiples of BlockSize; the bytes of a character the previous block's end
    // cut are read again in front of this block.
    const std::int64_t start = FFilePos - static_cast<std::int64_t>(FCarriedBytes);
    const std::int64_t end = std::min(FFilePos + BlockSize, FFileSize);
    const auto size = static_cast<std::size_t>(end - start);
    const char* data;
    if (FInMemory) {
        data = FMemory.get() + start;
    } else {
        FFile->ReadExactly(start, FBuffer.get(), size);
        data = FBuffer.get();
    }
    DecodeRegion(data, size, end == FFileSize);
    FFilePos = end;
    FPos = 0;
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
    FScanBase = 0;
    ScanChunk();
    return true;
}

void TBlockTextReader::DecodeRegion(const char* data, std::size_t size, bool last) {
    FRaw = data;
    FRawSize = size;
    FRawLast = last;
    if (FDecoder.Encoding() == TTextEncoding::Utf8) {
        // Valid UTF-8 is its own decoded text: the bytes are used where they are and checked
        // 64 bytes at a time as lines are looked for (ScanChunk). Only a character cut by the
        // block's end is held back for the next block.
        FCarriedBytes = last ? 0 : CutCharacterLength(data, size);
        FText = data;
        FTextSize = size - FCarriedBytes;
        FValidEnd = 0;
        return;
    }
    DecodeRaw();
}

void TBlockTextReader::DecodeRaw() {
    FDecoder.Reset();
    FDecodedText.clear();
    FDecoder.Decode(FRaw, FRawSize, FDecodedText, FRawLast);
    FCarriedBytes = FRawLast ? 0 : FDecoder.PendingSize();
    FText = FDecodedText.data();
    FTextSize = FDecodedText.size();
    FValidEnd = NoCheckNeeded;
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

void TBlockTextReader::ScanChunk() {
    bool highBits = false;
    FScanMask = TerminatorMask(FText + FScanBase, FTextSize - FScanBase, highBits);
    if (!highBits || FValidEnd >= FScanBase + 64)
        return;
    // Check the chunk's UTF-8, with the bytes of a character that goes on past its end.
    // Bytes before the chunk were checked or are ASCII, so the check starts at a character.
    const std::size_t from = std::max(FValidEnd, FScanBase);
    const std::size_t to = std::min(FTextSize, FScanBase + 64 + MaxCarriedBytes);
    const std::size_t validEnd = from + ValidUtf8Length(FText + from, to - from);
    if (validEnd >= std::min(FTextSize, FScanBase + 64)) {
        FValidEnd = validEnd;
        return;
    }
    // Malformed input: decode the whole block. The text before the first bad byte (where
    // reading stands) is the same in the decoded text, so every position stays right.
    DecodeRaw();
    FScanMask = TerminatorMask(FText + FScanBase, FTextSize - FScanBase, highBits);
}

std::size_t TBlockTextReader::FindTerminator(std::size_t from) {
    // from never goes back within a block, so each 64 bytes are scanned once.
    for (;;) {
        if (from < FScanBase + 64) {
            const std::size_t before = from > FScanBase ? from - FScanBase : 0;
            const std::uint64_t ahead = FScanMask & (~std::uint64_t{0} << before);
            if (ahead != 0)
                return FScanBase + static_cast<std::size_t>(std::countr_zero(ahead));
        }
        FScanBase += 64;
        if (FScanBase >= FTextSize)
            return FTextSize;
        ScanChunk();
    }
}

void TBlockTextReader::NextLine() {
    FCurrentIsView = false;
    for (;;) {
        if (FPos < FTextSize) {
            const std::size_t end = FindTerminator(FPos);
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
            if (FFilePos >= FFileSize && !FHasCarry) {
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

void TBlockTextReader::KeepCurrentLine() const {
    if (FCurrentIsView) {
        FCurrentLine.assign(FCurrentView.data(), FCurrentView.size());
        FCurrentIsView = false;
    }
}

const std::string& TBlockTextReader::CurrentLine() const {
    KeepCurrentLine();
    return FCurrentLine;
}
