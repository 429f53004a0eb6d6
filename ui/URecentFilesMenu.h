#pragma once

#include <QMenu>

/// File > "Recent Files": the files last opened (TRecentFiles), newest first, each entry the
/// full path with its number as access key. Filled anew each time its parent menu opens, and
/// disabled while the list is empty. A chosen file that is gone, or that the path names no
/// regular file any more (a FIFO, a folder), is dropped from the list and not opened.
/// Paths are kept as the bytes the system gave: a name that is not UTF-8 is only shown as
/// text (entries' data holds the bytes).
class TRecentFilesMenu : public QMenu {
    Q_OBJECT

public:
    /// Adds itself to the parent menu as the entry "Recent Files" (mniRecentFiles).
    explicit TRecentFilesMenu(QMenu* parentMenu);

    /// Fills the menu from the settings file; a file that cannot be read gives no entries.
    void Refresh();

signals:
    /// The chosen file, which exists: open it. path: its bytes.
    void FileChosen(const QByteArray& path);
    /// The chosen file is gone; it was dropped from the list. fileName: as shown.
    void FileMissing(const QString& fileName);
    /// The chosen path names no regular file now; it was dropped from the list. fileName: as
    /// shown; kind: what it names ("a FIFO", KindOfOtherFile).
    void FileNotRegular(const QString& fileName, const QString& kind);

private:
    void Choose(const QByteArray& path);
};
