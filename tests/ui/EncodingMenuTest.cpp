// View > "Encoding" on real files in a real window: the detected encoding named in the status
// bar, a choice from the menu that reads the file again, kept for the file's next opening, and
// "Automatic" going back to detection.
#include "doc/UDocument.h"
#include "doc/UWholeFileLoader.h"
#include "tests/support/ULegacyFixtures.h"
#include "tests/ui/UMainWindowFixture.h"
#include "text/UEncodingChoice.h"
#include "text/UFoundEncodings.h"
#include "text/ULineRule.h"

#include <QComboBox>

#include <cstdlib>

namespace {

class EncodingMenu : public TMainWindowFixture {
protected:
    void TearDown() override { ChooseEncoding(Path, ""); } // no choice outlives the test

    // The Japanese text, converted by iconv into the encoding given.
    void WriteJapanese(const char* iconvName) {
        Text = ReadFileBytes(std::string(std::getenv("QUILLORY_SOURCE_DIR")) +
                             "/tests/fixtures/encodings/ja.txt");
        Path = Files.File("ja.log");
        WriteFileBytes(Files.File("source.txt"), Text);
        const TCommandResult result =
            RunShellCommand("iconv -f UTF-8 -t " + std::string(iconvName) + " " +
                            ShellQuoted(Files.File("source.txt")));
        ASSERT_EQ(result.Status, 0);
        WriteFileBytes(Path, result.Out);
    }

    QAction* Entry(const std::string& name) const { return Action(("mniEncoding" + name).c_str()); }

    std::string Text;
    std::string Path;
};

} // namespace

TEST_F(EncodingMenu, ChosenEncodingReadsTheFileAgainAndIsKeptForIt) {
    WriteJapanese("SHIFT_JIS");
    Open(Path);
    EXPECT_EQ(Form->PanelText(2), "Shift_JIS");
    EXPECT_EQ(MemoLines(), SplitLines(Text));
    EXPECT_TRUE(Entry("Automatic")->isChecked());

    // Read as EUC-JP the same bytes are other text; the status bar names what was chosen.
    Entry("EUC-JP")->trigger();
    EXPECT_EQ(Form->PanelText(2), "EUC-JP");
    EXPECT_NE(MemoLines(), SplitLines(Text));
    EXPECT_TRUE(Entry("EUC-JP")->isChecked());

    // A new window (the next run) reads the file with the choice kept in the settings.
    ChooseEncoding(Path, "");
    NewForm();
    Open(Path);
    EXPECT_EQ(Form->PanelText(2), "EUC-JP");
    EXPECT_TRUE(Entry("EUC-JP")->isChecked());

    Entry("Automatic")->trigger();
    EXPECT_EQ(Form->PanelText(2), "Shift_JIS");
    EXPECT_EQ(MemoLines(), SplitLines(Text));
    EXPECT_TRUE(Entry("Automatic")->isChecked());
    ChooseEncoding(Path, "");
    NewForm();
    Open(Path);
    EXPECT_EQ(Form->PanelText(2), "Shift_JIS");
}

// In "Whole File" the editor view's lines are read again in the encoding chosen, through a
// line index made anew.
TEST_F(EncodingMenu, WholeFileIsReadAgainInTheEncodingChosen) {
    WriteJapanese("CP932");
    Open(Path);
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2); // "Whole File"
    ASSERT_TRUE(Form->IsWholeFile());
    const auto editorLines = [this] {
        for (int waited = 0; Form->WholeFile().Indexing() && waited < 60000; waited += 10)
            QTest::qWait(10);
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < Editor()->Source().Count(); ++i)
            lines.emplace_back(Editor()->Source().Line(i));
        return lines;
    };
    EXPECT_EQ(editorLines(), SplitLines(Text));
    Entry("EUC-JP")->trigger();
    ASSERT_TRUE(Form->IsWholeFile());
    const std::vector<std::string> asEucJp = editorLines();
    EXPECT_EQ(asEucJp.size(), SplitLines(Text).size()); // the same line ends
    EXPECT_NE(asEucJp, SplitLines(Text));
    Entry("Automatic")->trigger();
    EXPECT_EQ(editorLines(), SplitLines(Text));
}

// A UTF-8 file keeps its empty encoding panel; choosing UTF-16 names it as a UTF-16 file's
// own mark would, and another file opened after it is detected on its own.
TEST_F(EncodingMenu, Utf8FileAndTheNextFileOpened) {
    const std::string utf8 = Files.File("utf8.log");
    WriteFileBytes(utf8, "caf\xC3\xA9\nna\xC3\xAFve\n");
    Open(utf8);
    EXPECT_EQ(Form->PanelText(2), "");
    EXPECT_EQ(MemoLines(), (std::vector<std::string>{"caf\xC3\xA9", "na\xC3\xAFve"}));
    Entry("Windows-1252")->trigger();
    EXPECT_EQ(Form->PanelText(2), "Windows-1252");
    EXPECT_EQ(MemoLines(),
              (std::vector<std::string>{"caf\xC3\x83\xC2\xA9", "na\xC3\x83\xC2\xAFve"}));

    WriteJapanese("SHIFT_JIS");
    Open(Path);
    EXPECT_EQ(Form->PanelText(2), "Shift_JIS");
    EXPECT_TRUE(Entry("Automatic")->isChecked());
    ChooseEncoding(utf8, "");
}

// A log whose first 4 KiB are ASCII and whose later lines are Windows-1252: the window opens it
// as UTF-8, the index scan finds line 21 is not, and the window reads the lines on screen
// again in the encoding found, names it in the status bar and says why; Whole File reads it
// so too. The next run knows it at once from the kept index. A UTF-8 file whose characters
// come after 4 KiB stays UTF-8.
TEST_F(EncodingMenu, LegacyTextPastTheFirstBytesIsFoundByTheIndexScan) {
    std::string pad;
    for (int line = 1; line <= 20; ++line)
        pad += "2026-01-02 10:00:" + std::to_string(10 + line) + " INFO request served " +
               std::string(200, '.') + "\n";
    ASSERT_GT(pad.size(), 4096u);
    Text = EncodingFixtureText("fr.txt");
    Path = Files.File("app.log");
    WriteFileBytes(Path, pad + ConvertedByIconv(Files, Text, "WINDOWS-1252"));
    std::vector<std::string> lines = SplitLines(pad + Text);
    ASSERT_LT(lines.size(), 100u); // all in the first window

    ForgetFoundEncodings();
    Open(Path);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->PanelText(2) == "Windows-1252"; }, 20000))
        << Form->PanelText(2).toStdString();
    EXPECT_TRUE(
        Form->PanelText(1).contains("Read as Windows-1252 from here on: line 21 is not UTF-8"))
        << Form->PanelText(1).toStdString();
    EXPECT_EQ(MemoLines(), lines);
    EXPECT_TRUE(Entry("Automatic")->isChecked());

    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2); // "Whole File"
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->WholeFile().Indexing(); }, 20000));
    std::vector<std::string> editorLines;
    for (std::size_t i = 0; i < Editor()->Source().Count(); ++i)
        editorLines.emplace_back(Editor()->Source().Line(i));
    EXPECT_EQ(editorLines, lines);
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(0);

    ForgetFoundEncodings(); // the next run: the kept index tells
    NewForm();
    Open(Path);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->PanelText(2) == "Windows-1252"; }, 20000));
    EXPECT_EQ(MemoLines(), lines);

    const std::string utf8 = Files.File("utf8.log");
    WriteFileBytes(utf8, pad + Text);
    Open(utf8);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return Form->Document()->CurrentIndex() != nullptr; }, 20000));
    QTest::qWait(20);
    EXPECT_EQ(Form->PanelText(2), "");
    EXPECT_EQ(MemoLines(), lines);
}

// In "Whole File" each legacy encoding found past the first 4 KiB is read back to the text
// iconv converted, every line of it, and named in the status bar.
TEST_F(EncodingMenu, WholeFileReadsBackEachLegacyEncodingFoundByTheScan) {
    const std::string pad = std::string(5000, '-') + "\n";
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2); // "Whole File"
    for (const TLegacyFixture& c : LegacyFixtures) {
        SCOPED_TRACE(c.Name);
        Text = EncodingFixtureText(c.Fixture);
        Path = Files.File(std::string(c.Fixture) + ".log");
        WriteFileBytes(Path, pad + ConvertedByIconv(Files, Text, c.IconvName));
        ForgetFoundEncodings();
        Open(Path);
        ASSERT_TRUE(Form->IsWholeFile());
        ASSERT_TRUE(QTest::qWaitFor([this, &c] { return Form->PanelText(2) == c.Name; }, 20000))
            << Form->PanelText(2).toStdString();
        const std::vector<std::string> lines = SplitLines(pad + Text);
        ASSERT_TRUE(QTest::qWaitFor(
            [this, &lines] { return Editor()->Source().Count() == lines.size(); }, 20000))
            << Editor()->Source().Count();
        std::vector<std::string> editorLines;
        for (std::size_t i = 0; i < Editor()->Source().Count(); ++i)
            editorLines.emplace_back(Editor()->Source().Line(i));
        EXPECT_EQ(editorLines, lines);
    }
}
