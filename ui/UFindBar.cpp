#include "ui/UFindBar.h"

#include "service/USettingsStore.h"
#include "ui/UStatusPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

std::string HistoryKey(int index) {
    return "Pattern" + std::to_string(index + 1);
}

// A pattern is kept in double quotes, so that blanks at its ends, which the settings file
// does not keep around a value, stay part of it.
std::string StoredPattern(const QString& pattern) {
    return "\"" + pattern.toStdString() + "\"";
}

QString PatternFromStore(const std::string& value) {
    // Takes off one outer pair, so a pattern with quotes of its own comes back whole. A lone quote
    // is front and back at once; the length test keeps it as it stands.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return QString::fromStdString(value.substr(1, value.size() - 2));
    return QString::fromStdString(value);
}

template <typename TWidget> TWidget* Named(TWidget* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

} // namespace

TFindBar::TFindBar(QWidget* parent) : QWidget(parent) {
    setObjectName("pnlFind");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(new QLabel("Find:", this));
    cbbFindText = Named(new QComboBox(this), "cbbFindText");
    cbbFindText->setEditable(true);
    cbbFindText->setInsertPolicy(QComboBox::NoInsert);
    cbbFindText->setMinimumWidth(260);
    cbbFindText->setMaxCount(HistorySize);
    layout->addWidget(cbbFindText, 1);
    chkMatchCase = Named(new QCheckBox("Match case", this), "chkMatchCase");
    chkRegularExpression = Named(new QCheckBox("Regular expression", this), "chkRegularExpression");
    btnFindNext = Named(new QPushButton("Find Next", this), "btnFindNext");
    btnFindPrevious = Named(new QPushButton("Find Previous", this), "btnFindPrevious");
    btnFindAll = Named(new QPushButton("Find All", this), "btnFindAll");
    // The pattern made a filter rule: one narrow button, so that the bar keeps its width.
    tbFilterBy = Named(new QToolButton(this), "tbFilterBy");
    tbFilterBy->setText("Filter");
    tbFilterBy->setToolTip("Make the pattern a filter rule");
    tbFilterBy->setPopupMode(QToolButton::InstantPopup);
    auto* filterMenu = new QMenu(tbFilterBy);
    actShowMatching = filterMenu->addAction("&Show Matching");
    actShowMatching->setObjectName("actShowMatching");
    actShowMatching->setToolTip("Show only the lines that match");
    actHideMatching = filterMenu->addAction("&Hide Matching");
    actHideMatching->setObjectName("actHideMatching");
    actHideMatching->setToolTip("Hide the lines that match");
    tbFilterBy->setMenu(filterMenu);
    // The note takes the room the bar has left and gives way at its end (its tool tip keeps it
    // whole): a long note must not widen the window past the screen.
    lblFindNote = Named(new TStatusPanel(this), "lblFindNote");
    lblFindNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tbCloseFind = Named(new QToolButton(this), "tbCloseFind");
    tbCloseFind->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    tbCloseFind->setToolTip("Close (Escape)");
    tbCloseFind->setAutoRaise(true);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             chkMatchCase, chkRegularExpression, btnFindNext, btnFindPrevious, btnFindAll,
             tbFilterBy})
        layout->addWidget(widget);
    layout->addWidget(lblFindNote, 1);
    layout->addWidget(tbCloseFind);

    connect(btnFindNext, &QPushButton::clicked, this, &TFindBar::FindNextRequested);
    connect(btnFindPrevious, &QPushButton::clicked, this, &TFindBar::FindPreviousRequested);
    connect(btnFindAll, &QPushButton::clicked, this, &TFindBar::FindAllRequested);
    connect(actShowMatching, &QAction::triggered, this, &TFindBar::ShowMatchingRequested);
    connect(actHideMatching, &QAction::triggered, this, &TFindBar::HideMatchingRequested);
    connect(tbCloseFind, &QToolButton::clicked, this, [this] {
        hide();
        emit Closed();
    });
    connect(cbbFindText->lineEdit(), &QLineEdit::returnPressed, this, &TFindBar::FindNextRequested);
    // The history completes what is typed in the case Match case asks for. The list's own
    // reaction to the end of typing (the focus going to a button) would put an entry that
    // differs only in case in the place of the text typed: what is typed is searched for.
    QCompleter* completer = cbbFindText->completer();
    connect(chkMatchCase, &QCheckBox::toggled, completer, [completer](bool matchCase) {
        completer->setCaseSensitivity(matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    });
    disconnect(cbbFindText->lineEdit(), &QLineEdit::editingFinished, cbbFindText, nullptr);
    FSaveTimer = new QTimer(this);
    FSaveTimer->setSingleShot(true);
    FSaveTimer->setInterval(1500);
    connect(FSaveTimer, &QTimer::timeout, this, &TFindBar::SaveHistory);
    LoadHistory();
}

// The child widgets are deleted after this body, by the base class, so the list can still be read
// here.
TFindBar::~TFindBar() {
    SaveHistory();
}

void TFindBar::Open() {
    show();
    cbbFindText->setFocus(Qt::ShortcutFocusReason);
    cbbFindText->lineEdit()->selectAll();
}

QString TFindBar::Pattern() const {
    return cbbFindText->currentText();
}

void TFindBar::SetPattern(const QString& pattern) {
    cbbFindText->setEditText(pattern);
    SetNote({});
}

TSearchRequest TFindBar::Request() const {
    TSearchRequest request;
    request.Pattern = Pattern().toStdString();
    request.Syntax =
        chkRegularExpression->isChecked() ? TPatternSyntax::Extended : TPatternSyntax::Fixed;
    request.IgnoreCase = !chkMatchCase->isChecked();
    return request;
}

void TFindBar::SetNote(const QString& text) {
    lblFindNote->SetPanelText(text);
}

QString TFindBar::Note() const {
    return lblFindNote->text();
}

void TFindBar::SetEscapeStops(std::function<bool()> stop) {
    FEscapeStops = std::move(stop);
}

void TFindBar::LoadHistory() {
    try {
        for (int i = 0; i < HistorySize; ++i) {
            const QString pattern = PatternFromStore(ReadConfValue(HistorySection, HistoryKey(i)));
            // Empty slots are recorded too, so that an index in FSaved stays the index of its key.
            // The list leaves them out: slots a, empty, b show as a, b, and the next save moves b
            // up and blanks the third.
            FSaved << pattern;
            if (!pattern.isEmpty())
                cbbFindText->addItem(pattern);
        }
    } catch (const std::exception&) {
        // An unreadable settings file leaves the list empty; searching still works.
    }
    // The first item added to an empty combo box becomes the current one; this undoes it, so the
    // bar starts with a blank field.
    cbbFindText->setCurrentIndex(-1);
    cbbFindText->setEditText({});
}

void TFindBar::RememberPattern() {
    const QString pattern = Pattern();
    if (pattern.isEmpty())
        return;
    // The list: this pattern first, then the others in their order, without repeats.
    QStringList patterns{pattern};
    for (int i = 0; i < cbbFindText->count(); ++i)
        if (cbbFindText->itemText(i) != pattern)
            patterns << cbbFindText->itemText(i);
    while (patterns.size() > HistorySize)
        patterns.removeLast();
    if (cbbFindText->count() > 0 && cbbFindText->itemText(0) == pattern)
        return; // already the latest: nothing changes
    // Clearing also empties the text field, which setCurrentIndex(0) fills again with the same
    // pattern; the signals are held back so that no listener sees the steps between.
    cbbFindText->blockSignals(true);
    cbbFindText->clear();
    cbbFindText->addItems(patterns);
    cbbFindText->setCurrentIndex(0);
    cbbFindText->blockSignals(false);
    // A timer still running starts over, so a run of quick searches ends in one save.
    FSaveTimer->start();
}

void TFindBar::SaveHistory() {
    FSaveTimer->stop();
    try {
        for (int i = 0; i < HistorySize; ++i) {
            // Slots past the end of the list count as empty, which blanks keys left from a longer
            // one. With a, b, c, d saved, searching for c gives c, a, b, d: three keys are written
            // and the fourth is skipped.
            const QString pattern = i < cbbFindText->count() ? cbbFindText->itemText(i) : QString();
            if (i < FSaved.size() && FSaved[i] == pattern)
                continue;
            WriteConfValue(HistorySection, HistoryKey(i),
                           pattern.isEmpty() ? std::string() : StoredPattern(pattern));
            while (FSaved.size() <= i)
                FSaved << QString();
            // Set after the write, so a slot whose write threw still differs and is tried again at
            // the next save.
            FSaved[i] = pattern;
        }
    } catch (const std::exception&) {
        // A pattern that cannot stand in one INI line, or a settings file that cannot be
        // written: the history is only not kept.
    }
}

void TFindBar::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (FEscapeStops && FEscapeStops())
            return;
        hide();
        emit Closed();
        return;
    }
    QWidget::keyPressEvent(event);
}
