/*
 * Hands each line to the attached appenders under one lock, held while they run, so a slow
 * appender holds up the other threads logging here.
 */
#include "diag/ULogger.h"

void TLogger::AddAppender(TLogAppender* appender) {
    const std::lock_guard lock(FMutex);
    FAppenders.push_back(appender);
}

void TLogger::RemoveAppender(TLogAppender* appender) {
    const std::lock_guard lock(FMutex);
    std::erase(FAppenders, appender);
}

void TLogger::Log(TLogLevel level, const std::string& text) {
    const std::lock_guard lock(FMutex);
    // An appender added while the line is delivered does not receive it.
    const std::size_t count = FAppenders.size();
    for (std::size_t i = 0; i < count; ++i) {
        TLogAppender* appender = FAppenders[i];
        // Compared as numbers: a level of 7 passes each minimum from 0 to 4.
        if (static_cast<unsigned>(level) < static_cast<unsigned>(appender->Level()))
            continue;
        std::string line(LogLevelTag(level));
        line += text;
        appender->Append(line);
    }
}
