#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// One decoder of a compressed file's content that keeps its place between reads: a file's
/// source keeps a few of them and gives each read the one that goes on from where it is.
/// Offsets and sizes in bytes of the content, 0-based. Not thread-safe.
///
/// The last RecentSize bytes decoded are kept, so that a read may start a little before where
/// the last one ended (readers look a byte ahead) without a restart; a read further back, or
/// far ahead, restarts at a place the format allows (Restart), and the bytes up to the read are
/// decoded and passed over.
class TDecodedReader {
public:
    static constexpr std::size_t RecentSize = std::size_t{64} * 1024;

    /// A reader of a content of contentSize bytes.
    explicit TDecodedReader(std::int64_t contentSize) : FContentSize(contentSize) {}
    virtual ~TDecodedReader() = default;
    TDecodedReader(const TDecodedReader&) = delete;
    TDecodedReader& operator=(const TDecodedReader&) = delete;

    /// The offset the next read without a restart continues from, or -1 before any read.
    std::int64_t Position() const { return FPosition; }
    /// Whether a read at offset goes on from where this reader is, without a restart: offset
    /// lies among the recent bytes, or after the position and before the next place a restart
    /// could start from (RestartsBefore).
    bool ContinuesTo(std::int64_t offset) const;
    /// Reads count bytes at offset into buffer, fewer only at the content's end; returns how
    /// many. Raises EFileReadError when the stored bytes no longer decode as they did.
    virtual std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t count);

protected:
    /// Starts decoding at the last place at or before offset that the format can start from;
    /// returns that place. Raises EFileReadError when it cannot.
    virtual std::int64_t Restart(std::int64_t offset) = 0;
    /// Decodes up to count bytes on; fewer only at the end of the data or at damage.
    virtual std::size_t DecodeMore(char* out, std::size_t count) = 0;
    /// Whether a restart could begin after position and at or before offset, so that
    /// restarting is cheaper than decoding on.
    virtual bool RestartsBefore(std::int64_t position, std::int64_t offset) const = 0;
    /// Forgets the place: the next read restarts.
    void Forget() {
        FPosition = -1;
        FRecent.clear();
    }

private:
    void Decode(char* out, std::size_t count);

    std::int64_t FContentSize;
    std::int64_t FPosition = -1;
    // The decoded bytes [FPosition - FRecent.size(), FPosition).
    std::string FRecent;
};

/// The message of a read whose stored bytes do not decode as they did.
inline constexpr const char* ChangedCompressedDataMessage =
    "the compressed data no longer decodes as it did when it was indexed: the file changed";
