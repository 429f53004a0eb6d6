#pragma once

#include "diag/ULogAppender.h"

/// Appends one line per call to a text file: "[" timestamp "] " logger line CR LF.
/// Opens and closes the file on every call and buffers nothing. Creates the file's folder
/// (and its parents) when it is missing. A file that cannot be written raises
/// std::runtime_error naming the file. An empty file name writes nothing.
class TFileLogAppender : public TLogAppender {
public:
    explicit TFileLogAppender(std::string fileName);
    void Append(const std::string& line) override;
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
};

/// The per-user folder followed by "exception.log".
std::string GetExceptionLogFileName();
