#include "text/UPartTextLoader.h"

#include "text/ULineCut.h"
#include "text/ULineEnds.h"
#include "text/UTextFile.h"

#include <algorithm>

void TPartTextLoader::Load(const std::string& fileName, std::int64_t startLine,
                           std::int64_t lineCount, TLineList& target) {
    FFileName = fileName;
    FStartLine = startLine;
    FShowLines = lineCount;
    FTarget = &target;
    FTarget->Clear();
    FWindowLines = 0;
    FWindowBytes = 0;
    FLimitReached = false;
    FOutOfStep = true; // until the reader is at the window's end
    try {
        // Every Load starts again from the file, even for the same file.
        FReader.Open(FFileName);
        FOpened = TFileStamp::Of(FFileName);
        SkipFromStart(FStartLine - 1);
        Take(FShowLines);
    } catch (...) {
        // The target is empty: the window ends before its start line.
        FLastLineIndex = std::max<std::int64_t>(FStartLine, 1) - 2;
        FOutOfStep = true;
        throw;
    }
}

void TPartTextLoader::LoadMore(std::int64_t lineCount) {
    if (!FTarget)
        return; // no window to extend
    FLimitReached = false;
    if (FOutOfStep)
        FindPlaceAgain();
    HasNextLineReaching(); // a window that began past the old end reaches its start line
    Take(lineCount);
}

bool TPartTextLoader::HasMore() {
    if (!FTarget)
        return false;
    if (FOutOfStep)
        FindPlaceAgain();
    return HasNextLineReaching();
}

bool TPartTextLoader::HasNextLineReaching() {
    if (FReader.HasNextLine())
        return true;
    if (!ReachAppendedLines())
        return false;
    if (FLastLineIndex + 2 < FStartLine)
        Skip(FStartLine - 1 - (FLastLineIndex + 1)); // a window that began past the old end
    return FReader.HasNextLine();
}

bool TPartTextLoader::ReachAppendedLines() {
    if (!FReachesAppendedLines)
        return false;
    const std::int64_t oldSize = FReader.FileSize();
    const TFileStamp now = TFileStamp::Of(FFileName);
    if (now.Size <= oldSize || !now.SameFile(FOpened))
        return false;
    const std::string& encoding = FReader.EncodingName();
    const TLineUnit unit = LineUnitOfEncoding(encoding);
    const auto step = static_cast<std::int64_t>(LineUnitSize(unit));
    const std::int64_t textStart = BomLength(FReader.BomKind());
    if (oldSize < textStart || (oldSize - textStart) % step != 0)
        return false;
    std::int64_t next = oldSize; // where the first appended line starts
    try {
        if (DetectEncodingName(FFileName) != encoding)
            return false; // read otherwise now: only a new load shows it rightly
        if (oldSize > textStart) {
            // The old end must close a line; after a CR, an LF written since belongs to it.
            const TReadOnlyFile file(FFileName);
            char bytes[4] = {};
            const auto wanted = static_cast<std::size_t>(2 * step);
            if (file.ReadAt(oldSize - step, bytes, wanted) < wanted)
                return false;
            if (IsCarriageReturnUnit(bytes, unit))
                next += IsLineFeedUnit(bytes + step, unit) ? step : 0;
            else if (!IsLineFeedUnit(bytes, unit))
                return false;
        }
        FReader.Open(FFileName); // a failed open leaves the reader as it was
    } catch (const EFileError&) {
        return false; // nothing appended is reached
    }
    FOpened = now;
    try {
        FReader.SeekToLineStart(next);
    } catch (...) {
        FOutOfStep = true; // the reader's place is unknown: found again by the next call
        throw;
    }
    return true;
}

void TPartTextLoader::Close() {
    FReader.CloseFile();
}

void TPartTextLoader::SetWindowLimit(std::int64_t maxLines, std::int64_t maxBytes) {
    FMaxLines = std::max<std::int64_t>(maxLines, 0);
    FMaxBytes = std::max<std::int64_t>(maxBytes, 0);
}

bool TPartTextLoader::WindowFull() const {
    return (FMaxLines > 0 && FWindowLines >= FMaxLines) ||
           (FMaxBytes > 0 && FWindowBytes >= FMaxBytes);
}

void TPartTextLoader::SkipFromStart(std::int64_t lineCount) {
    FReader.Rewind();
    FLastLineIndex = -1;
    if (lineCount > 0 && LineIndexFits()) {
        // Start at the line's place, or at the last checkpoint before it (a start beyond the
        // lines indexed): a line start in the file as the index saw it.
        const TLineIndex& index = *FLineIndex;
        std::int64_t line = lineCount + 1;
        std::int64_t offset = line <= index.LineCount() ? index.LineStartOffset(line) : -1;
        if (offset < 0 && index.Complete() && line > index.LineCount()) {
            // Past the last line of the file as indexed: nothing to read, however long the
            // lines before (one line of many GiB, say).
            offset = index.FileSize();
            line = index.LineCount() + 1;
        } else if (offset < 0) {
            for (const TLineIndex::TCheckpoint& checkpoint : index.Checkpoints()) {
                if (checkpoint.Line > line || checkpoint.Offset >= index.IndexedBytes())
                    break;
                offset = checkpoint.Offset;
                line = checkpoint.Line;
            }
        }
        if (offset > 0) {
            FReader.SeekToLineStart(offset);
            FLastLineIndex = line - 2;
        }
    }
    Skip(lineCount - (FLastLineIndex + 1));
}

bool TPartTextLoader::LineIndexFits() const {
    if (!FLineIndex || FLineIndex->FileName() != FFileName ||
        FLineIndex->EncodingName() != FReader.EncodingName())
        return false;
    const TFileStamp& stamp = FLineIndex->Stamp();
    return stamp.Size == FReader.FileSize() && stamp == TFileStamp::Of(FFileName);
}

void TPartTextLoader::Skip(std::int64_t lineCount) {
    const std::int64_t before = FLastLineIndex;
    FOutOfStep = true;
    try {
        for (std::int64_t i = 0; i < lineCount && FReader.HasNextLine(); ++i) {
            FReader.NextLine();
            ++FLastLineIndex;
        }
    } catch (...) {
        FLastLineIndex = before;
        throw;
    }
    FOutOfStep = false;
}

void TPartTextLoader::Take(std::int64_t lineCount) {
    const std::int64_t before = FLastLineIndex;
    FOutOfStep = true;
    FBatch.clear();
    const std::size_t maxCharacters = FTarget->MaxLineCharacters();
    // A target that copies lines as they come is given them straight from the reader.
    const bool oneByOne = FTarget->CopiesLinesAsTheyCome();
    const std::size_t countBefore = oneByOne ? FTarget->Count() : 0;
    std::int64_t lines = FWindowLines;
    std::int64_t bytes = FWindowBytes;
    try {
        // Appended lines are reached only once the window's start line has been.
        for (std::int64_t i = 0;
             i < lineCount &&
             (FReader.HasNextLine() || (FLastLineIndex + 2 >= FStartLine && HasNextLineReaching()));
             ++i) {
            if ((FMaxLines > 0 && lines >= FMaxLines) || (FMaxBytes > 0 && bytes >= FMaxBytes)) {
                FLimitReached = true;
                break;
            }
            FReader.NextLine();
            std::size_t size = 0;
            if (oneByOne) {
                const std::string_view line = FReader.CurrentLineView();
                FTarget->AppendLine(line);
                size = line.size();
            } else {
                if (maxCharacters == 0)
                    FBatch.emplace_back(FReader.CurrentLineView());
                else
                    FBatch.push_back(CutLongLine(FReader.CurrentLineView(), maxCharacters));
                size = FBatch.back().size();
            }
            ++lines;
            bytes += static_cast<std::int64_t>(size);
            ++FLastLineIndex;
        }
    } catch (...) {
        // Nothing of the failing step reaches the target, and the index keeps telling what
        // the target holds.
        FBatch.clear();
        if (oneByOne)
            FTarget->TruncateTo(countBefore);
        FLastLineIndex = before;
        throw;
    }
    FOutOfStep = false;
    FWindowLines = lines;
    FWindowBytes = bytes;
    if (oneByOne) {
        FTarget->EndAppend();
        return;
    }
    FTarget->AppendLines(std::move(FBatch));
    FBatch = {};
}

void TPartTextLoader::FindPlaceAgain() {
    // After a failed read the reader's place is unknown: read up to the window's end again
    // (at least up to the start line, in case the failure came before it was reached).
    const std::int64_t lastLineIndex = FLastLineIndex;
    const std::int64_t windowEnd = lastLineIndex + 1; // 1-based number of the last line held
    const bool windowHasLines = windowEnd >= std::max<std::int64_t>(FStartLine, 1);
    try {
        FReader.Open(FFileName);
        FOpened = TFileStamp::Of(FFileName);
        SkipFromStart(std::max(windowEnd, FStartLine - 1));
    } catch (...) {
        FLastLineIndex = lastLineIndex;
        FOutOfStep = true;
        throw;
    }
    if (windowHasLines && FLastLineIndex < lastLineIndex) {
        // The file lost lines the target shows: going on would append lines that do not follow
        // them. The window stays as it is until it is loaded again.
        FLastLineIndex = lastLineIndex;
        FOutOfStep = true;
        throw EFileReadError("File \"" + FFileName +
                             "\" changed while it was shown: it no longer holds line " +
                             std::to_string(windowEnd) + "; load the window again");
    }
}
