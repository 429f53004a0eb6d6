#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

/// The pieces that decode the legacy 8-bit encodings into UTF-8 for TTextDecoder. Every
/// encoding here keeps ASCII as it is where a character starts, and never uses the bytes CR
/// (0x0D) or LF (0x0A) inside a multi-byte character, so line ends are found in the bytes and
/// a line start is always a character start. Malformed input becomes U+FFFD, one per byte.

/// The end of the run of ASCII bytes (below 0x80) that starts at from, at most size; eight
/// bytes at a time, the common case of logs.
inline std::size_t AsciiRunEnd(const unsigned char* data, std::size_t from, std::size_t size) {
    std::size_t at = from;
    while (at + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + at, 8);
        if (word & 0x8080808080808080ULL)
            break;
        at += 8;
    }
    while (at < size && data[at] < 0x80)
        ++at;
    return at;
}

/// The UTF-8 text of each byte 0x80 to 0xFF of a single-byte encoding (U+FFFD where the
/// encoding leaves the byte undefined).
struct TSingleByteTable {
    unsigned char Length[128];
    char Bytes[128][3];
};

/// The table of the built-in Windows-1252 decoder (the single-byte fallback that stands in for
/// the system's ANSI code page: 0x80 to 0x9F as Windows has them, the rest Latin-1).
const TSingleByteTable& Windows1252Table();
/// The table of a single-byte encoding the C library converts (iconvName as iconv_open takes
/// it), made once per run. Every byte above 0x7F is U+FFFD when the C library lacks it.
const TSingleByteTable& SingleByteTableOf(const char* iconvName);

/// Appends the UTF-8 text of size bytes of a single-byte encoding to out.
void DecodeSingleByteText(const TSingleByteTable& table, const unsigned char* data,
                          std::size_t size, std::string& out);

/// One of the C library's converters (iconv) from a multi-byte encoding into UTF-8. A copy
/// opens a converter of its own, so copies may be used on different threads.
class TIconvConverter {
public:
    TIconvConverter() = default;
    explicit TIconvConverter(const char* iconvName);
    ~TIconvConverter();
    TIconvConverter(const TIconvConverter& other);
    TIconvConverter& operator=(const TIconvConverter& other);
    TIconvConverter(TIconvConverter&& other) noexcept;
    TIconvConverter& operator=(TIconvConverter&& other) noexcept;

    /// Appends the UTF-8 text of data[0, size) to out and returns the bytes used: all of them,
    /// but for an incomplete character at the end when last is false (at most 3 bytes, left
    /// for the caller to hand in again with what follows). A byte that cannot begin a
    /// character there becomes U+FFFD and decoding goes on with the next byte; with last, so
    /// do the bytes of an incomplete character at the end.
    std::size_t Convert(const char* data, std::size_t size, std::string& out, bool last);

private:
    // Convert's work on a piece, all through the converter.
    std::size_t ConvertPiece(const char* data, std::size_t size, std::string& out, bool last);
    void Open();
    void Close();

    const char* FName = nullptr;
    void* FHandle = nullptr; // iconv_t; null when the C library has no such converter
};
