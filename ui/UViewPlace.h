#pragma once

#include <cstdint>

class TEditorView;
class TMemoView;

/// Where a view of a window of lines is scrolled to: taken before the window is loaded again
/// (a followed file grew) and put back after, so that a view that showed the last line shows
/// the new last line, and a view the user scrolled up keeps showing the same lines.
struct TViewPlace {
    bool AtEnd = true;        ///< the last line was on screen
    std::int64_t TopLine = 0; ///< 0-based line of the window at the top of the view

    static TViewPlace Of(const TEditorView& view);
    static TViewPlace Of(const TMemoView& view);

    /// Scrolls the view to the place again. dropped: lines that left the window at its top
    /// since the place was taken (the window keeps the last lines, so new lines push old ones
    /// out); the line that was at the top is then dropped lines higher.
    void Restore(TEditorView& view, std::int64_t dropped) const;
    void Restore(TMemoView& view, std::int64_t dropped) const;
};
