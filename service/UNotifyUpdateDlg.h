#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TLinkLabel;
class TUpdateChecker;

/// The update notice: tells the outcome of a version check and links to the product page or
/// the update news page; its check box switches the automatic check off. Made for one showing,
/// shown modally, freed after it closes.
class TNotifyUpdateDlg : public QDialog {
    Q_OBJECT
public:
    /// The dialog shows the outcome held by checker.
    explicit TNotifyUpdateDlg(const TUpdateChecker& checker, QWidget* parent = nullptr);

    /// The automatic check of a start (TUpdateChecker::GetInstance): shows "Upgrade Notify"
    /// only when a newer version was found; a failed request stays silent.
    static void AutoCheckUpdate();
    static void AutoCheckUpdate(TUpdateChecker& checker);
    /// The check on demand: ignores both settings, always runs a request and shows "Check
    /// Update" with its outcome: a newer version, the latest version, or that the check could
    /// not be made and why.
    static void CheckUpdate();
    static void CheckUpdate(TUpdateChecker& checker);

    /// Fill the three labels for a newer version, or for "this is the latest version", then
    /// show the dialog modally (the check box cleared).
    void ShowUpdateAvailable();
    void ShowLatestVersion();
    /// The same for a request that got no answer: its reason and the site's address.
    void ShowCheckFailed();

    void btnCloseClick();
    /// Writes NotNotifyUpdate at once: "-1" when the box is now ticked, "0" when cleared.
    /// A failed write raises ESettingsError.
    void chkNotShowClick();
    void lblLinkClick();

private:
    void ShowWithTexts(const QString& header, const QString& notify, const QString& link);

    const TUpdateChecker& FChecker;
    QFrame* Bevel1;
    QLabel* lblHeader;
    QLabel* lblNotify;
    TLinkLabel* lblLink;
    QCheckBox* chkNotShow;
    QPushButton* btnClose;
};
