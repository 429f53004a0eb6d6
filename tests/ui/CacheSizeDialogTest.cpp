// File > "Cache Size…": the cap of the decoded texts kept in the cache folder, set in the
// window's dialog, kept in conf.ini, read back by the next dialog and the next run, and applied
// at once to what the folder holds.
#include "service/UDecodedCacheSetting.h"
#include "service/USettingsStore.h"
#include "tests/ui/UMainWindowFixture.h"
#include "text/UDecodedCache.h"
#include "ui/USpinEdit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MiB = std::int64_t{1} << 20;

class CacheSizeWindow : public TMainWindowFixture {
protected:
    TScopedEnv NoOverride{"QUILLORY_DECODED_CACHE_BYTES", ""};

    void TearDown() override { TDecodedCache::SetSizeCap(TDecodedCache::DefaultSizeCap); }

    // A kept text of size bytes (sparse: it takes no disk), its time seconds back from now.
    std::string Kept(const std::string& name, std::int64_t size, int secondsBack) {
        const fs::path folder = fs::path(Cache.Path()) / "Quillory";
        fs::create_directories(folder);
        const fs::path path = folder / (name + TDecodedCache::FileSuffix);
        WriteFileBytes(path.string(), "");
        fs::resize_file(path, static_cast<std::uintmax_t>(size));
        fs::last_write_time(path,
                            fs::file_time_type::clock::now() - std::chrono::seconds(secondsBack));
        return path.string();
    }
    // Opens the dialog from the menu; what the dialog shows, and the value set before OK.
    struct TShown {
        int CapGiB = -1;
        QString Used;
    };
    TShown ChooseCacheSize(std::optional<int> setGiB) {
        TShown shown;
        OnDialog = [&](QDialog& dialog) {
            auto* edit = dialog.findChild<TSpinEdit*>("edtCapGiB");
            auto* used = dialog.findChild<QLabel*>("lblCacheUsed");
            ASSERT_NE(edit, nullptr);
            ASSERT_NE(used, nullptr);
            shown = {edit->Value(), used->text()};
            auto* buttons = dialog.findChild<QDialogButtonBox*>("btnsCacheSize");
            if (setGiB) {
                edit->SetValue(*setGiB);
                buttons->button(QDialogButtonBox::Ok)->click();
            } else {
                buttons->button(QDialogButtonBox::Cancel)->click();
            }
        };
        Action("mniCacheSize")->trigger();
        OnDialog = nullptr;
        return shown;
    }
};

} // namespace

TEST_F(CacheSizeWindow, TheCapSetIsKeptReadBackAndAppliedToTheTextsKept) {
    const std::string older = Kept("older", 700 * MiB, 100);
    const std::string newer = Kept("newer", 600 * MiB, 10);
    // The default, and what the folder holds now.
    const TShown first = ChooseCacheSize(std::nullopt);
    EXPECT_EQ(first.CapGiB, 10);
    EXPECT_EQ(first.Used, "Kept now: 1.270 GB");
    EXPECT_EQ(ReadConfValue(TDecodedCacheSetting::Section, TDecodedCacheSetting::Key), "");

    // 1 GiB: kept, in force at once, and the text used longest ago goes to fit under it.
    ChooseCacheSize(1);
    EXPECT_EQ(ReadConfValue(TDecodedCacheSetting::Section, TDecodedCacheSetting::Key), "1");
    EXPECT_EQ(TDecodedCache::SizeCap(), std::int64_t{1} << 30);
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(newer));
    const TShown second = ChooseCacheSize(std::nullopt);
    EXPECT_EQ(second.CapGiB, 1);
    EXPECT_EQ(second.Used, "Kept now: 600.000 MB");

    // The next run reads it before its window opens.
    TDecodedCache::SetSizeCap(TDecodedCache::DefaultSizeCap);
    TDecodedCacheSetting::Apply();
    EXPECT_EQ(TDecodedCache::SizeCap(), std::int64_t{1} << 30);
    // The environment's cap stands above the setting, for tests and scripts.
    {
        const TScopedEnv cap("QUILLORY_DECODED_CACHE_BYTES", "12345");
        EXPECT_EQ(TDecodedCache::SizeCap(), 12345);
    }
    // 0 keeps nothing.
    ChooseCacheSize(0);
    EXPECT_FALSE(fs::exists(newer));
    EXPECT_EQ(TDecodedCache::SizeCap(), 0);
}

TEST_F(CacheSizeWindow, AValueThatIsNoWholeNumberOfGiBReadsAsTheDefault) {
    for (const char* kept : {"", "ten", "-1", "2.5", "99999999"}) {
        SCOPED_TRACE(kept);
        WriteConfValue(TDecodedCacheSetting::Section, TDecodedCacheSetting::Key, kept);
        EXPECT_EQ(TDecodedCacheSetting::ReadGiB(), 10);
    }
    WriteConfValue(TDecodedCacheSetting::Section, TDecodedCacheSetting::Key, "25");
    EXPECT_EQ(TDecodedCacheSetting::ReadGiB(), 25);
    EXPECT_EQ(ChooseCacheSize(std::nullopt).CapGiB, 25);
}
