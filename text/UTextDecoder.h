#pragma once

#include "text/ULegacyDecoding.h"

#include <cstddef>
#include <string>

/// The byte encodings the program decodes; every decoder writes UTF-8.
enum class TTextEncoding {
    Utf8,    ///< malformed sequences become U+FFFD, one per maximal bad subpart
    Utf16LE, ///< unpaired surrogates become U+FFFD; an odd final byte is dropped
    Utf16BE,
    SingleByte, ///< Windows-1252: stands for the system's ANSI code page
    // The legacy 8-bit encodings (ULegacyDecoding): malformed bytes become U+FFFD each.
    Iso8859_1,
    Iso8859_15,
    Iso8859_2,
    Windows1251,
    Koi8R,
    ShiftJis, ///< decoded as its Windows form, code page 932
    EucJp,
    Gb18030,
    Big5,
    EucKr, ///< decoded as its superset, code page 949
};

/// How many encodings TTextEncoding has (its values run from 0 to this less 1).
inline constexpr int TextEncodingCount = static_cast<int>(TTextEncoding::EucKr) + 1;

/// Decodes a byte stream piece by piece. A character whose bytes are split between two
/// pieces (a UTF-8 sequence, a UTF-16 code unit or surrogate pair) is held back and decoded
/// whole with the next piece, so the place where a stream is cut never changes the text.
/// The same holds for the multi-byte legacy encodings (a Shift_JIS pair, a GB18030 sequence
/// of four bytes).
class TTextDecoder {
public:
    explicit TTextDecoder(TTextEncoding encoding = TTextEncoding::Utf8);

    TTextEncoding Encoding() const { return FEncoding; }
    /// Forgets any held-back bytes.
    void Reset() {
        FPendingSize = 0;
        FPendingHighSurrogate = 0;
    }

    /// Appends the UTF-8 text of size bytes to out. Unless last is true, an incomplete
    /// character at the end is held back for the next call; with last, it is decoded as
    /// malformed (UTF-8) or dropped (an odd UTF-16 byte) and nothing stays held.
    void Decode(const char* data, std::size_t size, std::string& out, bool last);

    /// Bytes held back from earlier calls (0 to 3).
    std::size_t PendingSize() const { return FPendingSize + (FPendingHighSurrogate ? 2 : 0); }

private:
    void DecodeUtf8(const unsigned char* data, std::size_t size, std::string& out, bool last);
    void DecodeUtf16(const unsigned char* data, std::size_t size, std::string& out, bool last);
    void DecodeMultiByte(const char* data, std::size_t size, std::string& out, bool last);

    TTextEncoding FEncoding;
    // The single-byte encodings' table, or the converter of a multi-byte legacy encoding.
    const TSingleByteTable* FTable = nullptr;
    TIconvConverter FConverter;
    unsigned char FPending[4] = {};
    std::size_t FPendingSize = 0;
    char16_t FPendingHighSurrogate = 0;
};

/// Appends the UTF-8 form of a code point to out.
void AppendUtf8(std::string& out, char32_t codePoint);

/// Length in bytes of the longest prefix of data that is valid UTF-8 made of whole characters
/// (what the UTF-8 decoder would copy unchanged). Fast on ASCII.
std::size_t ValidUtf8Length(const char* data, std::size_t size);

/// Bytes of the UTF-8 character that begins with lead: 1 to 4; 0 for a byte that begins none.
int Utf8SequenceLength(unsigned char lead);
/// How many of the first bytes of data (up to size) are right for the UTF-8 character that
/// begins there: its length when it is whole and valid, less when size cuts it or a byte is
/// wrong, 0 when data[0] begins no character. size must be at least 1.
int ValidUtf8Prefix(const char* data, std::size_t size);

/// One-shot decoding of a whole byte string.
std::string DecodeText(const std::string& bytes, TTextEncoding encoding);
