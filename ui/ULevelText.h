#pragma once

#include "text/ULineLevel.h"

#include <QString>

/// A level's name as the window writes it ("ERROR"; empty for None).
inline QString LevelText(TLineLevel level) {
    const std::string_view name = LineLevelName(level);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}
