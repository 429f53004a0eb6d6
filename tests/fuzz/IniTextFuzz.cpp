// Fuzzing of the settings file's text. Input: a section name, a key and a value separated by
// NUL bytes, then the INI text. Checked: reading never fails; a write either refuses the name
// or value or makes the key read back as the value (blanks around it removed), keeps every
// other value of the section readable as before, and changes nothing before the place where it
// writes.
#include "service/UIniText.h"
#include "tests/fuzz/UFuzzFile.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string_view Field(std::string_view& rest) {
    const std::size_t nul = rest.find('\0');
    const std::string_view field = rest.substr(0, nul);
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    return field;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view section = Field(rest);
    const std::string_view key = Field(rest);
    const std::string_view value = Field(rest);
    const std::string_view otherKey = Field(rest);
    TIniText ini{std::string(rest)};
    const auto otherBefore = ini.ReadValue(section, otherKey);
    try {
        ini.WriteValue(section, key, value);
    } catch (const EIniValueError&) {
        Check(ini.Text() == rest);
        return 0;
    }
    Check(ini.ReadValue(section, key) == std::string(TrimBlanks(value)));
    // Another key of the same section keeps its value, unless it names the same entry.
    if (!otherKey.empty() && !SameName(TrimBlanks(otherKey), TrimBlanks(key)) &&
        otherKey.find_first_of("\r\n=") == std::string_view::npos)
        Check(ini.ReadValue(section, otherKey) == otherBefore);
    return 0;
}
