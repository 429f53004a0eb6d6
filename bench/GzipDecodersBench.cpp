// The decoders of gzip in Debian on one file, for the full decode that makes the seek index:
// zlib (the reference), libdeflate (whole buffers only) and ISA-L's igzip inflate, each
// checking the CRC as the format asks; then what Quillory's own build does (zlib stopping at
// each deflate block for restart points, CRC and line ends counted), and the reads of one
// restart interval at random places through the kept index. Prints MB/s of decoded output.
//   build/bench/bench_gzip_decoders FILE.gz
#include "text/UFileAccess.h"
#include "text/UGzipIndex.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point since) {
    return std::chrono::duration<double>(TClock::now() - since).count();
}

// The whole file is put into memory before any clock starts, so that the disk has no part in the
// rates compared.
std::string ReadAll(const char* path) {
    const int handle = ::open(path, O_RDONLY);
    struct stat info {};
    ::fstat(handle, &info);
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        // One read may return fewer bytes than asked for, so the loop goes on from what is there;
        // an error or an early end of the file stops it.
        const ssize_t got = ::read(handle, bytes.data() + done, bytes.size() - done);
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(handle);
    return bytes;
}

// Room for 1 MiB of decoded bytes, overwritten on each round by the streaming decoders: they count
// the output but do not keep it.
constexpr std::size_t OutSize = std::size_t{1} << 20;

std::uint64_t Zlib(const std::string& in) {
    z_stream z{};
    // 31 is the largest window, 15 bits, plus 16 for a gzip header and trailer; zlib then checks
    // the CRC by itself.
    inflateInit2(&z, 31);
    std::vector<unsigned char> out(OutSize);
    std::uint64_t total = 0;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    for (;;) {
        z.next_out = out.data();
        z.avail_out = OutSize;
        const int result = inflate(&z, Z_NO_FLUSH);
        // What this call made is the room given less the room left: with 48,576 of 1,048,576 bytes
        // still free, 1,000,000 are added.
        total += OutSize - z.avail_out;
        if (result == Z_STREAM_END) {
            if (z.avail_in == 0)
                break;
            // The reset leaves next_in and avail_in alone, so decoding goes on at the byte after
            // the finished member.
            inflateReset(&z); // the next member
        } else if (result != Z_OK) {
            break;
        }
    }
    inflateEnd(&z);
    return total;
}

std::uint64_t Isal(const std::string& in) {
    // On the heap, as the state carries its own window buffers and is large for a stack.
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_GZIP;
    std::vector<unsigned char> out(OutSize);
    std::uint64_t total = 0;
    state->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    state->avail_in = static_cast<std::uint32_t>(in.size());
    for (;;) {
        state->next_out = out.data();
        state->avail_out = OutSize;
        const int result = isal_inflate(state.get());
        total += OutSize - state->avail_out;
        if (result != ISAL_DECOMP_OK)
            break;
        // ISAL_DECOMP_OK also comes back when only the output buffer is full, so the end of a
        // member is told by the block state.
        if (state->block_state == ISAL_BLOCK_FINISH) {
            if (state->avail_in == 0)
                break;
            // The next member.
            std::uint8_t* next = state->next_in;
            // Position, remaining length and CRC mode are set again after the reset, so that the
            // next member starts where this one ended and is checked too.
            const std::uint32_t left = state->avail_in;
            isal_inflate_reset(state.get());
            state->crc_flag = ISAL_GZIP;
            state->next_in = next;
            state->avail_in = left;
        }
    }
    return total;
}

// Decodes each member in one call straight behind the one before, so the decoded size must be
// known beforehand; main passes what Zlib counted.
std::uint64_t Libdeflate(const std::string& in, std::size_t decodedSize) {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    // The spare byte keeps the buffer from being empty when nothing is decoded. Allocating and
    // zeroing it falls within the time measured.
    std::vector<char> out(decodedSize + 1);
    std::uint64_t total = 0;
    std::size_t at = 0;
    while (at < in.size()) {
        std::size_t used = 0;
        std::size_t made = 0;
        if (libdeflate_gzip_decompress_ex(decompressor, in.data() + at, in.size() - at,
                                          out.data() + total, out.size() - total, &used,
                                          &made) != LIBDEFLATE_SUCCESS)
            break;
        // Members of 300 and 200 stored bytes that decode to 1,000 and 700 move `at` to 300, then
        // 500, and `total` to 1,000, then 1,700.
        at += used;
        total += made;
    }
    libdeflate_free_decompressor(decompressor);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.gz\n", argv[0]);
        return 2;
    }
    const std::string in = ReadAll(argv[1]);
    std::printf("%s: %.1f MB stored\n", argv[1], in.size() / 1e6);
    // The rate is of decoded bytes, in millions: 500,000,000 bytes in 2 s print as 250.0 MB/s.
    const auto report = [](const char* name, std::uint64_t bytes, double seconds) {
        std::printf("%-44s %8.1f MB/s  (%.3f s, %.1f MB)\n", name, bytes / 1e6 / seconds, seconds,
                    bytes / 1e6);
    };
    auto start = TClock::now();
    // Has to run before Libdeflate, which sizes its output buffer by this count.
    const std::uint64_t size = Zlib(in);
    report("zlib inflate, CRC", size, Seconds(start));
    start = TClock::now();
    const std::uint64_t isal = Isal(in);
    report("ISA-L igzip inflate, CRC", isal, Seconds(start));
    start = TClock::now();
    const std::uint64_t libdeflate = Libdeflate(in, size);
    report("libdeflate (whole output buffer), CRC", libdeflate, Seconds(start));

    const TStoredRead read = StoredReadOfBytes(in);
    start = TClock::now();
    auto index = std::make_shared<const TGzipIndex>(
        BuildGzipIndex(read, static_cast<std::int64_t>(in.size())));
    report("seek index build (zlib, block stops, CRC, lines)", index->DecodedSize, Seconds(start));
    std::printf("restart points: %zu\n", index->Points.size());

    // A read of 64 KiB at random places: at most one interval decoded before it.
    std::mt19937_64 random(1);
    constexpr int Reads = 50;
    double slowest = 0;
    start = TClock::now();
    std::vector<char> buffer(65536);
    for (int i = 0; i < Reads; ++i) {
        // A new reader for each read, so that none gains from what an earlier one decoded. It is
        // made before `one` is taken: its construction counts in the mean but not in the slowest.
        TGzipIntervalReader reader(read, index);
        const auto one = TClock::now();
        // The remainder keeps the offset below the decoded size, and the fixed seed gives the same
        // offsets on each run over the same file.
        reader.ReadAt(static_cast<std::int64_t>(random() % index->DecodedSize), buffer.data(),
                      buffer.size());
        slowest = std::max(slowest, Seconds(one));
    }
    std::printf("random 64 KiB read: mean %.1f ms, slowest %.1f ms\n", Seconds(start) / Reads * 1e3,
                slowest * 1e3);
    return 0;
}
