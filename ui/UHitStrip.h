#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct TSearchHit;
class TSearchResultList;

/// A narrow strip beside the editor view's vertical scroll bar in "Whole File": a mark for
/// each pixel row of the strip that holds hits of the last "Find All", placed by the row that
/// shows their line over the view's rows (the file's lines, the rows a filter leaves, or the
/// rows of a merged view), so clusters show at a glance. A click chooses the hit nearest to
/// it. The hits are listed in the order of their rows.
class THitStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int StripWidth = 10;

    explicit THitStrip(QWidget* parent = nullptr);

    /// The 1-based row of the view that shows a hit, the index-th (0-based) of the list.
    using TRowOfHit = std::function<std::int64_t(std::size_t index, const TSearchHit& hit)>;

    /// The hits to mark (null for none), the number of rows they are placed over (at least the
    /// last hit's row) and the row of each hit (by default its line number). Call again when
    /// any of them changed.
    void SetHits(std::shared_ptr<const TSearchResultList> hits, std::int64_t rowCount,
                 TRowOfHit rowOf = {});
    /// Pixel rows (0-based, from the top) that hold a mark.
    std::vector<int> MarkedRows() const;

signals:
    void HitChosen(const TSearchHit& hit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The pixel row of the index-th hit.
    int PixelRowOf(std::size_t index) const;
    void Layout();

    std::shared_ptr<const TSearchResultList> FHits;
    std::int64_t FRowCount = 0;
    TRowOfHit FRowOf;
    std::vector<bool> FMarked; ///< per pixel row
};
