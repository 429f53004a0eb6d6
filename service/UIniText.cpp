#include "service/UIniText.h"

#include <optional>

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

enum class TLineKind { Other, Section, Key };

/// One line of the text; positions are byte offsets into the text, 0-based.
struct TIniLine {
    std::size_t Start = 0;
    std::size_t End = 0;       ///< where the line's terminator starts
    std::size_t NextStart = 0; ///< just past the terminator
    TLineKind Kind = TLineKind::Other;
    std::string_view Name;      ///< section or key name, trimmed
    std::size_t ValueStart = 0; ///< Key lines: the first non-blank byte after '='
};

TIniLine ClassifyLine(std::string_view text, std::size_t start, std::size_t end,
                      std::size_t nextStart) {
    TIniLine line;
    line.Start = start;
    line.End = end;
    line.NextStart = nextStart;
    std::string_view content = text.substr(start, end - start);
    if (start == 0 && content.starts_with(Utf8Bom))
        content.remove_prefix(Utf8Bom.size());
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#')
        return line;
    if (trimmed.front() == '[') {
        const std::size_t close = trimmed.find(']');
        if (close != std::string_view::npos) {
            line.Kind = TLineKind::Section;
            line.Name = Trim(trimmed.substr(1, close - 1));
        }
        return line;
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos)
        return line;
    line.Kind = TLineKind::Key;
    line.Name = Trim(content.substr(0, equals));
    std::size_t valueStart = static_cast<std::size_t>(content.data() - text.data()) + equals + 1;
    while (valueStart < end && IsBlank(text[valueStart]))
        ++valueStart;
    line.ValueStart = valueStart;
    return line;
}

/// Calls visit(line) for each line, in order, until it returns false. Lines end at LF, CR LF
/// or a lone CR. No list of lines is made: a text of a million lines costs no memory.
template <typename TVisit> void ForEachIniLine(std::string_view text, TVisit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            visit(ClassifyLine(text, start, text.size(), text.size()));
            return;
        }
        std::size_t next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n')
            ++next;
        if (!visit(ClassifyLine(text, start, end, next)))
            return;
        start = next;
    }
}

/// The line end the text already uses, so that added lines match it.
std::string_view LineEndOf(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos || text[end] == '\n')
        return "\n";
    return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

struct TEntryPlace {
    std::optional<TIniLine> Section;     ///< the section's header line
    std::optional<TIniLine> Key;         ///< the key's line
    std::optional<TIniLine> LastContent; ///< the section's last line that is not blank
};

TEntryPlace FindEntry(std::string_view text, std::string_view section, std::string_view key) {
    // Names are compared as they are written: without the blanks around them.
    section = Trim(section);
    key = Trim(key);
    TEntryPlace place;
    ForEachIniLine(text, [&](const TIniLine& line) {
        if (!place.Section) {
            if (line.Kind == TLineKind::Section && SameName(line.Name, section))
                place.Section = place.LastContent = line;
            return true;
        }
        if (line.Kind == TLineKind::Section)
            return false;
        if (!Trim(text.substr(line.Start, line.End - line.Start)).empty())
            place.LastContent = line;
        if (!place.Key && line.Kind == TLineKind::Key && SameName(line.Name, key))
            place.Key = line;
        return true;
    });
    return place;
}

/// Whether the text's last line holds more than blanks.
bool LastLineHasContent(std::string_view text) {
    // Only the last line's own terminator goes: a blank line before it is a line of its own.
    std::size_t lineEnd = text.size();
    if (text.ends_with("\r\n"))
        lineEnd -= 2;
    else if (text.ends_with('\n') || text.ends_with('\r'))
        lineEnd -= 1;
    const std::size_t previous = text.substr(0, lineEnd).find_last_of("\r\n");
    const std::size_t lineStart = previous == std::string_view::npos ? 0 : previous + 1;
    return !Trim(text.substr(lineStart, lineEnd - lineStart)).empty();
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

void CheckWritable(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view trimmedSection = Trim(section);
    if (trimmedSection.empty() || HasLineBreak(section) ||
        section.find(']') != std::string_view::npos)
        throw EIniValueError("Invalid INI section name \"" + std::string(section) + "\"");
    const std::string_view trimmedKey = Trim(key);
    if (trimmedKey.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos ||
        trimmedKey.front() == '[' || trimmedKey.front() == ';' || trimmedKey.front() == '#')
        throw EIniValueError("Invalid INI key name \"" + std::string(key) + "\"");
    if (HasLineBreak(value))
        throw EIniValueError("The value of INI key \"" + std::string(key) +
                             "\" holds a line break");
}

} // namespace

std::optional<std::string> TIniText::ReadValue(std::string_view section,
                                               std::string_view key) const {
    const TEntryPlace place = FindEntry(FText, section, key);
    if (!place.Key)
        return std::nullopt;
    const TIniLine& line = *place.Key;
    return std::string(
        Trim(std::string_view(FText).substr(line.ValueStart, line.End - line.ValueStart)));
}

void TIniText::WriteValue(std::string_view section, std::string_view key, std::string_view value) {
    CheckWritable(section, key, value);
    const TEntryPlace place = FindEntry(FText, section, key);
    const std::string eol(LineEndOf(FText));

    if (place.Key) {
        // Only the value changes; the key's spelling and the blanks around '=' stay.
        const TIniLine& line = *place.Key;
        FText.replace(line.ValueStart, line.End - line.ValueStart, value);
        return;
    }
    const std::string entry = std::string(Trim(key)) + "=" + std::string(value);
    if (place.Section) {
        // After the section's last non-blank line, so blank lines before the next section stay
        // where they are.
        const TIniLine& last = *place.LastContent;
        if (last.NextStart == last.End) // the text ends without a line end
            FText.insert(last.End, eol + entry);
        else
            FText.insert(last.NextStart, entry + eol);
        return;
    }
    std::string addition;
    if (!FText.empty()) {
        if (FText.back() != '\n' && FText.back() != '\r')
            addition += eol;
        if (LastLineHasContent(FText))
            addition += eol; // a blank line between sections
    }
    addition += '[';
    addition += Trim(section);
    addition += ']';
    addition += eol;
    addition += entry;
    addition += eol;
    FText += addition;
}
