// A gzip file in the window: its decoded lines, a window from a line deep inside it, the status
// bar naming the format and both sizes, and a damaged file shown up to its damage.
#include "doc/UWholeFileLoader.h"
#include "tests/ui/UMainWindowFixture.h"
#include "text/UTextFile.h"
#include "ui/USpinEdit.h"

#include <QComboBox>

#include <filesystem>

namespace {

// Runs numbered lines through the gzip program, opens the result in the main window and compares
// what the window shows with the known text. GzipOf makes the file and returns its path for Open,
// and ShowFrom then moves an opened file to another start line through the Apply handler. Because
// line n reads "line n", a wrong offset shows at once in the text read back.
class CompressedWindow : public TMainWindowFixture {
protected:
    // Numbered lines, gzip-compressed by gzip itself.
    std::string GzipOf(const std::string& name, const std::string& text) {
        const std::string plain = Files.File(name + ".txt");
        WriteFileBytes(plain, text);
        const std::string path = Files.File(name);
        // An ASSERT cannot stand in a function that returns a value, so a failing gzip is recorded
        // here and the path is returned all the same.
        EXPECT_EQ(
            RunShellCommand("gzip -c " + ShellQuoted(plain) + " > " + ShellQuoted(path)).Status, 0);
        return path;
    }
    void ShowFrom(int line) {
        Child<TSpinEdit>("edtStartFrom")->SetValue(line);
        Form->btnApplyClick();
    }
};

} // namespace

TEST_F(CompressedWindow, ShowsTheDecodedLinesAndBothSizes) {
    const std::string path = GzipOf("app.log.gz", LinesNumbered(1, 30000));
    Open(path);
    ASSERT_FALSE(MemoLines().empty());
    EXPECT_EQ(MemoLines().front(), "line 1");
    const QString info = Form->PanelText(0);
    EXPECT_TRUE(info.contains("Total Lines: 30000")) << info.toStdString();
    // The file's own size, then its content's.
    const std::string sizes = "gzip, " + FormatFileSizeText(std::filesystem::file_size(path)) +
                              " \u2192 " + FormatFileSizeText(LinesNumbered(1, 30000).size());
    EXPECT_TRUE(info.endsWith(QString::fromStdString(sizes))) << info.toStdString();

    ShowFrom(29990);
    const std::vector<std::string> lines = MemoLines();
    // Both ends count: 29990 to 30000 is 11 lines.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.front(), "line 29990");
    EXPECT_EQ(lines.back(), "line 30000");
}

TEST_F(CompressedWindow, WholeFileIndexesTheDecodedLinesAndGoesToALine) {
    Open(GzipOf("whole.log.gz", LinesNumbered(1, 30000)));
    if (Child<QAction>("mniWordWrap")->isChecked())
        Child<QAction>("mniWordWrap")->trigger();
    // Has to be set before Apply, whose handler starts the indexing polled below. The poll gives
    // up after about 60 seconds, and the assert after it tells a timeout from a finished index.
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
    Form->btnApplyClick();
    for (int waited = 0; Form->WholeFile().Indexing() && waited < 60000; waited += 10)
        QTest::qWait(10);
    ASSERT_FALSE(Form->WholeFile().Indexing());
    EXPECT_TRUE(Form->PanelText(0).contains("Total Lines: 30000"))
        << Form->PanelText(0).toStdString();
    ShowFrom(25000);
    const std::int64_t top = Editor()->TopLine();
    EXPECT_LT(top, 25000);
    EXPECT_GT(top + Editor()->LinesInWindow(), 25000);
}

TEST_F(CompressedWindow, DamagedFileShowsItsLinesUpToTheDamageAndSaysWhere) {
    const std::string whole = GzipOf("whole.gz", LinesNumbered(1, 200000));
    const std::string bytes = ReadFileBytes(whole);
    const std::string path = Files.File("cut.gz");
    WriteFileBytes(path, bytes.substr(0, bytes.size() / 2));
    Open(path);
    const QString info = Form->PanelText(0);
    ASSERT_TRUE(info.contains("the gzip data is damaged after line ")) << info.toStdString();
    // Takes the word after the marker. Text that is no number gives 0, which the lower bound of
    // 1000 then rejects.
    const int shown = info.section("damaged after line ", 1).section(' ', 0, 0).toInt();
    EXPECT_GT(shown, 1000);
    EXPECT_LT(shown, 200000);
    // Starting one line before the reported number must leave that line as the second one shown.
    ShowFrom(shown - 1);
    const std::vector<std::string> lines = MemoLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "line " + std::to_string(shown - 1));
    EXPECT_EQ(lines[1], "line " + std::to_string(shown));
}
