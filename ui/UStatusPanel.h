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
    /// The width of the whole text in the panel's font, in pixels; measured once per text.
    int TextWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    qsizetype FElideFrom = 0;
    qsizetype FElideTo = 0;
    // TextWidth of FMeasuredText, -1 until measured or after a change of font: a followed
    // file sets its panels' texts a few times a second, and measuring shapes the text.
    mutable QString FMeasuredText;
    mutable int FTextWidth = -1;
};

/// The status bar's row of panels. Each panel wants its least width, or more to show its whole
/// text; the first panel (the file) wants only its least width, its text giving way in the
/// middle. When the row is narrower than that, the first panel gives way first, down to
/// MinimumWidth; then the others give way alike, down to MinimumWidth each. A hidden panel
/// takes no room. A panel added to take spare room only (a panel beside the file's, its lines'
/// and its encoding's) shows at the right end while the others leave room for its least width,
/// and never makes them give way; else it takes no width. Units: pixels.
class TStatusPanelRow : public QWidget {
    Q_OBJECT

public:
    /// Least width of a panel that gives way, in pixels.
    static constexpr int MinimumWidth = 40;
    /// Pixels between two panels.
    static constexpr int Spacing = 4;

    explicit TStatusPanelRow(QWidget* parent = nullptr);
    /// Which room a panel takes.
    enum class TRoom {
        Shared, ///< its share of the row, giving way as the rule above says
        Spare,  ///< only what the shared panels leave, when that is its least width
    };
    /// Adds a panel at the right end, with the width it has at the least while there is room.
    void AddPanel(TStatusPanel* panel, int leastWidth, TRoom room = TRoom::Shared);
    /// Lays the panels out again; called when the row's size, a panel's text or which panels
    /// are shown changes.
    void Arrange();

    /// The widths of the panels in a row of `room` pixels (spacing not included) when they
    /// want these widths: the rule above.
    static std::vector<int> PanelWidths(int room, const std::vector<int>& wanted);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The panels shown that take that room, in order.
    std::vector<TStatusPanel*> ShownPanels(TRoom room) const;
    /// What the panel at index wants: its least width, or its whole text.
    int WantedWidth(std::size_t index) const;
    // The widths the panels shown want, in order.
    std::vector<int> WantedWidths() const;

    std::vector<TStatusPanel*> FPanels;
    std::vector<int> FLeastWidths;
    std::vector<TRoom> FRooms;
    // The size hints the layout was last told of: a new text of the same width (a followed
    // file's count) lays out nothing beyond the row.
    QSize FToldHint;
    QSize FToldLeast;
};
