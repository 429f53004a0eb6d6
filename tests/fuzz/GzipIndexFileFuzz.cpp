// Fuzzing of the reading of kept seek indexes of gzip files, which lie in a folder any program
// of the user may write to. Input: a seek index file without its closing checksum, which the
// harness adds, so that inputs reach the checks behind it.
// Checked: reading never fails other than by giving nothing; what it gives holds what the
// reader relies on (points from decoded offset 0 on, rising in both offsets, inside the stored
// file and the content); and a reader driven by it over a real gzip stream, which the index
// does not describe, gives bytes or raises EFileReadError, never a crash, a hang or a read past
// what was asked.
#include "tests/fuzz/UFuzzFile.h"
#include "text/UFileAccess.h"
#include "text/UGzipIndex.h"
#include "text/UGzipIndexFile.h"
#include "text/ULineIndexStore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <zlib.h>

namespace {

// A gzip member of a few numbered lines, made once.
const std::string& GzipStream() {
    static const std::string stream = [] {
        std::string text;
        for (int i = 1; i <= 400; ++i)
            text += "line " + std::to_string(i) + " of the text\n";
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
        std::string out(deflateBound(&z, text.size()) + 32, '\0');
        z.next_in = reinterpret_cast<Bytef*>(text.data());
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    }();
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = WithChecksum(data, size, TLineIndexStore::Checksum);
    auto parsed = ParseGzipIndex(bytes);
    if (!parsed)
        return 0;
    const TGzipIndex& index = parsed->Index;
    Check(!index.Points.empty() && index.Points.front().Out == 0);
    for (std::size_t i = 0; i < index.Points.size(); ++i) {
        const TGzipRestartPoint& point = index.Points[i];
        Check(point.Bits >= 0 && point.Bits <= 7 && point.In <= index.StoredSize &&
              point.Out <= index.DecodedSize);
        if (i > 0)
            Check(point.Out > index.Points[i - 1].Out && point.In > index.Points[i - 1].In);
    }
    Check(SerializeGzipIndex(*parsed) == bytes);

    const std::string& stream = GzipStream();
    const TStoredRead read = StoredReadOfBytes(stream);
    TGzipIntervalReader reader(read, std::make_shared<const TGzipIndex>(index));
    char buffer[4096];
    for (const TGzipRestartPoint& point : index.Points) {
        try {
            const std::size_t got = reader.ReadAt(point.Out, buffer, sizeof buffer);
            Check(got <= sizeof buffer);
        } catch (const EFileReadError&) {
            // the index does not fit the stream: a read error, as for a changed file
        }
        if (&point - index.Points.data() > 16)
            break;
    }
    return 0;
}
