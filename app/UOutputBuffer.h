#pragma once

#include <cstddef>
#include <ostream>
#include <string>

/// Collects the output of a command-line run and hands it to the stream in large writes.
class TOutputBuffer {
public:
    /// Output is gathered and written in pieces of this many bytes.
    static constexpr std::size_t Chunk = std::size_t{1} << 20;

    explicit TOutputBuffer(std::ostream& out) : FOut(out) { FBuffer.reserve(Chunk); }
    void Append(const char* data, std::size_t size) {
        FBuffer.append(data, size);
        if (FBuffer.size() >= Chunk)
            Flush();
    }
    void Append(const std::string& text) { Append(text.data(), text.size()); }
    void Flush() {
        FOut.write(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
        FBuffer.clear();
    }

private:
    std::ostream& FOut;
    std::string FBuffer;
};
