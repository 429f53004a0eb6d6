#include "text/UGzipIndex.h"

#include "text/UByteCount.h"
#include "text/UFileAccess.h"
#include "text/UReadControl.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace {

constexpr std::size_t InputSize = std::size_t{256} * 1024;
// Gzip header flags.
constexpr unsigned FlagHeaderCrc = 2;
constexpr unsigned FlagExtra = 4;
constexpr unsigned FlagName = 8;
constexpr unsigned FlagComment = 16;

// Header fields are read a byte at a time through this, so that a name or comment of any
// length is passed over in bounded memory.
class TByteCursor {
public:
    TByteCursor(const TStoredRead& read, std::int64_t offset, std::int64_t size)
        : FRead(read), FOffset(offset), FSize(size) {}
    // The next byte, or -1 at the file's end.
    int Next() {
        if (FAt == FFilled) {
            if (FOffset >= FSize)
                return -1;
            const auto want =
                static_cast<std::size_t>(std::min<std::int64_t>(sizeof FBuffer, FSize - FOffset));
            FFilled = FRead(FOffset, FBuffer, want);
            FAt = 0;
            FOffset += static_cast<std::int64_t>(FFilled);
            if (FFilled == 0)
                return -1;
        }
        return static_cast<unsigned char>(FBuffer[FAt++]);
    }
    std::int64_t Offset() const { return FOffset - static_cast<std::int64_t>(FFilled - FAt); }

private:
    const TStoredRead& FRead;
    std::int64_t FOffset;
    std::int64_t FSize;
    char FBuffer[4096];
    std::size_t FFilled = 0;
    std::size_t FAt = 0;
};

// The offset of a member's deflate data after the header at offset, or -1 when no gzip header
// of the deflate method is there.
std::int64_t SkipGzipHeader(const TStoredRead& read, std::int64_t offset, std::int64_t size) {
    TByteCursor in(read, offset, size);
    if (in.Next() != 0x1f || in.Next() != 0x8b || in.Next() != 8)
        return -1;
    const int flags = in.Next();
    if (flags < 0 || (flags & 0xE0) != 0)
        return -1;
    for (int i = 0; i < 6; ++i) // time, extra flags, system
        if (in.Next() < 0)
            return -1;
    if (flags & FlagExtra) {
        const int low = in.Next();
        const int high = in.Next();
        if (low < 0 || high < 0)
            return -1;
        for (int left = low | high << 8; left > 0; --left)
            if (in.Next() < 0)
                return -1;
    }
    for (const unsigned text : {FlagName, FlagComment}) {
        if (!(flags & text))
            continue;
        for (int c = in.Next(); c != 0; c = in.Next())
            if (c < 0)
                return -1;
    }
    if (flags & FlagHeaderCrc)
        if (in.Next() < 0 || in.Next() < 0)
            return -1;
    return in.Offset();
}

void CheckCancelled() {
    if (const TReadControl* control = TReadControlScope::Current(); control && control->Cancelled())
        throw EReadCancelled();
}

std::string CompressWindow(const char* data, std::size_t size) {
    uLongf length = compressBound(static_cast<uLong>(size));
    std::string out(length, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                  reinterpret_cast<const Bytef*>(data), static_cast<uLong>(size), 6) != Z_OK)
        return {};
    out.resize(length);
    return out;
}

} // namespace

// Raw inflate over the members of a gzip file: headers and trailers are read here, so that a
// restart point inside any member is a raw deflate position.
class TGzipMemberDecoder {
public:
    enum class TStatus { Ok, End, Damaged };

    TGzipMemberDecoder(TStoredRead read, std::int64_t storedSize, bool checkMembers)
        : FRead(std::move(read)), FStoredSize(storedSize), FCheckMembers(checkMembers),
          FInput(std::make_unique<unsigned char[]>(InputSize)) {
        if (inflateInit2(&FStream, -15) != Z_OK)
            throw EFileReadError("Cannot decode gzip data: out of memory");
    }
    ~TGzipMemberDecoder() { inflateEnd(&FStream); }
    TGzipMemberDecoder(const TGzipMemberDecoder&) = delete;
    TGzipMemberDecoder& operator=(const TGzipMemberDecoder&) = delete;

    TStatus Status() const { return FStatus; }
    const std::string& Reason() const { return FReason; }
    bool AtBlockBoundary() const { return FAtBoundary; }
    bool AtMemberStart() const { return FAtMemberStart; }
    int Bits() const { return FStream.data_type & 7; }
    std::int64_t InOffset() const {
        return FInputStart + static_cast<std::int64_t>(FStream.next_in - FInput.get());
    }

    // Starts at the first member's data; false (Damaged) when the file holds no gzip header.
    bool StartAtStreamStart() {
        const std::int64_t data = SkipGzipHeader(FRead, 0, FStoredSize);
        if (data < 0)
            return Damage("no gzip header at the start");
        return StartMember(data);
    }

    // Starts at a restart point; false (Damaged) when the point does not fit the stored bytes.
    bool StartAt(const TGzipRestartPoint& point) {
        if (inflateReset(&FStream) != Z_OK)
            return Damage("the decoder could not be reset");
        FStatus = TStatus::Ok;
        SetInput(point.In);
        if (point.Bits > 0) {
            unsigned char byte = 0;
            if (point.In < 1 || FRead(point.In - 1, &byte, 1) != 1)
                return Damage("a restart point lies outside the file");
            inflatePrime(&FStream, point.Bits, byte >> (8 - point.Bits));
        }
        if (!point.Window.empty()) {
            unsigned char window[TGzipIndex::WindowSize];
            uLongf length = sizeof window;
            if (uncompress(window, &length, reinterpret_cast<const Bytef*>(point.Window.data()),
                           static_cast<uLong>(point.Window.size())) != Z_OK ||
                inflateSetDictionary(&FStream, window, static_cast<uInt>(length)) != Z_OK)
                return Damage("a restart point's window does not decode");
        }
        return true;
    }

    // Decodes up to count bytes into out; returns how many. With flush Z_BLOCK it also stops
    // at each deflate block's end (AtBlockBoundary) and at each new member (AtMemberStart).
    std::size_t Decode(char* out, std::size_t count, int flush) {
        std::size_t produced = 0;
        FAtBoundary = false;
        FAtMemberStart = false;
        while (produced < count && FStatus == TStatus::Ok) {
            if (FStream.avail_in == 0)
                Refill();
            FStream.next_out = reinterpret_cast<Bytef*>(out + produced);
            FStream.avail_out =
                static_cast<uInt>(std::min<std::size_t>(count - produced, 1u << 30));
            const int result = inflate(&FStream, flush);
            const auto made = static_cast<std::size_t>(reinterpret_cast<char*>(FStream.next_out) -
                                                       (out + produced));
            if (FCheckMembers && made > 0)
                FCrc = crc32(FCrc, reinterpret_cast<const Bytef*>(out + produced),
                             static_cast<uInt>(made));
            FMemberSize += made;
            produced += made;
            if (result == Z_STREAM_END) {
                FinishMember();
                FAtMemberStart = FStatus == TStatus::Ok;
                return produced;
            }
            if (result == Z_BUF_ERROR && FStream.avail_in == 0 &&
                (FInputEnd >= FStoredSize || FInputExhausted)) {
                Damage("the data ends early");
                break;
            }
            if (result != Z_OK && result != Z_BUF_ERROR) {
                Damage(FStream.msg != nullptr ? FStream.msg : "invalid deflate data");
                break;
            }
            if (flush == Z_BLOCK && (FStream.data_type & 128) && !(FStream.data_type & 64)) {
                FAtBoundary = true;
                return produced;
            }
        }
        return produced;
    }

private:
    void SetInput(std::int64_t offset) {
        FInputStart = offset;
        FInputEnd = offset;
        FStream.next_in = FInput.get();
        FStream.avail_in = 0;
        FInputExhausted = false;
    }

    void Refill() {
        FInputStart = FInputEnd;
        const auto want = static_cast<std::size_t>(
            std::clamp<std::int64_t>(FStoredSize - FInputEnd, 0, InputSize));
        const std::size_t got = want > 0 ? FRead(FInputEnd, FInput.get(), want) : 0;
        FInputEnd += static_cast<std::int64_t>(got);
        FInputExhausted = got == 0; // the file ends before its stored size said
        FStream.next_in = FInput.get();
        FStream.avail_in = static_cast<uInt>(got);
    }

    bool StartMember(std::int64_t dataOffset) {
        if (inflateReset(&FStream) != Z_OK)
            return Damage("the decoder could not be reset");
        SetInput(dataOffset);
        FCrc = crc32(0, nullptr, 0);
        FMemberSize = 0;
        return true;
    }

    // After a member's deflate data: its trailer, then the next member, the end, or damage.
    void FinishMember() {
        const std::int64_t trailer = InOffset();
        if (FCheckMembers) {
            unsigned char bytes[8];
            if (trailer + 8 > FStoredSize || FRead(trailer, bytes, 8) != 8) {
                Damage("the data ends early");
                return;
            }
            const auto field = [&](int at) {
                return static_cast<std::uint32_t>(bytes[at]) |
                       static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                       static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                       static_cast<std::uint32_t>(bytes[at + 3]) << 24;
            };
            if (field(0) != static_cast<std::uint32_t>(FCrc)) {
                Damage("a CRC error");
                return;
            }
            if (field(4) != static_cast<std::uint32_t>(FMemberSize)) {
                Damage("a length error");
                return;
            }
        }
        const std::int64_t next = trailer + 8;
        if (next >= FStoredSize) {
            FStatus = next == FStoredSize || !FCheckMembers ? TStatus::End : TStatus::Damaged;
            if (FStatus == TStatus::Damaged)
                FReason = "the data ends early";
            return;
        }
        const std::int64_t data = SkipGzipHeader(FRead, next, FStoredSize);
        if (data >= 0) {
            StartMember(data);
            return;
        }
        if (FCheckMembers && !OnlyZerosFrom(next)) {
            Damage("bytes after the last member that are no gzip data");
            return;
        }
        FStatus = TStatus::End; // the padding some writers leave, as gzip passes it over
    }

    bool OnlyZerosFrom(std::int64_t offset) {
        char buffer[65536];
        while (offset < FStoredSize) {
            const std::size_t got = FRead(offset, buffer, sizeof buffer);
            if (got == 0)
                return true;
            if (std::any_of(buffer, buffer + got, [](char c) { return c != 0; }))
                return false;
            offset += static_cast<std::int64_t>(got);
        }
        return true;
    }

    bool Damage(const std::string& reason) {
        FStatus = TStatus::Damaged;
        FReason = reason;
        return false;
    }

    TStoredRead FRead;
    std::int64_t FStoredSize;
    bool FCheckMembers;
    z_stream FStream{};
    std::unique_ptr<unsigned char[]> FInput;
    std::int64_t FInputStart = 0; // stored offset of FInput[0]
    std::int64_t FInputEnd = 0;   // stored offset after the bytes in FInput
    bool FInputExhausted = false;
    TStatus FStatus = TStatus::Ok;
    std::string FReason;
    bool FAtBoundary = false;
    bool FAtMemberStart = false;
    uLong FCrc = 0;
    std::uint64_t FMemberSize = 0;
};

const TGzipRestartPoint& TGzipIndex::PointBefore(std::int64_t offset) const {
    const auto after = std::upper_bound(
        Points.begin(), Points.end(), offset,
        [](std::int64_t value, const TGzipRestartPoint& point) { return value < point.Out; });
    return after == Points.begin() ? Points.front() : *(after - 1);
}

TGzipIndex BuildGzipIndex(const TStoredRead& read, std::int64_t storedSize) {
    using TDecoder = TGzipMemberDecoder;
    TGzipIndex index;
    index.StoredSize = storedSize;
    TDecoder decoder(read, storedSize, true);
    if (!decoder.StartAtStreamStart()) {
        index.Damaged = true;
        index.DamageReason = decoder.Reason();
        index.Points.push_back({});
        return index;
    }
    index.Points.push_back({0, decoder.InOffset(), 0, {}});

    // Decoded bytes go through a buffer that keeps the last WindowSize of them at its front
    // when it is emptied, for the windows of restart points.
    constexpr std::size_t Capacity = std::size_t{4} << 20;
    constexpr std::size_t Keep = TGzipIndex::WindowSize;
    const auto buffer = std::make_unique<char[]>(Capacity);
    std::size_t filled = 0;
    std::size_t counted = 0; // line ends are counted in [0, counted) of the buffer
    std::int64_t lineEnds = 0;
    std::int64_t total = 0;
    // The last byte of a span is counted with the next one, which tells whether an LF follows
    // a CR there.
    const auto countLines = [&](std::size_t upTo) {
        if (upTo > counted + 1) {
            lineEnds += static_cast<std::int64_t>(CountByteLineEnds(
                buffer.get() + counted, upTo - 1 - counted, buffer[upTo - 1] == '\n'));
            counted = upTo - 1;
        }
    };
    while (decoder.Status() == TDecoder::TStatus::Ok) {
        if (filled == Capacity) {
            CheckCancelled();
            countLines(filled);
            std::memmove(buffer.get(), buffer.get() + filled - Keep, Keep);
            counted -= filled - Keep;
            filled = Keep;
        }
        const std::size_t made = decoder.Decode(buffer.get() + filled, Capacity - filled, Z_BLOCK);
        filled += made;
        total += static_cast<std::int64_t>(made);
        if (decoder.Status() != TDecoder::TStatus::Ok)
            break;
        const TGzipRestartPoint& last = index.Points.back();
        if ((decoder.AtBlockBoundary() || decoder.AtMemberStart()) &&
            total - last.Out >= TGzipIndex::PointSpacing &&
            decoder.InOffset() - last.In >= TGzipIndex::StoredPointSpacing) {
            TGzipRestartPoint point{total, decoder.InOffset(), 0, {}};
            if (!decoder.AtMemberStart()) {
                point.Bits = decoder.Bits();
                const std::size_t window = std::min<std::size_t>(Keep, filled);
                point.Window = CompressWindow(buffer.get() + filled - window, window);
            }
            index.Points.push_back(std::move(point));
        }
    }
    countLines(filled);
    if (filled > counted)
        lineEnds += static_cast<std::int64_t>(
            CountByteLineEnds(buffer.get() + counted, filled - counted, false));
    index.DecodedSize = total;
    if (decoder.Status() == TDecoder::TStatus::Damaged) {
        index.Damaged = true;
        index.DamageReason = decoder.Reason();
        index.LinesBeforeDamage = lineEnds;
    }
    return index;
}

TGzipIntervalReader::TGzipIntervalReader(TStoredRead read, std::shared_ptr<const TGzipIndex> index)
    : FIndex(std::move(index)),
      FDecoder(std::make_unique<TGzipMemberDecoder>(std::move(read), FIndex->StoredSize, false)) {}

TGzipIntervalReader::~TGzipIntervalReader() = default;

std::int64_t TGzipIntervalReader::Position() const {
    return FPosition;
}

bool TGzipIntervalReader::ContinuesTo(std::int64_t offset) const {
    if (FPosition < 0)
        return false;
    if (offset < FPosition)
        return FPosition - offset <= static_cast<std::int64_t>(FRecent.size());
    return FIndex->PointBefore(offset).Out <= FPosition;
}

std::size_t TGzipIntervalReader::Decode(char* out, std::size_t count) {
    // The decoder stops at each member's end; the content goes on in the next.
    std::size_t made = 0;
    while (made < count && FDecoder->Status() == TGzipMemberDecoder::TStatus::Ok)
        made += FDecoder->Decode(out + made, count - made, Z_NO_FLUSH);
    FPosition += static_cast<std::int64_t>(made);
    if (made >= RecentSize) {
        FRecent.assign(out + made - RecentSize, RecentSize);
    } else {
        const std::size_t keep = std::min(FRecent.size(), RecentSize - made);
        FRecent.erase(0, FRecent.size() - keep);
        FRecent.append(out, made);
    }
    if (made < count) {
        FPosition = -1;
        FRecent.clear();
        throw EFileReadError("the compressed data no longer decodes as it did when it was "
                             "indexed: the file changed");
    }
    return made;
}

std::size_t TGzipIntervalReader::ReadAt(std::int64_t offset, char* buffer, std::size_t count) {
    const std::int64_t end = FIndex->DecodedSize;
    if (offset >= end || count == 0)
        return 0;
    count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(count), end - offset));
    if (!ContinuesTo(offset)) {
        const TGzipRestartPoint& point = FIndex->PointBefore(offset);
        FPosition = -1;
        FRecent.clear();
        if (!FDecoder->StartAt(point))
            throw EFileReadError("the compressed data no longer decodes as it did when it was "
                                 "indexed: the file changed");
        FPosition = point.Out;
    }
    std::size_t done = 0;
    if (offset < FPosition) {
        // From the recent bytes first.
        const auto back = static_cast<std::size_t>(FPosition - offset);
        done = std::min(back, count);
        std::memcpy(buffer, FRecent.data() + FRecent.size() - back, done);
    }
    char skip[65536];
    while (FPosition < offset) {
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(sizeof skip, offset - FPosition));
        Decode(skip, want);
    }
    if (done < count)
        Decode(buffer + done, count - done);
    return count;
}
