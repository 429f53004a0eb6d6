#include "ui/URecentFilesMenu.h"

#include "diag/ULog.h"
#include "service/URecentFiles.h"
#include "service/USettingsStore.h"

#include <QFile>
#include <QFileInfo>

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
        const QString fileName = QFile::decodeName(paths[i].c_str());
        // Numbers 1 to 9 and then 0 are the access keys; an '&' of the path is shown as is.
        const QString number = QString::number(i + 1);
        const QString text = number.left(number.size() - 1) + '&' + number.right(1) + ' ' +
                             QString(fileName).replace('&', "&&");
        QAction* entry = addAction(text);
        entry->setObjectName(QString("mniRecentFile%1").arg(i + 1));
        entry->setData(fileName);
        connect(entry, &QAction::triggered, this, [this, fileName] { Choose(fileName); });
    }
    menuAction()->setEnabled(!paths.empty());
}

void TRecentFilesMenu::Choose(const QString& fileName) {
    if (QFileInfo::exists(fileName)) {
        emit FileChosen(fileName);
        return;
    }
    try {
        TRecentFiles::Remove(QFile::encodeName(fileName).toStdString());
    } catch (const ESettingsError& error) {
        TLog::Global().Debug(error.what());
    }
    Refresh();
    emit FileMissing(fileName);
}
