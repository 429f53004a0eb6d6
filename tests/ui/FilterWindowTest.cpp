// The filter in the window: the find bar's pattern made a Show or Hide rule, the filtered
// rows of the whole file with their own line numbers, the key that flips between every line
// and the filtered ones keeping the caret's line, and Clear Filter.
#include "ui/UMainForm.h"

#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentSearch.h"
#include "doc/UWholeFileLoader.h"
#include "tests/ui/UMainWindowFixture.h"
#include "ui/UFilterBar.h"
#include "ui/UFindBar.h"
#include "ui/UHitStrip.h"
#include "ui/USpinEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class FilterWindow : public TMainWindowFixture {
protected:
    QComboBox* PatternBox() const { return Child<QComboBox>("cbbFindText"); }
    TFilterBar* Bar() const { return Child<TFilterBar>("pnlFilter"); }
    void Type(const QString& pattern) {
        PatternBox()->lineEdit()->selectAll();
        QTest::keyClicks(PatternBox()->lineEdit(), pattern);
    }
    bool WaitFiltered() const {
        return QTest::qWaitFor(
            [this] {
                return !Form->Document()->Filter().Scanning() && !Form->WholeFile().Indexing();
            },
            60000);
    }
    // The file lines of the rows the view shows.
    std::vector<std::int64_t> ShownLines() const {
        std::vector<std::int64_t> lines;
        for (std::size_t row = 0; row < Editor()->Source().Count(); ++row)
            lines.push_back(Editor()->Source().FileLineOf(row));
        return lines;
    }
    void LoadTypeWholeFile() {
        Child<QComboBox>("cbbLoadType")->setCurrentIndex(2);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->WholeFile().Indexing(); }, 60000));
        QTest::qWait(0);
    }
    // Runs Find All of the find bar's pattern and waits for its end.
    bool FindAll() {
        Form->actFindAllExecute();
        return QTest::qWaitFor(
            [this] {
                const auto results = Form->Document()->Search().FindAllResults();
                return results && !results->Searching;
            },
            20000);
    }
    void PutCaretOnRow(std::int64_t row) { Editor()->SetCaret({static_cast<std::size_t>(row), 0}); }
};

// Lines (3000 unless asked): ERROR on every 7th, heartbeat on every 11th.
std::string FilterLog(const TTempDir& dir, int lines = 3000) {
    std::string text;
    for (int n = 1; n <= lines; ++n)
        text += "10:00 line " + std::to_string(n) + (n % 7 == 0 ? " ERROR" : " INFO") +
                (n % 11 == 0 ? " heartbeat" : "") + "\n";
    const std::string path = dir.File("filter.log");
    WriteFileBytes(path, text);
    return path;
}

TEST_F(FilterWindow, RulesFromTheFindBarShowTheLinesTheyLeaveWithTheirNumbers) {
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Open(FilterLog(Files));
    EXPECT_TRUE(Bar()->State().isEmpty()) << "no rule yet";
    EXPECT_FALSE(Child<QWidget>("btnClearFilter")->isEnabled());
    EXPECT_FALSE(Action("actFilterLines")->isEnabled());
    Form->actFindExecute();
    Type("ERROR");
    Action("actShowMatching")->trigger();
    ASSERT_TRUE(WaitFiltered());
    QTest::qWait(0);
    // The filtered view is a whole-file view.
    EXPECT_TRUE(Form->IsWholeFile());
    EXPECT_TRUE(Action("actFilterLines")->isChecked());
    std::vector<std::int64_t> errors;
    for (int n = 7; n <= 3000; n += 7)
        errors.push_back(n);
    EXPECT_EQ(ShownLines(), errors);
    EXPECT_EQ(std::string(Editor()->Source().Line(1)), "10:00 line 14 ERROR");
    EXPECT_FALSE(Bar()->isHidden());
    EXPECT_EQ(Bar()->State(), "Filter: 1 Show, 0 Hide rules \u00b7 428 lines shown");
    // The status bar names the rows on screen by their file lines.
    const int rows = Editor()->LinesInWindow();
    EXPECT_EQ(Form->PanelText(1).toStdString(),
              "Lines 7\u2013" + std::to_string(7 * rows) + ", 428 shown");

    // The key flips to every line and back, the caret staying on its file line.
    PutCaretOnRow(99); // line 700
    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(Action("actFilterLines")->isChecked());
    EXPECT_EQ(Editor()->Source().Count(), 3000u);
    EXPECT_EQ(Editor()->CaretY(), 700);
    PutCaretOnRow(700); // line 701, not shown filtered: the next shown, 707
    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Action("actFilterLines")->isChecked());
    EXPECT_EQ(Editor()->Source().FileLineOf(static_cast<std::size_t>(Editor()->CaretY() - 1)), 707);

    // A Hide rule beside it: the errors without a heartbeat.
    Type("heartbeat");
    Action("actHideMatching")->trigger();
    ASSERT_TRUE(WaitFiltered());
    QTest::qWait(0);
    std::vector<std::int64_t> quiet;
    for (int n = 7; n <= 3000; n += 7)
        if (n % 11 != 0)
            quiet.push_back(n);
    EXPECT_EQ(ShownLines(), quiet);
    EXPECT_TRUE(Bar()->State().startsWith("Filter: 1 Show, 1 Hide rules"))
        << Bar()->State().toStdString();

    // Clear Filter: every line again, nothing to flip to.
    QTest::mouseClick(Child<QWidget>("btnClearFilter"), Qt::LeftButton);
    EXPECT_TRUE(Bar()->State().isEmpty()); // only its level boxes stay
    EXPECT_EQ(Editor()->Source().Count(), 3000u);
    EXPECT_FALSE(Action("actFilterLines")->isEnabled());
    EXPECT_FALSE(Action("actFilterLines")->isChecked());
}

// Followed, the filtered view takes in the lines appended that pass, and only those, reading
// the bytes appended rather than the file again.
TEST_F(FilterWindow, AFollowedFileShowsItsNewLinesThatPass) {
    const std::string path = FilterLog(Files, 30000); // about 850 KB
    const auto size = static_cast<std::int64_t>(ReadFileBytes(path).size());
    Open(path);
    Action("actFollow")->trigger();
    ASSERT_TRUE(Form->IsFollowing());
    Form->actFindExecute();
    Type("ERROR");
    Action("actShowMatching")->trigger();
    ASSERT_TRUE(WaitFiltered());
    ASSERT_EQ(ShownLines().size(), 4285u);
    const std::int64_t readBefore = BytesReadByThisProcess();
    AppendFileBytes(path, "10:01 line 30001 INFO\n10:01 line 30002 ERROR\n10:01 line 30003 INFO\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return ShownLines().size() == 4286u; }, 5000))
        << ShownLines().size();
    EXPECT_EQ(ShownLines().back(), 30002);
    EXPECT_EQ(std::string(Editor()->Source().Line(4285)), "10:01 line 30002 ERROR");
    // No read of the whole file again: the lines appended, and the index's and the view's
    // reads around its end (a few hundred lines).
    EXPECT_LT(BytesReadByThisProcess() - readBefore, size / 4);
}

// The levels the file's lines name get a box each on the filter bar; unticking DEBUG hides its
// lines and the lines under them (a dump that names no level).
TEST_F(FilterWindow, UntickingALevelHidesItsLinesAndTheirContinuations) {
    const std::string path = Files.File("levels.log");
    std::string text;
    for (int n = 1; n <= 1000; ++n) {
        text += "10:00 " +
                std::string(n % 4 == 0    ? "DEBUG"
                            : n % 10 == 0 ? "ERROR"
                                          : "INFO") +
                " event " + std::to_string(n) + "\n";
        if (n % 4 == 0)
            text += "    dump of event " + std::to_string(n) + "\n";
    }
    WriteFileBytes(path, text);
    Open(path);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Bar()->HasLevels(); }, 5000));
    EXPECT_FALSE(Bar()->isHidden()) << "levels can be switched off before any rule";
    // The levels found, in order of severity: no WARN, FATAL or TRACE in this log.
    EXPECT_EQ(Form->findChild<QCheckBox*>("chkLevelWARN"), nullptr);
    auto* debug = Child<QCheckBox>("chkLevelDEBUG");
    ASSERT_NE(debug, nullptr);
    ASSERT_NE(Form->findChild<QCheckBox*>("chkLevelINFO"), nullptr);
    ASSERT_NE(Form->findChild<QCheckBox*>("chkLevelERROR"), nullptr);
    EXPECT_TRUE(debug->isChecked());
    EXPECT_EQ(debug->text(), "DEBUG") << "not counted before a scan";
    debug->click();
    ASSERT_TRUE(WaitFiltered());
    QTest::qWait(0);
    EXPECT_TRUE(Form->IsWholeFile());
    // The scan counted the lines naming each level, the hidden one too.
    EXPECT_EQ(debug->text(), "DEBUG (250)");
    EXPECT_EQ(Child<QCheckBox>("chkLevelERROR")->text(), "ERROR (50)");
    EXPECT_EQ(Child<QCheckBox>("chkLevelINFO")->text(), "INFO (700)");
    const std::vector<std::int64_t> shown = ShownLines();
    ASSERT_EQ(shown.size(), 750u); // the 750 events that are not DEBUG, no dump line
    for (const std::int64_t line : shown) {
        const std::string_view text =
            Editor()->Source().Line(static_cast<std::size_t>(&line - shown.data()));
        ASSERT_EQ(text.find("DEBUG"), std::string_view::npos) << line;
        ASSERT_EQ(text.find("dump"), std::string_view::npos) << line;
    }
    EXPECT_TRUE(Bar()->State().contains("1 level hidden")) << Bar()->State().toStdString();
    // Ticked again: every line.
    debug->click();
    QTest::qWait(0);
    EXPECT_EQ(Editor()->Source().Count(), 1250u);
    EXPECT_FALSE(Action("actFilterLines")->isChecked());
}

// The text selected in the view, made a rule from its context menu: the lines holding it
// exactly as written are shown only, or hidden.
TEST_F(FilterWindow, TheSelectedTextBecomesARule) {
    Open(FilterLog(Files));
    LoadTypeWholeFile();
    // "heartbeat" on line 11: "10:00 line 11 INFO heartbeat".
    const std::string line11(Editor()->Source().Line(10));
    const std::size_t at = line11.find("heartbeat");
    ASSERT_NE(at, std::string::npos);
    Editor()->SetSelection({10, at}, {10, at + 9}, TSelectionMode::smNormal);
    ASSERT_EQ(Editor()->SelText(), "heartbeat");
    EXPECT_EQ(Editor()->contextMenuPolicy(), Qt::CustomContextMenu);
    Action("actHideSelected")->trigger();
    ASSERT_TRUE(WaitFiltered());
    QTest::qWait(0);
    const std::vector<std::int64_t> shown = ShownLines();
    EXPECT_EQ(shown.size(), 3000u - 3000u / 11);
    EXPECT_EQ(std::find(shown.begin(), shown.end(), 11), shown.end());
    EXPECT_EQ(Form->Document()->Filter().Rules().Rules.front().Pattern.Pattern, "heartbeat");
}

// In the filtered view, Find Next and Previous, Find All and Copy keep to the rows shown.
TEST_F(FilterWindow, FindAndCopyKeepToTheFilteredRows) {
    Open(FilterLog(Files));
    Form->actFindExecute();
    Type("ERROR");
    Action("actShowMatching")->trigger(); // every 7th line
    ASSERT_TRUE(WaitFiltered());
    QTest::qWait(0);
    auto caretLine = [this] {
        return Editor()->Source().FileLineOf(static_cast<std::size_t>(Editor()->CaretY() - 1));
    };
    auto find = [this](const char* action) {
        Action(action)->trigger();
        return QTest::qWaitFor([this] { return !Form->Document()->Search().Finding(); }, 20000);
    };
    // "heartbeat" is on every 11th line: shown only on every 77th.
    Type("heartbeat");
    PutCaretOnRow(0);
    ASSERT_TRUE(find("actFindNext"));
    QTest::qWait(0);
    EXPECT_EQ(caretLine(), 77);
    EXPECT_EQ(Editor()->SelText(), "heartbeat");
    ASSERT_TRUE(find("actFindNext"));
    QTest::qWait(0);
    EXPECT_EQ(caretLine(), 154);
    PutCaretOnRow(0); // line 7: back round the start to the last one shown
    ASSERT_TRUE(find("actFindPrevious"));
    QTest::qWait(0);
    EXPECT_EQ(caretLine(), 2926);

    auto findAllLines = [this] {
        EXPECT_TRUE(FindAll());
        std::vector<std::int64_t> lines;
        const auto hits = Form->Document()->Search().FindAllResults()->Hits;
        for (std::size_t i = 0; i < hits->ListedCount(); ++i)
            lines.push_back(hits->Hit(i).LineNumber);
        return lines;
    };
    std::vector<std::int64_t> shownHeartbeats;
    for (int n = 77; n <= 3000; n += 77)
        shownHeartbeats.push_back(n);
    EXPECT_EQ(findAllLines(), shownHeartbeats);
    // Every line again: every heartbeat.
    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(findAllLines().size(), 3000u / 11);
    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);

    // Copy gives the rows selected, as shown.
    Editor()->SetSelection({0, 0}, {2, 0}, TSelectionMode::smNormal);
    Form->actCopyExecute();
    EXPECT_EQ(QApplication::clipboard()->text(), "10:00 line 7 ERROR\n10:00 line 14 ERROR\n");
}

// The hit strip places Find All's matches by the rows of the filtered view: lines 1000 to 1999
// are most of the rows that "line 1" leaves, so a match on line 1995 is at the strip's foot.
TEST_F(FilterWindow, TheHitStripPlacesMatchesByTheFilteredRows) {
    Open(FilterLog(Files));
    Form->actFindExecute();
    Type("line 1");
    Action("actShowMatching")->trigger(); // lines 1, 10-19, 100-199, 1000-1999: 1111 rows
    ASSERT_TRUE(WaitFiltered());
    QTest::qWait(0);
    ASSERT_EQ(Editor()->Source().Count(), 1111u);
    Type("ERROR");
    ASSERT_TRUE(FindAll());
    QTest::qWait(0);
    auto* strip = Child<QWidget>("pnlHitStrip");
    ASSERT_FALSE(strip->isHidden());
    const std::vector<int> marks = static_cast<THitStrip*>(strip)->MarkedRows();
    ASSERT_FALSE(marks.empty());
    // The last match, line 1995, is on row 1111 of 1111 (by line number it would stand at 2/3).
    EXPECT_GE(marks.back(), strip->height() * 95 / 100)
        << marks.back() << " of " << strip->height();
    // The first, line 14, on row 6 of 1111.
    EXPECT_LE(marks.front(), strip->height() * 3 / 100) << marks.front();
}

// The filter editor lists the rules in order; a rule is switched off, added as a regular
// expression, moved, and lines of context are asked for; a bad pattern keeps the dialog open.
TEST_F(FilterWindow, TheFilterEditorEditsTheRulesInOrder) {
    Open(FilterLog(Files));
    Form->actFindExecute();
    Type("ERROR");
    Action("actShowMatching")->trigger();
    Type("heartbeat");
    Action("actHideMatching")->trigger();
    ASSERT_TRUE(WaitFiltered());
    ASSERT_TRUE(Action("actFilters")->isEnabled());

    std::vector<std::int64_t> shownWhileOpen;
    QString badPatternNote;
    bool stayedOpen = false;
    OnDialog = [&](QDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>("tblRules");
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->rowCount(), 2);
        EXPECT_EQ(table->item(0, 2)->text(), "ERROR");
        EXPECT_EQ(table->item(1, 2)->text(), "heartbeat");
        EXPECT_EQ(dialog.findChild<QComboBox*>("cbbRuleKind1")->currentText(), "Hide");
        // The Hide rule switched off, applied while the dialog stays open.
        table->item(1, 0)->setCheckState(Qt::Unchecked);
        auto* buttons = dialog.findChild<QDialogButtonBox*>("bbxFilterRules");
        buttons->button(QDialogButtonBox::Apply)->click();
        EXPECT_TRUE(WaitFiltered());
        QTest::qWait(0);
        shownWhileOpen = ShownLines();

        // A new rule: a regular expression that does not compile is named, and OK does not close.
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnAddRule"), Qt::LeftButton);
        ASSERT_EQ(table->rowCount(), 3);
        table->item(2, 2)->setText("line 7[0-9 ");
        table->item(2, 3)->setCheckState(Qt::Checked);
        buttons->button(QDialogButtonBox::Ok)->click();
        badPatternNote = dialog.findChild<QLabel*>("lblRulesError")->text();
        stayedOpen = dialog.isVisible();
        // Mended, moved above the Hide rule, with a line of context.
        table->item(2, 2)->setText("line 7[0-9] ");
        table->setCurrentCell(2, 2);
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnRuleUp"), Qt::LeftButton);
        dialog.findChild<TSpinEdit*>("edtContextLines")->SetValue(1);
        buttons->button(QDialogButtonBox::Ok)->click();
    };
    Action("actFilters")->trigger();
    OnDialog = nullptr;

    std::vector<std::int64_t> errors;
    for (int n = 7; n <= 3000; n += 7)
        errors.push_back(n);
    EXPECT_EQ(shownWhileOpen, errors);
    EXPECT_TRUE(badPatternNote.startsWith("Rule 3: invalid pattern"))
        << badPatternNote.toStdString();
    EXPECT_TRUE(stayedOpen);

    const TFilterRules& rules = Form->Document()->Filter().Rules();
    ASSERT_EQ(rules.Rules.size(), 3u);
    EXPECT_EQ(rules.Rules[1].Pattern.Pattern, "line 7[0-9] ");
    EXPECT_EQ(rules.Rules[1].Pattern.Syntax, TPatternSyntax::Extended);
    EXPECT_EQ(rules.Rules[1].Kind, TFilterKind::Show);
    EXPECT_FALSE(rules.Rules[2].Enabled);
    EXPECT_EQ(rules.ContextLines, 1);
    ASSERT_TRUE(WaitFiltered());
    QTest::qWait(0);
    // As grep -C 1 -e ERROR -E -e 'line 7[0-9] ' shows them.
    std::vector<std::int64_t> expected;
    for (std::int64_t n = 1; n <= 3000; ++n) {
        auto passes = [](std::int64_t m) { return m % 7 == 0 || (m >= 70 && m <= 79); };
        if (passes(n) || (n > 1 && passes(n - 1)) || (n < 3000 && passes(n + 1)))
            expected.push_back(n);
    }
    const std::vector<std::int64_t> shown = ShownLines();
    EXPECT_EQ(shown, expected);
    // A break above each row that does not follow the one before, as grep's "--".
    for (std::size_t row = 1; row < shown.size(); ++row)
        ASSERT_EQ(Editor()->Source().StartsGroup(row), shown[row] != shown[row - 1] + 1) << row;
    EXPECT_FALSE(Editor()->Source().StartsGroup(0));
}

// A pattern that cannot be a rule is told in the find bar, and nothing is filtered.
TEST_F(FilterWindow, AnInvalidPatternIsToldAndFiltersNothing) {
    Open(FilterLog(Files));
    Form->actFindExecute();
    Child<QWidget>("chkRegularExpression")->setProperty("checked", true);
    Type("(unclosed");
    Action("actShowMatching")->trigger();
    EXPECT_TRUE(Child<QLabel>("lblFindNote")->text().startsWith("Invalid pattern: "))
        << Child<QLabel>("lblFindNote")->text().toStdString();
    EXPECT_FALSE(Form->Document()->Filter().Active());
    EXPECT_TRUE(Bar()->State().isEmpty());
    EXPECT_FALSE(Form->IsWholeFile());
}

} // namespace
