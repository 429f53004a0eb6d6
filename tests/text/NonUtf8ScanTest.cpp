// Text that is UTF-8 in its first bytes and not further on: the index scan's check of UTF-8
// (wherever pages and segments cut the bytes), the legacy encoding it finds from files made by
// iconv, what DetectEncodingName and the block reader make of them then, the kept index that
// tells the next run, and the files that must keep their encoding.
#include "tests/support/ULegacyFixtures.h"
#include "tests/support/UReaderLines.h"
#include "tests/support/UTestFiles.h"
#include "text/UBlockTextReader.h"
#include "text/UEncodingChoice.h"
#include "text/UEncodingNames.h"
#include "text/UFoundEncodings.h"
#include "text/ULineIndex.h"
#include "text/ULineIndexStore.h"
#include "text/ULineRule.h"
#include "text/UTextDecoder.h"
#include "text/UTextFile.h"
#include "text/UUtf8Validity.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Where the bytes stop being UTF-8 by the scan's rule, or -1: a character cut by the very end
// counts as whole (the file may be being written).
std::int64_t FirstNotUtf8(const std::string& bytes) {
    const std::size_t valid = ValidUtf8Length(bytes.data(), bytes.size());
    if (valid == bytes.size())
        return -1;
    const std::size_t rest = bytes.size() - valid;
    if (rest < 4 && static_cast<std::size_t>(ValidUtf8Prefix(bytes.data() + valid, rest)) == rest)
        return -1;
    return static_cast<std::int64_t>(valid);
}

bool HasHighByte(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return true;
    return false;
}

// The bytes checked as a scan does: segments cut at the offsets given, each fed in pages of
// pageSize bytes, then joined in order.
std::vector<std::int64_t> PlacesFound(const std::string& bytes,
                                      const std::vector<std::size_t>& segmentStarts,
                                      std::size_t pageSize) {
    TUtf8Join join;
    for (std::size_t i = 0; i < segmentStarts.size(); ++i) {
        const std::size_t start = segmentStarts[i];
        const std::size_t end = i + 1 < segmentStarts.size() ? segmentStarts[i + 1] : bytes.size();
        TUtf8Validity segment;
        for (std::size_t at = start; at < end; at += pageSize) {
            const std::size_t length = std::min(pageSize, end - at);
            segment.CheckPage(bytes.data() + at, length, static_cast<std::int64_t>(at),
                              HasHighByte(bytes.data() + at, length));
        }
        join.Join(segment, static_cast<std::int64_t>(start));
    }
    return join.Places();
}

// Lines of ASCII (a log's), exactly size bytes, the last ending with LF.
std::string AsciiLines(std::size_t size) {
    std::string bytes;
    while (bytes.size() + 100 + 100 <= size)
        bytes += std::string(99, 'x') + '\n';
    bytes += std::string(size - bytes.size() - 1, 'z') + '\n';
    return bytes;
}

} // namespace

// The first byte that is not UTF-8 is found wherever a segment or a page cuts the bytes: at
// every offset around it, in pages of one byte up to whole segments; characters cut by a
// segment's or a page's end are whole when their bytes follow, and one cut by the end of the
// file is not held against it.
TEST(Utf8Validity, FirstPlaceIsFoundWherePagesAndSegmentsCutTheBytes) {
    const std::string prefix = "2026-01-02 10:00:00 INFO started\n";
    const std::pair<const char*, std::string> cases[] = {
        {"ASCII", "plain words\n"},
        {"UTF-8 of 2, 3 and 4 bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n"},
        {"a Windows-1252 letter", "caf\xE9 ok\n"},
        {"a lone continuation byte", "a\x80z\n"},
        {"an overlong form", "\xC0\xAF\n"},
        {"a surrogate", "\xED\xA0\x80\n"},
        {"above U+10FFFF", "\xF4\x90\x80\x80\n"},
        {"a character cut by a space", "\xE2\x82 x\n"},
        {"one continuation too many", "\xC3\xA9\xA9\n"},
        {"UTF-8, then a Latin-1 letter", "\xC3\xA9t\xC3\xA9 \xE9t\xE9\n"},
        {"a character cut by the end of the file", "abc\xE2\x82"},
    };
    for (const auto& [what, tail] : cases) {
        const std::string bytes = prefix + tail;
        const std::int64_t expected = FirstNotUtf8(bytes);
        for (std::size_t cut = prefix.size() - 2; cut <= bytes.size(); ++cut)
            for (const std::size_t page : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                           std::size_t{5}, std::size_t{1} << 20}) {
                const std::vector<std::int64_t> places = PlacesFound(bytes, {0, cut}, page);
                EXPECT_EQ(places.empty() ? -1 : places.front(), expected)
                    << what << ", segment cut at " << cut << ", pages of " << page;
            }
    }
}

// Places are PlaceSpacing apart and at most MaxPlaces: a file full of bytes that are not
// UTF-8 gives the detector a sample spread over its start, not every byte.
TEST(Utf8Validity, PlacesAreSpreadAndBounded) {
    std::string bytes;
    for (int i = 0; i < 2000; ++i)
        bytes += "r\xE9sum\xE9 ";
    const std::vector<std::int64_t> places = PlacesFound(bytes, {0, bytes.size() / 2}, 4096);
    ASSERT_EQ(places.size(), TUtf8Validity::MaxPlaces);
    EXPECT_EQ(places.front(), 1);
    for (std::size_t i = 1; i < places.size(); ++i)
        EXPECT_GE(places[i] - places[i - 1], TUtf8Validity::PlaceSpacing);
}

// Files whose first 4 KiB (and more) are ASCII and whose text further on is in a legacy
// encoding: the scan finds the line that is not UTF-8 and the encoding, after which
// DetectEncodingName names it and the block reader gives back the original text. The text
// starts after the first 4 KiB, after the reader's first 4 MiB block, with its first
// character cut by that block's end, and cut by the end of the scan's first segment.
TEST(NonUtf8Scan, LegacyTextPastTheHeadIsFoundAndReadBack) {
    TTempDir dir;
    for (const TLegacyFixture& c : LegacyFixtures) {
        SCOPED_TRACE(c.Name);
        const std::string text = EncodingFixtureText(c.Fixture);
        const std::string bytes = ConvertedByIconv(dir, text, c.IconvName);
        const std::size_t firstHigh =
            std::find_if(bytes.begin(), bytes.end(),
                         [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; }) -
            bytes.begin();
        ASSERT_LT(firstHigh, bytes.size());
        // Where the bytes stop being UTF-8: the first of GB18030's characters read as UTF-8.
        const std::int64_t notUtf8 = FirstNotUtf8(bytes);
        ASSERT_GE(notUtf8, static_cast<std::int64_t>(firstHigh));
        const auto linesBefore =
            static_cast<std::int64_t>(std::count(bytes.begin(), bytes.begin() + notUtf8, '\n'));
        const auto block = static_cast<std::size_t>(TBlockTextReader::BlockSize);
        const auto segment = static_cast<std::size_t>(TLineIndexScan::SegmentSize);
        const std::pair<const char*, std::size_t> pads[] = {
            {"after 4 KiB", 5000},
            {"after the first block", block + 1000},
            {"cut by the block's end", block - 1 - firstHigh},
            {"cut by the segment's end", segment - 1 - firstHigh},
        };
        for (const auto& [where, padSize] : pads) {
            SCOPED_TRACE(where);
            ForgetFoundEncodings();
            const std::string pad = AsciiLines(padSize);
            const std::string path = dir.File(std::string(c.Fixture) + ".log");
            WriteFileBytes(path, pad + bytes);
            ASSERT_EQ(DetectEncodingName(path), "UTF-8"); // the first bytes tell nothing else

            const auto index = TLineIndexScan::Build(path);
            EXPECT_EQ(index->EncodingName(), c.Name);
            EXPECT_TRUE(index->EncodingFoundByScan());
            const auto padLines = static_cast<std::int64_t>(SplitLines(pad).size());
            EXPECT_EQ(index->NonUtf8().Offset, static_cast<std::int64_t>(pad.size()) + notUtf8);
            EXPECT_EQ(index->NonUtf8().Line, padLines + linesBefore + 1);
            EXPECT_EQ(index->LineCount(),
                      padLines + static_cast<std::int64_t>(SplitLines(text).size()));

            EXPECT_EQ(DetectEncodingName(path), c.Name);
            std::vector<std::string> lines = ReaderLines(path);
            ASSERT_EQ(lines.size(), static_cast<std::size_t>(index->LineCount()));
            lines.erase(lines.begin(), lines.begin() + padLines);
            EXPECT_EQ(lines, SplitLines(text));
        }
    }
}

// The index's line ends, found in the bytes while the file was read as UTF-8, stay the line
// ends in every legacy encoding it may switch to: no character of any of them takes a CR or
// an LF byte, whatever begun character stands before it.
TEST(NonUtf8Scan, EveryLegacyEncodingKeepsLineEndBytesAsLineEnds) {
    for (const TEncodingInfo& info : KnownEncodings()) {
        if (info.Encoding == TTextEncoding::Utf8 || info.Encoding == TTextEncoding::Utf16LE ||
            info.Encoding == TTextEncoding::Utf16BE)
            continue;
        for (int lead = 0x80; lead <= 0xFF; ++lead)
            for (const std::string after : {"", "\x30", "\x30\x81", "\xA1"})
                for (const std::string end : {"\n", "\r"}) {
                    const std::string decoded = DecodeText(
                        std::string(1, static_cast<char>(lead)) + after + end + "x", info.Encoding);
                    EXPECT_TRUE(decoded.ends_with(end + "x"))
                        << info.Name << ", byte " << lead << " then " << after.size()
                        << " more before " << (end == "\n" ? "LF" : "CR");
                }
    }
}

// A kept index names the encoding it found, so the next run reads the file so at once; the
// same file rewritten at that place (now UTF-8) is read as UTF-8 again, and its kept index
// is not used.
TEST(NonUtf8Scan, KeptIndexTellsTheNextRunUntilTheBytesChange) {
    TTempDir dir;
    const std::string text = EncodingFixtureText("fr.txt");
    const std::string legacy = ConvertedByIconv(dir, text, "WINDOWS-1252");
    const std::string path = dir.File("app.log");
    const std::string pad = AsciiLines(10000);
    WriteFileBytes(path, pad + legacy);
    const auto store = std::make_shared<const TLineIndexStore>(dir.File("cache"));
    ForgetFoundEncodings();
    const auto built = TLineIndexScan::Build(path, 0, store);
    ASSERT_EQ(built->EncodingName(), "Windows-1252");

    ForgetFoundEncodings(); // a new run
    EXPECT_EQ(DetectEncodingName(path), "UTF-8");
    const TLineIndexStore::TFound kept = store->Find(path);
    ASSERT_EQ(kept.Fit, TLineIndexStore::TFit::Same);
    EXPECT_EQ(kept.Index->EncodingName(), "Windows-1252");
    EXPECT_EQ(kept.Index->NonUtf8(), built->NonUtf8());
    const auto again = TLineIndexScan::Build(path, 0, store); // the kept one, not scanned
    EXPECT_EQ(again->NonUtf8(), built->NonUtf8());
    EXPECT_EQ(DetectEncodingName(path), "Windows-1252");

    // A choice stands above what was found, and the kept index is not taken for it.
    ChooseEncoding(path, "UTF-8");
    EXPECT_EQ(DetectEncodingName(path), "UTF-8");
    EXPECT_EQ(store->Find(path).Fit, TLineIndexStore::TFit::None);
    EXPECT_EQ(TLineIndexScan::Build(path)->NonUtf8().Offset, -1); // not looked for
    ChooseEncoding(path, "");

    WriteFileBytes(path, pad + text); // the same file, UTF-8 now
    EXPECT_EQ(DetectEncodingName(path), "UTF-8");
    EXPECT_EQ(store->Find(path).Fit, TLineIndexStore::TFit::None);
    EXPECT_EQ(ReaderLines(path), SplitLines(pad + text));
}

// Files that keep their encoding whatever their later bytes: UTF-8 whose characters of 2, 3
// and 4 bytes are cut at each inner byte by the scan's pages and segments and the reader's
// blocks; a UTF-8 byte-order mark; UTF-16; zero bytes around the bytes that are not UTF-8
// (binary data); UTF-8 with a stray byte (in its head, which the head's rule reads as UTF-8
// still, or after it among UTF-8 characters); and a file whose head is in a legacy encoding.
TEST(NonUtf8Scan, FilesThatKeepTheirEncoding) {
    TTempDir dir;
    const std::string path = dir.File("f");
    const std::int64_t cuts[] = {static_cast<std::int64_t>(TLineIndexScan::PageSize),
                                 TBlockTextReader::BlockSize, TLineIndexScan::SegmentSize,
                                 TLineIndexScan::SegmentSize + TBlockTextReader::BlockSize};
    for (const std::string wide : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        for (std::size_t inside = 1; inside < wide.size(); ++inside) {
            std::string bytes;
            for (const std::int64_t cut : cuts) {
                bytes += AsciiLines(static_cast<std::size_t>(cut) - inside - bytes.size() - 2);
                bytes += "ab" + wide + "\n";
                ASSERT_EQ(bytes.size(), static_cast<std::size_t>(cut) - inside + wide.size() + 1);
            }
            WriteFileBytes(path, bytes);
            ForgetFoundEncodings();
            const auto index = TLineIndexScan::Build(path);
            EXPECT_EQ(index->NonUtf8().Offset, -1) << wide.size() << " bytes cut after " << inside;
            EXPECT_EQ(index->EncodingName(), "UTF-8");
            EXPECT_EQ(DetectEncodingName(path), "UTF-8");
        }
    }

    const std::string latin1 = AsciiLines(8000) + "caf\xE9 cr\xE8me br\xFBl\xE9"
                                                  "e\n";
    std::string strayed = EncodingFixtureText("fr.txt");
    strayed.insert(strayed.size() / 2, "\xFF");
    struct TCase {
        const char* What;
        std::string Bytes;
        const char* Encoding;
    };
    const TCase cases[] = {
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + latin1, "UTF-8"},
        {"UTF-16 by its zeros", std::string("a\0b\0\n\0", 6) + latin1, "Unicode"},
        {"zero bytes among them", AsciiLines(8000) + std::string("\xE9\xE8\0\x01\xFF\0\0\x02", 8),
         "UTF-8"},
        {"UTF-8 with a stray byte in its head, and later", strayed + latin1, "UTF-8"},
        {"UTF-8 with a stray byte after the head", AsciiLines(8000) + strayed, "UTF-8"},
        {"a legacy encoding in the head",
         ConvertedByIconv(dir, EncodingFixtureText("cs.txt"), "ISO-8859-2") + latin1, "ISO-8859-2"},
    };
    for (const TCase& c : cases) {
        WriteFileBytes(path, c.Bytes);
        ForgetFoundEncodings();
        const auto index = TLineIndexScan::Build(path);
        EXPECT_EQ(index->EncodingName(), c.Encoding) << c.What;
        EXPECT_FALSE(index->EncodingFoundByScan()) << c.What;
        EXPECT_EQ(DetectEncodingName(path), c.Encoding) << c.What;
    }
}
