#include "service/UIniText.h"
#include "service/USettingsStore.h"
#include "tests/support/UTestFiles.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

/// A per-user folder of its own: XDG_CONFIG_HOME points into a fresh temporary folder.
class SettingsStore : public ::testing::Test {
protected:
    TTempDir FHome;
    TScopedEnv FXdg{"XDG_CONFIG_HOME", FHome.Path()};

    std::string ConfFolder() const { return FHome.File("Quillory"); }
    std::string ConfFile() const { return ConfFolder() + "/conf.ini"; }
    void WriteConf(const std::string& bytes) {
        std::filesystem::create_directories(ConfFolder());
        WriteFileBytes(ConfFile(), bytes);
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(ConfFolder()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

/// Runs a call that must fail and returns its message.
template <typename TCall> std::string FailureMessage(TCall call) {
    try {
        call();
    } catch (const ESettingsError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no ESettingsError raised";
    return "";
}

} // namespace

TEST_F(SettingsStore, FirstWriteCreatesFolderAndFileWithOnlyTheValue) {
    const TScopedEnv deeper("XDG_CONFIG_HOME", FHome.File("not/yet/there"));
    const std::string fileName = FHome.File("not/yet/there/Quillory/conf.ini");
    EXPECT_EQ(GetConfFileName(), fileName);

    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "");
    EXPECT_FALSE(std::filesystem::exists(FHome.File("not"))) << "reading must create nothing";

    WriteConfValue("NotNotifyUpdate", "False");
    EXPECT_EQ(ReadFileBytes(fileName), "[App]\nNotNotifyUpdate=False\n");
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "False");

    WriteConfValue("CheckUpdateDate", "20220509");
    EXPECT_EQ(ReadFileBytes(fileName), "[App]\nNotNotifyUpdate=False\nCheckUpdateDate=20220509\n");
}

TEST_F(SettingsStore, NamesInOtherLetterCasesAreReadAndWrittenInPlace) {
    WriteConf("[app]\r\nnotnotifyupdate = -1\r\nCHECKUPDATEDATE=20220101\r\n");
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "-1");
    EXPECT_EQ(ReadConfValue("CheckUpdateDate"), "20220101");

    WriteConfValue("CheckUpdateDate", "20230505");
    WriteConfValue("NotNotifyUpdate", "0");
    EXPECT_EQ(ReadFileBytes(ConfFile()),
              "[app]\r\nnotnotifyupdate = 0\r\nCHECKUPDATEDATE=20230505\r\n");
}

TEST_F(SettingsStore, OtherSectionsAreKeptApartFromTheProgramsOwn) {
    WriteConf("[App]\nCheckUpdateDate=20220101\n; mine\n");
    WriteConfValue("RecentFiles", "File1", "/tmp/a.log");
    WriteConfValue("CheckUpdateDate", "20230505");
    EXPECT_EQ(ReadFileBytes(ConfFile()),
              "[App]\nCheckUpdateDate=20230505\n; mine\n\n[RecentFiles]\nFile1=/tmp/a.log\n");
    EXPECT_EQ(ReadConfValue("RecentFiles", "file1"), "/tmp/a.log");
    EXPECT_EQ(ReadConfValue("File1"), "") << "a key of another section is not the program's";
    EXPECT_EQ(ReadConfValue("App", "CheckUpdateDate"), "20230505");
}

TEST_F(SettingsStore, EverythingElseInTheFileSurvivesByteForByte) {
    struct TCase {
        const char* Name;
        std::string Before;
        const char* Key;
        const char* Value;
        std::string After;
    };
    const TCase cases[] = {
        {"key added at the end of its section, before the blank line and the next section",
         "; settings\n[App]\nNotNotifyUpdate=False\n\n[Window]\nLeft=10\n# end\n",
         "CheckUpdateDate", "20220509",
         "; settings\n[App]\nNotNotifyUpdate=False\nCheckUpdateDate=20220509\n\n[Window]\n"
         "Left=10\n# end\n"},
        {"section added after a file without a final line end", "[Window]\r\nTop = 5\r\nExtra=a=b",
         "NotNotifyUpdate", "False",
         "[Window]\r\nTop = 5\r\nExtra=a=b\r\n\r\n[App]\r\nNotNotifyUpdate=False\r\n"},
        {"the same key in another section is left alone",
         "[Other]\nCheckUpdateDate=19990101\n[App]\nCheckUpdateDate=20200101\n\tFoo = bar \n",
         "CheckUpdateDate", "20220509",
         "[Other]\nCheckUpdateDate=19990101\n[App]\nCheckUpdateDate=20220509\n\tFoo = bar \n"},
        {"key appended to a last section without a final line end", "[App]\nFoo=1",
         "CheckUpdateDate", "20220509", "[App]\nFoo=1\nCheckUpdateDate=20220509"},
        {"byte-order mark before the section", "\xEF\xBB\xBF[App]\nNotNotifyUpdate=0\n",
         "NotNotifyUpdate", "-1", "\xEF\xBB\xBF[App]\nNotNotifyUpdate=-1\n"},
        {"a commented-out key is not the key", "[App]\n;NotNotifyUpdate=-1\n", "NotNotifyUpdate",
         "False", "[App]\n;NotNotifyUpdate=-1\nNotNotifyUpdate=False\n"},
    };
    for (const TCase& c : cases) {
        WriteConf(c.Before);
        WriteConfValue(c.Key, c.Value);
        EXPECT_EQ(ReadFileBytes(ConfFile()), c.After) << c.Name;
        EXPECT_EQ(ReadConfValue(c.Key), c.Value) << c.Name;
    }
}

TEST_F(SettingsStore, KeyWithoutValueReadsEmptyLikeAMissingOne) {
    WriteConf("[App]\nNotNotifyUpdate=\nCheckUpdateDate=   \n[Other]\nMissing=x\n");
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "");
    EXPECT_EQ(ReadConfValue("CheckUpdateDate"), "");
    EXPECT_EQ(ReadConfValue("Missing"), "") << "a key of another section is not in App";

    WriteConfValue("NotNotifyUpdate", "False");
    EXPECT_EQ(ReadFileBytes(ConfFile()),
              "[App]\nNotNotifyUpdate=False\nCheckUpdateDate=   \n[Other]\nMissing=x\n");
}

TEST_F(SettingsStore, ReplacingTheFileKeepsItsPermissions) {
    WriteConf("[App]\nNotNotifyUpdate=False\n");
    ASSERT_EQ(::chmod(ConfFile().c_str(), 0600), 0);
    WriteConfValue("NotNotifyUpdate", "-1");
    struct stat info {};
    ASSERT_EQ(::stat(ConfFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"conf.ini"});
}

// The disk fills up in the middle of writing: the size limit makes write() fail for every
// user, root included. The old file must stay whole and no temporary file may be left.
TEST_F(SettingsStore, WriteThatFailsHalfwayRaisesAndLeavesTheOldFileWhole) {
    const std::string before = "; hand-made\n[App]\nNotNotifyUpdate=False\n";
    WriteConf(before);

    rlimit oldLimit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = oldLimit;
    small.rlim_cur = before.size() + 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message =
        FailureMessage([] { WriteConfValue("CheckUpdateDate", std::string(200, '7')); });
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(message.find(ConfFile()), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(ConfFile()), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"conf.ini"});
}

TEST_F(SettingsStore, FileWhereTheFolderShouldBeMakesWritesFail) {
    WriteFileBytes(ConfFolder(), "not a folder");
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "");
    const std::string message = FailureMessage([] { WriteConfValue("NotNotifyUpdate", "False"); });
    EXPECT_NE(message.find(ConfFile()), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(ConfFolder()), "not a folder");
}

TEST_F(SettingsStore, FolderNamedLikeTheFileMakesReadsAndWritesFail) {
    std::filesystem::create_directories(ConfFile());
    for (const std::string& message :
         {FailureMessage([] { ReadConfValue("NotNotifyUpdate"); }),
          FailureMessage([] { WriteConfValue("NotNotifyUpdate", "False"); })})
        EXPECT_NE(message.find(ConfFile()), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_directory(ConfFile()));
}

TEST_F(SettingsStore, ValueOrNameThatWouldAddLinesIsRefused) {
    const std::string before = "[App]\nNotNotifyUpdate=False\n";
    WriteConf(before);
    EXPECT_THROW(WriteConfValue("CheckUpdateDate", "1\n[App]\nNotNotifyUpdate=-1"), EIniValueError);
    EXPECT_THROW(WriteConfValue("CheckUpdateDate", "1\r2"), EIniValueError);
    EXPECT_THROW(WriteConfValue("Check=UpdateDate", "1"), EIniValueError);
    EXPECT_THROW(WriteConfValue("[App]", "1"), EIniValueError);
    EXPECT_THROW(WriteConfValue("", "1"), EIniValueError);
    EXPECT_EQ(ReadFileBytes(ConfFile()), before);
}
