/*
 * Edits highlight rules in a table that is their only store while the dialog is open: ShowRules
 * and AddRow turn rules into cells, RuleOfRow turns a row back into a rule. Apply reads and checks
 * the rows from the top and emits Applied only when none is refused. FDefaultsShown runs beside
 * the table and decides whether Applied carries the rules or nullopt. Since filling rows clears
 * it, it is set only after ShowRules has returned.
 */
#include "ui/UHighlightRulesDialog.h"

#include "ui/URuleTable.h"
#include "ui/editor/UStyledCells.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString ColourText(const std::optional<TRgb>& colour) {
    return colour ? ToQColor(*colour).name() : QString();
}

// An empty text is the view's own colour; anything else must be #rrggbb.
bool ParseColourText(const QString& text, std::optional<TRgb>& colour) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        colour.reset();
        return true;
    }
    // The pattern is stricter than QColor, which would also take names such as "red" and short
    // forms such as "#fff". A refused text leaves colour as it was.
    static const QRegularExpression hex("^#[0-9A-Fa-f]{6}$");
    if (!hex.match(trimmed).hasMatch())
        return false;
    colour = ToRgb(QColor(trimmed));
    return true;
}

// Setting the icon of an item already in the table raises itemChanged, so the handler of that
// signal has to block the table's signals first or it would set itself off again.
void ShowSwatch(QTableWidgetItem* item) {
    std::optional<TRgb> colour;
    if (ParseColourText(item->text(), colour) && colour) {
        QPixmap swatch(12, 12);
        swatch.fill(ToQColor(*colour));
        item->setIcon(swatch);
    } else {
        item->setIcon({});
    }
}

} // namespace

THighlightRulesDialog::THighlightRulesDialog(const std::optional<THighlightRules>& rules,
                                             THighlightRules defaults, QWidget* parent)
    : QDialog(parent), FDefaults(std::move(defaults)) {
    setObjectName("HighlightRulesDialog");
    setWindowTitle("Highlighting");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel("Rules colour the lines they match, the first rule over the ones "
                             "below it. An empty colour is the view's own.",
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    // The headings stand in the order of TColumn: the sixth, "Text", is ColFore (5), the seventh,
    // "Background", ColBack (6).
    tblHighlight = NewRuleTable(
        this, "tblHighlight",
        {"On", "Pattern", "Regex", "Match case", "Whole line", "Text", "Background", "Bold"},
        ColPattern);
    layout->addWidget(tblHighlight, 1);

    auto* rowButtons = new QHBoxLayout;
    FButtons = AddRuleButtons(this, rowButtons, "btnAddHighlight", "btnRemoveHighlight",
                              "btnHighlightUp", "btnHighlightDown");
    rowButtons->addStretch(1);
    auto* btnResetHighlight = new QPushButton("Re&set", this);
    btnResetHighlight->setObjectName("btnResetHighlight");
    btnResetHighlight->setToolTip("The default rules: the level words in the palette's colours");
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
    // Reset and replace the rules.
    btnResetHighlight->setAutoDefault(false);
    rowButtons->addWidget(btnResetHighlight);
    layout->addLayout(rowButtons);

    lblHighlightError = new QLabel(this);
    lblHighlightError->setObjectName("lblHighlightError");
    lblHighlightError->setWordWrap(true);
    layout->addWidget(lblHighlightError);

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->setObjectName("bbxHighlight");
    layout->addWidget(buttons);

    connect(FButtons.Add, &QPushButton::clicked, this, [this] {
        THighlightRule rule;
        rule.Pattern.Syntax = TPatternSyntax::Fixed;
        AddRow(rule);
        const int row = tblHighlight->rowCount() - 1;
        tblHighlight->setCurrentCell(row, ColPattern);
        tblHighlight->editItem(tblHighlight->item(row, ColPattern));
    });
    connect(FButtons.Remove, &QPushButton::clicked, this, [this] {
        if (tblHighlight->currentRow() >= 0)
            tblHighlight->removeRow(tblHighlight->currentRow());
        // removeRow raises no itemChanged, so the flag is cleared by hand.
        FDefaultsShown = false;
        UpdateButtons();
    });
    connect(FButtons.Up, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(FButtons.Down, &QPushButton::clicked, this, [this] { MoveRow(1); });
    connect(btnResetHighlight, &QPushButton::clicked, this, [this] {
        ShowRules(FDefaults);
        // Has to follow ShowRules, whose AddRow calls set the flag to false.
        FDefaultsShown = true;
    });
    connect(tblHighlight, &QTableWidget::currentCellChanged, this,
            &THighlightRulesDialog::UpdateButtons);
    connect(tblHighlight, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Ticking a box arrives here as well as typing, so either ends the defaults. Rows filled
        // by the dialog do not, as ShowRules and AddRow block the signals.
        FDefaultsShown = false;
        if (item->column() == ColFore || item->column() == ColBack) {
            const QSignalBlocker quiet(tblHighlight);
            ShowSwatch(item);
        }
    });
    connect(tblHighlight, &QTableWidget::itemDoubleClicked, this, [this](QTableWidgetItem* item) {
        if (item->column() == ColFore || item->column() == ColBack)
            ChooseColour(item);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Apply())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &THighlightRulesDialog::Apply);
    ShowRules(rules ? *rules : FDefaults);
    FDefaultsShown = !rules;
    resize(760, 380);
}

void THighlightRulesDialog::ShowRules(const THighlightRules& rules) {
    const QSignalBlocker quiet(tblHighlight);
    tblHighlight->setRowCount(0);
    for (const THighlightRule& rule : rules)
        AddRow(rule);
    UpdateButtons();
}

void THighlightRulesDialog::AddRow(const THighlightRule& rule) {
    const QSignalBlocker quiet(tblHighlight);
    const int row = tblHighlight->rowCount();
    tblHighlight->insertRow(row);
    tblHighlight->setItem(row, ColOn, CheckItem(rule.Enabled, "The rule colours lines"));
    tblHighlight->setItem(row, ColPattern,
                          new QTableWidgetItem(QString::fromStdString(rule.Pattern.Pattern)));
    // Any syntax but Fixed is shown as a tick, and RuleOfRow reads a tick back as Extended.
    tblHighlight->setItem(row, ColRegex,
                          CheckItem(rule.Pattern.Syntax != TPatternSyntax::Fixed,
                                    "An extended regular expression, as grep -E reads it"));
    tblHighlight->setItem(row, ColCase, CheckItem(!rule.Pattern.IgnoreCase, "Case counts"));
    tblHighlight->setItem(row, ColLine,
                          CheckItem(rule.WholeLine, "The whole line of a match, else the match"));
    for (const auto& [column, colour] :
         {std::pair{ColFore, rule.Fore}, std::pair{ColBack, rule.Back}}) {
        auto* item = new QTableWidgetItem(ColourText(colour));
        item->setToolTip("#rrggbb, or empty for the view's own; a double click chooses");
        ShowSwatch(item);
        tblHighlight->setItem(row, column, item);
    }
    tblHighlight->setItem(row, ColBold, CheckItem(rule.Bold, "Bold text"));
    FDefaultsShown = false;
    UpdateButtons();
}

// The parse result is ignored: an empty or unreadable text leaves colour null, and the chooser
// opens on black. A cancelled chooser returns an invalid colour and the cell keeps its text.
// Otherwise setText raises itemChanged, whose handler draws the swatch and clears FDefaultsShown.
void THighlightRulesDialog::ChooseColour(QTableWidgetItem* item) {
    std::optional<TRgb> colour;
    ParseColourText(item->text(), colour);
    const QColor chosen = QColorDialog::getColor(colour ? ToQColor(*colour) : QColor(Qt::black),
                                                 this, "Colour of the rule");
    if (chosen.isValid())
        item->setText(chosen.name());
}

// The fields that cannot fail are filled before the colours are read, so a false return still
// leaves them set, and Rules relies on that. The text colour is tested first: when both are bad,
// it is the one named and Back is not read.
bool THighlightRulesDialog::RuleOfRow(int row, THighlightRule& rule, QString& problem) const {
    rule.Enabled = Checked(*tblHighlight, row, ColOn);
    rule.Pattern.Pattern = tblHighlight->item(row, ColPattern)->text().toStdString();
    rule.Pattern.Syntax =
        Checked(*tblHighlight, row, ColRegex) ? TPatternSyntax::Extended : TPatternSyntax::Fixed;
    rule.Pattern.IgnoreCase = !Checked(*tblHighlight, row, ColCase);
    rule.WholeLine = Checked(*tblHighlight, row, ColLine);
    rule.Bold = Checked(*tblHighlight, row, ColBold);
    if (!ParseColourText(tblHighlight->item(row, ColFore)->text(), rule.Fore)) {
        problem = "its text colour is not #rrggbb";
        return false;
    }
    if (!ParseColourText(tblHighlight->item(row, ColBack)->text(), rule.Back)) {
        problem = "its background is not #rrggbb";
        return false;
    }
    return true;
}

THighlightRules THighlightRulesDialog::Rules() const {
    THighlightRules rules;
    for (int row = 0; row < tblHighlight->rowCount(); ++row) {
        THighlightRule rule;
        QString problem;
        RuleOfRow(row, rule, problem);
        rules.push_back(rule);
    }
    return rules;
}

void THighlightRulesDialog::MoveRow(int by) {
    const int from = tblHighlight->currentRow();
    const int to = from + by;
    // currentRow is -1 when no row is current; moving down would then give 0 for to, a valid row,
    // so from needs its own test. Moving row 0 up gives -1 and stops here too.
    if (from < 0 || to < 0 || to >= tblHighlight->rowCount())
        return;
    THighlightRules rules = Rules();
    std::swap(rules[static_cast<std::size_t>(from)], rules[static_cast<std::size_t>(to)]);
    ShowRules(rules);
    FDefaultsShown = false;
    // Refilling the table lost the current cell; setting it to the new place lets a second press
    // move the same rule on.
    tblHighlight->setCurrentCell(to, ColPattern);
}

// The first bad row ends the check, so nothing is emitted for a partly sound table; the OK handler
// closes the dialog only on true.
bool THighlightRulesDialog::Apply() {
    THighlightRules rules;
    for (int row = 0; row < tblHighlight->rowCount(); ++row) {
        THighlightRule rule;
        QString problem;
        const std::string& pattern = rule.Pattern.Pattern;
        bool sound = RuleOfRow(row, rule, problem);
        // An empty pattern is let through in a rule that is off; the line break and compile checks
        // run for such a rule too.
        if (sound && rule.Enabled && pattern.empty()) {
            problem = "it has no pattern";
            sound = false;
        }
        if (sound && pattern.find_first_of("\r\n") != std::string::npos) {
            problem = "its pattern holds a line break";
            sound = false;
        }
        if (sound) {
            // A highlighter of this one rule, so that BadRule can only speak of the current row.
            THighlighter check({rule});
            if (check.BadRule()) {
                problem = "invalid pattern: " + QString::fromStdString(check.BadRule()->Reason);
                sound = false;
            }
        }
        if (!sound) {
            lblHighlightError->setText(QString("Rule %1: %2").arg(row + 1).arg(problem));
            tblHighlight->setCurrentCell(row, ColPattern);
            return false;
        }
        rules.push_back(rule);
    }
    lblHighlightError->clear();
    emit Applied(FDefaultsShown ? std::nullopt : std::optional<THighlightRules>(rules));
    return true;
}

void THighlightRulesDialog::UpdateButtons() {
    FButtons.Update(*tblHighlight);
}
