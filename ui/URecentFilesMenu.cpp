/*
 * Rebuilds a submenu from the stored paths and turns a click into one of three signals. Refresh
 * ties an action for each path to Choose, which looks at the disk again, since the file may have
 * changed after the menu was filled. A path that still names a regular file goes out with
 * FileChosen; otherwise it is removed from the store, the menu is rebuilt, and FileMissing or
 * FileNotRegular follows.
 */
#include "ui/URecentFilesMenu.h"

#include "diag/ULog.h"
#include "service/URecentFiles.h"
#include "service/USettingsStore.h"
#include "text/UFileAccess.h"
#include "ui/ULocalPath.h"

#include <filesystem>

TRecentFilesMenu::TRecentFilesMenu(QMenu* parentMenu) : QMenu("&Recent Files", parentMenu) {
    setObjectName("mniRecentFiles");
    menuAction()->setObjectName("mniRecentFiles");
    parentMenu->addMenu(this);
    connect(parentMenu, &QMenu::aboutToShow, this, &TRecentFilesMenu::Refresh);
    Refresh();
}

void TRecentFilesMenu::Refresh() {
    clear();
    std::vector<std::string> paths;
    try {
        paths = TRecentFiles::Load();
    } catch (const ESettingsError& error) {
        TLog::Global().Debug(error.what());
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const QString fileName = ShownPath(paths[i]);
        // Numbers 1 to 9 and then 0 are the access keys; an '&' of the path is shown as is.
        const QString number = QString::number(i + 1);
        // The '&' goes before the last digit: entry 3 starts with "&3", entry 10 with "1&0".
        const QString text = number.left(number.size() - 1) + '&' + number.right(1) + ' ' +
                             QString(fileName).replace('&', "&&");
        QAction* entry = addAction(text);
        entry->setObjectName(QString("mniRecentFile%1").arg(i + 1));
        const QByteArray path = QByteArray::fromStdString(paths[i]);
        entry->setData(path);
        connect(entry, &QAction::triggered, this, [this, path] { Choose(path); });
    }
    menuAction()->setEnabled(!paths.empty());
}

void TRecentFilesMenu::Choose(const QByteArray& path) {
    std::error_code error;
    // With the error code passed, exists() reports a failed check as false instead of throwing, so
    // such a path counts as missing.
    const bool exists = std::filesystem::exists(std::filesystem::path(path.toStdString()), error);
    // A path that names a FIFO or a folder by now cannot be opened either: told as plainly.
    const std::string kind = exists ? KindOfOtherFile(path.toStdString()) : std::string();
    if (exists && kind.empty()) {
        emit FileChosen(path);
        return;
    }
    try {
        // A failed removal is only logged; the signal below is still sent.
        TRecentFiles::Remove(path.toStdString());
    } catch (const ESettingsError& failure) {
        TLog::Global().Debug(failure.what());
    }
    Refresh();
    if (kind.empty())
        emit FileMissing(ShownPath(path.toStdString()));
    else
        emit FileNotRegular(ShownPath(path.toStdString()), QString::fromStdString(kind));
}
