// Fuzzing of the reading of kept line-index files, which lie in a folder any program of the
// user may write to. Input: an index file without its closing checksum, which the harness
// adds, so that inputs reach the checks behind it.
// Checked: reading never fails other than by giving nothing; what it gives is what the index's
// queries rely on (checkpoints from line 1 at offset 0 on, rising in line and offset, inside
// the file and the count; recorded bytes inside the file, the place not UTF-8 too); the lines'
// timelines kept only when times were counted, naming no line beyond the count, the one to
// continue from no larger than the whole, and written back as read.
#include "tests/fuzz/UFuzzFile.h"
#include "text/ULineIndexStore.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = WithChecksum(data, size, TLineIndexStore::Checksum);
    const auto parsed = TLineIndexStore::Parse(bytes);
    if (!parsed)
        return 0;
    const auto& checkpoints = parsed->Checkpoints;
    Check(!checkpoints.empty());
    Check(checkpoints.front().Line == 1 && checkpoints.front().Offset == 0);
    for (std::size_t i = 1; i < checkpoints.size(); ++i) {
        Check(checkpoints[i].Line > checkpoints[i - 1].Line);
        Check(checkpoints[i].Offset > checkpoints[i - 1].Offset);
        Check(checkpoints[i].Offset < parsed->Stamp.Size);
        Check(checkpoints[i].Line <= parsed->LineCount);
    }
    for (const auto& sample : parsed->Samples)
        Check(sample.Offset >= 0 &&
              sample.Offset + static_cast<std::int64_t>(sample.Bytes.size()) <= parsed->Stamp.Size);
    Check(parsed->LineCount >= 0 && parsed->LongestLine >= 0);
    const auto& nonUtf8 = parsed->NonUtf8;
    Check(nonUtf8.Offset < 0 ||
          (nonUtf8.Offset + static_cast<std::int64_t>(nonUtf8.Bytes.size()) <= parsed->Stamp.Size &&
           nonUtf8.Line >= 1 && nonUtf8.Line <= parsed->LineCount));
    if (!parsed->TimesCounted) {
        Check(!parsed->Timeline && !parsed->ContinueTimeline);
        return 0;
    }
    Check(parsed->Timeline && parsed->Timeline->LinesWithin(parsed->LineCount));
    Check(parsed->TimeFormat != TTimeFormat::None || parsed->Timeline->Empty());
    if (parsed->ContinueTimeline)
        Check(parsed->ContinueTimeline->LinesWithin(parsed->LineCount) &&
              parsed->ContinueTimeline->Lines() <= parsed->Timeline->Lines());
    const auto again = TLineIndexStore::Parse(TLineIndexStore::Serialize(*parsed));
    Check(again && again->Timeline->Serialize() == parsed->Timeline->Serialize() &&
          again->ContinueTimeline.has_value() == parsed->ContinueTimeline.has_value());
    return 0;
}
