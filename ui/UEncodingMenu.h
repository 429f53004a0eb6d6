#pragma once

#include <QMenu>

class QActionGroup;

/// View > "Encoding": "Automatic" (the encoding the file is detected to be in) and every
/// encoding the program decodes (KnownEncodings), one of them checked: the one chosen for the
/// open file, or "Automatic". Entries are named "mniEncodingAutomatic" and
/// "mniEncoding" + the encoding's name ("mniEncodingShift_JIS").
class TEncodingMenu : public QMenu {
    Q_OBJECT

public:
    /// Adds itself to the parent menu as the entry "Encoding" (mniEncoding).
    explicit TEncodingMenu(QMenu* parentMenu);

    /// Checks the entry of the name chosen ("" for "Automatic").
    void ShowChoice(const QString& encodingName);
    /// Checks the entry of the encoding chosen for the file (ChosenEncoding), or "Automatic".
    void ShowChoiceOf(const std::string& path);

signals:
    /// An entry was chosen: the encoding's name, or "" for "Automatic".
    void EncodingChosen(const QString& encodingName);

private:
    QActionGroup* FGroup = nullptr;
};
