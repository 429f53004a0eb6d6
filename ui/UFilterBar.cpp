/*
 * Shows the state of the filter and lets the user change it, without filtering anything itself:
 * clicks and ticks leave as signals, and the owner pushes the resulting text, levels and counts
 * back in. The level boxes are rebuilt by SetLevels, and FLevelBoxes and FLevels run in parallel,
 * so an index means the same level in both. SetLevelCounts relabels the boxes that exist, so it
 * comes after SetLevels.
 */
#include "ui/UFilterBar.h"

#include "ui/ULevelText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

TFilterBar::TFilterBar(QWidget* parent) : QWidget(parent) {
    setObjectName("pnlFilter");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    FLevelLayout = new QHBoxLayout;
    layout->addLayout(FLevelLayout);
    lblFilterState = new QLabel(this);
    lblFilterState->setObjectName("lblFilterState");
    // The label's own width is ignored, so a long list of rules cannot widen the window; the tool
    // tip set in SetState holds the whole text.
    lblFilterState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnClearFilter = new QPushButton("Clear Filter", this);
    btnClearFilter->setObjectName("btnClearFilter");
    btnEditFilter = new QPushButton("Edit\u2026", this);
    btnEditFilter->setObjectName("btnEditFilter");
    btnEditFilter->setToolTip("Edit the filter's rules (View > Filters\u2026)");
    chkShowMarked = new QCheckBox("Show Mar&ked", this);
    chkShowMarked->setObjectName("chkShowMarked");
    chkShowMarked->setToolTip("Show the marked lines whatever the filter says");
    connect(chkShowMarked, &QCheckBox::toggled, this, &TFilterBar::ShowMarkedToggled);
    layout->addWidget(chkShowMarked);
    layout->addWidget(lblFilterState, 1);
    layout->addWidget(btnEditFilter);
    layout->addWidget(btnClearFilter);
    connect(btnClearFilter, &QPushButton::clicked, this, &TFilterBar::ClearRequested);
    connect(btnEditFilter, &QPushButton::clicked, this, &TFilterBar::EditRequested);
}

void TFilterBar::SetState(const QString& text) {
    lblFilterState->setText(text);
    lblFilterState->setToolTip(text);
    btnClearFilter->setEnabled(!text.isEmpty());
}

void TFilterBar::SetShowMarked(bool on) {
    // Without the blocker, setting the box from code would emit ShowMarkedToggled as if the user
    // had clicked it.
    const QSignalBlocker quiet(chkShowMarked);
    chkShowMarked->setChecked(on);
}

QString TFilterBar::State() const {
    return lblFilterState->text();
}

// Replaces the boxes instead of updating them, which also drops any counts from their labels.
// Deleting a box takes it out of the layout.
void TFilterBar::SetLevels(const std::vector<TLineLevel>& levels, const std::vector<bool>& hidden) {
    for (QCheckBox* box : FLevelBoxes)
        delete box;
    FLevelBoxes.clear();
    FLevels = levels;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const TLineLevel level = levels[i];
        const QString name = LevelText(level);
        auto* box = new QCheckBox(name, this);
        box->setObjectName("chkLevel" + name);
        box->setToolTip(QString("Show the %1 lines and the lines under them").arg(name));
        // A hidden list shorter than the levels leaves the rest ticked: three levels with hidden
        // {true} give one unticked box and two ticked ones. The state is set before the connection
        // is made, so filling the bar emits no LevelToggled.
        box->setChecked(i >= hidden.size() || !hidden[i]);
        connect(box, &QCheckBox::toggled, this,
                [this, level](bool shown) { emit LevelToggled(level, shown); });
        FLevelLayout->addWidget(box);
        FLevelBoxes.push_back(box);
    }
}

void TFilterBar::SetLevelCounts(const std::optional<TLineFilter::TLevelCounts>& counts) {
    for (std::size_t i = 0; i < FLevelBoxes.size(); ++i) {
        const QString name = LevelText(FLevels[i]);
        // Counts are indexed by the level's value, not by the box's position, because the bar may
        // hold just some of the levels. With 12 lines a box reads "ERROR (12)"; without counts it
        // goes back to the bare name.
        FLevelBoxes[i]->setText(counts ? QString("%1 (%2)").arg(name).arg(
                                             (*counts)[static_cast<std::size_t>(FLevels[i])])
                                       : name);
    }
}
