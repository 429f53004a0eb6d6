/*
 * Builds a menu of exclusive, checkable encodings, each entry carrying its encoding name as data,
 * with an empty name for Automatic. A user's pick goes out as EncodingChosen; ShowChoice goes the
 * other way and moves the check mark to match a given name.
 */
#include "ui/UEncodingMenu.h"

#include "text/UEncodingChoice.h"
#include "text/UEncodingNames.h"

#include <QActionGroup>

namespace {

QAction* AddChoice(QMenu* menu, QActionGroup* group, const QString& text, const QString& name) {
    QAction* entry = menu->addAction(text);
    entry->setObjectName("mniEncoding" + (name.isEmpty() ? QString("Automatic") : name));
    entry->setCheckable(true);
    entry->setData(name);
    group->addAction(entry);
    return entry;
}

} // namespace

TEncodingMenu::TEncodingMenu(QMenu* parentMenu) : QMenu("&Encoding", parentMenu) {
    setObjectName("mniEncoding");
    menuAction()->setObjectName("mniEncoding");
    parentMenu->addMenu(this);
    FGroup = new QActionGroup(this);
    FGroup->setExclusive(true);
    AddChoice(this, FGroup, "&Automatic", QString())->setChecked(true);
    addSeparator();
    // A single & would mark a shortcut letter, so it is doubled to show as itself.
    for (const TEncodingInfo& info : KnownEncodings())
        AddChoice(this, FGroup, QString(info.MenuText).replace('&', "&&"), info.Name);
    connect(FGroup, &QActionGroup::triggered, this,
            [this](QAction* entry) { emit EncodingChosen(entry->data().toString()); });
}

// Emits no EncodingChosen, since setChecked does not fire triggered. A name without an entry
// leaves the check mark where it was.
void TEncodingMenu::ShowChoice(const QString& encodingName) {
    for (QAction* entry : FGroup->actions())
        if (entry->data().toString() == encodingName)
            entry->setChecked(true);
}

void TEncodingMenu::ShowChoiceOf(const std::string& path) {
    ShowChoice(QString::fromStdString(ChosenEncoding(path).value_or("")));
}
