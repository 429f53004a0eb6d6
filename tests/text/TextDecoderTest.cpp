#include "text/UTextDecoder.h"

#include <gtest/gtest.h>
#include <random>

namespace {

const std::string FFFD = "\xEF\xBF\xBD";

// One decoder takes all pieces, so its state survives between calls, and the last call passes true
// to mark the end of the stream. Cuts must ascend and stay within the string, because cut - start
// is unsigned and would wrap.
std::string DecodeInPieces(const std::string& bytes, TTextEncoding encoding,
                           const std::vector<std::size_t>& cuts) {
    TTextDecoder decoder(encoding);
    std::string out;
    std::size_t start = 0;
    for (std::size_t cut : cuts) {
        decoder.Decode(bytes.data() + start, cut - start, out, false);
        start = cut;
    }
    decoder.Decode(bytes.data() + start, bytes.size() - start, out, true);
    return out;
}

} // namespace

TEST(TextDecoder, Utf8ReplacesEachMaximalBadSubpart) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\x80z", "a" + FFFD + "z"},
        {"\xC0\xAF", FFFD + FFFD},                 // overlong lead bytes are never valid
        {"\xE2\x82", FFFD},                        // truncated at the end: one replacement
        {"\xE2\x82" "A", FFFD + "A"},
        {"\xED\xA0\x80", FFFD + FFFD + FFFD},      // an encoded surrogate
        {"\xF0\x80\x80", FFFD + FFFD + FFFD},      // overlong four-byte form
        {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD}, // above U+10FFFF
        {"\xFF\xFE", FFFD + FFFD},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(DecodeText(input, TTextEncoding::Utf8), expected) << input;
}

TEST(TextDecoder, Utf16BothByteOrdersWithSurrogates) {
    // "a€😀" then an unpaired high surrogate before 'b', then an unpaired low one.
    const std::string le("a\0\xAC\x20\x3D\xD8\x00\xDE\x3D\xD8" "b\0\x00\xDC", 14);
    // Swapping each pair of bytes lets both orders share one expected text. The units D83D DE00
    // form U+1F600; the later D83D has no low half after it.
    std::string be;
    for (std::size_t i = 0; i < le.size(); i += 2) {
        be += le[i + 1];
        be += le[i];
    }
    const std::string expected = "a\xE2\x82\xAC\xF0\x9F\x98\x80" + FFFD + "b" + FFFD;
    EXPECT_EQ(DecodeText(le, TTextEncoding::Utf16LE), expected);
    EXPECT_EQ(DecodeText(be, TTextEncoding::Utf16BE), expected);
    // An odd final byte is dropped; a high surrogate at the very end is replaced.
    EXPECT_EQ(DecodeText(std::string("a\0b", 3), TTextEncoding::Utf16LE), "a");
    EXPECT_EQ(DecodeText(std::string("\x3D\xD8", 2), TTextEncoding::Utf16LE), FFFD);
}

TEST(TextDecoder, SingleByteIsWindows1252) {
    EXPECT_EQ(DecodeText("\x80\xE9\x81", TTextEncoding::SingleByte),
              "\xE2\x82\xAC\xC3\xA9" + FFFD);
}

// Wherever a stream is cut, the decoded text is the same as decoding it whole.
TEST(TextDecoder, CuttingTheStreamNeverChangesTheText) {
    std::mt19937 random(7);
    // UTF-8 and the pairs and fours of the legacy multi-byte encodings, whole and cut.
    // clang-format off
    const std::string alphabet[] = {"a", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                    "\x80", "\xE2\x82", "\xF0\x9F", "\xFF", std::string(1, '\0'),
                                    "\x82\xA0", "\x81\x30\x81\x30", "\x8E\xA1", "\x81"};
    // clang-format on
    for (int index = 0; index < TextEncodingCount; ++index) {
        const auto encoding = static_cast<TTextEncoding>(index);
        for (int round = 0; round < 300; ++round) {
            std::string bytes;
            const int pieces = 1 + static_cast<int>(random() % 40);
            for (int i = 0; i < pieces; ++i)
                bytes += alphabet[random() % std::size(alphabet)];
            std::vector<std::size_t> cuts;
            for (std::size_t at = 0; at < bytes.size(); at += 1 + random() % 4)
                cuts.push_back(at);
            EXPECT_EQ(DecodeInPieces(bytes, encoding, cuts), DecodeText(bytes, encoding))
                << "encoding " << static_cast<int>(encoding) << " round " << round;
        }
    }
}
