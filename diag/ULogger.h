#pragma once

#include "diag/ULogAppender.h"

#include <mutex>
#include <string>
#include <vector>

/// A named logger: puts the level's tag in front of a text and hands the line to each appender
/// whose minimum level admits it, in the order the appenders were added. Does not own them.
/// An appender that raises stops the line there: earlier appenders already have it.
/// Any thread may log (readers and scans log from their workers): lines reach the appenders
/// one at a time, and an appender removed gets no line once RemoveAppender has returned.
class TLogger {
public:
    void AddAppender(TLogAppender* appender);
    /// Detaches the appender, so that its owner can destroy it without leaving the logger a
    /// dangling reference. An appender that is not attached is ignored.
    void RemoveAppender(TLogAppender* appender);
    void Log(TLogLevel level, const std::string& text);
    void Debug(const std::string& text) { Log(TLogLevel::Debug, text); }
    void Info(const std::string& text) { Log(TLogLevel::Info, text); }
    void Warn(const std::string& text) { Log(TLogLevel::Warn, text); }
    void Error(const std::string& text) { Log(TLogLevel::Error, text); }
    void Fatal(const std::string& text) { Log(TLogLevel::Fatal, text); }

private:
    // Recursive: an appender may log, or add an appender, while it is handed a line.
    std::recursive_mutex FMutex;
    std::vector<TLogAppender*> FAppenders;
};
