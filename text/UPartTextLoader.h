#pragma once

#include "text/UBlockTextReader.h"
#include "text/ULineIndex.h"
#include "text/ULineList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Produces the "Begin To End" window of a file: a number of lines from a 1-based start line
/// on, put into a line list, and extended at its end on demand. Reads through one
/// TBlockTextReader kept positioned after the last line read, so a window costs reading up to
/// its last line, never the whole file.
///
/// Line numbers: StartLine is 1-based; LastLineIndex is the 0-based index in the file of the
/// last line read, skipped or taken, -1 before any. After every Load and LoadMore the target
/// holds the file's lines from StartLine to LastLineIndex + 1 (1-based), or none when the
/// start line lies beyond the end; each call appends to the target once.
///
/// A window may be bounded (SetWindowLimit): Load and LoadMore then stop taking lines once the
/// window holds the most lines, or once its lines hold the most bytes (the line that reaches
/// the byte bound is the last one taken, so the bound is passed by one line at most).
///
/// Errors propagate, and the rule above holds after them too. A Load that fails leaves the
/// target empty, StartLine the new one and LastLineIndex at StartLine - 2 (an empty window).
/// A read that fails appends nothing of the failing call and leaves LastLineIndex at its value
/// before it; the next LoadMore or HasMore first finds its place in the file again, and raises
/// EFileReadError when the file no longer holds the lines the target holds.
/// Before the first Load, LoadMore does nothing and HasMore is false.
///
/// The reader reads up to the size the file had when it was opened. With
/// SetReachesAppendedLines (a window the user extends), lines appended since are reached by
/// LoadMore and HasMore once the lines read so far are used up: when the path still
/// names the same file (device and inode), longer, and its old end closed a line, the file is
/// opened again and read on from there. A last line that had no terminator may have grown
/// since and is not read again: such a window stays at its old end until it is loaded again.
///
/// With a line index of the file (SetLineIndex), Load starts reading at the start line's place
/// (or at the last checkpoint of the index before it) instead of reading every line before
/// it; the window is the same. The index is used only while it was made of the file as it is:
/// the same name, encoding and stamp (device, inode, size, modification time).
class TPartTextLoader {
public:
    /// Makes target hold lineCount lines from line startLine (1-based; 0 or below means 1).
    /// The target must outlive the loader's use of it; it is not owned.
    void Load(const std::string& fileName, std::int64_t startLine, std::int64_t lineCount,
              TLineList& target);
    /// Appends at most lineCount further lines to the target of the last Load.
    void LoadMore(std::int64_t lineCount);
    /// Whether the file holds a line after the last one read. May read the next block of the
    /// file to find out.
    bool HasMore();
    /// The list later LoadMore calls append to, in the place of the target of the last Load
    /// (which may have been handed on whole); not owned.
    void SetTarget(TLineList& target) { FTarget = &target; }
    /// Releases the file. Only Load may follow.
    void Close();
    /// The line index later loads may start from, or null for none.
    void SetLineIndex(std::shared_ptr<const TLineIndex> index) { FLineIndex = std::move(index); }
    const std::shared_ptr<const TLineIndex>& LineIndex() const { return FLineIndex; }
    /// Whether lines appended after the file was opened are read on into (see the class). Off
    /// by default: a run over the file then reads the file as it was when opened, and ends
    /// even when its output goes to that file.
    void SetReachesAppendedLines(bool reaches) { FReachesAppendedLines = reaches; }
    /// Bounds every later window to maxLines lines and maxBytes bytes of UTF-8 (as put into
    /// the target, terminators not counted); 0 leaves that bound out. No bound by default.
    void SetWindowLimit(std::int64_t maxLines, std::int64_t maxBytes);
    /// Whether the last Load or LoadMore stopped at a bound of the window before it had taken
    /// the lines asked for.
    bool WindowLimitReached() const { return FLimitReached; }
    /// Whether the window holds as many lines or bytes as its bounds allow.
    bool WindowFull() const;

    std::int64_t StartLine() const { return FStartLine; }
    std::int64_t LastLineIndex() const { return FLastLineIndex; }
    const std::string& FileName() const { return FFileName; }
    /// The reader, for its encoding and file facts.
    const TBlockTextReader& Reader() const { return FReader; }

private:
    // Moves the reader, opened on the file, to after its first lineCount lines.
    void SkipFromStart(std::int64_t lineCount);
    bool LineIndexFits() const;
    void Skip(std::int64_t lineCount);
    void Take(std::int64_t lineCount);
    void FindPlaceAgain();
    // Opens the file again, read on from the old end, when lines were appended since it was
    // opened (see the class); false when there are none to reach.
    bool ReachAppendedLines();
    // Whether the reader has a next line, reaching appended lines when it has none (and
    // skipping to the start line of a window that began past the old end).
    bool HasNextLineReaching();

    std::string FFileName;
    TFileStamp FOpened; // of the file the reader opened, taken right after
    std::int64_t FStartLine = 0;
    std::int64_t FShowLines = 0;
    TLineList* FTarget = nullptr;
    TBlockTextReader FReader;
    std::shared_ptr<const TLineIndex> FLineIndex;
    std::int64_t FLastLineIndex = -1;
    std::vector<std::string> FBatch;
    std::int64_t FMaxLines = 0;
    std::int64_t FMaxBytes = 0;
    // Lines and bytes of UTF-8 the target holds since the last Load.
    std::int64_t FWindowLines = 0;
    std::int64_t FWindowBytes = 0;
    bool FLimitReached = false;
    bool FReachesAppendedLines = false;
    // A read failed: the reader is not after line FLastLineIndex + 1 any more.
    bool FOutOfStep = false;
};
