#pragma once

// The lines a block text reader hands out, as the reference other line readers are held to.

#include "text/UBlockTextReader.h"

#include <cstdint>
#include <string>
#include <vector>

/// Every line the reader hands out from where it stands to the end of the file.
inline std::vector<std::string> ReadRemainingLines(TBlockTextReader& reader) {
    std::vector<std::string> lines;
    while (reader.HasNextLine()) {
        reader.NextLine();
        lines.push_back(reader.CurrentLine());
    }
    return lines;
}

/// Every line of the file as a reader opened on it hands them out.
inline std::vector<std::string> ReaderLines(const std::string& path) {
    TBlockTextReader reader;
    reader.Open(path);
    reader.Rewind();
    return ReadRemainingLines(reader);
}

/// The number of lines a reader opened on the file hands out.
inline std::int64_t ReaderLineCount(const std::string& path) {
    TBlockTextReader reader;
    reader.Open(path);
    reader.Rewind();
    std::int64_t lines = 0;
    for (; reader.HasNextLine(); ++lines)
        reader.NextLine();
    return lines;
}
