#pragma once

#include "service/ULocalClock.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class TLinkLabel;

/// The about box: product and platform, version, a copyright line with the current year and
/// the home page, which it opens on request. Made anew for every showing, so the year follows
/// the clock.
class TAboutBoxDialog : public QDialog {
    Q_OBJECT
public:
    /// The copyright line takes its year from clock.
    explicit TAboutBoxDialog(TLocalClock clock = SystemLocalNow, QWidget* parent = nullptr);

    /// Fills the labels and the icon; run once by the constructor.
    void FormCreate();
    /// Opens the home page; the dialog stays open.
    void HyperLinkClick();

    /// Shows the dialog modally, centred on the screen; returns the dialog's result.
    int ShowModal();

private:
    TLocalClock FClock;
    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* VersionLabel;
    QLabel* Copyright;
    QLabel* HyperType;
    TLinkLabel* HyperLink;
    QPushButton* OKButton;
};
