// The main window on real widgets (offscreen) with real files: its controls, the handlers of
// the viewer and the Help menu, the status bar and the failure behaviour. The update check
// that runs while the window is created goes to a local HTTP server that answers "1.1".
#include "ui/UMainForm.h"

#include "doc/UDocument.h"
#include "doc/UViewRow.h"
#include "doc/UWholeFileLoader.h"
#include "service/UHttpClient.h"
#include "tests/support/UModalWatcher.h"
#include "tests/support/UOpenedAddresses.h"
#include "tests/support/UTestFiles.h"
#include "tests/support/UTestHttpServer.h"
#include "tests/ui/UMainWindowFixture.h"
#include "text/UFileAccess.h"
#include "text/UFileLineCountCache.h"
#include "text/ULineIndex.h"
#include "text/UTextFile.h"
#include "text/UWindowLimit.h"
#include "ui/UMemoView.h"
#include "ui/USpinEdit.h"
#include "ui/UStatusPanel.h"
#include "ui/USynGutterOffsetLineNumber.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

std::vector<std::string> NumberedList(const std::string& prefix, int first, int last) {
    std::vector<std::string> lines;
    for (int i = first; i <= last; ++i)
        lines.push_back(prefix + std::to_string(i));
    return lines;
}

/// The last line of a file, with its terminator.
std::string LastLineOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    file.seekg(-4096, std::ios::end);
    std::string tail(4096, '\0');
    file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    return tail.substr(tail.rfind('\n', tail.size() - 2) + 1);
}

class MainFormEnv : public TMainWindowEnv {};

class MainForm : public TMainWindowFixture {
protected:
    TSpinEdit* Spin(const char* name) const { return Child<TSpinEdit>(name); }
    QWidget* Widget(const char* name) const { return Child<QWidget>(name); }
    QComboBox* LoadType() const { return Child<QComboBox>("cbbLoadType"); }
    QPushButton* More() const { return Child<QPushButton>("btnMore"); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = Files.File(name);
        WriteFileBytes(path, bytes);
        return path;
    }

    std::vector<std::string> EditorLines() const {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < Editor()->Lines().Count(); ++i)
            lines.emplace_back(Editor()->Lines().Line(i));
        return lines;
    }
    TSynGutterOffsetLineNumber& Gutter() const {
        return dynamic_cast<TSynGutterOffsetLineNumber&>(Editor()->Gutter().Parts().Part(0));
    }
    /// The gutter's label of the view's 1-based line.
    std::string Label(int viewLine) const {
        return Gutter().FormatLineNumber(viewLine, false).trimmed().toStdString();
    }
    void SetWordWrap(bool on) {
        if (Action("mniWordWrap")->isChecked() != on)
            Action("mniWordWrap")->trigger();
    }
    void ExpectMoreControls(bool shown, bool enabled) const {
        EXPECT_EQ(!More()->isHidden(), shown);
        EXPECT_EQ(!Spin("edtMoreLines")->isHidden(), shown);
        if (shown) {
            EXPECT_EQ(More()->isEnabled(), enabled);
            EXPECT_EQ(Spin("edtMoreLines")->isEnabled(), enabled);
        }
    }

    /// Waits until the whole file is indexed; false when it takes longer than a minute.
    bool WaitIndexed() const {
        for (int waited = 0; Form->WholeFile().Indexing(); waited += 10) {
            if (waited > 60000)
                return false;
            QTest::qWait(10);
        }
        return true;
    }
    /// The text the editor view shows on its 0-based screen row.
    std::string ShownLine(int row) const {
        const std::int64_t line = Editor()->ScreenLineToTextLine(row);
        return line < 0 ? std::string("(none)")
                        : std::string(Editor()->Source().Line(static_cast<std::size_t>(line - 1)));
    }
};

// --- layout --------------------------------------------------------------------------------

struct TPlace {
    const char* Name;
    int Left, Top, Width, Height; // -1: not given
    const char* Text;             // nullptr: no caption
    bool Hidden;
};

TEST_F(MainForm, ControlsHaveTheirNamesPlacesTextsAndInitialState) {
    EXPECT_EQ(Form->objectName(), "MainForm");
    EXPECT_EQ(Form->windowTitle(), "Quillory");
    EXPECT_EQ(Form->width(), 952);
    EXPECT_EQ(Form->height() - Form->menuBar()->height(), 646);

    const TPlace places[] = {
        {"cbbLoadType", 8, 9, 152, -1, nullptr, false},
        {"lblFrom", 191, 13, -1, -1, "Form Line", false},
        {"edtStartFrom", 264, 9, -1, -1, nullptr, false},
        {"lblBufferSize", 191, 13, -1, -1, "Buffer Size", true},
        {"cbbBufferSize", 264, 8, 104, -1, nullptr, true},
        {"lblShowLines", 416, 12, -1, -1, "Show Lines", false},
        {"edtShowLines", 488, 8, -1, -1, nullptr, false},
        {"btnApply", 592, 7, 75, 25, "Apply", false},
        {"edtMoreLines", 744, 8, -1, -1, nullptr, false},
        {"btnMore", 824, 7, 64, 25, "More", false},
    };
    QWidget* pnlTop = Widget("pnlTop");
    for (const auto& place : places) {
        QWidget* control = Widget(place.Name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->parentWidget(), pnlTop) << place.Name;
        EXPECT_EQ(control->pos(), QPoint(place.Left, place.Top)) << place.Name;
        if (place.Width >= 0) {
            EXPECT_EQ(control->width(), place.Width) << place.Name;
        }
        if (place.Height >= 0) {
            EXPECT_EQ(control->height(), place.Height) << place.Name;
        }
        if (place.Text) {
            const auto* label = qobject_cast<QLabel*>(control);
            const auto* button = qobject_cast<QPushButton*>(control);
            EXPECT_EQ(label ? label->text() : button->text(), place.Text) << place.Name;
        }
        EXPECT_EQ(control->isHidden(), place.Hidden) << place.Name;
    }
    EXPECT_EQ(LoadType()->count(), 3);
    EXPECT_EQ(LoadType()->itemText(0), "Begin To End");
    EXPECT_EQ(LoadType()->itemText(1), "End To Begin");
    EXPECT_EQ(LoadType()->itemText(2), "Whole File");
    EXPECT_EQ(LoadType()->currentIndex(), 0);
    auto* bufferSize = Child<QComboBox>("cbbBufferSize");
    EXPECT_EQ(bufferSize->count(), 3);
    EXPECT_EQ(bufferSize->itemText(0), "1M");
    EXPECT_EQ(bufferSize->itemText(1), "10M");
    EXPECT_EQ(bufferSize->itemText(2), "100M");
    EXPECT_EQ(bufferSize->currentIndex(), 0);

    EXPECT_EQ(Spin("edtStartFrom")->MinValue(), 1);
    EXPECT_EQ(Spin("edtStartFrom")->Value(), 1);
    for (const char* name : {"edtShowLines", "edtMoreLines"}) {
        EXPECT_EQ(Spin(name)->MinValue(), 1) << name;
        EXPECT_EQ(Spin(name)->MaxValue(), 100000) << name;
        EXPECT_EQ(Spin(name)->Value(), 100) << name;
    }

    // No file: the top panel and both views are hidden, the status panels empty.
    EXPECT_TRUE(pnlTop->isHidden());
    EXPECT_EQ(pnlTop->height(), 40);
    EXPECT_EQ(pnlTop->parentWidget(), Widget("pnlView"));
    EXPECT_EQ(Editor()->parentWidget(), Widget("pnlMemo"));
    EXPECT_EQ(Memo()->parentWidget(), Widget("pnlMemo"));
    EXPECT_TRUE(Editor()->isHidden());
    EXPECT_TRUE(Memo()->isHidden());
    EXPECT_EQ(Memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(Editor()->Gutter().Parts().Count(), 3u)
        << "the line numbers, the marks and the merged view's files";
    EXPECT_FALSE(Editor()->Gutter().Parts().Part(2).Visible()) << "shown in a merged view only";
    EXPECT_EQ(Child<QToolBar>("ToolBar1")->height(), 26);
    EXPECT_NE(Child<QToolButton>("tbOpenFile"), nullptr);
    auto* status = Child<QStatusBar>("sbFileInfo");
    EXPECT_EQ(status->height(), 22);
    const int widths[3] = {600, 240, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = Child<QLabel>(("sbFileInfoPanel" + std::to_string(i)).c_str());
        EXPECT_EQ(panel->width(), widths[i]);
        EXPECT_EQ(Form->PanelText(i), "");
    }
}

// The controls of the top panel that are on screen: inside the panel, none over another.
void ExpectControlsApartInside(QWidget* pnlTop) {
    std::vector<QWidget*> shown;
    for (QWidget* control : pnlTop->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!control->isHidden())
            shown.push_back(control);
    ASSERT_GE(shown.size(), 7u);
    for (QWidget* control : shown) {
        EXPECT_TRUE(pnlTop->rect().contains(control->geometry()))
            << control->objectName().toStdString() << " is cut off at panel width "
            << pnlTop->width();
        for (QWidget* other : shown)
            if (other != control) {
                EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                    << control->objectName().toStdString() << " lies over "
                    << other->objectName().toStdString();
            }
    }
}

// The spin edits show the largest values they may hold whole: a count of lines up to 32 bits
// in "Form Line" and "Show Lines", 100000 in the "More" edit; the controls still stand apart.
TEST_F(MainForm, SpinEditsShowTheirLargestValuesWhole) {
    Open(Write("some.log", LinesNumbered(1, 10, "line ")));
    const struct {
        const char* Name;
        std::int32_t Largest;
    } spins[] = {{"edtStartFrom", INT_MAX}, {"edtShowLines", INT_MAX}, {"edtMoreLines", 100000}};
    for (const auto& spin : spins) {
        TSpinEdit* edit = Spin(spin.Name);
        edit->SetMaxValue(spin.Largest);
        edit->SetValue(spin.Largest);
        const QLineEdit* text = edit->findChild<QLineEdit*>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QString::number(spin.Largest));
        // The line edit keeps 2 pixels free at each side of its text.
        EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()) + 4,
                  text->contentsRect().width())
            << spin.Name << " cuts " << spin.Largest;
    }
    ExpectControlsApartInside(Widget("pnlTop"));
}

// The line range and the encoding widen to their texts; the file panel keeps the rest.
TEST_F(MainForm, StatusPanelsWidenToTheirTexts) {
    std::string bigEndian = "\xFE\xFF";
    for (const char c : std::string("one\ntwo\n"))
        bigEndian += std::string{'\0', c};
    Open(Write("utf16be.txt", bigEndian));
    Spin("edtStartFrom")->SetMaxValue(INT_MAX);
    Spin("edtStartFrom")->SetValue(11003000);
    Form->btnApplyClick();
    EXPECT_EQ(Form->PanelText(1), "No lines from line 11003000: the file has 2 lines");
    EXPECT_EQ(Form->PanelText(2), "Unicode Big Endian");
    for (int i : {1, 2}) {
        auto* panel = Form->findChild<TStatusPanel*>(QString("sbFileInfoPanel%1").arg(i));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->ShownText(), Form->PanelText(i)) << "panel " << i << " cuts its text";
        EXPECT_GE(panel->width(), i == 1 ? 240 : 50);
    }
    // Too little room for all three at their widths: the file panel takes what is left.
    const QWidget* row = Widget("sbFileInfoPanels");
    EXPECT_LT(Child<QLabel>("sbFileInfoPanel0")->width(), 600);
    EXPECT_EQ(Child<QLabel>("sbFileInfoPanel2")->geometry().right(), row->width() - 1);
}

// A window of 480 pixels: the top panel's controls go to further rows, none cut off; the file
// panel gives way first, its text shortened, while the line range and the encoding stay whole.
// Back at its first width the window looks as before.
TEST_F(MainForm, NarrowWindow) {
    std::string littleEndian = "\xFF\xFE";
    for (const char c : LinesNumbered(1, 300, "line "))
        littleEndian += std::string{c, '\0'};
    const std::string folder = Files.File(std::string(40, 'd'));
    std::filesystem::create_directories(folder);
    Open(Write(std::string(40, 'd') + "/narrow.log", littleEndian));
    QWidget* pnlTop = Widget("pnlTop");
    const QPoint applyAtFullWidth = Widget("btnApply")->pos();
    const int viewHeight = Widget("pnlMemo")->height();

    Form->resize(480, Form->height());
    QTest::qWait(50);
    EXPECT_EQ(Form->width(), 480) << "the window cannot be made that narrow";
    EXPECT_GT(pnlTop->height(), 40);
    EXPECT_LT(Widget("pnlMemo")->height(), viewHeight);
    ExpectControlsApartInside(pnlTop);
    // Each label still stands left of its edit on the same row.
    EXPECT_EQ(Widget("lblShowLines")->y() / 32, Widget("edtShowLines")->y() / 32);
    EXPECT_LT(Widget("lblShowLines")->x(), Widget("edtShowLines")->x());

    auto* file = Form->findChild<TStatusPanel*>("sbFileInfoPanel0");
    ASSERT_NE(file, nullptr);
    EXPECT_LT(file->width(), 600);
    const QString shown = file->ShownText();
    EXPECT_TRUE(shown.startsWith("File: ")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(file->fontMetrics().horizontalAdvance(shown), file->contentsRect().width());
    for (int i : {1, 2}) {
        auto* panel = Form->findChild<TStatusPanel*>(QString("sbFileInfoPanel%1").arg(i));
        EXPECT_EQ(panel->ShownText(), Form->PanelText(i)) << "panel " << i;
        EXPECT_LE(panel->geometry().right(), panel->parentWidget()->width()) << "panel " << i;
    }
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 100");
    EXPECT_EQ(Form->PanelText(2), "Unicode");

    Form->resize(952, Form->height());
    QTest::qWait(50);
    EXPECT_EQ(pnlTop->height(), 40);
    EXPECT_EQ(Widget("btnApply")->pos(), applyAtFullWidth);
    EXPECT_EQ(file->width(), 600);
}

// The widths of the status panels in a row of a given room: the first gives way first, down to
// the least width, then the others alike.
TEST(StatusPanelRow, FirstPanelGivesWayFirst) {
    const int least = TStatusPanelRow::MinimumWidth;
    const struct {
        int Room;
        std::vector<int> Wanted;
        std::vector<int> Widths;
    } cases[] = {
        {1000, {600, 240, 50}, {600, 240, 50}},       {890, {600, 240, 50}, {600, 240, 50}},
        {889, {600, 240, 50}, {599, 240, 50}},        {400, {600, 240, 50}, {110, 240, 50}},
        {330, {600, 240, 50}, {least, 240, 50}},      {300, {600, 240, 50}, {least, 220, least}},
        {250, {600, 340, 120}, {least, 170, least}},  {420, {600, 340, 120}, {least, 300, 80}},
        {100, {600, 240, 50}, {least, least, least}}, {0, {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TStatusPanelRow::PanelWidths(c.Room, c.Wanted), c.Widths)
            << c.Room << " " << testing::PrintToString(c.Wanted);
    }
}

// A panel of spare room (the caret line's time) shows only where the others leave its least
// width, and never makes them give way.
TEST(StatusPanelRow, ASparePanelTakesOnlyTheRoomLeft) {
    TStatusPanelRow row;
    std::vector<TStatusPanel*> shared;
    for (const int least : {300, 120, 40}) {
        shared.push_back(new TStatusPanel(&row));
        row.AddPanel(shared.back(), least);
    }
    auto* spare = new TStatusPanel(&row);
    spare->setText("12:00:00");
    row.AddPanel(spare, 100, TStatusPanelRow::TRoom::Spare);
    auto widths = [&] {
        std::vector<int> all;
        for (const TStatusPanel* panel : shared)
            all.push_back(panel->width());
        return all;
    };
    const int sharedRoom = 300 + 120 + 40 + 2 * TStatusPanelRow::Spacing;
    for (const int rowWidth : {sharedRoom, sharedRoom + 99, sharedRoom + 120, sharedRoom + 400}) {
        SCOPED_TRACE(rowWidth);
        row.resize(rowWidth, 20);
        row.Arrange();
        EXPECT_EQ(widths(), (std::vector<int>{300, 120, 40}));
        const int left = rowWidth - sharedRoom - TStatusPanelRow::Spacing;
        if (left >= 100) {
            EXPECT_GE(spare->width(), 100);
            EXPECT_EQ(spare->x(), sharedRoom + TStatusPanelRow::Spacing);
            EXPECT_LE(spare->geometry().right(), rowWidth - 1);
        } else {
            EXPECT_EQ(spare->width(), 0);
        }
    }
}

// A panel's text is measured once, and again for another text or another font.
TEST(StatusPanelRow, APanelWantsTheWidthOfItsTextInItsFont) {
    TStatusPanelRow row;
    row.AddPanel(new TStatusPanel(&row), 50);
    auto* panel = new TStatusPanel(&row);
    row.AddPanel(panel, 10);
    row.resize(2000, 20);
    const QString text = "11,945,469 lines";
    panel->SetPanelText(text);
    const int width = panel->width();
    EXPECT_GE(width, panel->fontMetrics().horizontalAdvance(text));
    panel->SetPanelText(text);
    EXPECT_EQ(panel->width(), width) << "the same text again";
    QFont larger = panel->font();
    larger.setPixelSize(3 * QFontInfo(larger).pixelSize());
    panel->setFont(larger);
    row.Arrange();
    EXPECT_GE(panel->width(), QFontMetrics(larger).horizontalAdvance(text));
    panel->setText(text + text); // as a label's text
    row.Arrange();
    EXPECT_GE(panel->width(), QFontMetrics(larger).horizontalAdvance(text + text));
}

TEST_F(MainForm, TabOrderOfTheTopPanel) {
    const QStringList wanted = {"btnApply", "edtStartFrom",  "edtShowLines", "cbbLoadType",
                                "btnMore",  "cbbBufferSize", "edtMoreLines"};
    QStringList order;
    QWidget* widget = Widget("btnApply");
    do {
        if (wanted.contains(widget->objectName()) && !order.contains(widget->objectName()))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != Widget("btnApply"));
    EXPECT_EQ(order, wanted);
}

TEST_F(MainForm, MenusActionsAndOpenDialogFilter) {
    auto entries = [this](const char* menu) {
        QStringList texts;
        for (QAction* action : Child<QMenu>(menu)->actions())
            texts << (action->isSeparator() ? "-" : action->objectName() + "=" + action->text());
        return texts;
    };
    EXPECT_EQ(
        entries("mniFile"),
        (QStringList{"mniOpenFile=&Open File", "actMerge=Merge Files by &Time\u2026",
                     "mniSaveShownLines=&Save Shown Lines As\u2026",
                     "mniSaveMarkedLines=Save &Marked Lines As\u2026", "mniCloseFile=&Close File",
                     "mniRecentFiles=&Recent Files", "-", "actReopenLast=Reopen &Last Files",
                     "actReopenAtStart=Reopen Files at St&art", "-",
                     "mniCacheSize=Cache Si&ze\u2026", "Exit1=E&xit"}));
    EXPECT_EQ(entries("mniView"), (QStringList{"mniWordWrap=&Word Wrap",
                                               "actFollow=&Follow File\tF",
                                               "actFilterLines=Fi&lter Lines",
                                               "actFilters=Filte&rs\u2026",
                                               "actGoToTime=Go to &Time\u2026",
                                               "mniEncoding=&Encoding",
                                               "-",
                                               "actToggleMark=Toggle &Mark",
                                               "actNextMark=&Next Mark",
                                               "actPreviousMark=&Previous Mark",
                                               "actShowMarks=Mar&ks\u2026",
                                               "-",
                                               "mniHighlighting=&Highlighting\u2026",
                                               "mniEveryMode=&Colours in Every Mode",
                                               "mniShowEscapes=Show Escape Se&quences",
                                               "-",
                                               "actShowTimeline=T&imeline",
                                               "actNextGap=Next &Gap",
                                               "actNextBurst=Next &Burst",
                                               "-",
                                               "actNextPane=Ne&xt Pane",
                                               "actPreviousPane=Pre&vious Pane"}));
    EXPECT_EQ(
        entries("Help1"),
        (QStringList{"Content1=&Content", "-", "Home1=&Homepage", "SupportEmail1=&Support Email",
                     "-", "mniCheckUpdate1=Check &Update", "About1=&About Quillory"}));
    EXPECT_EQ(entries("mniEdit"),
              (QStringList{"actCopy=&Copy", "actSelectAll=Select &All", "-", "actFind=&Find\u2026",
                           "actFindNext=Find &Next", "actFindPrevious=Find &Previous",
                           "actFindAll=Find A&ll", "-", "actGoToLine=&Go To Line"}));
    QStringList menus;
    for (QAction* menu : Child<QMenuBar>("mmMain")->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&View", "&Help"}));
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        {"actCopy", QKeySequence::Copy},
        {"actSelectAll", QKeySequence::SelectAll},
        {"actFind", QKeySequence("Ctrl+F")},
        {"actFindNext", QKeySequence("F3")},
        {"actFindPrevious", QKeySequence("Shift+F3")},
        {"actGoToLine", QKeySequence("Ctrl+G")},
        {"actToggleMark", QKeySequence("Ctrl+M")},
        {"actNextMark", QKeySequence("F2")},
        {"actPreviousMark", QKeySequence("Shift+F2")}};
    for (const auto& [name, keys] : shortcuts)
        EXPECT_EQ(Action(name)->shortcut(), keys) << name;
    EXPECT_TRUE(Action("mniWordWrap")->isCheckable());
    EXPECT_TRUE(Action("mniWordWrap")->isChecked());
    EXPECT_EQ(Action("mniOpenFile")->shortcut(), QKeySequence("Ctrl+O"));
    EXPECT_EQ(Action("actOpen")->text(), "&Open File");
    EXPECT_EQ(Action("actClose")->text(), "&Close File");
    EXPECT_EQ(Action("mniCloseFile")->shortcut(), QKeySequence("Ctrl+W"));
    EXPECT_EQ(Action("Exit1")->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(Action("mniWordWrap")->shortcut(), QKeySequence("Ctrl+Shift+W"));
    EXPECT_EQ(Action("FileExit1")->toolTip(), "Exit");

    EXPECT_EQ(TMainForm::OpenDialogNameFilters(),
              (QStringList{"All Files (*)", "TXT Files (*.txt)", "CSV Files (*.csv)",
                           "TSV Files (*.tsv)", "JSON Files (*.json)", "XML Files (*.xml)",
                           "SQL Files (*.sql)", "LOG Files (*.log)"}));
}

TEST_F(MainForm, BufferSizeAndLoadModeFollowTheLists) {
    auto* bufferSize = Child<QComboBox>("cbbBufferSize");
    const std::pair<int, std::int32_t> sizes[] = {
        {0, 1048576}, {1, 10485760}, {2, 104857600}, {-1, 1048576}};
    for (const auto& [index, bytes] : sizes) {
        bufferSize->setCurrentIndex(index);
        EXPECT_EQ(Form->GetBufferSize(), bytes) << index;
    }
    EXPECT_FALSE(Form->IsEndToBegin());
    LoadType()->setCurrentIndex(1);
    EXPECT_TRUE(Form->IsEndToBegin());
}

// --- creation: the update check comes first ------------------------------------------------

// The dialog factory exists and the caption is set before the automatic check, which runs
// before the loader and the gutter part are made; its dialog may show before the window.
TEST_F(MainFormEnv, CreationRunsTheUpdateCheckBeforeTheLoaderAndGutter) {
    Server.SetResponse({200, "1.2"});
    QString titleDuringCheck, aboutDuringCheck;
    int gutterPartsDuringCheck = -1;
    OnDialog = [&](QDialog&) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() != "MainForm")
                continue;
            titleDuringCheck = top->windowTitle();
            aboutDuringCheck = top->findChild<QAction*>("About1")->text();
            gutterPartsDuringCheck =
                static_cast<int>(top->findChild<TEditorView*>("edtView")->Gutter().Parts().Count());
            EXPECT_FALSE(top->isVisible());
        }
    };
    TMainForm form;
    EXPECT_EQ(Watcher.Captions, QStringList{"Upgrade Notify"});
    EXPECT_EQ(titleDuringCheck, "Quillory");
    EXPECT_EQ(aboutDuringCheck, "&About Quillory");
    EXPECT_EQ(gutterPartsDuringCheck, 0);
    EXPECT_EQ(form.findChild<TEditorView*>("edtView")->Gutter().Parts().Count(), 3u);
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Target.rfind("/versioncheck.php?", 0), 0u) << requests[0].Target;
}

// A site that never answers holds the window back no longer than the request's time-out.
TEST_F(MainFormEnv, SiteThatNeverAnswersCannotHangCreation) {
    Server.SetResponse({200, "", "text/plain", true});
    const auto start = std::chrono::steady_clock::now();
    TMainForm form;
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, HttpTotalTimeoutMs / 1000.0 + 5);
    EXPECT_TRUE(Watcher.Captions.isEmpty()); // a failed automatic check stays silent
    EXPECT_EQ(form.findChild<TEditorView*>("edtView")->Gutter().Parts().Count(), 3u);
}

// --- opening and the windows of lines ------------------------------------------------------

TEST_F(MainForm, FileShorterThanTheWindow) {
    const std::string path = Write("short.log", LinesNumbered(1, 30, "line "));
    Open(path);
    EXPECT_EQ(Form->windowTitle(), "Quillory - short.log");
    EXPECT_FALSE(Widget("pnlTop")->isHidden());
    EXPECT_FALSE(Memo()->isHidden());
    EXPECT_TRUE(Editor()->isHidden());
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 30));
    EXPECT_EQ(Form->PanelText(0).toStdString(),
              "File: " + path + ", Size: 231 Bytes, Total Lines: 30");
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 30");
    EXPECT_EQ(Form->PanelText(2), "");
    EXPECT_EQ(Spin("edtStartFrom")->MaxValue(), 30);
    EXPECT_EQ(Spin("edtShowLines")->MaxValue(), 30);
    EXPECT_EQ(Spin("edtShowLines")->Value(), 30); // 100 limited to the count
    ExpectMoreControls(true, false);

    Spin("edtStartFrom")->SetValue(11);
    Spin("edtShowLines")->SetValue(30);
    Child<QPushButton>("btnApply")->click();
    EXPECT_EQ(MemoLines(), NumberedList("line ", 11, 30));
    EXPECT_EQ(Form->PanelText(1), "From line 11 to line 30");
    ExpectMoreControls(true, false);
}

TEST_F(MainForm, EmptyFile) {
    const std::string path = Write("empty.txt", "");
    Open(path);
    EXPECT_EQ(Form->PanelText(0).toStdString(),
              "File: " + path + ", Size: 0 Bytes, Total Lines: 0");
    // The ranges collapse to 1, so 1 and 100 stand.
    EXPECT_EQ(Spin("edtStartFrom")->MaxValue(), 1);
    EXPECT_EQ(Spin("edtShowLines")->MaxValue(), 1);
    EXPECT_EQ(Spin("edtStartFrom")->Value(), 1);
    EXPECT_EQ(Spin("edtShowLines")->Value(), 100);
    EXPECT_TRUE(MemoLines().empty());
    EXPECT_EQ(Form->PanelText(1), "No lines from line 1: the file has 0 lines");
    ExpectMoreControls(true, false);

    LoadType()->setCurrentIndex(1);
    EXPECT_EQ(Spin("edtShowLines")->Value(), 0); // the exact count
    ExpectMoreControls(false, false);
    SetWordWrap(false);
    EXPECT_TRUE(EditorLines().empty());
    EXPECT_EQ(Form->PanelText(1), "");
    EXPECT_EQ(Gutter().Offset(), -1);
}

// A file over 256 MiB: the count is an estimate, the spin maxima follow it, and a start line
// beyond the real end gives an empty view and a line range that says so with the real count.
TEST_F(MainForm, EstimatedCount) {
    const std::string path = SharedFixture("mainform-estimate-2000.txt", [](const std::string& p) {
        MakeSparseFile(p, 512 * MiB);
        WriteBytesAt(p, 0, LinesNumbered(1, 1000, "line ")); // then NULs: one more line
    });
    Open(path);
    const QString info = Form->PanelText(0);
    EXPECT_TRUE(info.contains(", Total Lines: 2000 (estimated)")) << info.toStdString();
    EXPECT_EQ(Spin("edtStartFrom")->MaxValue(), 2000);
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 100));
    Spin("edtStartFrom")->SetValue(1500);
    Form->btnApplyClick();
    EXPECT_TRUE(MemoLines().empty());
    EXPECT_EQ(Form->PanelText(1), "No lines from line 1500: the file has 1001 lines");
    ExpectMoreControls(true, false);

    // An estimate below "Show Lines" does not lower it at a change of load mode.
    const std::string few =
        SharedFixture("mainform-estimate-one-line.txt", [](const std::string& p) {
            MakeSparseFile(p, 300 * MiB);
            WriteBytesAt(p, 0, "head"); // one line, and no line end seen: estimated as 1
        });
    Open(few);
    EXPECT_TRUE(Form->PanelText(0).contains(", Total Lines: 1 (estimated)"));
    EXPECT_EQ(Spin("edtShowLines")->Value(), 100);
    LoadType()->setCurrentIndex(1);
    EXPECT_EQ(Spin("edtShowLines")->Value(), 100);
}

// An estimated count is followed by the exact one, counted in the background through the line
// index: the status bar tells how far it got, the spin edits reach the exact count, and
// "Begin To End" starts at a line through the index. Another open or a close stops it; the
// index kept gives the exact count at the next open without a scan.
TEST_F(MainForm, BackgroundCountReplacesTheEstimate) {
    const std::string path =
        SharedFixture("mainform-background-count.txt", [](const std::string& p) {
            MakeSparseFile(p, 300 * MiB);
            std::string head;
            for (int i = 1; i <= 3000; ++i)
                head += "line " + std::to_string(i) +
                        (i % 3 == 0   ? "\r"
                         : i % 3 == 1 ? "\n"
                                      : "\r\n");
            WriteBytesAt(p, 0, head);
            WriteBytesAt(p, 300 * MiB - 6, "\nlast\n"); // after a line of NUL bytes
        });
    Open(path);
    TDocument* document = Form->Document();
    ASSERT_NE(document, nullptr);
    // How far the count got depends on the machine; that it is told does not.
    EXPECT_TRUE(Form->PanelText(0).contains(
        QRegularExpression(", Total Lines: 4000 \\(estimated\\), counting lines\u2026 \\d\\d?%$")))
        << Form->PanelText(0).toStdString();
    EXPECT_EQ(Spin("edtStartFrom")->MaxValue(), 4000);
    QTRY_VERIFY_WITH_TIMEOUT(Form->PanelText(0).endsWith(", Total Lines: 3002"), 60000);
    EXPECT_FALSE(document->Indexing());
    ASSERT_NE(document->Index(), nullptr);
    EXPECT_TRUE(document->Index()->Complete());
    EXPECT_EQ(document->Index()->IndexedBytes(), 300 * MiB);
    EXPECT_EQ(Spin("edtStartFrom")->MaxValue(), 3002);
    EXPECT_EQ(Spin("edtShowLines")->MaxValue(), 3002);
    Spin("edtStartFrom")->SetValue(2999);
    Form->btnApplyClick();
    const std::vector<std::string> lines = MemoLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "line 2999");
    EXPECT_EQ(lines[1], "line 3000");
    EXPECT_EQ(lines[3], "last");
    EXPECT_EQ(Form->PanelText(1), "From line 2999 to line 3002");
    EXPECT_TRUE(Form->PanelText(0).endsWith(", Total Lines: 3002"))
        << "Apply keeps the exact count";

    // Another open stops the count; so does a close.
    const std::string other = Files.File("other.txt");
    std::filesystem::copy_file(path, other);
    const std::string small = Write("small.txt", "a\nb\n");
    Open(other);
    EXPECT_TRUE(Form->Document()->Indexing());
    Open(small);
    EXPECT_FALSE(Form->Document()->Indexing());
    QTest::qWait(300);
    EXPECT_TRUE(Form->PanelText(0).endsWith(", Total Lines: 2"))
        << Form->PanelText(0).toStdString();
    Open(other);
    CloseAllFiles();
    EXPECT_EQ(Form->Document(), nullptr);
    QTest::qWait(300);
    EXPECT_EQ(Form->PanelText(0), "");

    // The first file's index was kept: its exact count comes without a scan.
    Open(path);
    EXPECT_FALSE(Form->Document()->Indexing());
    EXPECT_TRUE(Form->PanelText(0).endsWith(", Total Lines: 3002"))
        << Form->PanelText(0).toStdString();
}

// A path too long for the file panel gives way in its middle, so the size and the estimate
// stay readable; the whole text is the panel's text and its tool tip.
TEST_F(MainForm, LongPathGivesWayInTheFilePanel) {
    const std::string target =
        SharedFixture("mainform-estimate-one-line.txt", [](const std::string& p) {
            MakeSparseFile(p, 300 * MiB);
            WriteBytesAt(p, 0, "head"); // one line, and no line end seen: estimated as 1
        });
    const std::string folder = Files.File(std::string(120, 'd') + "/" + std::string(60, 'e'));
    std::filesystem::create_directories(folder);
    const std::string longPath = folder + "/long-named.log";
    std::filesystem::create_symlink(target, longPath);
    const std::string shortPath = Write("short.log", "one\n");
    auto* panel = Form->findChild<TStatusPanel*>("sbFileInfoPanel0");
    ASSERT_NE(panel, nullptr);

    Open(shortPath);
    EXPECT_EQ(panel->ShownText(), Form->PanelText(0)) << "a text that fits is shown whole";

    Open(longPath);
    const QString whole = Form->PanelText(0);
    EXPECT_TRUE(whole.startsWith(QString::fromStdString("File: " + longPath + ", Size: ")))
        << whole.toStdString();
    EXPECT_EQ(panel->toolTip(), whole);
    const QString shown = panel->ShownText();
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width());
    EXPECT_TRUE(shown.startsWith(QString::fromStdString("File: " + Files.Path().substr(0, 4))))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(
        QRegularExpression(QRegularExpression::escape(
                               ".log, Size: " + QString::fromStdString(FormatFileSize(longPath)) +
                               ", Total Lines: 1 (estimated), counting lines\u2026 ") +
                           "\\d\\d?%$")))
        << shown.toStdString();
}

// "More" appends in one update under the busy cursor, scrolls to the first new line and
// stops at the end of the file; "Show Lines" never goes above the count.
TEST_F(MainForm, MoreReachesTheEndAndStops) {
    Open(Write("more.log", LinesNumbered(1, 250, "line ")));
    ASSERT_EQ(MemoLines().size(), 100u);
    ExpectMoreControls(true, true);

    int changes = 0;
    Qt::CursorShape cursorDuringChange = Qt::ArrowCursor;
    QObject::connect(Memo()->document(), &QTextDocument::contentsChange, Memo(), [&] {
        ++changes;
        if (QApplication::overrideCursor())
            cursorDuringChange = QApplication::overrideCursor()->shape();
    });
    More()->click();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(cursorDuringChange, Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 200));
    EXPECT_EQ(Spin("edtShowLines")->Value(), 200);
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 200");
    QCoreApplication::processEvents();
    EXPECT_EQ(Memo()->TopLine(), 100u);
    ExpectMoreControls(true, true);

    More()->click();
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 250));
    EXPECT_EQ(Spin("edtShowLines")->Value(), 250); // not 300
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 250");
    EXPECT_FALSE(More()->isEnabled());
    EXPECT_FALSE(Spin("edtMoreLines")->isEnabled()); // the field goes with its button

    Form->btnMoreClick(); // at the end: nothing more, nothing higher
    EXPECT_EQ(MemoLines().size(), 250u);
    EXPECT_EQ(Spin("edtShowLines")->Value(), 250);
}

// In the editor view "More" keeps the file's line numbers and puts the first line appended at
// the top, as the memo does.
TEST_F(MainForm, MoreInTheEditorView) {
    SetWordWrap(false);
    Open(Write("more.log", LinesNumbered(1, 250, "line ")));
    Spin("edtStartFrom")->SetValue(3);
    Spin("edtMoreLines")->SetValue(50);
    Form->btnApplyClick();
    EXPECT_EQ(EditorLines(), NumberedList("line ", 3, 102));
    EXPECT_EQ(Gutter().Offset(), 2);
    EXPECT_EQ(Label(1), "3");
    More()->click();
    EXPECT_EQ(EditorLines(), NumberedList("line ", 3, 152));
    EXPECT_EQ(Label(150), "152");
    EXPECT_EQ(Editor()->TopLine(), 101); // view line 101 is file line 103, the first appended
    EXPECT_EQ(Label(Editor()->TopLine()), "103");
    EXPECT_EQ(Form->PanelText(1), "From line 3 to line 152");
    EXPECT_EQ(Spin("edtShowLines")->Value(), 150);
}

// "End To Begin" with a buffer larger than the file shows the whole file; the gutter labels
// the last line -1, also when the tail holds fewer lines than "Show Lines".
TEST_F(MainForm, EndToBeginLabelsTheLastLineMinusOne) {
    SetWordWrap(false);
    Open(Write("fifty.log", LinesNumbered(1, 50, "line ")));
    LoadType()->setCurrentIndex(1);
    EXPECT_EQ(Spin("edtShowLines")->Value(), 50); // limited by the count
    Spin("edtShowLines")->SetValue(50);
    Form->btnApplyClick();
    EXPECT_EQ(EditorLines(), NumberedList("line ", 1, 50));
    EXPECT_EQ(Label(1), "-50");
    EXPECT_EQ(Label(50), "-1");
    EXPECT_EQ(Form->PanelText(1), "");
    ExpectMoreControls(false, false);

    Spin("edtShowLines")->SetValue(10);
    Form->btnApplyClick();
    EXPECT_EQ(EditorLines(), NumberedList("line ", 41, 50));
    EXPECT_EQ(Label(1), "-10");
    EXPECT_EQ(Label(10), "-1");

    // Lines of 100 KiB: the 1 MiB tail holds a cut line and the last ten whole ones.
    std::string longLines;
    for (int i = 1; i <= 20; ++i)
        longLines += std::to_string(i % 10) + std::string(100 * 1024, 'a' + i % 26) + "\n";
    Open(Write("long.log", longLines));
    ASSERT_EQ(Spin("edtShowLines")->Value(), 20);
    Form->btnApplyClick();
    const auto lines = EditorLines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_LT(lines[0].size(), 100u * 1024); // the cut first line
    EXPECT_EQ(lines[10][0], '0');            // line 20 last
    EXPECT_EQ(Label(11), "-1");
    EXPECT_EQ(Label(1), "-11");
}

// A big log: the gutter numbers a window deep in the file by its lines in the file.
TEST_F(MainForm, GutterLabelsDeepInABigFile) {
    const std::string path = SharedFixture(
        "log-like-1GiB.log", [](const std::string& p) { WriteLogLikeFile(p, 1024 * MiB); });
    SetWordWrap(false);
    Open(path);
    Spin("edtStartFrom")->SetValue(5000000);
    Form->btnApplyClick();
    ASSERT_EQ(EditorLines().size(), 100u);
    EXPECT_NE(EditorLines()[0].find(" #5000000 "), std::string::npos) << EditorLines()[0];
    EXPECT_NE(EditorLines()[99].find(" #5000099 "), std::string::npos);
    EXPECT_EQ(Label(1), "5000000");
    EXPECT_EQ(Label(100), "5000099");
    EXPECT_EQ(Form->PanelText(1), "From line 5000000 to line 5000099");

    LoadType()->setCurrentIndex(1);
    Form->btnApplyClick();
    ASSERT_EQ(EditorLines().size(), 100u);
    EXPECT_EQ(Label(1), "-100");
    EXPECT_EQ(Label(100), "-1");
    EXPECT_EQ(EditorLines()[99] + "\n", LastLineOf(path));
}

// Panel 2 names UTF-16 files; UTF-8 leaves it empty. Both windows show decoded text.
TEST_F(MainForm, EncodingInPanelTwo) {
    const std::u16string text = u"h\u00e9llo\nw\u00f6rld\n";
    auto utf16 = [&](bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t unit : text) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Panel;
    } cases[] = {
        {"utf8.txt", "h\xC3\xA9llo\nw\xC3\xB6rld\n", ""},
        {"utf8bom.txt", "\xEF\xBB\xBFh\xC3\xA9llo\nw\xC3\xB6rld\n", ""},
        {"utf16le.txt", utf16(false), "Unicode"},
        {"utf16be.txt", utf16(true), "Unicode Big Endian"},
    };
    const std::vector<std::string> decoded = {"h\xC3\xA9llo", "w\xC3\xB6rld"};
    for (const auto& c : cases) {
        LoadType()->setCurrentIndex(0);
        Open(Write(c.Name, c.Bytes));
        EXPECT_EQ(Form->PanelText(2), c.Panel) << c.Name;
        EXPECT_EQ(MemoLines(), decoded) << c.Name;
        LoadType()->setCurrentIndex(1);
        Form->btnApplyClick();
        EXPECT_EQ(Form->PanelText(2), c.Panel) << c.Name;
        EXPECT_EQ(MemoLines(), decoded) << c.Name;
    }
}

TEST_F(MainForm, WordWrapWithoutAFile) {
    Action("mniWordWrap")->trigger();
    EXPECT_FALSE(Action("mniWordWrap")->isChecked());
    EXPECT_EQ(Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_TRUE(Widget("pnlTop")->isHidden());
    EXPECT_TRUE(Memo()->isHidden());
    EXPECT_TRUE(Editor()->isHidden());
    Form->mniWordWrapClick();
    EXPECT_TRUE(Action("mniWordWrap")->isChecked());
    EXPECT_EQ(Memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(Memo()->isHidden());
}

// Switching word wrap shows the same window in the other view, with file line numbers in the
// editor's gutter, and empties the view left.
TEST_F(MainForm, WordWrapSwitchesTheViewOfTheSameWindow) {
    Open(Write("lines.log", LinesNumbered(1, 250, "line ")));
    Spin("edtStartFrom")->SetValue(5);
    Spin("edtShowLines")->SetValue(10);
    Form->btnApplyClick();
    EXPECT_EQ(MemoLines(), NumberedList("line ", 5, 14));

    Action("mniWordWrap")->trigger();
    EXPECT_FALSE(Action("mniWordWrap")->isChecked());
    EXPECT_FALSE(Editor()->isHidden());
    EXPECT_TRUE(Memo()->isHidden());
    EXPECT_EQ(EditorLines(), NumberedList("line ", 5, 14));
    EXPECT_EQ(Memo()->Lines().Count(), 0u);
    EXPECT_EQ(Label(1), "5");
    EXPECT_EQ(Label(10), "14");

    Form->mniWordWrapClick();
    EXPECT_TRUE(Action("mniWordWrap")->isChecked());
    EXPECT_TRUE(Editor()->isHidden());
    EXPECT_FALSE(Memo()->isHidden());
    EXPECT_EQ(Memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(MemoLines(), NumberedList("line ", 5, 14));
    EXPECT_EQ(Editor()->Lines().Count(), 0u);
}

// A change of load mode or buffer size resets the spin edits and hides "More", but the view
// keeps its lines until "Apply".
TEST_F(MainForm, LoadModeChangeKeepsTheViewUntilApply) {
    Open(Write("lines.log", LinesNumbered(1, 250, "line ")));
    Spin("edtStartFrom")->SetValue(7);
    LoadType()->setCurrentIndex(1);
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 100));
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 100");
    EXPECT_EQ(Spin("edtStartFrom")->Value(), 1);
    EXPECT_EQ(Spin("edtShowLines")->Value(), 100);
    ExpectMoreControls(false, false);
    EXPECT_TRUE(Widget("lblFrom")->isHidden());
    EXPECT_TRUE(Widget("edtStartFrom")->isHidden());
    EXPECT_FALSE(Widget("lblBufferSize")->isHidden());
    EXPECT_FALSE(Widget("cbbBufferSize")->isHidden());

    Form->btnApplyClick();
    EXPECT_EQ(MemoLines(), NumberedList("line ", 151, 250));
    EXPECT_EQ(Form->PanelText(1), "");

    Spin("edtShowLines")->SetValue(5);
    Child<QComboBox>("cbbBufferSize")->setCurrentIndex(2);
    EXPECT_EQ(Spin("edtShowLines")->Value(), 100);
    EXPECT_EQ(MemoLines(), NumberedList("line ", 151, 250));

    LoadType()->setCurrentIndex(0);
    EXPECT_FALSE(Widget("lblFrom")->isHidden());
    EXPECT_FALSE(Widget("edtStartFrom")->isHidden());
    EXPECT_TRUE(Widget("cbbBufferSize")->isHidden());
    ExpectMoreControls(false, false);
    Form->btnApplyClick();
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 100));
    ExpectMoreControls(true, true);
}

TEST_F(MainForm, SecondOpenInEndToBeginShowsTheNewTail) {
    Open(Write("a.log", LinesNumbered(1, 250, "a line ")));
    LoadType()->setCurrentIndex(1);
    Form->btnApplyClick();
    EXPECT_EQ(MemoLines(), NumberedList("a line ", 151, 250));
    const std::string b = Write("b.log", LinesNumbered(1, 130, "b line "));
    Open(b);
    EXPECT_EQ(MemoLines(), NumberedList("b line ", 31, 130));
    EXPECT_EQ(Form->windowTitle(), "Quillory - b.log");
    EXPECT_TRUE(Form->PanelText(0).startsWith(QString::fromStdString("File: " + b + ",")));
    EXPECT_EQ(Form->PanelText(1), "");
    EXPECT_TRUE(Form->IsEndToBegin());
}

// Until a file is open, and again after "Close File", the views' place says what to do.
TEST_F(MainForm, CloseFile) {
    auto* hint = Child<QLabel>("lblOpenHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), "Open a file with Ctrl+O or drop it here");
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->parentWidget(), Widget("pnlMemo"));
    // With no file open nothing changes.
    Action("mniCloseFile")->trigger();
    EXPECT_EQ(Form->windowTitle(), "Quillory");
    EXPECT_TRUE(Widget("pnlTop")->isHidden());
    EXPECT_TRUE(Memo()->isHidden());
    EXPECT_TRUE(Editor()->isHidden());
    EXPECT_EQ(Form->PanelText(0), "");
    EXPECT_TRUE(hint->isVisible());

    const std::string path = Write("lines.log", LinesNumbered(1, 250, "line "));
    for (bool wrap : {true, false}) {
        SetWordWrap(wrap);
        Open(path);
        EXPECT_TRUE(hint->isHidden()) << wrap;
        Action("mniCloseFile")->trigger();
        EXPECT_TRUE(hint->isVisible()) << wrap;
        EXPECT_TRUE(Widget("pnlTop")->isHidden()) << wrap;
        EXPECT_TRUE(Memo()->isHidden()) << wrap;
        EXPECT_TRUE(Editor()->isHidden()) << wrap;
        EXPECT_EQ(Memo()->Lines().Count(), 0u) << wrap;
        EXPECT_EQ(Editor()->Lines().Count(), 0u) << wrap;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Form->PanelText(i), "") << wrap << i;
        EXPECT_EQ(Form->windowTitle(), "Quillory");
        EXPECT_EQ(Form->FileName().toStdString(), path);
    }
}

// --- failures ------------------------------------------------------------------------------

// A file deleted after its open: "Apply" raises out of the handler with the cursor restored;
// the view is empty, and the range and "More" say so.
TEST_F(MainForm, UnreadableFileRaisesWithTheCursorRestored) {
    const std::string path = Write("gone.log", LinesNumbered(1, 250, "line "));
    Open(path);
    std::filesystem::remove(path);
    EXPECT_THROW(Form->btnApplyClick(), EFileOpenError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Memo()->Lines().Count(), 0u);
    EXPECT_EQ(Form->PanelText(1), "");
    ExpectMoreControls(true, false);
    Form->btnMoreClick(); // raises nothing: there is no window to extend
    EXPECT_EQ(Memo()->Lines().Count(), 0u);

    LoadType()->setCurrentIndex(1);
    EXPECT_THROW(Form->btnApplyClick(), EFileOpenError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// What an open may change on screen, to compare before and after a failed one.
struct TScreen {
    QString Title;
    bool TopShown, HintShown, MemoShown, EditorShown, MoreShown, MoreEnabled;
    QString Panels[3];
    std::vector<std::string> Lines;
    std::int32_t StartFrom, ShowLines, ShowLinesMax;
    bool operator==(const TScreen&) const = default;
};

// An open that fails (a folder, a missing file, a FIFO, a device: each refused without
// waiting) leaves the window exactly as it was, as the first file and after one:
// title, top panel, view, status bar and "More", which then does what it did before.
TEST_F(MainForm, FailedOpenLeavesTheWindowAsItWas) {
    const auto screen = [this] {
        TScreen s{Form->windowTitle(),
                  !Widget("pnlTop")->isHidden(),
                  !Widget("lblOpenHint")->isHidden(),
                  !Memo()->isHidden(),
                  !Editor()->isHidden(),
                  !More()->isHidden(),
                  More()->isEnabled(),
                  {Form->PanelText(0), Form->PanelText(1), Form->PanelText(2)},
                  MemoLines(),
                  Spin("edtStartFrom")->Value(),
                  Spin("edtShowLines")->Value(),
                  Spin("edtShowLines")->MaxValue()};
        return s;
    };
    const std::string folder = Files.Path();
    const std::string missing = Files.File("missing.log");
    const std::string fifo = Files.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = Write("good.log", LinesNumbered(1, 250, "line "));
    for (const bool fileOpenBefore : {false, true}) {
        for (const std::string& bad : {folder, missing, fifo, std::string("/dev/zero")}) {
            SCOPED_TRACE(bad + (fileOpenBefore ? " after a file" : " as the first file"));
            Form = std::make_unique<TMainForm>();
            WaitForEveryRead(*Form);
            Form->show();
            if (fileOpenBefore)
                Open(good);
            const TScreen before = screen();
            EXPECT_THROW(Open(bad), EFileOpenError);
            EXPECT_EQ(screen(), before);
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
            Form->btnMoreClick();
            if (fileOpenBefore) {
                EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 200));
                EXPECT_EQ(Form->PanelText(1), "From line 1 to line 200");
            } else {
                EXPECT_EQ(screen(), before);
            }
        }
    }
}

// The file counts (its count is cached and its entry looks unchanged) but its window cannot be
// loaded: the previous file's window comes back whole, and nothing names the new file.
TEST_F(MainForm, OpenThatFailsAfterTheCountBringsBackThePreviousWindow) {
    const std::string good = Write("good.log", LinesNumbered(1, 250, "line "));
    const std::string bad = Files.File("turns-into-a-folder");
    std::filesystem::create_directory(bad);
    struct stat folderInfo {};
    ASSERT_EQ(::stat(bad.c_str(), &folderInfo), 0);
    std::filesystem::remove(bad);
    // A file of the folder's size and time, counted, then replaced by the folder.
    WriteFileBytes(bad, std::string(static_cast<std::size_t>(folderInfo.st_size), '\n'));
    const timespec times[2] = {folderInfo.st_mtim, folderInfo.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, bad.c_str(), times, 0), 0);
    ASSERT_EQ(TFileLineCountCache::GetLineCount(bad).LineCount, folderInfo.st_size);
    std::filesystem::remove(bad);
    std::filesystem::create_directory(bad);
    ASSERT_EQ(::utimensat(AT_FDCWD, bad.c_str(), times, 0), 0);

    SetWordWrap(false);
    Open(good);
    Spin("edtMoreLines")->SetValue(50);
    Form->btnMoreClick();
    const QString title = Form->windowTitle();
    const QString panels[3] = {Form->PanelText(0), Form->PanelText(1), Form->PanelText(2)};
    EXPECT_THROW(Open(bad), EFileOpenError);
    EXPECT_EQ(Form->windowTitle(), title);
    EXPECT_EQ(Form->FileName().toStdString(), good);
    EXPECT_EQ(EditorLines(), NumberedList("line ", 1, 150));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Form->PanelText(i), panels[i]) << i;
    EXPECT_EQ(Spin("edtShowLines")->Value(), 150);
    EXPECT_EQ(Spin("edtShowLines")->MaxValue(), 250);
    ExpectMoreControls(true, true);
    Form->btnMoreClick();
    EXPECT_EQ(EditorLines(), NumberedList("line ", 1, 200));
}

// A file read from disk (over 100 MiB) that shrinks before "More": the extension raises and
// changes nothing; it goes on raising while the file no longer holds the lines shown, and the
// status bar always tells the lines the view holds.
TEST_F(MainForm, FailedMoreLeavesTheViewAndStateAsTheyWere) {
    const std::string path = Files.File("shrinks.log");
    MakeSparseFile(path, 110 * MiB);
    WriteBytesAt(path, 0, LinesNumbered(1, 1000, "line "));
    Open(path);
    ASSERT_EQ(MemoLines().size(), 100u);
    std::filesystem::resize_file(path, 1 * MiB);
    Spin("edtMoreLines")->SetValue(1000);
    EXPECT_THROW(Form->btnMoreClick(), EFileReadError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 100));
    EXPECT_EQ(Spin("edtShowLines")->Value(), 100);
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 100");
    ExpectMoreControls(true, true);

    std::filesystem::resize_file(path, 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(Form->btnMoreClick(), EFileReadError);
        EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 100));
        EXPECT_EQ(Form->PanelText(1), "From line 1 to line 100");
        EXPECT_EQ(Spin("edtShowLines")->Value(), 100);
    }
    Form->btnApplyClick();
    EXPECT_TRUE(MemoLines().empty());
    EXPECT_EQ(Form->PanelText(1), "No lines from line 1: the file has 0 lines");
    ExpectMoreControls(true, false);
}

// A window holds at most WindowMaxLines lines: a larger "Show Lines" loads that many and says
// so, "More" is then disabled; the tail of "End To Begin" is bounded the same way.
TEST_F(MainForm, WindowBoundedInLines) {
    const std::int64_t lines = WindowMaxLines + 5;
    const std::string path = Write("many.log", std::string(static_cast<std::size_t>(lines), '\n'));
    SetWordWrap(false);
    Open(path);
    Spin("edtShowLines")->SetValue(static_cast<std::int32_t>(lines));
    Form->btnApplyClick();
    EXPECT_EQ(Editor()->Lines().Count(), static_cast<std::size_t>(WindowMaxLines));
    const QString full = QString("From line 1 to line %1 (%2)")
                             .arg(WindowMaxLines)
                             .arg(TMainForm::WindowLimitNote());
    EXPECT_EQ(Form->PanelText(1), full);
    ExpectMoreControls(true, false);

    // Within the bounds there is no note, and "More" stops at them.
    Spin("edtShowLines")->SetValue(static_cast<std::int32_t>(WindowMaxLines - 10));
    Form->btnApplyClick();
    EXPECT_EQ(Form->PanelText(1), QString("From line 1 to line %1").arg(WindowMaxLines - 10));
    ExpectMoreControls(true, true);
    Spin("edtMoreLines")->SetValue(100);
    Form->btnMoreClick();
    EXPECT_EQ(Editor()->Lines().Count(), static_cast<std::size_t>(WindowMaxLines));
    EXPECT_EQ(Form->PanelText(1), full);
    EXPECT_FALSE(More()->isEnabled());

    LoadType()->setCurrentIndex(1);
    Spin("edtShowLines")->SetValue(static_cast<std::int32_t>(lines));
    Form->btnApplyClick();
    EXPECT_EQ(Editor()->Lines().Count(), static_cast<std::size_t>(WindowMaxLines));
    EXPECT_EQ(Form->PanelText(1), "Last lines only: " + TMainForm::WindowLimitNote());
}

// A file whose name is not UTF-8 opens by its bytes (the command line) and by the name the
// open dialog shows, with U+FFFD in place of the bad byte, as long as that names one file.
TEST_F(MainForm, NameThatIsNotUtf8) {
    const std::string cafe = Files.Path() + "/caf\xE9.log";
    WriteFileBytes(cafe, LinesNumbered(1, 5, "line "));
    const QString shown = QString::fromUtf8(Files.Path()) + "/caf\uFFFD.log";

    Form->OpenLocalFile(cafe);
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 5));
    EXPECT_EQ(Form->windowTitle(), "Quillory - caf\uFFFD.log");
    EXPECT_TRUE(Form->PanelText(0).startsWith("File: " + shown + ", Size: 35 Bytes"))
        << Form->PanelText(0).toStdString();
    Form->actCloseExecute();

    Form->SetOpenFileChooser([&](QWidget*) { return shown; });
    Form->actOpenExecute();
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 5));
    Form->actCloseExecute();

    // Two names that show the same: the text names neither, and nothing opens.
    WriteFileBytes(Files.Path() + "/caf\xE8.log", "other\n");
    EXPECT_THROW(Form->actOpenExecute(), EFileOpenError);
    EXPECT_FALSE(Form->IsFileOpen());
}

// Counts beyond 32 bits are offered up to the largest 32-bit value.
TEST_F(MainForm, LineCountAbove32BitsSetsTheLargestMaximum) {
    const std::string path = SharedFixture("mainform-2684m-lines.txt", [](const std::string& p) {
        MakeSparseFile(p, 2560 * MiB);
        WriteBytesAt(p, 0, std::string(256 * MiB, '\n'));
    });
    Open(path);
    EXPECT_TRUE(Form->PanelText(0).contains(", Total Lines: 2684355000 (estimated)"))
        << Form->PanelText(0).toStdString();
    EXPECT_EQ(Spin("edtStartFrom")->MaxValue(), INT_MAX);
    EXPECT_EQ(Spin("edtShowLines")->MaxValue(), INT_MAX);
    EXPECT_EQ(Spin("edtShowLines")->Value(), 100);
    EXPECT_EQ(MemoLines(), std::vector<std::string>(100, ""));
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 100");
}

// --- other ways to open, and the rest of the menus -----------------------------------------

TEST_F(MainForm, OpenByShortcutToolButtonAndDrop) {
    const std::string path = Write("keys.log", LinesNumbered(1, 20, "line "));
    int asked = 0;
    QString answer;
    Form->SetOpenFileChooser([&](QWidget*) {
        ++asked;
        return answer;
    });
    QApplication::setActiveWindow(Form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));

    QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier); // cancelled: nothing changes
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Widget("pnlTop")->isHidden());
    EXPECT_EQ(Form->windowTitle(), "Quillory");

    answer = QString::fromStdString(path);
    QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Form->windowTitle(), "Quillory - keys.log");
    Action("mniCloseFile")->trigger();

    QTest::mouseClick(Child<QToolButton>("tbOpenFile"), Qt::LeftButton);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 20));
    Action("mniCloseFile")->trigger();

    // Files dropped anywhere on the window open; anything but local files is refused.
    auto drag = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QWidget* target = Widget("pnlMemo");
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    };
    EXPECT_FALSE(drag({QUrl("http://127.0.0.1/x.log")}));
    EXPECT_FALSE(
        drag({QUrl::fromLocalFile(QString::fromStdString(path)), QUrl("http://127.0.0.1/x.log")}));
    EXPECT_TRUE(Widget("pnlTop")->isHidden());
    const std::string dropped = Write("dropped.csv", LinesNumbered(1, 3, "row "));
    EXPECT_TRUE(drag({QUrl::fromLocalFile(QString::fromStdString(dropped))}));
    EXPECT_EQ(Form->windowTitle(), "Quillory - dropped.csv");
    EXPECT_EQ(MemoLines(), NumberedList("row ", 1, 3));
    EXPECT_EQ(Form->PanelText(1), "From line 1 to line 3");
    EXPECT_EQ(asked, 3);

    // Several files dropped open a tab each, the last one shown; one open already, and the
    // same file twice, go to their tab.
    const std::string second = Write("second.csv", LinesNumbered(1, 5, "second "));
    const QUrl secondUrl = QUrl::fromLocalFile(QString::fromStdString(second));
    EXPECT_TRUE(drag({QUrl::fromLocalFile(QString::fromStdString(path)), secondUrl, secondUrl,
                      QUrl::fromLocalFile(QString::fromStdString(dropped))}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->TabCount() == 3 && !Form->IsLoading(); }));
    QTest::qWait(50);
    EXPECT_EQ(Form->ActiveTab(), 0);
    EXPECT_EQ(Form->windowTitle(), "Quillory - dropped.csv");
    EXPECT_EQ(MemoLines(), NumberedList("row ", 1, 3));
    EXPECT_EQ(asked, 3);
}

// The open dialog itself: its filters with the first selected; a choice opens, cancel not.
TEST_F(MainForm, OpenDialogChoosesTheFile) {
    const std::string path = Write("chosen.json", LinesNumbered(1, 4, "{\"n\": "));
    QStringList filters;
    QString selectedFilter;
    bool choose = false;
    OnDialog = [&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->objectName(), "dlgOpen");
        filters = files->nameFilters();
        selectedFilter = files->selectedNameFilter();
        if (!choose)
            return; // left open: closed as cancelled
        // As a user does: the path typed into the file name box, then accepted.
        auto* name = files->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(path));
        dialog.accept(); // QFileDialog's own accept: takes the typed file
    };
    Form->SetOpenFileChooser(TMainForm::RunOpenDialog);
    Form->actOpenExecute();
    EXPECT_EQ(filters, TMainForm::OpenDialogNameFilters());
    EXPECT_EQ(selectedFilter, "All Files (*)");
    EXPECT_TRUE(Widget("pnlTop")->isHidden());

    choose = true;
    Form->actOpenExecute();
    EXPECT_EQ(Form->FileName().toStdString(), path);
    EXPECT_EQ(MemoLines().size(), 4u);
}

// The Help entries open their addresses through the one opener and run the dialogs, with and
// without a file.
TEST_F(MainForm, HelpEntries) {
    const TScopedEnv email("QUILLORY_SUPPORT_EMAIL", "help@example.org");
    TOpenedAddresses opened;
    const QString home = QString::fromStdString(Server.BaseUrl() + "/quillory/");
    const std::string path = Write("lines.log", LinesNumbered(1, 5, "line "));
    for (int round = 0; round < 3; ++round) {
        if (round == 1)
            Open(path);
        if (round == 2)
            Action("mniCloseFile")->trigger();
        opened.Addresses.clear();
        Watcher.Captions.clear();
        const std::size_t requestsBefore = Server.Requests().size();
        Action("Content1")->trigger();
        Action("Home1")->trigger();
        Action("SupportEmail1")->trigger();
        EXPECT_EQ(opened.Addresses, (QStringList{home, home, "mailto:help@example.org"})) << round;
        Action("About1")->trigger();
        Action("mniCheckUpdate1")->trigger();
        EXPECT_EQ(Watcher.Captions, (QStringList{"About", "Check Update"})) << round;
        EXPECT_EQ(Server.Requests().size(), requestsBefore + 1) << round;
    }
}

TEST_F(MainForm, ExitClosesTheWindow) {
    ASSERT_TRUE(Form->isVisible());
    Action("Exit1")->trigger();
    EXPECT_FALSE(Form->isVisible());
}

} // namespace

// --- the whole file ------------------------------------------------------------------------

TEST_F(MainForm, WholeFileOfA1GiBLogScrollsToItsEndGoesToLinesAndRefusesAHugeCopy) {
    const std::string path = SharedFixture(
        "log-like-1GiB.log", [](const std::string& p) { WriteLogLikeFile(p, 1024 * MiB); });
    Open(path);
    LoadType()->setCurrentIndex(2);
    EXPECT_TRUE(Form->IsWholeFile());
    Form->btnApplyClick();
    // The memo is not used: with "Word Wrap" on, the view wraps lines itself.
    EXPECT_TRUE(Memo()->isHidden());
    EXPECT_FALSE(Editor()->isHidden());
    EXPECT_TRUE(Editor()->WordWrap());
    // Rows are lines from here on.
    SetWordWrap(false);
    EXPECT_FALSE(Editor()->WordWrap());
    ASSERT_TRUE(WaitIndexed());
    const std::string last = LastLineOf(path);
    const std::string lastNumber =
        last.substr(last.find('#') + 1, last.find(' ', last.find('#')) - last.find('#') - 1);
    const std::int64_t count = std::stoll(lastNumber);
    ASSERT_EQ(Editor()->LineCount(), count);

    Editor()->setFocus();
    QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
    const int rows = Editor()->LinesInWindow();
    EXPECT_EQ(ShownLine(rows - 1) + "\n", last);
    EXPECT_EQ(Editor()->CaretY(), count);
    EXPECT_EQ(Label(static_cast<int>(count)), lastNumber);
    EXPECT_EQ(Form->PanelText(1).toStdString(), "Lines " + std::to_string(count - rows + 1) +
                                                    "\u2013" + std::to_string(count) + " of " +
                                                    std::to_string(count));

    // Form Line and Enter go to the line: centred, highlighted, the caret on it.
    QTest::keyClick(Form.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(Spin("edtStartFrom")->hasFocus());
    EXPECT_EQ(Spin("edtStartFrom")->findChild<QLineEdit*>()->selectedText(), "1");
    QTest::keyClicks(Spin("edtStartFrom"), "7500000");
    QTest::keyClick(Spin("edtStartFrom"), Qt::Key_Return);
    EXPECT_EQ(Editor()->CaretY(), 7500000);
    EXPECT_EQ(Editor()->HighlightedLine(), 7500000 - 1);
    const int middle = rows / 2;
    EXPECT_EQ(Editor()->ScreenLineToTextLine(middle), 7500000);
    EXPECT_NE(ShownLine(middle).find(" #7500000 "), std::string::npos) << ShownLine(middle);
    EXPECT_EQ(Form->PanelText(1).toStdString(),
              "Lines " + std::to_string(7500000 - middle) + "\u2013" +
                  std::to_string(7500000 - middle + rows - 1) + " of " + std::to_string(count));

    // Every line selected is far more than a copy holds: it says so and copies nothing.
    QApplication::clipboard()->setText("before");
    Editor()->setFocus();
    QTest::keyClick(Editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Editor(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    EXPECT_TRUE(Form->statusBar()->currentMessage().startsWith("Not copied"))
        << Form->statusBar()->currentMessage().toStdString();
    // A few whole lines are copied exactly.
    QTest::keyClick(Editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Editor(), Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(Editor(), Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(Editor(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString() + "\n",
              ShownLine(rows - 2) + "\n" + last);
}

// After Apply the keys go to the lines shown, in either view; the wrapping memo moves to its
// start and end with Ctrl+Home and Ctrl+End.
TEST_F(MainForm, AfterApplyTheKeysGoToTheViewShown) {
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Open(Write("lines.txt", LinesNumbered(1, 3000, "line ")));
    Spin("edtShowLines")->SetValue(3000);
    auto* apply = Child<QPushButton>("btnApply");
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_TRUE(Memo()->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    QScrollBar* bar = Memo()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0);

    SetWordWrap(false);
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_TRUE(Editor()->hasFocus()) << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Editor()->CaretY(), 3000);
}

// "Whole File" needs no Apply: chosen in the list, it shows the whole file at once, at the
// line that was at the top of the window before, and takes the keys.
TEST_F(MainForm, ChoosingWholeFileShowsItAtOnceAtTheLineThatWasAtTheTop) {
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    SetWordWrap(false);
    Open(Write("lines.txt", LinesNumbered(1, 5000, "line ")));
    Spin("edtStartFrom")->SetValue(2000);
    Form->btnApplyClick();
    Editor()->SetTopRow(TViewRow(40)); // line 2040 at the top
    LoadType()->setFocus();
    LoadType()->setCurrentIndex(2);
    ASSERT_TRUE(WaitIndexed());
    QTest::qWait(0);
    ASSERT_TRUE(Form->WholeFile().IsOpen());
    EXPECT_EQ(&Editor()->Source(), Form->WholeFile().Lines());
    EXPECT_EQ(Editor()->TopLine(), 2040);
    EXPECT_EQ(std::string(Editor()->Source().Line(2039)), "line 2040");
    EXPECT_TRUE(Editor()->hasFocus());

    // The other modes keep their Apply: the whole file stays until it is pressed.
    LoadType()->setCurrentIndex(0);
    EXPECT_EQ(&Editor()->Source(), Form->WholeFile().Lines());
}

TEST_F(MainForm, WholeFileOpenedWithNoKeptIndexReadsTheFileOnceForTheViewAndTheExactCount) {
    const std::string path = SharedFixture(
        "log-like-1GiB.log", [](const std::string& p) { WriteLogLikeFile(p, 1024 * MiB); });
    const std::string last = LastLineOf(path);
    const std::int64_t count = std::stoll(last.substr(last.find('#') + 1));
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    LoadType()->setCurrentIndex(2);
    const std::int64_t readBefore = BytesReadByThisProcess();
    ASSERT_GE(readBefore, 0);
    Open(path);
    // While the scan runs the estimate is made from the part indexed, and is never below the
    // lines already shown.
    const QRegularExpression estimate("Total Lines: (\\d+) \\(estimated\\)");
    for (int waited = 0; Form->WholeFile().Indexing() && waited < 60000; waited += 5) {
        const QRegularExpressionMatch shown = estimate.match(Form->PanelText(0));
        if (shown.hasMatch())
            EXPECT_GE(shown.captured(1).toLongLong(), Editor()->LineCount());
        QTest::qWait(5);
    }
    ASSERT_TRUE(WaitIndexed());
    QTest::qWait(50); // the count's signal after the scan's end
    // The count shown is the index's, exact: no estimate read its own 256 MiB first.
    const std::string info = Form->PanelText(0).toStdString();
    EXPECT_TRUE(info.ends_with(", Total Lines: " + std::to_string(count))) << info;
    EXPECT_EQ(Editor()->LineCount(), count);
    const std::int64_t read = BytesReadByThisProcess() - readBefore;
    EXPECT_LE(static_cast<double>(read), 1.15 * static_cast<double>(size))
        << read << " bytes read of a file of " << size;
}

TEST_F(MainForm, WholeFileHidesShowLinesAndMoreAndTakesChangesOfTheFile) {
    Open(Write("lines.log", LinesNumbered(1, 250, "line ")));
    Form->btnApplyClick();
    ExpectMoreControls(true, true);
    LoadType()->setCurrentIndex(2);
    EXPECT_TRUE(Widget("edtShowLines")->isHidden());
    EXPECT_TRUE(Widget("lblShowLines")->isHidden());
    EXPECT_FALSE(Widget("edtStartFrom")->isHidden());
    EXPECT_FALSE(Widget("lblFrom")->isHidden());
    ExpectMoreControls(false, false);
    Spin("edtStartFrom")->SetValue(100);
    Form->btnApplyClick();
    ASSERT_TRUE(WaitIndexed());
    ExpectMoreControls(false, false);
    EXPECT_EQ(Editor()->LineCount(), 250);
    EXPECT_EQ(Editor()->CaretY(), 100);
    EXPECT_EQ(Editor()->HighlightedLine(), 99);
    EXPECT_EQ(Label(100), "100");

    // Back to a window: the view shows the loaded lines again, and wraps no more.
    LoadType()->setCurrentIndex(0);
    EXPECT_FALSE(Widget("edtShowLines")->isHidden());
    Spin("edtShowLines")->SetValue(3);
    Form->btnApplyClick();
    EXPECT_EQ(MemoLines(), NumberedList("line ", 1, 3));
    EXPECT_FALSE(Form->WholeFile().IsOpen());
    EXPECT_FALSE(Editor()->WordWrap());

    // A file appended to: told so, the view takes the new lines.
    const std::string path = Files.File("lines.log");
    LoadType()->setCurrentIndex(2);
    Form->btnApplyClick();
    ASSERT_TRUE(WaitIndexed());
    AppendFileBytes(path, LinesNumbered(251, 260, "line "));
    Form->WholeFile().FileChanged(TFileChange::Grown);
    ASSERT_TRUE(WaitIndexed());
    EXPECT_EQ(Editor()->LineCount(), 260);
    // ... rewritten shorter: read anew.
    WriteFileBytes(path, LinesNumbered(1, 5, "new "));
    Form->WholeFile().FileChanged(TFileChange::Shrunk);
    ASSERT_TRUE(WaitIndexed());
    EXPECT_EQ(Editor()->LineCount(), 5);
    EXPECT_EQ(std::string(Editor()->Source().Line(4)), "new 5");

    Form->actCloseExecute();
    EXPECT_FALSE(Form->WholeFile().IsOpen());
    EXPECT_EQ(Editor()->LineCount(), 0);
}

TEST_F(MainForm, CtrlGAndEnterInTheFieldsOfEachMode) {
    Open(Write("lines.log", LinesNumbered(1, 250, "line ")));
    // Begin To End: Ctrl+G selects the start line; Enter there and in Show Lines applies.
    QTest::keyClick(Form.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(Spin("edtStartFrom")->hasFocus());
    EXPECT_EQ(Spin("edtStartFrom")->findChild<QLineEdit*>()->selectedText(), "1");
    QTest::keyClicks(Spin("edtStartFrom"), "20");
    QTest::keyClick(Spin("edtStartFrom"), Qt::Key_Enter);
    EXPECT_EQ(Form->PanelText(1), "From line 20 to line 119");
    Spin("edtShowLines")->setFocus();
    Spin("edtShowLines")->selectAll();
    QTest::keyClicks(Spin("edtShowLines"), "5");
    QTest::keyClick(Spin("edtShowLines"), Qt::Key_Return);
    EXPECT_EQ(MemoLines(), NumberedList("line ", 20, 24));
    // Enter in the more-lines field runs More.
    Spin("edtMoreLines")->setFocus();
    Spin("edtMoreLines")->selectAll();
    QTest::keyClicks(Spin("edtMoreLines"), "2");
    QTest::keyClick(Spin("edtMoreLines"), Qt::Key_Return);
    EXPECT_EQ(MemoLines(), NumberedList("line ", 20, 26));

    // End To Begin has no start line: Ctrl+G goes back to reading from a line.
    LoadType()->setCurrentIndex(1);
    Form->btnApplyClick();
    QTest::keyClick(Form.get(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_FALSE(Form->IsEndToBegin());
    EXPECT_TRUE(Spin("edtStartFrom")->hasFocus());
    EXPECT_FALSE(Spin("edtStartFrom")->isHidden());

    // The editor view's own keys leave Ctrl+G to the window.
    SetWordWrap(false);
    Editor()->setFocus();
    QTest::keyClick(Editor(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(Spin("edtStartFrom")->hasFocus());
}

// Tab and Shift+Tab leave the editor view for the next and previous controls, so the keyboard
// is never caught there; Ctrl+Tab stays in the view.
TEST_F(MainForm, TabLeavesTheEditorView) {
    SetWordWrap(false);
    Open(Write("tab.log", LinesNumbered(1, 20, "line ")));
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    const struct {
        Qt::KeyboardModifiers Modifiers;
        bool Leaves;
    } cases[] = {
        {Qt::NoModifier, true},
        {Qt::ShiftModifier, true},
        {Qt::ControlModifier, false},
        {Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(static_cast<int>(c.Modifiers)));
        Editor()->setFocus();
        ASSERT_TRUE(Editor()->hasFocus());
        const TTextPoint caret = Editor()->Caret();
        QTest::keyClick(Editor(), Qt::Key_Tab, c.Modifiers);
        EXPECT_EQ(Editor()->hasFocus(), !c.Leaves);
        if (c.Leaves) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_TRUE(Form->isAncestorOf(QApplication::focusWidget()));
        }
        EXPECT_EQ(Editor()->Caret(), caret);
        EXPECT_EQ(Editor()->Lines().Count(), 20u);
    }
}

// A copy from the memo of lines it shows cut at 65,536 characters says so in the status bar,
// and where they are copied whole; a copy of whole lines says nothing.
TEST_F(MainForm, MemoCopyOfCutLinesIsNoted) {
    const std::string wide(70000, 'x');
    Open(Write("wide.log", "short 1\n" + wide + "\nshort 3\n" + wide + "\nshort 5\n"));
    ASSERT_EQ(MemoLines().size(), 5u);
    auto* status = Child<QStatusBar>("sbFileInfo");
    const struct {
        std::size_t First, Last; // lines of the selection, 0-based
        std::string Note;
    } cases[] = {
        {0, 0, ""},
        {2, 2, ""},
        {0, 1,
         "The copy holds 1 line cut at 65536 characters; with Word Wrap off, the view "
         "copies them whole"},
        {0, 4,
         "The copy holds 2 lines cut at 65536 characters; with Word Wrap off, the view "
         "copies them whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.First) + ".." + std::to_string(c.Last));
        status->clearMessage();
        QTextCursor cursor(Memo()->document());
        cursor.setPosition(Memo()->LineStart(c.First));
        cursor.setPosition(Memo()->LineStart(c.Last) +
                               static_cast<int>(Memo()->LineText(c.Last).size()),
                           QTextCursor::KeepAnchor);
        Memo()->setTextCursor(cursor);
        QTest::keyClick(Memo(), Qt::Key_C, Qt::ControlModifier);
        QString lines;
        for (std::size_t line = c.First; line <= c.Last; ++line)
            lines += (line > c.First ? "\n" : "") + Memo()->LineText(line);
        EXPECT_EQ(QApplication::clipboard()->text(), lines);
        EXPECT_EQ(status->currentMessage().toStdString(), c.Note);
    }
}

// File > "Recent Files": every file opened, newest first, the last 10, kept for the next run;
// choosing one opens it, and one that is gone is dropped with a note.
TEST_F(MainForm, RecentFiles) {
    auto entries = [](TMainForm& form) {
        auto* menu = form.findChild<QMenu*>("mniRecentFiles");
        EXPECT_NE(menu, nullptr);
        emit form.findChild<QMenu*>("mniFile")->aboutToShow();
        QStringList texts;
        for (QAction* entry : menu->actions())
            texts << entry->text();
        return std::pair(menu, texts);
    };
    EXPECT_TRUE(entries(*Form).second.isEmpty());
    EXPECT_FALSE(entries(*Form).first->menuAction()->isEnabled());

    std::vector<std::string> paths;
    for (int i = 1; i <= 11; ++i)
        paths.push_back(Write("recent-" + std::to_string(i) + "&.log", "line\n"));
    for (const std::string& path : paths)
        Open(path);
    Open(paths[4]); // again: to the front
    auto [menu, texts] = entries(*Form);
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    ASSERT_EQ(texts.size(), 10);
    auto shown = [](const std::string& path) {
        return QString::fromStdString(path).replace("&", "&&");
    };
    EXPECT_EQ(texts[0], "&1 " + shown(paths[4]));
    EXPECT_EQ(texts[1], "&2 " + shown(paths[10]));
    EXPECT_EQ(texts[9], "1&0 " + shown(paths[1]));
    EXPECT_FALSE(texts.join('\n').contains(shown(paths[0]))) << "the oldest was dropped";

    // The next run shows the same list; choosing an entry opens its file.
    TMainForm next;
    WaitForEveryRead(next);
    EXPECT_EQ(entries(next).second, texts);
    entries(next).first->actions()[3]->trigger();
    EXPECT_EQ(next.FileName().toStdString(), paths[8]);
    EXPECT_EQ(entries(next).second[0], "&1 " + shown(paths[8]));

    // A file that is gone is not opened: it is dropped, and the status bar says so.
    std::filesystem::remove(paths[10]);
    QAction* gone = entries(*Form).first->actions()[2];
    ASSERT_EQ(gone->data().toString().toStdString(), paths[10]);
    gone->trigger();
    EXPECT_EQ(Form->FileName().toStdString(), paths[4]) << "the open file stays";
    EXPECT_EQ(Child<QStatusBar>("sbFileInfo")->currentMessage().toStdString(),
              "\"" + paths[10] + "\" is gone; it was taken off Recent Files");
    const QStringList after = entries(*Form).second;
    EXPECT_EQ(after.size(), 9);
    EXPECT_FALSE(after.join('\n').contains(shown(paths[10])));
    EXPECT_NE(ReadFileBytes(Config.File("Quillory/conf.ini")).find("[RecentFiles]"),
              std::string::npos);

    // A path that names a FIFO by now is not opened either: a note, and it is dropped.
    std::filesystem::remove(paths[9]);
    ASSERT_EQ(::mkfifo(paths[9].c_str(), 0600), 0);
    QAction* fifo = entries(*Form).first->actions()[2];
    ASSERT_EQ(fifo->data().toString().toStdString(), paths[9]);
    fifo->trigger();
    EXPECT_EQ(Form->FileName().toStdString(), paths[4]) << "the open file stays";
    EXPECT_EQ(Child<QStatusBar>("sbFileInfo")->currentMessage().toStdString(),
              "\"" + paths[9] +
                  "\" is not a regular file: it is a FIFO; it was taken off Recent Files");
    EXPECT_FALSE(entries(*Form).second.join('\n').contains(shown(paths[9])));
}
