#include "text/ULegacyDecoding.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr char ReplacementUtf8[] = "\xEF\xBF\xBD";

// Windows-1252 for 0x80..0x9F; the rest of the upper half is Latin-1. Undefined
// positions map to the replacement character.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Sets the entry of byte 0x80 + index to the UTF-8 form of a code point below U+10000.
void SetEntry(TSingleByteTable& table, std::size_t index, char16_t cp) {
    auto* bytes = reinterpret_cast<unsigned char*>(table.Bytes[index]);
    if (cp < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        table.Length[index] = 2;
    } else {
        bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        table.Length[index] = 3;
    }
}

TSingleByteTable MakeWindows1252Table() {
    TSingleByteTable table{};
    for (std::size_t i = 0; i < 128; ++i)
        SetEntry(table, i, i < 32 ? Cp1252High[i] : static_cast<char16_t>(0x80 + i));
    return table;
}

// Asks the C library for each upper byte on its own: single-byte encodings have no state.
TSingleByteTable MakeTableByIconv(const char* iconvName) {
    TSingleByteTable table{};
    for (std::size_t i = 0; i < 128; ++i)
        SetEntry(table, i, 0xFFFD);
    const iconv_t handle = iconv_open("UTF-8", iconvName);
    if (handle == reinterpret_cast<iconv_t>(-1))
        return table;
    for (std::size_t i = 0; i < 128; ++i) {
        char in = static_cast<char>(0x80 + i);
        char out[8];
        char* inPos = &in;
        char* outPos = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
        if (iconv(handle, &inPos, &inLeft, &outPos, &outLeft) == static_cast<std::size_t>(-1))
            continue;
        const auto length = static_cast<std::size_t>(outPos - out);
        // Single-byte encodings stay inside the Basic Multilingual Plane: 2 or 3 bytes.
        if (length < 2 || length > 3)
            continue;
        std::memcpy(table.Bytes[i], out, length);
        table.Length[i] = static_cast<unsigned char>(length);
    }
    iconv_close(handle);
    return table;
}

} // namespace

const TSingleByteTable& Windows1252Table() {
    static const TSingleByteTable table = MakeWindows1252Table();
    return table;
}

const TSingleByteTable& SingleByteTableOf(const char* iconvName) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<TSingleByteTable>> tables;
    const std::lock_guard lock(mutex);
    auto& table = tables[iconvName];
    if (!table)
        table = std::make_unique<TSingleByteTable>(MakeTableByIconv(iconvName));
    return *table;
}

void DecodeSingleByteText(const TSingleByteTable& table, const unsigned char* data,
                          std::size_t size, std::string& out) {
    // At most 3 bytes of UTF-8 a byte: write in place, then trim.
    const std::size_t start = out.size();
    out.resize(start + 3 * size);
    char* to = out.data() + start;
    std::size_t i = 0;
    while (i < size) {
        const std::size_t ascii = AsciiRunEnd(data, i, size);
        // Text in these encodings mixes short runs (a space between words) with long ones
        // (the ASCII of a log line): a call to copy pays only for the long.
        if (ascii - i >= 16) {
            std::memcpy(to, data + i, ascii - i);
            to += ascii - i;
            i = ascii;
        }
        for (; i < ascii; ++i)
            *to++ = static_cast<char>(data[i]);
        // The letters up to the next ASCII byte; 3 bytes written stay inside the room of 3 a
        // byte.
        for (; i < size && data[i] >= 0x80; ++i) {
            std::memcpy(to, table.Bytes[data[i] - 0x80], 3);
            to += table.Length[data[i] - 0x80];
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

TIconvConverter::TIconvConverter(const char* iconvName) : FName(iconvName) {
    Open();
}

TIconvConverter::~TIconvConverter() {
    Close();
}

TIconvConverter::TIconvConverter(const TIconvConverter& other) : FName(other.FName) {
    Open();
}

TIconvConverter& TIconvConverter::operator=(const TIconvConverter& other) {
    if (this != &other) {
        Close();
        FName = other.FName;
        Open();
    }
    return *this;
}

TIconvConverter::TIconvConverter(TIconvConverter&& other) noexcept
    : FName(other.FName), FHandle(other.FHandle) {
    other.FHandle = nullptr;
}

TIconvConverter& TIconvConverter::operator=(TIconvConverter&& other) noexcept {
    if (this != &other) {
        Close();
        FName = other.FName;
        FHandle = other.FHandle;
        other.FHandle = nullptr;
    }
    return *this;
}

void TIconvConverter::Open() {
    if (!FName)
        return;
    const iconv_t handle = iconv_open("UTF-8", FName);
    FHandle = handle == reinterpret_cast<iconv_t>(-1) ? nullptr : handle;
}

void TIconvConverter::Close() {
    if (FHandle)
        iconv_close(static_cast<iconv_t>(FHandle));
    FHandle = nullptr;
}

std::size_t TIconvConverter::Convert(const char* data, std::size_t size, std::string& out,
                                     bool last) {
    // Logs are mostly ASCII, which the converter takes a byte at a time: runs of it are copied
    // as they are, and only the pieces between them converted. A byte below 0x80 where a
    // character starts is ASCII in every encoding here, and a byte below 0x30 (space, tab, CR,
    // LF, most punctuation) is never inside a character of any of them (their trail bytes are
    // 0x30 and above), so each piece ends right before a character.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t ascii = AsciiRunEnd(bytes, at, size);
        out.append(data + at, ascii - at);
        at = ascii;
        if (at >= size)
            break;
        std::size_t end = at + 1;
        while (end < size && bytes[end] >= 0x30)
            ++end;
        const std::size_t used = ConvertPiece(data + at, end - at, out, last || end < size);
        at += used;
        if (at < end)
            break; // an incomplete character at the end, held for the caller
    }
    return at;
}

std::size_t TIconvConverter::ConvertPiece(const char* data, std::size_t size, std::string& out,
                                          bool last) {
    // A byte gives at most 3 bytes of UTF-8 (a half-width katakana, a U+FFFD), a character of
    // 4 bytes at most 4: room for all of it, trimmed at the end.
    const std::size_t start = out.size();
    out.resize(start + 3 * size + 4);
    char* in = const_cast<char*>(data); // iconv's signature; it does not write there
    std::size_t inLeft = size;
    char* to = out.data() + start;
    std::size_t toLeft = out.size() - start;
    const auto replace = [&] {
        std::memcpy(to, ReplacementUtf8, 3);
        to += 3;
        toLeft -= 3;
        ++in;
        --inLeft;
    };
    while (inLeft > 0) {
        if (!FHandle) {
            // No converter: ASCII stays, every other byte is malformed.
            if (static_cast<unsigned char>(*in) < 0x80) {
                *to++ = *in++;
                --toLeft;
                --inLeft;
            } else {
                replace();
            }
            continue;
        }
        if (iconv(static_cast<iconv_t>(FHandle), &in, &inLeft, &to, &toLeft) !=
            static_cast<std::size_t>(-1))
            break;
        if (errno == EINVAL && !last && inLeft <= 3)
            break; // an incomplete character at the end: the caller hands it in again
        if (errno == E2BIG) {
            // Not expected with the room above; grow and go on.
            const auto used = static_cast<std::size_t>(to - out.data());
            out.resize(out.size() * 2);
            to = out.data() + used;
            toLeft = out.size() - used;
            continue;
        }
        if (toLeft < 3) {
            const auto used = static_cast<std::size_t>(to - out.data());
            out.resize(out.size() + 16);
            to = out.data() + used;
            toLeft = out.size() - used;
        }
        replace();
        iconv(static_cast<iconv_t>(FHandle), nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return size - inLeft;
}
