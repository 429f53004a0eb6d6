/*
 * Detects the file's encoding once, then reads a bounded block at each requested offset, decodes
 * it and cuts it at the first line end.
 */
#include "text/ULineAtOffset.h"

#include "text/UTextFile.h"

#include <algorithm>

TLineAtOffsetReader::TLineAtOffsetReader(const std::string& fileName) : FFile(fileName) {
    FEncoding = EncodingFromName(DetectEncodingName(fileName));
}

std::string TLineAtOffsetReader::Line(std::int64_t offset, std::size_t maxBytes) const {
    if (offset < 0 || offset >= FFile.Size())
        return {};
    const auto available = static_cast<std::uint64_t>(FFile.Size() - offset);
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, available)), '\0');
    bytes.resize(FFile.ReadAt(offset, bytes.data(), bytes.size()));
    std::string text =
        FEncoding == TTextEncoding::Utf8 ? std::move(bytes) : DecodeText(bytes, FEncoding);
    // Searched after decoding, because in UTF-16 a byte 0x0A may be half of another character,
    // such as U+010A.
    const std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos)
        text.resize(end);
    return text;
}
