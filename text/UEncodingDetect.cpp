#include "text/UEncodingDetect.h"

#include "text/UEncodingNames.h"
#include "text/UTextDecoder.h"
#include "text/UTextFile.h"

#include <memory>
#include <uchardet/uchardet.h>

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

namespace {

// Whether most bytes of 0x80 and above in the sample are in whole UTF-8 characters: UTF-8
// with a few stray bytes. Text of a legacy encoding makes such characters by chance only
// (one GB18030 or EUC-KR character in seven to ten, no KOI8-R or Shift_JIS letter).
bool MostlyUtf8(std::string_view sample) {
    std::size_t inCharacters = 0;
    std::size_t stray = 0;
    for (std::size_t i = 0; i < sample.size();) {
        if (static_cast<unsigned char>(sample[i]) < 0x80) {
            ++i;
            continue;
        }
        const int length = Utf8SequenceLength(static_cast<unsigned char>(sample[i]));
        if (length > 1 && ValidUtf8Prefix(sample.data() + i, sample.size() - i) == length) {
            inCharacters += static_cast<std::size_t>(length);
            i += static_cast<std::size_t>(length);
        } else {
            ++stray;
            ++i;
        }
    }
    return inCharacters >= stray;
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
    if (sample.find('\0') != std::string_view::npos || MostlyUtf8(sample))
        return EncodingUtf8;
    const std::string detected = DetectorAnswer(sample);
    // No answer: a lone letter among ASCII (a log's) is read by the single-byte fallback,
    // each byte one character.
    return detected.empty() ? FindEncoding(TTextEncoding::SingleByte)->Name : KnownNameOf(detected);
}
