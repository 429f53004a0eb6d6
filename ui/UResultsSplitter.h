#pragma once

#include <QSplitter>

/// The view above and a pane below it (the results of Find All), one over the other. The pane
/// opens at a quarter of the height the two share, or at the height the user last dragged it
/// to; that height (in pixels) is what the window keeps between runs.
class TResultsSplitter : public QSplitter {
    Q_OBJECT

public:
    /// The view and the pane become the splitter's two widgets.
    TResultsSplitter(QWidget* view, QWidget* pane, QWidget* parent);

    /// The pane's height the user chose by dragging, in pixels; 0 while they have not.
    int ChosenPaneHeight() const { return FChosenHeight; }
    /// Takes a height chosen before (a value below 1 is none).
    void SetChosenPaneHeight(int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Gives the pane its height: the chosen one, else a quarter.
    void SizePane();

    QWidget* FPane;
    int FChosenHeight = 0;
};
