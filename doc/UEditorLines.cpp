/*
 * Keeps text as one block of bytes plus an array of boundaries, so that a line is the slice
 * between two neighbouring entries. FStarts holds one entry more than there are lines, its last
 * being the size of FBytes, and the methods that add bytes push the new end right after. Batch
 * changes announce themselves as they finish, while AppendLine stays silent until EndAppend. The
 * widest line is measured lazily, together with a count of the lines that the maximum already
 * covers.
 */
#include "doc/UEditorLines.h"

#include "text/ULineRule.h"

#include <algorithm>

void TEditorLines::Reset() {
    FBytes.clear();
    // The single 0 must stay: Count() is the size less one, and would wrap around on an empty
    // array.
    FStarts.assign(1, 0);
    ForgetColumnIndexes();
    FMaxColumns = 0;
    FMaxColumnsLines = 0;
}

void TEditorLines::Clear() {
    Reset();
    FBytes.shrink_to_fit();
    FStarts.shrink_to_fit();
    Changed();
}

void TEditorLines::AppendLines(std::vector<std::string>&& lines) {
    if (lines.empty())
        return;
    const std::size_t countBefore = Count();
    std::size_t added = 0;
    for (const auto& line : lines)
        added += line.size();
    const std::size_t needed = FBytes.size() + added;
    // Grow geometrically so that repeated appends stay linear, but exactly on the first fill.
    if (needed > FBytes.capacity())
        FBytes.reserve(FBytes.empty() ? needed : std::max(needed, FBytes.capacity() * 3 / 2));
    FStarts.reserve(FStarts.size() + lines.size());
    for (auto& line : lines) {
        FBytes.append(line);
        FStarts.push_back(FBytes.size());
        std::string().swap(line); // hand the memory back as we go
    }
    ChangedFrom(countBefore);
}

void TEditorLines::SetText(std::string_view text) {
    Reset();
    FBytes.reserve(text.size());
    FStarts.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 2);
    ForEachLine(text, [this](std::string_view line) {
        FBytes.append(line);
        FStarts.push_back(FBytes.size());
    });
    FBytes.shrink_to_fit();
    Changed();
}

void TEditorLines::AppendLine(std::string_view line) {
    FBytes.append(line);
    FStarts.push_back(FBytes.size());
}

void TEditorLines::TruncateTo(std::size_t count) {
    if (count >= Count())
        return;
    // The boundaries are cut first because the new byte length is read from them: {0, 4, 9, 12}
    // cut to one line becomes {0, 4}, and FBytes keeps 4 bytes.
    FStarts.resize(count + 1);
    FBytes.resize(FStarts.back());
    if (FMaxColumnsLines > count) {
        // The widest line may be gone: measured again when asked.
        FMaxColumns = 0;
        FMaxColumnsLines = 0;
    }
    ForgetColumnIndexes();
    // Only lines that no update announced are taken back: the view has nothing to hear.
}

void TEditorLines::AppendFrom(const TEditorLines& other) {
    if (other.Count() == 0)
        return;
    const std::size_t countBefore = Count();
    // Taken before anything is appended, since Count() changes below. When either side is only
    // partly measured, FMaxColumnsLines stays where it is and MaxColumns goes on from there.
    const bool measured = FMaxColumnsLines == Count() && other.FMaxColumnsLines == other.Count();
    const std::size_t base = FBytes.size();
    const std::size_t needed = base + other.FBytes.size();
    if (needed > FBytes.capacity())
        FBytes.reserve(FBytes.empty() ? needed : std::max(needed, FBytes.capacity() * 3 / 2));
    FBytes.append(other.FBytes);
    FStarts.reserve(FStarts.size() + other.Count());
    // Starts at 1 because other's leading 0 is this buffer's present end, already in FStarts. With
    // base 10, other's {0, 3, 7} adds 13 and 17.
    for (std::size_t i = 1; i < other.FStarts.size(); ++i)
        FStarts.push_back(base + other.FStarts[i]);
    if (measured) {
        FMaxColumns = std::max(FMaxColumns, other.FMaxColumns);
        FMaxColumnsLines = Count();
    }
    ChangedFrom(countBefore);
}

std::string_view TEditorLines::Line(std::size_t index) const {
    if (index + 1 >= FStarts.size())
        return {};
    return std::string_view(FBytes).substr(FStarts[index], FStarts[index + 1] - FStarts[index]);
}

std::int64_t TEditorLines::MaxColumns() const {
    // Resumes after the last line measured, so lines appended later cost only their own measuring.
    for (; FMaxColumnsLines < Count(); ++FMaxColumnsLines)
        FMaxColumns = std::max(FMaxColumns, LineColumns(FMaxColumnsLines));
    return FMaxColumns;
}

std::uint64_t TEditorLines::TextBytes(std::size_t first, std::size_t last) const {
    if (first >= Count() || last < first)
        return 0;
    last = std::min(last, Count() - 1);
    return FStarts[last + 1] - FStarts[first];
}

std::size_t TEditorLines::MemoryBytes() const {
    return FBytes.capacity() + FStarts.capacity() * sizeof(std::size_t) + ColumnIndexBytes();
}
