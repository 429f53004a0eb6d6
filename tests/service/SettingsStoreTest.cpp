/*
 * Puts real files into a temporary folder, calls ReadConfValue or WriteConfValue, and compares the
 * file that results byte for byte with the expected text. The store finds its file through
 * XDG_CONFIG_HOME, which the fixture sets before a test body runs. Tests of failures look for the
 * file's path in the message and then at what is left on disk. Several calls in one process use
 * the same path, so the store's memory of a file it has read is exercised as well.
 */
#include "diag/UDebugHelper.h"
#include "diag/UMemoryLogAppender.h"
#include "service/UIniText.h"
#include "service/USettingsStore.h"
#include "tests/support/UTestFiles.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

/// A per-user folder of its own: XDG_CONFIG_HOME points into a fresh temporary folder.
class SettingsStore : public ::testing::Test {
protected:
    // The order of these two members matters: FXdg is initialised from FHome.Path(), and members
    // are built in the order of their declaration.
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
    // Another exception type is not caught here and fails the test by itself. FAIL cannot stand in
    // for ADD_FAILURE below, as it returns without a value.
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

    // The read has to come before the first write, which creates the folders whose absence is
    // checked here.
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "");
    EXPECT_FALSE(std::filesystem::exists(FHome.File("not"))) << "reading must create nothing";

    WriteConfValue("NotNotifyUpdate", "False");
    EXPECT_EQ(ReadFileBytes(fileName), "[App]\nNotNotifyUpdate=False\n");
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "False");

    WriteConfValue("CheckUpdateDate", "20220509");
    EXPECT_EQ(ReadFileBytes(fileName), "[App]\nNotNotifyUpdate=False\nCheckUpdateDate=20220509\n");

    // What the store creates is private to the user.
    struct stat info {};
    // The first entry names std::pair to give the list its element type. The mask 0777 drops the
    // file type bits that st_mode also holds.
    for (const auto& [made, mode] : {std::pair{FHome.File("not"), 0700u},
                                     {FHome.File("not/yet/there/Quillory"), 0700u},
                                     {fileName, 0600u}}) {
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_EQ(info.st_mode & 0777, mode) << made;
    }
}

TEST_F(SettingsStore, NamesInOtherLetterCasesAreReadAndWrittenInPlace) {
    WriteConf("[app]\r\nnotnotifyupdate = -1\r\nCHECKUPDATEDATE=20220101\r\n");
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "-1");
    EXPECT_EQ(ReadConfValue("CheckUpdateDate"), "20220101");

    WriteConfValue("CheckUpdateDate", "20230505");
    // Only the value changes: "notnotifyupdate = -1" becomes "notnotifyupdate = 0", with its
    // spelling, the blanks around the sign and the CRLF kept.
    WriteConfValue("NotNotifyUpdate", "0");
    EXPECT_EQ(ReadFileBytes(ConfFile()),
              "[app]\r\nnotnotifyupdate = 0\r\nCHECKUPDATEDATE=20230505\r\n");
}

TEST_F(SettingsStore, OtherSectionsAreKeptApartFromTheProgramsOwn) {
    // Calls without a section name work on [App]. A new section goes to the end after a blank
    // line, so "; mine" stays with [App].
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
    // Added text takes over the line ends of the file: in the second case "Extra=a=b" gets its
    // missing CRLF, then come an empty line and the new section. A key appended after an
    // unfinished last line ends that line but is itself left without an end. The byte-order mark
    // must be passed over to recognise [App], or a second section would be added.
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
    // The cases share one file name, so a store that went on with the text it remembered would
    // start the next case from the wrong bytes.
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

    // The key exists with an empty value, so it is filled on its own line and not added at the end
    // of the section.
    WriteConfValue("NotNotifyUpdate", "False");
    EXPECT_EQ(ReadFileBytes(ConfFile()),
              "[App]\nNotNotifyUpdate=False\nCheckUpdateDate=   \n[Other]\nMissing=x\n");
}

TEST_F(SettingsStore, ReplacingTheFileKeepsItsPermissions) {
    WriteConf("[App]\nNotNotifyUpdate=False\n");
    // Set explicitly, since the mode WriteConf leaves depends on the umask of the run.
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
    // Going over RLIMIT_FSIZE sends SIGXFSZ, which ends the process by default. With the signal
    // ignored, write() fails with EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = oldLimit;
    // The old text has 40 bytes, so the limit is 48; the new one would need 40 + 217 = 257, and
    // writing stops partway. Only the soft limit is lowered, because an unprivileged process could
    // not raise the hard one again.
    small.rlim_cur = before.size() + 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message =
        FailureMessage([] { WriteConfValue("CheckUpdateDate", std::string(200, '7')); });
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    // Limit and handler hold for the whole process, so both are put back before the checks. The
    // limit goes first: under the old handler a write beyond it could end the test program.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_NE(message.find(ConfFile()), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(ConfFile()), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"conf.ini"});
}

TEST_F(SettingsStore, FileWhereTheFolderShouldBeMakesWritesFail) {
    // With a regular file as its parent, conf.ini cannot exist: reading treats it as missing, but
    // writing has nowhere to put it.
    WriteFileBytes(ConfFolder(), "not a folder");
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "");
    const std::string message = FailureMessage([] { WriteConfValue("NotNotifyUpdate", "False"); });
    EXPECT_NE(message.find(ConfFile()), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(ConfFolder()), "not a folder");
}

TEST_F(SettingsStore, FolderNamedLikeTheFileMakesReadsAndWritesFail) {
    // Unlike a missing file, something does stand at the path here, so reading raises too.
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
    // Written as it is, this value would add a second [App] line and a NotNotifyUpdate=-1 line.
    // Names with '=', names that look like a section header and empty names are refused as well;
    // the last comparison covers the five calls together.
    EXPECT_THROW(WriteConfValue("CheckUpdateDate", "1\n[App]\nNotNotifyUpdate=-1"), EIniValueError);
    EXPECT_THROW(WriteConfValue("CheckUpdateDate", "1\r2"), EIniValueError);
    EXPECT_THROW(WriteConfValue("Check=UpdateDate", "1"), EIniValueError);
    EXPECT_THROW(WriteConfValue("[App]", "1"), EIniValueError);
    EXPECT_THROW(WriteConfValue("", "1"), EIniValueError);
    EXPECT_EQ(ReadFileBytes(ConfFile()), before);
}

// The file is read once and kept while its directory entry stays the same: asked again,
// nothing is read; an edit is seen, also one that puts the modification time back (the
// change time tells).
TEST_F(SettingsStore, FileIsReadOnceWhileItStaysTheSame) {
    // Long enough that reading it again would show beside the read of the count of bytes read.
    const std::string other = "[Other]\nNote=" + std::string(20000, 'n') + "\n";
    WriteConf("[App]\nNotNotifyUpdate=aaaa\n" + other);
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "aaaa");
    const std::int64_t readBefore = BytesReadByThisProcess();
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "aaaa");
    EXPECT_LT(BytesReadByThisProcess() - readBefore, 10000);

    // File times advance in steps. An edit in the same step as the last change would get an equal
    // change time, and nothing else would give it away.
    WaitForNextChangeTime(ConfFile());
    // Offset 22 is the first byte of the value: 6 bytes for the [App] line and 16 for
    // "NotNotifyUpdate=". Four bytes replace four, so the size stays equal.
    WriteBytesKeepingTheTime(ConfFile(), 22, "bbbb");
    EXPECT_EQ(ReadFileBytes(ConfFile()), "[App]\nNotNotifyUpdate=bbbb\n" + other);
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "bbbb");

    WriteConf("[App]\nNotNotifyUpdate=cc\n");
    EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), "cc");
}

// A file over 1 MiB is not settings any more: it is not parsed and never overwritten; the
// values of the run live in memory, and the memory log says why.
TEST_F(SettingsStore, FileOver1MiBIsTakenAsDamagedAndKept) {
    // The text before the blank lines has 24 bytes, so the first round makes exactly 1048576
    // bytes, still accepted, and the second 1048600, which is too many.
    for (const std::size_t blankLines : {std::size_t{1024 * 1024 - 24}, std::size_t{1024 * 1024}}) {
        const std::string content = "[App]\nNotNotifyUpdate=-1" + std::string(blankLines, '\n');
        const bool damaged = content.size() > 1024 * 1024;
        SCOPED_TRACE(std::to_string(content.size()) + " bytes");
        WriteConf(content);
        TDebugHelper::ClearLog();

        EXPECT_EQ(ReadConfValue("NotNotifyUpdate"), damaged ? "" : "-1");
        WriteConfValue("CheckUpdateDate", "20240101");
        EXPECT_EQ(ReadConfValue("CheckUpdateDate"), "20240101");
        // In the accepted round the added key must change the bytes; in the damaged one they must
        // be the same although the value was just read back.
        EXPECT_EQ(ReadFileBytes(ConfFile()) == content, damaged);
        EXPECT_EQ(TDebugHelper::GetLog().find("[warn]") != std::string::npos, damaged);
        if (damaged) {
            EXPECT_NE(TDebugHelper::GetLog().find(ConfFile()), std::string::npos);
        }
    }
}

// A settings file that is a symbolic link (into a folder of dotfiles) stays one: the file it
// leads to is replaced, with the temporary file beside it, also when it does not exist yet.
TEST_F(SettingsStore, SymbolicLinkStaysALinkAndItsTargetIsWritten) {
    std::filesystem::create_directories(ConfFolder());
    const std::string dotfiles = FHome.File("dotfiles");
    std::filesystem::create_directories(dotfiles);
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "target exists" : "dangling link");
        const std::string target = dotfiles + (targetExists ? "/quillory.ini" : "/new.ini");
        if (targetExists)
            WriteFileBytes(target, "; mine\n[App]\nNotNotifyUpdate=False\n");
        std::filesystem::remove(ConfFile());
        // The first link is relative, so it is resolved from the folder that holds the link, not
        // from the working directory.
        std::filesystem::create_symlink(targetExists ? "../dotfiles/quillory.ini" : target,
                                        ConfFile());
        WriteConfValue("CheckUpdateDate", "20240101");
        EXPECT_TRUE(std::filesystem::is_symlink(ConfFile()));
        EXPECT_EQ(ReadFileBytes(target),
                  targetExists ? "; mine\n[App]\nNotNotifyUpdate=False\nCheckUpdateDate=20240101\n"
                               : "[App]\nCheckUpdateDate=20240101\n");
        EXPECT_EQ(ReadConfValue("CheckUpdateDate"), "20240101");
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"conf.ini"});
    }
    std::vector<std::string> dotfileNames;
    for (const auto& entry : std::filesystem::directory_iterator(dotfiles))
        dotfileNames.push_back(entry.path().filename().string());
    std::sort(dotfileNames.begin(), dotfileNames.end());
    EXPECT_EQ(dotfileNames, (std::vector<std::string>{"new.ini", "quillory.ini"}));
}

// A write killed midway leaves its temporary file: the next write removes those old enough
// that no running write can own them, and only those.
TEST_F(SettingsStore, WriteRemovesStaleTemporaryFilesOfItsOwn) {
    WriteConf("[App]\n");
    // The three names separate the conditions for removal: the first has a six-character ending
    // and is made old, the second has such an ending but is new, and the third is made old but
    // ends in ".bak".
    const std::string stale = ConfFile() + ".Ab3xYz";
    const std::string fresh = ConfFile() + ".Qw7pLm";
    const std::string other = ConfFile() + ".bak";
    for (const std::string& name : {stale, fresh, other})
        WriteFileBytes(name, "[App]\nNotNotifyUpdate=");
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, stale.c_str(), longAgo, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), longAgo, 0), 0);
    WriteConfValue("NotNotifyUpdate", "False");
    std::vector<std::string> names = FolderEntries();
    // Sorting goes by byte value, where capitals come before small letters, so ".Qw7pLm" precedes
    // ".bak".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"conf.ini", "conf.ini.Qw7pLm", "conf.ini.bak"}));
}

// A FIFO (or another kind of file) in the settings' place is never opened to wait for a
// writer, and never replaced.
TEST_F(SettingsStore, FileThatIsNotARegularFileIsRefusedWithoutWaiting) {
    std::filesystem::create_directories(ConfFolder());
    ASSERT_EQ(::mkfifo(ConfFile().c_str(), 0600), 0);
    // A plain open of a FIFO for reading blocks until a writer comes. None does here, so a store
    // that opened it that way would hang, not fail.
    for (const std::string& message :
         {FailureMessage([] { ReadConfValue("NotNotifyUpdate"); }),
          FailureMessage([] { WriteConfValue("NotNotifyUpdate", "False"); })})
        EXPECT_NE(message.find("\"" + ConfFile() + "\": it is not a regular file"),
                  std::string::npos)
            << message;
    struct stat info {};
    ASSERT_EQ(::lstat(ConfFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}
