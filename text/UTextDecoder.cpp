/*
 * Turns bytes of a chosen encoding into UTF-8 and measures how much of a byte string is valid
 * UTF-8. The constructor picks a table or a converter for the legacy encodings, and Decode sends
 * each piece to the routine for its encoding. UTF-8, UTF-16 and multi-byte text may leave an
 * unfinished character in the decoder's pending fields, which the next call completes. So pieces
 * must come in stream order, with last set on the final one or Reset called before another stream.
 * The UTF-8 decoder and the public validity functions share one set of byte rules, so they agree
 * on what is malformed.
 */
#include "text/UTextDecoder.h"

#include "text/UEncodingNames.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Length of the UTF-8 sequence that starts with this byte; 0 for a byte that cannot start one.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out: they could only begin two-byte forms of ASCII characters, which are
    // overlong.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    // F5 and above would encode values past U+10FFFF.
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether byte may follow the lead at position 1 (the second byte has narrower ranges for
// some leads: no overlongs, no surrogates, nothing above U+10FFFF).
bool ValidSecond(unsigned char lead, unsigned char byte) {
    // Each special lead cuts off one end of the usual 80 to BF range. E0 80 would be an overlong
    // form of a value below U+0800, ED A0 would give the surrogate U+D800, F0 80 an overlong form
    // of a value below U+10000, and F4 90 would give U+110000.
    switch (lead) {
    case 0xE0:
        return byte >= 0xA0 && byte <= 0xBF;
    case 0xED:
        return byte >= 0x80 && byte <= 0x9F;
    case 0xF0:
        return byte >= 0x90 && byte <= 0xBF;
    case 0xF4:
        return byte >= 0x80 && byte <= 0x8F;
    default:
        return byte >= 0x80 && byte <= 0xBF;
    }
}

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Number of bytes of a valid (possibly incomplete) prefix at data; the sequence is
// complete when the result equals SequenceLength(data[0]).
int ValidPrefix(const unsigned char* data, std::size_t size) {
    // Reads data[0] without looking at size, so callers must pass at least one byte.
    const int length = SequenceLength(data[0]);
    if (length <= 1)
        return length;
    int valid = 1;
    for (int i = 1; i < length && static_cast<std::size_t>(i) < size; ++i) {
        // A wrong byte ends the count without being included: E2 82 41 gives 2, and E0 80 gives 1
        // because 80 is too low after E0.
        const bool ok = i == 1 ? ValidSecond(data[0], data[i]) : IsContinuation(data[i]);
        if (!ok)
            break;
        ++valid;
    }
    return valid;
}

} // namespace

// The value is not checked, so a surrogate passed here would come out as malformed UTF-8. Example
// for three bytes: U+20AC gives E2 (top 4 bits), 82 (middle 6) and AC (low 6).
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

TTextDecoder::TTextDecoder(TTextEncoding encoding) : FEncoding(encoding) {
    // Handled before the lookup because this encoding has its own built-in table and needs no
    // iconv name.
    if (encoding == TTextEncoding::SingleByte) {
        FTable = &Windows1252Table();
        return;
    }
    const TEncodingInfo* info = FindEncoding(encoding);
    // Encodings without an iconv name keep FTable null. Decode dereferences FTable for the
    // single-byte encodings, so each of those must get a table in this constructor.
    if (!info || !info->IconvName)
        return;
    if (info->MultiByte)
        FConverter = TIconvConverter(info->IconvName);
    else
        FTable = &SingleByteTableOf(info->IconvName);
}

void TTextDecoder::Decode(const char* data, std::size_t size, std::string& out, bool last) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // There is no default branch: an encoding added to the enum writes no text until it gets a
    // case here.
    switch (FEncoding) {
    case TTextEncoding::Utf8:
        DecodeUtf8(bytes, size, out, last);
        break;
    case TTextEncoding::Utf16LE:
    case TTextEncoding::Utf16BE:
        DecodeUtf16(bytes, size, out, last);
        break;
    case TTextEncoding::SingleByte:
    case TTextEncoding::Iso8859_1:
    case TTextEncoding::Iso8859_15:
    case TTextEncoding::Iso8859_2:
    case TTextEncoding::Windows1251:
    case TTextEncoding::Koi8R:
        // One byte is one whole character here, so nothing is held back and last does not matter.
        DecodeSingleByteText(*FTable, bytes, size, out);
        break;
    case TTextEncoding::ShiftJis:
    case TTextEncoding::EucJp:
    case TTextEncoding::Gb18030:
    case TTextEncoding::Big5:
    case TTextEncoding::EucKr:
        DecodeMultiByte(data, size, out, last);
        break;
    }
}

void TTextDecoder::DecodeUtf8(const unsigned char* data, std::size_t size, std::string& out,
                              bool last) {
    // Complete a sequence held back from the previous piece, byte by byte.
    // At most three bytes are held (the longest incomplete sequence).
    while (FPendingSize > 0 && FPendingSize < sizeof FPending && size > 0) {
        FPending[FPendingSize++] = *data++;
        --size;
        // With E2 held, a new 82 gives 2 of 3 and the loop goes on; AC then completes it. With F0
        // 9F held, a new 41 still gives 2, less than the 3 bytes held, so one U+FFFD is written
        // and 41 is left for the main loop.
        const int valid = ValidPrefix(FPending, FPendingSize);
        if (valid == SequenceLength(FPending[0])) {
            // Bytes are added one at a time, so a complete sequence uses every held byte.
            out.append(reinterpret_cast<const char*>(FPending), FPendingSize);
            FPendingSize = 0;
        } else if (static_cast<std::size_t>(valid) < FPendingSize) {
            // The new byte broke the sequence: the held part is one malformed subpart,
            // and the new byte is decoded afresh.
            AppendUtf8(out, Replacement);
            FPendingSize = 0;
            --data;
            ++size;
        }
    }

    // Bytes remain here only when nothing is held, so storing a cut sequence below cannot
    // overwrite an earlier one.
    std::size_t i = 0;
    // Valid UTF-8 is copied unchanged, so this is enough room unless malformed bytes grow into
    // three-byte replacements.
    out.reserve(out.size() + size);
    while (i < size) {
        const std::size_t start = i;
        i = AsciiRunEnd(data, i, size);
        out.append(reinterpret_cast<const char*>(data + start), i - start);
        if (i >= size)
            break;

        const int length = SequenceLength(data[i]);
        if (length == 0) {
            AppendUtf8(out, Replacement);
            ++i;
            continue;
        }
        const int valid = ValidPrefix(data + i, size - i);
        if (valid == length) {
            out.append(reinterpret_cast<const char*>(data + i), static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
        } else if (i + static_cast<std::size_t>(valid) == size && !last) {
            // A valid beginning cut by the end of this piece: hold it for the next one.
            std::memcpy(FPending, data + i, static_cast<std::size_t>(valid));
            FPendingSize = static_cast<std::size_t>(valid);
            return;
        } else {
            AppendUtf8(out, Replacement);
            // Skips only the good beginning, at least one byte, so the loop advances and the
            // offending byte is tried as a new start: E2 82 41 becomes one U+FFFD and "A".
            i += static_cast<std::size_t>(valid);
        }
    }
    // Still held here only if this piece ran out, or was empty, before completing the sequence
    // from earlier calls.
    if (last && FPendingSize > 0) {
        AppendUtf8(out, Replacement);
        FPendingSize = 0;
    }
}

void TTextDecoder::DecodeUtf16(const unsigned char* data, std::size_t size, std::string& out,
                               bool last) {
    const bool bigEndian = FEncoding == TTextEncoding::Utf16BE;
    // Builds the unit from single bytes, so the result does not depend on the machine's byte order
    // or on alignment.
    auto unitAt = [bigEndian](const unsigned char* p) -> char16_t {
        return bigEndian ? static_cast<char16_t>((p[0] << 8) | p[1])
                         : static_cast<char16_t>(p[0] | (p[1] << 8));
    };
    auto emit = [&](char16_t unit) {
        if (FPendingHighSurrogate) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // U+1F600.
                AppendUtf8(
                    out, 0x10000 + ((static_cast<char32_t>(FPendingHighSurrogate) - 0xD800) << 10) +
                             (unit - 0xDC00));
                FPendingHighSurrogate = 0;
                return;
            }
            // The high surrogate had no partner. The current unit is not used up by this: it goes
            // on to the tests below and may itself be a new high surrogate.
            AppendUtf8(out, Replacement);
            FPendingHighSurrogate = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            FPendingHighSurrogate = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            AppendUtf8(out, Replacement);
        else if (unit < 0x80)
            out += static_cast<char>(unit);
        else
            AppendUtf8(out, unit);
    };

    out.reserve(out.size() + size);
    std::size_t i = 0;
    // Joins the odd byte held from the last piece with the first one here; the remaining units
    // then start at offset 1. An empty piece leaves the byte held.
    if (FPendingSize == 1 && size > 0) {
        const unsigned char pair[2] = {FPending[0], data[0]};
        FPendingSize = 0;
        emit(unitAt(pair));
        i = 1;
    }
    for (; i + 1 < size; i += 2)
        emit(unitAt(data + i));
    if (i < size) {
        if (last) {
            // An odd final byte is dropped.
        } else {
            FPending[0] = data[i];
            FPendingSize = 1;
        }
    }
    if (last) {
        // A high surrogate can be waiting from this piece or an earlier one, and no partner can
        // follow any more.
        if (FPendingHighSurrogate) {
            AppendUtf8(out, Replacement);
            FPendingHighSurrogate = 0;
        }
        FPendingSize = 0;
    }
}

void TTextDecoder::DecodeMultiByte(const char* data, std::size_t size, std::string& out,
                                   bool last) {
    if (FPendingSize > 0) {
        // Finish the held-back character with the first bytes of this piece (a character has
        // at most 4 bytes, so 4 more always complete it when there are so many).
        char joined[sizeof FPending + 4];
        const std::size_t taken = std::min<std::size_t>(size, 4);
        std::memcpy(joined, FPending, FPendingSize);
        std::memcpy(joined + FPendingSize, data, taken);
        const std::size_t joinedSize = FPendingSize + taken;
        // The end of the stream is announced only if joined holds all that is left; otherwise a
        // character cut at the end of joined would be treated as final although its other bytes
        // are still in data.
        const std::size_t used = FConverter.Convert(joined, joinedSize, out, last && taken == size);
        if (used < FPendingSize) {
            // Still incomplete: this whole piece was part of it.
            std::memmove(FPending, joined + used, joinedSize - used);
            FPendingSize = joinedSize - used;
            return;
        }
        // Moves past only the new bytes that were used: with 1 held and 3 used, data advances by
        // 2. Bytes of joined left unconverted are still in data and are read again below.
        data += used - FPendingSize;
        size -= used - FPendingSize;
        FPendingSize = 0;
    }
    const std::size_t used = FConverter.Convert(data, size, out, last);
    // The unread rest is stored whole, so the converter must leave no more bytes than FPending can
    // hold.
    std::memcpy(FPending, data + used, size - used);
    FPendingSize = size - used;
}

int Utf8SequenceLength(unsigned char lead) {
    return SequenceLength(lead);
}

int ValidUtf8Prefix(const char* data, std::size_t size) {
    return ValidPrefix(reinterpret_cast<const unsigned char*>(data), size);
}

std::size_t ValidUtf8Length(const char* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    while (i < size) {
        // ASCII runs 64 bytes at a time: the common case of log files.
#if defined(__SSE2__)
        while (i + 64 <= size) {
            const auto* at = reinterpret_cast<const __m128i*>(bytes + i);
            const __m128i any =
                _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                             _mm_or_si128(_mm_loadu_si128(at + 2), _mm_loadu_si128(at + 3)));
            // The mask takes the top bit of each byte, so it is nonzero when one of the 64 bytes
            // is not ASCII.
            if (_mm_movemask_epi8(any) != 0)
                break;
            i += 64;
        }
#endif
        // Takes shorter runs and the ASCII half of a block refused above; without SSE2 it does the
        // block work alone. The copy into words avoids unaligned reads.
        while (i + 32 <= size) {
            std::uint64_t words[4];
            std::memcpy(words, bytes + i, 32);
            if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ULL)
                break;
            i += 32;
        }
        while (i < size && bytes[i] < 0x80)
            ++i;
        if (i >= size)
            break;
        const int length = SequenceLength(bytes[i]);
        // A malformed character and one cut by size both stop the count before their first byte,
        // so the result is a character boundary: 61 C3 A9 E2 82 gives 3.
        if (length == 0 || ValidPrefix(bytes + i, size - i) != length)
            break;
        i += static_cast<std::size_t>(length);
    }
    return i;
}

std::string DecodeText(const std::string& bytes, TTextEncoding encoding) {
    TTextDecoder decoder(encoding);
    std::string text;
    // The whole input is one final piece, so an incomplete character at its end is settled now
    // rather than lost with the decoder.
    decoder.Decode(bytes.data(), bytes.size(), text, true);
    return text;
}
