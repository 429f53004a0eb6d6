#include "tests/support/UTestFiles.h"
#include "text/ULineCut.h"
#include "text/UPartTextLoader.h"

#include <gtest/gtest.h>

namespace {

// The number a cut line's marker names, or -1 when there is no marker.
long long MarkerCount(const std::string& line) {
    const std::size_t open = line.rfind(" [");
    const std::size_t tail = line.rfind(" more characters not shown]");
    if (open == std::string::npos || tail == std::string::npos || tail < open)
        return -1;
    return std::stoll(line.substr(open + 2, tail - open - 2));
}

// A line list that shows at most a given number of characters of a line.
class TCappedLineList : public TStringLineList {
public:
    explicit TCappedLineList(std::size_t cap) : FCap(cap) {}
    std::size_t MaxLineCharacters() const override { return FCap; }

private:
    std::size_t FCap;
};

} // namespace

TEST(LineCut, LongLinesKeepTheirHeadAndNameWhatWasLeftOut) {
    std::string wide; // two-byte characters: the cap counts characters, not bytes
    for (int i = 0; i < 300; ++i)
        wide += "\xC3\xA9";
    const std::pair<std::string, std::size_t> cases[] = {
        {std::string(100, 'a'), 100},
        {std::string(101, 'a'), 100},
        {std::string(100000, 'x'), 64},
        {wide, 200},
        {wide, 300},
        {std::string(5, 'z'), 64},
    };
    for (const auto& [line, cap] : cases) {
        const std::string cut = CutLongLine(line, cap);
        const std::size_t total = Utf8CharacterCount(line);
        EXPECT_EQ(IsCutLine(cut), total > cap) << total;
        if (total <= cap) {
            EXPECT_EQ(cut, line) << "a line that fits stays whole";
            continue;
        }
        EXPECT_LE(Utf8CharacterCount(cut), cap) << total;
        const long long leftOut = MarkerCount(cut);
        ASSERT_GT(leftOut, 0) << cut;
        const std::size_t head = cut.rfind(" \xE2\x80\xA6 [");
        ASSERT_NE(head, std::string::npos);
        EXPECT_EQ(line.substr(0, head), cut.substr(0, head)) << "the head is the line's start";
        EXPECT_EQ(Utf8CharacterCount(cut.substr(0, head)) + static_cast<std::size_t>(leftOut),
                  total);
        EXPECT_EQ(CutLongLine(cut, cap), cut) << "cutting again changes nothing";
    }
}

// Only the whole marker after a head names a cut line.
TEST(LineCut, CutLineIsKnownByItsMarker) {
    const std::pair<std::string, bool> cases[] = {
        {"head \xE2\x80\xA6 [12 more characters not shown]", true},
        {"\xE2\x80\xA6 [12 more characters not shown]", false}, // no blank before the marker
        {"head [12 more characters not shown]", false},
        {"head \xE2\x80\xA6 [ more characters not shown]", false},
        {"head \xE2\x80\xA6 [1x more characters not shown]", false},
        {"head \xE2\x80\xA6 [12 more characters not shown] ", false},
        {"", false},
    };
    for (const auto& [line, cut] : cases)
        EXPECT_EQ(IsCutLine(line), cut) << line;
}

// A view that cuts long lines gets them cut on their way, so a window of very long lines is
// never held whole; other targets get every line whole.
TEST(LineCut, LoaderCutsLinesOnlyForTargetsThatCutThem) {
    TTempDir dir;
    const std::string path = dir.File("long-lines.txt");
    const std::string longLine(3 * 1024 * 1024, 'q');
    WriteFileBytes(path, "short\n" + longLine + "\n" + longLine + "\nend\n");

    TPartTextLoader loader;
    TCappedLineList capped(65536);
    loader.Load(path, 1, 100, capped);
    ASSERT_EQ(capped.Lines().size(), 4u);
    EXPECT_EQ(capped.Lines()[0], "short");
    EXPECT_EQ(capped.Lines()[1], CutLongLine(longLine, 65536));
    EXPECT_LE(Utf8CharacterCount(capped.Lines()[1]), 65536u);
    EXPECT_EQ(capped.Lines()[3], "end");
    EXPECT_EQ(loader.LastLineIndex(), 3);

    TStringLineList whole;
    loader.Load(path, 2, 1, whole);
    ASSERT_EQ(whole.Lines().size(), 1u);
    EXPECT_EQ(whole.Lines()[0], longLine);
    loader.LoadMore(1);
    EXPECT_EQ(whole.Lines()[1], longLine);
}
