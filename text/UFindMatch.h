#pragma once

#include "text/ULineIndex.h"
#include "text/ULineSet.h"
#include "text/UTextSearch.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

/// A place in a file's text: a 1-based line and a 0-based byte offset in its UTF-8 text.
struct TTextPlace {
    std::int64_t Line = 1;
    std::size_t Byte = 0;
};

/// A match chosen by Find Next or Find Previous: Hit.Match is that match (not always the
/// first of its line); Wrapped tells that the search went round the end (or the start) of
/// the file to find it.
struct TFoundMatch {
    TSearchHit Hit;
    bool Wrapped = false;
};

/// Line starts of a file known from its line index, so that Find Next and Find Previous
/// begin near the caret instead of reading the whole file before it. An index is taken only
/// while the file is the one indexed (same device and inode, not shorter); without one, only
/// line 1 is known. Line numbers are 1-based, offsets bytes of the file.
class TKnownLineStarts {
public:
    TKnownLineStarts() = default;
    /// index may be null or cover only a prefix of the file (a scan still running).
    TKnownLineStarts(std::shared_ptr<const TLineIndex> index, const std::string& fileName);
    /// The nearest known line start at or before line (a checkpoint of the index).
    TSearchStart AtOrBefore(std::int64_t line) const;

private:
    std::shared_ptr<const TLineIndex> FIndex;
};

/// The first match that starts at or after `from` (an empty match only after it), else,
/// wrapping round, the first match of the file. nullopt when the file has none, or when
/// cancelled. Raises as SearchFile does. With known line starts, the search begins at the one
/// before `from`. With a set of lines (a filter's), only matches on the lines in it count.
std::optional<TFoundMatch> FindNextMatch(const std::string& fileName, const TSearchPattern& pattern,
                                         TTextPlace from, const std::atomic<bool>* cancel = nullptr,
                                         const TKnownLineStarts& starts = {},
                                         const TLineSet* lines = nullptr);

/// The last match that starts before `before`, else, wrapping round, the last match of the
/// file. nullopt when the file has none, or when cancelled. Raises as SearchFile does. With
/// known line starts, ever longer stretches before `before` are searched first. With a set of
/// lines, only matches on the lines in it count.
std::optional<TFoundMatch> FindPreviousMatch(const std::string& fileName,
                                             const TSearchPattern& pattern, TTextPlace before,
                                             const std::atomic<bool>* cancel = nullptr,
                                             const TKnownLineStarts& starts = {},
                                             const TLineSet* lines = nullptr);
