#pragma once

#include "text/ULineFilter.h"
#include "ui/URuleTable.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class TSpinEdit;

/// The filter editor (View > "Filters…"): a file's rules in order, each switched on or off,
/// Show or Hide, its pattern, whether it is a regular expression and whether case counts; rules
/// added, removed and moved; the lines of context shown around each line that passes. Nothing
/// is taken until OK or Apply, and only rules that compile are taken: a bad pattern is named in
/// the dialog, which stays open. The levels hidden are the filter bar's and pass through
/// unchanged.
class TFilterRulesDialog : public QDialog {
    Q_OBJECT

public:
    /// Context lines the editor offers (as grep -C takes them).
    static constexpr int MaxContextLines = 1000;

    explicit TFilterRulesDialog(const TFilterRules& rules, QWidget* parent = nullptr);

    /// The rules as the dialog holds them now (not checked).
    TFilterRules Rules() const;

signals:
    /// Apply or OK with rules that all compile.
    void Applied(const TFilterRules& rules);

private:
    enum TColumn { ColOn, ColKind, ColPattern, ColRegex, ColCase, ColumnCount };

    void AddRow(const TFilterRule& rule);
    void MoveRow(int by);
    /// Checks the rules; on success emits Applied and returns true, else names the bad rule.
    bool Apply();
    void UpdateButtons();
    TFilterRule RuleOfRow(int row) const;

    TFilterRules FRules; // what the table does not show (hidden levels, the syntax of a rule)
    QTableWidget* tblRules = nullptr;
    TRuleButtons FButtons;
    TSpinEdit* edtContextLines = nullptr;
    QLabel* lblRulesError = nullptr;
};
