#pragma once

#include "text/UFileAccess.h"
#include "text/UTextDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

/// Hands out the decoded lines of a text file of any size, one at a time, reading it in
/// blocks of BlockSize bytes and holding the text of one block at most. Blocks are read when
/// their lines are asked for; of a block read from disk, a window of HotWindowSize bytes or so
/// is kept, which moves along with the lines (it grows only for a long line or text that must
/// be decoded). Sizes and positions are in bytes.
///
/// Lines are UTF-8 without their terminators. A line ends at CR, LF or CR LF (also when a
/// block boundary falls between the CR and the LF); LF CR is two terminators; a terminator at
/// the very end adds no empty line; empty text has no lines; NUL is an ordinary character.
/// A byte-order mark at the start of the file is not part of the first line.
///
/// The encoding is the name DetectEncodingName gives at Open: the one chosen for the file, or
/// from the byte-order mark, or for a file without one from its zero bytes (so a UTF-16 file
/// without a mark is read as UTF-16), or the legacy encoding of a file that is not UTF-8.
/// Characters cut by a block boundary (up to 3 bytes of one) are carried into the next block.
/// Malformed input decodes to U+FFFD and is never an error.
///
/// A line longer than MaxLineLength bytes of UTF-8 is handed out cut at that length (at a
/// character boundary) followed by LineCutMarker(the number of bytes left out); the rest of
/// it is skipped without being held, and it is still one line.
///
/// The file's size is taken at Open and nothing past it is read. A file smaller than
/// InMemoryLimit is copied into memory at Open (a snapshot); a larger one is read block by
/// block, and a read that finds it shorter than at Open raises EFileReadError naming the file
/// and saying it changed. Open errors raise EFileOpenError naming the file and the reason.
class TBlockTextReader {
public:
#ifndef QUILLORY_FUZZ_SMALL_SIZES
    /// Bytes of the file read and decoded at a time.
    static constexpr std::int64_t BlockSize = std::int64_t{4} * 1024 * 1024;
    /// Files of fewer bytes than this are copied into memory at Open.
    static constexpr std::int64_t InMemoryLimit = std::int64_t{100} * 1024 * 1024;
#endif
    /// Bytes that would have to be decoded to tell whether a block may end at a place. The
    /// reader needs no such probe: a character cut by the block's end is carried whole into
    /// the next block, so every block but the last ends exactly BlockSize bytes further on.
    static constexpr int SplitProbeLength = 8;
#ifndef QUILLORY_FUZZ_SMALL_SIZES
    /// Bytes of a block read from disk at a time, as its lines are asked for.
    static constexpr std::size_t PieceSize = std::size_t{128} * 1024;
    /// The part of a block read from disk is kept about this small (in bytes), by moving the
    /// line being read to the front, unless a line or malformed text needs more.
    static constexpr std::size_t HotWindowSize = std::size_t{512} * 1024;
    /// Bytes of text searched for line ends at a time.
    static constexpr std::size_t SpanSize = std::size_t{16} * 1024;
    /// The longest line handed out whole, in bytes of UTF-8.
    static constexpr std::size_t MaxLineLength = std::size_t{16} * 1024 * 1024;
#else
    // Fuzzing only: sizes so small that inputs of a few hundred bytes cross every boundary,
    // both from memory and from disk.
    static constexpr std::int64_t BlockSize = 64;
    static constexpr std::int64_t InMemoryLimit = 512;
    static constexpr std::size_t PieceSize = 16;
    static constexpr std::size_t HotWindowSize = 32;
    static constexpr std::size_t SpanSize = 8;
    // Four blocks, as in real builds, so a line inside one block never needs cutting.
    static constexpr std::size_t MaxLineLength = 256;
#endif

    TBlockTextReader();
    ~TBlockTextReader();
    TBlockTextReader(const TBlockTextReader&) = delete;
    TBlockTextReader& operator=(const TBlockTextReader&) = delete;

    /// Opens the file and chooses its encoding ("Auto Detect"). Call Rewind before reading.
    /// On an open error nothing but FileName() has changed.
    void Open(const std::string& fileName);
    /// As Open, but the file is read block by block whatever its size, never copied whole:
    /// for a reader that starts at a line in the middle (SeekToLineStart) and reads little.
    void OpenBlockwise(const std::string& fileName);
    /// Selects the decoder: "Unicode" UTF-16LE, "Unicode Big Endian" UTF-16BE, a legacy name of
    /// KnownEncodings that encoding, "UTF-8" and any other name UTF-8; "Auto Detect" or empty
    /// chooses as Open does. Logs
    /// "BlockTextReader EncodingName <name>" at debug level. Reading starts again at the
    /// beginning of the file.
    void SetEncodingName(const std::string& encodingName);
    /// Moves to the start of the file and forgets the current block.
    void Rewind();
    /// Moves to offset (bytes, 0-based), which must be 0 or the start of a line of the file
    /// (right after a terminator, as TLineIndex::LineStartOffset gives it), and forgets the
    /// current block. The lines handed out from there are exactly those handed out after the
    /// lines before offset when reading from the start: the same rule, decoding and cut. An
    /// offset at or past the end leaves no line.
    void SeekToLineStart(std::int64_t offset);
    /// As SeekToLineStart(start), and the lines handed out are only those that start before
    /// end (bytes, 0-based), which must be a line start after start or the file's size: the
    /// file is read as if it ended there, so nothing at or past end is read. Pieces of a file
    /// cut at line starts so give, one after the other, exactly the lines of the whole file.
    /// Rewind and SeekToLineStart read to the file's end again.
    void SeekToLineRange(std::int64_t start, std::int64_t end);
    /// Whether a line is left. May read the next block to find out.
    bool HasNextLine() {
        return FPos < FTextSize || FHasCarry || HasNextLineInLaterBlocks();
    }
    /// Advances to the next line; CurrentLine() is empty when no line was left.
    void NextLine() {
        // The common case inline: an LF-ended line, found, inside the block, nothing carried.
        if (FEndIndex < FEndCount && !FHasCarry) {
            const std::size_t end = FEnds[FEndIndex];
            if (end >= FPos && FText[end] == '\n') {
                FCurrentView = std::string_view(FText + FPos, end - FPos);
                FCurrentIsView = true;
                FPos = end + 1;
                ++FEndIndex;
                return;
            }
        }
        NextLineInGeneral();
    }
    /// The line handed out by the last NextLine.
    const std::string& CurrentLine() const {
        KeepCurrentLine();
        return FCurrentLine;
    }
    /// The same line without copying it: valid until the next call of any other member.
    std::string_view CurrentLineView() const {
        return FCurrentIsView ? FCurrentView : std::string_view(FCurrentLine);
    }
    /// Releases the file and the memory copy. Only Open may follow.
    void CloseFile();

    const std::string& FileName() const {
        return FFileName;
    }
    /// The name in force: "UTF-8", "Unicode", "Unicode Big Endian", or a name given to
    /// SetEncodingName (any other name reads as UTF-8).
    const std::string& EncodingName() const {
        return FEncodingName;
    }
    /// One of "UTF8_BOM", "UNICODE_LE_BOM", "UNICODE_BE_BOM", "EMPTY_BOM".
    const std::string& BomKind() const {
        return FBomKind;
    }
    /// The file's size in bytes taken at Open.
    std::int64_t FileSize() const {
        return FFileSize;
    }
    /// Whether the file was copied into memory at Open.
    bool InMemory() const {
        return FInMemory;
    }

    /// The text put after a line cut at MaxLineLength; bytes are bytes of UTF-8.
    static std::string LineCutMarker(std::int64_t bytesLeftOut);

private:
    void ResetReading();
    // The decoded text of the current block and the line positions in it, forgotten.
    void ForgetBlockText();
    bool HasNextLineInLaterBlocks();
    void NextLineInGeneral();
    bool LoadNextBlock();
    void DecodeBlock();
    void EnsureFilled(std::size_t upTo) {
        if (FRawFilled < upTo)
            FillRaw(upTo);
    }
    void FillRaw(std::size_t upTo);
    void DecodeRaw();
    std::size_t CutCharacterLength(const char* data, std::size_t size);
    void ScanSpan();
    void AppendToCarry(std::string_view part);
    void HandOutCarry();
    void KeepCurrentLine() const {
        if (FCurrentIsView)
            MaterializeCurrentLine();
    }
    void MaterializeCurrentLine() const;
    std::size_t FindTerminator();

    std::string FFileName;
    std::string FBomKind;
    std::string FDetectedEncodingName; // what "Auto Detect" chooses for the open file
    std::string FEncodingName;
    TTextDecoder FDecoder;
    std::unique_ptr<TReadOnlyFile> FFile;
    std::int64_t FFileSize = 0;
    // Where reading stops: FFileSize, or the end of a range of lines (SeekToLineRange).
    std::int64_t FReadEnd = 0;

    // The whole file when it is below InMemoryLimit.
    bool FInMemory = false;
    // Open copies a file below InMemoryLimit into memory (OpenBlockwise does not).
    bool FCopySmallFiles = true;
    std::unique_ptr<char[]> FMemory;
    std::size_t FMemoryCapacity = 0;
    // Raw bytes of a block read from disk (with room for the carried bytes).
    std::unique_ptr<char[]> FBuffer;

    // Reading position: bytes [FFilePos - FCarriedBytes, FFilePos) were read but not decoded
    // yet, because they begin a character that the next block completes.
    std::int64_t FFilePos = 0;
    std::size_t FCarriedBytes = 0;
    bool FFirstBlock = true;

    // The raw bytes of the current block, from the carried bytes on, or from the line being
    // read on when the block is read from disk (file offset FRawStart); the first FRawFilled of
    // them are in memory. Positions in the block's text count from the same place.
    const char* FRaw = nullptr;
    std::int64_t FRawStart = 0;
    std::size_t FRawSize = 0;
    std::size_t FRawFilled = 0;
    bool FRawLast = false;
    // The decoded text of the current block: a view of the raw bytes while they are valid
    // UTF-8 (checked up to FValidEnd), else FDecodedText.
    static constexpr std::size_t NoCheckNeeded = static_cast<std::size_t>(-1);
    std::size_t FValidEnd = NoCheckNeeded;
    std::string FDecodedText;
    const char* FText = nullptr;
    std::size_t FTextSize = 0;
    std::size_t FPos = 0;
    // Line ends (CR and LF) are found a span of text at a time: FEnds[FEndIndex, FEndCount)
    // are the positions of those not used yet, and FScanPos is where the next span starts.
    std::size_t FScanPos = 0;
    std::unique_ptr<std::uint32_t[]> FEnds = std::make_unique<std::uint32_t[]>(SpanSize);
    std::size_t FEndCount = 0;
    std::size_t FEndIndex = 0;
    // The previous block's text ended with CR: an LF at the start of this one belongs to it.
    bool FSkipLeadingLF = false;

    // The head of a line that continues in the next block, and the bytes of it left out.
    bool FHasCarry = false;
    std::string FCarry;
    std::int64_t FCarryLeftOut = 0;

    // The current line is either FCurrentView (into the block's text) or FCurrentLine.
    mutable std::string FCurrentLine;
    mutable std::string_view FCurrentView;
    mutable bool FCurrentIsView = false;
};
