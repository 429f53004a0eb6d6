#pragma once

#include "text/ULineStyle.h"

#include "doc/UViewRow.h"

#include "text/ULineList.h"
#include "ui/UMemoInk.h"
#include "ui/editor/UTextNavigation.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPoint>
#include <QTextLayout>
#include <QTimer>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// The wrapping memo of the main window: read-only, both scroll bars, the window's default
/// font. Lines longer than DisplayCap characters are shown cut, ending in a marker that
/// says how many characters were left out, so the memo stays responsive; the editor view
/// shows such lines whole.
///
/// Lines are 0-based lines of the memo; positions are the document's, in UTF-16 characters.
/// Several lines share one block of the document, parted by line separators (U+2028), which
/// show and copy as line ends: a block of its own per line costs the document several times
/// the text of a short line. So blocks are not lines: go by LineAt and LineStart.
class TMemoView : public QPlainTextEdit {
    Q_OBJECT
public:
    /// Characters of one line shown at most.
    static constexpr std::size_t DisplayCap = 65536;
    /// A block of the document holds at most this many lines, and more than one line only
    /// while its text stays within GroupCharacters: a block is laid out whole when any of it
    /// is painted.
    static constexpr std::size_t GroupLines = 64;
    static constexpr std::size_t GroupCharacters = 8192;

    explicit TMemoView(QWidget* parent = nullptr);

    /// The memo's lines as the target of a window load: one replacement or one append each.
    TLineList& Lines() { return FLines; }
    const TLineList& Lines() const { return FLines; }
    /// Replaces the whole text (UTF-8) by the lines of text, split by the line rule.
    void SetText(const std::string& text);
    void SetWordWrap(bool wrap);
    /// Makes the line on the 0-based row the first one shown, as far as the scroll range
    /// allows.
    void SetTopRow(TViewRow row);
    /// The line at the top of the view; 0 when the memo is empty.
    std::size_t TopLine() const;

    /// The line that holds the position (a position past a line's end belongs to that line).
    std::size_t LineAt(int position) const;
    /// Position of the line's first character; the end of the text past the last line.
    int LineStart(std::size_t line) const;
    /// The line as shown, without its line end; empty past the last line.
    QString LineText(std::size_t line) const;
    /// Selects the whole line, its line end left out.
    void SelectLine(std::size_t line);

    /// The line as shown: the whole line, or its head and the marker, DisplayCap characters
    /// in all (CutLongLine).
    static QString DisplayLine(std::string_view utf8Line);

    /// Marks the matches of a search on the lines on screen, as the editor view does; an
    /// empty function marks none.
    void SetMatchMarker(TMatchMarker marker);
    /// Styles the lines on screen as the editor view does (text colour, background, bold,
    /// underline, under the matches' marks); an empty function styles none. The styler is
    /// given each line as it came (its escape sequences in it, should they be hidden).
    void SetLineStyler(TLineStyler styler);
    /// Whether the memo shows its lines without their terminal escape sequences: its text, its
    /// caret, selection, copy and LineText are then those of the lines so shown, the styler
    /// gives their colours. Else the sequences' bytes are in the text. A change lays every
    /// line out again, when any holds an ESC.
    void SetEscapesHidden(bool hidden);
    bool EscapesHidden() const { return FEscapesHidden; }
    /// The document ranges marked now (positions, in characters), for a look from outside.
    std::vector<std::pair<int, int>> MarkedRanges() const;
    /// The document ranges drawn now in that text colour by the styles (positions, in
    /// characters); the stretches between a styled line's spans are in the memo's own.
    std::vector<std::pair<int, int>> StyledRanges(const QColor& fore) const;

    /// Number of the lines in the selection that are shown cut.
    std::size_t CutLinesSelected() const;
    /// Copies the selection to the clipboard, as copy(), and tells when it holds cut lines.
    void CopySelection();

signals:
    /// The text copied to the clipboard holds `lines` lines cut at DisplayCap characters.
    void CopiedCutLines(std::size_t lines);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// A cursor that selects the line, its line end left out; at the start of the text past
    /// the last line.
    QTextCursor LineCursor(std::size_t line) const;
    /// Drops the text and everything known of its lines.
    void ClearLines();
    /// Marks the matches on the lines on screen, when they are other lines than last time.
    void MarkMatchesOnScreen();
    /// Makes the marks and styles anew at the next look.
    void ForgetMarks();
    /// Styles the lines [first, end), and no others.
    void StyleLines(std::size_t first, std::size_t end);
    /// A line as shown, with the places of its characters by bytes of its UTF-8.
    struct TShownLine {
        TShownLine(const TMemoView& memo, std::size_t line);
        std::string_view Bytes() const {
            return {Utf8.constData(), static_cast<std::size_t>(Utf8.size())};
        }
        /// Characters before byte offset `bytes` (at most the line's length).
        int Characters(std::size_t bytes) const;
        QString Text;
        QByteArray Utf8;
        int Start; ///< the document position of its first character

    private:
        std::vector<int> FCharactersAt;
    };
    /// Gives the blocks of those numbers these formats, and the blocks styled before none.
    void SetBlockStyles(const std::map<int, QList<QTextLayout::FormatRange>>& styles);
    /// A background over a whole line, all the rows it wraps to: positions [From, To).
    struct TRowBack {
        int From;
        int To;
        QColor Colour;
        bool operator==(const TRowBack&) const = default;
    };
    /// The ink runs of the blocks on screen that meet area, laid out for this paint.
    std::vector<TInkedRows> InkedRowsOnScreen(const QRect& area) const;
    /// Fills the backgrounds of whole lines on screen, under the text.
    void PaintRowBacks(QPainter& painter, const QRect& area) const;
    /// Adds the lines at the end of the text, in one insertion.
    void AppendShown(const std::vector<std::string_view>& lines);
    /// The line as it came, when it holds an ESC and the sequences are hidden; else null.
    const std::string* LineWithEscapes(std::size_t line) const;
    /// Notes the lines shown cut among lines given to the memo, the first of them at the
    /// 0-based line `first`.
    void NoteCutLines(const std::vector<std::string_view>& lines, std::size_t first);

    class TMemoLines : public TLineList {
    public:
        explicit TMemoLines(TMemoView& memo) : FMemo(memo) {}
        void Clear() override;
        void AppendLines(std::vector<std::string>&& lines) override;
        std::size_t Count() const override { return FMemo.FLineStarts.size(); }
        std::size_t MaxLineCharacters() const override { return DisplayCap; }

    private:
        TMemoView& FMemo;
    };

    TMemoLines FLines{*this};
    // 0-based numbers of the lines shown cut, in order.
    std::vector<std::size_t> FCutLines;
    // Position of each line's first character, by 0-based line.
    std::vector<int> FLineStarts;
    // Lines and characters of the last block, which the next lines may join.
    std::size_t FLinesInBlock = 0;
    std::size_t FCharactersInBlock = 0;
    // When and where the last double click was: a press soon after at the same place is a
    // triple click, which selects a line (the document's own would select a block).
    QElapsedTimer FSinceDoubleClick;
    QPoint FDoubleClickPos;
    TMatchMarker FMatchMarker;
    TLineStyler FLineStyler;
    bool FEscapesHidden = false;
    // The backgrounds of whole lines among the lines styled.
    std::vector<TRowBack> FRowBacks;
    // The colours of the text of the lines styled, in document positions, ascending: every
    // character of a line with spans, which its block lays out unseen.
    std::vector<TInkRun> FInkRuns;
    // Numbers of the blocks given formats of the styles.
    std::vector<int> FStyledBlocks;
    // While the sequences are hidden, the lines that hold an ESC as they came, by 0-based line
    // in ascending order: what their colours are read from, and what they show again when the
    // sequences are shown.
    std::vector<std::pair<std::size_t, std::string>> FEscapedLines;
    QTimer* FMarkTimer = nullptr;
    // The lines marked last, [first, end); empty when the marks are to be made anew.
    std::size_t FMarkedFirst = 0;
    std::size_t FMarkedEnd = 0;
    // The lines styled last, [first, end): those of the blocks on screen.
    std::size_t FStyledFirst = 0;
    std::size_t FStyledEnd = 0;
};
