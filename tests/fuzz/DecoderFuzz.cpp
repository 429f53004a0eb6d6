// Fuzzing of the text decoder, the legacy encodings' ones included, and of the detection of
// the encoding of a sample. Input: one byte choosing the encoding, one byte seeding where the
// bytes are cut into pieces, then the bytes. Checked: the output is always valid UTF-8; the
// place where a stream is cut never changes the text; CR and LF come out exactly for the
// code units U+000D and U+000A, and for the bytes 0x0D and 0x0A of the 8-bit encodings (the
// line rule of decoded text rests on it); the detection names an encoding the decoders know;
// a legacy multi-byte encoding decodes as the C library's converter does, run on all the bytes
// with a U+FFFD and a step of one byte at each error (the decoder copies ASCII around it).
#include "tests/fuzz/UFuzzFile.h"
#include "text/UEncodingDetect.h"
#include "text/UEncodingNames.h"
#include "text/UTextDecoder.h"

#include <cstring>
#include <iconv.h>
#include <string>

namespace {

// The whole input through iconv, byte by byte past each error.
std::string ByIconvAlone(const char* iconvName, std::string_view bytes) {
    const iconv_t handle = iconv_open("UTF-8", iconvName);
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    while (inLeft > 0) {
        if (iconv(handle, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1))
            break;
        std::memcpy(to, "\xEF\xBF\xBD", 3);
        to += 3;
        toLeft -= 3;
        ++in;
        --inLeft;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(handle);
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const auto encoding = static_cast<TTextEncoding>(input.Take(1) % TextEncodingCount);
    std::uint32_t cuts = input.Take(1) | 1;
    const std::string_view bytes = input.Rest();

    const std::string whole = DecodeText(std::string(bytes), encoding);
    Check(ValidUtf8Length(whole.data(), whole.size()) == whole.size());

    TTextDecoder decoder(encoding);
    std::string pieces;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = std::min<std::size_t>(bytes.size() - at, cuts % 7);
        decoder.Decode(bytes.data() + at, length, pieces, at + length == bytes.size());
        at += length;
        cuts = cuts * 1103515245u + 12345u;
    }
    if (bytes.empty())
        decoder.Decode(bytes.data(), 0, pieces, true);
    Check(pieces == whole);
    Check(decoder.PendingSize() == 0);

    Check(FindEncodingByName(EncodingOfSample(bytes)) != nullptr);
    const TEncodingInfo* info = FindEncoding(encoding);
    if (info->IconvName && info->MultiByte)
        Check(whole == ByIconvAlone(info->IconvName, bytes));

    std::size_t decodedEnds = 0;
    for (const char c : whole)
        decodedEnds += c == '\n' || c == '\r';
    if (encoding != TTextEncoding::Utf16LE && encoding != TTextEncoding::Utf16BE) {
        std::size_t lineEnds = 0;
        for (const char c : bytes)
            lineEnds += c == '\n' || c == '\r';
        Check(lineEnds == decodedEnds);
    }
    if (encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE) {
        const std::size_t low = encoding == TTextEncoding::Utf16LE ? 0 : 1;
        std::size_t lineEnds = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i + 1 - low] == 0 && (bytes[i + low] == '\n' || bytes[i + low] == '\r'))
                ++lineEnds;
        Check(lineEnds == decodedEnds);
    }
    return 0;
}
