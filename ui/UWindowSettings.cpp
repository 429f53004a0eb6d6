/*
 * Turns each remembered window value into a text of one settings section and back. Reading checks
 * every text by itself, so a malformed value is left unset while the others still count. Writing
 * reads the section again first and compares value by value, so unchanged keys are not written.
 */
#include "ui/UWindowSettings.h"

#include "diag/ULog.h"
#include "service/USettingsStore.h"

#include <QStringList>

#include <exception>
#include <string>

namespace {

// Keys of section "Window".
constexpr const char* KeyLoadType = "LoadType";
constexpr const char* KeyBufferSize = "BufferSize";
constexpr const char* KeyWordWrap = "WordWrap";
constexpr const char* KeyFollow = "FollowFile";
constexpr const char* KeyGeometry = "Geometry";
constexpr const char* KeyMaximized = "Maximized";
constexpr const char* KeyLastFolder = "LastFolder";
constexpr const char* KeyResultsHeight = "ResultsHeight";

QString ReadValue(const char* key) {
    return QString::fromStdString(ReadConfValue(TWindowSettings::Section, key));
}

// Accepts 1 to 100000: "240" gives 240, while "0", "-5", "12px" and an empty text give nothing.
std::optional<int> PositiveNumber(const QString& text) {
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number <= 0 || number > 100000)
        return std::nullopt;
    return number;
}

// Makes an empty text an unset value, so that the window keeps its default instead of taking a
// blank one.
std::optional<QString> NonEmpty(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString TWindowSettings::BoolText(bool value) {
    return value ? "1" : "0";
}

std::optional<bool> TWindowSettings::ParseBool(const QString& text) {
    if (text == "1")
        return true;
    if (text == "0")
        return false;
    return std::nullopt;
}

QString TWindowSettings::RectText(const QRect& rect) {
    return QString("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Reverses RectText: "-8,20,800,600" gives x -8, y 20, width 800 and height 600. Spaces around a
// number are accepted, and x and y may be negative, since a screen can lie left of or above the
// main one.
std::optional<QRect> TWindowSettings::ParseRect(const QString& text) {
    const QStringList parts = text.split(',');
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // A size no window has: the text was not written by us.
    if (numbers[2] <= 0 || numbers[3] <= 0 || numbers[2] > 100000 || numbers[3] > 100000)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

TWindowSettings TWindowSettings::Read() {
    TWindowSettings settings;
    try {
        settings.LoadType = NonEmpty(ReadValue(KeyLoadType));
        settings.BufferSize = NonEmpty(ReadValue(KeyBufferSize));
        settings.WordWrap = ParseBool(ReadValue(KeyWordWrap));
        settings.Follow = ParseBool(ReadValue(KeyFollow));
        settings.Geometry = ParseRect(ReadValue(KeyGeometry));
        settings.Maximized = ParseBool(ReadValue(KeyMaximized));
        settings.ResultsHeight = PositiveNumber(ReadValue(KeyResultsHeight));
        settings.LastFolder = NonEmpty(ReadValue(KeyLastFolder));
    } catch (const std::exception& error) {
        TLog::Global().Error(std::string("Window settings not read: ") + error.what());
        // Values parsed before the exception are dropped as well, so a failed read never gives a
        // partial set.
        return {};
    }
    return settings;
}

// An unset value is skipped, so its key keeps the text it has. If Read fails, stored is empty and
// every set value counts as changed. An exception from one write skips the writes after it.
void TWindowSettings::Write() const {
    const TWindowSettings stored = Read();
    auto write = [](const char* key, const QString& text) {
        WriteConfValue(Section, key, text.toStdString());
    };
    // An unset stored value differs from any set one, so a missing or malformed key is written
    // too.
    if (LoadType && LoadType != stored.LoadType)
        write(KeyLoadType, *LoadType);
    if (BufferSize && BufferSize != stored.BufferSize)
        write(KeyBufferSize, *BufferSize);
    if (WordWrap && WordWrap != stored.WordWrap)
        write(KeyWordWrap, BoolText(*WordWrap));
    if (Follow && Follow != stored.Follow)
        write(KeyFollow, BoolText(*Follow));
    if (Geometry && Geometry != stored.Geometry)
        write(KeyGeometry, RectText(*Geometry));
    if (Maximized && Maximized != stored.Maximized)
        write(KeyMaximized, BoolText(*Maximized));
    if (ResultsHeight && ResultsHeight != stored.ResultsHeight)
        write(KeyResultsHeight, QString::number(*ResultsHeight));
    // A folder whose name holds a line break cannot stand in an INI line: not remembered.
    if (LastFolder && LastFolder != stored.LastFolder && !LastFolder->contains('\n') &&
        !LastFolder->contains('\r'))
        write(KeyLastFolder, *LastFolder);
}
