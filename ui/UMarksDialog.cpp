/*
 * Builds the list of marks and turns the activation of a row into a request to go to its line.
 * SetMarks replaces the whole list on each call and words the count above it. Each row carries its
 * line number as data, which both the request and ListedLines read back. The dialog moves nothing
 * itself: whoever is connected to GoToLineRequested does.
 */
#include "ui/UMarksDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TMarksDialog::TMarksDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("dlgMarks");
    setWindowTitle("Marks");
    auto* layout = new QVBoxLayout(this);
    lblMarksCount = new QLabel(this);
    lblMarksCount->setObjectName("lblMarksCount");
    lstMarks = new QTreeWidget(this);
    lstMarks->setObjectName("lstMarks");
    lstMarks->setColumnCount(2);
    lstMarks->setHeaderLabels({"Line", "Text"});
    lstMarks->setRootIsDecorated(false);
    lstMarks->setUniformRowHeights(true);
    lstMarks->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(lblMarksCount);
    layout->addWidget(lstMarks, 1);
    layout->addWidget(buttons);
    // Close has the reject role, so the box reports it as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter on a row goes to its line and leaves the list open, as a double click does.
    for (QAbstractButton* button : buttons->buttons())
        if (auto* push = qobject_cast<QPushButton*>(button))
            push->setAutoDefault(false);
    // Enter and a double click both activate the row.
    connect(lstMarks, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        emit GoToLineRequested(item->data(0, Qt::UserRole).toLongLong());
    });
    resize(560, 320);
}

void TMarksDialog::SetMarks(const std::vector<TEntry>& marks, std::size_t total) {
    lstMarks->clear();
    QList<QTreeWidgetItem*> items;
    for (const TEntry& mark : marks) {
        auto* item = new QTreeWidgetItem({QString::number(mark.Line), mark.Text});
        // Kept as a number beside the text shown, so that nothing has to parse the column.
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(mark.Line));
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    lstMarks->addTopLevelItems(items);
    // Enter works on the first row at once. Making a row current does not activate it, so a refill
    // requests no jump.
    if (!items.isEmpty())
        lstMarks->setCurrentItem(items.front());
    // The total may exceed the rows given: 10000 rows of 25000 read "The first 10000 of 25000
    // marks".
    if (total == 0)
        lblMarksCount->setText("No marks: Ctrl+M marks the caret's line");
    else if (total > marks.size())
        lblMarksCount->setText(QString("The first %1 of %2 marks").arg(marks.size()).arg(total));
    else
        lblMarksCount->setText(QString("%1 marks").arg(total));
}

std::vector<std::int64_t> TMarksDialog::ListedLines() const {
    std::vector<std::int64_t> lines;
    for (int i = 0; i < lstMarks->topLevelItemCount(); ++i)
        lines.push_back(lstMarks->topLevelItem(i)->data(0, Qt::UserRole).toLongLong());
    return lines;
}
