#pragma once

#include "diag/ULogAppender.h"

#include <cstdint>
#include <vector>

/// Keeps time-stamped lines in memory ("yyyy-mm-dd hh:mm:ss:zzz" TAB logger line).
/// The cap (in bytes of the UTF-8 text, CR LF included) is checked on every 1,001st append
/// only; between checks the text may exceed it. A cap of 0 means no cap.
class TMemoryLogAppender : public TLogAppender {
public:
    void Append(const std::string& line) override;
    /// The entries joined, each followed by CR LF; empty when there are none.
    std::string GetText() const;
    /// Removes every entry; the append counter keeps its value.
    void Clear();
    void SetMaxLength(std::int32_t maxLength) { FMaxLength = maxLength; }
    std::int32_t MaxLength() const { return FMaxLength; }
    const std::vector<std::string>& Lines() const { return FLines; }

private:
    void TrimToMaxLength();

    std::vector<std::string> FLines;
    std::int32_t FMaxLength = 0;
    std::int32_t FCounter = 0;
};
