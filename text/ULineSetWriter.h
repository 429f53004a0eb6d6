#pragma once

#include "text/UFileAccess.h"
#include "text/ULineSet.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

/// Which lines of a file a writer takes, by their 1-based line numbers. Asked once for every
/// line of the file, in order, on the writer's thread.
class TLineChoice {
public:
    virtual ~TLineChoice() = default;
    virtual bool Contains(std::int64_t line) const = 0;
};

/// Every line of the file.
class TEveryLine final : public TLineChoice {
public:
    bool Contains(std::int64_t) const override { return true; }
};

/// The lines of a line set: a filter's, or any other set made the same way. Holds a snapshot,
/// so the set it was made from may go on changing.
class TLinesOfSet final : public TLineChoice {
public:
    explicit TLinesOfSet(const TLineSet& lines) : FLines(lines.Snapshot()) {}
    bool Contains(std::int64_t line) const override { return FLines.Contains(line); }

private:
    TLineSet FLines;
};

/// The lines of a list, rising (a document's marks).
class TListedLines final : public TLineChoice {
public:
    explicit TListedLines(std::vector<std::int64_t> rising) : FLines(std::move(rising)) {}
    bool Contains(std::int64_t line) const override {
        return std::binary_search(FLines.begin(), FLines.end(), line);
    }

private:
    std::vector<std::int64_t> FLines;
};

/// The target could not be written: the message names it and the reason.
class EFileWriteError : public EFileError {
public:
    using EFileError::EFileError;
};

/// The target is the very file read (the same path, or a link to it): it is not written over.
class EOverwriteRefused : public EFileWriteError {
public:
    using EFileWriteError::EFileWriteError;
};

/// What a write wrote.
struct TLinesWritten {
    std::int64_t Lines = 0; ///< lines written
    std::int64_t Bytes = 0; ///< bytes written
};

/// Raises EOverwriteRefused when target names the same file as source (device and inode, so
/// also through a symbolic or a hard link); a target that does not exist yet is never refused.
void RefuseWritingOver(const std::string& source, const std::string& target);

/// Writes the lines of source that `lines` holds to target, each with its own bytes and its
/// own line end (CR LF, LF or CR; a last line without one is ended by an LF, as grep ends it),
/// so that a choice that leaves out the lines a pattern matches writes what `grep -v` prints. Lines
/// are those of TBlockTextReader and TLineIndex: a line ends at CR, LF or CR LF, found as bytes in
/// 8-bit text and as 16-bit units in UTF-16 (the encoding DetectEncodingName gives); a
/// byte-order mark is part of line 1, and alone no line; the odd last byte of UTF-16 is no text
/// and is left out.
///
/// The file is read a block of TReadControl::PieceSize bytes at a time, never held whole, up
/// to the size it had when it was opened. The lines go to a new file in target's folder that
/// takes target's name once it is complete (an existing target is replaced, a symbolic link
/// named target too); on any failure, and on cancellation, that file is removed and target is
/// left as it was. Reads count towards the calling thread's read control and stop with
/// EReadCancelled once it is cancelled.
///
/// Raises EOverwriteRefused (see RefuseWritingOver), EFileOpenError and EFileReadError for the
/// source, EFileWriteError for the target, EReadCancelled.
TLinesWritten WriteChosenLines(const std::string& source, const TLineChoice& lines,
                               const std::string& target);
