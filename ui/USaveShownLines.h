#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QProgressDialog;
class QWidget;
class TMainForm;
class TShownLinesSaver;

/// File > "Save Shown Lines As…" of the main window: asks in a save dialog for the file to
/// write and saves to it the lines the view shows (TShownLinesSaver): those the filter leaves
/// while the filtered view is shown, else every line of the file. File > "Save Marked Lines
/// As…" saves the marked lines the same way. A save that takes a while
/// shows its progress in a dialog of its own beside the window, whose Cancel stops it; the
/// end is told in the status bar, a failure in a message box.
class TSaveShownLines : public QObject {
    Q_OBJECT

public:
    /// Puts the entries in the File menu; they are enabled while a file is open (the marked
    /// lines' while it has marks).
    TSaveShownLines(TMainForm& form, QMenu* fileMenu);

    /// Runs the save dialog dlgSaveShown in the folder of the open file, the name suggested
    /// chosen; returns the path chosen, or an empty text when the user cancels.
    static QString RunSaveDialog(QWidget* parent, const QString& suggested);
    /// "app.log" becomes "app-shown.log" (or another ending: "app-marked.log"), beside it.
    static QString SuggestedName(const QString& openFile, const QString& ending = "-shown");

    /// An entry's work: the dialog, then the save of the lines shown, or of the marked ones.
    void Execute(bool marked = false);

private:
    void Watch(TShownLinesSaver& saver);
    void ShowProgress();
    void EndProgress();

    TMainForm& FForm;
    QAction* FAction = nullptr;
    QAction* FMarkedAction = nullptr;
    QPointer<TShownLinesSaver> FWatched;
    QPointer<QProgressDialog> FProgress;
    QString FTarget;
};
