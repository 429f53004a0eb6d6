/*
 * Tests encoding detection, file size text and the read-only file against real files in a
 * temporary directory. Detection is reached in two ways: by path, after a case's bytes are written
 * to disk, and by a head held in memory, where the name counts as settled once HeadTellsEncoding
 * agrees. The size tests cover the formatting of a number and of a file's size on disk, and one of
 * them changes the process-wide numeric locale. The last test changes a file while it is open to
 * pin down which size governs reads.
 */
#include "tests/support/UTestFiles.h"
#include "text/UFileAccess.h"
#include "text/UTextFile.h"
#include "text/UTxtFileLineCounter.h"

#include <clocale>
#include <gtest/gtest.h>
#include <random>

TEST(EncodingDetection, BomAndZeroGuessOnSmallFiles) {
    struct TCase {
        std::string bytes;
        const char* bom;
        const char* encoding;
    };
    // Without a mark, the place of the zeros decides: 00 41 00 42 is big endian, 41 00 42 00
    // little endian. Strings holding zeros need an explicit length, as a plain literal would end
    // at the first one, and "abc" is a separate literal because its letters would be read on as
    // hex digits of \xBF.
    const TCase cases[] = {
        {"", "EMPTY_BOM", "UTF-8"},
        {"a", "EMPTY_BOM", "UTF-8"},
        {"\xEF\xBB", "EMPTY_BOM", "UTF-8"},
        {"\xEF\xBB\xBF"
         "abc",
         "UTF8_BOM", "UTF-8"},
        {"\xFF\xFE", "UNICODE_LE_BOM", "Unicode"},
        {std::string("\xFF\xFE\0\0", 4), "UNICODE_LE_BOM", "Unicode"}, // UTF-32 LE mark
        {"\xFE\xFF", "UNICODE_BE_BOM", "Unicode Big Endian"},
        {std::string("\0A\0B", 4), "EMPTY_BOM", "Unicode Big Endian"},
        {std::string("A\0B\0", 4), "EMPTY_BOM", "Unicode"},
        {std::string("\0A\0", 3), "EMPTY_BOM", "UTF-8"}, // too short to guess
        {"abcd", "EMPTY_BOM", "UTF-8"},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        // The cases share one path, so each write has to replace the previous bytes.
        const std::string path = dir.File("f");
        WriteFileBytes(path, c.bytes);
        EXPECT_EQ(DetectBom(path), c.bom) << testing::PrintToString(c.bytes);
        EXPECT_EQ(DetectEncodingName(path), c.encoding) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(BomToEncodingName("anything"), "UTF-8");
}

// A log cut by copytruncate while its writer goes on at its offset starts with a hole of
// zeros: those are no evidence of UTF-16, while zeros alternating with text still are.
TEST(EncodingDetection, ZerosOfAHoleAreNoEvidenceOfUtf16) {
    std::string log;
    for (int i = 1; i <= 750; ++i)
        log += "2027-01-02 ERROR request " + std::to_string(i) + " failed\n";
    // Suits ASCII only: each char is paired with a zero byte, so 'E' gives 00 45 in big endian and
    // 45 00 in little endian.
    const auto utf16 = [](std::string_view text, bool bigEndian) {
        std::string bytes;
        for (const char c : text)
            bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
        return bytes;
    };
    struct TCase {
        const char* Name;
        std::int64_t Hole; // zero bytes before the text, as a sparse region
        std::string Text;
        const char* Encoding;
        std::int64_t Lines;
    };
    const std::string line = "ERROR x\n";
    // The log has 750 line feeds and the hole joins its first line, so the count stays 750. Zeros
    // without a line feed still make one line. The odd hole shifts the text off the two-byte grid,
    // while the holes of 1000 keep the UTF-16 pairs aligned.
    const TCase cases[] = {
        {"a hole of 4 zeros, then a UTF-8 log", 4, log, "UTF-8", 750},
        {"a hole of 4 KiB, then a UTF-8 log", 4096, log, "UTF-8", 750},
        {"a hole of odd length, then a UTF-8 log", 4097, log, "UTF-8", 750},
        {"a hole longer than the bytes looked at", 3 << 20, log, "UTF-8", 750},
        {"zeros only", 8192, "", "UTF-8", 1},
        {"UTF-16 BE without a mark", 0, utf16(line, true), "Unicode Big Endian", 1},
        {"UTF-16 LE without a mark", 0, utf16(line, false), "Unicode", 1},
        {"a hole, then UTF-16 BE", 1000, utf16(line, true), "Unicode Big Endian", 1},
        {"a hole, then UTF-16 LE", 1000, utf16(line, false), "Unicode", 1},
        {"a mark before zeros", 0, std::string("\xFE\xFF\0\0\0\0\0A", 8), "Unicode Big Endian", 1},
    };
    const TTempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.File("cut.log");
        // Without emptying the file, a case with no hole would append to the bytes of the case
        // before it.
        WriteFileBytes(path, "");
        if (c.Hole > 0)
            MakeSparseFile(path, c.Hole);
        AppendFileBytes(path, c.Text);
        EXPECT_EQ(DetectEncodingName(path), c.Encoding);
        EXPECT_EQ(CountFileLines(path)->LineCount, c.Lines);
    }
}

// A head that tells the encoding gives the same name whatever follows it; a head too short
// for that (a few bytes, zeros only so far) is told so, and so is a head of text in bytes
// (later bytes may show it is in a legacy encoding).
TEST(EncodingDetection, AHeadThatTellsTheEncodingKeepsItWhateverFollows) {
    std::mt19937 random(4096);
    // Few distinct values, with zero listed twice (2 of 8), make marks and zero-and-letter pairs
    // turn up often in heads of 0 to 11 bytes.
    const char alphabet[] = {'\0', '\0', 'a', '\xFE', '\xFF', '\xEF', '\xBB', '\xBF'};
    const auto bytes = [&](std::size_t length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i)
            text += alphabet[random() % std::size(alphabet)];
        return text;
    };
    int told = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string head = bytes(random() % 12);
        if (!HeadTellsEncoding(head))
            continue;
        ++told;
        for (int more = 0; more < 20; ++more) {
            const std::string longer = head + bytes(1 + random() % 12);
            ASSERT_EQ(EncodingNameOfHead(longer), EncodingNameOfHead(head))
                << testing::PrintToString(head) << " then " << testing::PrintToString(longer);
        }
    }
    // Keeps the loop from passing without checking anything: over 150 of the 3000 heads must have
    // been decided.
    EXPECT_GT(told, 150);
    for (const std::string& head : {std::string("\xFF\xFE"
                                                "a\0b\0",
                                                6),
                                    std::string(10, '\0') + std::string("a\0b\0", 4)})
        EXPECT_TRUE(HeadTellsEncoding(head)) << testing::PrintToString(head);
    // Five zeros and a single letter leave the question open, whereas ten zeros and two letters
    // settle it above.
    for (const std::string& head :
         {std::string("ab"), std::string(64, '\0'), std::string("\0\0\0\0\0a\0", 7),
          // Later bytes may show text in a legacy encoding rather than UTF-8.
          std::string("2027-01-02 12:00:00 INFO")})
        EXPECT_FALSE(HeadTellsEncoding(head)) << testing::PrintToString(head);
}

TEST(EncodingDetection, ErrorsNameTheFileAndTheReason) {
    TTempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("missing.txt"), "No such file or directory"},
        {dir.Path(), "is not a regular file: it is a folder"},
    };
    for (const auto& [path, reason] : cases) {
        try {
            DetectEncodingName(path);
            // FAIL returns from the test, so the cases after a missing error are not run.
            FAIL() << "no error for " << path;
        } catch (const EFileOpenError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(path), std::string::npos) << message;
            EXPECT_NE(message.find(reason), std::string::npos) << message;
        }
    }
}

TEST(FileSizeText, UnitsAndPadding) {
    // The unit is chosen from the byte count before rounding: 1073741823 is one byte short of a
    // GB, so it stays in MB and rounds to 1024.000. Only the GB number is padded, to eight
    // characters, and a longer one such as 10240.000 is kept whole.
    const std::pair<std::int64_t, const char*> cases[] = {
        {-1, "-1 Bytes"},
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.000 KB"},
        {1536, "1.500 KB"},
        {1048575, "1023.999 KB"},
        {1048576, "1.000 MB"},
        {1073741823, "1024.000 MB"},
        {1073741824, "   1.000 GB"},
        {3221225472LL, "   3.000 GB"},
        {10995116277760LL, "10240.000 GB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FormatFileSizeText(size), text) << size;

    TTempDir dir;
    // A missing file is shown as size -1 here, with no exception.
    EXPECT_EQ(FormatFileSize(dir.File("missing")), "-1 Bytes");
    MakeSparseFile(dir.File("big"), 3221225472LL);
    EXPECT_EQ(FormatFileSize(dir.File("big")), "   3.000 GB");
}

TEST(FileSizeText, UsesTheLocaleDecimalSeparator) {
    // Returns null and leaves the locale as it was when de_DE.UTF-8 is not installed.
    const char* german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!german)
        GTEST_SKIP() << "no locale with a comma separator installed";
    EXPECT_EQ(FormatFileSizeText(1536), "1,500 KB");
    // The locale belongs to the whole process, so the point must come back for other tests that
    // expect "1.500 KB". The check above is an EXPECT, which does not return early and skip this.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(ReadOnlyFile, ReadsUpToTheSizeTakenAtOpenAndReportsAShrunkFile) {
    TTempDir dir;
    const std::string path = dir.File("shrinks");
    WriteFileBytes(path, std::string(1000, 'x'));
    TReadOnlyFile file(path);
    EXPECT_EQ(file.Size(), 1000);
    AppendFileBytes(path, "more bytes that arrived later");
    char buffer[2000];
    // The file now holds 1029 bytes and the buffer takes 2000, so only the size kept from the open
    // can limit the read to 1000.
    EXPECT_EQ(file.ReadAt(0, buffer, sizeof buffer), 1000u) << "never past the size at open";

    // Rewritten while the object is still open: 1000 bytes lie within the remembered size, but
    // only 10 are left to read, and the caller must get an error instead of a partly filled
    // buffer.
    WriteFileBytes(path, std::string(10, 'x'));
    try {
        file.ReadExactly(0, buffer, 1000);
        FAIL() << "a shrunk file must raise";
    } catch (const EFileReadError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("changed"), std::string::npos);
    }
}
