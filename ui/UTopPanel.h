#pragma once

#include <QWidget>

#include <vector>

/// The panel of controls above the view. Its controls are put in places, left to right; while
/// the panel is wide enough each place stays where it was put (moved right only as far as a
/// wider control before it needs). A narrower panel moves whole groups of places to further
/// rows below and grows by RowHeight for each, so that no control is ever cut off.
///
/// Units: pixels of the panel, 0-based from its top-left corner.
class TTopPanel : public QWidget {
    Q_OBJECT

public:
    /// The panel's height with one row of controls, and what each further row adds.
    static constexpr int FirstRowHeight = 40;
    static constexpr int RowHeight = 32;
    /// Pixels kept free between places, and at the panel's left and right edges.
    static constexpr int Gap = 8;

    explicit TTopPanel(QWidget* parent = nullptr);

    /// Adds a place for controls that share it (one shown at a time), each already at its
    /// left and top of the first row. keepWithPrevious: the place never starts a row of its
    /// own, as an edit with its label.
    void AddPlace(std::vector<QWidget*> controls, bool keepWithPrevious = false);
    /// Puts the places in rows for the panel's width now; called on every resize and show.
    /// A panel that is not visible keeps its controls where they are.
    void Arrange();
    /// Number of rows the controls take now.
    int RowCount() const { return FRowCount; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct TPlace {
        std::vector<QWidget*> Controls;
        int Left = 0;          // as first put
        std::vector<int> Tops; // of each control, as first put
        bool KeepWithPrevious = false;
        int Width() const;
    };
    std::vector<TPlace> FPlaces;
    int FRowCount = 1;
};
