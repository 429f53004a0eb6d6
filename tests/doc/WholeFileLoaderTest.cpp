// The whole-file loader on real files: lines as they are indexed, the kept index used again at
// once (or continued when the file grew), and a file that cannot be opened changing nothing.
#include "doc/UDocument.h"
#include "doc/UWholeFileLoader.h"
#include "tests/support/UTestFiles.h"
#include "text/UFileAccess.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {


bool WaitIndexed(const TWholeFileLoader& loader) {
    for (int waited = 0; loader.Indexing(); waited += 10) {
        if (waited > 60000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

std::size_t KeptIndexes(const std::string& folder) {
    std::size_t count = 0;
    if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().extension() == ".qlidx";
    return count;
}

class WholeFileLoader : public ::testing::Test {
protected:
    TTempDir Cache;
    TScopedEnv CacheEnv{"XDG_CACHE_HOME", Cache.Path()};
    TTempDir Files;
    std::string Folder = Cache.Path() + "/Quillory";
    // A new document of the file for each loader, as each open of the file makes one; they
    // outlive the loaders that show them.
    std::vector<std::unique_ptr<TDocument>> Documents;
    TDocument& NewDocument(const std::string& path) {
        return *Documents.emplace_back(std::make_unique<TDocument>(path));
    }
};

} // namespace

TEST_F(WholeFileLoader, AKeptIndexShowsTheWholeFileAtOnceAndIsContinuedWhenTheFileGrew) {
    const std::string path = Files.File("app.log");
    WriteFileBytes(path, LinesNumbered(1, 5000));
    {
        TWholeFileLoader first;
        QSignalSpy indexed(&first, &TWholeFileLoader::Indexed);
        first.Open(NewDocument(path));
        ASSERT_TRUE(WaitIndexed(first));
        EXPECT_EQ(indexed.size(), 1);
        EXPECT_EQ(first.LineCount(), 5000);
        EXPECT_EQ(first.Lines()->Line(4999), "line 5000");
    }
    EXPECT_EQ(KeptIndexes(Folder), 1u);

    // Opened again: no scan, every line there before any event is handled.
    TWholeFileLoader again;
    QSignalSpy indexed(&again, &TWholeFileLoader::Indexed);
    again.Open(NewDocument(path));
    EXPECT_FALSE(again.Indexing());
    EXPECT_EQ(again.LineCount(), 5000);
    EXPECT_EQ(indexed.size(), 1);
    EXPECT_EQ(again.Lines()->Line(2499), "line 2500");

    // Grown since: the kept lines at once, the rest as the scan goes on from where it ended.
    AppendFileBytes(path, LinesNumbered(5001, 5100));
    TWholeFileLoader grown;
    grown.Open(NewDocument(path));
    EXPECT_GE(grown.LineCount(), 4999);
    ASSERT_TRUE(WaitIndexed(grown));
    EXPECT_EQ(grown.LineCount(), 5100);
    EXPECT_EQ(grown.Lines()->Line(5099), "line 5100");

    // Rewritten: the kept index does not fit; the file is indexed anew.
    WriteFileBytes(path, LinesNumbered(1, 10));
    TWholeFileLoader rewritten;
    rewritten.Open(NewDocument(path));
    ASSERT_TRUE(WaitIndexed(rewritten));
    EXPECT_EQ(rewritten.LineCount(), 10);
}

// Refresh while a scan is under way (Apply, or Follow turned on, soon after the file grew): the
// scan stops at the size it started with, and what the file became meanwhile is only known
// once it is done. A file cut shorter or replaced must then be indexed anew, not continued
// from the index of bytes that are gone.
TEST_F(WholeFileLoader, AFileChangedDuringAScanIsLookedAtAgainOnceItIsDone) {
    const struct {
        const char* Name;
        std::function<void(const std::string& path)> Change;
        std::int64_t Lines;
        std::string First, Last;
    } cases[] = {
        {"cut shorter in place",
         [](const std::string& path) { WriteFileBytes(path, LinesNumbered(1, 3, "short ")); }, 3,
         "short 1", "short 3"},
        {"replaced by a longer file",
         [this](const std::string& path) {
             const std::string other = Files.File("other.log");
             WriteFileBytes(other, LinesNumbered(1, 6000, "other "));
             std::filesystem::rename(other, path);
         },
         6000, "other 1", "other 6000"},
        {"grown again",
         [](const std::string& path) { AppendFileBytes(path, LinesNumbered(5101, 5200)); }, 5200,
         "line 1", "line 5200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Files.File("app.log");
        WriteFileBytes(path, LinesNumbered(1, 5000));
        TWholeFileLoader loader;
        loader.Open(NewDocument(path));
        ASSERT_TRUE(WaitIndexed(loader));
        ASSERT_EQ(loader.Lines()->Line(0), "line 1"); // read, so that a stale copy could stay

        AppendFileBytes(path, LinesNumbered(5001, 5100));
        loader.Refresh();
        // The scan's end reaches the loader as a queued call: no event is handled until the
        // file has changed again, so the scan is still under way for the loader.
        ASSERT_TRUE(loader.Indexing());
        c.Change(path);
        loader.Refresh();
        ASSERT_TRUE(WaitIndexed(loader)); // and any scan the first one's end started
        EXPECT_EQ(loader.LineCount(), c.Lines);
        EXPECT_EQ(loader.Lines()->Line(0), c.First);
        EXPECT_EQ(loader.Lines()->Line(static_cast<std::size_t>(c.Lines - 1)), c.Last);
    }
}

TEST_F(WholeFileLoader, AFileThatCannotBeOpenedOrReadIsToldNotRaisedWhileShown) {
    const std::string path = Files.File("app.log");
    WriteFileBytes(path, LinesNumbered(1, 30));
    TWholeFileLoader loader;
    loader.Open(NewDocument(path));
    ASSERT_TRUE(WaitIndexed(loader));
    EXPECT_THROW(loader.Open(NewDocument(Files.File("missing.log"))), EFileOpenError);
    EXPECT_EQ(loader.FileName(), path);
    EXPECT_EQ(loader.LineCount(), 30);
    EXPECT_EQ(loader.Lines()->Line(29), "line 30");

    // Cut short under the index: a line that cannot be read is told once, after the paint
    // that asked for it, never raised into it.
    QSignalSpy failed(&loader, &TWholeFileLoader::Failed);
    WriteFileBytes(path, "line 1\n");
    loader.Lines()->Refresh(true);
    EXPECT_EQ(loader.Lines()->Line(20), "");
    EXPECT_EQ(loader.Lines()->Line(21), "");
    EXPECT_TRUE(failed.isEmpty());
    QTest::qWait(0);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed.at(0).at(0).toString().contains("app.log"));

    loader.Close();
    EXPECT_FALSE(loader.IsOpen());
    EXPECT_EQ(loader.LineCount(), 0);
}
