/*
 * Forwards each request to its dialog class; the about box is a local, destroyed once ShowModal
 * returns.
 */
#include "service/UDialogFactory.h"

#include "service/UAboutBoxDialog.h"
#include "service/UNotifyUpdateDlg.h"

void TDialogFactory::ShowAboutBox() {
    TAboutBoxDialog dialog;
    dialog.ShowModal();
}

void TDialogFactory::CheckUpdate() {
    TNotifyUpdateDlg::CheckUpdate();
}

void TDialogFactory::AutoCheckUpdate() {
    TNotifyUpdateDlg::AutoCheckUpdate();
}
