#pragma once

#include <QString>
#include <QStringList>
#include <QTableWidget>

class QHBoxLayout;
class QPushButton;

// The tables of rules that dialogs edit (filters, highlighting), one rule a row, and the
// buttons under them.

/// A cell holding a check box and nothing else.
QTableWidgetItem* CheckItem(bool checked, const QString& tip);
bool Checked(const QTableWidget& table, int row, int column);

/// A table of rules selected a row at a time: the stretch column takes the room left, the
/// others fit their contents.
QTableWidget* NewRuleTable(QWidget* parent, const char* name, const QStringList& headers,
                           int stretchColumn);

/// Add, Remove, Move Up and Move Down, in a row of their own; named by the given names.
struct TRuleButtons {
    QPushButton* Add = nullptr;
    QPushButton* Remove = nullptr;
    QPushButton* Up = nullptr;
    QPushButton* Down = nullptr;

    /// Enables the buttons as the table's current row allows.
    void Update(const QTableWidget& table) const;
};
TRuleButtons AddRuleButtons(QWidget* parent, QHBoxLayout* row, const char* addName,
                            const char* removeName, const char* upName, const char* downName);
