// Fuzzing of gzip streams as a file may hold them: cut, corrupt, several members, any bytes.
// Input: the stored bytes of a file (the seed corpus holds output of gzip, pigz and bgzip).
// Checked: the full decode that makes the seek index ends (no crash or hang) with a content
// size within what deflate can give and a damage note when it stops early; and reading the
// content through the index, starting at each restart point and at places between them,
// gives the same bytes as reading it from the start in one go. With
// QUILLORY_FUZZ_SMALL_SIZES restart points are a few bytes apart, so small inputs have many.
#include "tests/fuzz/UFuzzFile.h"
#include "text/UFileAccess.h"
#include "text/UGzipIndex.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string stored(reinterpret_cast<const char*>(data), size);
    const TStoredRead read = StoredReadOfBytes(stored);
    auto index = std::make_shared<const TGzipIndex>(
        BuildGzipIndex(read, static_cast<std::int64_t>(stored.size())));
    Check(index->DecodedSize >= 0 &&
          index->DecodedSize <= static_cast<std::int64_t>(stored.size()) * 1032);
    Check(!index->Points.empty() && index->Points.front().Out == 0);
    Check(index->Damaged == !index->DamageReason.empty());
    // Fuzz inputs decode to little; a bomb of many MiB is passed over rather than held whole.
    if (index->DecodedSize > (std::int64_t{16} << 20))
        return 0;

    std::string whole(static_cast<std::size_t>(index->DecodedSize), '\0');
    TGzipIntervalReader first(read, index);
    Check(first.ReadAt(0, whole.data(), whole.size()) == whole.size());
    TGzipIntervalReader reader(read, index);
    std::string part;
    for (const TGzipRestartPoint& point : index->Points) {
        for (const std::int64_t offset : {point.Out, point.Out + 7, point.Out - 3}) {
            if (offset < 0 || offset >= index->DecodedSize)
                continue;
            const std::size_t length =
                std::min<std::size_t>(100, static_cast<std::size_t>(index->DecodedSize - offset));
            part.assign(length, '\0');
            Check(reader.ReadAt(offset, part.data(), length) == length);
            Check(std::memcmp(part.data(), whole.data() + offset, length) == 0);
        }
    }
    return 0;
}
