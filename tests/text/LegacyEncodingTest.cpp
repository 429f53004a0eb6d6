// Legacy 8-bit encodings: real text converted by iconv, detected and decoded back through the
// decoder, the block reader and the tail; files that are UTF-8, have a byte-order mark or
// zero bytes keep the encoding they had.
#include "tests/support/ULegacyFixtures.h"
#include "tests/support/UReaderLines.h"
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/UEncodingChoice.h"
#include "text/UEncodingNames.h"
#include "text/ULineRule.h"
#include "text/UTextFile.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct TLegacyCase {
    const char* Fixture;   // UTF-8 text in tests/fixtures/encodings
    const char* IconvName; // what the file is converted to
    const char* Name;      // the name detection gives
    const char* Wide;      // a character of more than one byte in it (empty: single-byte)
};

const TLegacyCase LegacyCases[] = {
    {"fr.txt", "WINDOWS-1252", "Windows-1252", ""},
    {"cs.txt", "ISO-8859-2", "ISO-8859-2", ""},
    {"ru.txt", "KOI8-R", "KOI8-R", ""},
    {"ja.txt", "SHIFT_JIS", "Shift_JIS", "\xE3\x81\x82"}, // あ, 2 bytes
    {"zh.txt", "GB18030", "GB18030", "\xF0\x9F\x98\x80"}, // 😀, 4 bytes
    {"ko.txt", "EUC-KR", "EUC-KR", "\xED\x95\x9C"},       // 한, 2 bytes
};

std::string DecodeInPiecesOf(const std::string& bytes, TTextEncoding encoding,
                             std::size_t pieceSize) {
    TTextDecoder decoder(encoding);
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
        const std::size_t length = std::min(pieceSize, bytes.size() - at);
        decoder.Decode(bytes.data() + at, length, text, at + length == bytes.size());
    }
    return text;
}

} // namespace

// Each file converted from real text is detected as its encoding and decodes back to that
// text: whole, in pieces that cut its characters anywhere, line by line through the block
// reader, and in the tail window.
TEST(LegacyEncodings, ConvertedFilesAreDetectedAndDecodeBackToTheirText) {
    TTempDir dir;
    for (const TLegacyCase& c : LegacyCases) {
        SCOPED_TRACE(c.Name);
        const std::string text = EncodingFixtureText(c.Fixture);
        const std::string bytes = ConvertedByIconv(dir, text, c.IconvName);
        ASSERT_NE(bytes, text); // the text has letters outside ASCII
        const std::string path = dir.File(c.Fixture);
        WriteFileBytes(path, bytes);

        EXPECT_EQ(DetectEncodingName(path), c.Name);
        const TTextEncoding encoding = EncodingFromName(c.Name);
        EXPECT_EQ(DecodeText(bytes, encoding), text);
        for (const std::size_t piece : {1, 2, 3, 5, 7, 64})
            EXPECT_EQ(DecodeInPiecesOf(bytes, encoding, piece), text) << "pieces of " << piece;
        EXPECT_EQ(ReaderLines(path), SplitLines(text));

        std::vector<std::string> lines = SplitLines(text);
        std::string lastThree;
        for (std::size_t i = lines.size() - 3; i < lines.size(); ++i)
            lastThree += lines[i] + "\r\n";
        EXPECT_EQ(ReadTailWindow(path, 1 << 20, 3), lastThree);
        EXPECT_EQ(ReadFileTail(path, 1 << 20), text);
    }
}

// The block reader reads 4 MiB at a time: a character of a multi-byte encoding that a block's
// end cuts, at each of its inner bytes, comes out whole.
TEST(LegacyEncodings, CharacterCutByABlockEdgeComesOutWhole) {
    TTempDir dir;
    for (const TLegacyCase& c : LegacyCases) {
        if (*c.Wide == '\0')
            continue;
        SCOPED_TRACE(c.Name);
        const std::string wide = ConvertedByIconv(dir, c.Wide, c.IconvName);
        ASSERT_GE(wide.size(), 2u);
        for (std::size_t inside = 1; inside < wide.size(); ++inside) {
            const auto before = static_cast<std::size_t>(TBlockTextReader::BlockSize) - inside;
            // Lines of 99 bytes and LF, then one that ends with the character across the edge.
            std::string bytes;
            while (bytes.size() + 100 <= before - 50)
                bytes += std::string(99, 'x') + '\n';
            const std::size_t lineStart = bytes.size();
            bytes += std::string(before - lineStart, 'y') + wide + "\nnext\n";
            const std::string path = dir.File("edge");
            WriteFileBytes(path, bytes);

            TBlockTextReader reader;
            reader.Open(path);
            reader.SetEncodingName(c.Name);
            std::string last;
            std::string line;
            while (reader.HasNextLine()) {
                reader.NextLine();
                last = line;
                line = reader.CurrentLine();
            }
            EXPECT_EQ(last, std::string(before - lineStart, 'y') + c.Wide)
                << "cut after " << inside;
            EXPECT_EQ(line, "next");
        }
    }
}

// Detection runs only where the first bytes are not UTF-8: UTF-8 (also with a character
// that the sample's end cuts), byte-order marks and zero bytes decide as before.
TEST(LegacyEncodings, Utf8ByteOrderMarksAndZeroBytesKeepTheirEncoding) {
    const std::string latin1Word = "caf\xE9 cr\xE8me br\xFB"
                                   "l\xE9"
                                   "e \xE0 la fran\xE7"
                                   "aise\n";
    std::string utf8CutBySample(EncodingHeadSize - 1, 'a');
    utf8CutBySample += "\xC3\xA9 and more";
    struct TCase {
        const char* What;
        std::string Bytes;
        const char* Encoding;
    };
    const TCase cases[] = {
        {"ASCII", "plain text\n", "UTF-8"},
        {"UTF-8", "caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC\n", "UTF-8"},
        {"UTF-8 cut by the sample", utf8CutBySample, "UTF-8"},
        {"UTF-8 mark before Latin-1", "\xEF\xBB\xBF" + latin1Word, "UTF-8"},
        {"UTF-16 mark", "\xFF\xFE" + latin1Word, "Unicode"},
        {"UTF-16 by zeros", std::string("\xE9\0a\0", 4), "Unicode"},
        {"zero bytes among others", std::string("\xE9\xE8\0\x01\xFF\0\0\x02", 8), "UTF-8"},
        {"a hole of zeros before Latin-1", std::string(64, '\0') + latin1Word, "Windows-1252"},
        {"Latin-1", latin1Word, "Windows-1252"},
    };
    TTempDir dir;
    for (const TCase& c : cases) {
        const std::string path = dir.File("f");
        WriteFileBytes(path, c.Bytes);
        EXPECT_EQ(DetectEncodingName(path), c.Encoding) << c.What;
    }
}

// A chosen encoding stands for the file everywhere DetectEncodingName is asked, until the
// choice goes back to detection.
TEST(LegacyEncodings, ChosenEncodingStandsUntilDetectionIsChosenAgain) {
    TTempDir dir;
    const std::string path = dir.File("ru");
    const std::string text = EncodingFixtureText("ru.txt");
    WriteFileBytes(path, ConvertedByIconv(dir, text, "KOI8-R"));
    ChooseEncoding(path, "Windows-1251");
    EXPECT_EQ(DetectEncodingName(path), "Windows-1251");
    EXPECT_EQ(DetectEncodingName(dir.Path() + "/./ru"), "Windows-1251"); // the same file
    EXPECT_NE(ReaderLines(path), SplitLines(text));
    ChooseEncoding(path, "");
    EXPECT_EQ(DetectEncodingName(path), "KOI8-R");
    EXPECT_EQ(ReaderLines(path), SplitLines(text));
}

// Bad bytes become U+FFFD one each, and never take a line end with them; ASCII stays ASCII.
TEST(LegacyEncodings, MalformedBytesBecomeReplacementsAndKeepLineEnds) {
    const std::string FFFD = "\xEF\xBF\xBD";
    struct TCase {
        TTextEncoding Encoding;
        std::string Bytes;
        std::string Text;
    };
    const TCase cases[] = {
        {TTextEncoding::ShiftJis, "\x82\n\x82\xA0", FFFD + "\n\xE3\x81\x82"},     // lead, LF
        {TTextEncoding::ShiftJis, "a\x82", "a" + FFFD},                           // cut at the end
        {TTextEncoding::Gb18030, "\x81\x30\x81\r\n", FFFD + "0" + FFFD + "\r\n"}, // 4-byte cut
        {TTextEncoding::EucKr, "\xC7\xD1\xFF", "\xED\x95\x9C" + FFFD},
        {TTextEncoding::Koi8R, "\xC1\n", "\xD0\xB0\n"},
        // Backslash and tilde stay themselves in Shift_JIS (paths of Windows files), also
        // right after a pair.
        {TTextEncoding::ShiftJis, "C:\\logs\\\x82\xA0~1", "C:\\logs\\\xE3\x81\x82~1"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DecodeText(c.Bytes, c.Encoding), c.Text) << testing::PrintToString(c.Bytes);
}

TEST(LegacyEncodings, UserNamesOfEncodings) {
    const std::pair<const char*, const char*> cases[] = {
        {"utf-8", "UTF-8"},         {"UTF16LE", "Unicode"},   {"utf-16be", "Unicode Big Endian"},
        {"cp1252", "Windows-1252"}, {"latin1", "ISO-8859-1"}, {"Shift_JIS", "Shift_JIS"},
        {"sjis", "Shift_JIS"},      {"gbk", "GB18030"},       {"KOI8-R", "KOI8-R"},
        {"euc-kr", "EUC-KR"},       {"big5", "Big5"},         {"ISO-8859-15", "ISO-8859-15"},
    };
    for (const auto& [user, name] : cases)
        EXPECT_EQ(EncodingNameOfUserName(user), std::optional<std::string>(name)) << user;
    EXPECT_EQ(EncodingNameOfUserName("ebcdic"), std::nullopt);
    // Every name a user can reach is one the decoders know.
    for (const auto& [user, name] : cases)
        EXPECT_NE(FindEncodingByName(name), nullptr) << name;
}
