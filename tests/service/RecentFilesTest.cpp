// The recent files list in the settings file: order, cap, odd paths, and a hand-edited value.
#include "service/URecentFiles.h"
#include "service/USettingsStore.h"
#include "tests/support/UTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each test starts with an empty configuration home. FHome comes first because FXdg takes its
// path.
class RecentFiles : public ::testing::Test {
protected:
    TTempDir FHome;
    TScopedEnv FXdg{"XDG_CONFIG_HOME", FHome.Path()};
};

} // namespace

TEST_F(RecentFiles, NewestFirstMovedToTheFrontAndCappedAtTen) {
    EXPECT_TRUE(TRecentFiles::Load().empty()) << "no settings file yet";
    // Twelve entries against a cap of ten: 1 and 2 drop out. Adding 5 again then moves it to the
    // front without a second copy, so the list still holds ten.
    for (int i = 1; i <= 12; ++i)
        TRecentFiles::Add("/logs/" + std::to_string(i) + ".log");
    TRecentFiles::Add("/logs/5.log");
    const std::vector<std::string> expected = {
        "/logs/5.log", "/logs/12.log", "/logs/11.log", "/logs/10.log", "/logs/9.log",
        "/logs/8.log", "/logs/7.log",  "/logs/6.log",  "/logs/4.log",  "/logs/3.log"};
    EXPECT_EQ(TRecentFiles::Load(), expected);
    TRecentFiles::Remove("/logs/12.log");
    // Removing a path that is not in the list changes nothing: only the one real removal brings
    // ten down to nine.
    TRecentFiles::Remove("/logs/never.log");
    EXPECT_EQ(TRecentFiles::Load().size(), 9u);
    EXPECT_EQ(TRecentFiles::Load()[1], "/logs/11.log");
    // Kept in a section of its own, beside the other settings.
    WriteConfValue("Section", "Other", "kept");
    const std::string conf = ReadFileBytes(GetConfFileName());
    EXPECT_NE(conf.find("[RecentFiles]\nFiles=/logs/5.log|/logs/11.log|"), std::string::npos)
        << conf;
    EXPECT_EQ(ReadConfValue("Section", "Other"), "kept");
}

TEST_F(RecentFiles, OddPathsComeBackAsTheyWere) {
    const std::vector<std::string> paths = {
        "/a|b/c%7C.log",
        "/100%/x",
        "/sp ace/tab\there.log",
        "/\xC3\xA9t\xC3\xA9.log",
        "/%",
        "/line\nbreak.log",
        "/carriage\rreturn\r\n.log",
    };
    // Added from last to first, because the newest entry is listed first; Load then gives the
    // order of paths.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it)
        TRecentFiles::Add(*it);
    EXPECT_EQ(TRecentFiles::Load(), paths);
    // Line breaks are escaped: the value stays one line of the file.
    const std::string value = TRecentFiles::Join(paths);
    EXPECT_EQ(value.find_first_of("\r\n"), std::string::npos) << value;
    EXPECT_NE(value.find("/line%0Abreak.log"), std::string::npos) << value;
    EXPECT_NE(value.find("/carriage%0Dreturn%0D%0A.log"), std::string::npos) << value;
}

// Split accepts what a person may have typed: empty pieces are dropped, a repeated path keeps its
// first place, an incomplete escape such as %2 stays as text, lower-case hex digits are decoded,
// and entries after the tenth are cut.
TEST_F(RecentFiles, HandEditedValue) {
    const struct {
        std::string Value;
        std::vector<std::string> Paths;
    } cases[] = {
        {"", {}},
        {"|/a||/b|", {"/a", "/b"}},
        {"/a|/b|/a", {"/a", "/b"}},
        {"/50%|/x%2", {"/50%", "/x%2"}},
        {"/a%7c", {"/a|"}},
        {"1|2|3|4|5|6|7|8|9|10|11|12", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRecentFiles::Split(c.Value), c.Paths) << c.Value;
}
