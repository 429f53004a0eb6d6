#pragma once

#include "doc/UEditorLines.h"
#include "text/UFileStamp.h"
#include "text/ULineIndex.h"
#include "text/ULineList.h"
#include "text/UPartTextLoader.h"
#include "text/UTxtFileLineCounter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The bytes a count samples when the document's index scan is to make it exact (4 MiB): enough
/// for a first estimate, little beside the scan's one read of the file.
inline constexpr std::int64_t QuickCountSampleBytes = 4194304;

/// A "Begin To End" window as it is read: the loader and the lines it read that no view holds
/// yet, held as the view they go to holds them: packed as the editor view's buffer (Packed,
/// with its widest line measured, so that the GUI thread only swaps it in), or as a list of
/// lines cut for the memo (Listed). The loader's target is one of them.
struct TWindowReading {
    TWindowReading(bool packed, std::size_t maxLineCharacters)
        : Packed(packed ? std::make_unique<TEditorLines>() : nullptr), Listed(maxLineCharacters) {}
    TWindowReading(const TWindowReading&) = delete;
    TWindowReading& operator=(const TWindowReading&) = delete;

    TLineList& Target() { return Packed ? static_cast<TLineList&>(*Packed) : Listed; }

    TPartTextLoader Loader;
    std::unique_ptr<TEditorLines> Packed;
    THandOverLines Listed;
};

/// An "End To Begin" window as it was read: its text (as ReadTailWindow gives it) and the file
/// it came from, so that the window of a file that has only grown since is made from it and
/// the bytes appended alone (following a log, every change would read the window again).
/// Sizes in bytes.
struct TTailWindow {
    std::string Text;
    /// The file read; its Size is where the text ends in it.
    TFileStamp Stamp;
    std::int32_t BufferSize = 0;
    std::int32_t Lines = 0;
    /// Text is the last Lines lines cut from more, each with CR LF (LastLines' form) ...
    bool Cut = false;
    /// ... or the whole file's bytes as they are. Neither: the window cannot be continued.
    bool Whole = false;
    /// The file's last byte when it was read (0 for an empty file).
    char LastByte = 0;
};

/// What one load of the main window reads from its file: taken from the controls on the GUI
/// thread, read by RunWindowJob on a worker thread, shown by the GUI thread from the result.
/// Line numbers are 1-based; sizes are in bytes.
struct TWindowJob {
    enum class TKind {
        CountOnly, ///< only the count (the window stays, or "Whole File" reads on its own)
        Lines,     ///< a "Begin To End" window of LineCount lines from StartLine
        MoreLines, ///< LineCount lines more at the end of Reading's window
        Tail,      ///< the "End To Begin" window: the last LineCount lines of the tail buffer
    };
    TKind Kind = TKind::CountOnly;
    std::string Path;
    /// Count the file's lines (through the count cache) once the window is read.
    bool Count = false;
    /// Count: above 0, the count is only sampled from the file's first this many bytes (not
    /// kept by the count cache): the document's index scan makes it exact, and the file is
    /// not read twice for it.
    std::int64_t CountSampleBytes = 0;
    std::int64_t StartLine = 1;
    std::int64_t LineCount = 0;
    /// Tail: the tail buffer's size.
    std::int32_t BufferSize = 0;
    /// Tail: the window shown, of the file before it grew; null: read the tail anew. Used
    /// only when it fits (same file, only grown, the same buffer and lines asked for).
    std::shared_ptr<const TTailWindow> KnownTail;
    /// Tail: the file's bytes from KnownTail's end on, as they were read a moment ago (by the
    /// count of the lines appended, TDocument::AppendedBytes); a window continued over just
    /// these takes them instead of reading them again. Null: they are read.
    std::shared_ptr<const std::string> KnownAppended;
    /// Lines, Tail: the lines go to the editor view (packed as it holds them), else to the
    /// memo (Lines: cut at MaxLineCharacters; Tail: as text).
    bool Packed = false;
    /// Lines: the most characters of a line the view shows (0: lines whole).
    std::size_t MaxLineCharacters = 0;
    /// Lines: the window's bounds (0: none).
    std::int64_t MaxLines = 0;
    std::int64_t MaxBytes = 0;
    /// Lines: the file's line index to start from, or null.
    std::shared_ptr<const TLineIndex> Index;
    /// MoreLines: the window to extend; not owned, and not touched by the GUI thread while
    /// the job runs.
    TWindowReading* Reading = nullptr;
};

/// What a window job read. Nothing of it is on screen yet.
struct TWindowJobResult {
    /// Count: the file before anything was read, the count (owned by the count cache) and the
    /// size it is of (-1 when the file changed size while it was counted).
    TFileStamp StateBefore;
    const TCountLineResult* Count = nullptr;
    std::int64_t CountedSize = -1;
    /// Count with CountSampleBytes: the sampled count, which Count points to.
    TCountLineResult SampledCount;
    bool CountSampled() const { return Count == &SampledCount; }
    /// Lines: the new window, its lines in NewReading's target (MoreLines: in the job's
    /// Reading's target).
    std::unique_ptr<TWindowReading> NewReading;
    /// Tail: the window's lines, packed for the editor view, or listed for the memo; and their
    /// number.
    std::unique_ptr<TEditorLines> TailPacked;
    std::vector<std::string> TailListed;
    std::int64_t TailLines = 0;
    /// Tail: the window read, for the next read after the file grew.
    std::shared_ptr<const TTailWindow> TailWindow;
    /// Tail: the bytes read from the file for it (the appended ones when KnownTail served).
    std::int64_t TailBytesRead = 0;
    /// The window stopped at its bounds before it held the lines asked for.
    bool LimitReached = false;
    /// Lines, MoreLines: the file holds a line after the window and the window may grow.
    bool CanGrow = false;
};

/// Reads what the job asks for. Errors propagate (EReadCancelled when the thread's read
/// control was cancelled); the result is then incomplete and must not be shown. A failed
/// Lines job still hands its reading over in the result (an empty window at StartLine), so
/// that what is shown after the failure and the loader agree.
void RunWindowJob(const TWindowJob& job, TWindowJobResult& result);

/// About how many bytes the job reads, for a progress figure: size is the file's, lineCount
/// its known or estimated number of lines (0 when not known).
std::int64_t ExpectedJobBytes(const TWindowJob& job, std::int64_t size, std::int64_t lineCount);
