#pragma once

// The main window on real widgets (offscreen), for tests of what it does with real files.

#include "tests/support/UModalWatcher.h"
#include "tests/support/UTestFiles.h"
#include "tests/support/UTestHttpServer.h"
#include "ui/UMainForm.h"
#include "ui/UMemoView.h"
#include "ui/editor/UEditorView.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// A private settings folder and cache folder, a local site that answers the version check with
/// this copy's own version (so no dialog shows), a folder for files. Modal dialogs are handled by
/// OnDialog (by default left to the watcher, which closes them).
class TMainWindowEnv : public ::testing::Test {
protected:
    TMainWindowEnv()
        : ConfigEnv("XDG_CONFIG_HOME", Config.Path()), CacheEnv("XDG_CACHE_HOME", Cache.Path()),
          SiteEnv("QUILLORY_SITE_URL", Server.BaseUrl()), Watcher([this](QDialog& dialog) {
              if (OnDialog)
                  OnDialog(dialog);
          }) {
        Server.SetResponse({200, "1.1"});
    }

    TTempDir Config;
    TTempDir Files;
    TTempDir Cache; // kept line indexes
    TScopedEnv ConfigEnv;
    TScopedEnv CacheEnv;
    TTestHttpServer Server;
    TScopedEnv SiteEnv;
    std::function<void(QDialog&)> OnDialog;
    TModalWatcher Watcher;
};

/// Makes the window finish every read inside the handler that starts it, as if reads were
/// quick, so that a test sees its result when the handler returns. Tests of reads that go on
/// in the background set their own limit.
inline void WaitForEveryRead(TMainForm& form) {
    form.SetLoadWaitLimit(std::chrono::minutes(10));
}

/// Waits (running the event loop) until done() holds; false after a minute.
inline bool WaitFor(const std::function<bool()>& done) {
    for (int waited = 0; !done(); waited += 10) {
        if (waited > 60000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

/// The same with a window made and shown for each test.
class TMainWindowFixture : public TMainWindowEnv {
protected:
    void SetUp() override { NewForm(); }

    /// A new window in the place of the one there is (which goes without closing).
    void NewForm() {
        Form.reset();
        Form = std::make_unique<TMainForm>();
        WaitForEveryRead(*Form);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    template <typename T> T* Child(const char* name) const {
        T* child = Form->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QAction* Action(const char* name) const { return Child<QAction>(name); }
    TEditorView* Editor() const { return Child<TEditorView>("edtView"); }
    TMemoView* Memo() const { return Child<TMemoView>("memView"); }
    /// The memo's lines, as it shows them.
    std::vector<std::string> MemoLines() const {
        std::vector<std::string> lines;
        for (std::size_t line = 0; line < Memo()->Lines().Count(); ++line)
            lines.push_back(Memo()->LineText(line).toStdString());
        return lines;
    }

    /// Opens the file as if chosen in the open dialog.
    void Open(const std::string& path) {
        Form->SetOpenFileChooser([path](QWidget*) { return QString::fromStdString(path); });
        Form->actOpenExecute();
    }

    /// The Go to Time dialog open now (one closed before may wait for its deletion).
    QDialog* TimeDialog() const {
        for (QDialog* dialog : Form->findChildren<QDialog*>("dlgGoToTime"))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
    /// Ctrl+T from the view that has the keys, the time typed, Enter.
    void GoToTime(const QString& typed) {
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        QWidget* view = Editor()->isHidden() ? static_cast<QWidget*>(Memo()) : Editor();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([this] { return TimeDialog() != nullptr; }));
        auto* field = TimeDialog()->findChild<QLineEdit*>("edtTime");
        ASSERT_NE(field, nullptr);
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
    }

    /// Closes every open file, as Close File does for each tab.
    void CloseAllFiles() {
        while (Form->TabCount() > 0)
            Form->actCloseExecute();
    }

    std::unique_ptr<TMainForm> Form;
};
