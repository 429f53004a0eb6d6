/*
 * Stores log entries as a list of lines and now and then cuts it back to its newest bytes. Append
 * stamps a line before taking the lock, then stores it and runs the trim check under that lock.
 * The mutex is not recursive, so code already holding it must call JoinedText, as GetText would
 * lock again.
 */
#include "diag/UMemoryLogAppender.h"

namespace {

constexpr std::int32_t CheckEvery = 1000;
constexpr std::string_view TrimMark = "......";

// CR LF, a lone CR and a lone LF each end a line, and a break at the very end adds no empty one:
// "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> SplitAtLineBreaks(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

} // namespace

void TMemoryLogAppender::Append(const std::string& line) {
    std::string entry = FormatMemoryTimestamp(TLogClock::now()) + "\t" + line;
    const std::lock_guard lock(FMutex);
    FLines.push_back(std::move(entry));
    TrimToMaxLength();
}

std::string TMemoryLogAppender::GetText() const {
    const std::lock_guard lock(FMutex);
    return JoinedText();
}

std::string TMemoryLogAppender::JoinedText() const {
    std::size_t size = 0;
    for (const auto& line : FLines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : FLines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TMemoryLogAppender::Clear() {
    const std::lock_guard lock(FMutex);
    FLines.clear();
}

void TMemoryLogAppender::SetMaxLength(std::int32_t maxLength) {
    const std::lock_guard lock(FMutex);
    FMaxLength = maxLength;
}

std::int32_t TMemoryLogAppender::MaxLength() const {
    const std::lock_guard lock(FMutex);
    return FMaxLength;
}

std::vector<std::string> TMemoryLogAppender::Lines() const {
    const std::lock_guard lock(FMutex);
    return FLines;
}

void TMemoryLogAppender::TrimToMaxLength() {
    if (FMaxLength == 0)
        return;
    if (FCounter < CheckEvery) {
        ++FCounter;
        return;
    }
    FCounter = 0;
    const std::string text = JoinedText();
    if (text.size() <= static_cast<std::size_t>(FMaxLength))
        return;
    // The mark counts towards the cap: 524288 keeps a tail of 524282 bytes. A cap of 6 or less
    // keeps the mark alone.
    const std::size_t keep =
        FMaxLength > static_cast<std::int32_t>(TrimMark.size()) ? FMaxLength - TrimMark.size() : 0;
    std::string trimmed(TrimMark);
    // The text is longer than the cap here, so the subtraction cannot wrap. The cut may fall
    // inside a line, whose remainder then follows the mark as the first entry.
    trimmed.append(text, text.size() - keep, keep);
    FLines = SplitAtLineBreaks(trimmed);
}
