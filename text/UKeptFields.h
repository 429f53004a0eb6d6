#pragma once

// The fields of the files kept in the cache folder (line indexes, seek indexes): little-endian
// integers of fixed size and texts that carry their length.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Little-endian fixed-size fields.
template <typename T> void Put(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out += static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF);
}

inline void PutText(std::string& out, const std::string& text) {
    Put<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads fields from bytes, failing (Ok() false) at the first that is not there.
class TFieldReader {
public:
    explicit TFieldReader(std::string_view bytes) : FBytes(bytes) {}
    bool Ok() const { return FOk; }
    std::size_t Left() const { return FBytes.size() - FAt; }

    template <typename T> T Get() {
        if (!FOk || Left() < sizeof(T)) {
            FOk = false;
            return T{};
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(FBytes[FAt + i]))
                     << (8 * i);
        FAt += sizeof(T);
        return static_cast<T>(value);
    }
    std::string GetBytes(std::size_t length) {
        if (!FOk || Left() < length) {
            FOk = false;
            return {};
        }
        std::string bytes(FBytes.substr(FAt, length));
        FAt += length;
        return bytes;
    }
    // A text of at most maxLength bytes, as PutText writes it.
    std::string GetText(std::uint32_t maxLength) {
        const auto length = Get<std::uint32_t>();
        if (length > maxLength) {
            FOk = false;
            return {};
        }
        return GetBytes(length);
    }

private:
    std::string_view FBytes;
    std::size_t FAt = 0;
    bool FOk = true;
};
