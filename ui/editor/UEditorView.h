#pragma once

#include "ui/editor/UEditorCommands.h"
#include "ui/editor/UEditorLines.h"
#include "ui/editor/UGutter.h"
#include "ui/editor/UTextDrawer.h"
#include "ui/editor/UTextSearch.h"

#include <QAbstractScrollArea>
#include <QString>

#include <array>
#include <cstdint>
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
/// of many MiB scrolls as fast as a short one. The text is kept as UTF-8 (TEditorLines) and
/// decoded only where shown.
///
/// Numbers: "lines" in the public interface are 1-based (TopLine, CaretY, the gutter's text
/// lines); TTextPoint and columns are 0-based. The text is never changed by the user.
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
    /// Replaces the whole text by a UTF-8 text split at CR, LF and CR LF.
    void SetText(std::string_view utf8);
    /// Puts another buffer in the place of the current one and returns the old one, after
    /// its buffer-replaced handlers have run.
    std::unique_ptr<TEditorLines> ReplaceBuffer(std::unique_ptr<TEditorLines> buffer);
    /// Number of lines of the text.
    int LineCount() const { return static_cast<int>(FLines->Count()); }

    // --- scrolling --------------------------------------------------------------------
    /// 1-based number of the first line on screen.
    int TopLine() const;
    /// Scrolls so that the line is the first on screen, as far as the text allows.
    void SetTopLine(int line);
    /// 0-based column at the left edge of the text area.
    std::int64_t LeftColumn() const;
    void SetLeftColumn(std::int64_t column);
    /// Number of rows that fit wholly on screen (at least 1).
    int LinesInWindow() const;
    /// Number of columns that fit wholly on screen (at least 1).
    int CharsInWindow() const;

    // --- what the gutter needs of the editor -----------------------------------------
    int LineHeight() const { return FDrawer.LineHeight(); }
    int CharWidth() const { return FDrawer.CharWidth(); }
    /// 1-based line of the caret.
    int CaretY() const { return static_cast<int>(FCaret.Line) + 1; }
    QColor FontColor() const;
    /// The 1-based text line shown on a 0-based screen line, or -1 when none is.
    int ScreenLineToTextLine(int screenLine) const;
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
    QString SelText() const;
    void SelectAll();
    void CopyToClipboard();

    // --- markers, brackets, word markup --------------------------------------------
    static constexpr int MarkerCount = 10;
    /// Where marker n (0..9) is, if set.
    std::optional<TTextPoint> Marker(int n) const;
    /// Brackets to draw bold: those before and after the caret that have a match, and their
    /// matches.
    std::vector<TTextPoint> HighlightedBrackets() const;
    /// The word that Alt+M marked (every whole-word occurrence is drawn marked); empty if none.
    const std::string& MarkupWord() const { return FMarkupWord; }

    /// Carries out a command of the keystroke table.
    void ExecuteCommand(TEditorCommand command);

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct TMove {
        TTextPoint To;
        std::int64_t Column; // wanted column of the caret afterwards
    };

    void AttachBuffer();
    void LinesChanged();
    void UpdateScrollBars();
    void Repaint();
    void EnsureCaretVisible();
    TTextPoint ClampPoint(TTextPoint at) const;
    TMove VerticalMove(std::int64_t lines) const;
    TMove HorizontalMove(bool right, bool byWord) const;
    TMove ColumnStep(bool right) const;
    TMove LineEdge(std::size_t line, bool end) const;
    void MoveCaret(const TMove& move, bool select, TSelectionMode mode);
    void ScrollBy(int lines);
    void GotoMarker(int n);
    void ToggleMarker(int n);
    void MatchBracket();
    void ToggleMarkupWord();
    TMove PointAt(const QPoint& pos) const;
    int TextLeft() const;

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
    void PaintRow(QPainter& painter, std::size_t line, const QRect& rowRect,
                  const std::vector<TTextPoint>& brackets);
    void PaintCaret(QPainter& painter);

    TheTextDrawer FDrawer;
    std::unique_ptr<TEditorLines> FLines;
    TTextPoint FCaret;
    std::int64_t FCaretColumn = 0; // wanted column, kept over vertical moves
    TTextPoint FAnchor;
    std::int64_t FAnchorColumn = 0;
    bool FSelActive = false;
    TSelectionMode FSelectionMode = TSelectionMode::smNormal;
    TSelectionMode FActiveMode = TSelectionMode::smNormal;
    bool FOverwrite = false;
    bool FMouseSelecting = false;
    TSelectionMode FMouseMode = TSelectionMode::smNormal;
    std::uint64_t FTextVersion = 0; // counts changes of the text, for the caches below
    mutable std::uint64_t FBracketVersion = ~std::uint64_t(0);
    mutable TTextPoint FBracketCaret;
    mutable std::vector<TTextPoint> FBracketCache;
    std::array<std::optional<TTextPoint>, MarkerCount> FMarkers;
    std::string FMarkupWord;
    TGutterArea* FGutterArea = nullptr;
    TGutterArea* FRightGutterArea = nullptr;
    // Gutters last, so that their parts go (and unhook from the buffer) before the rest.
    std::unique_ptr<TEditorGutter> FGutter;
    std::unique_ptr<TEditorGutter> FRightGutter;
};
