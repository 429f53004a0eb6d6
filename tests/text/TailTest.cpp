#include "tests/support/ULastLinesOracle.h"
#include "tests/support/UTestFiles.h"
#include "text/UFileAccess.h"
#include "text/ULineRule.h"
#include "text/UPartTextLoader.h"
#include "text/UTextFile.h"

#include <gtest/gtest.h>
#include <random>

namespace {

std::string RandomText(std::mt19937& random, std::size_t length) {
    static const char Alphabet[] = {'\r', '\n', 'a', 'b'};
    std::uniform_int_distribution<int> pick(0, 3);
    std::string text(length, ' ');
    for (char& c : text)
        c = Alphabet[pick(random)];
    return text;
}

// UTF-16 bytes of a UTF-8 text made of ASCII, 2-byte and 4-byte characters only.
std::string EncodeUtf16(const std::string& utf8, bool bigEndian) {
    std::string out;
    auto unit = [&](char16_t u) {
        const char low = static_cast<char>(u & 0xFF);
        const char high = static_cast<char>(u >> 8);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0;
        int length = 1;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead < 0xE0) {
            cp = lead & 0x1F;
            length = 2;
        } else if (lead < 0xF0) {
            cp = lead & 0x0F;
            length = 3;
        } else {
            cp = lead & 0x07;
            length = 4;
        }
        for (int k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += static_cast<std::size_t>(length);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(static_cast<char16_t>(0xD800 + (cp >> 10)));
            unit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(cp));
        }
    }
    return out;
}

} // namespace

TEST(LastLines, TableOfLineEnds) {
    struct TCase {
        std::string text;
        int count;
        std::string expected;
    };
    const TCase cases[] = {
        {"a\nb\nc\nd", 3, "b\r\nc\r\nd\r\n"},
        {"a\nb\nc\nd\n", 3, "b\r\nc\r\nd\r\n"},
        {"a\nb\nc\nd", 4, "a\nb\nc\nd"},     // as many as asked: unchanged
        {"a\nb\nc\nd\n", 9, "a\nb\nc\nd\n"}, // more asked: unchanged
        {"a\nb\nc\nd", 0, "a\nb\nc\nd"},     // 0: the whole text
        {"a\nb\nc\nd", -2, "a\nb\nc\nd"},
        {"a\rb\rc", 2, "b\r\nc\r\n"}, // CR alone
        {"a\rb\rc\r", 1, "c\r\n"},
        {"a\r\nb\r\nc\r\n", 1, "c\r\n"}, // CR LF is one terminator
        {"a\r\nb\r\nc\r\n", 2, "b\r\nc\r\n"},
        {"a\n\rb", 2, "\r\nb\r\n"}, // LF CR is two terminators
        {"a\r\n\nb", 2, "\r\nb\r\n"},
        {"\n\n\n", 2, "\r\n\r\n"}, // three empty lines
        {"\r\na", 1, "a\r\n"},
        {"x\r", 1, "x\r"},
        {"abc", 1, "abc"},
        {"", 1, ""},
        {"ab\ncd", 1, "cd\r\n"},
        {std::string("a\0\nb\0c", 6), 1, std::string("b\0c\r\n", 5)}, // NUL is a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LastLines(c.text, c.count), c.expected)
            << testing::PrintToString(c.text) << " count " << c.count;
        EXPECT_EQ(LastLinesBySplittingForward(c.text, c.count), c.expected)
            << "the reference disagrees: " << testing::PrintToString(c.text);
    }
}

TEST(LastLines, BackwardScanEqualsForwardSplitOnRandomTexts) {
    std::mt19937 random(20260509);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = RandomText(random, random() % 40);
        const int count = static_cast<int>(random() % 14);
        ASSERT_EQ(LastLines(text, count), LastLinesBySplittingForward(text, count))
            << testing::PrintToString(text) << " count " << count;
    }
    // Long texts with long runs between line ends: many hits of the remembered positions.
    for (int round = 0; round < 20; ++round) {
        std::string text = RandomText(random, 200000);
        for (std::size_t i = 0; i < text.size(); ++i)
            if ((text[i] == '\r' || text[i] == '\n') && random() % 8 != 0)
                text[i] = 'z';
        const int lines = static_cast<int>(SplitLines(text).size());
        for (const int count : {1, 2, 100, lines - 1, lines, lines + 1})
            ASSERT_EQ(LastLines(text, count), LastLinesBySplittingForward(text, count))
                << "round " << round << " count " << count;
    }
}

TEST(ReadTailWindow, EqualsLastLinesOfTheWholeTail) {
    std::mt19937 random(99);
    TTempDir dir;
    const std::string path = dir.File("window.log");
    auto expectSame = [&](std::int32_t buffer, std::int32_t lines, const std::string& what) {
        ASSERT_EQ(ReadTailWindow(path, buffer, lines), LastLines(ReadFileTail(path, buffer), lines))
            << what << " buffer " << buffer << " lines " << lines;
    };
    for (int round = 0; round < 60; ++round) {
        // Runs of letters of very different lengths (some longer than one read from the end)
        // between CR, LF and CR LF; line ends fall on and around the read boundaries.
        std::string content;
        const std::size_t target = 1000 + random() % 400000;
        while (content.size() < target) {
            const int kind = static_cast<int>(random() % 10);
            const std::size_t run = kind == 0 ? 65535 + random() % 3 : random() % 40;
            content += std::string(run, static_cast<char>('a' + random() % 26));
            content += kind < 5 ? "\n" : (kind < 8 ? "\r\n" : "\r");
        }
        if (random() % 2)
            content.resize(content.size() - 1 - random() % 3);
        WriteFileBytes(path, content);
        const std::string what = "round " + std::to_string(round);
        for (const std::int32_t buffer :
             {10, 65535, 65536, 65537, 200000, 1048576, static_cast<std::int32_t>(target / 2)})
            for (const std::int32_t lines : {0, 1, 2, 3, 100, 5000})
                expectSame(buffer, lines, what);
    }
    // A CR LF pair cut by the first read from the end, and the same for later reads.
    for (const std::size_t before : {65535ul, 65536ul, 65534ul, 196607ul, 196608ul}) {
        std::string content = "x\n" + std::string(300000, 'y');
        content.replace(content.size() - before - 1, 2, "\r\n");
        WriteFileBytes(path, content);
        for (const std::int32_t lines : {1, 2, 3})
            expectSame(1048576, lines, "CR LF at " + std::to_string(before));
    }
}

// UTF-16 tails are searched in 16-bit units and only the lines shown are decoded: the result
// must be what decoding the whole tail gives, with surrogate pairs, stray surrogates, a
// byte-order mark, odd sizes and odd buffer sizes.
TEST(ReadTailWindow, Utf16WindowEqualsLastLinesOfTheWholeDecodedTail) {
    std::mt19937 random(7);
    TTempDir dir;
    const std::string path = dir.File("window16.txt");
    for (int round = 0; round < 40; ++round) {
        const bool bigEndian = round % 2 == 1;
        std::string content = "qq\n"; // so a file without byte-order mark is told by its zeros
        const std::size_t target = 100 + random() % 200000;
        while (content.size() < target) {
            const int kind = static_cast<int>(random() % 12);
            const std::size_t run = kind == 0 ? 40000 + random() % 3 : random() % 30;
            for (std::size_t i = 0; i < run; ++i)
                content += random() % 8 == 0 ? "\xF0\x9F\x98\x80" : "q";
            content += kind < 5 ? "\n" : (kind < 8 ? "\r\n" : (kind < 10 ? "\r" : "\xC3\xA9"));
        }
        std::string bytes = EncodeUtf16(content, bigEndian);
        // A lone high surrogate before a line end, and one at the very end.
        const std::size_t at = 4 + (random() % (bytes.size() / 2 - 2)) * 2;
        bytes.insert(at, bigEndian ? std::string("\xD8\x3D", 2) : std::string("\x3D\xD8", 2));
        if (round % 3 == 0)
            bytes += bigEndian ? std::string("\xD8\x00", 2) : std::string("\x00\xD8", 2);
        if (round % 4 < 2)
            bytes.insert(0, bigEndian ? "\xFE\xFF" : "\xFF\xFE");
        if (round % 5 == 0)
            bytes += 'z'; // odd size
        WriteFileBytes(path, bytes);
        ASSERT_EQ(DetectEncodingName(path), bigEndian ? "Unicode Big Endian" : "Unicode")
            << "round " << round;
        for (const std::int32_t buffer : {7, 65535, 65536, 131073, 1048576})
            for (const std::int32_t lines : {1, 2, 3, 100, 5000})
                ASSERT_EQ(ReadTailWindow(path, buffer, lines),
                          LastLines(ReadFileTail(path, buffer), lines))
                    << "round " << round << " buffer " << buffer << " lines " << lines;
    }
}

// The whole tail in pieces is exactly the tail, across piece boundaries that cut a CR LF pair,
// a UTF-8 character and a UTF-16 surrogate pair.
TEST(ForEachTailPiece, PiecesMakeTheWholeTail) {
    TTempDir dir;
    const std::string path = dir.File("pieces.txt");
    const std::size_t piece = static_cast<std::size_t>(TailPieceSize);
    std::string utf8 = std::string(piece - 1, 'a') + "\r\n" + std::string(piece - 2, 'b') +
                       "\xF0\x9F\x98\x80" + std::string(1000, 'c') + "\n";
    std::string utf16 = "\xFF\xFE" + EncodeUtf16(std::string(piece / 2 - 2, 'd'), false) +
                        EncodeUtf16("\xF0\x9F\x98\x80\n", false) +
                        EncodeUtf16(std::string(piece, 'e'), false) + "z";
    for (const std::string& content : {utf8, utf16, std::string()}) {
        WriteFileBytes(path, content);
        for (const std::int32_t buffer : {1, 1048575, 1048576, 1048577, 3000000, 104857600}) {
            std::string pieces;
            int calls = 0;
            ForEachTailPiece(path, buffer, [&](std::string_view part) {
                pieces += part;
                ++calls;
                EXPECT_LE(part.size(), piece);
            });
            ASSERT_TRUE(pieces == ReadFileTail(path, buffer))
                << content.size() << " bytes, buffer " << buffer;
            EXPECT_LE(calls, 4);
        }
    }
    EXPECT_THROW(ForEachTailPiece(dir.File("missing"), 1, [](std::string_view) {}), EFileOpenError);
}

TEST(ReadTailWindow, Utf16FilesAndErrorsGoTheWayOfReadFileTail) {
    TTempDir dir;
    const std::string path = dir.File("utf16.txt");
    WriteFileBytes(path, "\xFF\xFE" + EncodeUtf16("one\ntwo\nthree\n", false));
    EXPECT_EQ(ReadTailWindow(path, 1048576, 2), "two\r\nthree\r\n");
    EXPECT_EQ(ReadTailWindow(path, 1048576, 0), "one\ntwo\nthree\n");
    EXPECT_THROW(ReadTailWindow(dir.File("missing"), 1048576, 2), EFileOpenError);
}

TEST(ReadFileTail, ShortFileIsTheWholeTailWithItsByteOrderMark) {
    TTempDir dir;
    const std::string path = dir.File("short.txt");
    const std::string content = "\xEF\xBB\xBF"
                                "first\nsecond\r\nthird";
    WriteFileBytes(path, content);
    for (const int buffer : {1048576, 10485760, 104857600})
        EXPECT_EQ(ReadFileTail(path, buffer), content) << buffer;
    // The window: the whole tail when it holds no more lines than asked.
    EXPECT_EQ(LastLines(ReadFileTail(path, 1048576), 3), content);
    EXPECT_EQ(LastLines(ReadFileTail(path, 1048576), 2), "second\r\nthird\r\n");
}

TEST(ReadFileTail, LongFileGivesItsLastBytesRawAndACutFirstLine) {
    TTempDir dir;
    const std::string path = dir.File("long.txt");
    // 1 MiB + 10 bytes: the 1 MiB tail starts 10 bytes in, inside the first line.
    std::string content = "0123456789abcdefghij\n";
    content += std::string(1048586 - content.size() - 8, 'x');
    content += "\n\xFF\x80tail\n";
    ASSERT_EQ(content.size(), 1048586u);
    WriteFileBytes(path, content);
    const std::string tail = ReadFileTail(path, 1048576);
    EXPECT_EQ(tail, content.substr(10));
    EXPECT_EQ(LastLines(tail, 1), "\xFF\x80tail\r\n") << "bytes are not decoded";
    EXPECT_EQ(LastLines(tail, 3), tail) << "the cut first line stays when all lines are asked";
}

TEST(ReadFileTail, HundredMiBBufferOfALargerSparseFile) {
    TTempDir dir;
    const std::string path = dir.File("big.log");
    const std::int64_t size = 150LL * 1048576;
    MakeSparseFile(path, size);
    WriteBytesAt(path, 0, "head\n"); // zeros at the start would make it UTF-16
    const std::string end = "before\nfirst\nsecond\nlast\n";
    WriteBytesAt(path, size - static_cast<std::int64_t>(end.size()), end);
    WriteBytesAt(path, size - 104857600, "C"); // the first byte of the tail
    const std::string tail = ReadFileTail(path, 104857600);
    ASSERT_EQ(tail.size(), 104857600u);
    EXPECT_EQ(tail.front(), 'C');
    EXPECT_EQ(tail.substr(tail.size() - end.size()), end);
    EXPECT_EQ(LastLines(tail, 3), "first\r\nsecond\r\nlast\r\n");
}

TEST(ReadFileTail, MissingFileRaisesTheOpenErrorNamingIt) {
    TTempDir dir;
    const std::string path = dir.File("gone.txt");
    try {
        ReadFileTail(path, 1048576);
        FAIL() << "no error";
    } catch (const EFileOpenError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos);
    }
}

TEST(ReadFileTail, Utf16TailsAreDecodedFromAnEvenOffset) {
    // ASCII, a 2-byte, a 3-byte and a 4-byte (surrogate pair) character.
    std::string text;
    for (int i = 1; i <= 300; ++i)
        text += "line " + std::to_string(i) + " caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n";
    text += "last without terminator";
    struct TCase {
        const char* name;
        bool bigEndian;
        bool bom;
    };
    const TCase cases[] = {
        {"LE with BOM", false, true},
        {"BE with BOM", true, true},
        {"LE without BOM", false, false},
        {"BE without BOM", true, false},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("utf16.txt");
        std::string bytes = c.bom ? (c.bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
        bytes += EncodeUtf16(text, c.bigEndian);
        WriteFileBytes(path, bytes);

        // The whole file: its text, the byte-order mark dropped.
        EXPECT_EQ(ReadFileTail(path, 1048576), text);
        const std::string lastThree = "line 299 caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n"
                                      "line 300 caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\r\n"
                                      "last without terminator\r\n";
        EXPECT_EQ(LastLines(ReadFileTail(path, 1048576), 3), lastThree);

        // Tails of even and odd lengths: the odd ones start one byte later, at a code unit.
        const std::string wholeUnits = EncodeUtf16(text, c.bigEndian);
        for (const int length : {100, 101, 102, 103, 1001}) {
            const std::string tail = ReadFileTail(path, length);
            const int even = length - length % 2;
            std::string expected;
            TTextDecoder decoder(c.bigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE);
            decoder.Decode(wholeUnits.data() + wholeUnits.size() - even,
                           static_cast<std::size_t>(even), expected, true);
            EXPECT_EQ(tail, expected) << length;
            EXPECT_EQ(LastLines(tail, 1), "last without terminator\r\n") << length;
        }
    }
}

TEST(ReadFileTail, Utf16TailLinesAreTheLinesOfTheBeginToEndWindow) {
    std::string text;
    for (int i = 1; i <= 5000; ++i)
        text += "entry " + std::to_string(i) +
                (i % 3 ? " \xC3\xA9t\xC3\xA9\r\n" : " \xF0\x9F\x98\x80\n");
    TTempDir dir;
    for (const bool bigEndian : {false, true}) {
        const std::string path = dir.File(bigEndian ? "be.txt" : "le.txt");
        WriteFileBytes(path, (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + EncodeUtf16(text, bigEndian));
        TStringLineList window;
        TPartTextLoader loader;
        loader.Load(path, 4991, 100, window);
        ASSERT_EQ(window.Count(), 10u);
        // The whole tail of 1 MiB, and one of 501 bytes that starts inside a line.
        for (const int size : {1048576, 501})
            EXPECT_EQ(SplitLines(LastLines(ReadFileTail(path, size), 10)), window.Lines())
                << (bigEndian ? "BE " : "LE ") << size;
    }
}

TEST(ReadFileTail, Utf16FileOfOddSizeDropsTheDanglingByte) {
    TTempDir dir;
    const std::string path = dir.File("odd.txt");
    WriteFileBytes(path, std::string("\xFF\xFE"
                                     "a\0\n\0b\0c",
                                     9));
    EXPECT_EQ(ReadFileTail(path, 1048576), "a\nb");
    // A tail that starts at the odd offset 3 moves on to offset 4.
    EXPECT_EQ(ReadFileTail(path, 6), "\nb");
    // A tail of no bytes is empty, never past the end of the file.
    for (const std::int32_t none : {0, -1, -1048576}) {
        EXPECT_EQ(ReadFileTail(path, none), "") << none;
        EXPECT_EQ(ReadTailWindow(path, none, 3), "") << none;
        EXPECT_EQ(ReadTailWindow(path, none, 0), "") << none;
        std::string pieces;
        ForEachTailPiece(path, none, [&](std::string_view piece) { pieces += piece; });
        EXPECT_EQ(pieces, "") << none;
    }
}

TEST(ReadFileTail, Utf8FilesAreReturnedAsRawBytes) {
    TTempDir dir;
    const std::string path = dir.File("raw.txt");
    const std::string content = "ab\x80\xC3\n\xF0\x9F\x98\x80x";
    WriteFileBytes(path, content);
    EXPECT_EQ(ReadFileTail(path, 1048576), content);
    EXPECT_EQ(ReadFileTail(path, 3), "\x98\x80x") << "a tail may start inside a character";
}
