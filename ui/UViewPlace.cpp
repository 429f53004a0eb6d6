#include "ui/UViewPlace.h"

#include "ui/UMemoView.h"
#include "ui/editor/UEditorView.h"

#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

namespace {

std::int64_t TopAfterDrop(std::int64_t top, std::int64_t dropped) {
    // Top 50 with 20 dropped gives 30, with 80 dropped 0; a negative count drops nothing.
    return std::max<std::int64_t>(0, top - std::max<std::int64_t>(0, dropped));
}

} // namespace

TViewPlace TViewPlace::Of(const TEditorView& view) {
    TViewPlace place;
    place.TopLine = view.TopLine() - 1;
    place.AtEnd = view.TopLine() + view.LinesInWindow() > view.LineCount();
    return place;
}

TViewPlace TViewPlace::Of(const TMemoView& view) {
    TViewPlace place;
    const QScrollBar* bar = view.verticalScrollBar();
    place.AtEnd = bar->value() >= bar->maximum();
    place.TopLine = static_cast<std::int64_t>(view.TopLine());
    return place;
}

void TViewPlace::Restore(TEditorView& view, std::int64_t dropped) const {
    if (AtEnd) {
        // As far down as the text allows: its last row at the foot, also when lines wrap over
        // several rows (a top of count - rows lines would leave the last ones below).
        view.SetTopRow(TViewRow(view.LineCount()));
        return;
    }
    view.SetTopRow(TViewRow(TopAfterDrop(TopLine, dropped)));
}

void TViewPlace::Restore(TMemoView& view, std::int64_t dropped) const {
    if (AtEnd) {
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(bar->maximum());
        return;
    }
    view.SetTopRow(TViewRow(TopAfterDrop(TopLine, dropped)));
}
