#include "text/UEncodingNames.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr std::array<TEncodingInfo, 14> Encodings{{
    {TTextEncoding::Utf8, "UTF-8", "UTF-8", nullptr, true},
    {TTextEncoding::Utf16LE, "Unicode", "UTF-16 LE", nullptr, true},
    {TTextEncoding::Utf16BE, "Unicode Big Endian", "UTF-16 BE", nullptr, true},
    {TTextEncoding::SingleByte, "Windows-1252", "Windows-1252 (Western)", nullptr, false},
    {TTextEncoding::Iso8859_1, "ISO-8859-1", "ISO-8859-1 (Latin-1)", "ISO-8859-1", false},
    {TTextEncoding::Iso8859_15, "ISO-8859-15", "ISO-8859-15 (Latin-9)", "ISO-8859-15", false},
    {TTextEncoding::Iso8859_2, "ISO-8859-2", "ISO-8859-2 (Central European)", "ISO-8859-2", false},
    {TTextEncoding::Windows1251, "Windows-1251", "Windows-1251 (Cyrillic)", "CP1251", false},
    {TTextEncoding::Koi8R, "KOI8-R", "KOI8-R (Cyrillic)", "KOI8-R", false},
    // Decoded as Windows' code page 932, as web browsers decode Shift_JIS: backslash and
    // tilde stay ASCII (the C library's SHIFT_JIS makes them yen and overline, which even its
    // own encoder does not), and the NEC and IBM rows decode.
    {TTextEncoding::ShiftJis, "Shift_JIS", "Shift_JIS (Japanese)", "CP932", true},
    {TTextEncoding::EucJp, "EUC-JP", "EUC-JP (Japanese)", "EUC-JP", true},
    {TTextEncoding::Gb18030, "GB18030", "GB18030 (Chinese)", "GB18030", true},
    {TTextEncoding::Big5, "Big5", "Big5 (Traditional Chinese)", "BIG5", true},
    // Decoded as its Windows superset (code page 949), so that files using its extra
    // syllables decode too; text in plain EUC-KR decodes the same.
    {TTextEncoding::EucKr, "EUC-KR", "EUC-KR (Korean)", "CP949", true},
}};

// The name reduced for comparing what users type: lower case, no '-', '_' or spaces.
std::string Folded(std::string_view name) {
    std::string folded;
    for (const char c : name)
        if (c != '-' && c != '_' && c != ' ')
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

struct TAlias {
    const char* Alias; // folded
    const char* Name;
};

constexpr TAlias Aliases[] = {
    {"utf8", "UTF-8"},
    {"utf16", "Unicode"},
    {"utf16le", "Unicode"},
    {"unicode", "Unicode"},
    {"utf16be", "Unicode Big Endian"},
    {"unicodebigendian", "Unicode Big Endian"},
    {"cp1252", "Windows-1252"},
    {"windows1252", "Windows-1252"},
    {"ansi", "Windows-1252"},
    {"latin1", "ISO-8859-1"},
    {"iso88591", "ISO-8859-1"},
    {"latin9", "ISO-8859-15"},
    {"iso885915", "ISO-8859-15"},
    {"latin2", "ISO-8859-2"},
    {"iso88592", "ISO-8859-2"},
    {"cp1251", "Windows-1251"},
    {"windows1251", "Windows-1251"},
    {"koi8r", "KOI8-R"},
    {"shiftjis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"eucjp", "EUC-JP"},
    {"gb18030", "GB18030"},
    {"gbk", "GB18030"},
    {"gb2312", "GB18030"},
    {"big5", "Big5"},
    {"euckr", "EUC-KR"},
    {"cp949", "EUC-KR"},
    {"uhc", "EUC-KR"},
};

} // namespace

std::span<const TEncodingInfo> KnownEncodings() {
    return Encodings;
}

const TEncodingInfo* FindEncoding(TTextEncoding encoding) {
    const auto* found =
        std::find_if(Encodings.begin(), Encodings.end(),
                     [&](const TEncodingInfo& e) { return e.Encoding == encoding; });
    return found == Encodings.end() ? nullptr : found;
}

const TEncodingInfo* FindEncodingByName(std::string_view name) {
    const auto* found = std::find_if(Encodings.begin(), Encodings.end(),
                                     [&](const TEncodingInfo& e) { return name == e.Name; });
    return found == Encodings.end() ? nullptr : found;
}

std::optional<std::string> EncodingNameOfUserName(std::string_view userName) {
    const std::string folded = Folded(userName);
    for (const TAlias& alias : Aliases)
        if (folded == alias.Alias)
            return alias.Name;
    return std::nullopt;
}
