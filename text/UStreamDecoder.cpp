#include "text/UStreamDecoder.h"

#include "text/UFileAccess.h"

#include <algorithm>
#include <bzlib.h>
#include <cstring>
#include <lzma.h>
#include <zstd.h>

namespace {

constexpr std::size_t InputSize = std::size_t{256} * 1024;

// The stored bytes from offset on, as a file of their own.
TStoredRead StoredReadFrom(TStoredRead read, std::int64_t offset) {
    return [read = std::move(read), offset](std::int64_t at, void* buffer, std::size_t count) {
        return read(offset + at, buffer, count);
    };
}

[[noreturn]] void Changed() {
    throw EFileReadError(ChangedCompressedDataMessage);
}

class TZstdDecoder final : public TStreamDecoder {
public:
    TZstdDecoder(TStoredRead read, std::int64_t storedSize)
        : TStreamDecoder(std::move(read), storedSize), FStream(ZSTD_createDStream()) {
        if (FStream == nullptr)
            throw EFileReadError("Cannot decode zstd data: out of memory");
        ZSTD_initDStream(FStream);
    }
    ~TZstdDecoder() override { ZSTD_freeDStream(FStream); }
    TZstdDecoder(const TZstdDecoder&) = delete;
    TZstdDecoder& operator=(const TZstdDecoder&) = delete;

private:
    void Step(char* out, std::size_t count, std::size_t& made) override {
        if (FInputAt == FInputSize && !Refill()) {
            if (FFrameOpen)
                Damage("the data ends early");
            else
                FStatus = TStatus::End;
            return;
        }
        ZSTD_inBuffer in{FInput.get(), FInputSize, FInputAt};
        ZSTD_outBuffer output{out, count, 0};
        const std::size_t result = ZSTD_decompressStream(FStream, &output, &in);
        FInputAt = in.pos;
        made = output.pos;
        if (ZSTD_isError(result)) {
            Damage(ZSTD_getErrorName(result));
            return;
        }
        FFrameOpen = result != 0;
        // At a frame's end the decoder has taken its last byte and flushed its last content.
        if (!FFrameOpen && FSeen && TakenTo() < FStoredSize)
            FSeen({SteppedTotal() + static_cast<std::int64_t>(made), TakenTo(), 0, {}});
    }

    ZSTD_DStream* FStream;
    bool FFrameOpen = false;
};

// A decoder through liblzma's stream: of a whole xz stream, or of one block.
class TLzmaDecoder : public TStreamDecoder {
protected:
    using TStreamDecoder::TStreamDecoder;

    // One call of liblzma on the input; true when what FStream decodes has ended. Notes damage.
    bool CodeStep(char* out, std::size_t count, std::size_t& made) {
        const bool more = FInputAt < FInputSize || Refill();
        FStream.next_in = reinterpret_cast<const std::uint8_t*>(FInput.get() + FInputAt);
        FStream.avail_in = more ? FInputSize - FInputAt : 0;
        FStream.next_out = reinterpret_cast<std::uint8_t*>(out);
        FStream.avail_out = count;
        const lzma_ret result = lzma_code(&FStream, more ? LZMA_RUN : LZMA_FINISH);
        FInputAt = FInputSize - FStream.avail_in;
        made = count - FStream.avail_out;
        if (result == LZMA_STREAM_END)
            return true;
        if (result == LZMA_BUF_ERROR || (!more && result == LZMA_OK && made == 0))
            Damage("the data ends early");
        else if (result != LZMA_OK)
            Damage(result == LZMA_DATA_ERROR     ? "corrupt data"
                   : result == LZMA_FORMAT_ERROR ? "bytes that are no xz data"
                   : result == LZMA_MEM_ERROR    ? "out of memory"
                                                 : "data it cannot decode");
        return false;
    }

    lzma_stream FStream = LZMA_STREAM_INIT;
};

class TXzDecoder final : public TLzmaDecoder {
public:
    TXzDecoder(TStoredRead read, std::int64_t storedSize, bool threaded)
        : TLzmaDecoder(std::move(read), storedSize) {
        lzma_mt options{};
        options.flags = LZMA_CONCATENATED;
        options.threads = threaded ? std::max(1u, lzma_cputhreads()) : 1;
        options.memlimit_threading = ThreadedMemoryLimit;
        options.memlimit_stop = UINT64_MAX;
        const lzma_ret started = threaded
                                     ? lzma_stream_decoder_mt(&FStream, &options)
                                     : lzma_stream_decoder(&FStream, UINT64_MAX, LZMA_CONCATENATED);
        if (started != LZMA_OK)
            throw EFileReadError("Cannot decode xz data: out of memory");
    }
    ~TXzDecoder() override { lzma_end(&FStream); }
    TXzDecoder(const TXzDecoder&) = delete;
    TXzDecoder& operator=(const TXzDecoder&) = delete;

private:
    void Step(char* out, std::size_t count, std::size_t& made) override {
        if (CodeStep(out, count, made))
            FStatus = TStatus::End;
    }
};

// The bytes of a bzip2 stream that starts at a block in the middle of another: the other's
// stream header, then its bits from the block's first on, shifted to start a byte.
TStoredRead Bzip2CopyFromBlock(TStoredRead read, std::int64_t storedSize, std::int64_t bit,
                               std::string header) {
    return [read = std::move(read), storedSize, bit,
            header = std::move(header)](std::int64_t at, void* buffer, std::size_t count) {
        auto* out = static_cast<unsigned char*>(buffer);
        std::size_t done = 0;
        for (; done < count && at < static_cast<std::int64_t>(header.size()); ++done, ++at)
            out[done] = static_cast<unsigned char>(header[static_cast<std::size_t>(at)]);
        if (done == count)
            return done;
        const std::int64_t from = bit + 8 * (at - static_cast<std::int64_t>(header.size()));
        const std::int64_t first = from / 8;
        const int shift = static_cast<int>(from % 8);
        const std::size_t want = static_cast<std::size_t>(std::clamp<std::int64_t>(
            storedSize - first, 0, static_cast<std::int64_t>(count - done) + 1));
        std::string bytes(want, '\0');
        const std::size_t got = read(first, bytes.data(), want);
        const std::size_t whole = got == 0 ? 0 : (shift == 0 ? got : got - 1);
        std::size_t made = 0;
        for (; made < whole && done + made < count; ++made) {
            const auto high = static_cast<unsigned char>(bytes[made]);
            const auto low = static_cast<unsigned char>(made + 1 < got ? bytes[made + 1] : 0);
            out[done + made] = static_cast<unsigned char>((high << shift) | (low >> (8 - shift)));
        }
        // The last bits of the file, padded with zeros as bzip2 pads its own.
        if (shift != 0 && made == whole && got > 0 && done + made < count &&
            first + static_cast<std::int64_t>(got) == storedSize) {
            out[done + made] =
                static_cast<unsigned char>(static_cast<unsigned char>(bytes[got - 1]) << shift);
            ++made;
        }
        return done + made;
    };
}

class TBzip2Decoder final : public TStreamDecoder {
public:
    TBzip2Decoder(TStoredRead read, std::int64_t storedSize)
        : TStreamDecoder(std::move(read), storedSize) {
        Start();
    }
    // A decoder from the block at the bit (0-based, of the stored bytes) on, in a stream of
    // this header ("BZh" and the level).
    TBzip2Decoder(TStoredRead read, std::int64_t storedSize, std::int64_t bit,
                  const std::string& header)
        : TStreamDecoder(Bzip2CopyFromBlock(read, storedSize, bit, header),
                         static_cast<std::int64_t>(header.size()) + (storedSize * 8 - bit + 7) / 8),
          FOriginal(std::move(read)), FOriginalSize(storedSize), FCopyBit(bit) {
        if (header.size() != 4 || header.compare(0, 3, "BZh") != 0 || header[3] < '1' ||
            header[3] > '9' || bit < 0 || bit >= storedSize * 8)
            Changed();
        Start();
    }
    ~TBzip2Decoder() override { BZ2_bzDecompressEnd(&FStream); }
    TBzip2Decoder(const TBzip2Decoder&) = delete;
    TBzip2Decoder& operator=(const TBzip2Decoder&) = delete;

private:
    void Start() {
        FStream = bz_stream{};
        if (BZ2_bzDecompressInit(&FStream, 0, 0) != BZ_OK)
            throw EFileReadError("Cannot decode bzip2 data: out of memory");
    }
    bool IsStreamAt(const TStoredRead& read, std::int64_t size, std::int64_t offset) const {
        char magic[3];
        return offset >= 0 && offset + 3 <= size && read(offset, magic, 3) == 3 &&
               std::memcmp(magic, "BZh", 3) == 0;
    }
    // A copy from a block ends where the stream it was taken from ends; its stored check of
    // the whole stream does not hold for a part of it (the checks of its blocks do). The
    // stream ends in the last byte taken, or the byte before: the content goes on in the
    // stream that follows at the next whole byte, if any.
    void EndCopy() {
        const std::int64_t bit = FCopyBit + 8 * (TakenTo() - 4);
        for (const std::int64_t next : {bit / 8, (bit + 7) / 8}) {
            if (IsStreamAt(FOriginal, FOriginalSize, next)) {
                HandOver(std::make_unique<TBzip2Decoder>(StoredReadFrom(FOriginal, next),
                                                         FOriginalSize - next));
                return;
            }
        }
        FStatus = TStatus::End;
    }
    void Step(char* out, std::size_t count, std::size_t& made) override {
        if (StepHandedOver(out, count, made))
            return;
        if (FInputAt == FInputSize && !Refill()) {
            Damage("the data ends early");
            return;
        }
        // Input stops at the next block start watched for, so that the decoder, having
        // handed out the block before, stops there and tells its decoded offset.
        while (FNextCandidate < FCandidates.size() && FCandidates[FNextCandidate].In < TakenTo())
            ++FNextCandidate;
        std::size_t available = FInputSize - FInputAt;
        const bool watching = FNextCandidate < FCandidates.size();
        if (watching)
            available = std::min<std::size_t>(
                available, static_cast<std::size_t>(FCandidates[FNextCandidate].In - TakenTo()));
        FStream.next_in = FInput.get() + FInputAt;
        FStream.avail_in = static_cast<unsigned>(available);
        FStream.next_out = out;
        FStream.avail_out = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
        const int result = BZ2_bzDecompress(&FStream);
        FInputAt += available - FStream.avail_in;
        made = static_cast<std::size_t>(FStream.next_out - out);
        if (watching && result == BZ_OK && FStream.avail_out > 0 &&
            TakenTo() == FCandidates[FNextCandidate].In) {
            TGzipRestartPoint point = FCandidates[FNextCandidate++];
            point.Out = SteppedTotal() + static_cast<std::int64_t>(made);
            FSeen(point);
        }
        if (FCopyBit >= 0 && (result == BZ_STREAM_END || result == BZ_DATA_ERROR)) {
            EndCopy();
        } else if (result == BZ_STREAM_END) {
            // Another stream may follow (pbzip2, cat); anything else after the end is passed
            // over, as bzip2 does.
            const std::int64_t next = TakenTo();
            if (IsStreamAt(FRead, FStoredSize, next)) {
                BZ2_bzDecompressEnd(&FStream);
                Start();
                if (FSeen)
                    FSeen({SteppedTotal() + static_cast<std::int64_t>(made), next, 0, {}});
            } else {
                FStatus = TStatus::End;
            }
        } else if (result != BZ_OK) {
            Damage(result == BZ_DATA_ERROR_MAGIC ? "bytes that are no bzip2 data" : "corrupt data");
        }
    }

    bz_stream FStream{};
    std::size_t FNextCandidate = 0;
    TStoredRead FOriginal;
    std::int64_t FOriginalSize = 0;
    std::int64_t FCopyBit = -1; // of the copy's first block, or -1 when no copy
};

// The xz blocks from one in the middle of a stream on: each block through liblzma's block
// decoder, the stream's index passed over, then any streams that follow through the stream
// decoder.
class TXzBlockDecoder final : public TLzmaDecoder {
public:
    TXzBlockDecoder(TStoredRead read, std::int64_t storedSize, std::int64_t blockStart,
                    const std::string& streamHeader)
        : TLzmaDecoder(std::move(read), storedSize) {
        lzma_stream_flags flags{};
        if (streamHeader.size() != LZMA_STREAM_HEADER_SIZE ||
            lzma_stream_header_decode(
                &flags, reinterpret_cast<const std::uint8_t*>(streamHeader.data())) != LZMA_OK ||
            blockStart < LZMA_STREAM_HEADER_SIZE || blockStart >= storedSize)
            Changed();
        FCheck = flags.check;
        FReadTo = blockStart;
    }
    ~TXzBlockDecoder() override {
        lzma_end(&FStream);
        lzma_filters_free(FFilters, nullptr);
    }
    TXzBlockDecoder(const TXzBlockDecoder&) = delete;
    TXzBlockDecoder& operator=(const TXzBlockDecoder&) = delete;

private:
    // Takes count bytes of input; false when the stored bytes end first.
    bool Take(std::uint8_t* out, std::size_t count) {
        while (count > 0) {
            if (FInputAt == FInputSize && !Refill())
                return false;
            const std::size_t piece = std::min(count, FInputSize - FInputAt);
            std::memcpy(out, FInput.get() + FInputAt, piece);
            FInputAt += piece;
            out += piece;
            count -= piece;
        }
        return true;
    }
    // Passes over the index, which begins with the byte taken, and the stream footer.
    bool PassIndex() {
        lzma_stream stream = LZMA_STREAM_INIT;
        lzma_index* index = nullptr;
        if (lzma_index_decoder(&stream, &index, std::uint64_t{64} << 20) != LZMA_OK)
            return false;
        const std::uint8_t indicator = 0;
        stream.next_in = &indicator;
        stream.avail_in = 1;
        lzma_ret result = lzma_code(&stream, LZMA_RUN);
        while (result == LZMA_OK && (FInputAt < FInputSize || Refill())) {
            stream.next_in = reinterpret_cast<const std::uint8_t*>(FInput.get() + FInputAt);
            stream.avail_in = FInputSize - FInputAt;
            result = lzma_code(&stream, LZMA_RUN);
            FInputAt = FInputSize - stream.avail_in;
        }
        lzma_end(&stream);
        if (index != nullptr)
            lzma_index_end(index, nullptr);
        std::uint8_t footer[LZMA_STREAM_HEADER_SIZE];
        return result == LZMA_STREAM_END && Take(footer, sizeof footer);
    }
    // After a stream's footer: padding (zero bytes, four at a time), then another stream.
    void GoOnAfterStream() {
        std::int64_t next = TakenTo();
        std::uint8_t padding[4];
        while (next + 4 <= FStoredSize && FRead(next, padding, 4) == 4 &&
               std::all_of(padding, padding + 4, [](std::uint8_t byte) { return byte == 0; }))
            next += 4;
        if (next >= FStoredSize) {
            FStatus = TStatus::End;
            return;
        }
        HandOver(TStreamDecoder::For(TCompressionFormat::Xz, StoredReadFrom(FRead, next),
                                     FStoredSize - next));
    }
    void StartBlock() {
        std::uint8_t header[LZMA_BLOCK_HEADER_SIZE_MAX];
        if (!Take(header, 1))
            return Damage("the data ends early");
        if (header[0] == 0) {
            if (!PassIndex())
                return Damage("corrupt data");
            return GoOnAfterStream();
        }
        lzma_filters_free(FFilters, nullptr);
        FBlock = lzma_block{};
        FBlock.version = 1;
        FBlock.check = FCheck;
        FBlock.filters = FFilters;
        FBlock.header_size = lzma_block_header_size_decode(header[0]);
        if (!Take(header + 1, FBlock.header_size - 1))
            return Damage("the data ends early");
        if (lzma_block_header_decode(&FBlock, nullptr, header) != LZMA_OK ||
            lzma_block_decoder(&FStream, &FBlock) != LZMA_OK)
            return Damage("corrupt data");
        FInBlock = true;
    }
    void Step(char* out, std::size_t count, std::size_t& made) override {
        if (StepHandedOver(out, count, made))
            return;
        if (!FInBlock)
            StartBlock();
        else if (CodeStep(out, count, made))
            FInBlock = false;
    }

    lzma_check FCheck = LZMA_CHECK_NONE;
    lzma_block FBlock{};
    lzma_filter FFilters[LZMA_FILTERS_MAX + 1] = {{LZMA_VLI_UNKNOWN, nullptr}};
    bool FInBlock = false;
};

} // namespace

TStreamDecoder::TStreamDecoder(TStoredRead read, std::int64_t storedSize)
    : FRead(std::move(read)), FStoredSize(storedSize), FInput(std::make_unique<char[]>(InputSize)),
      FOutput(std::make_unique<char[]>(OutputPieceSize)) {}

std::unique_ptr<TStreamDecoder> TStreamDecoder::For(TCompressionFormat format, TStoredRead read,
                                                    std::int64_t storedSize, bool threaded) {
    switch (format) {
    case TCompressionFormat::Zstd:
        return std::make_unique<TZstdDecoder>(std::move(read), storedSize);
    case TCompressionFormat::Xz:
        return std::make_unique<TXzDecoder>(std::move(read), storedSize, threaded);
    case TCompressionFormat::Bzip2:
        return std::make_unique<TBzip2Decoder>(std::move(read), storedSize);
    default:
        throw EFileReadError("no stream decoder for this format");
    }
}

std::unique_ptr<TStreamDecoder> TStreamDecoder::At(TCompressionFormat format, TStoredRead read,
                                                   std::int64_t storedSize,
                                                   const TGzipRestartPoint& point) {
    if (point.Out == 0 && point.In == 0)
        return For(format, std::move(read), storedSize);
    if (point.In <= 0 || point.In >= storedSize)
        Changed();
    if (format == TCompressionFormat::Xz)
        return std::make_unique<TXzBlockDecoder>(std::move(read), storedSize, point.In,
                                                 point.Window);
    if (format == TCompressionFormat::Bzip2 && !point.Window.empty())
        return std::make_unique<TBzip2Decoder>(std::move(read), storedSize,
                                               point.In * 8 - point.Bits, point.Window);
    // A zstd frame, or a bzip2 stream, that starts at a whole byte.
    return For(format, StoredReadFrom(std::move(read), point.In), storedSize - point.In);
}

bool TStreamDecoder::StepHandedOver(char* out, std::size_t count, std::size_t& made) {
    if (!FNext)
        return false;
    made = FNext->Decode(out, count);
    if (made < count) {
        FStatus = FNext->Status();
        FReason = FNext->Reason();
    }
    return true;
}

bool TStreamDecoder::Refill() {
    const auto want =
        static_cast<std::size_t>(std::clamp<std::int64_t>(FStoredSize - FReadTo, 0, InputSize));
    const std::size_t got = want > 0 ? FRead(FReadTo, FInput.get(), want) : 0;
    FReadTo += static_cast<std::int64_t>(got);
    FInputSize = got;
    FInputAt = 0;
    return got > 0;
}

void TStreamDecoder::Damage(std::string reason) {
    FStatus = TStatus::Damaged;
    FReason = std::move(reason);
}

std::size_t TStreamDecoder::Decode(char* out, std::size_t count) {
    // The libraries decode through pieces of one size whatever the caller asks for: how much
    // liblzma gives before damage depends on the room it is given, and every read must find
    // the content the full decode found.
    std::size_t produced = 0;
    while (produced < count) {
        if (FOutputAt == FOutputSize) {
            if (FStatus != TStatus::Ok)
                break;
            FOutputAt = 0;
            FOutputSize = 0;
            Step(FOutput.get(), OutputPieceSize, FOutputSize);
            FSteppedTotal += static_cast<std::int64_t>(FOutputSize);
            continue;
        }
        const std::size_t piece = std::min(count - produced, FOutputSize - FOutputAt);
        std::memcpy(out + produced, FOutput.get() + FOutputAt, piece);
        FOutputAt += piece;
        produced += piece;
    }
    return produced;
}

TStreamReader::TStreamReader(TCompressionFormat format, TStoredRead read,
                             std::shared_ptr<const TGzipIndex> index)
    : TDecodedReader(index->DecodedSize), FFormat(format), FRead(std::move(read)),
      FIndex(std::move(index)) {}

bool TStreamReader::RestartsBefore(std::int64_t position, std::int64_t offset) const {
    return FIndex->PointBefore(offset).Out > position;
}

std::int64_t TStreamReader::Restart(std::int64_t offset) {
    const TGzipRestartPoint& point = FIndex->PointBefore(offset);
    FDecoder = TStreamDecoder::At(FFormat, FRead, FIndex->StoredSize, point);
    return point.Out;
}

std::size_t TStreamReader::DecodeMore(char* out, std::size_t count) {
    return FDecoder->Decode(out, count);
}
