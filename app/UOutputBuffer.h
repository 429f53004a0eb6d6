#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

/// The output of a command-line run could not be written (a full disk, a closed pipe).
class EOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Writes the bytes and flushes them; raises EOutputError, with the system's reason when it
/// gives one, when the stream fails.
inline void WriteOutput(std::ostream& out, const char* data, std::size_t size) {
    errno = 0;
    out.write(data, static_cast<std::streamsize>(size));
    out.flush();
    if (!out) {
        const int error = errno;
        throw EOutputError(std::string("cannot write the output") +
                           (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    }
}

/// Collects the output of a command-line run and hands it to the stream in large writes.
/// The first write that fails raises EOutputError, so that a long run stops there instead of
/// reading on; after it nothing more is written.
class TOutputBuffer {
public:
    /// Output is gathered and written in pieces of this many bytes.
    static constexpr std::size_t Chunk = std::size_t{1} << 20;

    explicit TOutputBuffer(std::ostream& out) : FOut(out) { FBuffer.reserve(Chunk); }
    // Inlined into its callers: a search may print millions of lines through it.
    [[gnu::always_inline]] void Append(const char* data, std::size_t size) {
        FBuffer.append(data, size);
        if (FBuffer.size() >= Chunk)
            Flush();
    }
    void Append(const std::string& text) { Append(text.data(), text.size()); }
    void Flush() {
        if (FFailed) {
            FBuffer.clear();
            return;
        }
        try {
            WriteOutput(FOut, FBuffer.data(), FBuffer.size());
        } catch (const EOutputError&) {
            FFailed = true;
            FBuffer.clear();
            throw;
        }
        FBuffer.clear();
    }
    /// Writes large output straight to the stream (after what is gathered), without a copy.
    void WriteThrough(std::string_view bytes) {
        Flush();
        if (FFailed)
            return;
        try {
            WriteOutput(FOut, bytes.data(), bytes.size());
        } catch (const EOutputError&) {
            FFailed = true;
            throw;
        }
    }
    /// Flush for the way out after another failure: a failed write is not raised, since that
    /// failure is the one to report.
    void FlushAfterFailure() noexcept {
        try {
            Flush();
        } catch (const EOutputError&) {
        }
    }

private:
    std::ostream& FOut;
    std::string FBuffer;
    bool FFailed = false;
};
