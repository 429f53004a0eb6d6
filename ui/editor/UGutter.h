#pragma once

#include "ui/editor/USynEditMouseActions.h"
#include "ui/editor/USynSelectedColor.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QRect;
class TEditorView;
class TEditorGutter;
class TGutterPartList;
class TheTextDrawer;

/// A part of a gutter: a column beside the text that draws something for each screen line.
/// Parts are made by their gutter's part list (TGutterPartList::Create), which owns them.
class TSynGutterPartBase {
public:
    explicit TSynGutterPartBase(TGutterPartList& owner);
    virtual ~TSynGutterPartBase();
    TSynGutterPartBase(const TSynGutterPartBase&) = delete;
    TSynGutterPartBase& operator=(const TSynGutterPartBase&) = delete;

    /// Copies the settings of another part.
    virtual void Assign(const TSynGutterPartBase& source);
    /// Runs once the part is in its gutter's list.
    virtual void Init() {}
    /// The width the part asks for when AutoSize is on, in pixels.
    virtual int PreferredWidth() const { return FWidth; }
    /// Paints the screen lines firstLine..lastLine (0-based from the top of the view) within
    /// clip, whose top is the top of firstLine and whose left and right are the part's.
    virtual void Paint(QPainter& canvas, const QRect& clip, int firstLine, int lastLine) = 0;
    /// The left button went down over the part on a screen line (0-based from the top of the
    /// view); false when the part does nothing with it (the press goes on to the view).
    virtual bool MouseClicked(int screenLine) {
        (void)screenLine;
        return false;
    }

    bool AutoSize() const { return FAutoSize; }
    virtual void SetAutoSize(bool value);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool value);
    /// Width in pixels (10 until set or sized).
    int Width() const { return FWidth; }
    void SetWidth(int value);

    TSynSelectedColor& MarkupInfo() { return FMarkupInfo; }
    const TSynSelectedColor& MarkupInfo() const { return FMarkupInfo; }
    /// The part's own mouse actions, made on first use by CreateMouseActions.
    TSynEditMouseActions& MouseActions();

    TGutterPartList& Owner() const { return FOwner; }
    TEditorGutter& Gutter() const;
    TEditorView& Editor() const;

protected:
    virtual std::unique_ptr<TSynEditMouseActions> CreateMouseActions();
    /// Asks the gutter to lay its parts out again.
    void DoAutoSize();
    /// Asks the gutter to repaint.
    void DoChange();

private:
    friend class TEditorGutter;
    TGutterPartList& FOwner;
    bool FAutoSize = true;
    bool FVisible = true;
    int FWidth = 10;
    TSynSelectedColor FMarkupInfo;
    std::unique_ptr<TSynEditMouseActions> FMouseActions;
};

/// The parts of one gutter, left to right. Owns them and frees them with the gutter.
class TGutterPartList {
public:
    explicit TGutterPartList(TEditorGutter& gutter) : FGutter(gutter) {}
    ~TGutterPartList();
    TGutterPartList(const TGutterPartList&) = delete;
    TGutterPartList& operator=(const TGutterPartList&) = delete;

    /// Makes a part of type T with this list as its owner, adds it at the right end,
    /// initialises it and lays the gutter out again. The list keeps ownership.
    template <typename T, typename... TArgs> T* Create(TArgs&&... args) {
        auto part = std::make_unique<T>(*this, std::forward<TArgs>(args)...);
        T* raw = part.get();
        Attach(std::move(part));
        return raw;
    }
    std::size_t Count() const { return FParts.size(); }
    TSynGutterPartBase& Part(std::size_t index) const { return *FParts.at(index); }
    TEditorGutter& Gutter() const { return FGutter; }

private:
    void Attach(std::unique_ptr<TSynGutterPartBase> part);

    TEditorGutter& FGutter;
    std::vector<std::unique_ptr<TSynGutterPartBase>> FParts;
};

/// A gutter of the editor view: a strip at one side of the text made of parts.
class TEditorGutter {
public:
    TEditorGutter(TEditorView& editor, TheTextDrawer& drawer);
    TEditorGutter(const TEditorGutter&) = delete;
    TEditorGutter& operator=(const TEditorGutter&) = delete;

    TGutterPartList& Parts() { return FParts; }
    TEditorView& Editor() const { return FEditor; }
    TheTextDrawer& TextDrawer() const { return FDrawer; }
    /// Background where a part has none of its own.
    const QColor& Color() const { return FColor; }
    void SetColor(const QColor& color);
    /// The colour of the 1-pixel line that the editor draws between the gutter and its text.
    const QColor& BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor& color);

    /// Width in pixels: the sum of the visible parts' widths.
    int Width() const { return FWidth; }
    /// Parts with AutoSize take their preferred width; the editor lays out again when the
    /// gutter's width changes; then the gutter repaints.
    void RequestAutoSize();
    /// Repaints the gutter.
    void Changed();
    /// Paints every part within clip (gutter coordinates); the editor's left gutter then marks
    /// the lines that hold a marker (Ctrl+Shift+0 to 9).
    void Paint(QPainter& painter, const QRect& clip);
    /// A left-button press at a point of the gutter (gutter coordinates): given to the part
    /// under it; false when that part does nothing with it.
    bool MouseClicked(const QPoint& at);

    /// The mark of a line that holds a marker: a bar of this colour and width at the gutter's
    /// left edge over a tint of the same colour.
    static constexpr QColor MarkerMarkColor{0x2F, 0x6F, 0xD6};
    static constexpr int MarkerBarWidth = 3;

    /// Called by the editor view: what to run when the width changes and to repaint.
    void SetHooks(std::function<void()> onResize, std::function<void()> onRepaint);

private:
    void PaintMarkerMarks(QPainter& painter, const QRect& clip);

    TEditorView& FEditor;
    TheTextDrawer& FDrawer;
    QColor FColor;
    QColor FBorderColor;
    int FWidth = 0;
    std::function<void()> FOnResize;
    std::function<void()> FOnRepaint;
    TGutterPartList FParts; // last: parts go before the rest of the gutter
};

/// The widget that shows a gutter beside the view's text.
class TGutterArea : public QWidget {
public:
    TGutterArea(TEditorGutter& gutter, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TEditorGutter& FGutter;
};
