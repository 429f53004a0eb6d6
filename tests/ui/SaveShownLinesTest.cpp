// File > "Save Shown Lines As…" on real widgets: the menu entry, the save dialog answered as a
// user answers it, the lines the filtered view shows written (every line while it is not
// shown), and the open file refused with a message.
#include "ui/USaveShownLines.h"

#include "doc/UDocumentMarks.h"

#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "tests/ui/UMainWindowFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <string>

namespace {

class SaveShownLines : public TMainWindowFixture {
protected:
    // The save dialog answered with this path typed into its name box; the suggested name
    // and each dialog's caption and text are kept.
    void AnswerSaveDialogWith(const std::string& path) {
        OnDialog = [this, path](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                EXPECT_EQ(files->objectName(), "dlgSaveShown");
                auto* name = files->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                Suggested = name->text().toStdString();
                name->setText(QString::fromStdString(path));
                dialog.accept(); // as the Save button does: a file there is asked about first
                return;
            }
            Messages << MessageBoxText(dialog);
            // "Replace it?" is answered yes; a warning is closed.
            if (auto* box = qobject_cast<QMessageBox*>(&dialog);
                box && box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
        };
    }
    // Alt+F, as a user opens the File menu; null when it did not open.
    QMenu* OpenFileMenu() {
        // The keys reach the menu bar of the active window; with no window manager a dialog
        // that closed leaves none active.
        Form->activateWindow();
        if (!QTest::qWaitForWindowActive(Form.get()))
            return nullptr;
        QMenu* file = Child<QMenu>("mniFile");
        QTest::keyClick(Form.get(), Qt::Key_F, Qt::AltModifier);
        return QTest::qWaitFor([file] { return file->isVisible(); }, 5000) ? file : nullptr;
    }
    // The entry chosen from the File menu by its keys.
    void ChooseSaveShownLines() {
        QMenu* file = OpenFileMenu();
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(Action("mniSaveShownLines")->isEnabled());
        QTest::keyClick(file, Qt::Key_S);
    }
    bool WaitSaved() const {
        return QTest::qWaitFor(
            [this] { return Form->statusBar()->currentMessage().startsWith("Saved "); }, 60000);
    }

    std::string Suggested;
    QStringList Messages;
};

// Lines "line N" and " ERROR" on every 7th.
std::string ErrorLog(const TTempDir& dir) {
    std::string text;
    for (int n = 1; n <= 3000; ++n)
        text += "line " + std::to_string(n) + (n % 7 == 0 ? " ERROR" : " INFO") + "\n";
    const std::string path = dir.File("app.log");
    WriteFileBytes(path, text);
    return path;
}

TEST_F(SaveShownLines, SavesTheLinesTheViewShows) {
    const std::string path = ErrorLog(Files);

    Open(path);
    Form->actFindExecute();
    Child<QComboBox>("cbbFindText")->lineEdit()->setText("ERROR");
    Action("actShowMatching")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->Document()->Filter().Scanning(); }, 60000));
    ASSERT_TRUE(Form->IsFilterShown());

    const std::string errors = Files.File("errors.log");
    AnswerSaveDialogWith(errors);
    ChooseSaveShownLines();
    ASSERT_TRUE(WaitSaved()) << Form->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(Suggested, "app-shown.log");
    std::string expected;
    for (int n = 7; n <= 3000; n += 7)
        expected += "line " + std::to_string(n) + " ERROR\n";
    EXPECT_EQ(ReadFileBytes(errors), expected);
    EXPECT_EQ(Form->statusBar()->currentMessage().toStdString(),
              "Saved 428 lines to \"" + errors + "\"");
    EXPECT_TRUE(Messages.isEmpty()) << Messages.join('|').toStdString();

    // Every line again in the view: every line is saved, over the file saved before (asked).
    Action("actFilterLines")->trigger();
    ASSERT_FALSE(Form->IsFilterShown());
    Form->statusBar()->clearMessage();
    ChooseSaveShownLines();
    ASSERT_TRUE(WaitSaved());
    EXPECT_EQ(ReadFileBytes(errors), ReadFileBytes(path));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains("already exists")) << Messages[0].toStdString();

    // No file open: nothing to save.
    Form->actCloseExecute();
    QMenu* file = OpenFileMenu();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(Action("mniSaveShownLines")->isEnabled());
    QTest::keyClick(file, Qt::Key_Escape);
}

// Save Marked Lines: only while there are marks, and then the marked lines, filtered or not.
TEST_F(SaveShownLines, SavesTheMarkedLines) {
    const std::string path = ErrorLog(Files);
    Open(path);
    QMenu* file = OpenFileMenu();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(Action("mniSaveMarkedLines")->isEnabled()) << "no mark yet";
    QTest::keyClick(file, Qt::Key_Escape);
    for (const std::int64_t line : {2999, 14, 5})
        Form->Document()->Marks().Toggle(line);

    const std::string marked = Files.File("marked.log");
    AnswerSaveDialogWith(marked);
    file = OpenFileMenu();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(Action("mniSaveMarkedLines")->isEnabled());
    QTest::keyClick(file, Qt::Key_M);
    ASSERT_TRUE(WaitSaved()) << Form->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(Suggested, "app-marked.log");
    EXPECT_EQ(ReadFileBytes(marked), "line 5 INFO\nline 14 ERROR\nline 2999 INFO\n");
}

TEST_F(SaveShownLines, TheOpenFileIsNotWrittenOver) {
    const std::string path = ErrorLog(Files);
    const std::string text = ReadFileBytes(path);
    Open(path);
    AnswerSaveDialogWith(path);
    ChooseSaveShownLines();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Messages.size() == 2; }, 10000))
        << Messages.join('|').toStdString();
    EXPECT_TRUE(Messages[0].contains("already exists")) << Messages[0].toStdString();
    EXPECT_EQ(Messages[1].toStdString(),
              "Not saved: \"" + path + "\" is the file being read; choose another name");
    EXPECT_EQ(ReadFileBytes(path), text);
}

} // namespace
