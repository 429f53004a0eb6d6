#include "text/UStreamDecoder.h"

#include "text/UFileAccess.h"

#include <algorithm>
#include <bzlib.h>
#include <cstring>
#include <lzma.h>
#include <zstd.h>

namespace {

constexpr std::size_t InputSize = std::size_t{256} * 1024;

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
    }

    ZSTD_DStream* FStream;
    bool FFrameOpen = false;
};

class TXzDecoder final : public TStreamDecoder {
public:
    TXzDecoder(TStoredRead read, std::int64_t storedSize, bool threaded)
        : TStreamDecoder(std::move(read), storedSize) {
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
        const bool more = FInputAt < FInputSize || Refill();
        FStream.next_in = reinterpret_cast<const std::uint8_t*>(FInput.get() + FInputAt);
        FStream.avail_in = more ? FInputSize - FInputAt : 0;
        FStream.next_out = reinterpret_cast<std::uint8_t*>(out);
        FStream.avail_out = count;
        const lzma_ret result = lzma_code(&FStream, more ? LZMA_RUN : LZMA_FINISH);
        FInputAt = FInputSize - FStream.avail_in;
        made = count - FStream.avail_out;
        if (result == LZMA_STREAM_END)
            FStatus = TStatus::End;
        else if (result == LZMA_BUF_ERROR || (!more && result == LZMA_OK && made == 0))
            Damage("the data ends early");
        else if (result != LZMA_OK)
            Damage(result == LZMA_DATA_ERROR     ? "corrupt data"
                   : result == LZMA_FORMAT_ERROR ? "bytes that are no xz data"
                   : result == LZMA_MEM_ERROR    ? "out of memory"
                                                 : "data it cannot decode");
    }

    lzma_stream FStream = LZMA_STREAM_INIT;
};

class TBzip2Decoder final : public TStreamDecoder {
public:
    TBzip2Decoder(TStoredRead read, std::int64_t storedSize)
        : TStreamDecoder(std::move(read), storedSize) {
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
    void Step(char* out, std::size_t count, std::size_t& made) override {
        if (FInputAt == FInputSize && !Refill()) {
            Damage("the data ends early");
            return;
        }
        FStream.next_in = FInput.get() + FInputAt;
        FStream.avail_in = static_cast<unsigned>(FInputSize - FInputAt);
        FStream.next_out = out;
        FStream.avail_out = static_cast<unsigned>(std::min<std::size_t>(count, 1u << 30));
        const int result = BZ2_bzDecompress(&FStream);
        FInputAt = FInputSize - FStream.avail_in;
        made = static_cast<std::size_t>(FStream.next_out - out);
        if (result == BZ_STREAM_END) {
            // Another stream may follow (pbzip2, cat); anything else after the end is passed
            // over, as bzip2 does.
            char magic[3];
            const std::int64_t next = FReadTo - static_cast<std::int64_t>(FInputSize - FInputAt);
            if (next + 3 <= FStoredSize && FRead(next, magic, 3) == 3 &&
                std::memcmp(magic, "BZh", 3) == 0) {
                BZ2_bzDecompressEnd(&FStream);
                Start();
            } else {
                FStatus = TStatus::End;
            }
        } else if (result != BZ_OK) {
            Damage(result == BZ_DATA_ERROR_MAGIC ? "bytes that are no bzip2 data" : "corrupt data");
        }
    }

    bz_stream FStream{};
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
            continue;
        }
        const std::size_t piece = std::min(count - produced, FOutputSize - FOutputAt);
        std::memcpy(out + produced, FOutput.get() + FOutputAt, piece);
        FOutputAt += piece;
        produced += piece;
    }
    return produced;
}

TStreamReader::TStreamReader(TCompressionFormat format, TStoredRead read, std::int64_t storedSize,
                             std::int64_t decodedSize)
    : TDecodedReader(decodedSize), FFormat(format), FRead(std::move(read)),
      FStoredSize(storedSize) {}

std::int64_t TStreamReader::Restart(std::int64_t) {
    FDecoder = TStreamDecoder::For(FFormat, FRead, FStoredSize);
    return 0;
}

std::size_t TStreamReader::DecodeMore(char* out, std::size_t count) {
    return FDecoder->Decode(out, count);
}
