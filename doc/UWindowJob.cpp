#include "doc/UWindowJob.h"

#include "text/UFileAccess.h"
#include "text/UFileLineCountCache.h"
#include "text/ULineEnds.h"
#include "text/ULineRule.h"
#include "text/UTextFile.h"
#include "text/UTxtFileLineCounter.h"
#include "text/UWindowLimit.h"

#include <algorithm>

namespace {

// The largest window text kept to continue from, in bytes.
constexpr std::int64_t MaxKeptTailBytes = 4 * 1024 * 1024;

bool IsLineEnd(char byte) {
    return byte == '\n' || byte == '\r';
}

/// The window of a file that only grew since `known` was read, made from it and the bytes
/// appended alone: what ReadTailWindow would give now. Null where that cannot be told so (the
/// window is then read anew): another file or a shorter one, UTF-16, other numbers asked for,
/// or lines that might reach before the tail buffer.
std::shared_ptr<const TTailWindow> ContinueTail(const TWindowJob& job, std::int32_t asked,
                                                std::int64_t& bytesRead) {
    const TTailWindow& known = *job.KnownTail;
    if (known.BufferSize != job.BufferSize || known.Lines != asked || !(known.Cut || known.Whole))
        return nullptr; // a window read only of 8-bit text is kept (TailWindowOf)
    const TFileStamp before = TFileStamp::Of(job.Path);
    const TReadOnlyFile file(job.Path);
    if (!before.SameFile(known.Stamp) || before.Size != file.Size() ||
        file.Size() < known.Stamp.Size || file.Size() - known.Stamp.Size > job.BufferSize)
        return nullptr;
    std::string appended;
    if (job.KnownAppended && std::ssize(*job.KnownAppended) == file.Size() - known.Stamp.Size) {
        appended = *job.KnownAppended;
    } else {
        appended.resize(static_cast<std::size_t>(file.Size() - known.Stamp.Size));
        file.ReadExactly(known.Stamp.Size, appended.data(), appended.size());
        bytesRead = static_cast<std::int64_t>(appended.size());
    }

    auto next = std::make_shared<TTailWindow>();
    next->Stamp = before;
    next->BufferSize = known.BufferSize;
    next->Lines = asked;
    next->LastByte = appended.empty() ? known.LastByte : appended.back();
    if (known.Whole) {
        // The whole file as it was and what came after it: the tail buffer's bytes of it.
        std::string bytes = known.Text + appended;
        if (std::ssize(bytes) > job.BufferSize)
            bytes.erase(0, bytes.size() - static_cast<std::size_t>(job.BufferSize));
        next->Text = LastLines(bytes, asked);
        next->Cut = next->Text.size() != bytes.size();
        next->Whole = !next->Cut && std::ssize(bytes) == file.Size();
        return next;
    }
    // The last lines, each ended by CR LF, and what came after them: an open last line goes
    // on in the bytes appended, and an LF right after a CR is the rest of its CR LF.
    std::string lines = known.Text;
    std::string_view rest = appended;
    if (!IsLineEnd(known.LastByte) && lines.ends_with("\r\n"))
        lines.resize(lines.size() - 2);
    if (known.LastByte == '\r' && rest.starts_with('\n'))
        rest.remove_prefix(1);
    // One line more in front, so that LastLines cuts (and ends every line with CR LF) as it
    // does for a tail with more lines than asked for.
    next->Text = LastLines("-\n" + lines + std::string(rest), asked);
    next->Cut = true;
    // Lines shorter than the buffer, with a byte of it before them: the tail buffer holds
    // them and more, as the full read would see it.
    if (std::ssize(next->Text) >= job.BufferSize || std::ssize(next->Text) > MaxKeptTailBytes)
        return nullptr;
    return next;
}

/// What a tail window read anew can be continued from, or null.
std::shared_ptr<const TTailWindow> TailWindowOf(const TWindowJob& job, std::int32_t asked,
                                                const std::string& text, const TFileStamp& before,
                                                std::int64_t lines) {
    const TFileStamp after = TFileStamp::Of(job.Path);
    if (!after.SameFile(before) || after.Size != before.Size || after.Size <= 0)
        return nullptr; // changed while it was read: which bytes the text ends at is not known
    // UTF-16 is decoded: its text is no run of the file's bytes to go on from.
    if (LineUnitOfEncoding(DetectEncodingName(job.Path)) != TLineUnit::Byte)
        return nullptr;
    if (std::ssize(text) > MaxKeptTailBytes)
        return nullptr; // a copy of a large window would cost more than reading it again
    auto window = std::make_shared<TTailWindow>();
    window->Text = text;
    window->Stamp = after;
    window->BufferSize = job.BufferSize;
    window->Lines = asked;
    window->Cut = lines == asked && text.ends_with("\r\n");
    window->Whole = !window->Cut && std::ssize(text) == after.Size;
    const TReadOnlyFile file(job.Path);
    if (file.Size() != after.Size)
        return nullptr;
    file.ReadExactly(after.Size - 1, &window->LastByte, 1);
    return window;
}

void ReadTail(const TWindowJob& job, TWindowJobResult& result) {
    const auto asked = static_cast<std::int32_t>(std::min<std::int64_t>(job.LineCount, INT32_MAX));
    std::string text;
    TFileStamp before;
    bool continued = false;
    if (asked <= WindowMaxLines && job.KnownTail) {
        if (std::shared_ptr<const TTailWindow> next =
                ContinueTail(job, asked, result.TailBytesRead)) {
            text = next->Text;
            result.TailWindow = std::move(next);
            continued = true;
        }
    }
    if (continued) {
    } else if (asked <= WindowMaxLines) {
        // Read from the end only as far as the lines need.
        before = TFileStamp::Of(job.Path);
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
    if (!continued && asked <= WindowMaxLines && before.Exists())
        result.TailWindow = TailWindowOf(job, asked, text, before, result.TailLines);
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
