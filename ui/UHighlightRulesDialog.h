#pragma once

#include "text/UHighlightRules.h"
#include "ui/URuleTable.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

/// The highlight rules' editor (View > "Highlighting…"): the rules in order, each switched on
/// or off, its pattern (a regular expression as grep -E reads it, or text; case counting or
/// not), its text colour and background (#rrggbb, or empty for the view's own; a double click
/// on the colour opens a colour chooser), bold, and whether it colours the whole line or the
/// matches only. Rules are added, removed, moved; Reset brings back the default rules. Nothing
/// is taken until OK or Apply, and only rules that all compile with colours that can be read:
/// a bad one is named and the dialog stays open.
class THighlightRulesDialog : public QDialog {
    Q_OBJECT

public:
    /// rules: nullopt when the default rules are in use; defaults: the default rules for the
    /// desktop's palette now.
    THighlightRulesDialog(const std::optional<THighlightRules>& rules, THighlightRules defaults,
                          QWidget* parent = nullptr);

    /// The rules as the table holds them now (not checked).
    THighlightRules Rules() const;

signals:
    /// Apply or OK with rules that are all sound; nullopt when they are the defaults as Reset
    /// left them (they then follow the palette).
    void Applied(const std::optional<THighlightRules>& rules);

private:
    enum TColumn {
        ColOn,
        ColPattern,
        ColRegex,
        ColCase,
        ColLine,
        ColFore,
        ColBack,
        ColBold,
        ColumnCount
    };

    void ShowRules(const THighlightRules& rules);
    void AddRow(const THighlightRule& rule);
    void MoveRow(int by);
    bool Apply();
    void UpdateButtons();
    void ChooseColour(QTableWidgetItem* item);
    /// The rule of a row; false with the reason when a colour cannot be read.
    bool RuleOfRow(int row, THighlightRule& rule, QString& problem) const;

    THighlightRules FDefaults;
    bool FDefaultsShown = false; // the table shows the defaults, untouched since
    QTableWidget* tblHighlight = nullptr;
    TRuleButtons FButtons;
    QLabel* lblHighlightError = nullptr;
};
