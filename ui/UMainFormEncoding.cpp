// The main window's encodings: View > "Encoding", the choice kept for each file.
#include "diag/ULog.h"
#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentSearch.h"
#include "service/UKeptEncodings.h"
#include "service/USettingsStore.h"
#include "text/UEncodingChoice.h"
#include "text/UEncodingNames.h"
#include "ui/UEncodingMenu.h"
#include "ui/UMainForm.h"

#include <QMenu>

void TMainForm::CreateEncodingMenu(QMenu* mniView) {
    mniEncoding = new TEncodingMenu(mniView);
    connect(mniEncoding, &TEncodingMenu::EncodingChosen, this, &TMainForm::ChooseFileEncoding);
}

void TMainForm::TakeKeptEncoding(const std::string& localPath) {
    if (IsFileOpen() && FDocument->Path() == localPath)
        return;
    std::string kept;
    try {
        kept = TKeptEncodings::Of(localPath);
    } catch (const ESettingsError& error) {
        TLog::Global().Debug(error.what());
    }
    // A name some later version wrote, or a damaged entry, is no choice.
    if (!FindEncodingByName(kept))
        kept.clear();
    ChooseEncoding(localPath, kept);
}

void TMainForm::ReadInFoundEncoding(const QString& encodingName, std::int64_t line) {
    if (!IsFileOpen())
        return;
    SetFollowNote(QString("Read as %1 from here on: line %2 is not UTF-8")
                      .arg(encodingName)
                      .arg(QString::number(line)));
    // What was found and filtered in the text decoded before goes with it.
    FDocument->Search().ClearFindAll();
    FShownMatch.reset();
    if (IsWholeFile()) {
        FDocument->Filter().Refresh(); // the lines themselves are read again by the loader
    } else {
        ReloadKeepingPlace(0, std::nullopt, false);
    }
    ShowFileInfo();
}

void TMainForm::ChooseFileEncoding(const QString& encodingName) {
    if (!IsFileOpen()) {
        mniEncoding->ShowChoice(QString());
        return;
    }
    const std::string path = FDocument->Path();
    ChooseEncoding(path, encodingName.toStdString());
    try {
        TKeptEncodings::Keep(path, encodingName.toStdString());
    } catch (const ESettingsError& error) {
        TLog::Global().Debug(error.what()); // the choice stands for this run all the same
    }
    ReadFile(path, true);
}
