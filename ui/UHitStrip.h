#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct TSearchHit;
class TSearchResultList;

/// A narrow strip beside the editor view's vertical scroll bar in "Whole File": a mark for
/// each pixel row of the strip that holds hits of the last "Find All", placed by line number
/// over the file's lines, so clusters show at a glance. A click chooses the hit nearest to it.
class THitStrip : public QWidget {
    Q_OBJECT

public:
    static constexpr int StripWidth = 10;

    explicit THitStrip(QWidget* parent = nullptr);

    /// The hits to mark (null for none) and the number of lines they are placed over (at
    /// least the last hit's line). Call again when either changed.
    void SetHits(std::shared_ptr<const TSearchResultList> hits, std::int64_t lineCount);
    /// Pixel rows (0-based, from the top) that hold a mark.
    std::vector<int> MarkedRows() const;

signals:
    void HitChosen(const TSearchHit& hit);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int RowOfLine(std::int64_t line) const;
    void Layout();

    std::shared_ptr<const TSearchResultList> FHits;
    std::int64_t FLineCount = 0;
    std::vector<bool> FMarked; ///< per pixel row
};
