#pragma once

#include <QStringList>
#include <QTabBar>

#include <cstdint>

/// The tabs of the open files, over the view: one per file, named by the file's name, its
/// path and size in the tool tip, and a dot on a followed file that grew while another tab
/// was shown. Hidden while fewer than two files are open, so that a single file looks as the
/// window always did. Tabs are 0-based.
class TFileTabBar : public QTabBar {
    Q_OBJECT

public:
    explicit TFileTabBar(QWidget* parent = nullptr);

    /// Adds a tab at the end; returns its index.
    int AddFileTab(const QString& path, std::int64_t sizeBytes);
    /// Adds the tab of a merged view of the logs named (short names), whose files' paths the
    /// tool tip lists; returns its index.
    int AddMergeTab(const QStringList& names, const QStringList& paths);
    /// The tool tip's path and size, after the file changed.
    void SetFileFacts(int index, const QString& path, std::int64_t sizeBytes);
    /// Shows or hides the dot of a file that grew unseen.
    void SetGrown(int index, bool grown);
    bool Grown(int index) const;
};
