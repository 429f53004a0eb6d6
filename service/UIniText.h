#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

/// A value or a name that would break the INI text: a line break, or a key that holds '='
/// or starts like a section header or a comment.
class EIniValueError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

/// The text of an INI file, edited in place. Section and key names match without regard to
/// ASCII letter case; the first matching section and, inside it, the first matching key count.
/// A write changes only the value of one entry (or adds the entry, or the section with it);
/// every other byte, including comments, blank lines, line ends and the spelling of names,
/// stays as it was. Values are read with the blanks around them removed.
class TIniText {
public:
    explicit TIniText(std::string text = {}) : FText(std::move(text)) {}

    const std::string& Text() const { return FText; }

    /// The value of key in section, or nothing when the section or the key is missing.
    std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;

    /// Sets key in section to value, adding the key (at the end of the section) or the
    /// section (at the end of the text) when missing. Raises EIniValueError for a value or a
    /// name that cannot stand in one line.
    void WriteValue(std::string_view section, std::string_view key, std::string_view value);

private:
    std::string FText;
};
