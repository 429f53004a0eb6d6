#pragma once

#include "text/UFileAccess.h"
#include "text/UTextDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// Reads single lines of a file at byte offsets where lines start (as the search reports
/// them), decoded to UTF-8 as the search decodes them: UTF-16 files (named so by
/// DetectEncodingName) are decoded, other files are taken as UTF-8 bytes. Keeps the file open.
class TLineAtOffsetReader {
public:
    /// Raises EFileOpenError for a file that cannot be opened.
    explicit TLineAtOffsetReader(const std::string& fileName);

    /// The text of the line that starts at offset (bytes, 0-based), without its terminator;
    /// at most maxBytes bytes of the file are read, so a longer line comes cut. Raises
    /// EFileReadError when the file cannot be read.
    std::string Line(std::int64_t offset, std::size_t maxBytes) const;

private:
    TReadOnlyFile FFile;
    TTextEncoding FEncoding = TTextEncoding::Utf8;
};
