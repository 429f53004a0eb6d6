#pragma once

#include <QLabel>

#include <vector>

/// A panel of the status bar: a label of fixed width whose text, when too wide for it, is shown
/// with a part shortened in its middle by "…" (for the file text: the path), so that what
/// follows that part stays readable. text() and the tool tip keep the whole text.
class TStatusPanel : public QLabel {
    Q_OBJECT

public:
    explicit TStatusPanel(QWidget* parent = nullptr);

    /// Shows text; when it does not fit, the characters [elideFrom, elideTo) give way first
    /// (0-based character indexes into text; an empty range lets the end of the text give way).
    void SetPanelText(const QString& text, qsizetype elideFrom = 0, qsizetype elideTo = 0);
    /// The text as painted at the panel's present width.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qsizetype FElideFrom = 0;
    qsizetype FElideTo = 0;
};

/// The status bar's row of panels. Each panel wants its least width, or more to show its whole
/// text; the first panel (the file) wants only its least width, its text giving way in the
/// middle. When the row is narrower than that, the first panel gives way first, down to
/// MinimumWidth; then the others give way alike, down to MinimumWidth each. Units: pixels.
class TStatusPanelRow : public QWidget {
    Q_OBJECT

public:
    /// Least width of a panel that gives way, in pixels.
    static constexpr int MinimumWidth = 40;
    /// Pixels between two panels.
    static constexpr int Spacing = 4;

    explicit TStatusPanelRow(QWidget* parent = nullptr);
    /// Adds a panel at the right end, with the width it has at the least while there is room.
    void AddPanel(TStatusPanel* panel, int leastWidth);
    /// Adds a panel after all the others that takes only the room they leave, up to its text's
    /// width: it never makes another panel narrower. With less than MinimumWidth left, or
    /// while it is hidden, it takes none.
    void AddYieldingPanel(TStatusPanel* panel);
    /// Lays the panels out again; called when the row's size or a panel's text changes.
    void Arrange();

    /// The widths of the panels in a row of `room` pixels (spacing not included) when they
    /// want these widths: the rule above.
    static std::vector<int> PanelWidths(int room, const std::vector<int>& wanted);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<int> WantedWidths() const;

    std::vector<TStatusPanel*> FPanels;
    std::vector<int> FLeastWidths;
    std::vector<TStatusPanel*> FYielding;
};
