#include "doc/UWindowJob.h"

#include "text/UFileAccess.h"
#include "text/UFileLineCountCache.h"
#include "text/ULineRule.h"
#include "text/UTextFile.h"
#include "text/UTxtFileLineCounter.h"
#include "text/UWindowLimit.h"

#include <algorithm>

namespace {

void ReadTail(const TWindowJob& job, TWindowJobResult& result) {
    const auto asked = static_cast<std::int32_t>(std::min<std::int64_t>(job.LineCount, INT32_MAX));
    std::string text;
    if (asked <= WindowMaxLines) {
        // Read from the end only as far as the lines need.
        text = ReadTailWindow(job.Path, job.BufferSize, asked);
    } else {
        std::string tail = ReadFileTail(job.Path, job.BufferSize);
        const std::size_t tailSize = tail.size();
        text = LastLines(std::move(tail), static_cast<std::int32_t>(WindowMaxLines));
        // LastLines returns the tail unchanged when it holds no more lines than asked for.
        result.LimitReached = text.size() != tailSize;
    }
    if (job.Packed) {
        result.TailPacked = std::make_unique<TEditorLines>();
        result.TailPacked->SetText(text);
        result.TailPacked->MaxColumns(); // measured here, not on the GUI thread
        result.TailLines = static_cast<std::int64_t>(result.TailPacked->Count());
    } else {
        ForEachLine(text,
                    [&result](std::string_view line) { result.TailListed.emplace_back(line); });
        result.TailLines = static_cast<std::int64_t>(result.TailListed.size());
    }
}

// What a window's reading holds is measured here, not on the GUI thread.
void Measure(TWindowReading& reading) {
    if (reading.Packed)
        reading.Packed->MaxColumns();
}

} // namespace

void RunWindowJob(const TWindowJob& job, TWindowJobResult& result) {
    if (job.Count)
        result.StateBefore = TFileStamp::Of(job.Path);
    // The window first, then the count: the count is then of the file as new as the window.
    switch (job.Kind) {
    case TWindowJob::TKind::CountOnly:
        break;
    case TWindowJob::TKind::Tail:
        ReadTail(job, result);
        break;
    case TWindowJob::TKind::Lines: {
        result.NewReading = std::make_unique<TWindowReading>(job.Packed, job.MaxLineCharacters);
        TPartTextLoader& loader = result.NewReading->Loader;
        loader.SetWindowLimit(job.MaxLines, job.MaxBytes);
        loader.SetReachesAppendedLines(true); // More reads on into lines written since
        loader.SetLineIndex(job.Index);
        loader.Load(job.Path, job.StartLine, job.LineCount, result.NewReading->Target());
        Measure(*result.NewReading);
        result.LimitReached = loader.WindowLimitReached();
        result.CanGrow = loader.HasMore() && !loader.WindowFull();
        break;
    }
    case TWindowJob::TKind::MoreLines: {
        TPartTextLoader& loader = job.Reading->Loader;
        loader.LoadMore(job.LineCount);
        Measure(*job.Reading);
        result.LimitReached = loader.WindowLimitReached();
        result.CanGrow = loader.HasMore() && !loader.WindowFull();
        break;
    }
    }
    if (job.Count) {
        const std::int64_t sizeBefore = GetFileSize(job.Path);
        if (job.CountSampleBytes > 0) {
            result.SampledCount = SampleFileLines(job.Path, job.CountSampleBytes);
            result.Count = &result.SampledCount;
        } else {
            result.Count = &TFileLineCountCache::GetLineCount(job.Path);
        }
        // The size the count is of, known when the file kept its size while it was counted.
        result.CountedSize = GetFileSize(job.Path) == sizeBefore ? sizeBefore : -1;
    }
}

std::int64_t ExpectedJobBytes(const TWindowJob& job, std::int64_t size, std::int64_t lineCount) {
    // A UTF-16 file is counted whole; the figure is only about right for it.
    std::int64_t bytes =
        job.Count ? std::min(size, job.CountSampleBytes > 0 ? job.CountSampleBytes : SampleLimit)
                  : 0;
    const double perLine = lineCount > 0 ? static_cast<double>(size) / lineCount : 100.0;
    switch (job.Kind) {
    case TWindowJob::TKind::CountOnly:
        break;
    case TWindowJob::TKind::Tail:
        bytes += std::min<std::int64_t>(size, job.BufferSize);
        break;
    case TWindowJob::TKind::Lines: {
        // With an index, reading starts near the start line.
        const std::int64_t lines = job.LineCount + (job.Index ? 0 : job.StartLine - 1);
        bytes += std::min<std::int64_t>(size, static_cast<std::int64_t>(lines * perLine));
        break;
    }
    case TWindowJob::TKind::MoreLines:
        bytes += std::min<std::int64_t>(size, static_cast<std::int64_t>(job.LineCount * perLine));
        break;
    }
    return std::max<std::int64_t>(bytes, 1);
}
