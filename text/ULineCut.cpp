#include "text/ULineCut.h"

namespace {

bool IsContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

constexpr std::string_view MarkerStart = " \xE2\x80\xA6 [";
constexpr std::string_view MarkerEnd = " more characters not shown]";

std::string Marker(std::size_t charactersLeftOut) {
    return std::string(MarkerStart) + std::to_string(charactersLeftOut) + std::string(MarkerEnd);
}

// Byte offset at which character number `characters` (0-based) starts; size() when the text
// has no more characters than that.
std::size_t OffsetOfCharacter(std::string_view text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(text[i]))
            continue;
        if (seen == characters)
            return i;
        ++seen;
    }
    return text.size();
}

} // namespace

std::size_t Utf8CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (char byte : text)
        count += IsContinuation(byte) ? 0 : 1;
    return count;
}

std::string CutLongLine(std::string_view line, std::size_t maxCharacters) {
    // Fewer bytes than allowed characters: it fits, whatever it holds.
    if (line.size() <= maxCharacters)
        return std::string(line);
    const std::size_t total = Utf8CharacterCount(line);
    if (total <= maxCharacters)
        return std::string(line);
    // The marker is sized for the most characters it could name, so head and marker fit.
    const std::size_t markerLength = Utf8CharacterCount(Marker(total));
    const std::size_t headCharacters = maxCharacters - markerLength;
    const std::size_t headBytes = OffsetOfCharacter(line, headCharacters);
    std::string cut(line.substr(0, headBytes));
    cut += Marker(total - headCharacters);
    return cut;
}

bool IsCutLine(std::string_view line) {
    if (!line.ends_with(MarkerEnd))
        return false;
    line.remove_suffix(MarkerEnd.size());
    std::size_t digits = 0;
    while (digits < line.size() && line[line.size() - 1 - digits] >= '0' &&
           line[line.size() - 1 - digits] <= '9')
        ++digits;
    line.remove_suffix(digits);
    return digits > 0 && line.ends_with(MarkerStart);
}
