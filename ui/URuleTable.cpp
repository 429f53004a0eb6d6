/*
 * Builds the parts that dialogs editing rule lists share: check cells, a table that starts without
 * rows, and a row of buttons. No signal is connected here, so the caller fills the table, handles
 * the clicks, and calls Update again whenever the current row or the number of rows changes.
 */
#include "ui/URuleTable.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>

QTableWidgetItem* CheckItem(bool checked, const QString& tip) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(tip);
    return item;
}

// The cell must already hold an item: item() gives null for one that was never set.
bool Checked(const QTableWidget& table, int row, int column) {
    return table.item(row, column)->checkState() == Qt::Checked;
}

QTableWidget* NewRuleTable(QWidget* parent, const char* name, const QStringList& headers,
                           int stretchColumn) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    for (int column = 0; column < headers.size(); ++column)
        table->horizontalHeader()->setSectionResizeMode(
            column, column == stretchColumn ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
    return table;
}

// With three rows, row 0 enables Remove and Down, row 2 Remove and Up; without a current row (-1)
// all three are disabled. Add is left as it is.
void TRuleButtons::Update(const QTableWidget& table) const {
    const int row = table.currentRow();
    Remove->setEnabled(row >= 0);
    Up->setEnabled(row > 0);
    Down->setEnabled(row >= 0 && row + 1 < table.rowCount());
}

TRuleButtons AddRuleButtons(QWidget* parent, QHBoxLayout* row, const char* addName,
                            const char* removeName, const char* upName, const char* downName) {
    auto make = [&](const char* text, const char* name) {
        auto* button = new QPushButton(text, parent);
        button->setObjectName(name);
        // Otherwise Enter in a dialog could press one of these buttons instead of the dialog's
        // default one.
        button->setAutoDefault(false);
        row->addWidget(button);
        return button;
    };
    TRuleButtons buttons;
    buttons.Add = make("&Add", addName);
    buttons.Remove = make("&Remove", removeName);
    buttons.Up = make("Move &Up", upName);
    buttons.Down = make("Move &Down", downName);
    return buttons;
}
