/*
 * Shows the lines of a source as a grid of fixed cells and handles the caret, selection,
 * scrolling, clipboard and keys for it. FSource is either the view's own FLines or a source lent
 * by the caller, and its change handler leads to LinesChanged, which pulls caret, anchor, markers
 * and scroll position back into the text. A key goes through keyPressEvent to ExecuteCommand,
 * where a move is first computed as a TMove and then applied by MoveCaret. Scrolling by code goes
 * through SetTopPlace, while a drag of the bar goes through ScrollBarMoved. Painting reads this
 * state and lays out only the rows and columns inside the clip.
 */
#include "ui/editor/UEditorView.h"

#include "doc/UDisplayColumns.h"
#include "text/UEscapeSequences.h"
#include "ui/editor/UBandFill.h"
#include "ui/editor/USteadyScrollBar.h"
#include "ui/editor/UStyledCells.h"
#include "ui/editor/UStyledRow.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <limits>

namespace {

constexpr int SeparatorWidth = 1;  // pixels of the line between the gutter and the text
constexpr int LeastTextMargin = 2; // pixels between that line and column 0, at the least
constexpr std::size_t BracketHighlightBudget = 1 << 20; // bytes a highlight search may look at
// Bytes the bracket command may look at in a source read on demand (all of one in memory).
constexpr std::size_t BracketMatchReadBudget = 16 << 20;
// The scroll bar's range when there are more top lines than it holds: 2^30 steps, so that a
// step times any 64-bit line count fits in 128 bits and the mapping stays exact at both ends.
constexpr std::int64_t ScrollBarSteps = std::int64_t{1} << 30;
// Angle of one wheel notch, in eighths of a degree.
constexpr int WheelNotch = 120;

// Scroll bars take int values: a negative count becomes 0 and one beyond INT_MAX stays at INT_MAX
// instead of wrapping round.
int ClampToInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX));
}

const QColor MarkupBackground(0xFF, 0xE8, 0x80);
// Matches of a search on screen.
const QColor MatchBackground(0xFF, 0xC8, 0x50);
const QColor HighlightedLineBackground(0xFF, 0xF3, 0xB0);

// The part of a line given to the match marker and the styler: all of it, or of a line
// longer than twice MatchMarkWindow the columns on screen and MatchMarkWindow bytes around
// them (a column takes 4 bytes at the most).
struct TMarkWindow {
    std::size_t Offset = 0;
    std::size_t Size = 0;
};
// Bounds the work for a very long line. With W for MatchMarkWindow, a line seen from byte 5W with
// 100 columns on screen gives the offset 4W and 2W + 400 bytes, if the line goes on that far. Both
// ends are plain byte offsets and may fall inside a character.
TMarkWindow MarkWindowOf(std::string_view text, std::size_t firstByte, std::int64_t columns) {
    constexpr std::size_t Window = TEditorView::MatchMarkWindow;
    if (text.size() <= 2 * Window)
        return {0, text.size()};
    const std::size_t offset = firstByte > Window ? firstByte - Window : 0;
    const std::size_t end = std::min(
        text.size(),
        firstByte + static_cast<std::size_t>(std::max<std::int64_t>(columns, 0)) * 4 + Window);
    return {offset, end - offset};
}

} // namespace

// The order matters: the gutters exist before the areas that show them, the areas before the hooks
// that update them, and UpdateGutterLayout comes last because it needs all of these and an
// attached source.
TEditorView::TEditorView(QWidget* parent)
    : QAbstractScrollArea(parent), FDrawer(DefaultFont()), FLines(std::make_unique<TEditorLines>()),
      FSource(FLines.get()) {
    FGutter = std::make_unique<TEditorGutter>(*this, FDrawer);
    FRightGutter = std::make_unique<TEditorGutter>(*this, FDrawer);
    FGutterArea = new TGutterArea(*FGutter, this);
    FGutterArea->setObjectName("gutter");
    FRightGutterArea = new TGutterArea(*FRightGutter, this);
    FRightGutterArea->setObjectName("rightGutter");
    FGutter->SetHooks([this] { UpdateGutterLayout(); }, [this] { FGutterArea->update(); });
    FRightGutter->SetHooks([this] { UpdateGutterLayout(); },
                           [this] { FRightGutterArea->update(); });
    QAbstractScrollArea::setFont(FDrawer.BaseFont());
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Qt no longer clears the viewport before a paint event, so paintEvent has to fill the whole
    // clip itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The new bar goes in before the signals are connected, since setVerticalScrollBar deletes the
    // old bar and its connections with it.
    setVerticalScrollBar(new TSteadyScrollBar(Qt::Vertical, this));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TEditorView::ScrollBarMoved);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &TEditorView::ScrollBarAction);
    AttachSource();
    UpdateGutterLayout();
}

TEditorView::~TEditorView() {
    // Parts unhook from the buffer and the drawer, which must still be there.
    FRightGutter.reset();
    FGutter.reset();
    FSource->RemoveHandlers(this); // a source of the caller's may outlive the view
}

// Prefers Courier New and otherwise takes the system's fixed-width font. It asks the font
// database, so the application object must exist already.
QFont TEditorView::DefaultFont() {
    QFont font = QFontDatabase::families().contains(QStringLiteral("Courier New"))
                     ? QFont(QStringLiteral("Courier New"))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    font.setFixedPitch(true);
    // Kerning would move glyphs off the cell grid on which columns and mouse positions are
    // computed.
    font.setKerning(false);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// Another cell size changes how many rows and columns fit, so the scroll ranges are worked out
// again before the repaint. The cached row layout needs no reset, as its key holds both counts.
void TEditorView::SetEditorFont(const QFont& font) {
    FDrawer.SetBaseFont(font);
    QAbstractScrollArea::setFont(font);
    UpdateScrollBars();
    Repaint();
}

// --- text --------------------------------------------------------------------------------

void TEditorView::AttachSource() {
    // The handler is registered under this view as owner, which is how RemoveHandlers(this) finds
    // it when the source is changed or the view destroyed.
    FSource->AddLineCountHandler(this, [this] { LinesChanged(); });
    // A newly attached source is told the present setting, so hiding escapes outlasts a change of
    // source.
    FSource->SetEscapesHidden(FEscapesHidden);
}

void TEditorView::SetLineStyler(TLineStyler styler) {
    FLineStyler = std::move(styler);
    viewport()->update();
}

void TEditorView::SetEscapesHidden(bool hidden) {
    if (hidden == FEscapesHidden)
        return;
    FEscapesHidden = hidden;
    FSource->SetEscapesHidden(hidden);
    // The caret and the selection keep their bytes; their columns follow the text shown.
    FCaret = ClampPoint(FCaret);
    // The same byte may now stand at another column, so the column that vertical moves aim for is
    // taken anew.
    FCaretColumn = FSource->ColumnOfByte(FCaret.Line, FCaret.Byte);
    FShownMaxColumns = 0;
    UpdateScrollBars();
    Repaint();
}

// Fills the view's own buffer even while another source is shown. The screen then stays as it is,
// because the view's handler is attached only to FSource.
void TEditorView::SetText(std::string_view utf8) {
    FLines->SetText(utf8);
}

// Takes ownership of the new buffer and hands the old one back to the caller. The caret and the
// scroll position are kept and then clamped by LinesChanged, unlike in ShowSource, which starts at
// the top. The new buffer must not be null when the view shows its own lines.
std::unique_ptr<TEditorLines> TEditorView::ReplaceBuffer(std::unique_ptr<TEditorLines> buffer) {
    std::unique_ptr<TEditorLines> old = std::move(FLines);
    FLines = std::move(buffer);
    // The view leaves the old buffer first, then attaches to the new one, and only then are the
    // others told, so a handler that looks at the view finds the new buffer in place. While a lent
    // source is shown, the buffer is exchanged without any notice.
    if (FSource == old.get()) {
        old->RemoveHandlers(this);
        FSource = FLines.get();
        AttachSource();
        old->NotifyBufferReplaced();
        LinesChanged();
    }
    return old;
}

// Null goes back to the view's own buffer. The source stays the caller's property and has to live
// as long as it is shown, because the view unhooks from it later, in the destructor at the latest.
void TEditorView::ShowSource(TLineSource* source) {
    TLineSource* next = source ? source : FLines.get();
    if (next == FSource)
        return;
    TLineSource* old = FSource;
    old->RemoveHandlers(this);
    FSource = next;
    AttachSource();
    // Caret, anchor, markers and highlight are positions in the old text and mean nothing in the
    // next one. They are cleared before LinesChanged, which would otherwise clamp them into the
    // new lines and keep them.
    FSelActive = false;
    FCaret = {};
    FCaretColumn = 0;
    FAnchor = {};
    FMarkers.fill(std::nullopt);
    FHighlightedLine = -1;
    FTopLine = 0;
    FShownMaxColumns = 0;
    old->NotifyBufferReplaced();
    LinesChanged();
}

QColor TEditorView::MatchMarkBackground() {
    return MatchBackground;
}

void TEditorView::SetMatchMarker(TMatchMarker marker) {
    FMatchMarker = std::move(marker);
    viewport()->update();
}

// The line is 0-based and -1 means none. In the view's own buffer the highlight lasts only until
// its lines next change, so it has to be set after the text.
void TEditorView::SetHighlightedLine(std::int64_t line) {
    FHighlightedLine = line;
    Repaint();
}

void TEditorView::LinesChanged() {
    // First of all, because the cached screen rows, the last top place and the bracket matches are
    // all tied to this number; anything computed below would otherwise still use the old layout.
    ++FTextVersion;
    const std::size_t count = FSource->Count();
    if (count == 0)
        FSelActive = false;
    // A caret that is still valid keeps its wanted column too, so lines appended to a followed
    // file do not disturb a run of up and down moves.
    const TTextPoint caret = ClampPoint(FCaret);
    if (caret != FCaret) {
        FCaret = caret; // pulled in by a shorter text: it wants its new column from now on
        FCaretColumn = FSource->ColumnOfByte(caret.Line, caret.Byte);
    }
    FAnchor = ClampPoint(FAnchor);
    // A marker on a line that is gone is dropped, while one on a line that remains is only pulled
    // to a character start within it.
    for (auto& marker : FMarkers)
        if (marker)
            marker = marker->Line < count ? std::optional(ClampPoint(*marker)) : std::nullopt;
    // Remembered before UpdateScrollBars, which may pull the top back; the comparison below then
    // shows whether the rows on screen have moved.
    const TRowPlace topBefore{FTopLine, FTopRow};
    const bool highlightGone = FSource == FLines.get() && FHighlightedLine >= 0;
    if (FSource == FLines.get())
        FHighlightedLine = -1; // a new window of lines: the line it marked is gone
    UpdateScrollBars();
    // Lines appended (a followed file grew): only the rows from the last line before them
    // (its gutter label may change with the count) are painted again, none while the screen
    // shows lines above them. All of it when the top moved, when a selection or a highlight
    // may reach other lines, or when the bracket at the caret may find its match in the new
    // lines.
    const std::size_t firstChanged = FSource->FirstChangedLine();
    const std::string_view caretText = count > 0 ? FSource->Line(FCaret.Line) : std::string_view();
    // The same two places that HighlightedBrackets looks at: the byte before the caret and the one
    // after it.
    const bool caretAtBracket =
        (FCaret.Byte > 0 && FCaret.Byte <= caretText.size() &&
         IsBracket(caretText[FCaret.Byte - 1])) ||
        (FCaret.Byte < caretText.size() && IsBracket(caretText[FCaret.Byte]));
    // With 100 as the first changed line and nothing else moved, repainting starts at the row of
    // line index 99. A value of 0 leaves no line before the change, so the whole view is painted.
    const bool appended = firstChanged > 0 && TRowPlace{FTopLine, FTopRow} == topBefore &&
                          !FSelActive && !highlightGone && !caretAtBracket;
    if (!appended)
        Repaint();
    else if (const std::optional<int> row =
                 ScreenRowOfLine(static_cast<std::int64_t>(firstChanged) - 1))
        RepaintRowsFrom(*row);
    emit LinesOnScreenChanged();
}

// Makes a point fit for use as caret or anchor: {0, 0} in an empty text, the last line if the line
// is too large, the line's end if the byte is too large. Inside a character the way goes through
// its column: byte 5 of a three-byte character that starts at 4 becomes byte 4.
TTextPoint TEditorView::ClampPoint(TTextPoint at) const {
    const std::size_t count = FSource->Count();
    if (count == 0)
        return {};
    at.Line = std::min(at.Line, count - 1);
    const std::size_t size = FSource->Line(at.Line).size();
    if (at.Byte >= size)
        return {at.Line, size};
    // The text may have changed under the point: go to the start of its character.
    at.Byte = FSource->CharAtColumn(at.Line, FSource->ColumnOfByte(at.Line, at.Byte)).Byte;
    return at;
}

// --- scrolling and layout ----------------------------------------------------------------

std::int64_t TEditorView::MaxTopLine() const {
    if (FWordWrap)
        return MaxTopPlace().Line;
    // With 100 lines and 30 rows on screen the top stops at 70, so the last line rests on the last
    // whole row. A text shorter than the screen gives 0.
    return std::max<std::int64_t>(0, LineCount() - LinesInWindow());
}

void TEditorView::SetWordWrap(bool on) {
    if (on == FWordWrap)
        return;
    FWordWrap = on;
    FTopRow = 0;
    // Wrapped rows take their first column from the row number, so a sideways offset has no
    // meaning there; UpdateScrollBars then also sets the horizontal range to 0.
    SetLeftColumn(0);
    UpdateScrollBars();
    Repaint();
    emit LinesOnScreenChanged();
}

std::int64_t TEditorView::RowsOf(std::int64_t line) const {
    if (!FWordWrap)
        return 1;
    const std::int64_t width = CharsInWindow();
    const std::int64_t columns = FSource->LineColumns(static_cast<std::size_t>(line));
    // Rounds up: at a width of 80, a line of 80 columns takes one row and one of 81 takes two. An
    // empty line still takes one, which gives the caret a row to stand on.
    return std::max<std::int64_t>(1, (columns + width - 1) / width);
}

// Moves by display rows and stops at the first or last row of the text instead of failing, so
// callers may ask for more rows than there are. Without wrap a row is a line and the move is a
// plain addition.
TEditorView::TRowPlace TEditorView::MoveRows(TRowPlace from, std::int64_t rows) const {
    const std::int64_t count = LineCount();
    if (count == 0)
        return {};
    if (!FWordWrap)
        return {std::clamp<std::int64_t>(from.Line + rows, 0, count - 1), 0};
    // Row by row only across lines: within a line of many rows it is one step.
    while (rows > 0) {
        // Rows left below the current one in its line. With three rows to each line, four rows
        // down from {0, 1} find one left, so 4 - 2 = 2 remain from {1, 0}, and the result is {1,
        // 2}.
        const std::int64_t rest = RowsOf(from.Line) - 1 - from.Row;
        if (rows <= rest)
            return {from.Line, from.Row + rows};
        if (from.Line + 1 >= count)
            return {from.Line, from.Row + rest};
        rows -= rest + 1;
        from = {from.Line + 1, 0};
    }
    while (rows < 0) {
        if (-rows <= from.Row)
            return {from.Line, from.Row + rows};
        if (from.Line == 0)
            return {0, 0};
        // Uses up the rows above in this line and the step across the line break, then goes on
        // from the last row of the line before.
        rows += from.Row + 1;
        from = {from.Line - 1, RowsOf(from.Line - 1) - 1};
    }
    return from;
}

// The line and row within it shown at a screen row, or line -1 where no text is.
TEditorView::TRowPlace TEditorView::RowAt(int screenRow) const {
    if (screenRow < 0 || LineCount() == 0)
        return {-1, 0};
    const TScreenRowsKey key = LayoutKey({FTopLine, FTopRow});
    // Painting and gutters ask for row after row, so the screen's layout is worked out once and
    // used until something in the key changes. The test for an empty list covers the first call.
    if (!(key == FScreenRowsKey) || FScreenRows.empty()) {
        // The rows wholly on screen and the one partly shown below them.
        FScreenRows.clear();
        TRowPlace at{FTopLine, FTopRow};
        for (int row = 0; row <= key.Rows; ++row) {
            if (at.Line >= LineCount()) {
                // Rows below the text are stored as well, so the index is the screen row also for
                // a short text.
                FScreenRows.push_back({-1, 0});
                continue;
            }
            FScreenRows.push_back(at);
            at = at.Row + 1 < RowsOf(at.Line) ? TRowPlace{at.Line, at.Row + 1}
                                              : TRowPlace{at.Line + 1, 0};
        }
        FScreenRowsKey = key;
    }
    if (screenRow < std::ssize(FScreenRows))
        return FScreenRows[static_cast<std::size_t>(screenRow)];
    // Beyond the cached screen the walk goes line by line, and a line of many rows is still one
    // step.
    TRowPlace at{FTopLine, FTopRow};
    for (std::int64_t rows = screenRow; rows > 0;) {
        const std::int64_t rest = RowsOf(at.Line) - 1 - at.Row;
        if (rows <= rest)
            return {at.Line, at.Row + rows};
        rows -= rest + 1;
        at = {at.Line + 1, 0};
        if (at.Line >= LineCount())
            return {-1, 0};
    }
    return at;
}

// Holds all that the row layout depends on. A new setting that changes how lines wrap has to be
// added here, or RowAt and MaxTopPlace would go on serving the old rows.
TEditorView::TScreenRowsKey TEditorView::LayoutKey(TRowPlace top) const {
    return {top, FTextVersion, CharsInWindow(), LinesInWindow(), FWordWrap, FEscapesHidden};
}

TEditorView::TRowPlace TEditorView::MaxTopPlace() const {
    const std::int64_t count = LineCount();
    if (count == 0)
        return {};
    if (!FWordWrap)
        return {std::max<std::int64_t>(0, count - LinesInWindow()), 0};
    // The key gets a fixed place instead of the present top, so scrolling alone does not throw the
    // result away; measuring the last lines again at each scroll step would cost time.
    const TScreenRowsKey key = LayoutKey({count, 0});
    if (!(key == FMaxTopKey)) {
        // From the last row of the last line back by one row less than the screen holds, so that
        // row ends up at the bottom.
        FMaxTop = MoveRows({count - 1, RowsOf(count - 1) - 1}, -(LinesInWindow() - 1));
        FMaxTopKey = key;
    }
    return FMaxTop;
}

bool TEditorView::IsContinuationRow(int screenRow) const {
    return FWordWrap && RowAt(screenRow).Row > 0;
}

std::int64_t TEditorView::CaretRowInLine() const {
    if (!FWordWrap || LineCount() == 0)
        return 0;
    const auto line = static_cast<std::int64_t>(FCaret.Line);
    // The limit matters at the end of a line that fills its rows exactly: 80 columns at a width of
    // 80 would give row 1, but the line has only row 0, and the caret stays at its right edge.
    return std::min(CaretColumn() / CharsInWindow(), RowsOf(line) - 1);
}

// Brings any requested place into the text, updates the bar and moves or repaints the rows. A
// place that comes out unchanged causes neither painting nor a signal.
void TEditorView::SetTopPlace(TRowPlace place) {
    const TRowPlace max = MaxTopPlace();
    place.Line = std::max<std::int64_t>(0, place.Line);
    place.Row =
        LineCount() == 0 ? 0 : std::clamp<std::int64_t>(place.Row, 0, RowsOf(place.Line) - 1);
    place = std::min(place, max);
    const TRowPlace before{FTopLine, FTopRow};
    const bool moved = place != before;
    const std::optional<int> rows = moved ? RowsBetween(before, place) : std::nullopt;
    FTopLine = place.Line;
    FTopRow = place.Row;
    // Setting the bar's value calls ScrollBarMoved at once. The flag makes it return there, or a
    // bar step that stands for many lines would move the top away from the exact line.
    FSyncingScrollBar = true;
    verticalScrollBar()->setValue(TopLineToBar(FTopLine));
    FSyncingScrollBar = false;
    if (moved) {
        if (rows)
            ScrollRows(*rows);
        else
            Repaint();
        emit LinesOnScreenChanged();
    }
}

// The distance from one top place to the other in rows, if some row stays on screen. Nullopt means
// that nothing can be reused and all has to be painted.
std::optional<int> TEditorView::RowsBetween(TRowPlace from, TRowPlace to) const {
    const int screen = LinesInWindow();
    if (!FWordWrap) {
        const std::int64_t rows = to.Line - from.Line;
        if (rows <= -screen || rows >= screen)
            return std::nullopt;
        return static_cast<int>(rows);
    }
    // With wrap the distance depends on the lines between, so it is found by stepping towards the
    // target. The walk gives up after one row less than a screen, which bounds its cost for a far
    // jump.
    const int step = to < from ? -1 : 1;
    TRowPlace at = from;
    for (int rows = 1; rows < screen; ++rows) {
        const TRowPlace next = MoveRows(at, step);
        if (next == at)
            return std::nullopt; // the text's end: `to` is no row of it
        at = next;
        if (at == to)
            return rows * step;
    }
    return std::nullopt;
}

void TEditorView::ScrollRows(int rows) {
    // The content moves against the top: three rows further down shift the pixels up by three line
    // heights. QWidget::scroll keeps what is still visible and asks for a paint of the uncovered
    // strip only.
    const int pixels = -rows * LineHeight();
    viewport()->scroll(0, pixels);
    FGutterArea->scroll(0, pixels);
    FRightGutterArea->scroll(0, pixels);
}

void TEditorView::RepaintRowsFrom(int screenRow) {
    const int top = std::max(0, screenRow) * LineHeight();
    viewport()->update(QRect(0, top, viewport()->width(), viewport()->height() - top));
    FGutterArea->update(QRect(0, top, FGutterArea->width(), FGutterArea->height() - top));
    FRightGutterArea->update(
        QRect(0, top, FRightGutterArea->width(), FRightGutterArea->height() - top));
}

// The first screen row that a change starting at this 0-based line can touch. A line above the top
// counts as row 0, and nullopt means that it lies below the screen.
std::optional<int> TEditorView::ScreenRowOfLine(std::int64_t line) const {
    if (line <= FTopLine)
        return 0;
    // The loop includes the partly shown row. A row below the text counts as reached too, since
    // lines appended there have to appear in it.
    for (int row = 1; row <= LinesInWindow(); ++row) {
        const TRowPlace at = RowAt(row);
        if (at.Line < 0 || at.Line >= line)
            return row;
    }
    return std::nullopt;
}

int TEditorView::TopLineToBar(std::int64_t top) const {
    const std::int64_t maxTop = MaxTopLine();
    if (maxTop <= ScrollBarSteps)
        return static_cast<int>(top);
    // Rounded to the nearest step, so that the last top line is the bar's end.
    const auto scaled = (static_cast<unsigned __int128>(top) * ScrollBarSteps + maxTop / 2) /
                        static_cast<unsigned __int128>(maxTop);
    return static_cast<int>(scaled);
}

std::int64_t TEditorView::BarToTopLine(int value) const {
    const std::int64_t maxTop = MaxTopLine();
    if (maxTop <= ScrollBarSteps)
        return value;
    return static_cast<std::int64_t>(static_cast<unsigned __int128>(value) *
                                     static_cast<unsigned __int128>(maxTop) / ScrollBarSteps);
}

void TEditorView::SetTopRow(TViewRow row) {
    SetTopPlace({row.Value, 0});
}

// Takes a 1-based line number, unlike the 0-based lines used inside the view, and pulls it into
// the range 1 to LineCount().
void TEditorView::CenterLine(std::int64_t line) {
    if (LineCount() == 0)
        return;
    const std::int64_t target = std::clamp<std::int64_t>(line, 1, LineCount());
    SetCaret({static_cast<std::size_t>(target - 1), 0});
    // Its first row in the middle: rows above it, whether lines wrap or not.
    SetTopPlace(MoveRows({target - 1, 0}, -(LinesInWindow() / 2)));
}

void TEditorView::ScrollBarMoved(int value) {
    // The bar follows the view when the view moves; a value of its own is the user's drag.
    if (FSyncingScrollBar || value == TopLineToBar(FTopLine))
        return;
    // The top is set directly and not through SetTopPlace, which would write a value back to the
    // bar the user is holding.
    FTopLine = std::clamp<std::int64_t>(BarToTopLine(value), 0, MaxTopLine());
    // The bar counts lines, so a drag brings a wrapped line to the top by its first row.
    FTopRow = 0;
    Repaint();
    emit LinesOnScreenChanged();
}

// Runs before the bar takes its new value. The view scrolls by exact lines first and then puts the
// slider where the new top belongs, so the value change that follows equals TopLineToBar(FTopLine)
// and ScrollBarMoved ignores it.
void TEditorView::ScrollBarAction(int action) {
    // Steps move by lines and pages also when one step of the bar is many lines.
    std::int64_t lines = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        lines = 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        lines = -1;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        lines = LinesInWindow();
        break;
    case QAbstractSlider::SliderPageStepSub:
        lines = -LinesInWindow();
        break;
    case QAbstractSlider::SliderToMinimum:
        SetTopPlace({0, 0});
        break;
    case QAbstractSlider::SliderToMaximum:
        SetTopPlace(MaxTopPlace());
        break;
    // A drag of the slider ends up here and is left to ScrollBarMoved.
    default:
        return;
    }
    if (lines != 0)
        ScrollBy(lines); // rows, with word wrap
    // The bar sets its value from the slider position once this returns.
    verticalScrollBar()->setSliderPosition(TopLineToBar(FTopLine));
}

std::int64_t TEditorView::LeftColumn() const {
    // The horizontal bar itself holds the left column; there is no field beside it to keep in
    // step.
    return horizontalScrollBar()->value();
}

void TEditorView::SetLeftColumn(std::int64_t column) {
    // The bar also limits the value to its range, and a change reaches scrollContentsBy, which
    // repaints.
    horizontalScrollBar()->setValue(ClampToInt(column));
}

int TEditorView::LinesInWindow() const {
    // Whole rows only: 305 pixels at 20 a row give 15, and loops that also need the partly shown
    // row run up to and including this count. At least 1, so that page steps and the distance
    // tests work in a tiny window.
    return std::max(1, viewport()->height() / LineHeight());
}

int TEditorView::CharsInWindow() const {
    // At least 1, because RowsOf and CaretRowInLine divide by it.
    return std::max(1, (viewport()->width() - TextLeft()) / CharWidth());
}

int TEditorView::TextLeft() const {
    // Half a character, rounded up, but no less than LeastTextMargin. A character 8 pixels wide
    // puts column 0 at 1 + 4 = 5.
    return SeparatorWidth + std::max(LeastTextMargin, (CharWidth() + 1) / 2);
}

// Brings the top back into the text and sets both bars from the size of the text and window. It
// has to run after any change of lines, font, wrap or width; the bars' ranges would otherwise
// allow places that no longer exist.
void TEditorView::UpdateScrollBars() {
    const int rows = LinesInWindow();
    QScrollBar* vertical = verticalScrollBar();
    FTopLine = std::clamp<std::int64_t>(FTopLine, 0, MaxTopLine());
    if (FWordWrap && LineCount() > 0) {
        // The width or the text changed: the top row may lie past its line's end now.
        FTopRow = std::clamp<std::int64_t>(FTopRow, 0, RowsOf(FTopLine) - 1);
        const TRowPlace max = MaxTopPlace();
        if (TRowPlace{FTopLine, FTopRow} > max)
            FTopLine = max.Line, FTopRow = max.Row;
    } else {
        FTopRow = 0;
    }
    // Covers setRange as well, which changes the value on its own, and so emits the signal, when
    // the range shrinks below it.
    FSyncingScrollBar = true;
    vertical->setRange(0, TopLineToBar(MaxTopLine()));
    vertical->setPageStep(rows);
    vertical->setSingleStep(1);
    vertical->setValue(TopLineToBar(FTopLine));
    FSyncingScrollBar = false;
    const int columns = CharsInWindow();
    QScrollBar* horizontal = horizontalScrollBar();
    // One column more than the widest line, so the caret at its end can be seen.
    FShownMaxColumns = FSource->MaxColumns();
    horizontal->setRange(0, FWordWrap ? 0 : ClampToInt(FShownMaxColumns + 1 - columns));
    horizontal->setPageStep(columns);
    horizontal->setSingleStep(1);
}

// Gives the gutters their space beside the viewport. It runs at each resize and whenever a gutter
// reports a new width through its hook.
void TEditorView::UpdateGutterLayout() {
    const int left = FGutter->Width();
    const int right = FRightGutter->Width();
    setViewportMargins(left, 0, right, 0);
    // Read after the margins are set, since they move and shrink the viewport.
    const QRect area = viewport()->geometry();
    FGutterArea->setGeometry(area.left() - left, area.top(), left, area.height());
    // QRect::right() is the last column of pixels inside the rectangle, so the right gutter starts
    // one further.
    FRightGutterArea->setGeometry(area.right() + 1, area.top(), right, area.height());
    // A wider gutter leaves fewer columns for the text, which alters the horizontal range and,
    // with wrap, the number of rows.
    UpdateScrollBars();
}

void TEditorView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateGutterLayout();
    emit LinesOnScreenChanged();
}

void TEditorView::scrollContentsBy(int dx, int) {
    // The vertical bar's steps are lines (or more), not pixels: the code that moves the top
    // paints what it moved (SetTopPlace, ScrollBarMoved).
    if (dx != 0)
        Repaint();
}

// update() only asks for a paint, and Qt joins requests, so several calls within one command lead
// to a single painting.
void TEditorView::Repaint() {
    viewport()->update();
    FGutterArea->update();
    FRightGutterArea->update();
}

void TEditorView::wheelEvent(QWheelEvent* event) {
    const QPoint angle = event->angleDelta();
    if (angle.y() == 0 || angle.x() != 0 || (event->modifiers() & Qt::AltModifier)) {
        QAbstractScrollArea::wheelEvent(event); // sideways
        return;
    }
    // Lines, not steps of the bar: one step of the bar may be many lines.
    FWheelRest += angle.y();
    // Division and remainder keep the sign and carry fractions over. Touchpad steps of 50 add up
    // to 50, 100 and 150; the third gives one notch and leaves 30 for the next event.
    const int notches = FWheelRest / WheelNotch;
    FWheelRest -= notches * WheelNotch;
    if (notches != 0)
        ScrollBy(-std::int64_t{notches} * QApplication::wheelScrollLines());
    event->accept();
}

// By rows with wrap, otherwise by lines; positive goes towards the end. SetTopPlace limits the
// result in both cases, so the caller need not.
void TEditorView::ScrollBy(std::int64_t lines) {
    if (FWordWrap)
        SetTopPlace(MoveRows({FTopLine, FTopRow}, lines));
    else
        SetTopRow(TViewRow(FTopLine + lines));
}

// Scrolls by the least amount that shows the caret, so a caret already on screen moves nothing.
// Wrapped rows fit the window's width and need only the vertical part.
void TEditorView::EnsureCaretVisible() {
    if (FWordWrap) {
        const TRowPlace caret{static_cast<std::int64_t>(FCaret.Line), CaretRowInLine()};
        const TRowPlace top{FTopLine, FTopRow};
        const int rows = LinesInWindow();
        if (caret < top)
            SetTopPlace(caret);
        else if (caret > MoveRows(top, rows - 1))
            SetTopPlace(MoveRows(caret, -(rows - 1)));
        return;
    }
    const auto caretRow = static_cast<std::int64_t>(FCaret.Line);
    const int rows = LinesInWindow();
    if (caretRow < FTopLine)
        SetTopRow(TViewRow(caretRow));
    else if (caretRow > FTopLine + rows - 1)
        SetTopRow(TViewRow(caretRow - rows + 1));
    // The column where the caret really stands, not the wanted one, which may lie far past the end
    // of a short line.
    const std::int64_t column = CaretColumn();
    const int columns = CharsInWindow();
    if (column < LeftColumn())
        SetLeftColumn(column);
    else if (column >= LeftColumn() + columns)
        SetLeftColumn(column - columns + 1);
}

// --- editor services for the gutter --------------------------------------------------

QColor TEditorView::FontColor() const {
    return palette().color(QPalette::Text);
}

// Returns a 1-based line number, or -1 where no line is shown. The rows of a wrapped line all give
// the same number; IsContinuationRow tells them apart.
std::int64_t TEditorView::ScreenLineToTextLine(int screenLine) const {
    if (screenLine < 0)
        return -1;
    if (FWordWrap) {
        const std::int64_t line = RowAt(screenLine).Line;
        return line < 0 ? -1 : line + 1;
    }
    const std::int64_t line = TopLine() + screenLine;
    return line <= LineCount() ? line : -1;
}

// --- caret and selection -----------------------------------------------------------------

std::int64_t TEditorView::CaretColumn() const {
    // The column of the caret's byte. FCaretColumn is the wanted column and may differ: after a
    // move from column 40 onto a line of 10 columns this gives 10, while FCaretColumn stays 40 for
    // the next vertical move.
    return FSource->ColumnOfByte(FCaret.Line, FCaret.Byte);
}

void TEditorView::SetCaret(TTextPoint at) {
    const TTextPoint to = ClampPoint(at);
    MoveCaret({to, FSource->ColumnOfByte(to.Line, to.Byte)}, false, FSelectionMode);
}

// The common end of caret moves by keys and mouse. The move carries a byte position and a wanted
// column, and both are stored: the position is clamped, while the column may point past the line's
// end.
void TEditorView::MoveCaret(const TMove& move, bool select, TSelectionMode mode) {
    if (select) {
        // The anchor is set only when a selection begins, and before the caret moves; later moves
        // then extend from the same place.
        if (!FSelActive) {
            FAnchor = FCaret;
            FAnchorColumn = FCaretColumn;
        }
        FSelActive = true;
        FActiveMode = mode;
    } else {
        FSelActive = false;
    }
    FCaret = ClampPoint(move.To);
    FCaretColumn = move.Column;
    EnsureCaretVisible();
    RestartCaretBlink();
    Repaint();
    emit CaretMoved();
}

// Besides setting the mode for later selections, this reshapes the present one at once, between
// the same anchor and caret.
void TEditorView::SetSelectionMode(TSelectionMode mode) {
    FSelectionMode = mode;
    if (FSelActive)
        FActiveMode = mode;
    Repaint();
}

// A selection can be active and yet hold nothing. A column block needs a width, even if it spans
// many lines; line mode takes the whole line even with anchor and caret at one place.
bool TEditorView::SelAvail() const {
    if (!FSelActive)
        return false;
    switch (FActiveMode) {
    case TSelectionMode::smColumn:
        return FAnchorColumn != FCaretColumn;
    case TSelectionMode::smLine:
        return FSource->Count() > 0;
    case TSelectionMode::smNormal:
        break;
    }
    return FAnchor != FCaret;
}

// The ends may come in either order. The caret goes to the second one and the view scrolls there,
// so SelectAll also moves the screen to the end of the text.
void TEditorView::SetSelection(TTextPoint from, TTextPoint to, TSelectionMode mode) {
    FAnchor = ClampPoint(from);
    FAnchorColumn = FSource->ColumnOfByte(FAnchor.Line, FAnchor.Byte);
    FSelActive = true;
    FActiveMode = mode;
    FCaret = ClampPoint(to);
    FCaretColumn = FSource->ColumnOfByte(FCaret.Line, FCaret.Byte);
    EnsureCaretVisible();
    Repaint();
    emit CaretMoved();
}

void TEditorView::SelectAll() {
    const std::size_t count = FSource->Count();
    if (count == 0)
        return;
    SetSelection({0, 0}, {count - 1, FSource->Line(count - 1).size()}, TSelectionMode::smNormal);
}

TEditorView::TColumnBlock TEditorView::ColumnBlock() const {
    return {std::min(FAnchor.Line, FCaret.Line), std::max(FAnchor.Line, FCaret.Line),
            std::min(FAnchorColumn, FCaretColumn), std::max(FAnchorColumn, FCaretColumn)};
}

// The selected bytes of one line in normal or line mode; column blocks are handled by ColumnBlock.
// The out values are set only for a line within the selection.
bool TEditorView::LineSelection(std::size_t line, std::size_t& begin, std::size_t& end,
                                bool& withBreak) const {
    const TTextPoint low = std::min(FAnchor, FCaret);
    const TTextPoint high = std::max(FAnchor, FCaret);
    if (line < low.Line || line > high.Line)
        return false;
    const std::size_t size = FSource->Line(line).size();
    if (FActiveMode == TSelectionMode::smLine) {
        begin = 0, end = size, withBreak = true;
        return true;
    }
    begin = line == low.Line ? low.Byte : 0;
    end = line == high.Line ? high.Byte : size;
    withBreak = line < high.Line;
    // An empty line inside the selection still counts because of its break. A selection that ends
    // at byte 0 of a line takes nothing from that last line, so the result is false there.
    return begin < end || withBreak;
}

// Depends only on the first and last line and not on the columns, so a narrow block over long
// lines counts them in full. CopyToClipboard reports this number when it refuses.
std::uint64_t TEditorView::SelectionBytes() const {
    if (!SelAvail())
        return 0;
    const std::size_t first = std::min(FAnchor.Line, FCaret.Line);
    const std::size_t last = std::max(FAnchor.Line, FCaret.Line);
    return FSource->TextBytes(first, last) + (last - first + 1); // with the line breaks
}

// Empty both when nothing is selected and when the selection is above MaxCopyBytes; a caller who
// has to tell the two apart asks SelectionBytes first.
QString TEditorView::SelText() const {
    if (!SelAvail() || SelectionBytes() > MaxCopyBytes)
        return {};
    // Lines are taken one at a time: a source read on demand may forget each once copied.
    const bool trim = !FSource->InMemory();
    std::string text;
    if (FActiveMode == TSelectionMode::smColumn) {
        const TColumnBlock block = ColumnBlock();
        for (std::size_t line = block.FirstLine; line <= block.LastLine; ++line) {
            const std::string_view whole = FSource->Line(line);
            // Characters that start inside the block's columns.
            auto cut = [&](std::int64_t column) {
                // A wide character that starts before the border and reaches over it is skipped at
                // the left side and kept at the right. With one at columns 4 and 5, a block from
                // column 5 leaves it out and a block up to column 5 takes it.
                const TLineSource::TColumnHit hit = FSource->CharAtColumn(line, column);
                return hit.Column < column && hit.Byte < whole.size()
                           ? NextCharStart(whole, hit.Byte)
                           : hit.Byte;
            };
            const std::size_t begin = cut(block.FirstColumn);
            // Keeps the range from turning negative. A line shorter than the block gives an empty
            // piece but keeps its line break, so the rows of the block stay in step.
            const std::size_t end = std::max(begin, cut(block.EndColumn));
            AppendShown(text, whole.substr(begin, end - begin));
            if (line != block.LastLine)
                text.push_back('\n');
            if (trim)
                FSource->Trim(line, line);
        }
    } else {
        const TTextPoint low = std::min(FAnchor, FCaret);
        const TTextPoint high = std::max(FAnchor, FCaret);
        for (std::size_t line = low.Line; line <= high.Line; ++line) {
            std::size_t begin = 0, end = 0;
            bool withBreak = false;
            LineSelection(line, begin, end, withBreak);
            // The piece is copied before the source is trimmed, because its view may not outlast
            // that. The result of LineSelection can be ignored, as each line in this loop lies
            // within the selection.
            AppendShown(text, FSource->Line(line).substr(begin, end - begin));
            if (withBreak)
                text.push_back('\n');
            if (trim)
                FSource->Trim(line, line);
        }
    }
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void TEditorView::AppendShown(std::string& to, std::string_view part) const {
    if (FEscapesHidden && HoldsEscape(part))
        to.append(StripEscapeSequences(part));
    else
        to.append(part);
}

void TEditorView::CopyToClipboard() {
    if (!SelAvail())
        return;
    const std::uint64_t bytes = SelectionBytes();
    // The same limit as in SelText, tested here as well so that the refusal is announced with its
    // size instead of an empty text replacing the clipboard.
    if (bytes > MaxCopyBytes) {
        emit CopyRefused(bytes);
        return;
    }
    QApplication::clipboard()->setText(SelText());
}

void TEditorView::TrimSource() const {
    const auto top = static_cast<std::size_t>(FTopLine);
    // Names the lines on screen, with the partly shown one at the bottom. With wrap fewer lines
    // are visible, and the range is merely wider than needed.
    FSource->Trim(top, top + static_cast<std::size_t>(LinesInWindow()));
}

// --- moves -------------------------------------------------------------------------------

TEditorView::TMove TEditorView::VerticalMove(std::int64_t lines) const {
    // Works out where the caret would go without moving it. The wanted column is handed on
    // unchanged, so passing through a short line does not lose it.
    const std::int64_t count = static_cast<std::int64_t>(FSource->Count());
    if (count == 0)
        return {{}, FCaretColumn};
    if (FWordWrap) {
        // By rows, keeping the column within the row.
        const std::int64_t width = CharsInWindow();
        const TRowPlace to =
            MoveRows({static_cast<std::int64_t>(FCaret.Line), CaretRowInLine()}, lines);
        // At a width of 80, the wanted column 170 lies 10 cells into row 2. One row down in a line
        // that has a row 3, it becomes 3 * 80 + 10 = 250.
        const std::int64_t column = to.Row * width + FCaretColumn % width;
        const auto line = static_cast<std::size_t>(to.Line);
        return {{line, FSource->CharAtColumn(line, column).Byte}, column};
    }
    const auto line = static_cast<std::size_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(FCaret.Line) + lines, 0, count - 1));
    return {{line, FSource->CharAtColumn(line, FCaretColumn).Byte}, FCaretColumn};
}

// One character or word to the side, going over to the neighbouring line at an edge. At the start
// or end of the text the place stays as it is.
TEditorView::TMove TEditorView::HorizontalMove(bool right, bool byWord) const {
    std::size_t line = FCaret.Line;
    std::size_t byte = FCaret.Byte;
    const std::string_view text = FSource->Line(line);
    if (FEscapesHidden && !byWord && HoldsEscape(text)) {
        // By the characters shown: a step never stops before or inside a hidden sequence.
        const std::int64_t column = FSource->ColumnOfByte(line, byte);
        const std::int64_t columns = FSource->LineColumns(line);
        if (right && column < columns) {
            const std::size_t at = FSource->CharAtColumn(line, column).Byte;
            // The way through columns and back skips a hidden sequence: it takes up no columns, so
            // the character found at the next column is one that is shown.
            const std::int64_t next = FSource->ColumnOfByte(line, NextCharStart(text, at));
            return {{line, FSource->CharAtColumn(line, next).Byte}, next};
        }
        if (!right && column > 0) {
            const TLineSource::TColumnHit hit = FSource->CharAtColumn(line, column - 1);
            return {{line, hit.Byte}, hit.Column};
        }
        // At the line's edge the byte goes to the very start or end, past a hidden sequence there,
        // so that the code below sees the edge and crosses to the next line.
        byte = right ? text.size() : 0;
    }
    if (right) {
        if (byte < text.size())
            byte = byWord ? WordStartAfter(text, byte) : NextCharStart(text, byte);
        else if (line + 1 < FSource->Count())
            ++line, byte = 0;
    } else {
        if (byte > 0)
            byte = byWord ? WordStartBefore(text, byte) : PrevCharStart(text, byte);
        else if (line > 0)
            --line, byte = FSource->Line(line).size();
    }
    // A sideways move sets the wanted column to the real one, from which the next vertical moves
    // start.
    return {{line, byte}, FSource->ColumnOfByte(line, byte)};
}

TEditorView::TMove TEditorView::ColumnStep(bool right) const {
    // A column selection may reach past the end of a line, one column at a time.
    const std::size_t line = FCaret.Line;
    // Starts from the wanted column, because past the line's end the byte no longer tells how far
    // out the caret is.
    std::int64_t column = FCaretColumn;
    const std::int64_t lineColumns = FSource->LineColumns(line);
    if (right) {
        if (column < lineColumns) {
            const TLineSource::TColumnHit hit = FSource->CharAtColumn(line, column);
            const std::size_t next = NextCharStart(FSource->Line(line), hit.Byte);
            column = FSource->ColumnOfByte(line, next);
        } else {
            ++column;
        }
    } else if (column > 0) {
        // On a line of 10 columns, 11 goes back to 10 one cell at a time, and 10 goes to the start
        // of the character that holds column 9, which may be a wide one.
        column =
            column <= lineColumns ? FSource->CharAtColumn(line, column - 1).Column : column - 1;
    }
    return {{line, FSource->CharAtColumn(line, column).Byte}, column};
}

TEditorView::TMove TEditorView::LineEdge(std::size_t line, bool end) const {
    if (!end)
        return {{line, 0}, 0};
    return {{line, FSource->Line(line).size()}, FSource->LineColumns(line)};
}

TEditorView::TMove TEditorView::PointAt(const QPoint& pos) const {
    const std::int64_t count = static_cast<std::int64_t>(FSource->Count());
    if (count == 0)
        return {{}, 0};
    // Division rounds towards zero, so points above the viewport are counted separately: at 20
    // pixels a row, y = -5 gives row -1 and not 0. A drag out of the top thereby reaches lines
    // above, and MoveCaret scrolls to them.
    const int row = pos.y() >= 0 ? pos.y() / LineHeight() : -1 - (-pos.y() / LineHeight());
    const TRowPlace place = MoveRows({FTopLine, FTopRow}, row);
    const auto line = static_cast<std::size_t>(place.Line);
    const int x = std::max(0, pos.x() - TextLeft());
    const std::int64_t left = FWordWrap ? place.Row * CharsInWindow() : LeftColumn();
    // Rounds to the nearest edge between cells: with cells of 8 pixels, x = 3 gives column 0 and x
    // = 4 gives column 1, so a click on the right half of a character sets the caret behind it.
    const std::int64_t column = left + (x + CharWidth() / 2) / CharWidth();
    const TLineSource::TColumnHit hit = FSource->CharAtColumn(line, column);
    const bool pastEnd = hit.Byte >= FSource->Line(line).size();
    // Past the line's end the clicked column is kept, so a column block can begin or end out
    // there; within the text the column snaps to the character.
    return {{line, hit.Byte}, pastEnd ? column : hit.Column};
}

// --- commands ----------------------------------------------------------------------------

void TEditorView::GotoMarker(int n) {
    // The number must be from 0 to 9 and is not checked here; ExecuteCommand derives it from a
    // range of ten commands. An unset marker leaves the caret alone.
    if (const auto at = FMarkers[static_cast<std::size_t>(n)])
        SetCaret(*at);
}

void TEditorView::ToggleMarker(int n) {
    auto& marker = FMarkers[static_cast<std::size_t>(n)];
    if (FSource->Count() == 0)
        return;
    // On its own line a marker is removed, whatever the caret's column. On another line it moves
    // to the caret, so each number marks one place at most.
    if (marker && marker->Line == FCaret.Line)
        marker.reset();
    else
        marker = FCaret;
    FGutterArea->update(); // the gutter marks the lines that hold one
}

bool TEditorView::HasMarkerOn(std::size_t line) const {
    return std::ranges::any_of(FMarkers, [line](const std::optional<TTextPoint>& marker) {
        return marker && marker->Line == line;
    });
}

std::optional<TTextPoint> TEditorView::Marker(int n) const {
    if (n < 0 || n >= MarkerCount)
        return std::nullopt;
    return FMarkers[static_cast<std::size_t>(n)];
}

void TEditorView::MatchBracket() {
    const std::string_view text = FSource->Line(FCaret.Line);
    const std::size_t all =
        FSource->InMemory() ? std::numeric_limits<std::size_t>::max() : BracketMatchReadBudget;
    // The bracket after the caret goes first. In "(a)" a caret at 0 goes to 2 and then back to 0.
    if (FCaret.Byte < text.size() && IsBracket(text[FCaret.Byte])) {
        if (const auto match = FindMatchingBracket(*FSource, FCaret, all))
            SetCaret(*match);
    } else if (FCaret.Byte > 0 && IsBracket(text[FCaret.Byte - 1])) {
        // From just after a bracket to just after its match, so the command goes back and forth.
        if (const auto match = FindMatchingBracket(*FSource, {FCaret.Line, FCaret.Byte - 1}, all))
            SetCaret({match->Line, match->Byte + 1});
    }
}

std::vector<TTextPoint> TEditorView::HighlightedBrackets() const {
    // Painting asks for this at each blink of the caret, and a search may look at many bytes. The
    // result is therefore kept until the caret or the text changes, also when it is empty.
    if (FBracketVersion == FTextVersion && FBracketCaret == FCaret)
        return FBracketCache;
    FBracketCache.clear();
    const std::string_view text = FSource->Line(FCaret.Line);
    // Adds the bracket and its match as a pair, or nothing when no match is found within the
    // budget.
    auto tryAt = [&](std::size_t byte) {
        const TTextPoint at{FCaret.Line, byte};
        if (const auto match = FindMatchingBracket(*FSource, at, BracketHighlightBudget)) {
            FBracketCache.push_back(at);
            FBracketCache.push_back(*match);
        }
    };
    if (FCaret.Byte > 0 && IsBracket(text[FCaret.Byte - 1]))
        tryAt(FCaret.Byte - 1);
    if (FCaret.Byte < text.size() && IsBracket(text[FCaret.Byte]))
        tryAt(FCaret.Byte);
    FBracketVersion = FTextVersion;
    FBracketCaret = FCaret;
    return FBracketCache;
}

void TEditorView::ToggleMarkupWord() {
    const std::string_view text = FSource->Line(FCaret.Line);
    const auto word = WordAt(text, FCaret.Byte);
    std::string chosen =
        word ? std::string(text.substr(word->Begin, word->End - word->Begin)) : std::string();
    // The word already marked, or a place with no word, clears the marking; any other word
    // replaces it.
    FMarkupWord = chosen == FMarkupWord ? std::string() : std::move(chosen);
    Repaint();
}

// Carries out one command, whether or not it changes anything. The motion helpers only compute a
// TMove from the present caret, and MoveCaret applies it with the selection mode given here.
void TEditorView::ExecuteCommand(TEditorCommand command) {
    using C = TEditorCommand;
    const TSelectionMode normal = FSelectionMode;
    const TSelectionMode column = TSelectionMode::smColumn;
    const int page = LinesInWindow();
    // 0 for an empty text, where the helpers and ClampPoint then lead to the place {0, 0}.
    const std::size_t lastLine = FSource->Count() > 0 ? FSource->Count() - 1 : 0;
    const auto pageTopLine = static_cast<std::size_t>(FTopLine);
    const std::size_t pageBottomLine =
        std::min(lastLine, pageTopLine + static_cast<std::size_t>(page) - 1);
    auto toLine = [&](std::size_t line) {
        return TMove{{line, FSource->CharAtColumn(line, FCaretColumn).Byte}, FCaretColumn};
    };
    auto pageMove = [&](int direction, bool select, TSelectionMode mode) {
        ScrollBy(direction * page);
        MoveCaret(VerticalMove(direction * page), select, mode);
    };
    switch (command) {
    case C::ecUp:
        MoveCaret(VerticalMove(-1), false, normal);
        break;
    case C::ecDown:
        MoveCaret(VerticalMove(1), false, normal);
        break;
    case C::ecLeft:
        MoveCaret(HorizontalMove(false, false), false, normal);
        break;
    case C::ecRight:
        MoveCaret(HorizontalMove(true, false), false, normal);
        break;
    case C::ecPageUp:
        pageMove(-1, false, normal);
        break;
    case C::ecPageDown:
        pageMove(1, false, normal);
        break;
    case C::ecLineStart:
        MoveCaret(LineEdge(FCaret.Line, false), false, normal);
        break;
    case C::ecLineEnd:
        MoveCaret(LineEdge(FCaret.Line, true), false, normal);
        break;
    case C::ecSelUp:
        MoveCaret(VerticalMove(-1), true, normal);
        break;
    case C::ecSelDown:
        MoveCaret(VerticalMove(1), true, normal);
        break;
    case C::ecSelLeft:
        MoveCaret(HorizontalMove(false, false), true, normal);
        break;
    case C::ecSelRight:
        MoveCaret(HorizontalMove(true, false), true, normal);
        break;
    case C::ecSelPageUp:
        pageMove(-1, true, normal);
        break;
    case C::ecSelPageDown:
        pageMove(1, true, normal);
        break;
    case C::ecSelLineStart:
        MoveCaret(LineEdge(FCaret.Line, false), true, normal);
        break;
    case C::ecSelLineEnd:
        MoveCaret(LineEdge(FCaret.Line, true), true, normal);
        break;
    // Scrolls without moving the caret, which may leave the screen; the next caret move brings it
    // back into view.
    case C::ecScrollUp:
        ScrollBy(-1);
        break;
    case C::ecScrollDown:
        ScrollBy(1);
        break;
    case C::ecWordLeft:
        MoveCaret(HorizontalMove(false, true), false, normal);
        break;
    case C::ecWordRight:
        MoveCaret(HorizontalMove(true, true), false, normal);
        break;
    case C::ecSelWordLeft:
        MoveCaret(HorizontalMove(false, true), true, normal);
        break;
    case C::ecSelWordRight:
        MoveCaret(HorizontalMove(true, true), true, normal);
        break;
    case C::ecPageTop:
        MoveCaret(toLine(pageTopLine), false, normal);
        break;
    case C::ecPageBottom:
        MoveCaret(toLine(pageBottomLine), false, normal);
        break;
    case C::ecSelPageTop:
        MoveCaret(toLine(pageTopLine), true, normal);
        break;
    case C::ecSelPageBottom:
        MoveCaret(toLine(pageBottomLine), true, normal);
        break;
    case C::ecEditorTop:
        MoveCaret(LineEdge(0, false), false, normal);
        break;
    case C::ecEditorBottom:
        MoveCaret(LineEdge(lastLine, true), false, normal);
        break;
    case C::ecSelEditorTop:
        MoveCaret(LineEdge(0, false), true, normal);
        break;
    case C::ecSelEditorBottom:
        MoveCaret(LineEdge(lastLine, true), true, normal);
        break;
    case C::ecColSelUp:
        MoveCaret(VerticalMove(-1), true, column);
        break;
    case C::ecColSelDown:
        MoveCaret(VerticalMove(1), true, column);
        break;
    // Sideways steps of a column block use ColumnStep, which can go past the line's end, where
    // HorizontalMove would cross to the next line.
    case C::ecColSelLeft:
        MoveCaret(ColumnStep(false), true, column);
        break;
    case C::ecColSelRight:
        MoveCaret(ColumnStep(true), true, column);
        break;
    case C::ecColSelPageUp:
        pageMove(-1, true, column);
        break;
    case C::ecColSelPageDown:
        pageMove(1, true, column);
        break;
    case C::ecColSelLineStart:
        MoveCaret(LineEdge(FCaret.Line, false), true, column);
        break;
    case C::ecColSelLineEnd:
        MoveCaret(LineEdge(FCaret.Line, true), true, column);
        break;
    case C::ecColSelPageTop:
        MoveCaret(toLine(pageTopLine), true, column);
        break;
    case C::ecColSelPageBottom:
        MoveCaret(toLine(pageBottomLine), true, column);
        break;
    case C::ecColSelEditorTop:
        MoveCaret(LineEdge(0, false), true, column);
        break;
    case C::ecColSelEditorBottom:
        MoveCaret(LineEdge(lastLine, true), true, column);
        break;
    case C::ecCopy:
        CopyToClipboard();
        break;
    case C::ecSelectAll:
        SelectAll();
        break;
    case C::ecNormalSelect:
        SetSelectionMode(TSelectionMode::smNormal);
        break;
    case C::ecColumnSelect:
        SetSelectionMode(TSelectionMode::smColumn);
        break;
    case C::ecLineSelect:
        SetSelectionMode(TSelectionMode::smLine);
        break;
    case C::ecMatchBracket:
        MatchBracket();
        break;
    case C::EcToggleMarkupWord:
        ToggleMarkupWord();
        break;
    case C::ecToggleMode:
        // Changes only the shape of the caret, as the view does not edit text.
        FOverwrite = !FOverwrite;
        Repaint();
        break;
    // The marker commands are found by their distance from the first one, ecGotoMarker3 giving 3,
    // so the ten enumerators of each group must stay consecutive and in order.
    default:
        if (command >= C::ecGotoMarker0 && command <= C::ecGotoMarker9)
            GotoMarker(static_cast<int>(command) - static_cast<int>(C::ecGotoMarker0));
        else if (command >= C::ecSetMarker0 && command <= C::ecSetMarker9)
            ToggleMarker(static_cast<int>(command) - static_cast<int>(C::ecSetMarker0));
        // Folding and editing commands: nothing to fold, nothing to change.
        break;
    }
    // A command such as a bracket search or a jump may have read lines far from the screen.
    TrimSource();
}

// --- events ------------------------------------------------------------------------------

void TEditorView::SetKeysLeftToWindow(QList<QKeySequence> keys) {
    FKeysLeftToWindow = std::move(keys);
}

// Qt asks with ShortcutOverride before it tries shortcuts. Accepting it makes the key arrive as an
// ordinary key press; keys in FKeysLeftToWindow are not accepted and so can still trigger the
// window's shortcut.
bool TEditorView::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The view's own keys win over the window's shortcuts while it has the focus.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (FindEditorCommand(key->key(), key->modifiers()) != TEditorCommand::ecNone &&
            !FKeysLeftToWindow.contains(QKeySequence(key->keyCombination()))) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TEditorView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    RestartCaretBlink();
    viewport()->update();
}

void TEditorView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    FCaretBlink.stop();
    // The key release that would normally offer the selection goes to the widget that has the
    // focus by then, so it is done here.
    OfferPrimarySelection();
    viewport()->update();
}

void TEditorView::RestartCaretBlink() {
    // The caret starts out visible, so it can be seen at its new place right after a move. A flash
    // time of 1000 ms then switches it each 500 ms.
    FCaretOn = true;
    // On for half the flash time, off for the other half; no blinking at 0.
    const int flashTime = QApplication::cursorFlashTime();
    if (hasFocus() && flashTime > 0)
        FCaretBlink.start(flashTime / 2, this);
    else
        FCaretBlink.stop();
}

void TEditorView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != FCaretBlink.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    FCaretOn = !FCaretOn;
    viewport()->update();
}

void TEditorView::keyPressEvent(QKeyEvent* event) {
    // Tab and Shift+Tab move the focus on (QWidget::event), so the keyboard is never caught in
    // the view; with Ctrl held they reach the view's own tab commands.
    Qt::KeyboardModifiers modifiers = event->modifiers();
    // With Ctrl removed, Ctrl+Tab finds the entry for plain Tab, and Ctrl with Backtab the one for
    // Shift+Tab.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        modifiers &= ~Qt::ControlModifier;
    const TEditorCommand command = FindEditorCommand(event->key(), modifiers);
    if (command == TEditorCommand::ecNone) {
        // An ignored key goes on to the parent widget.
        event->ignore();
        return;
    }
    // The state before the command is needed to tell whether it changed the selection: Ctrl+C
    // leaves caret and selection alone and offers nothing anew. SelectAll is named apart because
    // its caret may already be at the end.
    const bool hadSelection = SelAvail();
    const TTextPoint caret = FCaret;
    ExecuteCommand(command);
    if (SelAvail() && (!hadSelection || caret != FCaret || command == TEditorCommand::ecSelectAll))
        FPrimaryPending = true;
    event->accept();
}

void TEditorView::keyReleaseEvent(QKeyEvent* event) {
    // While a key is held, repeated releases are passed over, so a long selection is copied once
    // at the end and not at each step.
    if (!event->isAutoRepeat())
        OfferPrimarySelection();
    QAbstractScrollArea::keyReleaseEvent(event);
}

void TEditorView::OfferPrimarySelection() {
    if (!FPrimaryPending)
        return;
    FPrimaryPending = false;
    QClipboard* clipboard = QApplication::clipboard();
    // Only platforms with a primary selection, such as X11, take part. The size limit is the one
    // for copying, but nothing is reported here, since the user did not ask for a copy.
    if (!clipboard->supportsSelection() || !SelAvail() || SelectionBytes() > MaxCopyBytes)
        return;
    clipboard->setText(SelText(), QClipboard::Selection);
}

// Starts a selection by mouse. Shift extends from the existing anchor, and Alt selects a column
// block for this drag only, without changing FSelectionMode.
void TEditorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    const TMove at = PointAt(event->position().toPoint());
    // The third click of a triple click selects the line, as the memo does; a drag from there
    // goes on by whole lines.
    const bool tripleClick = FTripleClickTimer.isValid() &&
                             FTripleClickTimer.elapsed() < QApplication::doubleClickInterval() &&
                             (event->position().toPoint() - FDoubleClickAt).manhattanLength() <
                                 QApplication::startDragDistance();
    // Used up by any press, so a fourth quick click counts as a plain one.
    FTripleClickTimer.invalidate();
    if (tripleClick && FSource->Count() > 0) {
        const std::size_t line = at.To.Line;
        SetSelection({line, 0}, {line, FSource->Line(line).size()}, TSelectionMode::smLine);
        FMouseMode = TSelectionMode::smLine;
        FMouseSelecting = true;
        return;
    }
    FMouseMode = event->modifiers() & Qt::AltModifier ? TSelectionMode::smColumn : FSelectionMode;
    if (event->modifiers() & Qt::ShiftModifier) {
        MoveCaret(at, true, FMouseMode);
    } else {
        MoveCaret(at, false, FMouseMode);
        // The place of the press is noted as anchor while no selection is active, so a click
        // without a drag selects nothing.
        FAnchor = FCaret;
        FAnchorColumn = FCaretColumn;
    }
    FMouseSelecting = true;
}

void TEditorView::mouseMoveEvent(QMouseEvent* event) {
    if (!FMouseSelecting || !(event->buttons() & Qt::LeftButton))
        return;
    const TMove at = PointAt(event->position().toPoint());
    // The column is compared too: past the line's end the byte stays the same while a column block
    // still grows.
    if (at.To == FCaret && at.Column == FCaretColumn)
        return;
    // MoveCaret takes the caret as anchor when no selection is active. Setting the flag first
    // keeps the anchor from the press.
    if (!FSelActive) {
        // The selection starts where the button went down, not where the caret is now.
        FSelActive = true;
        FActiveMode = FMouseMode;
    }
    MoveCaret(at, true, FMouseMode);
}

void TEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    FMouseSelecting = false;
    // A plain click leaves no selection, so the primary selection of the system is not overwritten
    // by it.
    FPrimaryPending = SelAvail();
    OfferPrimarySelection();
}

void TEditorView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const TMove at = PointAt(event->position().toPoint());
    const TByteRange word = ClickRangeAt(FSource->Line(at.To.Line), at.To.Byte);
    SetSelection({at.To.Line, word.Begin}, {at.To.Line, word.End}, TSelectionMode::smNormal);
    // Starts the time within which a further press at about the same place counts as a triple
    // click.
    FTripleClickTimer.start();
    FDoubleClickAt = event->position().toPoint();
    // Moving the mouse with the button still down after a double click does not change the
    // selected word.
    FMouseSelecting = false;
    FPrimaryPending = SelAvail();
    OfferPrimarySelection();
}

// --- painting ----------------------------------------------------------------------------

void TEditorView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect clip = event->rect();
    // The base colour goes over the whole clip first, since Qt does not clear an opaque viewport.
    FillInBands(painter, clip, palette().color(QPalette::Base));
    const int lineHeight = LineHeight();
    const int firstRow = std::max(0, clip.top()) / lineHeight;
    const int lastRow = clip.bottom() / lineHeight;
    const std::vector<TTextPoint> brackets = HighlightedBrackets();
    FDrawer.BeginDrawing(painter);
    // EndDrawing has to follow BeginDrawing even if a row throws, because the drawer is shared
    // with the gutters and outlives this painter.
    try {
        // Rows are laid out from the top row down, only as far as the clip reaches.
        const std::int64_t width = CharsInWindow();
        TRowPlace at{FTopLine, FTopRow};
        // Counting begins at the top row even when the clip starts lower, because only the lines
        // above tell which wrapped row stands there. Rows above the clip are stepped over without
        // painting.
        for (int row = 0; row <= lastRow && at.Line < LineCount(); ++row) {
            if (row >= firstRow) {
                const QRect rowRect(0, row * lineHeight, viewport()->width(), lineHeight);
                if (at.Line == FHighlightedLine)
                    painter.fillRect(rowRect, HighlightedLineBackground);
                const std::int64_t left = FWordWrap ? at.Row * width : LeftColumn();
                // Without wrap, a partly shown column too.
                const std::int64_t end = FWordWrap ? left + width : left + width + 2;
                PaintRow(painter, static_cast<std::size_t>(at.Line), rowRect, brackets, left, end);
                if (at.Row == 0 && FSource->StartsGroup(static_cast<std::size_t>(at.Line)))
                    PaintGroupBreak(painter, rowRect);
            }
            if (FWordWrap && at.Row + 1 < RowsOf(at.Line))
                ++at.Row;
            else
                at = {at.Line + 1, 0};
        }
        // The caret goes over the finished rows, and the margin after it covers what reaches out
        // to the left.
        PaintCaret(painter);
        PaintTextMargin(painter, clip);
    } catch (...) {
        FDrawer.EndDrawing();
        TrimSource();
        throw;
    }
    FDrawer.EndDrawing();
    // Only after the last row is drawn, since the views taken from the source may not outlive this
    // call.
    TrimSource();
    // A source read on demand learns of wider lines as it reads them.
    if (FSource->MaxColumns() != FShownMaxColumns)
        QMetaObject::invokeMethod(this, &TEditorView::UpdateScrollBars, Qt::QueuedConnection);
}

void TEditorView::PaintGroupBreak(QPainter& painter, const QRect& rowRect) {
    // As grep's "--" between groups of context: a dashed rule over the row's top.
    painter.save();
    QPen pen(palette().color(QPalette::Mid), 1, Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(rowRect.left(), rowRect.top(), rowRect.right(), rowRect.top());
    painter.restore();
}

// Paints one row in layers, each over the one before: backgrounds, selection, text, then bold
// brackets. The row covers the columns from left up to but not including endColumn.
void TEditorView::PaintRow(QPainter& painter, std::size_t line, const QRect& rowRect,
                           const std::vector<TTextPoint>& brackets, std::int64_t left,
                           std::int64_t endColumn) {
    const std::string_view text = FSource->Line(line);
    const int charWidth = CharWidth();
    // The column is limited before it is made an int, so a position billions of columns away
    // cannot overflow. With left 0 and endColumn 82, column 5,000,000,000 is drawn at 82, outside
    // the text shown.
    auto xOf = [&](std::int64_t column) {
        return TextLeft() +
               static_cast<int>(std::clamp<std::int64_t>(column - left, -8, endColumn - left)) *
                   charWidth;
    };
    auto cells = [&](std::int64_t from, std::int64_t to) {
        return QRect(xOf(from), rowRect.top(), xOf(to) - xOf(from), rowRect.height());
    };

    // Lay out the visible columns: glyph runs, lone glyphs and marked control cells.
    const TLineSource::TColumnHit start = FSource->CharAtColumn(line, left);
    // The styles of the part of the line around the screen (all of a line of usual length).
    const TMarkWindow window = MarkWindowOf(text, start.Byte, endColumn - left);
    // The styler sees only the window of the line, and the offset passed along ties its positions
    // to bytes of the whole line.
    TStyledCells styled(FLineStyler, text.substr(window.Offset, window.Size), window.Offset);
    styled.SetViewColours(FontColor(), palette().color(QPalette::Base));
    const TRowGlyphs glyphs =
        LayOutRow(text, start.Byte, start.Column, endColumn, FEscapesHidden, styled, FDrawer);
    const std::size_t pos = glyphs.EndByte;

    // Backgrounds: the line's styles, marked words, control cells, then the selection.
    if (const auto rowBack = styled.RowBack())
        painter.fillRect(
            QRect(xOf(left), rowRect.top(), rowRect.right() - xOf(left) + 1, rowRect.height()),
            *rowBack);
    for (const TStyledCells::TBackRun& back : styled.Backgrounds())
        painter.fillRect(cells(back.From, back.To), back.Colour);
    if (!FMarkupWord.empty()) {
        const std::size_t wordSize = FMarkupWord.size();
        const std::size_t end = std::min(text.size(), pos + wordSize);
        // Looks one word's length before the first visible byte: a word of 5 bytes is searched
        // from byte 95 when the row starts at 100, so one that is partly scrolled out is still
        // marked.
        std::size_t from = start.Byte > wordSize ? start.Byte - wordSize : 0;
        for (std::size_t at = FindWholeWord(text, FMarkupWord, from);
             at != std::string_view::npos && at < end;
             at = FindWholeWord(text, FMarkupWord, at + wordSize))
            painter.fillRect(
                cells(FSource->ColumnOfByte(line, at), FSource->ColumnOfByte(line, at + wordSize)),
                MarkupBackground);
    }
    if (FMatchMarker) {
        const std::size_t offset = window.Offset;
        const std::string_view part = text.substr(window.Offset, window.Size);
        // The marker gets a part of the line and answers in offsets within that part, so the
        // window's offset is added before columns are looked up.
        for (const TByteRange& match : FMatchMarker(part))
            painter.fillRect(cells(FSource->ColumnOfByte(line, offset + match.Begin),
                                   FSource->ColumnOfByte(line, offset + match.End)),
                             MatchBackground);
    }
    for (const auto& [from, to] : glyphs.Controls)
        painter.fillRect(cells(from, to), ControlCellBackground());
    QRect selection;
    if (SelAvail()) {
        // A block is painted by columns, so it also shows where a line is shorter than the block.
        if (FActiveMode == TSelectionMode::smColumn) {
            const TColumnBlock block = ColumnBlock();
            if (line >= block.FirstLine && line <= block.LastLine)
                selection = cells(block.FirstColumn, block.EndColumn);
        } else {
            std::size_t begin = 0, end = 0;
            bool withBreak = false;
            if (LineSelection(line, begin, end, withBreak)) {
                // Line mode fills the full row to the window's edge. In normal mode a selected
                // line break shows as one extra cell after the text, which makes selected empty
                // lines visible.
                if (FActiveMode == TSelectionMode::smLine)
                    selection = rowRect;
                else
                    selection = cells(FSource->ColumnOfByte(line, begin),
                                      FSource->ColumnOfByte(line, end) + (withBreak ? 1 : 0));
            }
        }
        if (!selection.isEmpty())
            painter.fillRect(selection, palette().color(QPalette::Highlight));
    }

    // Text, then the selected part of it again in the selection's colour.
    const std::function<int(std::int64_t)> columnX = xOf;
    auto drawGlyphs = [&](const QColor& color, bool selected) {
        DrawRowGlyphs(FDrawer, glyphs, styled, columnX, rowRect, color, selected);
    };
    drawGlyphs(FontColor(), false);
    if (!selection.isEmpty()) {
        painter.save();
        // The glyphs are drawn a second time, clipped to the selection, so a glyph on its border
        // changes colour exactly there.
        painter.setClipRect(selection);
        drawGlyphs(palette().color(QPalette::HighlightedText), true);
        painter.restore();
    }

    // Matching brackets in bold.
    for (const TTextPoint& bracket : brackets) {
        if (bracket.Line != line)
            continue;
        const std::int64_t at = FSource->ColumnOfByte(line, bracket.Byte);
        if (at < left || at >= endColumn)
            continue;
        const QRect cell = cells(at, at + 1);
        const bool selected = selection.contains(cell.center());
        // The bracket's cell is painted again opaquely to cover the normal glyph beneath it, so it
        // needs the background that belongs there, selected or not.
        FDrawer.SetBackColor(selected ? palette().color(QPalette::Highlight)
                                      : palette().color(QPalette::Base));
        FDrawer.SetForeColor(selected ? palette().color(QPalette::HighlightedText) : FontColor());
        FDrawer.SetStyle(fsBold);
        FDrawer.ExtTextOut(cell.left(), cell.top(),
                           TheTextDrawer::ETO_OPAQUE | TheTextDrawer::ETO_CLIPPED, cell,
                           QString(QLatin1Char(text[bracket.Byte])));
        // The drawer is used for the rows and gutters that follow, which would otherwise come out
        // bold.
        FDrawer.SetStyle(0);
    }
}

void TEditorView::PaintCaret(QPainter& painter) {
    if (!CaretShown())
        return;
    // Computed in 64 bits and turned into int only after the test against the window, as the caret
    // may be far from the screen.
    std::int64_t row = static_cast<std::int64_t>(FCaret.Line) - FTopLine;
    std::int64_t column = CaretColumn() - LeftColumn();
    if (FWordWrap) {
        // Rows from the top to the caret's row, counted no further than the screen.
        const std::int64_t caretRow = CaretRowInLine();
        const TRowPlace caret{static_cast<std::int64_t>(FCaret.Line), caretRow};
        if (caret < TRowPlace{FTopLine, FTopRow})
            return;
        // Starts with the rows of the top line that are scrolled away. With the top at row 2 of a
        // line of four rows, a caret in row 1 of the next line gives -2 + 4 + 1 = 3.
        row = -FTopRow;
        for (std::int64_t line = FTopLine; line < caret.Line && row <= LinesInWindow(); ++line)
            row += RowsOf(line);
        row += caretRow;
        column = CaretColumn() - caretRow * CharsInWindow();
    }
    // Equal to the count is still drawn: the row that is partly shown at the bottom, and the place
    // after the last character of a full row.
    if (row < 0 || row > LinesInWindow() || column < 0 || column > CharsInWindow())
        return;
    const int x = TextLeft() + static_cast<int>(column) * CharWidth();
    const int y = static_cast<int>(row) * LineHeight();
    // Overwrite mode shows a block over the lower half of the cell, insert mode a bar 2 pixels
    // wide. The height is taken as a difference so that an odd one reaches the bottom: 15 gives 8
    // pixels from 7 on.
    if (FOverwrite)
        painter.fillRect(x, y + LineHeight() / 2, CharWidth(), LineHeight() - LineHeight() / 2,
                         FontColor());
    else
        painter.fillRect(x, y, 2, LineHeight(), FontColor());
}

void TEditorView::PaintTextMargin(QPainter& painter, const QRect& clip) {
    // Last, over the glyphs of a column partly scrolled out to the left.
    const int left = TextLeft();
    if (clip.left() >= left)
        return;
    FillInBands(painter, QRect(0, clip.top(), left, clip.height()),
                palette().color(QPalette::Base));
    // The line between gutter and text is drawn only when there is a gutter to separate.
    if (FGutter->Width() > 0)
        FillInBands(painter, QRect(0, clip.top(), SeparatorWidth, clip.height()),
                    FGutter->BorderColor());
}
