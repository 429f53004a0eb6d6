// Marks and what is kept of a file between runs: the marks' set and the steps Next and
// Previous Mark take, marked lines that a filter shows whatever its rules say, and the rules
// and marks kept in the cache folder (new documents on the same file standing for runs),
// with the marks dropped when the file is another one and a damaged kept file read as
// nothing kept.
#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentMarks.h"
#include "doc/UFileFacts.h"
#include "doc/UFileWatcher.h"
#include "doc/UKeptViewState.h"
#include "tests/support/UTestFiles.h"
#include "text/UViewStateStore.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::int64_t>;

// GoogleTest builds this fixture anew for each test, so kept state cannot pass from one test to
// another. Cache must be declared before CacheEnv, whose initializer calls Cache.Path(), since
// members are built in the order they are declared.
class Marks : public ::testing::Test {
protected:
    TTempDir Cache;
    TScopedEnv CacheEnv{"XDG_CACHE_HOME", Cache.Path()};
    TTempDir Files;

    // Rows count from 0 and file lines from 1, so the result is the file's line numbers in row
    // order, ready to compare with a literal list.
    static TLines Shown(const TDocumentFilter& filter) {
        TLines lines;
        for (std::int64_t row = 0; row < filter.Lines().Size(); ++row)
            lines.push_back(filter.Lines().LineOfRow(row));
        return lines;
    }
    // A scan goes on after SetRules returns. qWaitFor keeps the event loop running while it waits
    // and gives false after 60 seconds, which is why callers wrap this in ASSERT_TRUE before they
    // read the rows.
    static bool WaitScanned(const TDocumentFilter& filter) {
        return QTest::qWaitFor([&filter] { return !filter.Scanning(); }, 60000);
    }
    // Builds equal rules from equal arguments, so a test can call it again later and compare the
    // result with the rules a document restored.
    static TFilterRules ShowErrors(bool showMarked) {
        TFilterRules rules;
        rules.Rules = {{{"ERROR"}, TFilterKind::Show, true}};
        rules.ShowMarked = showMarked;
        return rules;
    }
};

// Lines 1..12: ERROR on 3, 6, 9, 12, INFO on the others.
std::string SmallLog() {
    std::string text;
    for (int n = 1; n <= 12; ++n)
        text += "line " + std::to_string(n) + (n % 3 == 0 ? " ERROR" : " INFO") + "\n";
    return text;
}

} // namespace

TEST(DocumentMarks, ToggleKeepsOneSortedSetAndTellsEachChange) {
    TDocumentMarks marks;
    int changes = 0;
    QObject::connect(&marks, &TDocumentMarks::Changed, [&changes] { ++changes; });
    EXPECT_TRUE(marks.Toggle(40));
    EXPECT_TRUE(marks.Toggle(7));
    EXPECT_TRUE(marks.Toggle(19));
    EXPECT_EQ(marks.Lines(), (TLines{7, 19, 40}));
    EXPECT_FALSE(marks.Toggle(19)) << "a second toggle unmarks";
    EXPECT_FALSE(marks.Contains(19));
    EXPECT_TRUE(marks.Contains(40));
    EXPECT_FALSE(marks.Toggle(0)) << "no line 0";
    EXPECT_EQ(changes, 4);
    // One call with a repeat, a wrong order and two numbers below 1. The set comes out as 3, 5 and
    // the whole call counts as one change, the fifth.
    marks.SetLines({5, -1, 5, 3, 0});
    EXPECT_EQ(marks.Lines(), (TLines{3, 5})) << "kept lines are sorted, without repeats or 0";
    marks.SetLines({3, 5});
    EXPECT_EQ(changes, 5) << "the same marks again are no change";
}

TEST(DocumentMarks, StepsGoToTheNearestShownMarkAndWrapRoundTheFile) {
    TDocumentMarks marks;
    marks.SetLines({10, 20, 30});
    const auto odd = [](std::int64_t line) { return line != 20; };
    const struct {
        const char* Name;
        std::int64_t From;
        bool Forward;
        std::function<bool(std::int64_t)> Shown;
        std::int64_t Line;
        bool Wrapped;
    } cases[] = {
        {"next from before the first", 1, true, {}, 10, false},
        {"next from a mark is the one after it", 10, true, {}, 20, false},
        {"next between marks", 25, true, {}, 30, false},
        {"next past the last wraps to the first", 30, true, {}, 10, true},
        {"previous from a mark is the one before it", 20, false, {}, 10, false},
        {"previous between marks", 25, false, {}, 20, false},
        {"previous before the first wraps to the last", 10, false, {}, 30, true},
        {"next passes over a mark not shown", 10, true, odd, 30, false},
        {"previous passes over a mark not shown", 30, false, odd, 10, false},
        {"no mark shown", 5, true, [](std::int64_t) { return false; }, 0, false},
    };
    for (const auto& c : cases) {
        const TDocumentMarks::TStep step = marks.Step(c.From, c.Forward, c.Shown);
        EXPECT_EQ(step.Line, c.Line) << c.Name;
        EXPECT_EQ(step.Wrapped, c.Wrapped) << c.Name;
    }
    TDocumentMarks one;
    one.Toggle(8);
    // A step never counts the line it starts from as next. From 8 nothing lies beyond, so the
    // search goes round the file and comes to 8 again, with Wrapped set.
    EXPECT_EQ(one.Step(8, true).Line, 8) << "a lone mark is found again round the file";
    EXPECT_TRUE(one.Step(8, true).Wrapped);
    // With no marks the answer is 0, which cannot be mistaken for a mark because lines start at 1.
    EXPECT_EQ(TDocumentMarks().Step(1, true).Line, 0);
}

TEST_F(Marks, MarkedLinesPassTheFilterThatShowsThemAndFollowTheMarks) {
    const std::string path = Files.File("app.log");
    WriteFileBytes(path, SmallLog());
    TDocument document(path);
    TDocumentFilter& filter = document.Filter();
    document.Marks().SetLines({4, 5});

    filter.SetRules(ShowErrors(false));
    ASSERT_TRUE(WaitScanned(filter));
    EXPECT_EQ(Shown(filter), (TLines{3, 6, 9, 12})) << "marks not shown unless asked";

    filter.SetRules(ShowErrors(true));
    ASSERT_TRUE(WaitScanned(filter));
    EXPECT_EQ(Shown(filter), (TLines{3, 4, 5, 6, 9, 12}));

    // Marking and unmarking while the marks are shown changes the rows, and only those.
    document.Marks().Toggle(11);
    ASSERT_TRUE(WaitScanned(filter));
    EXPECT_EQ(Shown(filter), (TLines{3, 4, 5, 6, 9, 11, 12}));
    document.Marks().Toggle(4);
    document.Marks().Toggle(6); // an ERROR line stays, marked or not
    ASSERT_TRUE(WaitScanned(filter));
    EXPECT_EQ(Shown(filter), (TLines{3, 5, 6, 9, 11, 12}));
}

TEST_F(Marks, AMarkedLineUnderAHiddenLevelShowsWithoutTheLinesUnderIt) {
    const std::string path = Files.File("levels.log");
    WriteFileBytes(path, "1 INFO start\n"
                         "2 DEBUG detail\n"
                         "3   continued\n"
                         "4   continued\n"
                         "5 INFO next\n");
    TDocument document(path);
    document.Marks().SetLines({3});
    TFilterRules rules;
    // HiddenLevels is indexed by the enum's value, and a scoped enum does not convert to an index
    // without the cast.
    rules.HiddenLevels[static_cast<std::size_t>(TLineLevel::Debug)] = true;
    rules.ShowMarked = true;
    document.Filter().SetRules(rules);
    ASSERT_TRUE(WaitScanned(document.Filter()));
    // Line 4 still belongs to the DEBUG line above the mark.
    EXPECT_EQ(Shown(document.Filter()), (TLines{1, 3, 5}));
}

TEST_F(Marks, RulesAndMarksComeBackInTheNextRunWhileTheFileIsTheSameOrGrown) {
    const std::string path = Files.File("app.log");
    WriteFileBytes(path, SmallLog());
    // The rules mix two pattern syntaxes, both kinds of rule, a hidden level, context lines and
    // ShowMarked, so a field lost on its way to the cache and back makes the comparison in the
    // second run fail.
    TFilterRules rules = ShowErrors(true);
    rules.Rules.push_back(
        {{"line 1[0-9]", TPatternSyntax::Extended, true}, TFilterKind::Hide, false});
    rules.HiddenLevels[static_cast<std::size_t>(TLineLevel::Warn)] = true;
    rules.ContextLines = 2;
    {
        TDocument document(path);
        EXPECT_FALSE(document.KeptState().Restore()) << "nothing kept yet";
        document.Filter().SetRules(rules);
        document.Marks().SetLines({2, 7});
        // Pending and the missing file have to be checked before the wait below, which ends once
        // the state is no longer pending.
        EXPECT_TRUE(document.KeptState().Pending());
        // Written a moment after the last change, not at once.
        EXPECT_FALSE(std::filesystem::exists(KeptViewStateStore()->PathFor(path)));
        ASSERT_TRUE(QTest::qWaitFor([&document] { return !document.KeptState().Pending(); },
                                    TKeptViewState::WriteDelay * 5));
        EXPECT_TRUE(std::filesystem::exists(KeptViewStateStore()->PathFor(path)));
        // No wait follows this toggle, so mark 8 can reach the next document only if the write
        // still due is made when this one is destroyed at the end of the block.
        document.Marks().Toggle(8); // written as the document goes
    }
    {
        TDocument document(path);
        EXPECT_TRUE(document.KeptState().Restore());
        EXPECT_EQ(document.Filter().Rules(), rules);
        // Marks 2 and 7 came from the delayed write and 8 from the one made at destruction, so the
        // later write must hold the full set and not just the last change.
        EXPECT_EQ(document.Marks().Lines(), (TLines{2, 7, 8}));
        ASSERT_TRUE(WaitScanned(document.Filter()));
        EXPECT_TRUE(document.Filter().Lines().Contains(8)) << "the filter applies the rules";
    }
    // The file grows while no document is open on it, so Restore has to tell growth from
    // replacement by comparing the file with what was kept.
    AppendFileBytes(path, "line 13 ERROR\n");
    TDocument grown(path);
    grown.KeptState().Restore();
    EXPECT_EQ(grown.Marks().Lines(), (TLines{2, 7, 8})) << "lines appended leave the marks";
}

TEST_F(Marks, AReplacedOrRewrittenFileKeepsItsRulesAndLosesItsMarks) {
    const std::string path = Files.File("app.log");
    const struct {
        const char* Name;
        std::function<void()> Change;
    } cases[] = {
        {"replaced by a rename",
         [&] {
             // The new file has the same bytes and size as the old one. The marks must go because
             // the path now leads to another file, even though the text is alike.
             WriteFileBytes(path + ".new", SmallLog());
             std::filesystem::rename(path + ".new", path);
         }},
        {"truncated", [&] { WriteFileBytes(path, "line 1 INFO\n"); }},
        {"written over in place, same size",
         [&] {
             // Writing over four bytes leaves the size as it was and the file the same one, so the
             // wait is there to let the overwrite get a change time of its own.
             WaitForNextChangeTime(path);
             WriteBytesAt(path, 0, "LINE");
         }},
    };
    for (const auto& c : cases) {
        WriteFileBytes(path, SmallLog());
        {
            // The inner block ends the first run: destroying the document writes its rules and
            // marks without waiting for the usual delay, so they are on disk before the file is
            // changed.
            TDocument document(path);
            document.Filter().SetRules(ShowErrors(true));
            document.Marks().SetLines({2, 5});
        }
        c.Change();
        TDocument document(path);
        document.KeptState().Restore();
        // Rules apply to whatever text the file holds, but a mark is a bare line number and would
        // point at an unrelated line in other content. That is why the two are treated
        // differently.
        EXPECT_EQ(document.Filter().Rules(), ShowErrors(true)) << c.Name;
        EXPECT_TRUE(document.Marks().Empty()) << c.Name;
        std::filesystem::remove(KeptViewStateStore()->PathFor(path));
    }
}

TEST_F(Marks, AFollowedFileLosesItsMarksWhenReplacedNotWhenItGrows) {
    const std::string path = Files.File("app.log");
    WriteFileBytes(path, SmallLog());
    TDocument document(path);
    document.Follow();
    document.Marks().SetLines({2, 5});
    AppendFileBytes(path, "line 13 INFO\n");
    // CheckNow looks at the file within the call, so the marks can be compared on the next line
    // without waiting for the watcher to notice by itself.
    document.Watcher().CheckNow();
    EXPECT_EQ(document.Marks().Lines(), (TLines{2, 5}));
    WriteFileBytes(path + ".new", SmallLog());
    std::filesystem::rename(path + ".new", path);
    document.Watcher().CheckNow();
    EXPECT_TRUE(document.Marks().Empty());
}

TEST_F(Marks, ADamagedOrForeignKeptFileIsNothingKept) {
    const std::string path = Files.File("app.log");
    WriteFileBytes(path, SmallLog());
    {
        TDocument document(path);
        document.Filter().SetRules(ShowErrors(true));
        document.Marks().SetLines({2});
    }
    const std::string kept = KeptViewStateStore()->PathFor(path);
    const std::string good = ReadFileBytes(kept);
    // Makes sure the undamaged bytes parse, so that a refusal below comes from the damage done in
    // that case.
    ASSERT_TRUE(TViewStateStore::Parse(good));
    std::string flipped = good;
    // Flips one bit in the middle and keeps the length, so a check of size alone would not notice
    // it.
    flipped[good.size() / 2] ^= 0x20;
    // This copy is serialized properly and differs in its file name alone. It parses, so Restore
    // has to refuse it by comparing the name with the document's own path.
    TViewStateStore::TParsed other = *TViewStateStore::Parse(good);
    other.FileName = Files.File("other.log"); // a name whose hash is alike
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 3)},
        {"a byte changed", flipped},
        {"not ours", "[Window]\nWordWrap=1\n"},
        {"empty", ""},
        {"another file's", TViewStateStore::Serialize(other)},
    };
    for (const auto& c : cases) {
        // The kept file is spoilt before the document is opened, so Restore meets the damaged
        // bytes and not state held in memory.
        WriteFileBytes(kept, c.Bytes);
        TDocument document(path);
        EXPECT_FALSE(document.KeptState().Restore()) << c.Name;
        EXPECT_FALSE(document.Filter().Active()) << c.Name;
        EXPECT_TRUE(document.Marks().Empty()) << c.Name;
    }
}

TEST(ViewStateStore, ParsesWhatItWritesAndNothingBeyondItsBounds) {
    TViewStateStore::TParsed parsed;
    parsed.FileName = "/var/log/app.log";
    parsed.Stamp = {1700000000123456789, 4096, 64, 123456, 1700000000223456789};
    parsed.State.Rules.Rules = {
        {{"timeout", TPatternSyntax::Fixed, true}, TFilterKind::Show, true},
        {{"^DEBUG", TPatternSyntax::Basic, false}, TFilterKind::Hide, false},
        {{"a|b", TPatternSyntax::Extended, false}, TFilterKind::Show, true}};
    parsed.State.Rules.HiddenLevels[static_cast<std::size_t>(TLineLevel::Trace)] = true;
    parsed.State.Rules.ContextLines = 3;
    parsed.State.Rules.ShowMarked = true;
    // The last mark is larger than 32 bits can hold, so line numbers must stay 64-bit through the
    // written form.
    parsed.State.Marks = {1, 99, 100000000000};
    const std::optional<TViewStateStore::TParsed> back =
        TViewStateStore::Parse(TViewStateStore::Serialize(parsed));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->FileName, parsed.FileName);
    EXPECT_EQ(back->Stamp, parsed.Stamp);
    EXPECT_EQ(back->State, parsed.State);

    // Whole and checksummed, but nothing this program writes.
    const struct {
        const char* Name;
        // Breaks one rule of the format in a copy of the good state. Serialize still writes it as
        // a whole file, so the refusal has to come from the bounds Parse checks.
        std::function<void(TViewStateStore::TParsed&)> Spoil;
    } cases[] = {
        {"marks not rising",
         [](auto& p) {
             // Equal neighbours count as not rising: marks must grow strictly, which also rules
             // out repeats.
             p.State.Marks = {5, 5};
         }},
        {"mark 0",
         [](auto& p) {
             // These two do rise, so what is tested is the lower bound of 1.
             p.State.Marks = {0, 4};
         }},
        {"negative context", [](auto& p) { p.State.Rules.ContextLines = -1; }},
        {"a relative name", [](auto& p) { p.FileName = "app.log"; }},
        {"too many rules",
         [](auto& p) { p.State.Rules.Rules.resize(TViewStateStore::MaxRules + 1); }},
    };
    for (const auto& c : cases) {
        TViewStateStore::TParsed spoilt = parsed;
        c.Spoil(spoilt);
        EXPECT_FALSE(TViewStateStore::Parse(TViewStateStore::Serialize(spoilt))) << c.Name;
    }
    // Tries each length from 0 to one byte short of the whole, so losing just the final byte must
    // already make the text unreadable.
    const std::string bytes = TViewStateStore::Serialize(parsed);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        ASSERT_FALSE(TViewStateStore::Parse(bytes.substr(0, cut))) << "cut at " << cut;
}
