#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class QLabel;
class QTreeWidget;

/// View > "Marks…": the marked lines of the open file, each with its line number and text; a
/// double click or Enter on one goes there. A window beside the main one (not modal), filled
/// again whenever the marks change while it is open.
///
/// Line numbers are the file's, 1-based.
class TMarksDialog : public QDialog {
    Q_OBJECT

public:
    /// Marks listed at most; a file with more says how many there are.
    static constexpr std::size_t MaxListed = 10000;

    struct TEntry {
        std::int64_t Line = 0;
        QString Text;
    };

    explicit TMarksDialog(QWidget* parent = nullptr);

    /// Lists the marks (rising), of total marks in all.
    void SetMarks(const std::vector<TEntry>& marks, std::size_t total);
    /// The line of each row listed, in order.
    std::vector<std::int64_t> ListedLines() const;

signals:
    void GoToLineRequested(std::int64_t line);

private:
    QTreeWidget* lstMarks = nullptr;
    QLabel* lblMarksCount = nullptr;
};
