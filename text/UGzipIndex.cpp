#include "text/UGzipIndex.h"

#include "text/UByteCount.h"
#include "text/UFileAccess.h"
#include "text/UReadControl.h"

#include <algorithm>
#include <cstring>
#include <isa-l/igzip_lib.h>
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

// The raw deflate decoders: zlib, which can stop at each block's end (for the restart points
// of the full decode), and ISA-L's igzip inflate, about three times as fast (bench_gzip_decoders),
// which decodes the reads from restart points.
class TInflateEngine {
public:
    enum class TResult { Ok, StreamEnd, Error };
    virtual ~TInflateEngine() = default;
    virtual void Reset() = 0;
    // The bits of a byte the stream starts in the middle of, low bits first.
    virtual void Prime(int bits, unsigned value) = 0;
    virtual bool SetDictionary(const unsigned char* data, std::size_t size) = 0;
    virtual void SetInput(unsigned char* data, std::size_t size) = 0;
    virtual std::size_t AvailableInput() const = 0;
    // Bytes of the input not decoded yet, counting whole bytes the decoder holds back.
    virtual std::size_t UnusedInput() const = 0;
    // Decodes into out; made is what it wrote.
    virtual TResult Run(char* out, std::size_t count, bool stopAtBlocks, std::size_t& made) = 0;
    virtual bool AtBlockBoundary() const { return false; }
    virtual int Bits() const { return 0; }
    virtual const char* Message() const { return "invalid deflate data"; }
};

class TZlibEngine final : public TInflateEngine {
public:
    TZlibEngine() {
        if (inflateInit2(&FStream, -15) != Z_OK)
            throw EFileReadError("Cannot decode gzip data: out of memory");
    }
    ~TZlibEngine() override { inflateEnd(&FStream); }
    TZlibEngine(const TZlibEngine&) = delete;
    TZlibEngine& operator=(const TZlibEngine&) = delete;
    void Reset() override { inflateReset(&FStream); }
    void Prime(int bits, unsigned value) override {
        inflatePrime(&FStream, bits, static_cast<int>(value));
    }
    bool SetDictionary(const unsigned char* data, std::size_t size) override {
        return inflateSetDictionary(&FStream, data, static_cast<uInt>(size)) == Z_OK;
    }
    void SetInput(unsigned char* data, std::size_t size) override {
        FStream.next_in = data;
        FStream.avail_in = static_cast<uInt>(size);
    }
    std::size_t AvailableInput() const override { return FStream.avail_in; }
    std::size_t UnusedInput() const override { return FStream.avail_in; }
    TResult Run(char* out, std::size_t count, bool stopAtBlocks, std::size_t& made) override {
        FStream.next_out = reinterpret_cast<Bytef*>(out);
        FStream.avail_out = static_cast<uInt>(std::min<std::size_t>(count, 1u << 30));
        const int result = inflate(&FStream, stopAtBlocks ? Z_BLOCK : Z_NO_FLUSH);
        made = static_cast<std::size_t>(reinterpret_cast<char*>(FStream.next_out) - out);
        if (result == Z_STREAM_END)
            return TResult::StreamEnd;
        return result == Z_OK || result == Z_BUF_ERROR ? TResult::Ok : TResult::Error;
    }
    bool AtBlockBoundary() const override {
        return (FStream.data_type & 128) && !(FStream.data_type & 64);
    }
    int Bits() const override { return FStream.data_type & 7; }
    const char* Message() const override {
        return FStream.msg != nullptr ? FStream.msg : "invalid deflate data";
    }

private:
    z_stream FStream{};
};

class TIsalEngine final : public TInflateEngine {
public:
    TIsalEngine() : FState(std::make_unique<inflate_state>()) { Reset(); }
    void Reset() override {
        isal_inflate_init(FState.get());
        FState->crc_flag = ISAL_DEFLATE;
    }
    void Prime(int bits, unsigned value) override {
        FState->read_in = value;
        FState->read_in_length = bits;
    }
    bool SetDictionary(const unsigned char* data, std::size_t size) override {
        return isal_inflate_set_dict(FState.get(), const_cast<unsigned char*>(data),
                                     static_cast<std::uint32_t>(size)) == COMP_OK;
    }
    void SetInput(unsigned char* data, std::size_t size) override {
        FState->next_in = data;
        FState->avail_in = static_cast<std::uint32_t>(size);
    }
    std::size_t AvailableInput() const override { return FState->avail_in; }
    std::size_t UnusedInput() const override {
        // Whole bytes it read ahead into its bit buffer are not decoded yet.
        return FState->avail_in + static_cast<std::size_t>(FState->read_in_length / 8);
    }
    TResult Run(char* out, std::size_t count, bool, std::size_t& made) override {
        FState->next_out = reinterpret_cast<std::uint8_t*>(out);
        FState->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(count, 1u << 30));
        const int result = isal_inflate(FState.get());
        made = static_cast<std::size_t>(reinterpret_cast<char*>(FState->next_out) - out);
        if (result < 0)
            return TResult::Error;
        return FState->block_state == ISAL_BLOCK_FINISH ? TResult::StreamEnd : TResult::Ok;
    }

private:
    std::unique_ptr<inflate_state> FState;
};

// Raw inflate over the members of a gzip file: headers and trailers are read here, so that a
// restart point inside any member is a raw deflate position.
class TGzipMemberDecoder {
public:
    enum class TStatus { Ok, End, Damaged };

    // checkMembers: the full decode, which checks each member's CRC and size. zlib stops at
    // block ends for restart points and decodes to the last byte the input gives at damage;
    // ISA-L is faster, for reads of whole data.
    TGzipMemberDecoder(TStoredRead read, std::int64_t storedSize, bool checkMembers, bool zlib)
        : FRead(std::move(read)), FStoredSize(storedSize), FCheckMembers(checkMembers),
          FEngine(zlib ? std::unique_ptr<TInflateEngine>(std::make_unique<TZlibEngine>())
                       : std::make_unique<TIsalEngine>()),
          FInput(std::make_unique<unsigned char[]>(InputSize)) {}

    TStatus Status() const { return FStatus; }
    const std::string& Reason() const { return FReason; }
    bool AtBlockBoundary() const { return FAtBoundary; }
    bool AtMemberStart() const { return FAtMemberStart; }
    int Bits() const { return FEngine->Bits(); }
    std::int64_t InOffset() const {
        return FInputEnd - static_cast<std::int64_t>(FEngine->UnusedInput());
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
        FEngine->Reset();
        FStatus = TStatus::Ok;
        SetInput(point.In);
        if (point.Bits > 0) {
            unsigned char byte = 0;
            if (point.In < 1 || FRead(point.In - 1, &byte, 1) != 1)
                return Damage("a restart point lies outside the file");
            FEngine->Prime(point.Bits, byte >> (8 - point.Bits));
        }
        if (!point.Window.empty()) {
            unsigned char window[TGzipIndex::WindowSize];
            uLongf length = sizeof window;
            if (uncompress(window, &length, reinterpret_cast<const Bytef*>(point.Window.data()),
                           static_cast<uLong>(point.Window.size())) != Z_OK ||
                !FEngine->SetDictionary(window, length))
                return Damage("a restart point's window does not decode");
        }
        return true;
    }

    // Decodes up to count bytes into out; returns how many. With stopAtBlocks it also stops at
    // each deflate block's end (AtBlockBoundary); it always stops at each new member
    // (AtMemberStart).
    std::size_t Decode(char* out, std::size_t count, bool stopAtBlocks) {
        std::size_t produced = 0;
        FAtBoundary = false;
        FAtMemberStart = false;
        while (produced < count && FStatus == TStatus::Ok) {
            if (FEngine->AvailableInput() == 0)
                Refill();
            std::size_t made = 0;
            const TInflateEngine::TResult result =
                FEngine->Run(out + produced, count - produced, stopAtBlocks, made);
            if (FCheckMembers && made > 0)
                FCrc = crc32(FCrc, reinterpret_cast<const Bytef*>(out + produced),
                             static_cast<uInt>(made));
            FMemberSize += made;
            produced += made;
            if (result == TInflateEngine::TResult::StreamEnd) {
                FinishMember();
                FAtMemberStart = FStatus == TStatus::Ok;
                return produced;
            }
            if (result == TInflateEngine::TResult::Error) {
                Damage(FEngine->Message());
                break;
            }
            if (made == 0 && FEngine->AvailableInput() == 0 &&
                (FInputEnd >= FStoredSize || FInputExhausted)) {
                Damage("the data ends early");
                break;
            }
            if (stopAtBlocks && FEngine->AtBlockBoundary()) {
                FAtBoundary = true;
                return produced;
            }
        }
        return produced;
    }

private:
    void SetInput(std::int64_t offset) {
        FInputEnd = offset;
        FEngine->SetInput(FInput.get(), 0);
        FInputExhausted = false;
    }

    void Refill() {
        const auto want = static_cast<std::size_t>(
            std::clamp<std::int64_t>(FStoredSize - FInputEnd, 0, InputSize));
        const std::size_t got = want > 0 ? FRead(FInputEnd, FInput.get(), want) : 0;
        FInputEnd += static_cast<std::int64_t>(got);
        FInputExhausted = got == 0; // the file ends before its stored size said
        FEngine->SetInput(FInput.get(), got);
    }

    bool StartMember(std::int64_t dataOffset) {
        FEngine->Reset();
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
    std::unique_ptr<TInflateEngine> FEngine;
    std::unique_ptr<unsigned char[]> FInput;
    std::int64_t FInputEnd = 0; // stored offset after the bytes given to the engine
    bool FInputExhausted = false;
    TStatus FStatus = TStatus::Ok;
    std::string FReason;
    bool FAtBoundary = false;
    bool FAtMemberStart = false;
    uLong FCrc = 0;
    std::uint64_t FMemberSize = 0;
};

TStoredRead StoredReadOfBytes(const std::string& bytes) {
    return [&bytes](std::int64_t offset, void* buffer, std::size_t count) {
        if (offset < 0 || offset >= static_cast<std::int64_t>(bytes.size()))
            return std::size_t{0};
        count = std::min(count, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, bytes.data() + offset, count);
        return count;
    };
}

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
    TDecoder decoder(read, storedSize, true, true);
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
    TLineEndTally lineEnds;
    std::int64_t total = 0;
    while (decoder.Status() == TDecoder::TStatus::Ok) {
        if (filled == Capacity) {
            CheckCancelled();
            std::memmove(buffer.get(), buffer.get() + filled - Keep, Keep);
            filled = Keep;
        }
        const std::size_t made = decoder.Decode(buffer.get() + filled, Capacity - filled, true);
        lineEnds.Add(buffer.get() + filled, made);
        filled += made;
        total += static_cast<std::int64_t>(made);
        if (decoder.Status() != TDecoder::TStatus::Ok)
            break;
        if ((decoder.AtBlockBoundary() || decoder.AtMemberStart()) &&
            index.RoomForPointAt(total, decoder.InOffset())) {
            TGzipRestartPoint point{total, decoder.InOffset(), 0, {}};
            if (!decoder.AtMemberStart()) {
                point.Bits = decoder.Bits();
                const std::size_t window = std::min<std::size_t>(Keep, filled);
                point.Window = CompressWindow(buffer.get() + filled - window, window);
            }
            index.Points.push_back(std::move(point));
        }
    }
    index.DecodedSize = total;
    if (decoder.Status() == TDecoder::TStatus::Damaged) {
        index.Damaged = true;
        index.DamageReason = decoder.Reason();
        index.LinesBeforeDamage = static_cast<std::int64_t>(lineEnds.Total());
    }
    return index;
}

TGzipIntervalReader::TGzipIntervalReader(TStoredRead read, std::shared_ptr<const TGzipIndex> index)
    : TDecodedReader(index->DecodedSize), FRead(std::move(read)), FIndex(std::move(index)),
      FDecoder(std::make_unique<TGzipMemberDecoder>(FRead, FIndex->StoredSize, false, false)) {}

TGzipIntervalReader::~TGzipIntervalReader() = default;

bool TGzipIntervalReader::RestartsBefore(std::int64_t position, std::int64_t offset) const {
    return FIndex->PointBefore(offset).Out > position;
}

std::int64_t TGzipIntervalReader::Restart(std::int64_t offset) {
    const TGzipRestartPoint& point = FIndex->PointBefore(offset);
    if (!FDecoder->StartAt(point))
        throw EFileReadError(ChangedCompressedDataMessage);
    return point.Out;
}

std::size_t TGzipIntervalReader::DecodeMore(char* out, std::size_t count) {
    // The decoder stops at each member's end; the content goes on in the next.
    std::size_t made = 0;
    while (made < count && FDecoder->Status() == TGzipMemberDecoder::TStatus::Ok)
        made += FDecoder->Decode(out + made, count - made, false);
    return made;
}

std::size_t TGzipIntervalReader::ReadAt(std::int64_t offset, char* buffer, std::size_t count) {
    try {
        return TDecodedReader::ReadAt(offset, buffer, count);
    } catch (const EFileReadError&) {
        if (FExact)
            throw;
        // ISA-L holds back the last symbols before damaged or cut data, which zlib decodes
        // as the full decode did: the reads go on through zlib.
        FExact = true;
        FDecoder = std::make_unique<TGzipMemberDecoder>(FRead, FIndex->StoredSize, false, true);
        Forget();
        return TDecodedReader::ReadAt(offset, buffer, count);
    }
}
