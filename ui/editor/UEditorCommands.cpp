/*
 * Holds the editor view's fixed key bindings and turns a key event into a command.
 * FindEditorCommand first brings key and modifiers to the one form used in Table, then scans Table
 * for an entry that matches both exactly. EditorCommandName and IsEditingCommand rest on the order
 * of the enumerators instead: the first indexes Names by the command's value, the second tests a
 * range. The order of TEditorCommand in the header is therefore shared state, and a change to it
 * has to be made in Names as well. Everything here is constant data, so no call changes it.
 */
#include "ui/editor/UEditorCommands.h"

#include <array>
#include <utility>

namespace {

using C = TEditorCommand;
constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers Alt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers CtrlShift = Ctrl | Shift;
constexpr Qt::KeyboardModifiers AltShift = Alt | Shift;
constexpr Qt::KeyboardModifiers CtrlAltShift = Ctrl | Alt | Shift;

// One entry for each pair of key and modifiers. A command may have several entries, as ecCopy has
// Ctrl+C and Ctrl+Insert, but a pair that came twice would make its second entry unreachable,
// since the scan stops at the first match. Keys are written in their unshifted form, so
// Ctrl+Shift+1 stands here as Key_1 and not as Key_Exclam.
constexpr TKeyStroke Table[] = {
    {Qt::Key_Up, None, C::ecUp},
    {Qt::Key_Down, None, C::ecDown},
    {Qt::Key_Left, None, C::ecLeft},
    {Qt::Key_Right, None, C::ecRight},
    {Qt::Key_PageUp, None, C::ecPageUp},
    {Qt::Key_PageDown, None, C::ecPageDown},
    {Qt::Key_Home, None, C::ecLineStart},
    {Qt::Key_End, None, C::ecLineEnd},

    {Qt::Key_Up, Shift, C::ecSelUp},
    {Qt::Key_Down, Shift, C::ecSelDown},
    {Qt::Key_Left, Shift, C::ecSelLeft},
    {Qt::Key_Right, Shift, C::ecSelRight},
    {Qt::Key_PageUp, Shift, C::ecSelPageUp},
    {Qt::Key_PageDown, Shift, C::ecSelPageDown},
    {Qt::Key_Home, Shift, C::ecSelLineStart},
    {Qt::Key_End, Shift, C::ecSelLineEnd},

    {Qt::Key_Up, Ctrl, C::ecScrollUp},
    {Qt::Key_Down, Ctrl, C::ecScrollDown},

    {Qt::Key_Left, Ctrl, C::ecWordLeft},
    {Qt::Key_Right, Ctrl, C::ecWordRight},
    {Qt::Key_Left, CtrlShift, C::ecSelWordLeft},
    {Qt::Key_Right, CtrlShift, C::ecSelWordRight},

    {Qt::Key_PageUp, Ctrl, C::ecPageTop},
    {Qt::Key_PageDown, Ctrl, C::ecPageBottom},
    {Qt::Key_PageUp, CtrlShift, C::ecSelPageTop},
    {Qt::Key_PageDown, CtrlShift, C::ecSelPageBottom},

    {Qt::Key_Home, Ctrl, C::ecEditorTop},
    {Qt::Key_End, Ctrl, C::ecEditorBottom},
    {Qt::Key_Home, CtrlShift, C::ecSelEditorTop},
    {Qt::Key_End, CtrlShift, C::ecSelEditorBottom},

    {Qt::Key_Up, AltShift, C::ecColSelUp},
    {Qt::Key_Down, AltShift, C::ecColSelDown},
    {Qt::Key_Left, AltShift, C::ecColSelLeft},
    {Qt::Key_Right, AltShift, C::ecColSelRight},
    {Qt::Key_PageUp, AltShift, C::ecColSelPageUp},
    {Qt::Key_PageDown, AltShift, C::ecColSelPageDown},
    {Qt::Key_Home, AltShift, C::ecColSelLineStart},
    {Qt::Key_End, AltShift, C::ecColSelLineEnd},

    {Qt::Key_PageUp, CtrlAltShift, C::ecColSelPageTop},
    {Qt::Key_PageDown, CtrlAltShift, C::ecColSelPageBottom},
    {Qt::Key_Home, CtrlAltShift, C::ecColSelEditorTop},
    {Qt::Key_End, CtrlAltShift, C::ecColSelEditorBottom},

    {Qt::Key_C, Ctrl, C::ecCopy},
    {Qt::Key_Insert, Ctrl, C::ecCopy},
    {Qt::Key_A, Ctrl, C::ecSelectAll},

    {Qt::Key_0, Ctrl, C::ecGotoMarker0},
    {Qt::Key_1, Ctrl, C::ecGotoMarker1},
    {Qt::Key_2, Ctrl, C::ecGotoMarker2},
    {Qt::Key_3, Ctrl, C::ecGotoMarker3},
    {Qt::Key_4, Ctrl, C::ecGotoMarker4},
    {Qt::Key_5, Ctrl, C::ecGotoMarker5},
    {Qt::Key_6, Ctrl, C::ecGotoMarker6},
    {Qt::Key_7, Ctrl, C::ecGotoMarker7},
    {Qt::Key_8, Ctrl, C::ecGotoMarker8},
    {Qt::Key_9, Ctrl, C::ecGotoMarker9},
    {Qt::Key_0, CtrlShift, C::ecSetMarker0},
    {Qt::Key_1, CtrlShift, C::ecSetMarker1},
    {Qt::Key_2, CtrlShift, C::ecSetMarker2},
    {Qt::Key_3, CtrlShift, C::ecSetMarker3},
    {Qt::Key_4, CtrlShift, C::ecSetMarker4},
    {Qt::Key_5, CtrlShift, C::ecSetMarker5},
    {Qt::Key_6, CtrlShift, C::ecSetMarker6},
    {Qt::Key_7, CtrlShift, C::ecSetMarker7},
    {Qt::Key_8, CtrlShift, C::ecSetMarker8},
    {Qt::Key_9, CtrlShift, C::ecSetMarker9},

    {Qt::Key_N, CtrlShift, C::ecNormalSelect},
    {Qt::Key_C, CtrlShift, C::ecColumnSelect},
    {Qt::Key_L, CtrlShift, C::ecLineSelect},
    {Qt::Key_B, CtrlShift, C::ecMatchBracket},
    {Qt::Key_M, Alt, C::EcToggleMarkupWord},

    {Qt::Key_1, AltShift, C::EcFoldLevel1},
    {Qt::Key_2, AltShift, C::EcFoldLevel2},
    {Qt::Key_3, AltShift, C::EcFoldLevel3},
    {Qt::Key_4, AltShift, C::EcFoldLevel4},
    {Qt::Key_5, AltShift, C::EcFoldLevel5},
    {Qt::Key_6, AltShift, C::EcFoldLevel6},
    {Qt::Key_7, AltShift, C::EcFoldLevel7},
    {Qt::Key_8, AltShift, C::EcFoldLevel8},
    {Qt::Key_9, AltShift, C::EcFoldLevel9},
    {Qt::Key_0, AltShift, C::EcFoldLevel0},
    {0x2D, AltShift, C::EcFoldCurrent},   // Qt::Key_Minus
    {0x2B, AltShift, C::EcUnFoldCurrent}, // Qt::Key_Plus

    {Qt::Key_Insert, None, C::ecToggleMode},

    {Qt::Key_Insert, Shift, C::ecPaste},
    {Qt::Key_V, Ctrl, C::ecPaste},
    {Qt::Key_Delete, Shift, C::ecCut},
    {Qt::Key_X, Ctrl, C::ecCut},
    {Qt::Key_Delete, None, C::ecDeleteChar},
    {Qt::Key_Backspace, None, C::ecDeleteLastChar},
    {Qt::Key_Backspace, Shift, C::ecDeleteLastChar},
    {Qt::Key_Backspace, Ctrl, C::ecDeleteLastWord},
    {Qt::Key_Backspace, Alt, C::ecUndo},
    {Qt::Key_Z, Ctrl, C::ecUndo},
    {Qt::Key_Backspace, AltShift, C::ecRedo},
    {Qt::Key_Z, CtrlShift, C::ecRedo},
    {Qt::Key_Return, None, C::ecLineBreak},
    {Qt::Key_N, Ctrl, C::ecInsertLine},
    // No Ctrl+T (delete word): the view changes no text, and the key is the window's Go to Time.
    {Qt::Key_Y, Ctrl, C::ecDeleteLine},
    {Qt::Key_Y, CtrlShift, C::ecDeleteEOL},
    {Qt::Key_I, CtrlShift, C::ecBlockIndent},
    {Qt::Key_U, CtrlShift, C::ecBlockUnindent},
    {Qt::Key_Tab, None, C::ecTab},
    {Qt::Key_Tab, Shift, C::ecShiftTab},
};

// clang-format off
constexpr std::array<const char*, static_cast<int>(C::ecShiftTab) + 1> Names = {
    "ecNone", "ecUp", "ecDown", "ecLeft", "ecRight", "ecPageUp", "ecPageDown", "ecLineStart",
    "ecLineEnd", "ecSelUp", "ecSelDown", "ecSelLeft", "ecSelRight", "ecSelPageUp",
    "ecSelPageDown", "ecSelLineStart", "ecSelLineEnd", "ecScrollUp", "ecScrollDown",
    "ecWordLeft", "ecWordRight", "ecSelWordLeft", "ecSelWordRight", "ecPageTop", "ecPageBottom",
    "ecSelPageTop", "ecSelPageBottom", "ecEditorTop", "ecEditorBottom", "ecSelEditorTop",
    "ecSelEditorBottom", "ecColSelUp", "ecColSelDown", "ecColSelLeft", "ecColSelRight",
    "ecColSelPageUp", "ecColSelPageDown", "ecColSelLineStart", "ecColSelLineEnd",
    "ecColSelPageTop", "ecColSelPageBottom", "ecColSelEditorTop", "ecColSelEditorBottom",
    "ecCopy", "ecSelectAll", "ecGotoMarker0", "ecGotoMarker1", "ecGotoMarker2",
    "ecGotoMarker3", "ecGotoMarker4", "ecGotoMarker5", "ecGotoMarker6", "ecGotoMarker7",
    "ecGotoMarker8", "ecGotoMarker9", "ecSetMarker0", "ecSetMarker1", "ecSetMarker2",
    "ecSetMarker3", "ecSetMarker4", "ecSetMarker5", "ecSetMarker6", "ecSetMarker7",
    "ecSetMarker8", "ecSetMarker9", "ecNormalSelect", "ecColumnSelect", "ecLineSelect",
    "ecMatchBracket", "EcToggleMarkupWord", "EcFoldLevel1", "EcFoldLevel2", "EcFoldLevel3",
    "EcFoldLevel4", "EcFoldLevel5", "EcFoldLevel6", "EcFoldLevel7", "EcFoldLevel8",
    "EcFoldLevel9", "EcFoldLevel0", "EcFoldCurrent", "EcUnFoldCurrent", "ecToggleMode",
    "ecPaste", "ecCut", "ecDeleteChar", "ecDeleteLastChar", "ecDeleteLastWord", "ecUndo",
    "ecRedo", "ecLineBreak", "ecInsertLine", "ecDeleteWord", "ecDeleteLine", "ecDeleteEOL",
    "ecBlockIndent", "ecBlockUnindent", "ecTab", "ecShiftTab",
};
// clang-format on

// What Shift turns the digit keys and the minus key into on a US keyboard, as Qt reports them.
constexpr std::pair<int, int> ShiftedKeys[] = {
    {Qt::Key_ParenRight, Qt::Key_0},
    {Qt::Key_Exclam, Qt::Key_1},
    {Qt::Key_At, Qt::Key_2},
    {Qt::Key_NumberSign, Qt::Key_3},
    {Qt::Key_Dollar, Qt::Key_4},
    {Qt::Key_Percent, Qt::Key_5},
    {Qt::Key_AsciiCircum, Qt::Key_6},
    {Qt::Key_Ampersand, Qt::Key_7},
    {Qt::Key_Asterisk, Qt::Key_8},
    {Qt::Key_ParenLeft, Qt::Key_9},
    {Qt::Key_Underscore, Qt::Key_Minus},
};

// Maps a shifted symbol back to its key by a linear search, and returns a code that is not in the
// list unchanged, so letters and arrows pass through. Plus has no entry because Table binds
// Key_Plus itself.
int UnshiftedKey(int key) {
    for (const auto& [shifted, plain] : ShiftedKeys)
        if (shifted == key)
            return plain;
    return key;
}

} // namespace

// The span points at a constant array of static lifetime, so callers may keep it.
std::span<const TKeyStroke> EditorKeyStrokes() {
    return Table;
}

// Brings the key to the form used in Table before the search: at most one of the three branches
// below applies, and the search then compares plain values.
TEditorCommand FindEditorCommand(int key, Qt::KeyboardModifiers modifiers) {
    // Drops the keypad flag, which would otherwise make the exact comparison fail for keypad
    // arrows. Meta is kept on purpose: no entry has it, so a key pressed with Meta finds no
    // command.
    modifiers &= Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Shift+Tab can arrive as Backtab, with or without the Shift flag; setting the flag here makes
    // both cases match the ecShiftTab entry.
    if (key == Qt::Key_Backtab) {
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
    } else if (key == Qt::Key_Enter) {
        key = Qt::Key_Return;
    } else if (modifiers & Qt::ShiftModifier) {
        // Only with Shift held: a layout that types "!" without Shift keeps Key_Exclam and is not
        // taken for the 1 key. For Ctrl+Shift+1 on a US keyboard, Key_Exclam becomes Key_1 and the
        // search ends at ecSetMarker1.
        key = UnshiftedKey(key);
    }
    // The modifiers must be equal, not merely included: Ctrl+Alt+C finds nothing although Ctrl+C
    // has an entry.
    for (const TKeyStroke& stroke : Table)
        if (stroke.Key == key && stroke.Modifiers == modifiers)
            return stroke.Command;
    return TEditorCommand::ecNone;
}

std::string_view EditorCommandName(TEditorCommand command) {
    // Names must list the commands in the order of the enum. Its size comes from ecShiftTab, the
    // last enumerator, so one name too many does not compile, but a name left out shifts those
    // after it and leaves a null pointer in the last place. The value must be a real enumerator,
    // as the index is not checked.
    return Names[static_cast<std::size_t>(command)];
}

bool IsEditingCommand(TEditorCommand command) {
    // Relies on the editing commands standing together at the end of the enum, from ecPaste to
    // ecShiftTab. ecToggleMode comes just before them and is not counted. A new editing command
    // has to go between these two ends.
    return command >= TEditorCommand::ecPaste && command <= TEditorCommand::ecShiftTab;
}
