#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// How a line of text is coloured when painted: spans of its bytes with a text colour, a
// background and a weight, laid over each other in layers. Plain C++, so that the engines
// that find the styles (terminal colours, highlight rules) need no GUI.
//
// Offsets are 0-based bytes of the line's UTF-8 text, ranges half-open [Begin, End).

/// A colour as 0xRRGGBB.
using TRgb = std::uint32_t;

inline constexpr TRgb Rgb(int red, int green, int blue) {
    return (static_cast<TRgb>(red & 0xFF) << 16) | (static_cast<TRgb>(green & 0xFF) << 8) |
           static_cast<TRgb>(blue & 0xFF);
}
inline constexpr int RedOf(TRgb c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
inline constexpr int GreenOf(TRgb c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
inline constexpr int BlueOf(TRgb c) {
    return static_cast<int>(c & 0xFF);
}

/// What a span sets. A colour left unset is the view's own (its text colour, its background);
/// a flag that is false leaves the text as a layer below made it.
struct TTextStyle {
    std::optional<TRgb> Fore;
    std::optional<TRgb> Back;
    bool Bold = false;
    bool Underline = false;
    bool Dim = false; ///< drawn halfway between the text colour and the background

    bool IsPlain() const { return !Fore && !Back && !Bold && !Underline && !Dim; }
    /// This style with another laid over it: the other's colours where it sets them, and the
    /// flags of both.
    TTextStyle Under(const TTextStyle& over) const;
    bool operator==(const TTextStyle&) const = default;
};

/// A run of bytes of a line and its style.
struct TStyleSpan {
    std::size_t Begin = 0;
    std::size_t End = 0;
    TTextStyle Style;
    bool operator==(const TStyleSpan&) const = default;
};

/// The styles of one line: layers added in order, each painted over the ones before it, and
/// a background for the whole row (past the text's end too) when a layer colours the line.
class TLineStyle {
public:
    void Clear();
    bool Empty() const { return FLayers.empty() && !RowBack; }

    /// Lays a span over what was added before; an empty or plain span adds nothing.
    void Add(std::size_t begin, std::size_t end, const TTextStyle& style);
    const std::vector<TStyleSpan>& Layers() const { return FLayers; }

    /// The layers merged: disjoint spans in ascending order, each with the style its bytes
    /// get from all the layers over them, neighbours of the same style joined, and bytes no
    /// layer styles left out. Work grows with the layers times the spans they cross.
    std::vector<TStyleSpan> Flatten() const;

    /// The background of the whole row, under every span; unset: the view's.
    std::optional<TRgb> RowBack;

private:
    std::vector<TStyleSpan> FLayers;
};

/// Finds the styles of a line of text (UTF-8 without its terminator; a long line may be given
/// in part, with offsets of that part) and adds them to style, which comes empty.
using TLineStyler = std::function<void(std::string_view text, TLineStyle& style)>;
