#pragma once

#include "text/ULineFilter.h"
#include "text/ULineLevel.h"

#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

/// The bar under the view while a filter shows only some lines, or the file's lines name
/// levels: one check box per level found (unticked: its lines hidden), what the filter does
/// and how far its scan got, and a button that drops its rules.
class TFilterBar : public QWidget {
    Q_OBJECT

public:
    explicit TFilterBar(QWidget* parent = nullptr);

    /// The text of the bar: the rules in short and the lines shown; empty while no rule counts
    /// (Clear Filter is then off).
    void SetState(const QString& text);
    QString State() const;
    /// One box per level, ticked unless hidden (object names "chkLevelERROR" and so on).
    void SetLevels(const std::vector<TLineLevel>& levels, const std::vector<bool>& hidden);
    bool HasLevels() const { return !FLevelBoxes.empty(); }
    /// The lines of each level (by TLineLevel) beside its box, or none (not counted yet).
    void SetLevelCounts(const std::optional<TLineFilter::TLevelCounts>& counts);
    /// Ticks "Show Marked" (marked lines pass whatever the rules say) without telling it.
    void SetShowMarked(bool on);

signals:
    void ClearRequested();
    /// "Edit…": the filter editor.
    void EditRequested();
    /// The user ticked (shown) or unticked a level's box.
    void LevelToggled(TLineLevel level, bool shown);
    /// The user ticked or unticked "Show Marked".
    void ShowMarkedToggled(bool on);

private:
    QLabel* lblFilterState = nullptr;
    QPushButton* btnClearFilter = nullptr;
    QPushButton* btnEditFilter = nullptr;
    QCheckBox* chkShowMarked = nullptr;
    QHBoxLayout* FLevelLayout = nullptr;
    std::vector<QCheckBox*> FLevelBoxes;
    std::vector<TLineLevel> FLevels; // of each box
};
