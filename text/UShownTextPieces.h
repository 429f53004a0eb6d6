#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

class TLiteralFinder;

/// A block of whole lines made into the text a view that hides terminal escape sequences
/// shows (CopyLinesWithoutEscapes), by several threads at once: the block is cut at line ends
/// into pieces, one a thread, and each piece's text is written where the piece lies in the
/// block, so that no piece waits for the length of the one before it. A search then reads
/// the pieces one after the other; the n-th line of a piece's text is its n-th line.
///
/// Offsets and sizes are 0-based bytes of the block. The helper threads start at the first
/// block large enough to share and end with the object; one object is used by one thread.
class TShownTextPieces {
public:
    struct TPiece {
        std::size_t RawStart = 0;  ///< where the piece begins in the block, and its text in out
        std::size_t RawSize = 0;   ///< bytes of the block in the piece
        std::size_t ShownSize = 0; ///< bytes of its text shown, at most RawSize
    };
    /// A block is shared among threads only in pieces of at least this many bytes.
    static constexpr std::size_t MinPieceBytes = std::size_t{128} * 1024;

    /// threads: helper threads that make the pieces of a block at once; 0: one per two
    /// processors, 1 to 8.
    explicit TShownTextPieces(int threads = 0);
    ~TShownTextPieces();
    TShownTextPieces(const TShownTextPieces&) = delete;
    TShownTextPieces& operator=(const TShownTextPieces&) = delete;

    /// For a search whose every match holds needle (no ESC, CR or LF in it, not empty): the
    /// pieces are made by CopyLinesThatMayHold, the lines that cannot hold it written empty.
    /// The finder must outlive this object's use of it; null: every line is written.
    void SetNeedle(const TLiteralFinder* needle) { FNeedle = needle; }

    /// Writes the text shown of each piece of block (whole lines, ends CR, LF or CR LF) to
    /// out + its RawStart (out has room for block.size() bytes) and returns the pieces in
    /// order, covering the block; valid until the next call.
    const std::vector<TPiece>& Make(std::string_view block, char* out) {
        Start(block, out);
        return Wait();
    }
    /// Make on the helper threads while the caller goes on: block and out stay untouched by
    /// the caller until Wait, which returns the pieces. A small block is made at once.
    void Start(std::string_view block, char* out);
    const std::vector<TPiece>& Wait();

private:
    void MakePiece(std::size_t index);
    void Help(std::size_t index);

    int FThreads;
    std::vector<std::thread> FHelpers;
    std::mutex FLock;
    std::condition_variable FWake; // a block to share, or the end
    std::condition_variable FDone; // the helpers' pieces are made
    std::uint64_t FGeneration = 0; // blocks shared so far
    std::size_t FShared = 0;       // pieces of the block shared last
    int FPending = 0;              // helpers' pieces of this block not made yet
    bool FQuit = false;
    std::string_view FBlock;
    char* FOut = nullptr;
    const TLiteralFinder* FNeedle = nullptr;
    std::vector<TPiece> FPieces;
};
