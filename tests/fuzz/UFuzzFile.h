#pragma once

#include "text/UCompressionFormat.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

/// Stops the fuzzer with a crash when a property does not hold.
inline void Check(bool condition) {
    if (!condition)
        std::abort();
}

/// The bytes of a kept file without its closing checksum (the 64 bits of
/// TLineIndexStore::Checksum), with it: inputs reach the checks behind it.
template <typename TChecksum>
std::string WithChecksum(const std::uint8_t* data, std::size_t size, TChecksum checksum) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::uint64_t sum = checksum(bytes);
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>(sum >> (8 * i) & 0xFF);
    return bytes;
}

/// One temporary file per fuzz program, rewritten with each input: the code under test reads
/// files by name.
class TFuzzFile {
public:
    TFuzzFile() {
        const char* dir = std::getenv("TMPDIR");
        FPath = std::string(dir && *dir ? dir : "/tmp") + "/quillory-fuzz-XXXXXX";
        FFd = ::mkstemp(FPath.data());
        Check(FFd >= 0);
    }
    ~TFuzzFile() {
        ::close(FFd);
        ::unlink(FPath.c_str());
    }
    TFuzzFile(const TFuzzFile&) = delete;
    TFuzzFile& operator=(const TFuzzFile&) = delete;

    /// Makes the file hold exactly these bytes; returns its path.
    const std::string& Write(std::string_view bytes) {
        Check(::ftruncate(FFd, 0) == 0);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count =
                ::pwrite(FFd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            Check(count > 0);
            done += static_cast<std::size_t>(count);
        }
        return FPath;
    }

private:
    std::string FPath;
    int FFd = -1;
};

/// Makes the file at path hold exactly these bytes, creating it when missing.
inline void WriteWholeFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Check(fd >= 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        Check(count > 0);
        done += static_cast<std::size_t>(count);
    }
    ::close(fd);
}

/// Takes little-endian numbers off the front of the input.
class TFuzzInput {
public:
    TFuzzInput(const std::uint8_t* data, std::size_t size)
        : FRest(reinterpret_cast<const char*>(data), size) {}
    std::uint32_t Take(int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes && !FRest.empty(); ++i) {
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(FRest.front()))
                     << (8 * i);
            FRest.remove_prefix(1);
        }
        return value;
    }
    std::string_view Rest() const { return FRest; }

private:
    std::string_view FRest;
};

/// Whether a file of these bytes is read as compressed: readers give its decoded bytes, not
/// these. Targets whose oracle reads the bytes as text leave such inputs to the stream
/// decoders' own targets.
inline bool ReadAsCompressed(std::string_view bytes) {
    return DetectCompressionFormat(bytes) != TCompressionFormat::None;
}
