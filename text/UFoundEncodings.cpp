#include "text/UFoundEncodings.h"

#include "text/UFileAccess.h"
#include "text/UFileStamp.h"
#include "text/UKeptFile.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

struct TFound {
    std::int64_t Offset = 0;
    std::string Bytes;
    std::string EncodingName;
    // The file's stamp when its bytes were last seen to be those; -1s when not yet.
    TFileStamp Seen;
};

// A run opens few files: the oldest entries go once there are more than this.
constexpr std::size_t MostKept = 64;

std::mutex FoundMutex;
std::map<std::string, TFound> Found;
std::atomic<bool> AnyFound{false};

bool HoldsBytes(const std::string& fileName, const TFound& found) {
    try {
        const TReadOnlyFile file(fileName);
        std::string now(found.Bytes.size(), '\0');
        return file.ReadAt(found.Offset, now.data(), now.size()) == now.size() &&
               now == found.Bytes;
    } catch (const EFileError&) {
        return false;
    }
}

} // namespace

void KeepFoundEncoding(const std::string& fileName, std::int64_t offset, const std::string& bytes,
                       const std::string& encodingName) {
    const std::string key = KeptAbsolutePath(fileName);
    const std::lock_guard lock(FoundMutex);
    if (Found.size() >= MostKept && !Found.contains(key))
        Found.erase(Found.begin());
    // The bytes are looked at once more by the first reader: the file may have changed
    // since the scan read it.
    Found[key] = {offset, bytes, encodingName, TFileStamp{}};
    AnyFound = true;
}

std::optional<std::string> FoundEncoding(const std::string& fileName) {
    if (!AnyFound)
        return std::nullopt;
    const std::string key = KeptAbsolutePath(fileName);
    TFound found;
    {
        const std::lock_guard lock(FoundMutex);
        const auto at = Found.find(key);
        if (at == Found.end())
            return std::nullopt;
        found = at->second;
    }
    const TFileStamp now = TFileStamp::Of(fileName);
    if (now.Exists() && now == found.Seen)
        return found.EncodingName;
    const bool holds = HoldsBytes(fileName, found);
    const std::lock_guard lock(FoundMutex);
    const auto at = Found.find(key);
    if (at == Found.end() || at->second.Offset != found.Offset || at->second.Bytes != found.Bytes)
        return holds ? std::optional(found.EncodingName) : std::nullopt;
    if (!holds) {
        Found.erase(at);
        return std::nullopt;
    }
    at->second.Seen = now;
    return found.EncodingName;
}

void ForgetFoundEncodings() {
    const std::lock_guard lock(FoundMutex);
    Found.clear();
    AnyFound = false;
}
