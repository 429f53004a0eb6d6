#pragma once

#include "text/ULineList.h"

#include <QPlainTextEdit>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// The wrapping memo of the main window: read-only, both scroll bars, the window's default
/// font. Lines longer than DisplayCap characters are shown cut, ending in a marker that
/// says how many characters were left out, so the memo stays responsive; the editor view
/// shows such lines whole.
class TMemoView : public QPlainTextEdit {
    Q_OBJECT
public:
    /// Characters of one line shown at most.
    static constexpr std::size_t DisplayCap = 65536;

    explicit TMemoView(QWidget* parent = nullptr);

    /// The memo's lines as the target of a window load: one replacement or one append each.
    TLineList& Lines() { return FLines; }
    /// Replaces the whole text (UTF-8) by the lines of text, split by the line rule.
    void SetText(const std::string& text);
    void SetWordWrap(bool wrap);
    /// Makes the 0-based line the first one shown, as far as the scroll range allows.
    void SetTopLine(std::size_t line);

    /// The line as shown: the whole line, or its head and the marker, DisplayCap characters
    /// in all (CutLongLine).
    static QString DisplayLine(std::string_view utf8Line);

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

private:
    /// Notes the lines shown cut among lines given to the memo, the first of them at the
    /// 0-based line `first`.
    void NoteCutLines(const std::vector<std::string_view>& lines, std::size_t first);

    class TMemoLines : public TLineList {
    public:
        explicit TMemoLines(TMemoView& memo) : FMemo(memo) {}
        void Clear() override;
        void AppendLines(std::vector<std::string>&& lines) override;
        std::size_t Count() const override { return FCount; }
        std::size_t MaxLineCharacters() const override { return DisplayCap; }

    private:
        friend class TMemoView;
        TMemoView& FMemo;
        std::size_t FCount = 0;
    };

    TMemoLines FLines{*this};
    // 0-based numbers of the lines shown cut, in order.
    std::vector<std::size_t> FCutLines;
};
