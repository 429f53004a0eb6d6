#pragma once

#include "text/UFileStamp.h"
#include "text/ULineFilter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// How a file was looked at, kept between runs: its filter's rules and its marks.
struct TViewState {
    TFilterRules Rules;
    /// Marked lines: 1-based file lines, rising, none twice.
    std::vector<std::int64_t> Marks;

    bool operator==(const TViewState&) const = default;
};

/// Keeps the view state of files between runs, beside the kept line indexes (the same cache
/// folder, TLineIndexStore::DefaultFolder()): one file per file looked at, named after its
/// absolute path, holding the stamp of the file (device, inode, size, times) the marks were
/// set in; written whole to a temporary file and renamed into place, ended by a checksum.
///
/// The rules are the file's by its path, whatever became of it; the marks only while it is
/// the same file (device and inode) as it was, or that file grown (ClassifyChange None or
/// Grown): the lines of a replaced, shrunk or rewritten file are other lines. A kept file
/// that is damaged, cut, foreign, of another version or beyond the bounds below is read as
/// nothing kept, never as an error; so is a failure to read or write the folder. The folder
/// holds at most SizeCap bytes of view states, the oldest removed first. Sizes are bytes.
class TViewStateStore {
public:
    static constexpr std::int64_t SizeCap = std::int64_t{32} << 20;
    static constexpr std::uint32_t FormatVersion = 1;
    static constexpr const char* FileSuffix = ".qlview";
    /// Bounds of a view state this program writes; a kept file beyond them is not read.
    static constexpr std::size_t MaxRules = 1000;
    static constexpr std::uint32_t MaxTextLength = 1 << 16;
    static constexpr std::size_t MaxMarks = 1000000;
    static constexpr std::int32_t MaxContextLines = 1000000;
    /// The largest kept file the bounds allow; a larger one is removed unread.
    static std::int64_t MaxFileSize();

    /// A store in folder (created when a state is first kept, mode 0700); an empty folder
    /// keeps nothing.
    explicit TViewStateStore(std::string folder);

    const std::string& Folder() const { return FFolder; }
    std::string PathFor(const std::string& fileName) const;

    /// What is kept for fileName: its rules, and its marks when they fit the file as it is
    /// now (see the class); nothing when nothing usable is kept.
    std::optional<TViewState> Find(const std::string& fileName) const;
    /// Keeps the state of fileName, whose marks were set in the file as stamped (the file
    /// looked at, not what the path names by now). Returns whether it was written.
    bool Keep(const std::string& fileName, const TFileStamp& stamp, const TViewState& state) const;

    /// A kept file's content, and back: Parse returns nothing for bytes that are not a whole,
    /// intact view state of this version within the bounds. Exposed for tests and the fuzz
    /// harness.
    struct TParsed {
        std::string FileName; ///< absolute
        TFileStamp Stamp;
        TViewState State;
    };
    static std::string Serialize(const TParsed& parsed);
    static std::optional<TParsed> Parse(std::string_view bytes);

private:
    std::string FFolder;
};
