#pragma once

#include "diag/ULogAppender.h"

#include <cstdint>
#include <mutex>
#include <vector>

/// Keeps time-stamped lines in memory ("yyyy-mm-dd hh:mm:ss:zzz" TAB logger line).
/// The cap (in bytes of the UTF-8 text, CR LF included) is checked on every 1,001st append
/// only; between checks the text may exceed it. A cap of 0 means no cap.
/// Lines come from any thread while the window's thread reads the text (for a report).
class TMemoryLogAppender : public TLogAppender {
public:
    void Append(const std::string& line) override;
    /// The entries joined, each followed by CR LF; empty when there are none.
    std::string GetText() const;
    /// Removes every entry; the append counter keeps its value.
    void Clear();
    void SetMaxLength(std::int32_t maxLength);
    std::int32_t MaxLength() const;
    /// A copy of the entries.
    std::vector<std::string> Lines() const;

private:
    // Both with FMutex held.
    std::string JoinedText() const;
    void TrimToMaxLength();

    mutable std::mutex FMutex;

    std::vector<std::string> FLines;
    std::int32_t FMaxLength = 0;
    std::int32_t FCounter = 0;
};
