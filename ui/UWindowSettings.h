#pragma once

#include <QRect>
#include <QString>

#include <optional>

/// What the main window remembers between runs, in section "Window" of the settings file:
/// the load type and buffer size (by their texts in the lists), word wrap, following, the
/// window's place and size, the height of the results pane the user chose, and the folder of
/// the last file opened. A value that is missing
/// or cannot be read is left unset, and the window keeps its own default for it.
struct TWindowSettings {
    static constexpr const char* Section = "Window";

    std::optional<QString> LoadType;   ///< an item text of cbbLoadType
    std::optional<QString> BufferSize; ///< an item text of cbbBufferSize
    std::optional<bool> WordWrap;
    std::optional<bool> Follow;
    std::optional<QRect> Geometry; ///< the normal (not maximised) frame, in screen pixels
    std::optional<bool> Maximized;
    std::optional<int> ResultsHeight;  ///< pixels, above 0
    std::optional<QString> LastFolder; ///< full path

    bool operator==(const TWindowSettings&) const = default;

    /// Reads the section. A settings file that cannot be read gives no values (and is logged):
    /// the window then starts with its defaults.
    static TWindowSettings Read();
    /// Writes the values that are set and differ from what the file holds; other keys and
    /// sections stay byte for byte. Raises ESettingsError as WriteConfValue does.
    void Write() const;

    /// The texts the values take in the file, and back; a text that is not one of them gives
    /// nothing.
    static QString BoolText(bool value);
    static std::optional<bool> ParseBool(const QString& text);
    static QString RectText(const QRect& rect);
    static std::optional<QRect> ParseRect(const QString& text);
};
