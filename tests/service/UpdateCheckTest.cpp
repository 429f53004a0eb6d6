/*
 * Drives the update checker from the settings file through a real HTTP request to a local server
 * and back to the saved date. A test sets the clock and the server's answer, makes a checker with
 * NewStart, calls AutoCheck or RunCheck, and looks at the checker's state, the count of requests
 * and the file. AutoCheck asks only when a check is due and not switched off, and it logs settings
 * errors; RunCheck asks regardless and lets them through. Checkers in one test share the settings
 * file, so an earlier check decides whether a later one is due.
 */
#include "diag/UDebugHelper.h"
#include "service/UHttpClient.h"
#include "service/UVersionNumber.h"
#include "tests/service/UUpdateCheckFixture.h"

#include <QLocale>
#include <chrono>
#include <clocale>
#include <set>

namespace {

class UpdateCheck : public TUpdateCheckFixture {};

// The request carries the long version 1.1.2.220509, while answers are compared with the short
// "1.1" that CurrentVersion returns. The username is empty, so a space follows its '=' directly.
const std::string ExpectedRequestLine =
    "GET /versioncheck.php?product=Quillory&os=Linux64&version=1.1.2.220509&username= "
    "HTTP/1.1\r\n";

bool MemoryLogHas(const std::string& a, const std::string& b) {
    for (const std::string& line : TDebugHelper::Appender().Lines())
        if (line.find(a) != std::string::npos && line.find(b) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(VersionNumber, ComparesGroupByGroupAsWholeNumbers) {
    // Missing groups count as zero, so "1.1.0" is not newer than "1.1", and "1.10" beats "1.9"
    // because 10 is more than 9. The long digit strings do not fit into 64 bits; cut off or
    // wrapped around, they could give the wrong order. A malformed candidate is not newer, even
    // "1.2a", whose beginning would be.
    struct TCase {
        const char* Candidate;
        const char* Current;
        bool Newer;
    };
    // clang-format off
    const TCase cases[] = {
        {"1.2", "1.1", true},       {"1.10", "1.9", true},   {"1.10", "1.1", true},
        {"2", "1.1", true},         {"1.1.1", "1.1", true},  {"1.1", "1.1", false},
        {"1.1.0", "1.1", false},    {"1.01", "1.1", false},  {"1.0", "1.1", false},
        {"0.9", "1.1", false},      {"0", "1.1", false},     {"1.9", "1.10", false},
        {"abc", "1.1", false},      {"", "1.1", false},      {"1.2a", "1.1", false},
        {"1..2", "1.1", false},     {"1.2.", "1.1", false},  {".2", "1.1", false},
        {"-2", "1.1", false},       {"+2", "1.1", false},    {"1,2", "1.1", false},
        {" 1.2", "1.1", false},     {"99999999999999999999999.0", "1.1", true},
        {"1.99999999999999999999", "2.0", false},
    };
    // clang-format on
    for (const TCase& c : cases)
        EXPECT_EQ(IsNewerVersion(c.Candidate, c.Current), c.Newer)
            << c.Candidate << " vs " << c.Current;
}

// A locale with a decimal comma must not change how "1.2" reads.
TEST_F(UpdateCheck, AnswerIsReadTheSameInEveryLocale) {
    const QLocale oldLocale;
    // The name is copied, since a later setlocale call may overwrite the text behind the returned
    // pointer.
    const std::string oldCLocale = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Where this locale is not installed, setlocale returns null and changes nothing. The test
    // then still covers the default QLocale, and the failure message tells the two cases apart.
    const bool haveGerman = std::setlocale(LC_ALL, "de_DE.utf8") != nullptr;
    Answer(200, "1.2");
    TUpdateChecker checker = NewStart();
    checker.RunCheck();
    std::setlocale(LC_ALL, oldCLocale.c_str());
    QLocale::setDefault(oldLocale);

    EXPECT_TRUE(checker.UpdateAvailable()) << "German C locale active: " << haveGerman;
    EXPECT_EQ(checker.LatestVersion(), "1.2");
}

TEST_F(UpdateCheck, RequestHasTheExactLineAndUserAgentAndNothingOfOurOwnElse) {
    Answer(200, "1.1");
    NewStart().RunCheck();
    const std::vector<TRecordedRequest> requests = FServer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Raw.substr(0, ExpectedRequestLine.size()), ExpectedRequestLine);
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/5.0 (compatible; fpweb)");
    // Besides the User-Agent only what the HTTP client adds by itself.
    const std::set<std::string> clientHeaders = {"host", "user-agent", "connection",
                                                 "accept-encoding", "accept-language"};
    for (const auto& [name, value] : requests[0].Headers)
        EXPECT_TRUE(clientHeaders.count(name)) << name << ": " << value;
}

TEST_F(UpdateCheck, QueryValuesArePercentEncodedOnTheWire) {
    EXPECT_EQ(BuildVersionCheckAddress(""),
              FServer.BaseUrl() +
                  "/versioncheck.php?product=Quillory&os=Linux64&version=1.1.2.220509&username=");
    Answer(200, "1.1");
    // Checked at the server, since a client that encoded or decoded the address once more would
    // not show in the string above. Each UTF-8 byte is encoded by itself, a space becomes %20, and
    // '&' becomes %26, as a bare one would end the username there.
    DownloadText(BuildVersionCheckAddress("Zo\xC3\xAB & Co/?=%#+"));
    ASSERT_EQ(RequestCount(), 1u);
    EXPECT_EQ(FServer.Requests()[0].Target,
              "/versioncheck.php?product=Quillory&os=Linux64&version=1.1.2.220509"
              "&username=Zo%C3%AB%20%26%20Co%2F%3F%3D%25%23%2B");
}

TEST_F(UpdateCheck, DownloadTextAcceptsStatus200Only) {
    // The length is given because the text holds a zero byte, where the constructor without a
    // length would stop. DownloadText returns the 9 bytes untrimmed; trimming is left to the
    // checker.
    Answer(200, std::string(" body\r\n\0\xFF", 9));
    EXPECT_EQ(DownloadText(FServer.BaseUrl() + "/x"), std::string(" body\r\n\0\xFF", 9));

    Answer(404, "1.2");
    try {
        DownloadText(FServer.BaseUrl() + "/missing");
        ADD_FAILURE() << "a 404 answer must raise";
    } catch (const EHttpError& error) {
        EXPECT_NE(std::string(error.what()).find("404"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find(FServer.BaseUrl() + "/missing"), std::string::npos)
            << error.what();
    }
}

TEST_F(UpdateCheck, AnswersAreTrimmedAndOnlyNewerVersionsAreUpdates) {
    // After a status other than 200, LatestVersion stays at the running version, whereas an
    // unusable answer such as "abc" is kept as the latest one.
    struct TCase {
        int Status;
        std::string Body;
        bool Update;
        std::string Latest;
    };
    // clang-format off
    const TCase cases[] = {
        {200, "1.2", true, "1.2"},   {200, " 1.2\r\n", true, "1.2"},
        {200, "1.1", false, "1.1"},  {200, "1.10", true, "1.10"},
        {200, "1.0", false, "1.0"},  {200, "0", false, "0"},
        {200, "abc", false, "abc"},  {200, "", false, ""},
        {200, "\t\x01 2.0 \n", true, "2.0"},
        {404, "1.2", false, "1.1"},  {500, "1.2", false, "1.1"},
    };
    // clang-format on
    int day = 1;
    // Each row gets a date of its own; with one date for all, a row that saved nothing would still
    // find the date of the row before.
    for (const TCase& c : cases) {
        FNow = QDateTime(QDate(2023, 1, day++), QTime(12, 0));
        Answer(c.Status, c.Body);
        TUpdateChecker checker = NewStart();
        checker.RunCheck();
        const std::string name = std::to_string(c.Status) + " \"" + c.Body + "\"";
        EXPECT_EQ(checker.UpdateAvailable(), c.Update) << name;
        EXPECT_EQ(checker.LatestVersion(), c.Latest) << name;
        EXPECT_EQ(checker.CurrentVersion(), "1.1") << name;
        EXPECT_EQ(ReadConfValue(CheckUpdateDateKey), FNow.date().toString("yyyyMMdd").toStdString())
            << name << ": the date is saved after every check";
    }
    EXPECT_EQ(RequestCount(), std::size(cases));
}

TEST_F(UpdateCheck, RefusedConnectionCountsAsNoUpdateAndSavesTheDate) {
    const TScopedEnv refused("QUILLORY_SITE_URL",
                             "http://127.0.0.1:" + std::to_string(TTestHttpServer::UnusedPort()));
    TUpdateChecker checker = NewStart();
    checker.RunCheck();
    EXPECT_FALSE(checker.UpdateAvailable());
    EXPECT_EQ(checker.LatestVersion(), "1.1");
    EXPECT_EQ(checker.CheckError(), "Connection refused");
    EXPECT_EQ(ReadConfValue(CheckUpdateDateKey), "20220509");
    // The reason is the last check's: an answered one clears it.
    const TScopedEnv answered("QUILLORY_SITE_URL", FServer.BaseUrl());
    // The same checker now reaches the other server, so the address is read from the environment
    // again for this check, not kept from the checker's creation.
    Answer(200, "1.1");
    checker.RunCheck();
    EXPECT_EQ(checker.CheckError(), "");
}

// The product's total time-out (10 s) bounds a server that accepts and never answers.
TEST_F(UpdateCheck, ServerThatNeverAnswersEndsAfterTheTotalTimeout) {
    TScriptedResponse silent;
    silent.NeverAnswer = true;
    FServer.SetResponse(silent);
    TUpdateChecker checker = NewStart();
    const auto start = std::chrono::steady_clock::now();
    checker.AutoCheck();
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(RequestCount(), 1u);
    // With 10 s this allows 9.5 to 20 s. The lower bound shows that the time-out ended the request
    // and not an early error; the upper one leaves room for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(HttpTotalTimeoutMs - 500));
    EXPECT_LT(took, std::chrono::milliseconds(HttpTotalTimeoutMs + 10000));
    EXPECT_FALSE(checker.UpdateAvailable());
    EXPECT_EQ(checker.LatestVersion(), "1.1");
    EXPECT_EQ(ConfText(), "[App]\nNotNotifyUpdate=False\nCheckUpdateDate=20220509\n");
}

TEST_F(UpdateCheck, ChecksOnFirstStartThenOnceADayFromJustAfterMidnight) {
    Answer(200, "1.1");
    struct TStart {
        QDateTime Now;
        bool Requests;
    };
    // clang-format off
    const TStart starts[] = {
        {QDateTime(QDate(2022, 5, 9), QTime(10, 0)), true},          // first start
        {QDateTime(QDate(2022, 5, 9), QTime(23, 59, 59)), false},    // same day
        {QDateTime(QDate(2022, 5, 10), QTime(0, 0, 0)), false},      // exactly one day
        {QDateTime(QDate(2022, 5, 10), QTime(0, 0, 0, 1)), true},    // just after midnight
        {QDateTime(QDate(2022, 5, 10), QTime(18, 0)), false},        // same day again
        {QDateTime(QDate(2022, 6, 30), QTime(8, 0)), true},          // weeks later
    };
    // clang-format on
    std::size_t expected = 0;
    // The rows build on each other through the saved date. 20220509 stands for midnight of that
    // day: at 00:00:00.000 on the 10th exactly 24 hours have passed and no check is due, one
    // millisecond later it is. That check saves 20220510, so nothing is asked at 18:00.
    for (const TStart& start : starts) {
        FNow = start.Now;
        TUpdateChecker checker = NewStart();
        checker.AutoCheck();
        expected += start.Requests ? 1 : 0;
        EXPECT_EQ(RequestCount(), expected) << start.Now.toString().toStdString();
        EXPECT_EQ(checker.FirstRun(), &start == &starts[0]);
        if (&start == &starts[0]) { // the settings of a first start, in the order written
            EXPECT_EQ(ConfText(), "[App]\nNotNotifyUpdate=False\nCheckUpdateDate=20220509\n");
        }
    }
    EXPECT_EQ(ReadConfValue(CheckUpdateDateKey), "20220630");
}

TEST_F(UpdateCheck, NotNotifyUpdateSwitchesOnlyTheAutomaticCheckOff) {
    Answer(200, "1.2");
    // clang-format off
    const std::pair<const char*, bool> values[] = {
        {"-1", true},   {"True", true},   {"1", true},     {"TRUE", true},  {"2", true},
        {"0.5", true},  {"0", false},     {"False", false}, {"false", false}, {"0.0", false},
        {"abc", false}, {"yes", false},
    };
    // clang-format on
    for (const auto& [value, switchedOff] : values) {
        // The old date makes a check due in each round, so the switch alone decides. Numbers other
        // than zero, "True" and "TRUE" switch the check off; other words, even "yes", leave it on.
        WriteConf(std::string("[App]\nNotNotifyUpdate=") + value + "\nCheckUpdateDate=20000101\n");
        const std::size_t before = RequestCount();
        TUpdateChecker checker = NewStart();
        checker.AutoCheck();
        EXPECT_EQ(checker.NotNotify(), switchedOff) << value;
        EXPECT_EQ(RequestCount() - before, switchedOff ? 0u : 1u) << value;
        EXPECT_FALSE(checker.FirstRun()) << value;

        checker.RunCheck(); // on demand: always asks
        EXPECT_EQ(RequestCount() - before, switchedOff ? 1u : 2u) << value;
        EXPECT_EQ(ReadConfValue(NotNotifyUpdateKey), value) << "the check never rewrites it";
    }
}

// An empty date is what a first start leaves when it is interrupted during its request: were
// it not due, no start would ever check again.
TEST_F(UpdateCheck, DateThatIsNotAValidYyyymmddMakesTheCheckDue) {
    // The clock stands at 9 May, 10:00. Midnight of the 10th is 14 hours ahead and not due, but
    // that of the 11th is 38 hours ahead and due, so a date more than a day in the future does not
    // hold the check back.
    Answer(200, "1.1");
    // clang-format off
    const std::pair<const char*, bool> dates[] = {
        {"", true},           {"20220509", false},  {"20220510", false}, {"20220508", true},
        {"20220507", true},   {"20220511", true},   {"2022-5-9", true},  {"20221350", true},
        {"20230229", true},   {"2022050", true},    {"202205091", true}, {"abcdefgh", true},
        {"00000101", true},   {"2022 509", true},
    };
    // clang-format on
    for (const auto& [date, due] : dates) {
        WriteConf(std::string("[App]\nNotNotifyUpdate=False\nCheckUpdateDate=") + date + "\n");
        TUpdateChecker checker = NewStart();
        // Asked before AutoCheck, which saves today's date and so ends the due state.
        EXPECT_EQ(checker.IsCheckDue(), due) << '"' << date << '"';
        const std::size_t before = RequestCount();
        checker.AutoCheck();
        EXPECT_EQ(RequestCount() - before, due ? 1u : 0u) << '"' << date << '"';
    }
}

// The automatic check runs while the main window is created; a settings file it cannot use
// is noted in the memory log and the start goes on. On demand, the error reaches the caller.
TEST_F(UpdateCheck, SettingsThatCannotBeWrittenAreLoggedByTheAutomaticCheckOnly) {
    Answer(200, "1.2");
    // Reading still gives empty values in this state, so the checker takes it for a first start,
    // asks the server and then fails to save.
    BlockConfFolder();
    TDebugHelper::ClearLog();

    TUpdateChecker checker = NewStart();
    EXPECT_NO_THROW(checker.AutoCheck());
    EXPECT_EQ(RequestCount(), 1u);
    EXPECT_TRUE(checker.FirstRun());
    EXPECT_TRUE(checker.UpdateAvailable());
    EXPECT_TRUE(MemoryLogHas("[warn]", NotNotifyUpdateKey));
    EXPECT_TRUE(MemoryLogHas(CheckUpdateDateKey, GetConfFileName()));

    // The date is saved after the request, so the error comes when the server has already been
    // asked, and the count rises to 2.
    EXPECT_THROW(checker.RunCheck(), ESettingsError);
    EXPECT_EQ(RequestCount(), 2u);
}

TEST_F(UpdateCheck, SettingsThatCannotBeReadCountAsAFirstStartOfTheAutomaticCheck) {
    Answer(200, "1.1");
    // A folder in the file's place makes reading fail as well. AutoCheck logs that and asks
    // anyway, while IsCheckDue passes the error on.
    std::filesystem::create_directories(GetConfFileName()); // a folder named conf.ini
    TDebugHelper::ClearLog();

    TUpdateChecker checker = NewStart();
    EXPECT_NO_THROW(checker.AutoCheck());
    EXPECT_EQ(RequestCount(), 1u);
    EXPECT_TRUE(MemoryLogHas("cannot read", GetConfFileName()));
    EXPECT_THROW(checker.IsCheckDue(), ESettingsError);
}

// A version is a few bytes: an answer over 64 KiB is not one, and no more of it is read,
// whether the server announces its length or not.
TEST_F(UpdateCheck, AnswerOver64KiBIsNotAVersion) {
    // The limit is inclusive: 65536 bytes pass, 65537 do not. Without an announced length, an
    // excess can be noticed only while the body comes in.
    struct TCase {
        std::size_t Size;
        bool WithoutLength;
        bool Update;
    } cases[] = {
        {65536, false, true}, {65536, true, true},      {65537, false, false},
        {65537, true, false}, {8u << 20, false, false}, {8u << 20, true, false},
    };
    int day = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Size) + (c.WithoutLength ? " bytes, no length" : " bytes"));
        std::string body = "1.2";
        // Padded with blanks, the body would still be trimmed to "1.2", so its size alone decides
        // whether it counts as an update.
        body.resize(c.Size, ' ');
        TScriptedResponse response{200, body};
        response.WithoutLength = c.WithoutLength;
        FServer.SetResponse(response);
        if (c.Update) {
            EXPECT_EQ(DownloadText(FServer.BaseUrl() + "/x").size(), c.Size);
        } else {
            try {
                DownloadText(FServer.BaseUrl() + "/x");
                ADD_FAILURE() << "no error";
            } catch (const EHttpError& error) {
                EXPECT_NE(std::string(error.what()).find("longer than 65536 bytes"),
                          std::string::npos)
                    << error.what();
            }
        }
        FNow = QDateTime(QDate(2023, 1, day++), QTime(12, 0));
        TUpdateChecker checker = NewStart();
        checker.RunCheck();
        EXPECT_EQ(checker.UpdateAvailable(), c.Update);
        EXPECT_EQ(checker.LatestVersion(), c.Update ? "1.2" : "1.1");
    }
}
