/*
 * Lays a gutter's parts out side by side, paints them and hands left presses to the part under the
 * pointer. Changes to a part's width, visibility or AutoSize end in RequestAutoSize, which adds up
 * the widths and runs the resize and repaint hooks. Paint and MouseClicked walk the visible parts
 * from the left and add up the same widths, so a press lands on the part drawn there. TGutterArea
 * passes its widget events on to the gutter.
 */
#include "ui/editor/UGutter.h"

#include "ui/editor/UBandFill.h"
#include "ui/editor/UEditorView.h"
#include "ui/editor/UTextDrawer.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

TSynGutterPartBase::TSynGutterPartBase(TGutterPartList& owner) : FOwner(owner) {
    FMarkupInfo.Background = QApplication::palette().color(QPalette::Button);
}

TSynGutterPartBase::~TSynGutterPartBase() = default;

// Goes around the setters: SetWidth would refuse the width of an AutoSize source, and one layout
// at the end serves all the fields. The mouse actions stay the part's own.
void TSynGutterPartBase::Assign(const TSynGutterPartBase& source) {
    FAutoSize = source.FAutoSize;
    FVisible = source.FVisible;
    FWidth = source.FWidth;
    FMarkupInfo = source.FMarkupInfo;
    DoAutoSize();
}

void TSynGutterPartBase::SetAutoSize(bool value) {
    if (FAutoSize == value)
        return;
    FAutoSize = value;
    DoAutoSize();
}

void TSynGutterPartBase::SetVisible(bool value) {
    if (FVisible == value)
        return;
    FVisible = value;
    DoAutoSize();
}

void TSynGutterPartBase::SetWidth(int value) {
    // With AutoSize on, the next layout would overwrite the width with PreferredWidth, so a width
    // given here is dropped; switch AutoSize off first.
    if (FWidth == value || FAutoSize)
        return;
    FWidth = value;
    DoAutoSize();
}

TSynEditMouseActions& TSynGutterPartBase::MouseActions() {
    if (!FMouseActions)
        FMouseActions = CreateMouseActions();
    return *FMouseActions;
}

std::unique_ptr<TSynEditMouseActions> TSynGutterPartBase::CreateMouseActions() {
    return std::make_unique<TSynEditMouseInternalActions>(this);
}

TEditorGutter& TSynGutterPartBase::Gutter() const {
    return FOwner.Gutter();
}

TEditorView& TSynGutterPartBase::Editor() const {
    return FOwner.Gutter().Editor();
}

void TSynGutterPartBase::DoAutoSize() {
    Gutter().RequestAutoSize();
}

void TSynGutterPartBase::DoChange() {
    Gutter().Changed();
}

TGutterPartList::~TGutterPartList() {
    while (!FParts.empty())
        FParts.pop_back(); // newest first, as they were stacked up
}

// The part is in the list before Init runs, so Init can find it there. If Init throws, the part is
// destroyed and Create passes the exception on without returning its pointer.
void TGutterPartList::Attach(std::unique_ptr<TSynGutterPartBase> part) {
    FParts.push_back(std::move(part));
    try {
        FParts.back()->Init();
    } catch (...) {
        FParts.pop_back();
        throw;
    }
    FGutter.RequestAutoSize();
}

TEditorGutter::TEditorGutter(TEditorView& editor, TheTextDrawer& drawer)
    : FEditor(editor), FDrawer(drawer), FColor(QApplication::palette().color(QPalette::Button)),
      FBorderColor(QApplication::palette().color(QPalette::Mid)), FParts(*this) {}

void TEditorGutter::SetColor(const QColor& color) {
    FColor = color;
    Changed();
}

void TEditorGutter::SetBorderColor(const QColor& color) {
    FBorderColor = color;
    FEditor.viewport()->update();
}

void TEditorGutter::SetHooks(std::function<void()> onResize, std::function<void()> onRepaint) {
    FOnResize = std::move(onResize);
    FOnRepaint = std::move(onRepaint);
}

// AutoSize parts are measured even while hidden, but only visible ones count: widths 10, 30
// (hidden) and 20 give 30.
void TEditorGutter::RequestAutoSize() {
    int width = 0;
    for (std::size_t i = 0; i < FParts.Count(); ++i) {
        TSynGutterPartBase& part = FParts.Part(i);
        if (part.FAutoSize)
            part.FWidth = part.PreferredWidth();
        if (part.FVisible)
            width += part.FWidth;
    }
    if (width != FWidth) {
        // Stored before the hook runs, so that Width() already gives the new value inside it.
        FWidth = width;
        if (FOnResize)
            FOnResize();
    }
    // Needed even when the total stays the same: parts of 10 and 20 pixels may have become 20 and
    // 10.
    Changed();
}

void TEditorGutter::Changed() {
    if (FOnRepaint)
        FOnRepaint();
}

void TEditorGutter::Paint(QPainter& painter, const QRect& clip) {
    const int lineHeight = FDrawer.LineHeight();
    int left = 0;
    for (std::size_t i = 0; i < FParts.Count(); ++i) {
        TSynGutterPartBase& part = FParts.Part(i);
        if (!part.Visible())
            continue;
        const QRect column(left, clip.top(), part.Width(), clip.height());
        left += part.Width();
        QRect partClip = clip.intersected(column);
        if (partClip.isEmpty())
            continue;
        // Start at the top of the first row the clip touches, so labels sit on their rows.
        const int firstLine = std::max(0, partClip.top()) / lineHeight;
        const int lastLine = partClip.bottom() / lineHeight;
        // With rows of 16 pixels, a clip from y 20 to 50 gives rows 1 to 3 and a top moved up to
        // 16.
        partClip.setTop(firstLine * lineHeight);
        part.Paint(painter, partClip, firstLine, lastLine);
    }
    // left is now the end of the last visible part; right() is inclusive, hence the + 1.
    if (left <= clip.right())
        FillInBands(painter, QRect(left, clip.top(), clip.right() - left + 1, clip.height()),
                    FColor);
    if (&FEditor.Gutter() == this)
        PaintMarkerMarks(painter, clip);
}

void TEditorGutter::PaintMarkerMarks(QPainter& painter, const QRect& clip) {
    if (FWidth <= 0)
        return;
    const int lineHeight = FDrawer.LineHeight();
    const int lastRow = clip.bottom() / lineHeight;
    for (int row = std::max(0, clip.top()) / lineHeight; row <= lastRow; ++row) {
        const std::int64_t line = FEditor.ScreenLineToTextLine(row);
        if (line < 1)
            break;
        // A wrapped line is marked on its first row only. Text lines count from 1 here, markers
        // from 0.
        if (FEditor.IsContinuationRow(row) ||
            !FEditor.HasMarkerOn(static_cast<std::size_t>(line - 1)))
            continue;
        // Over the parts' drawing: a bar at the gutter's edge and a tint that leaves the
        // line's number readable.
        const QRect cell(0, row * lineHeight, FWidth, lineHeight);
        QColor tint = MarkerMarkColor;
        tint.setAlpha(70);
        painter.fillRect(cell, tint);
        painter.fillRect(QRect(cell.left(), cell.top(), MarkerBarWidth, cell.height()),
                         MarkerMarkColor);
    }
}

TGutterArea::TGutterArea(TEditorGutter& gutter, QWidget* parent)
    : QWidget(parent), FGutter(gutter) {
    // Qt then skips erasing the background, so Paint has to cover the whole rectangle it is given,
    // the strip right of the parts included.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// A column holds its left edge but not its right: with widths 10 and 20, x 10 belongs to the
// second part. A y above the top counts as row 0.
bool TEditorGutter::MouseClicked(const QPoint& at) {
    int left = 0;
    for (std::size_t i = 0; i < FParts.Count(); ++i) {
        TSynGutterPartBase& part = FParts.Part(i);
        if (!part.Visible())
            continue;
        if (at.x() >= left && at.x() < left + part.Width())
            return part.MouseClicked(std::max(0, at.y()) / FDrawer.LineHeight());
        left += part.Width();
    }
    return false;
}

void TGutterArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && FGutter.MouseClicked(event->position().toPoint())) {
        event->accept();
        return;
    }
    event->ignore(); // on to the view, as before
}

void TGutterArea::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    FGutter.Paint(painter, event->rect());
}
