// Fuzzing of a kept timeline's bytes (they are read back from the cache folder). Input: the
// bytes, copied into a buffer of their exact size so that a read past them is caught.
// Checked: what Parse takes writes back to the same bytes, keeps its bucket bound and its
// counts, and goes on counting lines (a followed file) within its rules.
#include "text/UTimeline.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::unique_ptr<char[]> bytes(new char[size]);
    if (size > 0)
        std::memcpy(bytes.get(), data, size);
    std::optional<TTimeline> timeline = TTimeline::Parse(std::string_view(bytes.get(), size));
    if (!timeline)
        return 0;
    if (timeline->Serialize() != std::string_view(bytes.get(), size))
        std::abort();
    auto checkRules = [](const TTimeline& kept) {
        if (kept.BucketCount() > TTimeline::MaxBuckets)
            std::abort();
        std::int64_t lines = 0;
        for (std::size_t i = 0; i < kept.BucketCount(); ++i)
            lines += kept.Bucket(i).Total();
        if (lines != kept.Lines())
            std::abort();
        (void)kept.Gaps();
        (void)kept.Bursts();
        (void)kept.BucketOf(kept.MinTime());
    };
    checkRules(*timeline);
    // Lines appended after it, at its ends and far beyond them.
    const std::int64_t line = timeline->Lines() + 1;
    timeline->Add(timeline->MaxTime() + 1000, TLineLevel::Error, line);
    timeline->Add(timeline->MinTime() - 86'400'000, TLineLevel::None, line + 1);
    timeline->Add(TTimeline::MaxAbsTime, TLineLevel::Info, line + 2);
    checkRules(*timeline);
    if (!TTimeline::Parse(timeline->Serialize()))
        std::abort();
    return 0;
}
