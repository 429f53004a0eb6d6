#pragma once

#include "text/UCompressionFormat.h"
#include "text/UDecodedReader.h"
#include "text/UGzipIndex.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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
    virtual ~TStreamDecoder() = default;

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

    TStoredRead FRead;
    std::int64_t FStoredSize;
    std::int64_t FReadTo = 0;
    std::unique_ptr<char[]> FInput;
    std::size_t FInputSize = 0; // bytes in FInput
    std::size_t FInputAt = 0;   // of which the decoder took these
    TStatus FStatus = TStatus::Ok;
    std::string FReason;

private:
    static constexpr std::size_t OutputPieceSize = std::size_t{64} * 1024;
    // Decoded bytes [FOutputAt, FOutputSize) of FOutput are not handed out yet.
    std::unique_ptr<char[]> FOutput;
    std::size_t FOutputSize = 0;
    std::size_t FOutputAt = 0;
};

/// Reads the content of a file that has no restart points from its start, as a stream decoder
/// gives it: reading on from where the last read ended, or a little before it, costs nothing;
/// any read before that decodes again from the start.
class TStreamReader final : public TDecodedReader {
public:
    TStreamReader(TCompressionFormat format, TStoredRead read, std::int64_t storedSize,
                  std::int64_t decodedSize);

private:
    std::int64_t Restart(std::int64_t offset) override;
    std::size_t DecodeMore(char* out, std::size_t count) override;
    bool RestartsBefore(std::int64_t, std::int64_t) const override { return false; }

    TCompressionFormat FFormat;
    TStoredRead FRead;
    std::int64_t FStoredSize;
    std::unique_ptr<TStreamDecoder> FDecoder;
};
