#pragma once

#include <QDialog>

class QAction;
class QLabel;
class QMenu;
class TSpinEdit;

/// File > "Cache Size…": the cap, in whole GiB, of the decoded text of compressed files kept in
/// the cache folder (those without restart points: one xz block, one zstd frame), set in a
/// spin edit (edtCapGiB), with the bytes kept now (lblCacheUsed). OK keeps the cap in the
/// settings file and applies it at once (TDecodedCacheSetting): the kept texts used longest
/// ago go until the rest fit. A settings file that cannot be written is named in lblCacheNote,
/// and the dialog stays.
class TCacheSizeDialog : public QDialog {
    Q_OBJECT

public:
    explicit TCacheSizeDialog(QWidget* parent = nullptr);

    void accept() override;

    /// Puts the entry that opens the dialog over window into menu; returns it.
    static QAction* AddTo(QMenu* menu, QWidget* window);

private:
    void ShowUsed();

    TSpinEdit* edtCapGiB = nullptr;
    QLabel* lblCacheUsed = nullptr;
    QLabel* lblCacheNote = nullptr;
};
