#pragma once

#include "text/UCompressionFormat.h"
#include "text/UDecodedReader.h"
#include "text/UGzipIndex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// A decoder of a bzip2, xz or zstd file from its start to its end, through the reference
/// library of each (libbz2, liblzma, libzstd): streams and frames joined one after another (as
/// `cat a.xz b.xz`, pbzip2 and pzstd write them) are one content. Sizes in bytes.
class TStreamDecoder {
public:
    enum class TStatus { Ok, End, Damaged };

    /// A decoder of the stored bytes read through read, for format (Bzip2, Xz or Zstd).
    /// threaded: an xz file of several blocks is decoded on several threads (within
    /// ThreadedMemoryLimit bytes); what it gives before damage may then differ from what one
    /// thread gives, which the reads of a content use.
    static std::unique_ptr<TStreamDecoder> For(TCompressionFormat format, TStoredRead read,
                                               std::int64_t storedSize, bool threaded = false);
    static constexpr std::uint64_t ThreadedMemoryLimit = std::uint64_t{112} << 20;
    /// A decoder of the content from restart point on (one of the format's, as
    /// TStreamRestartPoints finds them; the first point is the start), on one thread. Raises
    /// EFileReadError when the bytes there are not what the point says.
    static std::unique_ptr<TStreamDecoder> At(TCompressionFormat format, TStoredRead read,
                                              std::int64_t storedSize,
                                              const TGzipRestartPoint& point);
    virtual ~TStreamDecoder() = default;

    /// Where a decoder can start again, as the decode passes it: the point's decoded offset
    /// (Out) is the bytes Decode had made by then.
    using TBoundarySeen = std::function<void(const TGzipRestartPoint& point)>;
    /// Reports the boundaries this decode passes: every zstd frame's start after the first
    /// (found by the decode itself), and of the bzip2 block starts given (in rising order, Out
    /// not known yet) those the decode reaches. xz decoders report none: its blocks are in the
    /// file's own index.
    void WatchBoundaries(std::vector<TGzipRestartPoint> candidates, TBoundarySeen seen) {
        FCandidates = std::move(candidates);
        FSeen = std::move(seen);
    }

    /// Decodes up to count bytes into out; returns how many, fewer only at the end or at
    /// damage (Status tells which).
    std::size_t Decode(char* out, std::size_t count);
    /// Ok while decoded bytes are left to hand out, whatever the decoder found after them.
    TStatus Status() const { return FOutputAt < FOutputSize ? TStatus::Ok : FStatus; }
    /// Why the data is damaged ("the data ends early", the library's message).
    const std::string& Reason() const { return FReason; }

protected:
    TStreamDecoder(TStoredRead read, std::int64_t storedSize);
    // Decodes from the input buffer into out; sets made, and the status on end or damage.
    virtual void Step(char* out, std::size_t count, std::size_t& made) = 0;
    // Refills the input when it is used up; false when the stored bytes are all read.
    bool Refill();
    void Damage(std::string reason);
    /// The stored offset of the first byte the decoder has not taken yet.
    std::int64_t TakenTo() const {
        return FReadTo - static_cast<std::int64_t>(FInputSize - FInputAt);
    }
    /// Bytes Step made before this step.
    std::int64_t SteppedTotal() const { return FSteppedTotal; }
    /// Hands the rest of the content to next (a decoder of the bytes that follow), whose
    /// bytes and status Step gives from now on.
    void HandOver(std::unique_ptr<TStreamDecoder> next) { FNext = std::move(next); }
    /// Step through the decoder handed over to; false when there is none.
    bool StepHandedOver(char* out, std::size_t count, std::size_t& made);

    TStoredRead FRead;
    std::int64_t FStoredSize;
    std::int64_t FReadTo = 0;
    std::unique_ptr<char[]> FInput;
    std::size_t FInputSize = 0; // bytes in FInput
    std::size_t FInputAt = 0;   // of which the decoder took these
    TStatus FStatus = TStatus::Ok;
    std::string FReason;
    std::vector<TGzipRestartPoint> FCandidates;
    TBoundarySeen FSeen;

private:
    std::unique_ptr<TStreamDecoder> FNext;
    static constexpr std::size_t OutputPieceSize = std::size_t{64} * 1024;
    // Decoded bytes [FOutputAt, FOutputSize) of FOutput are not handed out yet.
    std::unique_ptr<char[]> FOutput;
    std::size_t FOutputSize = 0;
    std::size_t FOutputAt = 0;
    std::int64_t FSteppedTotal = 0;
};

/// Reads the content of a bzip2, xz or zstd file from the restart points of its index (only
/// the first, its start, when the file has no others), as a stream decoder gives it: reading
/// on from where the last read ended, or a little before it, costs nothing; any other read
/// decodes from the last point before it.
class TStreamReader final : public TDecodedReader {
public:
    TStreamReader(TCompressionFormat format, TStoredRead read,
                  std::shared_ptr<const TGzipIndex> index);

private:
    std::int64_t Restart(std::int64_t offset) override;
    std::size_t DecodeMore(char* out, std::size_t count) override;
    bool RestartsBefore(std::int64_t position, std::int64_t offset) const override;

    TCompressionFormat FFormat;
    TStoredRead FRead;
    std::shared_ptr<const TGzipIndex> FIndex;
    std::unique_ptr<TStreamDecoder> FDecoder;
};
