#pragma once

/// The main window's one way into the program's own dialogs. Holds no state; the main window
/// makes one when it is created and frees it when it is destroyed.
class TDialogFactory {
public:
    /// Shows a new about box modally and frees it after it closes.
    void ShowAboutBox();
    /// The update check on demand (Help, "Check Update"): TNotifyUpdateDlg::CheckUpdate.
    void CheckUpdate();
    /// The automatic update check, once per run while the main window is created, before it
    /// is first shown: TNotifyUpdateDlg::AutoCheckUpdate.
    void AutoCheckUpdate();
};
