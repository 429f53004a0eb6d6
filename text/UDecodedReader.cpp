/*
 * Serves reads at any offset from a decoder that only moves forward. ReadAt keeps the current
 * place if ContinuesTo allows it, else restarts; it then copies what the recent bytes hold,
 * decodes past any gap and decodes the rest into the caller's buffer. Decode moves FPosition and
 * FRecent together, as that copy needs.
 */
#include "text/UDecodedReader.h"

#include "text/UFileAccess.h"

#include <algorithm>
#include <cstring>

bool TDecodedReader::ContinuesTo(std::int64_t offset) const {
    if (FPosition < 0)
        return false;
    if (offset < FPosition)
        return FPosition - offset <= static_cast<std::int64_t>(FRecent.size());
    return !RestartsBefore(FPosition, offset);
}

void TDecodedReader::Decode(char* out, std::size_t count) {
    const std::size_t made = DecodeMore(out, count);
    FPosition += static_cast<std::int64_t>(made);
    if (made >= RecentSize) {
        FRecent.assign(out + made - RecentSize, RecentSize);
    } else {
        // Drops from the front only what the new bytes need: with 65536 kept and 1000 made, 1000
        // go.
        FRecent.erase(0, FRecent.size() - std::min(FRecent.size(), RecentSize - made));
        FRecent.append(out, made);
    }
    if (made < count) {
        Forget();
        throw EFileReadError(ChangedCompressedDataMessage);
    }
}

std::size_t TDecodedReader::ReadAt(std::int64_t offset, char* buffer, std::size_t count) {
    if (offset >= FContentSize || count == 0)
        return 0;
    count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), FContentSize - offset));
    if (!ContinuesTo(offset)) {
        // Forgotten first, so that a Restart that throws leaves no stale place.
        Forget();
        FPosition = Restart(offset);
    }
    std::size_t done = 0;
    if (offset < FPosition) {
        const auto back = static_cast<std::size_t>(FPosition - offset);
        done = std::min(back, count);
        std::memcpy(buffer, FRecent.data() + FRecent.size() - back, done);
    }
    char skip[65536];
    while (FPosition < offset)
        Decode(skip,
               static_cast<std::size_t>(std::min<std::int64_t>(sizeof skip, offset - FPosition)));
    if (done < count)
        Decode(buffer + done, count - done);
    return count;
}
