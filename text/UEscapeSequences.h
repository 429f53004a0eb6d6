#pragma once

#include "text/ULineStyle.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Terminal escape sequences in a line of text, as programs write them to colour their output:
// SGR sequences (ESC [ ... m) give colours and weights, every other sequence is hidden.
//
// Offsets and lengths are 0-based bytes of the line (UTF-8 or any 8-bit text, no line end).
// Each sequence lies within one line: a line's colours start reset at its first byte, as a
// pager that shows colours does line by line, and a sequence the line end cuts ends there.
// Work is linear in the bytes looked at, whatever the parameters (a parameter list of any
// length is read once, numbers saturate), and nothing is allocated per parameter.

class TLiteralFinder;

inline constexpr char EscapeByte = '\x1b';

/// Bytes of the escape sequence that starts at pos: ESC [ parameters, intermediates and a
/// final byte (CSI, SGR among them); ESC ] to BEL or ESC \ (OSC), and ESC P, X, ^, _ to
/// ESC \ (strings); ESC, intermediates and one final byte (ESC ( B, ESC 7). A sequence cut by
/// the line's end (or a CR or LF, when text holds many lines), or by a byte that cannot stand
/// in it, ends there. 0 when text[pos] is no
/// ESC, or ESC is followed by a byte that starts no sequence (the ESC is then shown as a
/// control character).
std::size_t EscapeSequenceLength(std::string_view text, std::size_t pos);

/// Whether text holds an ESC byte at all: a line without one has nothing to hide.
bool HoldsEscape(std::string_view text);

/// The text without its escape sequences: what a user sees of it.
std::string StripEscapeSequences(std::string_view text);

/// The line as shown: the line itself when it holds no ESC, else the line without its escape
/// sequences, written to room (which the view returned points into until room changes).
std::string_view ShownText(std::string_view line, std::string& room);

/// Copies text of many lines (CR, LF, CR LF ends) to out, which has room for text.size()
/// bytes, without the escape sequences of each line, and returns the bytes written: the line
/// ends stay, so the n-th line of out is the n-th line of text (an LF after a CR and a line of
/// sequences only is written as a CR, which a CR LF pair would otherwise make one end).
std::size_t CopyLinesWithoutEscapes(std::string_view text, char* out);

/// For a search of the text shown whose every match holds needle (no ESC, CR or LF in it, not
/// empty): copies text of many lines (CR, LF, CR LF ends) to out, which has room for
/// text.size() bytes, line by line, each line end written as one LF, and returns the bytes
/// written. A line whose text shown may hold the needle is written without its escape
/// sequences; every other line is written empty, and its bytes are not looked at but by the
/// search for the needle: the n-th line of out is still the n-th line of text. A line may
/// hold it when its bytes hold the needle, or when bytes that begin the needle (not all of
/// it) stand just before an ESC: a sequence may split it there.
std::size_t CopyLinesThatMayHold(std::string_view text, const TLiteralFinder& needle, char* out);

/// Offsets between a line and the line without its escape sequences: the offset in the text
/// shown of a byte of the line (a hidden byte counts as the next one shown), and the byte of
/// the line where an offset of the text shown falls (after any sequence before it; the
/// line's size past the end).
std::size_t ShownOffsetOf(std::string_view line, std::size_t byte);
/// ShownOffsetOf of every byte offset of the line, [0, line.size()], in one walk of the line.
std::vector<std::size_t> ShownOffsets(std::string_view line);
std::size_t LineOffsetOf(std::string_view line, std::size_t shown);
/// LineOffsetOf for many offsets in ascending order, in one walk of the line.
class TShownToLine {
public:
    explicit TShownToLine(std::string_view line) : FLine(line) {}
    std::size_t operator()(std::size_t shown);

private:
    std::string_view FLine;
    std::size_t FPos = 0;   // byte of the line
    std::size_t FCount = 0; // bytes shown before FPos
};

/// Adds the colours that the line's SGR sequences give: 0 resets, 1 bold, 2 dim, 4 underline,
/// 22 and 24 undo them, 7 and 27 swap text colour and background and back, 30–37 and 90–97
/// text colours of the 16-colour palette, 40–47 and 100–107 backgrounds, 38 and 48 with 5;N
/// (the 256-colour palette) or 2;R;G;B (24-bit, also written with colons), 39 and 49 the
/// defaults. Unknown codes are passed over.
void StyleEscapes(std::string_view line, TLineStyle& style);

/// The colour of entry n (0–255) of the terminal's 256-colour palette: 16 basic colours,
/// a 6×6×6 cube, 24 greys.
TRgb PaletteColour(int n);
