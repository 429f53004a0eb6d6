#pragma once

#include "doc/UViewRow.h"

#include "doc/UEditorLines.h"
#include "text/ULineStyle.h"
#include "ui/editor/UEditorCommands.h"
#include "ui/editor/UGutter.h"
#include "ui/editor/UTextDrawer.h"
#include "ui/editor/UTextNavigation.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// How a selection spans the text.
enum class TSelectionMode {
    smNormal, ///< from one place to another, through the line breaks between
    smColumn, ///< a rectangle of columns over a range of lines
    smLine,   ///< whole lines
};

/// The read-only editor view: a fixed-pitch text view custom-painted on a scroll area, with a
/// gutter of parts on the left (and an empty one, of width 0, on the right).
///
/// Only the rows on screen are painted, and of each row only the columns on screen, so a line
/// of many MiB scrolls as fast as a short one. The lines come from a line source: the view's
/// own buffer (TEditorLines, UTF-8 held in memory) unless another source is shown, such as a
/// whole file read on demand. Sources of more lines than the scroll bar's 32-bit range are
/// mapped onto it: dragging the thumb reaches any line, and steps still move by lines.
///
/// Numbers: "lines" in the public interface are 1-based and 64-bit (TopLine, CaretY, the
/// gutter's text lines); TTextPoint and columns are 0-based. The text is never changed by the
/// user.
class TEditorView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TEditorView(QWidget* parent = nullptr);
    ~TEditorView() override;

    /// The font the view starts with: "Courier New" where installed, else the system's fixed
    /// font; 13-pixel characters, fixed pitch, not antialiased.
    static QFont DefaultFont();
    void SetEditorFont(const QFont& font);

    // --- text ---------------------------------------------------------------------------
    /// The view's text buffer and line list: a loader can fill it directly (TLineList).
    TEditorLines& Lines() { return *FLines; }
    const TEditorLines& Lines() const { return *FLines; }
    /// Replaces the whole text of the buffer by a UTF-8 text split at CR, LF and CR LF.
    void SetText(std::string_view utf8);
    /// Puts another buffer in the place of the current one and returns the old one, after
    /// its buffer-replaced handlers have run.
    std::unique_ptr<TEditorLines> ReplaceBuffer(std::unique_ptr<TEditorLines> buffer);
    /// Shows the lines of another source (owned by the caller, which keeps it alive while it
    /// is shown), or the view's own buffer again for nullptr. The buffer-replaced handlers of
    /// the source shown before run; the caret goes to the first line.
    void ShowSource(TLineSource* source);
    /// The lines shown: the buffer or the source given to ShowSource.
    TLineSource& Source() const { return *FSource; }
    /// Number of lines shown.
    std::int64_t LineCount() const { return static_cast<std::int64_t>(FSource->Count()); }

    // --- scrolling --------------------------------------------------------------------
    /// 1-based number of the first line on screen.
    std::int64_t TopLine() const { return FTopLine + 1; }
    /// Scrolls so that the line on the 0-based row is the first on screen, as far as the text
    /// allows.
    void SetTopRow(TViewRow row);
    /// Scrolls so that the line (1-based) is in the middle of the screen, as far as the text
    /// allows, and puts the caret at its start.
    void CenterLine(std::int64_t line);
    /// 0-based column at the left edge of the text area.
    std::int64_t LeftColumn() const;
    void SetLeftColumn(std::int64_t column);
    /// Number of rows that fit wholly on screen (at least 1).
    int LinesInWindow() const;
    /// Number of columns that fit wholly on screen (at least 1).
    int CharsInWindow() const;

    /// Word wrap: a line longer than the screen is wide goes on in the rows below it, cut
    /// every CharsInWindow() columns; only the rows on screen are laid out, so a line of many
    /// MiB wraps as fast as a short one. There is no horizontal scrolling then, the gutter
    /// labels a line's first row only, and Up, Down and the page keys move by rows.
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool on);
    /// Keys of the view's table that the window's shortcuts take first while the focus is in
    /// the view (the window's tabs take Ctrl+PgDown while several files are open); empty: the
    /// view keeps every key of its table.
    void SetKeysLeftToWindow(QList<QKeySequence> keys);
    /// 0-based row within the top line at the top of the screen (0 without word wrap).
    std::int64_t TopRow() const { return FTopRow; }
    /// Whether a 0-based screen row shows the second or a later row of a wrapped line.
    bool IsContinuationRow(int screenRow) const;
    /// Pixels from the text area's left edge to column 0: a 1-pixel line in the gutter's
    /// border colour, then a margin of at least half a character, so that a line number in
    /// the gutter never reads as one word with the text beside it.
    int TextLeft() const;

    // --- what the gutter needs of the editor -----------------------------------------
    int LineHeight() const { return FDrawer.LineHeight(); }
    int CharWidth() const { return FDrawer.CharWidth(); }
    /// 1-based line of the caret.
    std::int64_t CaretY() const { return static_cast<std::int64_t>(FCaret.Line) + 1; }
    QColor FontColor() const;
    /// The 1-based text line shown on a 0-based screen line, or -1 when none is.
    std::int64_t ScreenLineToTextLine(int screenLine) const;
    TEditorGutter& Gutter() { return *FGutter; }
    TEditorGutter& RightGutter() { return *FRightGutter; }
    TheTextDrawer& TextDrawer() { return FDrawer; }
    /// Lays the gutters and the text area out again after a gutter's width changed.
    void UpdateGutterLayout();

    // --- caret and selection ----------------------------------------------------------
    TTextPoint Caret() const { return FCaret; }
    /// Moves the caret (clamped to the text), drops the selection, scrolls it into view.
    void SetCaret(TTextPoint at);
    /// 0-based column of the caret as laid out on screen.
    std::int64_t CaretColumn() const;
    bool OverwriteMode() const { return FOverwrite; }

    /// Mode that new selections take (set by ecNormalSelect, ecColumnSelect, ecLineSelect).
    TSelectionMode SelectionMode() const { return FSelectionMode; }
    void SetSelectionMode(TSelectionMode mode);
    /// Mode of the selection there is now (column for selections made by ecColSel...).
    TSelectionMode ActiveSelectionMode() const { return FActiveMode; }
    bool SelAvail() const;
    /// Selects from `from` to `to` (the caret) in the given mode.
    void SetSelection(TTextPoint from, TTextPoint to, TSelectionMode mode);
    /// The selected text: lines joined by LF (whole lines each end in LF in line mode).
    /// Empty when the selection holds more than MaxCopyBytes.
    QString SelText() const;
    void SelectAll();
    /// Puts the selected text on the clipboard; a selection of more than MaxCopyBytes is not
    /// copied, and CopyRefused tells so.
    void CopyToClipboard();
    /// The most bytes of text (UTF-8) a copy takes: 256 MiB.
    static constexpr std::uint64_t MaxCopyBytes = std::uint64_t{256} * 1024 * 1024;
    /// Bytes of text the selection holds, or a bound above it (see TLineSource::TextBytes).
    std::uint64_t SelectionBytes() const;

    // --- markers, brackets, word markup --------------------------------------------
    static constexpr int MarkerCount = 10;
    /// Where marker n (0..9) is, if set.
    std::optional<TTextPoint> Marker(int n) const;
    /// A marker is set on the 0-based line.
    bool HasMarkerOn(std::size_t line) const;
    /// Brackets to draw bold: those before and after the caret that have a match, and their
    /// matches.
    std::vector<TTextPoint> HighlightedBrackets() const;
    /// The word that Alt+M marked (every whole-word occurrence is drawn marked); empty if none.
    const std::string& MarkupWord() const { return FMarkupWord; }

    /// Carries out a command of the keystroke table.
    void ExecuteCommand(TEditorCommand command);

    /// Gives the matches of a search in a line of text (byte ranges of it), which the view
    /// marks with a background of their own on the rows it paints; an empty function marks
    /// nothing. Of a line longer than MatchMarkWindow bytes only the part on screen and
    /// MatchMarkWindow bytes around it are given, with offsets of the whole line.
    void SetMatchMarker(TMatchMarker marker);
    /// Gives the styles of a line (text colours, backgrounds, weights), drawn under the marks
    /// of words, matches and the selection; an empty function styles nothing. A long line is
    /// given in part as to the match marker.
    void SetLineStyler(TLineStyler styler);
    /// Whether terminal escape sequences are hidden: they take no columns, carets and
    /// selections step over them, and a copy leaves them out (the text a user sees). Off:
    /// an ESC is a marked control cell and the bytes after it are shown.
    void SetEscapesHidden(bool hidden);
    bool EscapesHidden() const { return FEscapesHidden; }

    /// The background of a match marked, in the editor view and the memo alike.
    static QColor MatchMarkBackground();
    static constexpr std::size_t MatchMarkWindow = 65536;

    /// The highlighted line (0-based), drawn with a background of its own until another is
    /// chosen or the lines are replaced; -1 for none.
    std::int64_t HighlightedLine() const { return FHighlightedLine; }
    void SetHighlightedLine(std::int64_t line);

    /// The caret is drawn now: only while the view has the focus, and then blinking at the
    /// desktop's cursor flash time (steady when that is 0).
    bool CaretShown() const { return hasFocus() && FCaretOn; }

signals:
    /// A copy was refused: the selection holds about `bytes` of text, over MaxCopyBytes.
    void CopyRefused(quint64 bytes);
    /// The first line on screen or the number of lines changed.
    void LinesOnScreenChanged();
    /// The caret moved (by a key, the mouse or a selection set).
    void CaretMoved();

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    struct TMove {
        TTextPoint To;
        std::int64_t Column; // wanted column of the caret afterwards
    };

    void AttachSource();
    void LinesChanged();
    void UpdateScrollBars();
    // The largest 0-based top line, and the mapping of top lines onto the scroll bar's range.
    std::int64_t MaxTopLine() const;
    int TopLineToBar(std::int64_t top) const;
    std::int64_t BarToTopLine(int value) const;
    void ScrollBarMoved(int value);
    void ScrollBarAction(int action);
    // Lets the source forget lines far from the screen; views of lines become invalid.
    void TrimSource() const;
    void Repaint();
    void EnsureCaretVisible();
    TTextPoint ClampPoint(TTextPoint at) const;
    TMove VerticalMove(std::int64_t lines) const;
    TMove HorizontalMove(bool right, bool byWord) const;
    TMove ColumnStep(bool right) const;
    TMove LineEdge(std::size_t line, bool end) const;
    void MoveCaret(const TMove& move, bool select, TSelectionMode mode);
    void ScrollBy(std::int64_t lines);

    // A row of the text: a 0-based line and a 0-based row within it (always 0 without wrap).
    struct TRowPlace {
        std::int64_t Line = 0;
        std::int64_t Row = 0;
        auto operator<=>(const TRowPlace&) const = default;
    };
    // Rows the line takes on screen; 1 without word wrap.
    std::int64_t RowsOf(std::int64_t line) const;
    // The row `rows` rows after (or before, when negative) a place, within the text.
    TRowPlace MoveRows(TRowPlace from, std::int64_t rows) const;
    // The place at a 0-based screen row; Line is -1 past the end of the text.
    TRowPlace RowAt(int screenRow) const;
    // The last top place: the text's last row at the bottom of the screen.
    TRowPlace MaxTopPlace() const;
    // Scrolls so that the place is the top row, as far as the text allows.
    void SetTopPlace(TRowPlace place);
    // Rows from one top place to another (negative: up), when they are less than a screen
    // apart; nullopt when farther.
    std::optional<int> RowsBetween(TRowPlace from, TRowPlace to) const;
    // Shows the screen moved by rows (negative: up): the pixels of the rows that stay on
    // screen move along, only the rows that come in are painted.
    void ScrollRows(int rows);
    // Paints the rows on screen from a 0-based screen row down, text and gutters.
    void RepaintRowsFrom(int screenRow);
    // The screen row of the first row of a line at or after the top, or nullopt when that
    // row lies below the screen.
    std::optional<int> ScreenRowOfLine(std::int64_t line) const;
    // Row of the caret within its line.
    std::int64_t CaretRowInLine() const;
    void GotoMarker(int n);
    void ToggleMarker(int n);
    void MatchBracket();
    void ToggleMarkupWord();
    TMove PointAt(const QPoint& pos) const;

    // The rectangle of columns a column selection covers: [first, last) and its lines.
    struct TColumnBlock {
        std::size_t FirstLine, LastLine;
        std::int64_t FirstColumn, EndColumn;
    };
    TColumnBlock ColumnBlock() const;
    // The selected byte range of a line in normal and line mode: [begin, end), and whether
    // the line break after it is selected too.
    bool LineSelection(std::size_t line, std::size_t& begin, std::size_t& end,
                       bool& withBreak) const;
    // Paints the columns [left, endColumn) of a line in a row of the screen.
    void PaintRow(QPainter& painter, std::size_t line, const QRect& rowRect,
                  const std::vector<TTextPoint>& brackets, std::int64_t left,
                  std::int64_t endColumn);
    void PaintCaret(QPainter& painter);
    // Appends a part of a line as the user sees it: without the hidden escape sequences.
    void AppendShown(std::string& to, std::string_view part) const;
    /// The break above a row that starts a group of lines (TLineSource::StartsGroup).
    void PaintGroupBreak(QPainter& painter, const QRect& rowRect);
    /// Shows the caret and starts its blinking anew, as after a move.
    void RestartCaretBlink();
    /// Offers the selection the user made as the X11 PRIMARY selection (middle-click paste),
    /// once the gesture that made it is over and when it is not too large to copy.
    void OfferPrimarySelection();
    void PaintTextMargin(QPainter& painter, const QRect& clip);

    TheTextDrawer FDrawer;
    std::unique_ptr<TEditorLines> FLines;
    TLineSource* FSource = nullptr; // FLines or a source given to ShowSource
    std::int64_t FTopLine = 0;      // 0-based
    std::int64_t FTopRow = 0;       // row of FTopLine at the top (word wrap)
    bool FWordWrap = false;
    bool FSyncingScrollBar = false;            // the view sets the bar: not a move by the user
    int FWheelRest = 0;                        // wheel angle not yet turned into lines
    std::int64_t FHighlightedLine = -1;        // 0-based
    mutable std::int64_t FShownMaxColumns = 0; // what the horizontal bar was set up for
    TTextPoint FCaret;
    std::int64_t FCaretColumn = 0; // wanted column, kept over vertical moves
    TTextPoint FAnchor;
    std::int64_t FAnchorColumn = 0;
    bool FSelActive = false;
    bool FCaretOn = true;
    QBasicTimer FCaretBlink;
    QList<QKeySequence> FKeysLeftToWindow;
    bool FPrimaryPending = false; // the user changed the selection since it was last offered
    TSelectionMode FSelectionMode = TSelectionMode::smNormal;
    TSelectionMode FActiveMode = TSelectionMode::smNormal;
    bool FOverwrite = false;
    bool FMouseSelecting = false;
    TSelectionMode FMouseMode = TSelectionMode::smNormal;
    // Since the last double click, and where it was: a click soon after there is a triple.
    QElapsedTimer FTripleClickTimer;
    QPoint FDoubleClickAt;
    // The places of the rows on screen, laid out once for a top, a text and a width: the
    // gutter's parts ask for each row, and with word wrap a walk from the top for each costs
    // rows times rows.
    struct TScreenRowsKey {
        TRowPlace Top;
        std::uint64_t TextVersion = 0;
        std::int64_t Width = 0;
        int Rows = 0;
        bool Wrap = false;
        bool EscapesHidden = false;
        bool operator==(const TScreenRowsKey&) const = default;
    };
    mutable TScreenRowsKey FScreenRowsKey;
    mutable std::vector<TRowPlace> FScreenRows;
    // MaxTopPlace, for the key it was found for (Top unused): the scroll bar asks for it
    // several times per change, and with word wrap each walks a screen of lines.
    mutable TScreenRowsKey FMaxTopKey;
    mutable TRowPlace FMaxTop;
    // The key of the text, width and height the rows are laid out for, with a top.
    TScreenRowsKey LayoutKey(TRowPlace top) const;
    std::uint64_t FTextVersion = 0; // counts changes of the text, for the caches below
    mutable std::uint64_t FBracketVersion = ~std::uint64_t(0);
    mutable TTextPoint FBracketCaret;
    mutable std::vector<TTextPoint> FBracketCache;
    std::array<std::optional<TTextPoint>, MarkerCount> FMarkers;
    std::string FMarkupWord;
    TMatchMarker FMatchMarker;
    TLineStyler FLineStyler;
    bool FEscapesHidden = false;
    TGutterArea* FGutterArea = nullptr;
    TGutterArea* FRightGutterArea = nullptr;
    // Gutters last, so that their parts go (and unhook from the buffer) before the rest.
    std::unique_ptr<TEditorGutter> FGutter;
    std::unique_ptr<TEditorGutter> FRightGutter;
};
