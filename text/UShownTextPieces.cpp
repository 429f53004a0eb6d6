#include "text/UShownTextPieces.h"

#include "text/UEscapeSequences.h"

#include <algorithm>
#include <cstring>

TShownTextPieces::TShownTextPieces(int threads)
    // Half the processors at most: the search goes on beside them, and other work too.
    : FThreads(threads > 0 ? threads
                           : static_cast<int>(
                                 std::clamp(std::thread::hardware_concurrency() / 2, 1u, 8u))) {}

TShownTextPieces::~TShownTextPieces() {
    {
        const std::lock_guard<std::mutex> hold(FLock);
        FQuit = true;
    }
    FWake.notify_all();
    for (std::thread& helper : FHelpers)
        helper.join();
}

void TShownTextPieces::Start(std::string_view block, char* out) {
    FPieces.clear();
    FBlock = block;
    FOut = out;
    const std::size_t wanted = std::clamp<std::size_t>(block.size() / MinPieceBytes, 1,
                                                       static_cast<std::size_t>(FThreads));
    // Cut after an LF: a CR before it stays with it (a cut between CR and LF would make two
    // line ends of one). Without an LF after the place, the piece runs to the block's end.
    std::size_t start = 0;
    for (std::size_t k = 1; k <= wanted && start < block.size(); ++k) {
        std::size_t end = block.size();
        if (k < wanted) {
            const std::size_t at = std::max(start, block.size() / wanted * k);
            const void* lf = std::memchr(block.data() + at, '\n', block.size() - at);
            if (lf)
                end = static_cast<std::size_t>(static_cast<const char*>(lf) - block.data()) + 1;
        }
        FPieces.push_back({start, end - start, 0});
        start = end;
    }
    if (FPieces.size() <= 1) {
        if (!FPieces.empty())
            MakePiece(0);
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(FLock);
        while (FHelpers.size() < static_cast<std::size_t>(FThreads))
            FHelpers.emplace_back(&TShownTextPieces::Help, this, FHelpers.size());
        FShared = FPieces.size();
        FPending = static_cast<int>(FPieces.size());
        ++FGeneration;
    }
    FWake.notify_all();
}

const std::vector<TShownTextPieces::TPiece>& TShownTextPieces::Wait() {
    std::unique_lock<std::mutex> hold(FLock);
    FDone.wait(hold, [this] { return FPending == 0; });
    return FPieces;
}

void TShownTextPieces::MakePiece(std::size_t index) {
    TPiece& piece = FPieces[index];
    const std::string_view lines = FBlock.substr(piece.RawStart, piece.RawSize);
    piece.ShownSize = FNeedle ? CopyLinesThatMayHold(lines, *FNeedle, FOut + piece.RawStart)
                              : CopyLinesWithoutEscapes(lines, FOut + piece.RawStart);
}

void TShownTextPieces::Help(std::size_t index) {
    std::uint64_t seen = 0;
    for (;;) {
        std::size_t pieces = 0;
        {
            std::unique_lock<std::mutex> hold(FLock);
            FWake.wait(hold, [&] { return FQuit || FGeneration != seen; });
            if (FQuit)
                return;
            seen = FGeneration;
            pieces = FShared;
        }
        if (index >= pieces)
            continue; // a block of fewer pieces: nothing for this helper
        MakePiece(index);
        {
            const std::lock_guard<std::mutex> hold(FLock);
            --FPending;
        }
        FDone.notify_one();
    }
}
