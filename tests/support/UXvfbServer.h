#pragma once

#include <string>
#include <sys/types.h>

/// An Xvfb server started with -displayfd, so parallel test programs never race for a display
/// number, and with -noreset, so a client never meets the reset after another's last leave.
/// Stopped with the object.
class TXvfbServer {
public:
    /// Starts the server with one screen of the given size in pixels; raises on failure.
    TXvfbServer(int width, int height);
    ~TXvfbServer();
    TXvfbServer(const TXvfbServer&) = delete;
    TXvfbServer& operator=(const TXvfbServer&) = delete;
    /// ":N", the value for DISPLAY.
    const std::string& Display() const { return FDisplay; }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};
