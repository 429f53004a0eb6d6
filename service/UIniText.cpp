#include "service/UIniText.h"

#include <vector>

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

/// Lines end at LF, CR LF or a lone CR.
std::vector<TIniLine> SplitLines(std::string_view text) {
    std::vector<TIniLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(ClassifyLine(text, start, text.size(), text.size()));
            break;
        }
        std::size_t next = end + 1;
        if (text[end] == '\r' && next < text.size() && text[next] == '\n')
            ++next;
        lines.push_back(ClassifyLine(text, start, end, next));
        start = next;
    }
    return lines;
}

/// The line end the text already uses, so that added lines match it.
std::string_view LineEndOf(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    if (end == std::string_view::npos || text[end] == '\n')
        return "\n";
    return end + 1 < text.size() && text[end + 1] == '\n' ? "\r\n" : "\r";
}

struct TEntryPlace {
    std::ptrdiff_t Section = -1;     ///< index of the section's header line, -1 when missing
    std::ptrdiff_t Key = -1;         ///< index of the key's line, -1 when missing
    std::ptrdiff_t LastContent = -1; ///< the section's last line that is not blank
};

TEntryPlace FindEntry(const std::vector<TIniLine>& lines, std::string_view text,
                      std::string_view section, std::string_view key) {
    TEntryPlace place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TIniLine& line = lines[i];
        if (place.Section < 0) {
            if (line.Kind == TLineKind::Section && SameName(line.Name, section))
                place.Section = place.LastContent = static_cast<std::ptrdiff_t>(i);
            continue;
        }
        if (line.Kind == TLineKind::Section)
            break;
        if (!Trim(text.substr(line.Start, line.End - line.Start)).empty())
            place.LastContent = static_cast<std::ptrdiff_t>(i);
        if (place.Key < 0 && line.Kind == TLineKind::Key && SameName(line.Name, key))
            place.Key = static_cast<std::ptrdiff_t>(i);
    }
    return place;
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
    const std::vector<TIniLine> lines = SplitLines(FText);
    const TEntryPlace place = FindEntry(lines, FText, section, key);
    if (place.Key < 0)
        return std::nullopt;
    const TIniLine& line = lines[static_cast<std::size_t>(place.Key)];
    return std::string(
        Trim(std::string_view(FText).substr(line.ValueStart, line.End - line.ValueStart)));
}

void TIniText::WriteValue(std::string_view section, std::string_view key, std::string_view value) {
    CheckWritable(section, key, value);
    const std::vector<TIniLine> lines = SplitLines(FText);
    const TEntryPlace place = FindEntry(lines, FText, section, key);
    const std::string eol(LineEndOf(FText));

    if (place.Key >= 0) {
        // Only the value changes; the key's spelling and the blanks around '=' stay.
        const TIniLine& line = lines[static_cast<std::size_t>(place.Key)];
        FText.replace(line.ValueStart, line.End - line.ValueStart, value);
        return;
    }
    const std::string entry = std::string(Trim(key)) + "=" + std::string(value);
    if (place.Section >= 0) {
        // After the section's last non-blank line, so blank lines before the next section stay
        // where they are.
        const TIniLine& last = lines[static_cast<std::size_t>(place.LastContent)];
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
        if (!lines.empty() && !Trim(std::string_view(FText).substr(
                                        lines.back().Start, lines.back().End - lines.back().Start))
                                   .empty())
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
