#pragma once

#include <QDateTime>
#include <functional>

/// The local date and time. Code that depends on the day or the year takes one of these, so
/// tests can set the clock to any moment.
using TLocalClock = std::function<QDateTime()>;

/// The system's local date and time.
inline QDateTime SystemLocalNow() {
    return QDateTime::currentDateTime();
}
