#pragma once

// Timing of the window benchmarks: wall time from a start, and the event loop run until a
// condition holds. For programs built with Qt Widgets.

#include <QApplication>

#include <chrono>
#include <functional>

using TClock = std::chrono::steady_clock;

/// Wall time since start, in milliseconds.
inline double Milliseconds(TClock::time_point start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

/// Runs the event loop until done() holds, looking at it at least every 5 ms.
inline void RunUntil(const std::function<bool()>& done) {
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}
