#pragma once

#include <Qt>

#include <span>
#include <string_view>

/// Commands of the editor view. The names are those of the keystroke table; the editing
/// commands exist so that their keys are taken by the view, which does not carry them out.
// clang-format off
enum class TEditorCommand {
    ecNone,
    // caret moves and their selecting twins
    ecUp, ecDown, ecLeft, ecRight, ecPageUp, ecPageDown, ecLineStart, ecLineEnd,
    ecSelUp, ecSelDown, ecSelLeft, ecSelRight, ecSelPageUp, ecSelPageDown, ecSelLineStart,
    ecSelLineEnd,
    ecScrollUp, ecScrollDown,
    ecWordLeft, ecWordRight, ecSelWordLeft, ecSelWordRight,
    ecPageTop, ecPageBottom, ecSelPageTop, ecSelPageBottom,
    ecEditorTop, ecEditorBottom, ecSelEditorTop, ecSelEditorBottom,
    // column selection
    ecColSelUp, ecColSelDown, ecColSelLeft, ecColSelRight, ecColSelPageUp, ecColSelPageDown,
    ecColSelLineStart, ecColSelLineEnd, ecColSelPageTop, ecColSelPageBottom, ecColSelEditorTop,
    ecColSelEditorBottom,
    ecCopy, ecSelectAll,
    ecGotoMarker0, ecGotoMarker1, ecGotoMarker2, ecGotoMarker3, ecGotoMarker4,
    ecGotoMarker5, ecGotoMarker6, ecGotoMarker7, ecGotoMarker8, ecGotoMarker9,
    ecSetMarker0, ecSetMarker1, ecSetMarker2, ecSetMarker3, ecSetMarker4,
    ecSetMarker5, ecSetMarker6, ecSetMarker7, ecSetMarker8, ecSetMarker9,
    ecNormalSelect, ecColumnSelect, ecLineSelect,
    ecMatchBracket,
    EcToggleMarkupWord,
    // folding: a plain-text view has no folds, so these do nothing
    EcFoldLevel1, EcFoldLevel2, EcFoldLevel3, EcFoldLevel4, EcFoldLevel5,
    EcFoldLevel6, EcFoldLevel7, EcFoldLevel8, EcFoldLevel9, EcFoldLevel0,
    EcFoldCurrent, EcUnFoldCurrent,
    ecToggleMode,
    // editing: taken by the read-only view and not carried out
    ecPaste, ecCut, ecDeleteChar, ecDeleteLastChar, ecDeleteLastWord, ecUndo, ecRedo,
    ecLineBreak, ecInsertLine, ecDeleteWord, ecDeleteLine, ecDeleteEOL, ecBlockIndent,
    ecBlockUnindent, ecTab, ecShiftTab,
};
// clang-format on

/// One entry of the keystroke table: a key (a Qt::Key code) with exactly these modifiers.
struct TKeyStroke {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    TEditorCommand Command;
};

/// The view's keystroke table, in the order of its groups.
std::span<const TKeyStroke> EditorKeyStrokes();

/// The command for a key event's key and modifiers, or ecNone. The keypad flag is ignored;
/// Backtab counts as Shift+Tab and Enter as Return, and with Shift held the shifted digit
/// symbols (and "_") of a US keyboard count as their keys, so Ctrl+Shift+1 works as typed.
TEditorCommand FindEditorCommand(int key, Qt::KeyboardModifiers modifiers);

/// The command's name as in the table ("ecSelUp").
std::string_view EditorCommandName(TEditorCommand command);

/// True for the commands that would change the text.
bool IsEditingCommand(TEditorCommand command);
