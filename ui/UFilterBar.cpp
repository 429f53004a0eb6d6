#include "ui/UFilterBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TFilterBar::TFilterBar(QWidget* parent) : QWidget(parent) {
    setObjectName("pnlFilter");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    lblFilterState = new QLabel(this);
    lblFilterState->setObjectName("lblFilterState");
    lblFilterState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnClearFilter = new QPushButton("Clear Filter", this);
    btnClearFilter->setObjectName("btnClearFilter");
    layout->addWidget(lblFilterState, 1);
    layout->addWidget(btnClearFilter);
    connect(btnClearFilter, &QPushButton::clicked, this, &TFilterBar::ClearRequested);
}

void TFilterBar::SetState(const QString& text) {
    lblFilterState->setText(text);
    lblFilterState->setToolTip(text);
}

QString TFilterBar::State() const {
    return lblFilterState->text();
}
