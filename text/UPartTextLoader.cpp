#include "text/UPartTextLoader.h"

#include "text/ULineCut.h"

#include <algorithm>

void TPartTextLoader::Load(const std::string& fileName, std::int64_t startLine,
                           std::int64_t lineCount, TLineList& target) {
    FFileName = fileName;
    FStartLine = startLine;
    FShowLines = lineCount;
    FTarget = &target;
    FTarget->Clear();
    FOutOfStep = true; // until the reader is at the window's end
    // Every Load starts again at the beginning of the file, even for the same file.
    FReader.Open(FFileName);
    FReader.Rewind();
    FLastLineIndex = -1;
    Skip(FStartLine - 1);
    Take(FShowLines);
}

void TPartTextLoader::LoadMore(std::int64_t lineCount) {
    if (FOutOfStep)
        FindPlaceAgain();
    Take(lineCount);
}

bool TPartTextLoader::HasMore() {
    if (FOutOfStep)
        FindPlaceAgain();
    return FReader.HasNextLine();
}

void TPartTextLoader::Close() {
    FReader.CloseFile();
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
    try {
        for (std::int64_t i = 0; i < lineCount && FReader.HasNextLine(); ++i) {
            FReader.NextLine();
            if (maxCharacters == 0)
                FBatch.emplace_back(FReader.CurrentLineView());
            else
                FBatch.push_back(CutLongLine(FReader.CurrentLineView(), maxCharacters));
            ++FLastLineIndex;
        }
    } catch (...) {
        // Nothing of the failing step reaches the target, and the index keeps telling what
        // the target holds.
        FBatch.clear();
        FLastLineIndex = before;
        throw;
    }
    FOutOfStep = false;
    FTarget->AppendLines(std::move(FBatch));
    FBatch = {};
}

void TPartTextLoader::FindPlaceAgain() {
    // After a failed read the reader's place is unknown: read up to the window's end again
    // (at least up to the start line, in case the failure came before it was reached).
    FReader.Open(FFileName);
    FReader.Rewind();
    const std::int64_t linesRead = std::max(FLastLineIndex + 1, FStartLine - 1);
    FLastLineIndex = -1;
    Skip(linesRead);
}
