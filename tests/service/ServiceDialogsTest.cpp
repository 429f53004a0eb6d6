/*
 * Drives the update notice, the about box and the dialog factory with real clicks, against a test
 * HTTP server that gives the version answer. A test sets that answer, makes a checker with
 * NewStart, installs a TModalWatcher and only then makes the call that shows the dialog, since the
 * watcher's handler does its reading and clicking while that call is still running. Opened
 * addresses collect in FOpened in the order of the clicks. The clock FNow, the settings folder and
 * the server's request count are shared by the steps of a test, so several tests reset them or
 * compare with an earlier value.
 */
#include "service/UAboutBoxDialog.h"
#include "service/UDialogFactory.h"
#include "service/UNotifyUpdateDlg.h"
#include "service/UOpenAddress.h"
#include "service/UProductPages.h"
#include "tests/service/UUpdateCheckFixture.h"
#include "tests/support/UModalWatcher.h"
#include "tests/support/UOpenedAddresses.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A missing label gives a text such as "<no lblLink>", so the comparison fails and names the label
// instead of crashing on a null pointer.
QString Text(const QDialog& dialog, const char* label) {
    const auto* widget = dialog.findChild<QLabel*>(label);
    return widget ? widget->text() : QString("<no %1>").arg(label);
}

// ASSERT leaves only this function: the test is marked as failed, but its handler goes on after
// the click that did not happen.
void Click(QDialog& dialog, const char* name) {
    auto* widget = dialog.findChild<QWidget*>(name);
    ASSERT_NE(widget, nullptr) << name;
    QTest::mouseClick(widget, Qt::LeftButton);
}

/// The update notice's three lines, for comparing in one go.
QStringList NoticeLines(const QDialog& dialog) {
    return {Text(dialog, "lblHeader"), Text(dialog, "lblNotify"), Text(dialog, "lblLink")};
}

class ServiceDialogs : public TUpdateCheckFixture {
protected:
    // One list for the whole test: addresses opened in several rounds of a loop add up and are
    // compared together at the end.
    TOpenedAddresses FOpened;

    // Hides the fixture's version with a status, so a test that needs another status than 200 has
    // to name TUpdateCheckFixture::Answer in full.
    void Answer(const std::string& body) { TUpdateCheckFixture::Answer(200, body); }
    // Taken from the server and not from the environment, so it still names FServer while a test
    // points QUILLORY_SITE_URL elsewhere.
    QString Site(const char* path) const {
        return QString::fromStdString(FServer.BaseUrl()) + path;
    }
    QStringList UpdateLines(const char* version) const {
        return {QString("Updates are available for Quillory, version ") + version,
                "Please download and install latest version from ", Site("/quillory/")};
    }
    /// The check on demand, its link clicked: the captions shown and the notice's lines.
    std::pair<QStringList, QStringList> CheckUpdateClickingTheLink() {
        // A new checker for each call, so a loop over several answers carries nothing over in the
        // checker from one round to the next.
        TUpdateChecker checker = NewStart();
        QStringList lines;
        TModalWatcher watcher([&](QDialog& dialog) {
            // The lines are read before the click, so they are what the user saw when deciding to
            // follow the link.
            lines = NoticeLines(dialog);
            Click(dialog, "lblLink");
        });
        TNotifyUpdateDlg::CheckUpdate(checker);
        return {watcher.Captions, lines};
    }
    QStringList LatestLines() const {
        return {
            "This is the latest version (1.1) of Quillory",
            "You can see update news on this page: ", Site("/update_news.php?product=Quillory")};
    }
};

} // namespace

TEST_F(ServiceDialogs, UpdateNoticeHasItsLayoutNamesAndLook) {
    TUpdateChecker checker = NewStart();
    // Built directly and not shown, which is enough for sizes, fonts and colours and needs no
    // watcher.
    TNotifyUpdateDlg dialog(checker);
    EXPECT_EQ(dialog.objectName(), "NotifyUpdateDlg");
    EXPECT_EQ(dialog.size(), QSize(460, 163));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed dialog border";
    EXPECT_EQ(dialog.palette().color(QPalette::Window), QColor(255, 251, 240)) << "cream";

    const std::pair<const char*, QRect> places[] = {
        {"Bevel1", QRect(8, 8, 441, 89)},
        {"chkNotShow", QRect(200, 103, 165, 21)},
        {"btnClose", QRect(200, 126, 75, 25)},
    };
    for (const auto& [name, rect] : places) {
        const auto* widget = dialog.findChild<QWidget*>(name);
        // The pointer is used in the next line, so a missing control has to end the test here.
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_EQ(widget->geometry(), rect) << name;
    }
    const std::pair<const char*, QPoint> labels[] = {
        {"lblHeader", QPoint(29, 22)}, {"lblNotify", QPoint(29, 44)}, {"lblLink", QPoint(29, 66)}};
    for (const auto& [name, place] : labels) {
        const auto* label = dialog.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        // Only the position is compared: the size of a label may depend on the font that stands
        // in.
        EXPECT_EQ(label->pos(), place) << name;
        EXPECT_EQ(label->font().family(), "Tahoma") << name;
        // Linux has no Tahoma: whatever family stands in, the characters are 13 pixels.
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 13) << name;
    }
    const auto* link = dialog.findChild<QLabel*>("lblLink");
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(dialog.findChild<QLabel*>("lblHeader")->palette().color(QPalette::WindowText),
              QColor(Qt::black));
    EXPECT_EQ(dialog.findChild<QCheckBox*>("chkNotShow")->text(), "Do not remind me again");
    EXPECT_EQ(dialog.findChild<QPushButton*>("btnClose")->text(), "Close");
    // The focus chain also holds widgets that the Tab key passes over, such as plain labels, so
    // the walk skips them until it reaches one that accepts Tab.
    QWidget* afterClose = dialog.findChild<QPushButton*>("btnClose")->nextInFocusChain();
    while (!(afterClose->focusPolicy() & Qt::TabFocus))
        afterClose = afterClose->nextInFocusChain();
    EXPECT_EQ(afterClose->objectName(), "chkNotShow") << "tab order: btnClose, then chkNotShow";
}

TEST_F(ServiceDialogs, CheckUpdateShowsTheNewVersionAndOpensTheProductPage) {
    // The line break at the end must not become part of the version: the notice is expected to
    // show just 1.2.
    Answer("1.2\r\n");
    TUpdateChecker checker = NewStart();
    QStringList lines;
    bool stayedOpen = false;
    QString focus;
    QPoint centreOffset;
    TModalWatcher watcher([&](QDialog& dialog) {
        lines = NoticeLines(dialog);
        // Read before the first click, because clicking can move the focus away from the control
        // that had it at opening.
        focus = dialog.focusWidget() ? dialog.focusWidget()->objectName() : "<none>";
        centreOffset = dialog.frameGeometry().center() -
                       QGuiApplication::primaryScreen()->availableGeometry().center();
        Click(dialog, "lblLink");
        // Read between the two clicks, so it tells the effect of the link from that of the Close
        // button.
        stayedOpen = dialog.isVisible();
        Click(dialog, "btnClose");
        EXPECT_FALSE(dialog.isVisible()) << "Close ends the dialog";
    });
    TNotifyUpdateDlg::CheckUpdate(checker);

    EXPECT_EQ(watcher.Captions, QStringList{"Check Update"});
    EXPECT_EQ(lines, UpdateLines("1.2"));
    EXPECT_EQ(FOpened.Addresses, QStringList{Site("/quillory/")});
    EXPECT_TRUE(stayedOpen) << "opening the link leaves the dialog open";
    EXPECT_EQ(focus, "btnClose");
    // The distances in x and y added together, with some room for window frames and rounding.
    EXPECT_LE(centreOffset.manhattanLength(), 40) << "centred on the screen";
    EXPECT_EQ(RequestCount(), 1u);
}

TEST_F(ServiceDialogs, CheckUpdateWithoutNewerVersionShowsLatestVersionAndNewsPage) {
    // The same version, an older one, text that is no version and an empty answer all lead to the
    // same notice: nothing newer is known.
    for (const char* answer : {"1.1", "1.0", "abc", ""}) {
        Answer(answer);
        const auto [captions, lines] = CheckUpdateClickingTheLink();
        EXPECT_EQ(captions, QStringList{"Check Update"}) << answer;
        EXPECT_EQ(lines, LatestLines()) << answer;
    }
    // One click in each of the four rounds, so the news page is listed four times.
    EXPECT_EQ(FOpened.Addresses, QStringList(4, Site("/update_news.php?product=Quillory")));
}

// A check that got no answer says so and why, with the site it asked, in the same dialog; the
// date of the check is written all the same.
TEST_F(ServiceDialogs, CheckUpdateThatGetsNoAnswerSaysWhyAndNamesTheSite) {
    const std::string refusedSite =
        "http://127.0.0.1:" + std::to_string(TTestHttpServer::UnusedPort());
    const std::pair<std::string, const char*> cases[] = {
        {refusedSite, "Could not check for updates: Connection refused"},
        {FServer.BaseUrl(), "Could not check for updates: HTTP status 503"},
    };
    // The body names a newer version on purpose: with status 503 it must not be believed. The
    // round with the refused site never reaches this answer.
    TUpdateCheckFixture::Answer(503, "1.2");
    for (const auto& [site, header] : cases) {
        SCOPED_TRACE(header);
        // Holds for one round and decides which site the new checker asks.
        const TScopedEnv siteEnv("QUILLORY_SITE_URL", site);
        const auto [captions, lines] = CheckUpdateClickingTheLink();
        EXPECT_EQ(captions, QStringList{"Check Update"});
        EXPECT_EQ(lines, (QStringList{header, "The version check asks the site ",
                                      QString::fromStdString(site)}));
        EXPECT_EQ(ReadConfValue(CheckUpdateDateKey), "20220509");
    }
    // The link of this notice leads to the site that was asked, not to the product page, so the
    // user can try it in a browser.
    EXPECT_EQ(FOpened.Addresses, (QStringList{QString::fromStdString(refusedSite),
                                              QString::fromStdString(FServer.BaseUrl())}));
}

TEST_F(ServiceDialogs, AutomaticCheckShowsUpgradeNotifyOnlyForANewerVersion) {
    const std::pair<const char*, bool> answers[] = {
        {"1.2", true}, {"1.1", false}, {"0.9", false}, {"abc", false}};
    for (const auto& [answer, shown] : answers) {
        std::filesystem::remove_all(FHome.File("Quillory")); // every start a first start
        Answer(answer);
        TUpdateChecker checker = NewStart();
        QStringList lines;
        TModalWatcher watcher([&](QDialog& dialog) { lines = NoticeLines(dialog); });
        // The server counts on through the loop, so the request of this round is the difference.
        const std::size_t before = RequestCount();
        TNotifyUpdateDlg::AutoCheckUpdate(checker);
        EXPECT_EQ(RequestCount() - before, 1u) << answer;
        // For an answer that is not newer no dialog at all may appear, not even one with other
        // text.
        EXPECT_EQ(watcher.Captions, shown ? QStringList{"Upgrade Notify"} : QStringList{})
            << answer;
        if (shown) {
            EXPECT_EQ(lines, UpdateLines(answer));
        }
    }
}

TEST_F(ServiceDialogs, AutomaticCheckWithFailedRequestStaysSilent) {
    const TScopedEnv refused("QUILLORY_SITE_URL",
                             "http://127.0.0.1:" + std::to_string(TTestHttpServer::UnusedPort()));
    TUpdateChecker checker = NewStart();
    // The handler has nothing to do; the watcher is here to list the caption of a dialog that
    // should not have come.
    TModalWatcher watcher([](QDialog&) {});
    TNotifyUpdateDlg::AutoCheckUpdate(checker);
    EXPECT_TRUE(watcher.Captions.isEmpty());
    // Both settings are written although the request failed, so a failed check still counts as the
    // check of that day.
    EXPECT_EQ(ReadConfValue(NotNotifyUpdateKey), "False");
    EXPECT_EQ(ReadConfValue(CheckUpdateDateKey), "20220509");
}

TEST_F(ServiceDialogs, CheckBoxOpensClearedAndWritesMinusOneThenZero) {
    Answer("1.2");
    WriteConfValue(NotNotifyUpdateKey, "-1"); // switched off, yet on demand the box is clear
    TUpdateChecker checker = NewStart();
    std::vector<std::string> stored;
    // Starts as true, so the test fails if the dialog never opened and the handler never set it.
    bool openedTicked = true;
    TModalWatcher watcher([&](QDialog& dialog) {
        openedTicked = dialog.findChild<QCheckBox*>("chkNotShow")->isChecked();
        // Two clicks on the same box: the first ticks it and stores -1, the second clears it and
        // stores 0. Reading the setting right after each click shows that it is saved at once and
        // not when the dialog closes.
        for (int click = 0; click < 2; ++click) {
            Click(dialog, "chkNotShow");
            stored.push_back(ReadConfValue(NotNotifyUpdateKey));
        }
    });
    TNotifyUpdateDlg::CheckUpdate(checker);
    EXPECT_FALSE(openedTicked);
    EXPECT_EQ(stored, (std::vector<std::string>{"-1", "0"}));
    EXPECT_EQ(RequestCount(), 1u) << "the check on demand ignores NotNotifyUpdate";

    // Ticked and cleared again: the automatic check follows the date rule once more.
    FNow = FNow.addDays(2);
    // The clock has moved on by two days, so the date no longer holds the check back, and the
    // stored 0 has to count as switched on: a second request must arrive.
    TUpdateChecker nextStart = NewStart();
    nextStart.AutoCheck();
    EXPECT_EQ(RequestCount(), 2u);
}

TEST_F(ServiceDialogs, CheckBoxThatCannotSaveRaises) {
    BlockConfFolder();
    TUpdateChecker checker = NewStart();
    TNotifyUpdateDlg dialog(checker);
    // Called directly instead of by a click, so the exception reaches EXPECT_THROW without passing
    // through Qt's event handling, which does not support exceptions.
    EXPECT_THROW(dialog.chkNotShowClick(), ESettingsError);
}

TEST_F(ServiceDialogs, AboutBoxShowsProductVersionYearAndOpensTheHomePage) {
    // A plain red icon makes the picture easy to recognise: one pixel in the middle is enough.
    QPixmap red(64, 64);
    red.fill(Qt::red);
    // The window icon belongs to the whole application. It is put back as soon as the dialog is
    // built, so later tests do not see the red one; the dialog has to have taken its picture by
    // then.
    const QIcon oldIcon = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(red));
    FNow = QDateTime(QDate(2031, 12, 31), QTime(23, 0));

    TAboutBoxDialog about([this] { return FNow; });
    QApplication::setWindowIcon(oldIcon);
    EXPECT_EQ(about.objectName(), "AboutBoxDialog");
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(about.size(), QSize(393, 213));
    EXPECT_EQ(QFontInfo(about.font()).pixelSize(), 11);
    EXPECT_EQ(Text(about, "ProductName"), "Quillory (Linux64)");
    EXPECT_EQ(Text(about, "VersionLabel"), "Version 1.1 (Release 2 Build 220509)");
    EXPECT_TRUE(Text(about, "Copyright").contains("2031"))
        << Text(about, "Copyright").toStdString();
    EXPECT_EQ(Text(about, "HyperType"), "HomePage:");
    EXPECT_EQ(Text(about, "HyperLink"), Site("/quillory/"));
    EXPECT_EQ(about.findChild<QFrame*>("Panel1")->geometry(), QRect(8, 8, 376, 161));
    EXPECT_EQ(about.findChild<QWidget*>("OKButton")->geometry(), QRect(160, 180, 75, 25));
    EXPECT_TRUE(about.findChild<QPushButton*>("OKButton")->isDefault());

    const auto* icon = about.findChild<QLabel*>("ProgramIcon");
    EXPECT_EQ(icon->geometry(), QRect(22, 14, 33, 33));
    const QImage shown = icon->pixmap().toImage();
    ASSERT_FALSE(shown.isNull()) << "the application's icon";
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));

    bool stayedOpen = false;
    TModalWatcher watcher([&](QDialog& dialog) {
        Click(dialog, "HyperLink");
        // Following the link must leave the box open; only the OK button ends it, with the result
        // Accepted.
        stayedOpen = dialog.isVisible();
        Click(dialog, "OKButton");
    });
    EXPECT_EQ(about.ShowModal(), QDialog::Accepted);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(FOpened.Addresses, QStringList{Site("/quillory/")});

    // The next showing after New Year's Eve shows the new year.
    FNow = FNow.addSecs(3600 * 2);
    // Two hours after 23:00 on 31 December 2031 it is 01:00 on 1 January 2032. A new box is built
    // because the year is already in the text before a box is shown.
    TAboutBoxDialog nextYear([this] { return FNow; });
    EXPECT_TRUE(Text(nextYear, "Copyright").contains("2032"));
}

TEST_F(ServiceDialogs, HomePageHasTheHttpsDefaultSiteWhenNothingOverridesIt) {
    const TScopedEnv unset("QUILLORY_SITE_URL", "");
    TAboutBoxDialog about;
    // Only the scheme and the end of the path are compared, so the test does not fix the name of
    // the site.
    EXPECT_TRUE(Text(about, "HyperLink").startsWith("https://"))
        << Text(about, "HyperLink").toStdString();
    EXPECT_TRUE(Text(about, "HyperLink").endsWith("/quillory/"));
}

TEST_F(ServiceDialogs, HelpMenuAddressesOpenThroughTheOneOpener) {
    // The support address comes from the environment, so the expected mailto link does not depend
    // on a built-in one.
    const TScopedEnv email("QUILLORY_SUPPORT_EMAIL", "help@example.org");
    OpenAddress(GetHomePageAddress());
    OpenAddress(GetSupportMailAddress());
    EXPECT_EQ(FOpened.Addresses, (QStringList{Site("/quillory/"), "mailto:help@example.org"}));
}

// The factory is what the main window calls; its automatic check uses the process's one
// checker, so this is the only test of the program that runs it.
TEST_F(ServiceDialogs, DialogFactoryRunsBothChecksAndShowsANewAboutBoxEachTime) {
    TDialogFactory factory;
    // A QPointer turns null when its dialog is destroyed, so the list can be examined after the
    // dialogs are gone without touching freed memory.
    std::vector<QPointer<QDialog>> shown;
    QStringList copyrights;
    TModalWatcher watcher([&](QDialog& dialog) {
        shown.emplace_back(&dialog);
        // Told apart by object name: the about box has no btnClose, and clicking a missing control
        // would fail the test.
        if (dialog.objectName() == "AboutBoxDialog")
            copyrights << Text(dialog, "Copyright");
        else
            Click(dialog, "btnClose");
    });

    Answer("1.3");
    factory.AutoCheckUpdate();
    EXPECT_EQ(RequestCount(), 1u);
    EXPECT_EQ(ReadConfValue(NotNotifyUpdateKey), "False");
    // The check on demand asks the server again although the automatic one has just done so.
    factory.CheckUpdate();
    EXPECT_EQ(RequestCount(), 2u);
    factory.ShowAboutBox();
    factory.ShowAboutBox();

    EXPECT_EQ(watcher.Captions, (QStringList{"Upgrade Notify", "Check Update", "About", "About"}));
    // The factory is given no clock, so the year is compared with the real date and not with FNow.
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_EQ(copyrights.size(), 2);
    for (const QString& line : copyrights)
        EXPECT_TRUE(line.contains(year)) << line.toStdString();
    for (const QPointer<QDialog>& dialog : shown)
        EXPECT_TRUE(dialog.isNull()) << "each dialog is freed after it closes";
}
