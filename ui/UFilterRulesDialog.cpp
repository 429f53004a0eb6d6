/*
 * Edits a copy of the filter rules in a table and hands them on once they all compile. The table
 * is the working state: AddRow writes a rule into a row, RuleOfRow reads it back, and Rules joins
 * the rows with the parts of FRules that the table does not show. Apply checks that result, stores
 * it in FRules and emits Applied; OK does the same and then closes, while Cancel leaves without
 * emitting. Rules applied earlier are not taken back by Cancel.
 */
#include "ui/UFilterRulesDialog.h"

#include "ui/URuleTable.h"
#include "ui/USpinEdit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFilterRulesDialog::TFilterRulesDialog(const TFilterRules& rules, QWidget* parent)
    : QDialog(parent), FRules(rules) {
    setObjectName("FilterRulesDialog");
    setWindowTitle("Filters");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel("A line is shown when it matches a Show rule (if there is any) and "
                             "no Hide rule. Rules switched off do not count.",
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    tblRules = NewRuleTable(this, "tblRules", {"On", "Kind", "Pattern", "Regex", "Match case"},
                            ColPattern);
    layout->addWidget(tblRules, 1);

    auto* rowButtons = new QHBoxLayout;
    FButtons =
        AddRuleButtons(this, rowButtons, "btnAddRule", "btnRemoveRule", "btnRuleUp", "btnRuleDown");
    rowButtons->addStretch(1);
    auto* contextLabel = new QLabel("&Context lines:", this);
    edtContextLines = new TSpinEdit(this);
    edtContextLines->setObjectName("edtContextLines");
    edtContextLines->SetMinValue(0);
    edtContextLines->SetMaxValue(MaxContextLines);
    edtContextLines->SetValue(rules.ContextLines);
    // Room for the widest number on offer, so the field does not cut off a value near the limit.
    edtContextLines->setMinimumWidth(edtContextLines->WidthToShow(MaxContextLines));
    edtContextLines->setToolTip("Lines shown around each line that passes, as grep -C shows them");
    contextLabel->setBuddy(edtContextLines);
    rowButtons->addWidget(contextLabel);
    rowButtons->addWidget(edtContextLines);
    layout->addLayout(rowButtons);

    lblRulesError = new QLabel(this);
    lblRulesError->setObjectName("lblRulesError");
    lblRulesError->setWordWrap(true);
    layout->addWidget(lblRulesError);

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->setObjectName("bbxFilterRules");
    layout->addWidget(buttons);

    // The new row starts from a default rule and its pattern cell is opened at once for typing,
    // since an enabled rule with an empty pattern is refused by Apply.
    connect(FButtons.Add, &QPushButton::clicked, this, [this] {
        AddRow({});
        tblRules->setCurrentCell(tblRules->rowCount() - 1, ColPattern);
        tblRules->editItem(tblRules->item(tblRules->rowCount() - 1, ColPattern));
    });
    connect(FButtons.Remove, &QPushButton::clicked, this, [this] {
        // The current row is -1 when no cell is current, and then nothing is removed.
        if (tblRules->currentRow() >= 0)
            tblRules->removeRow(tblRules->currentRow());
        UpdateButtons();
    });
    connect(FButtons.Up, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(FButtons.Down, &QPushButton::clicked, this, [this] { MoveRow(1); });
    connect(tblRules, &QTableWidget::currentCellChanged, this, &TFilterRulesDialog::UpdateButtons);
    // The dialog closes only when Apply succeeds; otherwise it stays open with the error shown and
    // the bad row current.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Apply())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &TFilterRulesDialog::Apply);
    for (const TFilterRule& rule : rules.Rules)
        AddRow(rule);
    UpdateButtons();
    resize(640, 360);
}

// Appends the rule as the last row. The constructor and MoveRow rely on this: adding rules in
// order keeps row numbers equal to their indexes in the rule list.
void TFilterRulesDialog::AddRow(const TFilterRule& rule) {
    const int row = tblRules->rowCount();
    tblRules->insertRow(row);
    tblRules->setItem(row, ColOn, CheckItem(rule.Enabled, "The rule counts"));
    auto* kind = new QComboBox(tblRules);
    kind->setObjectName(QString("cbbRuleKind%1").arg(row));
    kind->addItems({"Show", "Hide"});
    kind->setCurrentIndex(rule.Kind == TFilterKind::Show ? 0 : 1);
    // The table takes ownership of the combo box, so clearing the rows deletes it too.
    tblRules->setCellWidget(row, ColKind, kind);
    auto* pattern = new QTableWidgetItem(QString::fromStdString(rule.Pattern.Pattern));
    // The syntax of a regular expression made elsewhere (basic or extended) is kept.
    pattern->setData(Qt::UserRole, static_cast<int>(rule.Pattern.Syntax));
    tblRules->setItem(row, ColPattern, pattern);
    tblRules->setItem(row, ColRegex,
                      CheckItem(rule.Pattern.Syntax != TPatternSyntax::Fixed,
                                "An extended regular expression, as grep -E reads it"));
    // The column says the opposite of the field: ticked "Match case" means IgnoreCase is false.
    // RuleOfRow turns it back.
    tblRules->setItem(row, ColCase, CheckItem(!rule.Pattern.IgnoreCase, "Case counts"));
    UpdateButtons();
}

TFilterRule TFilterRulesDialog::RuleOfRow(int row) const {
    TFilterRule rule;
    rule.Enabled = Checked(*tblRules, row, ColOn);
    const auto* kind = static_cast<QComboBox*>(tblRules->cellWidget(row, ColKind));
    rule.Kind = kind->currentIndex() == 0 ? TFilterKind::Show : TFilterKind::Hide;
    const QTableWidgetItem* pattern = tblRules->item(row, ColPattern);
    rule.Pattern.Pattern = pattern->text().toStdString();
    const auto syntax = static_cast<TPatternSyntax>(pattern->data(Qt::UserRole).toInt());
    // The Regex box decides between plain text and an expression, and the syntax stored with the
    // item decides which kind. A Basic rule left ticked stays Basic, a Fixed rule that gets ticked
    // becomes Extended, and unticking either kind gives Fixed.
    rule.Pattern.Syntax = !Checked(*tblRules, row, ColRegex) ? TPatternSyntax::Fixed
                          : syntax == TPatternSyntax::Basic  ? TPatternSyntax::Basic
                                                             : TPatternSyntax::Extended;
    rule.Pattern.IgnoreCase = !Checked(*tblRules, row, ColCase);
    return rule;
}

TFilterRules TFilterRulesDialog::Rules() const {
    // Starting from FRules instead of an empty value carries the hidden levels through; only the
    // rules and the context lines are replaced.
    TFilterRules rules = FRules;
    rules.Rules.clear();
    for (int row = 0; row < tblRules->rowCount(); ++row)
        rules.Rules.push_back(RuleOfRow(row));
    rules.ContextLines = edtContextLines->Value();
    return rules;
}

// Swaps two rules in a copy read from the table and then refills every row, so that the Kind combo
// box, a cell widget and not an item, follows its rule along with the rest. Edits not yet applied
// survive, because the copy comes from the table and not from FRules.
void TFilterRulesDialog::MoveRow(int by) {
    const int from = tblRules->currentRow();
    const int to = from + by;
    // With three rows, moving row 0 up gives -1 and moving row 2 down gives 3; both are ignored,
    // as is a move with no current row.
    if (from < 0 || to < 0 || to >= tblRules->rowCount())
        return;
    TFilterRules rules = Rules();
    std::swap(rules.Rules[static_cast<std::size_t>(from)],
              rules.Rules[static_cast<std::size_t>(to)]);
    tblRules->setRowCount(0);
    for (const TFilterRule& rule : rules.Rules)
        AddRow(rule);
    // Emptying the table lost the current cell. Setting it to the new row lets repeated clicks
    // carry the same rule further.
    tblRules->setCurrentCell(to, ColPattern);
}

// Stops at the first bad rule, before FRules is changed or Applied is emitted, so a set of rules
// is taken whole or not at all.
bool TFilterRulesDialog::Apply() {
    const TFilterRules rules = Rules();
    for (std::size_t i = 0; i < rules.Rules.size(); ++i) {
        const TFilterRule& rule = rules.Rules[i];
        const auto row = static_cast<int>(i);
        // An empty pattern is refused just for a rule that is switched on. Messages count from 1,
        // so index 1 is named "Rule 2".
        if (rule.Pattern.Pattern.empty() && rule.Enabled) {
            lblRulesError->setText(QString("Rule %1 has no pattern").arg(row + 1));
            tblRules->setCurrentCell(row, ColPattern);
            return false;
        }
        try {
            // The filter is built only to see whether its constructor throws. Each rule is tried
            // alone, so an error can be tied to its row.
            TLineFilter check(TFilterRules{{rule}, {}, 0});
        } catch (const EPatternError& error) {
            lblRulesError->setText(
                QString("Rule %1: invalid pattern: %2").arg(row + 1).arg(error.what()));
            tblRules->setCurrentCell(row, ColPattern);
            return false;
        }
    }
    lblRulesError->clear();
    FRules = rules;
    emit Applied(rules);
    return true;
}

// Runs when the current cell changes and also after rows are added or removed, because a row
// appended at the end changes the row count without moving the current cell.
void TFilterRulesDialog::UpdateButtons() {
    FButtons.Update(*tblRules);
}
