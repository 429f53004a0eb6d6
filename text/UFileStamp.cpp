/*
 * Packs what stat reports, following symbolic links, into four integers; 2 s and 5 ns become the
 * single time 2000000005.
 */
#include "text/UFileStamp.h"

#include <sys/stat.h>

TFileStamp TFileStamp::Of(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0)
        return {};
    return {static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
            static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_dev),
            static_cast<std::int64_t>(info.st_ino)};
}
