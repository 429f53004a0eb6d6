#include "text/UEncodingDetect.h"

#include "text/UEncodingNames.h"
#include "text/UTextDecoder.h"
#include "text/UTextFile.h"

#include <memory>
#include <uchardet/uchardet.h>

namespace {

// Whether the sample is valid UTF-8 but for a character begun at its very end.
bool IsUtf8Sample(std::string_view sample) {
    const std::size_t valid = ValidUtf8Length(sample.data(), sample.size());
    if (valid == sample.size())
        return true;
    if (sample.size() - valid > 3)
        return false;
    TTextDecoder decoder(TTextEncoding::Utf8);
    std::string none;
    decoder.Decode(sample.data() + valid, sample.size() - valid, none, false);
    return none.empty();
}

struct TDetectorAnswer {
    const char* Detected; // as uchardet names it
    const char* Name;     // one of KnownEncodings
};

constexpr TDetectorAnswer Answers[] = {
    {"UTF-8", "UTF-8"},
    {"WINDOWS-1252", "Windows-1252"},
    {"ISO-8859-1", "Windows-1252"},
    {"ISO-8859-15", "ISO-8859-15"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"WINDOWS-1251", "Windows-1251"},
    {"KOI8-R", "KOI8-R"},
    {"SHIFT_JIS", "Shift_JIS"},
    {"EUC-JP", "EUC-JP"},
    {"GB18030", "GB18030"},
    {"BIG5", "Big5"},
    {"EUC-KR", "EUC-KR"},
    {"UHC", "EUC-KR"},
};

std::string DetectorAnswer(std::string_view sample) {
    const std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                         uchardet_delete);
    if (!detector)
        return "";
    uchardet_handle_data(detector.get(), sample.data(), sample.size());
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    return charset ? charset : "";
}

// The name of KnownEncodings for the detector's answer (not empty), the single-byte fallback
// for one outside them.
std::string KnownNameOf(const std::string& detected) {
    for (const TDetectorAnswer& answer : Answers)
        if (detected == answer.Detected)
            return answer.Name;
    return FindEncoding(TTextEncoding::SingleByte)->Name;
}

} // namespace

std::string EncodingOfSample(std::string_view sample) {
    if (IsUtf8Sample(sample) || sample.find('\0') != std::string_view::npos)
        return EncodingUtf8;
    const std::string detected = DetectorAnswer(sample);
    // No answer: too little to go on (a few stray bytes in UTF-8); the file reads as before.
    if (detected.empty())
        return EncodingUtf8;
    return KnownNameOf(detected);
}

std::string EncodingOfNonUtf8Sample(std::string_view sample) {
    if (sample.find('\0') != std::string_view::npos)
        return EncodingUtf8;
    const std::string detected = DetectorAnswer(sample);
    // The bytes are known not to be UTF-8: with no answer (a lone letter in a log) the
    // single-byte fallback reads each byte as one character.
    return detected.empty() ? FindEncoding(TTextEncoding::SingleByte)->Name : KnownNameOf(detected);
}
