#include "ui/UMainForm.h"

#include "diag/ULog.h"
#include "doc/UBackgroundRunner.h"
#include "doc/UDocument.h"
#include "doc/UDocumentFilter.h"
#include "doc/UDocumentSearch.h"
#include "doc/UDocumentTime.h"
#include "doc/UFileFacts.h"
#include "doc/UFileWatcher.h"
#include "doc/UFilteredLines.h"
#include "doc/UMergedFilter.h"
#include "service/UDialogFactory.h"
#include "service/UOpenAddress.h"
#include "service/UProductPages.h"
#include "service/URecentFiles.h"
#include "text/UAppendedCount.h"
#include "text/UFileAccess.h"
#include "text/UFileLineCountCache.h"
#include "text/ULineIndexStore.h"
#include "text/ULineRule.h"
#include "text/UPartTextLoader.h"
#include "text/UTextFile.h"
#include "text/UWindowLimit.h"
#include "ui/UCacheSizeDialog.h"
#include "ui/UEncodingMenu.h"
#include "ui/UFileTabBar.h"
#include "ui/UFilterBar.h"
#include "ui/ULineFeeder.h"
#include "ui/ULocalPath.h"
#include "ui/UMemoView.h"
#include "ui/URecentFilesMenu.h"
#include "ui/UResultsSplitter.h"
#include "ui/USaveShownLines.h"
#include "ui/USearchResultsPane.h"
#include "ui/USpinEdit.h"
#include "ui/UStatusPanel.h"
#include "ui/USynGutterMergedFile.h"
#include "ui/USynGutterOffsetLineNumber.h"
#include "ui/UTopPanel.h"
#include "ui/UViewPlace.h"
#include "ui/UWindowSettings.h"
#include "ui/editor/UEditorView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t Int32Min = std::numeric_limits<std::int32_t>::min();

std::int32_t ToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp(value, Int32Min, Int32Max));
}

// The wait cursor while a window that was read is put into a view: a large one takes a while
// to lay out.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

/// The hourglass for the life of the object: restored however the scope is left.

/// A menu entry that runs an action, as a menu item linked to an action list entry does: it
/// takes the action's text, image, shortcut and hint, and triggering it triggers the action.
/// Only the entry is put in a widget, so the shortcut is active once.
void LinkToAction(QAction* entry, QAction* action) {
    auto copy = [entry, action] {
        entry->setText(action->text());
        entry->setIcon(action->icon());
        entry->setShortcut(action->shortcut());
        entry->setToolTip(action->toolTip());
        entry->setEnabled(action->isEnabled());
    };
    copy();
    QObject::connect(action, &QAction::changed, entry, copy);
    QObject::connect(entry, &QAction::triggered, action, [action] { action->trigger(); });
}

QAction* NewAction(QObject* owner, const char* name, const QString& text) {
    auto* action = new QAction(text, owner);
    action->setObjectName(name);
    return action;
}

QAction* AddMenuEntry(QMenu* menu, const char* name, const QString& text) {
    QAction* entry = NewAction(menu, name, text);
    menu->addAction(entry);
    return entry;
}

// Puts a control of the top panel at its place; a label sizes itself to its text.
template <typename TWidget>
TWidget* Place(TWidget* widget, const char* name, int left, int top, int width = 0,
               int height = 0) {
    widget->setObjectName(name);
    if (width > 0) {
        widget->setGeometry(left, top, width, height);
    } else {
        widget->adjustSize();
        widget->move(left, top);
    }
    return widget;
}

// Runs an action when Enter is pressed in a field, after the field has taken what was typed.
class TEnterKeyAction : public QObject {
public:
    TEnterKeyAction(QWidget* field, std::function<void()> action)
        : QObject(field), FAction(std::move(action)) {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        FAction();
        return true;
    }

private:
    std::function<void()> FAction;
};

// How long a note stays in the status bar.
constexpr int NoteMilliseconds = 15000;

// Control heights of the top panel, in pixels.
constexpr int EditHeight = 23;
constexpr int ButtonHeight = 25;

} // namespace

const char* const TMainForm::OpenDialogFilter =
    "All Files (*.*)|*.*|TXT Files (*.txt)|*.txt|CSV Files (*.csv)|*.csv|TSV Files "
    "(*.tsv)|*.tsv|JSON Files (*.json)|*.json|XML Files (*.xml)|*.xml|SQL Files "
    "(*.sql)|*.sql|LOG Files (*.log)|*.log";

QStringList TMainForm::OpenDialogNameFilters() {
    // Pairs of description and patterns (';'-separated) become "description (patterns)",
    // the description without a pattern list of its own. "*.*" means every file, also files
    // without an extension, which is "*" here.
    const QStringList parts = QString::fromLatin1(OpenDialogFilter).split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const int open = description.lastIndexOf('(');
        if (open > 0 && description.endsWith(')'))
            description = description.left(open).trimmed();
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            if (pattern.trimmed() == "*.*")
                pattern = "*";
        filters << QString("%1 (%2)").arg(description, patterns.join(' '));
    }
    return filters;
}

QString TMainForm::RunOpenDialog(QWidget* parent) {
    const QStringList chosen = RunOpenFilesDialog(parent, {}, QFileDialog::ExistingFile);
    return chosen.isEmpty() ? QString() : chosen.first();
}

QStringList TMainForm::RunOpenFilesDialog(QWidget* parent, const QString& caption, int mode) {
    QFileDialog dlgOpen(parent);
    if (!caption.isEmpty())
        dlgOpen.setWindowTitle(caption);
    dlgOpen.setObjectName("dlgOpen");
    // The folder of the last file opened, in this run or the one before.
    if (const auto* form = qobject_cast<const TMainForm*>(parent);
        form && !form->LastFolder().isEmpty())
        dlgOpen.setDirectory(form->LastFolder());
    dlgOpen.setAcceptMode(QFileDialog::AcceptOpen);
    dlgOpen.setFileMode(static_cast<QFileDialog::FileMode>(mode));
    const QStringList filters = OpenDialogNameFilters();
    dlgOpen.setNameFilters(filters);
    dlgOpen.selectNameFilter(filters.first());
    if (dlgOpen.exec() != QDialog::Accepted)
        return {};
    return dlgOpen.selectedFiles();
}

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainForm");
    setAcceptDrops(true);
    // First: whatever the controls do once made may ask whether a read is under way.
    FLoad = new TBackgroundRunner(this);
    FFeeder = new TLineFeeder(this);
    FFeeder->SetWaitLimit(TBackgroundRunner::DefaultWaitLimit);
    CreateControls();
    CreateMenus();
    // The client area is 952 x 646 pixels below the menu bar.
    resize(952, 646 + menuBar()->sizeHint().height());
    if (const QScreen* desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());
    FormCreate();
    RestoreWindowSettings();
}

void TMainForm::RestoreWindowSettings() {
    const TWindowSettings settings = TWindowSettings::Read();
    auto choose = [](QComboBox* list, const std::optional<QString>& text) {
        const int index = text ? list->findText(*text) : -1;
        if (index >= 0)
            list->setCurrentIndex(index);
    };
    choose(cbbLoadType, settings.LoadType);
    choose(cbbBufferSize, settings.BufferSize);
    if (settings.WordWrap && *settings.WordWrap != IsWordWrap()) {
        mniWordWrap->setChecked(*settings.WordWrap);
        WordWrapChanged();
    }
    if (settings.Follow)
        actFollow->setChecked(*settings.Follow);
    // A place on no screen any more (a screen unplugged) is not taken: the window stays
    // centred where it can be seen.
    if (settings.Geometry) {
        for (const QScreen* each : QGuiApplication::screens())
            if (each->availableGeometry().intersects(*settings.Geometry)) {
                setGeometry(*settings.Geometry);
                break;
            }
    }
    if (settings.Maximized.value_or(false))
        setWindowState(windowState() | Qt::WindowMaximized);
    if (settings.LastFolder)
        FLastFolder = *settings.LastFolder;
    if (settings.ResultsHeight)
        splView->SetChosenPaneHeight(*settings.ResultsHeight);
}

void TMainForm::SaveWindowSettings() const {
    TWindowSettings settings;
    settings.LoadType = LoadModeNames[static_cast<int>(FRequest.Mode)];
    settings.BufferSize = TailBufferSizes[FRequest.BufferSizeIndex].Name;
    settings.WordWrap = IsWordWrap();
    settings.Follow = IsFollowing();
    settings.Geometry = normalGeometry();
    settings.Maximized = isMaximized();
    if (splView->ChosenPaneHeight() > 0)
        settings.ResultsHeight = splView->ChosenPaneHeight();
    if (!FLastFolder.isEmpty())
        settings.LastFolder = FLastFolder;
    // Closing goes on whatever happens to the settings: a failed write is logged.
    try {
        settings.Write();
    } catch (const std::exception& error) {
        TLog::Global().Error(std::string("Window settings not written: ") + error.what());
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    SaveWindowSettings();
    SaveSession();
    QMainWindow::closeEvent(event);
}

TMainForm::~TMainForm() {
    FormDestroy();
}

void TMainForm::FormCreate() {
    FDialogFactory = std::make_unique<TDialogFactory>();
    About1->setText("&About Quillory");
    setWindowTitle("Quillory");
    // May show the update notice before the window is first shown; the HTTP request has a
    // total time-out, so it cannot hold the window back for longer than that.
    FDialogFactory->AutoCheckUpdate();
    FLoad->setObjectName("BackgroundLoad");
    connect(FLoad, &TBackgroundRunner::Progress, this, &TMainForm::ShowLoadProgress);
    connect(FFeeder, &TLineFeeder::Progress, this, &TMainForm::ShowLoadProgress);
    connect(FLoad, &TBackgroundRunner::RunningChanged, this, [this](bool running) {
        UpdateCancelAction();
        if (running)
            return;
        // What the read ends with shows next; until then what was shown before.
        if (IsFileOpen())
            ShowLineRange();
        else
            SetPanelText(1, FLoadNote);
    });
    FLineNumberGutter = edtView->Gutter().Parts().Create<TSynGutterOffsetLineNumber>();
    CreateMarkGutter();
    // The merged view's band and name of each row's file, beside its line number there.
    FMergedGutter = edtView->Gutter().Parts().Create<TSynGutterMergedFile>();
    FWholeFile = new TWholeFileLoader(this);
    FWholeFile->setObjectName("WholeFile");
    connect(FWholeFile, &TWholeFileLoader::LinesChanged, this, [this] {
        if (FWholeFileAtEnd && IsFollowing() && IsWholeFile())
            TViewPlace{}.Restore(*edtView, 0); // lines appended below the last one on screen
        GoToPendingLine();
        ShowLineRange();
    });
    connect(FWholeFile, &TWholeFileLoader::Failed, this,
            [this](const QString& message) { statusBar()->showMessage(message); });
    connect(edtView, &TEditorView::LinesOnScreenChanged, this, [this] {
        if (IsWholeFile() || IsMergeShown())
            ShowLineRange();
    });
    connect(edtView, &TEditorView::CopyRefused, this, [this](quint64 bytes) {
        statusBar()->showMessage(
            QString("Not copied: the selection holds %1 of text, more than 256 MiB can hold")
                .arg(QString::fromStdString(FormatFileSizeText(static_cast<std::int64_t>(bytes)))
                         .trimmed()),
            10000);
    });
}

void TMainForm::FormDestroy() {
    FLoad->Discard(); // before the window it reads goes
    FFeeder->Stop();
    edtView->ShowSource(nullptr); // before the whole file's lines go
    DropFilteredRows();
    FWholeFile->Close();
    TakeDocument(nullptr);
    FTabs.clear();
    FDialogFactory.reset();
    FReading.reset();
}

void TMainForm::CreateControls() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(26);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    auto* ActionList1 = new QObject(this);
    ActionList1->setObjectName("ActionList1");
    actOpen = NewAction(ActionList1, "actOpen", "&Open File");
    actOpen->setIcon(
        QIcon::fromTheme("document-open", style()->standardIcon(QStyle::SP_DialogOpenButton)));
    actOpen->setShortcut(QKeySequence::Open);
    connect(actOpen, &QAction::triggered, this, &TMainForm::actOpenExecute);
    actClose = NewAction(ActionList1, "actClose", "&Close File");
    actClose->setShortcut(Qt::CTRL | Qt::Key_W);
    connect(actClose, &QAction::triggered, this, &TMainForm::actCloseExecute);
    actGoToLine = NewAction(ActionList1, "actGoToLine", "&Go To Line");
    actGoToLine->setShortcut(Qt::CTRL | Qt::Key_G);
    actGoToLine->setShortcutContext(Qt::WindowShortcut);
    addAction(actGoToLine);
    connect(actGoToLine, &QAction::triggered, this, &TMainForm::actGoToLineExecute);
    FileExit1 = NewAction(ActionList1, "FileExit1", "E&xit");
    FileExit1->setProperty("category", "File");
    FileExit1->setToolTip("Exit");
    FileExit1->setShortcut(Qt::CTRL | Qt::Key_Q);
    connect(FileExit1, &QAction::triggered, this, &QWidget::close);
    // Escape stops a read or a Go to Time under way; it takes the key only while there is one.
    actCancelLoad = NewAction(ActionList1, "actCancelLoad", "Cancel &Reading");
    actCancelLoad->setShortcut(Qt::Key_Escape);
    actCancelLoad->setShortcutContext(Qt::WindowShortcut);
    actCancelLoad->setEnabled(false);
    addAction(actCancelLoad);
    connect(actCancelLoad, &QAction::triggered, this, &TMainForm::actCancelLoadExecute);
    // The text after the tab is the key the menu shows: F, which only the views take.
    actFollow = NewAction(ActionList1, "actFollow", "&Follow File\tF");
    actFollow->setCheckable(true);
    connect(actFollow, &QAction::toggled, this, [this](bool on) { FRequest.Following = on; });
    actFollow->setIcon(QIcon::fromTheme("go-bottom", style()->standardIcon(QStyle::SP_ArrowDown)));
    actFollow->setToolTip("Follow File (F)");
    connect(actFollow, &QAction::triggered, this, &TMainForm::actFollowExecute);
    FFollowNoteTimer = new QTimer(this);
    FFollowNoteTimer->setSingleShot(true);
    FFollowNoteTimer->setInterval(5000);
    connect(FFollowNoteTimer, &QTimer::timeout, this, [this] { SetFollowNote({}); });

    tbOpenFile = new QToolButton(ToolBar1);
    tbOpenFile->setObjectName("tbOpenFile");
    tbOpenFile->setIcon(actOpen->icon());
    tbOpenFile->setToolTip(actOpen->iconText()); // the text without its access key
    connect(tbOpenFile, &QToolButton::clicked, actOpen, [this] { actOpen->trigger(); });
    ToolBar1->addWidget(tbOpenFile);
    tbFollow = new QToolButton(ToolBar1);
    tbFollow->setObjectName("tbFollow");
    tbFollow->setDefaultAction(actFollow);
    ToolBar1->addWidget(tbFollow);

    pnlView = new QWidget(this);
    pnlView->setObjectName("pnlView");
    pnlView->setAutoFillBackground(true);
    QPalette white = pnlView->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlView->setPalette(white);
    setCentralWidget(pnlView);
    auto* viewLayout = new QVBoxLayout(pnlView);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);

    pnlTop = new TTopPanel(pnlView);
    pnlTop->setObjectName("pnlTop");
    // A panel of its own colour, the button face, over the white of pnlView.
    pnlTop->setAutoFillBackground(true);
    QPalette buttonFace = pnlTop->palette();
    buttonFace.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    pnlTop->setPalette(buttonFace);
    CreateTopPanel(pnlTop);
    pnlTop->hide();
    viewLayout->addWidget(pnlTop);
    // The tabs over the view, under the controls they share: the controls stay where they
    // were with one file.
    CreateTabControls(viewLayout);

    pnlMemo = new QWidget(pnlView);
    pnlMemo->setObjectName("pnlMemo");
    auto* memoLayout = new QGridLayout(pnlMemo);
    memoLayout->setContentsMargins(0, 0, 0, 0);
    edtView = new TEditorView(pnlMemo);
    edtView->setObjectName("edtView");
    edtView->hide();
    memView = new TMemoView(pnlMemo);
    memView->setObjectName("memView");
    memView->setAcceptDrops(false); // a dropped file opens in the window
    memView->hide();
    // The memo shows long lines cut; a copy of them says where they can be copied whole.
    connect(memView, &TMemoView::CopiedCutLines, this, [this](std::size_t lines) {
        statusBar()->showMessage(
            QString("The copy holds %1 %2 cut at %3 characters; with Word Wrap off, the view "
                    "copies them whole")
                .arg(lines)
                .arg(lines == 1 ? "line" : "lines")
                .arg(TMemoView::DisplayCap),
            NoteMilliseconds);
    });
    memoLayout->addWidget(edtView, 0, 0);
    memoLayout->addWidget(memView, 0, 0);
    // In the views' place until a file is open: what to do first.
    lblOpenHint = new QLabel("Open a file with Ctrl+O or drop it here", pnlMemo);
    lblOpenHint->setObjectName("lblOpenHint");
    lblOpenHint->setAlignment(Qt::AlignCenter);
    lblOpenHint->setForegroundRole(QPalette::PlaceholderText);
    memoLayout->addWidget(lblOpenHint, 0, 0);
    // F turns following on and off while one of the views has the focus; elsewhere it is a
    // letter like any other.
    auto* followKey = new QShortcut(QKeySequence(Qt::Key_F), pnlMemo);
    followKey->setObjectName("followKey");
    followKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(followKey, &QShortcut::activated, actFollow, &QAction::trigger);
    CreateSearchControls(viewLayout); // pnlMemo goes in with the results pane under it
    CreateTimelineStrip(viewLayout);
    CreateFilterControls(viewLayout);

    auto* sbFileInfo = new QStatusBar(this);
    sbFileInfo->setObjectName("sbFileInfo");
    sbFileInfo->setFixedHeight(22);
    // The panels' widths at the least; the line range and the encoding widen to their texts,
    // and a narrow window takes room from the file panel first.
    const int widths[3] = {600, 240, 50};
    auto* panels = new TStatusPanelRow(sbFileInfo);
    panels->setObjectName("sbFileInfoPanels");
    for (int i = 0; i < 3; ++i) {
        sbPanels[i] = new TStatusPanel(panels);
        sbPanels[i]->setObjectName(QString("sbFileInfoPanel%1").arg(i));
        panels->AddPanel(sbPanels[i], widths[i]);
    }
    sbFileInfo->addWidget(panels, 1);
    setStatusBar(sbFileInfo);
}

void TMainForm::CreateTopPanel(TTopPanel* panel) {
    // A spin edit is wide enough to show the largest value it may hold whole.
    auto spinEdit = [panel](const char* name, int left, int top, int width, std::int32_t maxValue,
                            std::int32_t value, std::int32_t largest) {
        auto* edit = Place(new TSpinEdit(panel), name, left, top, width, EditHeight);
        edit->setFixedWidth(std::max(width, edit->WidthToShow(largest)));
        edit->SetMinValue(1);
        if (maxValue > 0)
            edit->SetMaxValue(maxValue);
        edit->SetValue(value);
        return edit;
    };
    cbbLoadType = Place(new QComboBox(panel), "cbbLoadType", 8, 9, 152, EditHeight);
    for (const char* name : LoadModeNames)
        cbbLoadType->addItem(name);
    cbbLoadType->setCurrentIndex(0);

    lblFrom = Place(new QLabel("Form Line", panel), "lblFrom", 191, 13);
    // After an open the file's line count is the maximum of the first two, up to 32 bits.
    edtStartFrom = spinEdit("edtStartFrom", 264, 9, 103, 0, 1, Int32Max);

    lblBufferSize = Place(new QLabel("Buffer Size", panel), "lblBufferSize", 191, 13);
    lblBufferSize->hide();
    cbbBufferSize = Place(new QComboBox(panel), "cbbBufferSize", 264, 8, 104, EditHeight);
    for (const TTailBufferSize& size : TailBufferSizes)
        cbbBufferSize->addItem(size.Name);
    cbbBufferSize->setCurrentIndex(0);
    cbbBufferSize->hide();

    lblShowLines = Place(new QLabel("Show Lines", panel), "lblShowLines", 416, 12);
    edtShowLines = spinEdit("edtShowLines", 488, 8, 71, 100000, 100, Int32Max);
    btnApply = Place(new QPushButton("Apply", panel), "btnApply", 592, 7, 75, ButtonHeight);
    edtMoreLines = spinEdit("edtMoreLines", 744, 8, 71, 100000, 100, 100000);
    btnMore = Place(new QPushButton("More", panel), "btnMore", 824, 7, 64, ButtonHeight);
    // A narrow window puts the groups in further rows: a label stays with its edit.
    panel->AddPlace({cbbLoadType});
    panel->AddPlace({lblFrom, lblBufferSize});
    panel->AddPlace({edtStartFrom, cbbBufferSize}, true);
    panel->AddPlace({lblShowLines});
    panel->AddPlace({edtShowLines}, true);
    panel->AddPlace({btnApply}, true);
    panel->AddPlace({edtMoreLines});
    panel->AddPlace({btnMore}, true);

    setTabOrder(btnApply, edtStartFrom);
    setTabOrder(edtStartFrom, edtShowLines);
    setTabOrder(edtShowLines, cbbLoadType);
    setTabOrder(cbbLoadType, btnMore);
    setTabOrder(btnMore, cbbBufferSize);
    setTabOrder(cbbBufferSize, edtMoreLines);

    // Enter in a field runs the button beside it, when that is on screen (the panel is while
    // a file is open).
    for (TSpinEdit* field : {edtStartFrom, edtShowLines})
        new TEnterKeyAction(field, [this] {
            if (IsFileOpen())
                btnApplyClick();
        });
    new TEnterKeyAction(edtMoreLines, [this] {
        if (FMoreShown && FWindowCanGrow && !IsEndToBegin() && !IsWholeFile())
            btnMoreClick();
    });

    // The request follows the controls first, before anything that acts on a change.
    connect(edtStartFrom, &TSpinEdit::ValueChanged, this, [this](std::int32_t value) {
        FRequest.StartLine = value;
        if (!FSettingLimits)
            FStartFromWanted = value;
    });
    connect(edtShowLines, &TSpinEdit::ValueChanged, this, [this](std::int32_t value) {
        FRequest.ShowLines = value;
        if (!FSettingLimits)
            FShowLinesWanted = value;
    });
    connect(edtMoreLines, &TSpinEdit::ValueChanged, this,
            [this](std::int32_t value) { FRequest.MoreLines = value; });
    connect(cbbLoadType, &QComboBox::currentIndexChanged, this,
            [this](int index) { FRequest.Mode = static_cast<TLoadMode>(std::max(index, 0)); });
    connect(cbbBufferSize, &QComboBox::currentIndexChanged, this,
            [this](int index) { FRequest.BufferSizeIndex = std::max(index, 0); });
    FRequest.StartLine = edtStartFrom->Value();
    FRequest.ShowLines = edtShowLines->Value();
    FRequest.MoreLines = edtMoreLines->Value();
    connect(btnApply, &QPushButton::clicked, this, &TMainForm::btnApplyClick);
    connect(btnMore, &QPushButton::clicked, this, &TMainForm::btnMoreClick);
    connect(cbbLoadType, &QComboBox::currentIndexChanged, this, &TMainForm::cbbLoadTypeChange);
    connect(cbbBufferSize, &QComboBox::currentIndexChanged, this, &TMainForm::cbbLoadTypeChange);
}

void TMainForm::CreateMenus() {
    auto* mmMain = new QMenuBar(this);
    mmMain->setObjectName("mmMain");
    setMenuBar(mmMain);

    QMenu* mniFile = mmMain->addMenu("&File");
    mniFile->setObjectName("mniFile");
    LinkToAction(AddMenuEntry(mniFile, "mniOpenFile", {}), actOpen);
    CreateMergeControls(mniFile);
    new TSaveShownLines(*this, mniFile);
    LinkToAction(AddMenuEntry(mniFile, "mniCloseFile", {}), actClose);
    auto* mniRecentFiles = new TRecentFilesMenu(mniFile);
    connect(mniRecentFiles, &TRecentFilesMenu::FileChosen, this,
            [this](const QByteArray& path) { OpenLocalFile(path.toStdString()); });
    connect(mniRecentFiles, &TRecentFilesMenu::FileMissing, this, [this](const QString& file) {
        statusBar()->showMessage(QString("\"%1\" is gone; it was taken off Recent Files").arg(file),
                                 NoteMilliseconds);
    });
    connect(mniRecentFiles, &TRecentFilesMenu::FileNotRegular, this,
            [this](const QString& file, const QString& kind) {
                statusBar()->showMessage(
                    QString("\"%1\" is not a regular file: it is %2; it was taken off Recent Files")
                        .arg(file, kind),
                    NoteMilliseconds);
            });
    CreateSessionActions(mniFile);
    TCacheSizeDialog::AddTo(mniFile, this);
    LinkToAction(AddMenuEntry(mniFile, "Exit1", {}), FileExit1);

    CreateEditMenu(mmMain);

    QMenu* mniView = mmMain->addMenu("&View");
    mniView->setObjectName("mniView");
    mniWordWrap = AddMenuEntry(mniView, "mniWordWrap", "&Word Wrap");
    mniWordWrap->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_W);
    mniWordWrap->setCheckable(true);
    connect(mniWordWrap, &QAction::toggled, this, [this](bool on) { FRequest.WordWrap = on; });
    mniWordWrap->setChecked(true);
    // The entry's own check mark has changed by the time it is triggered.
    connect(mniWordWrap, &QAction::triggered, this, &TMainForm::WordWrapChanged);
    // The action itself, so that its check mark is the menu's; F is shown as its key.
    mniView->addAction(actFollow);
    CreateFilterAction(mniView);
    CreateTimeControls(mniView);
    CreateEncodingMenu(mniView);
    CreateMarkControls(mniView);
    CreateColourActions(mniView);
    CreateTimelineActions(mniView);
    CreateFocusNavigation(mniView);

    QMenu* Help1 = mmMain->addMenu("&Help");
    Help1->setObjectName("Help1");
    connect(AddMenuEntry(Help1, "Content1", "&Content"), &QAction::triggered, this,
            &TMainForm::Content1Click);
    Help1->addSeparator()->setObjectName("N4");
    connect(AddMenuEntry(Help1, "Home1", "&Homepage"), &QAction::triggered, this,
            &TMainForm::Home1Click);
    connect(AddMenuEntry(Help1, "SupportEmail1", "&Support Email"), &QAction::triggered, this,
            &TMainForm::SupportEmail1Click);
    Help1->addSeparator();
    connect(AddMenuEntry(Help1, "mniCheckUpdate1", "Check &Update"), &QAction::triggered, this,
            &TMainForm::mniCheckUpdate1Click);
    About1 = AddMenuEntry(Help1, "About1", "About");
    connect(About1, &QAction::triggered, this, &TMainForm::About1Click);
}

void TMainForm::SetOpenFileChooser(TOpenFileChooser chooser) {
    FOpenFileChooser = std::move(chooser);
}

bool TMainForm::IsEndToBegin() const {
    return FRequest.Mode == TLoadMode::EndToBegin;
}

bool TMainForm::IsWholeFile() const {
    return FRequest.Mode == TLoadMode::WholeFile;
}

std::int32_t TMainForm::GetBufferSize() const {
    return TailBufferBytesAt(FRequest.BufferSizeIndex);
}

QString TMainForm::FileName() const {
    return ShownPath(FLastOpened);
}

TFileWatcher& TMainForm::FollowWatcher() {
    return FDocument->Watcher();
}

QString TMainForm::PanelText(int index) const {
    return sbPanels[index]->text();
}

void TMainForm::SetPanelText(int index, const QString& text, qsizetype elideFrom,
                             qsizetype elideTo) {
    sbPanels[index]->SetPanelText(text, elideFrom, elideTo);
}

bool TMainForm::IsFileOpen() const {
    return FDocument != nullptr;
}

bool TMainForm::IsWordWrap() const {
    return FRequest.WordWrap;
}

void TMainForm::UpdateTitle() {
    setWindowTitle(IsFileOpen() ? "Quillory - " + QFileInfo(FileName()).fileName()
                                : QString("Quillory"));
}

void TMainForm::actOpenExecute() {
    if (FOpenFileChooser) {
        const QString chosen = FOpenFileChooser(this);
        if (!chosen.isEmpty())
            OpenFile(chosen);
        return;
    }
    // Several files chosen open a tab each.
    std::vector<std::string> paths;
    for (const QString& file : RunOpenFilesDialog(this))
        paths.push_back(LocalPathBytes(QFileInfo(file).absoluteFilePath()));
    OpenLocalFiles(paths);
}

void TMainForm::OpenFile(const QString& fileName) {
    OpenLocalFile(LocalPathBytes(QFileInfo(fileName).absoluteFilePath()));
}

void TMainForm::OpenLocalFile(const std::string& fileName) {
    // The path's bytes are kept as the system gave them; only what is shown is text.
    const std::string localPath = AbsoluteLocalPath(fileName);
    const QString path = ShownPath(localPath);
    // A file open already is shown in its tab, as it was left.
    if (const int tab = TabOfFile(localPath); tab >= 0) {
        ActivateTab(tab);
        RememberRecentFile(localPath);
        ContinueOpenQueue();
        return;
    }
    ReadFile(localPath, false);
}

void TMainForm::ReadFile(const std::string& localPath, bool inShownTab) {
    const QString path = ShownPath(localPath);
    TakeKeptEncoding(localPath);
    // The file is counted and its first window read before anything on screen changes, so a
    // file that cannot be read leaves the window as it was.
    TWindowJob job = CurrentWindowJob();
    job.Path = localPath;
    job.Count = true;
    job.StartLine = 1;
    job.LineCount = 100;
    job.Index = nullptr;
    StartWindowJob(
        job, "Opening " + QFileInfo(path).fileName(),
        [this, localPath, path, inShownTab](TWindowJobResult& result) {
            ShowOpenedFile(localPath, path, result, inShownTab && IsFileOpen());
        },
        [this](std::exception_ptr error, TWindowJobResult&) {
            ContinueOpenQueue(); // the other files open all the same
            try {
                std::rethrow_exception(error);
            } catch (const EReadCancelled&) {
                SetLoadNote("Opening cancelled");
            }
        });
}

void TMainForm::ShowOpenedFile(const std::string& localPath, const QString& path,
                               TWindowJobResult& result, bool inShownTab) {
    auto document = std::make_unique<TDocument>(localPath);
    // What the tab shown now shows is kept before the view takes the new file.
    if (!FActiveTabKept)
        KeepActiveTabState();
    FActiveTabKept = false;
    if (IsWholeFile()) {
        // Opened anew first: a file that cannot be read leaves the whole file shown before.
        edtView->ShowSource(nullptr); // before the lines it shows go
        DropFilteredRows();
        try {
            FWholeFile->Open(*document);
        } catch (...) {
            if (FWholeFile->IsOpen())
                edtView->ShowSource(&WholeFileSource());
            throw;
        }
        FPendingLine = 0;
    } else {
        edtView->ShowSource(nullptr);
        DropFilteredRows();
        FWholeFile->Close();
    }
    if (inShownTab) {
        // Read again (another encoding): the tab's document is the new one.
        TFileTab& shown = FTabs[static_cast<std::size_t>(FActiveTab)];
        TakeDocument(document.get());
        shown.Document = std::move(document);
        shown.Path = localPath;
        tabFiles->SetFileFacts(FActiveTab, path, TFileStamp::Of(localPath).Size);
    } else {
        // The file shown before stays open in its tab; the new one gets a tab after the others.
        const int before = FActiveTab;
        TFileTab tab;
        tab.Document = std::move(document);
        tab.Path = localPath;
        FTabs.push_back(std::move(tab));
        FActiveTab = TabCount() - 1;
        TakeDocument(FTabs.back().Document.get());
        if (before >= 0)
            WireBackgroundTab(FTabs[static_cast<std::size_t>(before)]);
        tabFiles->AddFileTab(path, TFileStamp::Of(localPath).Size);
        tabFiles->setCurrentIndex(FActiveTab);
        UpdateTabKeys();
    }
    FLastOpened = localPath;
    FFollowNote.clear();
    pnlTop->show();
    lblOpenHint->hide();
    UpdateTitle();
    ApplyLineCount(result);
    edtStartFrom->SetValue(1);
    edtShowLines->SetValue(100);
    // A followed file's changes are measured from the file as it was before it was counted
    // and read: one made meanwhile is shown as soon as the watcher looks.
    if (IsFollowing())
        FDocument->Follow(result.StateBefore);
    ShowWindow(result,
               IsWholeFile()
                   ? TWindowJob::TKind::CountOnly
                   : (IsEndToBegin() ? TWindowJob::TKind::Tail : TWindowJob::TKind::Lines),
               [this] {
                   FocusShownView();
                   ContinueOpenQueue();
                   if (!IsFollowing() || !IsEndToBegin() || IsWholeFile())
                       return;
                   // A followed file opens at its last line.
                   if (IsWordWrap())
                       TViewPlace{}.Restore(*memView, 0);
                   else
                       TViewPlace{}.Restore(*edtView, 0);
               });
    ShowFileInfo();
    FDocument->CheckEncodingByIndex();
    FLastFolder = QFileInfo(path).absolutePath();
    RememberRecentFile(localPath);
    RestoreKeptView();
}

void TMainForm::DropFilteredRows() {
    if ((FFiltered && &edtView->Source() == FFiltered.get()) || MergedFilteredShown())
        edtView->ShowSource(nullptr);
    FFiltered.reset();
    FFilteredOver = nullptr;
    FMergedFiltered.reset();
}

void TMainForm::TakeDocument(TDocument* document) {
    // The document shown before hears no more from the window's handlers.
    FDocumentWiring.reset();
    if (document)
        FDocumentWiring = std::make_unique<QObject>();
    // What the window showed of the file before goes; what the document holds shows.
    FShownMatch.reset();
    FFilterShown = false;
    pnlFilter->SetLevels({}, {});
    FDocument = document;
    pnlResults->ShowResults(FDocument ? FDocument->Search().FindAllResults() : nullptr);
    UpdateFilterBar();
    WireDocumentTime();
    if (!FDocument) {
        MarksChanged();
        return;
    }
    QObject* wiring = DocumentWiring();
    connect(FDocument, &TDocument::FileChanged, wiring,
            [this](TFileChange change, const TFileStamp& before, const TFileStamp& now) {
                FollowedFileChanged(change, before, now);
            });
    connect(FDocument, &TDocument::CountChanged, wiring, [this] {
        if (!IsFileOpen())
            return;
        SetLineCountLimits();
        ShowFileInfo();
    });
    connect(FDocument, &TDocument::EncodingFound, wiring,
            [this](const QString& encodingName, qint64 line) {
                ReadInFoundEncoding(encodingName, line);
            });
    connect(FDocument, &TDocument::IndexFailed, wiring, [this](const QString& message) {
        // The estimate stays; the file's own errors show when it is read.
        TLog::Global().Debug(message.toStdString());
    });
    WireDocumentSearch(FDocument->Search());
    WireDocumentFilter(FDocument->Filter());
    WireDocumentTimeline(FDocument->Timeline());
    WireDocumentMarks(FDocument->Marks());
}

void TMainForm::RememberRecentFile(const std::string& path) {
    // The list is a convenience: a settings file that cannot be written does not fail an open.
    try {
        TRecentFiles::Add(path);
    } catch (const std::exception& error) {
        TLog::Global().Debug(std::string("Recent Files not saved: ") + error.what());
    }
}

void TMainForm::ApplyLineCount(const TWindowJobResult& result) {
    if (result.CountSampled())
        FDocument->TakeSampledCount(*result.Count, result.CountedSize);
    else
        FDocument->TakeCount(*result.Count, result.CountedSize);
    SetLineCountLimits();
}

void TMainForm::SetWindowCanGrow(bool canGrow) {
    // The button and the number beside it go together.
    FWindowCanGrow = canGrow;
    btnMore->setEnabled(canGrow);
    edtMoreLines->setEnabled(canGrow);
}

void TMainForm::SetLineCountLimits() {
    // Counts beyond the spin edits' 32 bits are offered up to the largest 32-bit value.
    const std::int32_t maxLine = ToInt32(FDocument->Count().LineCount);
    FSettingLimits = true;
    edtStartFrom->SetMaxValue(maxLine);
    edtShowLines->SetMaxValue(maxLine);
    // A count that went down and up again (a followed file truncated, then written to) gives
    // back the values the lower limit took away.
    if (FStartFromWanted > FRequest.StartLine)
        edtStartFrom->SetValue(FStartFromWanted);
    if (FShowLinesWanted > FRequest.ShowLines)
        edtShowLines->SetValue(FShowLinesWanted);
    FSettingLimits = false;
}

bool TMainForm::IsFollowing() const {
    return FRequest.Following;
}

void TMainForm::actFollowExecute() {
    if (IsFollowing() && IsFileOpen()) {
        FDocument->Follow();
        // Following starts at the last line, as a followed file opens there.
        if (IsWholeFile())
            TViewPlace{}.Restore(*edtView, 0);
        // Whatever changed while nobody looked is shown now.
        ReloadKeepingPlace(0, TViewPlace{}, true);
        return;
    }
    if (FDocument)
        FDocument->StopFollowing();
    SetFollowNote({});
}

void TMainForm::FollowedFileChanged(TFileChange change, const TFileStamp& before,
                                    const TFileStamp& now) {
    if (!IsFileOpen())
        return;
    if (IsLoading()) {
        // Shown once the read under way ended: several changes meanwhile make one.
        FDocument->MissedChanges().Push({change, before, now});
        return;
    }
    // A followed file's changes are shown as notes: none of them is an error of the program.
    try {
        switch (change) {
        case TFileChange::None:
            return;
        case TFileChange::Gone:
            SetFollowNote("File deleted: its lines stay until it is back", true);
            return;
        case TFileChange::Grown:
            FollowGrowth(before, now);
            return;
        case TFileChange::Shrunk:
            SetFollowNote("File truncated: read again from its start");
            break;
        case TFileChange::Rewritten:
            break;
        case TFileChange::Replaced:
            SetFollowNote("File replaced: opened anew");
            break;
        case TFileChange::Back:
            SetFollowNote("File is back: opened anew");
            break;
        }
        // Another file, or other bytes: the encoding is told again, and what was found in
        // the old bytes goes with them.
        FDocument->DetectEncodingAgain();
        FDocument->Search().ClearFindAll();
        FShownMatch.reset();
        if (IsWholeFile()) {
            const TFileChange wholeFileChange =
                change == TFileChange::Back ? TFileChange::Replaced : change;
            TWindowJob job;
            job.Path = FDocument->Path();
            job.Count = true;
            job.CountSampleBytes = QuickCountSampleBytes; // the index scan counts them all
            StartWindowJob(
                job, "Counting lines",
                [this, wholeFileChange](TWindowJobResult& result) {
                    ApplyLineCount(result);
                    FollowWholeFile(wholeFileChange);
                    ShowFileInfo();
                },
                FollowFailed());
        } else {
            ReloadKeepingPlace(0, std::nullopt, true);
        }
    } catch (const std::exception& error) {
        SetFollowNote(QString("File cannot be read: %1").arg(QString::fromUtf8(error.what())),
                      true);
    }
}

void TMainForm::FollowGrowth(const TFileStamp&, const TFileStamp& now) {
    if (IsWholeFile() && FDocument->CurrentIndex() == nullptr && FDocument->Index() &&
        !FDocument->Count().Estimated) {
        // The index, continued from the old end, counts the lines appended as it reads them:
        // a count of its own would read them once more.
        FollowWholeFile(TFileChange::Grown);
        ShowFileInfo();
        return;
    }
    const std::int64_t countBefore = FDocument->Count().LineCount;
    if (!FDocument->CountAppended(now.Size)) {
        // Counted again from the start, in the background, then shown as any change is.
        ReloadKeepingPlace(0, std::nullopt, true);
        return;
    }
    SetLineCountLimits();
    if (IsWholeFile()) {
        FollowWholeFile(TFileChange::Grown);
    } else if (IsEndToBegin()) {
        // Only the bytes appended are read: the window shown is continued with them.
        ReloadKeepingPlace(FDocument->Count().LineCount - countBefore, std::nullopt, false,
                           FShownTail);
    } else if (FMoreShown && FReading) {
        // The window stays; the new lines fill the room it has (the "Show Lines" the user
        // chose), and More reaches the rest.
        SetWindowCanGrow(FReading->Loader.HasMore());
        const std::int64_t shown =
            FReading->Loader.LastLineIndex() + 2 - FReading->Loader.StartLine();
        const std::int64_t room = std::int64_t{FShowLinesWanted} - shown;
        if (room > 0)
            ExtendWindow(ToInt32(room), false);
    }
    ShowFileInfo();
}

void TMainForm::ReloadKeepingPlace(std::int64_t appendedLines, std::optional<TViewPlace> place,
                                   bool recount, std::shared_ptr<const TTailWindow> shownTail) {
    std::function<void()> restore;
    if (IsEndToBegin() && !IsWholeFile()) {
        const bool wrap = IsWordWrap();
        if (!place)
            place = wrap ? TViewPlace::Of(*memView) : TViewPlace::Of(*edtView);
        const std::int64_t before =
            wrap ? static_cast<std::int64_t>(memView->Lines().Count()) : edtView->LineCount();
        restore = [this, wrap, place, before, appendedLines] {
            if (wrap)
                place->Restore(*memView, before + appendedLines -
                                             static_cast<std::int64_t>(memView->Lines().Count()));
            else
                place->Restore(*edtView, before + appendedLines - edtView->LineCount());
        };
    }
    LoadWindow(recount, restore, IsFollowing() ? FollowFailed() : TLoadFailed(),
               std::move(shownTail));
}

void TMainForm::ReplayMissedChange() {
    if (!FDocument || IsLoading())
        return;
    const std::optional<TQueuedChange> missed = FDocument->MissedChanges().Take();
    if (missed && IsFollowing())
        FollowedFileChanged(missed->Change, missed->Before, missed->Now);
}

void TMainForm::FollowWholeFile(TFileChange change) {
    // The lines come as the file is indexed: a view on the last line is kept there as they do.
    FWholeFileAtEnd = TViewPlace::Of(*edtView).AtEnd;
    FWholeFile->FileChanged(change);
    // The filter reads the lines appended, or the file anew.
    if (change == TFileChange::Grown)
        FDocument->Filter().FileGrown();
    else if (change != TFileChange::None && change != TFileChange::Gone)
        FDocument->Filter().Refresh();
}

void TMainForm::SetFollowNote(const QString& note, bool lasting) {
    FFollowNote = note;
    if (note.isEmpty() || lasting)
        FFollowNoteTimer->stop();
    else
        FFollowNoteTimer->start();
    if (IsFileOpen())
        ShowLineRange();
    else if (!FLoad->Running())
        SetPanelText(1, note);
}

void TMainForm::SetLoadNote(const QString& note) {
    FLoadNote = note;
    if (IsFileOpen())
        ShowLineRange();
    else
        SetPanelText(1, note);
}

void TMainForm::btnApplyClick() {
    // The file as it is now: its size and count too, also when it is not followed.
    const std::int64_t line = FRequest.StartLine;
    LoadWindow(true, [this, line] {
        if (IsWholeFile()) {
            FPendingLine = line;
            FPendingLineAtTop = false;
            GoToPendingLine();
        }
        FocusShownView();
    });
}

void TMainForm::FocusShownView() {
    // The keys go to the lines once they are shown, unless the user went on elsewhere (the
    // find bar, the results) meanwhile.
    const QWidget* focused = QApplication::focusWidget();
    if (focused && focused != this && !pnlTop->isAncestorOf(focused) && focused != edtView &&
        focused != memView)
        return;
    if (!edtView->isHidden())
        edtView->setFocus(Qt::OtherFocusReason);
    else
        memView->setFocus(Qt::OtherFocusReason);
}

std::int64_t TMainForm::TopFileLine() const {
    if (!IsFileOpen())
        return 0;
    switch (FShownMode) {
    case TLoadMode::BeginToEnd: {
        if (!FReading || !FWindowShown)
            return 0;
        const std::int64_t topRow = memView->isHidden()
                                        ? edtView->TopLine() - 1
                                        : static_cast<std::int64_t>(memView->TopLine());
        return FReading->Loader.StartLine() + topRow;
    }
    case TLoadMode::EndToBegin: {
        // The tail's lines end at the file's last line: known when the count is exact.
        const TCountLineResult& count = FDocument->Count();
        if (count.Estimated)
            return 0;
        const bool memo = !memView->isHidden();
        const std::int64_t shown =
            memo ? static_cast<std::int64_t>(memView->Lines().Count()) : edtView->LineCount();
        const std::int64_t topRow =
            memo ? static_cast<std::int64_t>(memView->TopLine()) : edtView->TopLine() - 1;
        return std::max<std::int64_t>(1, count.LineCount - shown + 1 + topRow);
    }
    case TLoadMode::WholeFile:
        // The filtered rows are named by their file lines.
        return edtView->LineCount() > 0 ? FileLineOfViewRow(edtView->TopLine() - 1) : 0;
    }
    return 0;
}

void TMainForm::actGoToLineExecute() {
    if (!IsFileOpen())
        return;
    // "End To Begin" has no start line: the line is shown from the start of the file.
    if (IsEndToBegin())
        cbbLoadType->setCurrentIndex(0);
    edtStartFrom->setFocus(Qt::ShortcutFocusReason);
    edtStartFrom->selectAll();
}

TLineList& TMainForm::ShowCurrentView() {
    // Back from "Whole File": the view shows its own lines again, the whole file is let go;
    // the memo wraps lines, the view does not.
    edtView->ShowSource(nullptr);
    edtView->SetWordWrap(false);
    DropFilteredRows();
    FWholeFile->Close();
    const bool wrap = IsWordWrap();
    memView->setVisible(wrap);
    edtView->setVisible(!wrap);
    if (wrap)
        return memView->Lines();
    return edtView->Lines();
}

void TMainForm::LoadWindow() {
    LoadWindow(false, {});
}

TWindowJob TMainForm::CurrentWindowJob() const {
    TWindowJob job;
    job.Path = FDocument ? FDocument->Path() : std::string();
    if (IsWholeFile()) {
        job.Kind = TWindowJob::TKind::CountOnly;
        // The whole file's one index scan counts every line; a count of its own would read
        // the file a second time.
        job.CountSampleBytes = QuickCountSampleBytes;
    } else if (IsEndToBegin()) {
        job.Kind = TWindowJob::TKind::Tail;
        job.LineCount = FRequest.ShowLines;
        job.BufferSize = GetBufferSize();
        job.Packed = !IsWordWrap();
    } else {
        job.Kind = TWindowJob::TKind::Lines;
        job.StartLine = FRequest.StartLine;
        job.LineCount = FRequest.ShowLines;
        job.Packed = !IsWordWrap();
        job.MaxLineCharacters = IsWordWrap() ? memView->Lines().MaxLineCharacters()
                                             : edtView->Lines().MaxLineCharacters();
        job.MaxLines = WindowMaxLines;
        job.MaxBytes = WindowMaxBytes;
        job.Index = FDocument ? FDocument->CurrentIndex() : nullptr;
    }
    return job;
}

void TMainForm::LoadWindow(bool recount, std::function<void()> after, TLoadFailed failed,
                           std::shared_ptr<const TTailWindow> shownTail) {
    TWindowJob job = CurrentWindowJob();
    job.Count = recount;
    if (job.Kind == TWindowJob::TKind::Tail && shownTail) {
        // The bytes appended since, as the count of them read them.
        if (FDocument)
            job.KnownAppended = FDocument->AppendedBytes(shownTail->Stamp.Size);
        job.KnownTail = std::move(shownTail);
    }
    const TWindowJob::TKind kind = job.Kind;
    const QString what = kind == TWindowJob::TKind::CountOnly ? "Counting lines"
                         : kind == TWindowJob::TKind::Tail    ? "Reading the tail"
                                                              : "Loading lines";
    StartWindowJob(
        job, what,
        [this, recount, kind, after](TWindowJobResult& result) {
            if (recount)
                ApplyLineCount(result);
            ShowWindow(result, kind, after);
            if (recount)
                ShowFileInfo();
        },
        [this, kind, failed](std::exception_ptr error, TWindowJobResult& result) {
            if (WindowLoadFailed(error, result, kind))
                return;
            if (failed)
                failed(error, result);
            else
                std::rethrow_exception(error);
        });
}

void TMainForm::StartWindowJob(const TWindowJob& job, const QString& what,
                               std::function<void(TWindowJobResult&)> show, TLoadFailed failed) {
    if (FFeeder->Running())
        StopFeeding(); // the window it was putting in the view is not shown whole
    FLoadNote.clear();
    auto result = std::make_shared<TWindowJobResult>();
    const std::int64_t size = std::max<std::int64_t>(0, TFileStamp::Of(job.Path).Size);
    const std::int64_t lines = FDocument ? FDocument->Count().LineCount : 0;
    FLoad->Start(
        what, ExpectedJobBytes(job, size, lines), [job, result] { RunWindowJob(job, *result); },
        [this, result, show = std::move(show),
         failed = std::move(failed)](std::exception_ptr error) {
            if (!error) {
                show(*result);
            } else if (failed) {
                failed(error, *result);
            } else {
                try {
                    std::rethrow_exception(error);
                } catch (const EReadCancelled&) {
                    SetLoadNote("Reading cancelled");
                }
            }
            // A followed file's change that came meanwhile, once this handler is over.
            if (FDocument && !FDocument->MissedChanges().Empty() && !error)
                QTimer::singleShot(0, this, &TMainForm::ReplayMissedChange);
        });
}

bool TMainForm::WindowLoadFailed(std::exception_ptr error, TWindowJobResult& result,
                                 TWindowJob::TKind kind) {
    bool cancelled = false;
    try {
        std::rethrow_exception(error);
    } catch (const EReadCancelled&) {
        cancelled = true;
    } catch (...) {
    }
    if (kind == TWindowJob::TKind::Lines) {
        // The window read so far is not shown: the view holds none of it, and there is nothing
        // to extend until a load succeeds.
        ShowCurrentView().Clear();
        FReading = std::move(result.NewReading);
        FWindowShown = false;
        FWindowLimitReached = false;
        SetPanelText(1, {});
        SetWindowCanGrow(false);
    }
    if (cancelled)
        SetLoadNote("Loading cancelled");
    return cancelled;
}

TMainForm::TLoadFailed TMainForm::FollowFailed() {
    // A followed file's changes are shown as notes: none of them is an error of the program.
    return [this](std::exception_ptr error, TWindowJobResult&) {
        try {
            std::rethrow_exception(error);
        } catch (const EReadCancelled&) {
        } catch (const std::exception& failure) {
            SetFollowNote(QString("File cannot be read: %1").arg(QString::fromUtf8(failure.what())),
                          true);
        }
    };
}

void TMainForm::ShowWindow(TWindowJobResult& result, TWindowJob::TKind kind,
                           std::function<void()> shown) {
    if (kind == TWindowJob::TKind::CountOnly) {
        if (IsWholeFile()) {
            LoadWholeFile();
            FShownMode = TLoadMode::WholeFile;
            FShownTail = nullptr;
        }
        if (shown)
            shown();
        return;
    }
    TBusyCursor busy;
    TLineList& target = ShowCurrentView();
    FWindowLimitReached = result.LimitReached;
    const bool beginToEnd = kind == TWindowJob::TKind::Lines;
    FShownMode = beginToEnd ? TLoadMode::BeginToEnd : TLoadMode::EndToBegin;
    FShownTail = beginToEnd ? nullptr : result.TailWindow;
    std::vector<std::string> memoLines;
    if (beginToEnd) {
        FReading = std::move(result.NewReading);
        FWindowShown = true;
        if (FReading->Packed) {
            FLineNumberGutter->SetOffset(ToInt32(FReading->Loader.StartLine() - 1));
            // The lines read become the view's buffer whole; later ones come to a new one.
            edtView->ReplaceBuffer(std::move(FReading->Packed));
            FReading->Packed = std::make_unique<TEditorLines>();
            FReading->Loader.SetTarget(*FReading->Packed);
        } else {
            memoLines = FReading->Listed.Take();
        }
    } else if (result.TailPacked) {
        // The last line shown is labelled -1 also when the tail holds fewer lines than asked
        // for: the offset follows the lines actually shown, set before the text so the gutter
        // sizes itself once.
        FLineNumberGutter->SetOffset(ToInt32(-1 - result.TailLines));
        edtView->ReplaceBuffer(std::move(result.TailPacked));
    } else {
        memoLines = std::move(result.TailListed);
    }
    ShowMoreControls(beginToEnd);
    SetWindowCanGrow(false);
    auto finish = [this, beginToEnd, canGrow = result.CanGrow, shown = std::move(shown)] {
        ShowLineRange();
        if (beginToEnd) {
            SetWindowCanGrow(canGrow);
        }
        if (shown)
            shown();
    };
    if (!IsWordWrap()) {
        finish();
        return;
    }
    target.Clear();
    FeedMemo(std::move(memoLines), std::move(finish));
}

void TMainForm::FeedMemo(std::vector<std::string>&& lines, std::function<void()> done) {
    if (TLineFeeder::SliceEnd(lines, 0) == lines.size()) {
        memView->Lines().AppendLines(std::move(lines));
        done();
        return;
    }
    FFeeder->Start(memView->Lines(), std::move(lines), [this, done = std::move(done)] {
        UpdateCancelAction();
        done();
        if (FDocument && !FDocument->MissedChanges().Empty())
            QTimer::singleShot(0, this, &TMainForm::ReplayMissedChange);
    });
    UpdateCancelAction();
    ShowLoadProgress();
}

void TMainForm::StopFeeding() {
    // The memo holds part of the window: it is left empty, as a cancelled read leaves it.
    FFeeder->Stop();
    UpdateCancelAction();
    memView->Lines().Clear();
    FWindowShown = false;
    FWindowLimitReached = false;
    SetWindowCanGrow(false);
}

void TMainForm::actCancelLoadExecute() {
    if (CancelGoToTime())
        return;
    if (FFeeder->Running()) {
        StopFeeding();
        SetLoadNote("Loading cancelled");
        return;
    }
    FLoad->Cancel();
}

void TMainForm::SetLoadWaitLimit(std::chrono::milliseconds limit) {
    FLoad->SetWaitLimit(limit);
    FFeeder->SetWaitLimit(limit);
}

bool TMainForm::IsLoading() const {
    return FLoad->Running() || FFeeder->Running();
}

void TMainForm::UpdateCancelAction() {
    actCancelLoad->setEnabled(IsLoading() || (FDocument && FDocument->Time().Searching()));
}

void TMainForm::ShowLoadProgress() {
    if (!FLoad->Running() && FFeeder->Running())
        SetPanelText(1, QString("Showing lines\u2026 %1% (Esc cancels)").arg(FFeeder->Percent()));
    else if (FLoad->Running())
        SetPanelText(
            1, QString("%1\u2026 %2% (Esc cancels)").arg(FLoad->What()).arg(FLoad->Percent()));
}

void TMainForm::LoadWholeFile() {
    // The memo is not used: the editor view wraps and numbers lines itself.
    memView->hide();
    edtView->show();
    ShowMoreControls(false);
    if (!FWholeFile->IsOpen() || FWholeFile->Document() != FDocument) {
        edtView->ShowSource(nullptr); // before the lines it shows go
        DropFilteredRows();
        FPendingLine = 0;
        FWholeFile->Open(*FDocument);
    } else {
        // The file as it is now (Apply, Follow turned on): lines written while nobody
        // watched come in, and a view on the last line stays there.
        FWholeFileAtEnd = TViewPlace::Of(*edtView).AtEnd;
        FWholeFile->Refresh();
    }
    FLineNumberGutter->SetOffset(0);
    edtView->ShowSource(&WholeFileSource());
    edtView->SetWordWrap(IsWordWrap());
    ShowLineRange();
}

void TMainForm::GoToPendingLine() {
    if (FPendingLine <= 0 || !IsWholeFile())
        return;
    const std::int64_t count = FWholeFile->LineCount();
    if (FPendingLine > count && FWholeFile->Indexing())
        return; // not indexed yet
    const std::int64_t fileLine = std::min(FPendingLine, count);
    FPendingLine = 0;
    if (fileLine <= 0)
        return;
    // The view's line that shows it: the same, or in the filtered rows the nearest shown.
    const std::int64_t line = ViewLineOfFileLine(fileLine);
    if (FPendingLineAtTop) {
        FPendingLineAtTop = false;
        edtView->SetTopRow(TViewRow(line - 1));
        return;
    }
    edtView->CenterLine(line);
    edtView->SetHighlightedLine(line - 1);
    if (FShownMatch && FShownMatch->LineNumber == fileLine &&
        edtView->Source().FileLineOf(static_cast<std::size_t>(line - 1)) == fileLine)
        SelectMatch(line - 1, FShownMatch->Match);
}

void TMainForm::btnMoreClick() {
    // A read under way gives way first: what it leaves decides whether there is a window.
    if (IsLoading())
        actCancelLoadExecute();
    ExtendWindow(FRequest.MoreLines, true);
}

void TMainForm::ExtendWindow(std::int32_t more, bool asked) {
    // Only a window of "Begin To End" that was loaded can be extended.
    if (!IsFileOpen() || IsEndToBegin() || IsWholeFile() || !FWindowCanGrow || !FReading)
        return;
    TWindowJob job;
    job.Kind = TWindowJob::TKind::MoreLines;
    job.Path = FDocument->Path();
    // Lines written since the last count can be reached: the limit of "Show Lines" is the
    // count now.
    job.Count = true;
    job.LineCount = more;
    job.Reading = FReading.get();
    StartWindowJob(
        job, "Loading lines",
        [this, more, asked](TWindowJobResult& result) {
            ApplyLineCount(result);
            TBusyCursor busy;
            const std::size_t shownBefore =
                IsWordWrap() ? memView->Lines().Count() : edtView->Lines().Count();
            FWindowLimitReached = result.LimitReached;
            auto shown = [this, more, asked, shownBefore, canGrow = result.CanGrow] {
                // More grows "Show Lines" by its lines and shows the first of them at the
                // top; lines a followed file wrote into the window's room come without
                // moving the view or the user's numbers.
                if (asked) {
                    edtShowLines->SetValue(ToInt32(std::int64_t{FRequest.ShowLines} + more));
                    // Both views show the first line appended at the top: its row is the
                    // number of lines shown before.
                    const TViewRow firstAppended(static_cast<std::int64_t>(shownBefore));
                    if (IsWordWrap())
                        memView->SetTopRow(firstAppended);
                    else
                        edtView->SetTopRow(firstAppended);
                }
                ShowLineRange();
                SetWindowCanGrow(canGrow);
                ShowFileInfo();
            };
            if (FReading->Packed) {
                edtView->Lines().AppendFrom(*FReading->Packed);
                FReading->Packed->Clear();
                shown();
            } else {
                SetWindowCanGrow(false);
                FeedMemo(FReading->Listed.Take(), shown);
            }
        },
        [this](std::exception_ptr error, TWindowJobResult&) {
            // A failed extension changes nothing: "Show Lines" grows once the lines are there.
            FReading->Target().Clear();
            ShowLineRange();
            try {
                std::rethrow_exception(error);
            } catch (const EReadCancelled&) {
                SetLoadNote("Loading cancelled");
            }
        });
}

void TMainForm::ShowMoreControls(bool shown) {
    FMoreShown = shown;
    btnMore->setVisible(shown);
    edtMoreLines->setVisible(shown);
}

void TMainForm::ShowModeControls() {
    const bool endToBegin = IsEndToBegin();
    lblFrom->setVisible(!endToBegin);
    edtStartFrom->setVisible(!endToBegin);
    lblBufferSize->setVisible(endToBegin);
    cbbBufferSize->setVisible(endToBegin);
    // The whole file has no number of lines to show.
    lblShowLines->setVisible(!IsWholeFile());
    edtShowLines->setVisible(!IsWholeFile());
}

void TMainForm::cbbLoadTypeChange() {
    ShowMoreControls(false);
    edtStartFrom->SetValue(1);
    edtShowLines->SetValue(100);
    ShowModeControls();
    if (FDocument && !FDocument->Count().Estimated &&
        FRequest.ShowLines > FDocument->Count().LineCount)
        edtShowLines->SetValue(ToInt32(FDocument->Count().LineCount));
    // "Whole File" needs no Apply: it shows at once, at the line that was at the top.
    if (IsWholeFile() && IsFileOpen() && FShownMode != TLoadMode::WholeFile) {
        const std::int64_t top = TopFileLine();
        LoadWindow(false, [this, top] {
            FPendingLine = top;
            FPendingLineAtTop = true;
            GoToPendingLine();
            FocusShownView();
        });
    }
}

void TMainForm::mniWordWrapClick() {
    mniWordWrap->setChecked(!FRequest.WordWrap);
    WordWrapChanged();
}

void TMainForm::WordWrapChanged() {
    edtView->Lines().Clear();
    memView->Lines().Clear();
    memView->SetWordWrap(IsWordWrap());
    if (IsFileOpen())
        LoadWindow();
}

void TMainForm::actCloseExecute() {
    // Ctrl+W closes the file shown; the last one leaves the empty window.
    if (TabCount() > 1) {
        CloseTab(FActiveTab);
        return;
    }
    FOpenQueue.clear();
    FOpening.reset();
    FLoad->Discard();
    FFeeder->Stop();
    edtView->ShowSource(nullptr);
    DropFilteredRows();
    FWholeFile->Close();
    FPendingLine = 0;
    pnlTop->hide();
    edtView->hide();
    memView->hide();
    lblOpenHint->show();
    edtView->Lines().Clear();
    memView->Lines().Clear();
    for (int i = 0; i < 3; ++i)
        SetPanelText(i, {});
    FReading.reset();
    TakeDocument(nullptr);
    FTabs.clear();
    FActiveTab = -1;
    while (tabFiles->count() > 0)
        tabFiles->removeTab(0);
    UpdateTabKeys();
    FFollowNote.clear();
    FLoadNote.clear();
    FFollowNoteTimer->stop();
    UpdateTitle();
}

void TMainForm::ShowFileInfo() {
    const TDocument& document = *FDocument;
    const QString name = FileName();
    QString info = QString::fromStdString(
        FileInfoLine(name.toStdString(), FormatFileSize(document.Path()), document.Count()));
    if (const std::string compressed = CompressedFileText(document.Path()); !compressed.empty())
        info += ", " + QString::fromStdString(compressed);
    if (const int percent = document.CountingPercent(); percent >= 0)
        info += QString(", counting lines\u2026 %1%").arg(percent);
    // A long path gives way in the panel, so that the size and the count stay readable.
    const qsizetype nameStart = static_cast<qsizetype>(FileInfoNameStart);
    SetPanelText(0, info, nameStart, nameStart + name.size());
    const std::string& encoding = document.EncodingName();
    SetPanelText(2, encoding == EncodingUtf8 ? QString() : QString::fromStdString(encoding));
    mniEncoding->ShowChoiceOf(document.Path());
}

QString TMainForm::WindowLimitNote() {
    return QString("a window holds at most %1 lines and %2 MiB")
        .arg(WindowMaxLines)
        .arg(WindowMaxBytes / (1024 * 1024));
}

void TMainForm::ShowLineRange() {
    if (IsMergeShown()) {
        ShowMergedRange();
        return;
    }
    if (IsLoading()) {
        ShowLoadProgress(); // the window shows once it is read
        return;
    }
    if (IsWholeFile()) {
        const std::int64_t count = edtView->LineCount();
        const std::int64_t top = count > 0 ? edtView->TopLine() : 0;
        // The line on the last row: fewer lines than rows when lines wrap.
        const std::int64_t onLastRow = edtView->ScreenLineToTextLine(edtView->LinesInWindow() - 1);
        const std::int64_t bottom = onLastRow < 0 ? count : onLastRow;
        // Numbers are written as the file information beside it writes them, and the total
        // only once it is the one shown there: not while the lines are still being found.
        // The filtered rows are named by their file lines, and by how many are shown.
        const TLineSource& source = edtView->Source();
        auto fileLine = [&source](std::int64_t viewLine) {
            return viewLine > 0 ? source.FileLineOf(static_cast<std::size_t>(viewLine - 1)) : 0;
        };
        QString text = QString("Lines %1\u2013%2").arg(fileLine(top)).arg(fileLine(bottom));
        const bool filtered = FFiltered && &source == FFiltered.get();
        // (The document is taken only once the whole file opened for it.)
        if (filtered)
            text += QString(", %1 shown").arg(count);
        else if (FDocument && !FWholeFile->Indexing() && !FDocument->Count().Estimated &&
                 FDocument->Count().LineCount == count)
            text += QString(" of %1").arg(count);
        if (FWholeFile->Indexing())
            text += QString(", indexing %1%").arg(static_cast<int>(FWholeFile->Progress() * 100));
        for (const QString& note : {FFollowNote, FLoadNote})
            if (!note.isEmpty())
                text += " \u00b7 " + note;
        SetPanelText(1, text);
        return;
    }
    const QString note = FWindowLimitReached ? WindowLimitNote() : QString();
    QString range;
    if (IsEndToBegin()) {
        if (!note.isEmpty())
            range = "Last lines only: " + note;
    } else {
        if (!FReading || !FWindowShown) {
            // No window: none was read, or the last read failed or was cancelled.
        } else {
            const std::int64_t startLine = FReading->Loader.StartLine();
            const std::int64_t lastLine = FReading->Loader.LastLineIndex() + 1;
            // A start line past the end reads the whole file, so the last line read is its last.
            range = lastLine < startLine
                        ? QString("No lines from line %1: the file has %2 lines")
                              .arg(startLine)
                              .arg(lastLine)
                        : QString("From line %1 to line %2").arg(startLine).arg(lastLine);
            if (!note.isEmpty())
                range += " (" + note + ")";
        }
    }
    for (const QString& note : {FFollowNote, FLoadNote})
        if (!note.isEmpty())
            range = range.isEmpty() ? note : range + " \u00b7 " + note;
    SetPanelText(1, range);
}

void TMainForm::Content1Click() {
    OpenAddress(GetHomePageAddress());
}

void TMainForm::Home1Click() {
    OpenAddress(GetHomePageAddress());
}

void TMainForm::SupportEmail1Click() {
    OpenAddress(GetSupportMailAddress());
}

void TMainForm::mniCheckUpdate1Click() {
    FDialogFactory->CheckUpdate();
}

void TMainForm::About1Click() {
    FDialogFactory->ShowAboutBox();
}

namespace {

// The local files a drag carries; none when it carries anything else.
QStringList DroppedFiles(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return {};
    QStringList files;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            return {};
        files << url.toLocalFile();
    }
    return files;
}

} // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    std::vector<std::string> paths;
    for (const QString& file : files)
        paths.push_back(LocalPathBytes(QFileInfo(file).absoluteFilePath()));
    OpenLocalFiles(paths);
}
