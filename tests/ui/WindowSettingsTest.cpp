// What the main window remembers between runs (section "Window" of conf.ini) and how every
// action is reached from the keyboard: real windows, a real settings file in a private folder.
#include "ui/UWindowSettings.h"

#include "service/USettingsStore.h"
#include "tests/support/UTestFiles.h"
#include "tests/ui/UMainWindowFixture.h"
#include "ui/UFocusRing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// Both parsers answer with an optional: a text outside the accepted form gives nullopt rather than
// a guessed value, which lets a caller tell "0" from a text that says nothing.
TEST(WindowSettings, ValuesOnlyFromTheirOwnTexts) {
    EXPECT_EQ(TWindowSettings::ParseBool("1"), true);
    EXPECT_EQ(TWindowSettings::ParseBool("0"), false);
    // The last text has a leading space: it is refused too, so ParseBool compares the text as it
    // stands, without trimming.
    for (const char* text : {"", "true", "yes", "2", " 1"})
        EXPECT_EQ(TWindowSettings::ParseBool(text), std::nullopt) << text;

    // The left edge is negative on purpose: a position may be below zero, as on a screen left of
    // the main one, while the size below may be neither zero, negative nor huge.
    const QRect rect(-20, 30, 800, 600);
    EXPECT_EQ(TWindowSettings::ParseRect(TWindowSettings::RectText(rect)), rect);
    for (const char* text :
         {"", "1,2,3", "1,2,3,4,5", "a,b,c,d", "0,0,0,600", "0,0,800,-1", "0,0,800,9999999"})
        EXPECT_EQ(TWindowSettings::ParseRect(text), std::nullopt) << text;
}

class RememberedSettings : public TMainWindowFixture {
protected:
    std::string ConfText() const { return ReadFileBytes(GetConfFileName()); }
};

TEST_F(RememberedSettings, ChoicesAndPlaceComeBackInTheNextRun) {
    const std::string path = Files.File("app.log");
    WriteFileBytes(path, "one\ntwo\n");
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(1);
    Child<QComboBox>("cbbBufferSize")->setCurrentIndex(2);
    // Both actions toggle, so the result depends on the starting state: word wrap starts on and
    // goes off, following starts off and goes on.
    Action("mniWordWrap")->trigger();
    Action("actFollow")->trigger();
    Form->setGeometry(QRect(40, 50, 700, 480));
    Open(path);
    // Taken from the window, not from the rectangle asked for, since the window system may adjust
    // it. It must be read here, because NewForm destroys this window.
    const QRect geometry = Form->normalGeometry();
    // NewForm drops the old window without closing it, so a run that should end as it does for a
    // user needs this close first.
    Form->close();

    NewForm();
    EXPECT_EQ(Child<QComboBox>("cbbLoadType")->currentText(), "End To Begin");
    EXPECT_EQ(Child<QComboBox>("cbbBufferSize")->currentText(), "100M");
    EXPECT_FALSE(Action("mniWordWrap")->isChecked());
    EXPECT_TRUE(Form->IsFollowing());
    EXPECT_EQ(Form->normalGeometry(), geometry);
    EXPECT_EQ(Form->LastFolder().toStdString(), Files.Path());

    // The open dialog starts in that folder.
    QString startFolder;
    // The dialog is modal: actOpenExecute returns only once it is dismissed, so the handler notes
    // the folder and then rejects, choosing no file. If no file dialog comes up, startFolder stays
    // empty and the comparison fails.
    OnDialog = [&startFolder](QDialog& dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(&dialog))
            startFolder = files->directory().absolutePath();
        dialog.reject();
    };
    // The fixture's Open installs a chooser that returns a path without any dialog; this test
    // needs the real one.
    Form->SetOpenFileChooser(TMainForm::RunOpenDialog);
    Form->actOpenExecute();
    EXPECT_EQ(startFolder.toStdString(), Files.Path());

    // Back to the defaults: remembered as well.
    Child<QComboBox>("cbbLoadType")->setCurrentIndex(0);
    // These toggles lead back to the defaults only because the new window took over the remembered
    // states: wrap goes from off to on, following from on to off.
    Action("mniWordWrap")->trigger();
    Action("actFollow")->trigger();
    Form->close();
    NewForm();
    EXPECT_EQ(Child<QComboBox>("cbbLoadType")->currentText(), "Begin To End");
    EXPECT_TRUE(Action("mniWordWrap")->isChecked());
    EXPECT_FALSE(Form->IsFollowing());
}

// Everything else in the file stays as it was: other sections, unknown keys, comments,
// spacing.
TEST_F(RememberedSettings, OtherKeysAndSectionsKeptByteForByte) {
    const std::string before = "; kept as written\n"
                               "[App]\n"
                               "NotNotifyUpdate=-1\n"
                               "\n"
                               "[Window]\n"
                               "LoadType=End To Begin\n"
                               "Colour = blue  \n"
                               "\n"
                               "[RecentFiles]\n"
                               "File1=/var/log/a b.log\n";
    WriteFileBytes(GetConfFileName(), before);
    // SetUp made its window before this text was written, so another one is needed to read it.
    NewForm();
    EXPECT_EQ(Child<QComboBox>("cbbLoadType")->currentText(), "End To Begin");
    Action("mniWordWrap")->trigger();
    Form->close();

    const std::string after = ConfText();
    // Each line of before, in order, still there; the new values in section "Window".
    std::istringstream lines(before);
    // Each search starts where the previous match ended, so lines that are all present but in
    // another order fail as well.
    std::size_t at = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t found = after.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "lost: " << line << "\nin:\n" << after;
        at = found + line.size();
    }
    EXPECT_EQ(ReadConfValue("Window", "WordWrap"), "0");
    // The value is read without the spaces around it, although the file keeps "Colour = blue  " as
    // written.
    EXPECT_EQ(ReadConfValue("Window", "Colour"), "blue");
    // A new key has to go into its own section, not to the end of the file, where it would belong
    // to "RecentFiles". If it is missing, find gives npos, the largest value, and this fails too.
    EXPECT_LT(after.find("WordWrap=0"), after.find("[RecentFiles]"));
    EXPECT_TRUE(after.ends_with("[RecentFiles]\nFile1=/var/log/a b.log\n")) << after;
}

// Values that are not the program's own are passed over: the window starts with its defaults.
TEST_F(RememberedSettings, ValuesThatCannotBeReadLeaveTheDefaults) {
    WriteFileBytes(GetConfFileName(), "[App]\nNotNotifyUpdate=-1\n"
                                      "[Window]\nLoadType=Sideways\nBufferSize=7M\n"
                                      "WordWrap=maybe\nFollowFile=yes\nGeometry=1,2,x,4\n"
                                      "LastFolder=\n");
    NewForm();
    EXPECT_EQ(Child<QComboBox>("cbbLoadType")->currentIndex(), 0);
    EXPECT_EQ(Child<QComboBox>("cbbBufferSize")->currentIndex(), 0);
    EXPECT_TRUE(Action("mniWordWrap")->isChecked());
    EXPECT_FALSE(Form->IsFollowing());
    // 952 is the width a window has when no geometry is taken from the file.
    EXPECT_EQ(Form->width(), 952);
    EXPECT_TRUE(Form->LastFolder().isEmpty());

    // A place on no screen is not taken either.
    WriteFileBytes(GetConfFileName(), "[App]\nNotNotifyUpdate=-1\n"
                                      "[Window]\nGeometry=-90000,-90000,500,400\n");
    // The size 500 by 400 is usable by itself, so a width of 952 shows that the whole rectangle
    // was dropped, not just moved onto a screen.
    NewForm();
    EXPECT_EQ(Form->width(), 952);
}

// --- the keyboard ------------------------------------------------------------------------------

class Keyboard : public TMainWindowFixture {};

TEST_F(Keyboard, ShortcutsCloseQuitAndWrap) {
    const std::string path = Files.File("a.txt");
    WriteFileBytes(path, "a\nb\n");
    Open(path);
    ASSERT_TRUE(Form->IsFileOpen());
    const bool wrap = Action("mniWordWrap")->isChecked();
    QTest::keyClick(Form.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(Action("mniWordWrap")->isChecked(), wrap);
    QTest::keyClick(Form.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(Form->IsFileOpen());
    QTest::keyClick(Form.get(), Qt::Key_Q, Qt::ControlModifier);
    // Closing only hides the window here; the fixture still owns it, so it can be asked.
    EXPECT_FALSE(Form->isVisible());
}

// Each menu and each of its entries has an access key of its own, so that Alt and two letters
// reach any of them.
TEST_F(Keyboard, MenusAndEntriesHaveDistinctAccessKeys) {
    // Gives the letter after the first ampersand in lower case, so "&File" and "&file" would both
    // give 'f' and count as a clash. Without a letter to give, the result is a null QChar.
    auto accessKey = [](const QString& text) {
        const qsizetype at = text.indexOf('&');
        return at >= 0 && at + 1 < text.size() ? text[at + 1].toLower() : QChar();
    };
    std::vector<QChar> menuKeys;
    for (QAction* menuAction : Child<QMenuBar>("mmMain")->actions()) {
        const QChar key = accessKey(menuAction->text());
        EXPECT_FALSE(key.isNull()) << menuAction->text().toStdString();
        EXPECT_EQ(std::count(menuKeys.begin(), menuKeys.end(), key), 0);
        menuKeys.push_back(key);
        // Starts empty for each menu: entries compete only with those of the same menu, while
        // menuKeys spans the whole bar.
        std::vector<QChar> entryKeys;
        // Relies on every action of the bar having a menu; one without would be a null pointer
        // here.
        for (QAction* entry : menuAction->menu()->actions()) {
            if (entry->isSeparator())
                continue;
            const QChar entryKey = accessKey(entry->text());
            EXPECT_FALSE(entryKey.isNull()) << entry->text().toStdString();
            EXPECT_EQ(std::count(entryKeys.begin(), entryKeys.end(), entryKey), 0)
                << entry->text().toStdString();
            entryKeys.push_back(entryKey);
        }
    }
}

// A control that shows no focus of its own (tool buttons, check boxes) has a ring of the
// highlight colour just outside its edge while it has the focus, a view a bar down its text
// area's right edge; the mark goes with the focus and covers nothing of the control.
TEST_F(Keyboard, TheFocusHasAVisibleRing) {
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    const QColor ring = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    // Pixels of the ring's colour all round the control next to its edge, as far as the window
    // reaches; and few of them on the control's own edge.
    auto ringed = [&](QWidget* control) {
        QTest::qWait(0);
        const QImage shot = Form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect inner(control->mapTo(Form.get(), QPoint(0, 0)), control->size());
        auto allRing = [&](const QRect& rect) {
            int onRing = 0;
            int all = 0;
            auto count = [&](int x, int y) {
                if (!shot.rect().contains(x, y))
                    return; // cut by the window's edge
                ++all;
                onRing += shot.pixel(x, y) == ring.rgb();
            };
            for (int x = rect.left(); x <= rect.right(); ++x) {
                count(x, rect.top());
                count(x, rect.bottom());
            }
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                count(rect.left(), y);
                count(rect.right(), y);
            }
            return std::pair{onRing, all};
        };
        const auto [around, aroundAll] = allRing(inner.adjusted(-1, -1, 1, 1));
        const auto [onEdge, edgeAll] = allRing(inner);
        EXPECT_LT(onEdge, edgeAll / 4) << control->objectName().toStdString();
        return around == aroundAll;
    };
    auto* openButton = Child<QToolButton>("tbOpenFile");
    auto* followButton = Child<QToolButton>("tbFollow");
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    EXPECT_FALSE(ringed(openButton));
    // Tab reaches the tool buttons.
    openButton->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringed(openButton));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), followButton);
    EXPECT_TRUE(ringed(followButton));
    EXPECT_FALSE(ringed(openButton));

    // A check box of the find bar; a spin edit shows the focus in its own frame.
    const std::string path = Files.File("a.txt");
    WriteFileBytes(path, "a\nb\n");
    Open(path);
    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier);
    auto* matchCase = Child<QWidget>("chkMatchCase");
    matchCase->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(ringed(matchCase));
    EXPECT_FALSE(ringed(followButton));
    // A view, which fills its panel: a bar down the right edge of its text area.
    auto barred = [&](QAbstractScrollArea* view) {
        QTest::qWait(0);
        const QImage shot = Form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect text(view->viewport()->mapTo(Form.get(), QPoint(0, 0)),
                         view->viewport()->size());
        int onBar = 0;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.right() + 1 - TFocusRing::RingWidth; x <= text.right(); ++x)
                onBar += shot.pixel(x, y) == ring.rgb();
        return onBar == TFocusRing::RingWidth * text.height();
    };
    for (const char* name : {"edtView", "memView"}) {
        SCOPED_TRACE(name);
        Action("mniWordWrap")->trigger();
        auto* view = Child<QAbstractScrollArea>(name);
        ASSERT_FALSE(view->isHidden());
        view->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(barred(view));
        EXPECT_FALSE(ringed(matchCase));
        matchCase->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(barred(view));
    }
    QTest::keyClick(Form.get(), Qt::Key_G, Qt::ControlModifier); // to "Form Line"
    auto* startFrom = Child<QWidget>("edtStartFrom");
    ASSERT_TRUE(startFrom->isAncestorOf(QApplication::focusWidget()));
    EXPECT_FALSE(ringed(startFrom));
    EXPECT_FALSE(ringed(matchCase));
}

// F6 and Shift+F6 (View > Next Pane, Previous Pane) move the focus round the view, the find bar
// and the results pane, those shown.
TEST_F(Keyboard, F6MovesTheFocusBetweenViewFindBarAndResults) {
    const std::string path = Files.File("a.txt");
    WriteFileBytes(path, "one needle\ntwo\nthree needle\n");
    Open(path);
    Action("mniWordWrap")->trigger(); // the editor view
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    auto* view = Child<QWidget>("edtView");
    auto* field = Child<QComboBox>("cbbFindText");
    auto* list = Child<QListView>("lstResults");
    auto press = [](Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, modifiers);
        return QApplication::focusWidget();
    };
    // Only the view is shown: F6 goes to it from the top panel, and stays.
    Child<QWidget>("btnApply")->setFocus();
    EXPECT_EQ(press(), view);
    EXPECT_EQ(press(), view);

    QTest::keyClick(Form.get(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(field->lineEdit(), "needle");
    Action("actFindAll")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->model()->rowCount() == 2; }, 60000));
    view->setFocus();
    EXPECT_EQ(press(), field);
    EXPECT_EQ(press(), list);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(press(), view);
    EXPECT_EQ(press(Qt::ShiftModifier), list);
    EXPECT_EQ(press(Qt::ShiftModifier), field);

    // The menu shows the keys.
    auto* menu = Child<QMenu>("mniView");
    QStringList entries;
    for (QAction* entry : menu->actions())
        if (!entry->shortcut().isEmpty())
            entries << entry->text() + " " + entry->shortcut().toString();
    EXPECT_TRUE(entries.contains("Ne&xt Pane F6")) << entries.join(", ").toStdString();
    EXPECT_TRUE(entries.contains("Pre&vious Pane Shift+F6")) << entries.join(", ").toStdString();
}

// As a user does: Alt+V opens the View menu, F chooses "Follow File".
TEST_F(Keyboard, AltAndALetterRunAMenuEntry) {
    QTest::keyClick(Form.get(), Qt::Key_V, Qt::AltModifier);
    auto* view = Child<QMenu>("mniView");
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }, 2000));
    // Sent to the menu, not the window, and only once it is visible, since the open popup is what
    // takes the letter.
    QTest::keyClick(view, Qt::Key_F);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Form->IsFollowing(); }, 2000));
}

} // namespace
