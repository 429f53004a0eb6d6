// Writes a log-like text file of about the given size (numbered lines of varied length ending
// in LF), through a ".partial" file renamed at the end, so a file that exists is complete.
// usage: bench_make_log FILE BYTES
#include "tests/support/UTestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE BYTES\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::int64_t size = std::strtoll(argv[2], nullptr, 10);
    const std::string partial = path + ".partial";
    const std::int64_t lines = WriteLogLikeFile(partial, size);
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    std::printf("%s: %lld lines\n", path.c_str(), static_cast<long long>(lines));
    return 0;
}
