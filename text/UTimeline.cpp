/*
 * Counts timed log lines into power-of-two-wide buckets, and from the same pass derives pauses,
 * bursts and a byte form that can be read back. Each added line goes through the step from the
 * previous time (pause histogram and longest-gap heap), then into a bucket, widening the buckets
 * when the span outgrows MaxBuckets. Lines must come in file order, because the last time counted
 * is the state the next pause is measured from. Timelines built over separate pieces are joined by
 * bringing both to one width and adding bucket to bucket. The median, gaps and bursts are worked
 * out on request from the histogram, heap and buckets.
 */
#include "text/UTimeline.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Four characters without a terminating zero, so sizeof gives 4, the same 4 that
// MaxSerializedBytes starts with.
constexpr char Magic[4] = {'Q', 'T', 'L', '1'};

// Integer division truncates toward zero, so one is taken off when there is a remainder and the
// signs differ: -5 by 2 gives -2, remainder -1, hence -3. Times before 0 need this to fall into
// the bucket that begins at or before them.
std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
    const std::int64_t quotient = value / by;
    return (value % by != 0 && (value < 0) != (by < 0)) ? quotient - 1 : quotient;
}

std::size_t SlotOf(TLineLevel level) {
    return static_cast<std::size_t>(level); // None is the last slot
}

bool LongerPause(const TTimeline::TGap& a, const TTimeline::TGap& b) {
    return a.To - a.From > b.To - b.From; // a min-heap on the length with std::push_heap
}

class TWriter {
public:
    // Low byte first whatever the machine's own order, so the bytes read back the same elsewhere.
    // The cast to unsigned keeps the shifts plain for negative times.
    void Number(std::int64_t value) {
        for (int i = 0; i < 8; ++i)
            FBytes.push_back(
                static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
    }
    std::string Take() { return std::move(FBytes); }
    void Raw(const char* bytes, std::size_t size) { FBytes.append(bytes, size); }

private:
    std::string FBytes;
};

// Keeps a view, not a copy: the bytes must outlive the reader. A read that fails leaves the
// position where it was, and FAt stays within the size, so size minus FAt cannot wrap.
class TReader {
public:
    explicit TReader(std::string_view bytes) : FBytes(bytes) {}
    bool Number(std::int64_t& value) {
        if (FBytes.size() - FAt < 8)
            return false;
        std::uint64_t bits = 0;
        // Through unsigned char first: a plain char of 0x80 or more may be negative, and its sign
        // bits would flood the higher bytes.
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(FBytes[FAt + i]))
                    << (8 * i);
        FAt += 8;
        value = static_cast<std::int64_t>(bits);
        return true;
    }
    bool Raw(const char* expected, std::size_t size) {
        if (FBytes.size() - FAt < size || std::memcmp(FBytes.data() + FAt, expected, size) != 0)
            return false;
        FAt += size;
        return true;
    }
    bool AtEnd() const { return FAt == FBytes.size(); }
    std::size_t Left() const { return FBytes.size() - FAt; }

private:
    std::string_view FBytes;
    std::size_t FAt = 0;
};

// Counts the lines of one bucket in another.
void AddBucket(TTimeline::TBucket& to, const TTimeline::TBucket& from) {
    for (std::size_t slot = 0; slot < TTimeline::LevelSlots; ++slot)
        to.Lines[slot] += from.Lines[slot];
    // 0 stands for "no line yet", so it must be kept out of the minimum, or merging with an empty
    // bucket would erase a real first line.
    if (from.FirstLine != 0)
        to.FirstLine = to.FirstLine == 0 ? from.FirstLine : std::min(to.FirstLine, from.FirstLine);
}

} // namespace

std::int64_t TTimeline::TBucket::Total() const {
    std::int64_t total = 0;
    for (const std::int64_t lines : Lines)
        total += lines;
    return total;
}

void TTimeline::Add(std::int64_t time, TLineLevel level, std::int64_t line) {
    time = std::clamp(time, -MaxAbsTime, MaxAbsTime);
    // FLastTime being set tells a later line from the first. The first has no step before it and
    // sets both limits outright, since the zeros they start from are not times that were counted.
    if (FLastTime) {
        CountStep(*FLastTime, time, line);
        FMinTime = std::min(FMinTime, time);
        FMaxTime = std::max(FMaxTime, time);
    } else {
        FMinTime = FMaxTime = time;
        FFirstTime = time;
        FFirstLine = line;
    }
    FLastTime = time;
    TBucket& bucket = FBuckets[BucketIndex(time)];
    ++bucket.Lines[SlotOf(level)];
    bucket.FirstLine = bucket.FirstLine == 0 ? line : std::min(bucket.FirstLine, line);
    ++FLines;
}

// Equal times count as no pause, which also keeps 0 out of PauseSlot, where it has no leading bit.
// Times 5, 5, 9, 7 so record one pause of 4 and set FWentBack.
void TTimeline::CountStep(std::int64_t from, std::int64_t to, std::int64_t lineAfter) {
    if (to < from) {
        FWentBack = true;
        return;
    }
    if (to == from)
        return;
    ++FPauses[PauseSlot(static_cast<std::uint64_t>(to - from))];
    KeepGapCandidate({from, to, lineAfter});
}

void TTimeline::KeepGapCandidate(const TGap& gap) {
    if (FGapCandidates.size() < MaxGapCandidates) {
        FGapCandidates.push_back(gap);
        std::push_heap(FGapCandidates.begin(), FGapCandidates.end(), LongerPause);
    } else if (LongerPause(gap, FGapCandidates.front())) {
        std::pop_heap(FGapCandidates.begin(), FGapCandidates.end(), LongerPause);
        FGapCandidates.back() = gap;
        std::push_heap(FGapCandidates.begin(), FGapCandidates.end(), LongerPause);
    }
}

void TTimeline::Append(const TTimeline& later, std::int64_t lineOffset) {
    if (later.FLines == 0)
        return;
    TTimeline other = later; // widened to this one's width below
    // Only buckets with lines are shifted: adding the offset to a 0 would make an empty bucket
    // look as if it had a first line.
    for (TBucket& bucket : other.FBuckets)
        if (bucket.FirstLine != 0)
            bucket.FirstLine += lineOffset;
    for (TGap& gap : other.FGapCandidates)
        gap.LineAfter += lineOffset;
    other.FFirstLine += lineOffset;
    // With nothing counted here there is no step to join and no bucket to merge, so the other is
    // taken whole, its width included.
    if (FLines == 0) {
        *this = std::move(other);
        return;
    }
    // The pause across the seam is in neither timeline. It has to be counted before FLastTime is
    // replaced below, and with the line number already shifted.
    CountStep(*FLastTime, *other.FFirstTime, other.FFirstLine);
    FWentBack = FWentBack || other.FWentBack;
    for (std::size_t slot = 0; slot < FPauses.size(); ++slot)
        FPauses[slot] += other.FPauses[slot];
    for (const TGap& gap : other.FGapCandidates)
        KeepGapCandidate(gap);
    // Both widths are powers of two, so doubling the narrower one lands exactly on the other. From
    // here on bucket indexes of the two mean the same times.
    while (FWidth < other.FWidth)
        Widen();
    while (other.FWidth < FWidth)
        other.Widen();
    auto lastIndex = [](const TTimeline& timeline) {
        return timeline.FFirst + static_cast<std::int64_t>(timeline.FBuckets.size()) - 1;
    };
    // Both widen together to keep their indexes comparable. If one covers 0..399 and the other
    // 500..599, the union is 600 buckets; one doubling makes it 300, which fits.
    while (std::max(lastIndex(*this), lastIndex(other)) - std::min(FFirst, other.FFirst) + 1 >
           static_cast<std::int64_t>(MaxBuckets)) {
        Widen();
        other.Widen();
    }
    // Grows this deque at both ends until it covers the other's range, so the offset other.FFirst
    // - FFirst used below cannot be negative.
    for (; FFirst > other.FFirst; --FFirst)
        FBuckets.emplace_front();
    while (lastIndex(*this) < lastIndex(other))
        FBuckets.emplace_back();
    for (std::size_t i = 0; i < other.FBuckets.size(); ++i) {
        AddBucket(FBuckets[static_cast<std::size_t>(other.FFirst - FFirst) + i], other.FBuckets[i]);
    }
    FMinTime = std::min(FMinTime, other.FMinTime);
    FMaxTime = std::max(FMaxTime, other.FMaxTime);
    FLastTime = other.FLastTime;
    FLines += other.FLines;
}

// The last time already lies in a bucket, so BucketIndex neither grows nor widens anything here.
// The limits, the pauses and FLastTime stay as they are, because these lines add no new time.
void TTimeline::AddAtLastTime(const TBucket& lines) {
    if (!FLastTime || lines.Total() == 0)
        return;
    AddBucket(FBuckets[BucketIndex(*FLastTime)], lines);
    FLines += lines.Total();
}

// Parse checks line numbers from below only, as it does not know the file's length; this checks
// them against it. Empty buckets are passed over, their FirstLine being 0.
bool TTimeline::LinesWithin(std::int64_t lineCount) const {
    const auto within = [lineCount](std::int64_t line) { return line >= 1 && line <= lineCount; };
    if (FLines > 0 && !within(FFirstLine))
        return false;
    for (const TBucket& bucket : FBuckets)
        if (bucket.FirstLine != 0 && !within(bucket.FirstLine))
            return false;
    for (const TGap& gap : FGapCandidates)
        if (!within(gap.LineAfter))
            return false;
    return FLines <= lineCount;
}

std::size_t TTimeline::BucketIndex(std::int64_t time) {
    if (FBuckets.empty()) {
        FFirst = FloorDiv(time, FWidth);
        FBuckets.emplace_back();
        return 0;
    }
    // Each widening changes FFirst and the time's index, so both are worked out afresh. The span
    // is tested before any bucket is added, which bounds the memory even for a far jump: with one
    // bucket at 0 and a time of 1000, the span is 1001 at width 1, 501 at width 2 and 251 at width
    // 4, so index 250 is returned.
    for (;;) {
        // The width is a power of two: the shift is the floor of the division, and a lot
        // cheaper, once per line.
        const std::int64_t index = time >> std::countr_zero(static_cast<std::uint64_t>(FWidth));
        const std::int64_t last = FFirst + static_cast<std::int64_t>(FBuckets.size()) - 1;
        const std::int64_t low = std::min(FFirst, index);
        const std::int64_t high = std::max(last, index);
        if (high - low + 1 > static_cast<std::int64_t>(MaxBuckets)) {
            Widen();
            continue;
        }
        for (; FFirst > index; --FFirst)
            FBuckets.emplace_front();
        while (FFirst + static_cast<std::int64_t>(FBuckets.size()) <= index)
            FBuckets.emplace_back();
        return static_cast<std::size_t>(index - FFirst);
    }
}

// Pairs are formed by absolute index, not by position in the deque, so bucket starts stay
// multiples of the width. Buckets -3..0 become -2..0: -3 goes alone into -2, -2 and -1 into -1,
// and 0 into 0. An odd FFirst thus leaves its first bucket unpaired.
void TTimeline::Widen() {
    const std::int64_t first = FloorDiv(FFirst, 2);
    std::deque<TBucket> merged;
    for (std::size_t i = 0; i < FBuckets.size(); ++i) {
        const auto at =
            static_cast<std::size_t>(FloorDiv(FFirst + static_cast<std::int64_t>(i), 2) - first);
        if (merged.size() <= at)
            merged.resize(at + 1);
        AddBucket(merged[at], FBuckets[i]);
    }
    FBuckets = std::move(merged);
    FFirst = first;
    FWidth *= 2;
}

// Stops at the first doubling that reaches width: from 1, a request for 1000 would end at 1024. A
// width below the present one changes nothing.
void TTimeline::WidenTo(std::int64_t width) {
    while (FWidth < width)
        Widen();
}

TTimeline TTimeline::OfBuckets(std::int64_t width, std::int64_t start, std::vector<TBucket> buckets,
                               std::int64_t minTime, std::int64_t maxTime) {
    // FLastTime stays unset, so AddAtLastTime adds nothing to such a timeline.
    TTimeline timeline;
    timeline.FWidth = width;
    timeline.FFirst = FloorDiv(start, width);
    timeline.FBuckets.assign(buckets.begin(), buckets.end());
    for (const TBucket& bucket : timeline.FBuckets)
        timeline.FLines += bucket.Total();
    timeline.FMinTime = minTime;
    timeline.FMaxTime = maxTime;
    return timeline;
}

std::size_t TTimeline::BucketOf(std::int64_t time) const {
    if (FBuckets.empty())
        return 0;
    const std::int64_t index = FloorDiv(time, FWidth) - FFirst;
    return static_cast<std::size_t>(
        std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(FBuckets.size()) - 1));
}

// The pause must not be 0. For 100 the leading bit is 2^6 and the next four bits are 1001, so the
// slot is 6 * 16 + 9 = 105, shared by 100 to 103. Below 32 each length has a slot of its own.
std::size_t TTimeline::PauseSlot(std::uint64_t pause) {
    const auto power = static_cast<std::size_t>(std::bit_width(pause) - 1);
    // The next four bits below the leading one: which sixteenth of the power.
    const auto step = power >= 4 ? static_cast<std::size_t>((pause >> (power - 4)) & 15)
                                 : static_cast<std::size_t>((pause << (4 - power)) & 15);
    return power * PauseSteps + step;
}

// Undoes PauseSlot down to the slot's lower edge: 105 gives power 6 and step 9, so 64 + (9 << 2) =
// 100. For small powers the step was shifted up and is shifted back: slot 24 gives 2 + (8 >> 3) =
// 3.
std::int64_t TTimeline::PauseOfSlot(std::size_t slot) {
    const std::size_t power = slot / PauseSteps;
    const auto step = static_cast<std::uint64_t>(slot % PauseSteps);
    const std::uint64_t base = std::uint64_t{1} << power;
    return static_cast<std::int64_t>(power >= 4 ? base + (step << (power - 4))
                                                : base + (step >> (4 - power)));
}

std::int64_t TTimeline::MedianPause() const {
    std::int64_t total = 0;
    for (const std::int64_t count : FPauses)
        total += count;
    if (total == 0)
        return 0;
    std::int64_t seen = 0;
    // Slot order is length order, so the running count finds the median without keeping the
    // pauses. Two pauses of 1 and one of 100 total 3; after slot 0, 2 * 2 >= 3 holds and 1 is
    // returned. With an even total it is the lower of the middle two.
    for (std::size_t slot = 0; slot < FPauses.size(); ++slot) {
        seen += FPauses[slot];
        if (2 * seen >= total)
            return PauseOfSlot(slot);
    }
    return 0;
}

std::vector<TTimeline::TGap> TTimeline::Gaps() const {
    const std::int64_t median = MedianPause();
    if (median == 0)
        return {};
    // Pauses are under 2^54 ms (times lie within MaxAbsTime): the product cannot overflow.
    const std::int64_t longer = std::max<std::int64_t>(GapFactor * median, 1000);
    // Median 20 gives 400, so the floor of 1000 decides; median 200 gives 4000. The candidates lie
    // in heap order, hence the sort by line number, which is file order even where times went
    // back.
    std::vector<TGap> gaps;
    for (const TGap& gap : FGapCandidates)
        if (gap.To - gap.From > longer)
            gaps.push_back(gap);
    std::sort(gaps.begin(), gaps.end(),
              [](const TGap& a, const TGap& b) { return a.LineAfter < b.LineAfter; });
    return gaps;
}

std::vector<std::size_t> TTimeline::Bursts() const {
    // Empty buckets are left out, as long quiet stretches would otherwise pull the median down to
    // 0.
    std::vector<std::int64_t> totals;
    for (const TBucket& bucket : FBuckets)
        if (const std::int64_t total = bucket.Total(); total > 0)
            totals.push_back(total);
    if (totals.empty())
        return {};
    std::nth_element(totals.begin(),
                     totals.begin() + static_cast<std::ptrdiff_t>(totals.size() / 2), totals.end());
    const std::int64_t median = totals[totals.size() / 2];
    // Totals 2, 3, 5 and 50 have the median 5 (the upper middle one), so a bucket needs more than
    // 20 lines. The floor of 10 keeps sparse logs from showing bursts of a few lines.
    const std::int64_t over = std::max<std::int64_t>(4 * median, 10);
    std::vector<std::size_t> bursts;
    // Neighbouring busy buckets make one burst: with a limit of 20, totals 30, 40, 2, 35 give
    // indexes 0 and 3.
    bool inBurst = false;
    for (std::size_t i = 0; i < FBuckets.size(); ++i) {
        const bool burst = FBuckets[i].Total() > over;
        if (burst && !inBurst)
            bursts.push_back(i); // where a run of busy buckets begins
        inBurst = burst;
    }
    return bursts;
}

// The order of the numbers is the format: a field added or moved here must change in Parse too,
// and in MaxSerializedBytes, which counts nine numbers in the head. Gap candidates are written in
// heap order, which Parse checks.
std::string TTimeline::Serialize() const {
    TWriter out;
    out.Raw(Magic, sizeof Magic);
    for (const std::int64_t value :
         {FWidth, FFirst, FLines, FMinTime, FMaxTime, std::int64_t{FWentBack},
          FFirstTime.value_or(0), FLastTime.value_or(0), FFirstLine})
        out.Number(value);
    for (const std::int64_t count : FPauses)
        out.Number(count);
    out.Number(static_cast<std::int64_t>(FBuckets.size()));
    for (const TBucket& bucket : FBuckets) {
        for (const std::int64_t lines : bucket.Lines)
            out.Number(lines);
        out.Number(bucket.FirstLine);
    }
    out.Number(static_cast<std::int64_t>(FGapCandidates.size()));
    for (const TGap& gap : FGapCandidates) {
        out.Number(gap.From);
        out.Number(gap.To);
        out.Number(gap.LineAfter);
    }
    return out.Take();
}

std::optional<TTimeline> TTimeline::Parse(std::string_view bytes) {
    TReader in(bytes);
    if (!in.Raw(Magic, sizeof Magic))
        return std::nullopt;
    TTimeline timeline;
    std::int64_t wentBack = 0, firstTime = 0, lastTime = 0;
    for (std::int64_t* value :
         {&timeline.FWidth, &timeline.FFirst, &timeline.FLines, &timeline.FMinTime,
          &timeline.FMaxTime, &wentBack, &firstTime, &lastTime, &timeline.FFirstLine})
        if (!in.Number(*value))
            return std::nullopt;
    auto within = [&](std::int64_t time) {
        return time >= timeline.FMinTime && time <= timeline.FMaxTime;
    };
    // A width is a power of two, no wider than times within MaxAbsTime ask for; an empty
    // timeline holds nothing but zeros.
    if (timeline.FWidth <= 0 || timeline.FWidth > MaxWidth ||
        !std::has_single_bit(static_cast<std::uint64_t>(timeline.FWidth)) || timeline.FLines < 0 ||
        (wentBack != 0 && wentBack != 1) || timeline.FMinTime > timeline.FMaxTime ||
        timeline.FMinTime < -MaxAbsTime || timeline.FMaxTime > MaxAbsTime)
        return std::nullopt;
    if (timeline.FLines == 0) {
        if (timeline.FMinTime != 0 || timeline.FMaxTime != 0 || firstTime != 0 || lastTime != 0 ||
            timeline.FFirstLine != 0 || wentBack != 0)
            return std::nullopt;
    } else {
        if (!within(firstTime) || !within(lastTime) || timeline.FFirstLine < 1)
            return std::nullopt;
        // Set only when lines were counted: Add takes an unset FLastTime as the sign of a first
        // line, so an empty timeline read back must not hold a time of 0.
        timeline.FFirstTime = firstTime;
        timeline.FLastTime = lastTime;
    }
    timeline.FWentBack = wentBack == 1;
    // A pause lies between two lines and within twice MaxAbsTime: at most one a line, in the
    // slots of pauses under 2^54 ms.
    std::int64_t pauses = 0;
    for (std::size_t slot = 0; slot < timeline.FPauses.size(); ++slot) {
        // Comparing with what is left of FLines, rather than adding first, keeps the sum from
        // overflowing on huge counts. The line counts of the buckets below are checked the same
        // way.
        std::int64_t& count = timeline.FPauses[slot];
        if (!in.Number(count) || count < 0 || count > timeline.FLines - pauses ||
            (count > 0 && slot >= MaxPausePower * PauseSteps))
            return std::nullopt;
        pauses += count;
    }
    std::int64_t buckets = 0;
    if (!in.Number(buckets) || buckets < 0 || buckets > static_cast<std::int64_t>(MaxBuckets) ||
        (buckets == 0) != (timeline.FLines == 0))
        return std::nullopt;
    // The buckets hold every time counted.
    if (buckets > 0 &&
        (timeline.FFirst != FloorDiv(timeline.FMinTime, timeline.FWidth) ||
         FloorDiv(timeline.FMaxTime, timeline.FWidth) != timeline.FFirst + buckets - 1))
        return std::nullopt;
    std::int64_t counted = 0;
    for (std::int64_t i = 0; i < buckets; ++i) {
        TBucket bucket;
        for (std::int64_t& lines : bucket.Lines) {
            if (!in.Number(lines) || lines < 0 || lines > timeline.FLines - counted)
                return std::nullopt;
            counted += lines;
        }
        // A first line goes with a bucket that has lines, and 0 with an empty one; AddBucket and
        // Append rely on that.
        if (!in.Number(bucket.FirstLine) || bucket.FirstLine < 0 ||
            (bucket.FirstLine == 0) != (bucket.Total() == 0))
            return std::nullopt;
        timeline.FBuckets.push_back(bucket);
    }
    std::int64_t gaps = 0;
    // gaps is bounded before it is multiplied. A gap takes three numbers, 24 bytes, and the bytes
    // left must match exactly, so both a cut-off end and trailing bytes are refused.
    if (counted != timeline.FLines || !in.Number(gaps) || gaps < 0 ||
        gaps > static_cast<std::int64_t>(MaxGapCandidates) ||
        in.Left() != static_cast<std::size_t>(gaps) * 24)
        return std::nullopt;
    for (std::int64_t i = 0; i < gaps; ++i) {
        TGap gap;
        if (!in.Number(gap.From) || !in.Number(gap.To) || !in.Number(gap.LineAfter) ||
            gap.To <= gap.From || gap.From < timeline.FMinTime || gap.To > timeline.FMaxTime ||
            gap.LineAfter < 1)
            return std::nullopt;
        timeline.FGapCandidates.push_back(gap);
    }
    // KeepGapCandidate takes the front as the shortest pause, so adding to a timeline read back
    // works only if the heap order holds.
    if (!std::is_heap(timeline.FGapCandidates.begin(), timeline.FGapCandidates.end(), LongerPause))
        return std::nullopt;
    return timeline;
}
