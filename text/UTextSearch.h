#pragma once

#include "text/ULiteralSearch.h"
#include "text/UPatternDialect.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

/// The search failed while it ran: the pattern needed more work than the engine allows on
/// some line (catastrophic backtracking), or the engine gave an error. Never "no match".
class ESearchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What the user asked for.
struct TSearchRequest {
    std::string Pattern;
    TPatternSyntax Syntax = TPatternSyntax::Fixed;
    bool IgnoreCase = false; ///< folds case of every letter, not only ASCII ones
};

/// One match inside one line. Offsets and lengths are bytes of the line's UTF-8 text, 0-based.
struct TLineMatch {
    std::size_t Start = 0;
    std::size_t Length = 0;
};

class TPatternMatcher;

/// A compiled search pattern: PCRE2 (8-bit, UTF, JIT) for regular expressions, a vectorised
/// literal search for plain text, and that literal search again in front of the regular
/// expression for a text every match contains. Immutable once made; each thread matches
/// through a TPatternMatcher of its own.
class TSearchPattern {
public:
    /// Raises EPatternError (the problem and its 1-based character position) for a pattern
    /// that cannot be compiled.
    explicit TSearchPattern(const TSearchRequest& request);
    ~TSearchPattern();
    TSearchPattern(const TSearchPattern&) = delete;
    TSearchPattern& operator=(const TSearchPattern&) = delete;

    const TSearchRequest& Request() const { return FRequest; }
    /// The pattern matches exactly one text, found by the literal search alone.
    bool IsPureLiteral() const { return FPureLiteral; }
    /// The literal search run first: every match holds its needle. nullopt when there is none.
    const std::optional<TLiteralFinder>& Prefilter() const { return FPrefilter; }
    /// A pattern that cannot match any line (a text holding a line end).
    bool NeverMatches() const { return FNeverMatches; }

private:
    friend class TPatternMatcher;
    TSearchRequest FRequest;
    bool FPureLiteral = false;
    bool FNeverMatches = false;
    std::optional<TLiteralFinder> FPrefilter;
    struct TCompiled;
    std::unique_ptr<TCompiled> FCompiled; ///< null for a pure literal
};

/// Matching state of one thread for one pattern (PCRE2 match data and JIT stack).
class TPatternMatcher {
public:
    explicit TPatternMatcher(const TSearchPattern& pattern);
    ~TPatternMatcher();
    TPatternMatcher(const TPatternMatcher&) = delete;
    TPatternMatcher& operator=(const TPatternMatcher&) = delete;

    /// The first match in a line (text without its terminator) that starts at or after from.
    /// Raises ESearchError when the engine gives up.
    std::optional<TLineMatch> FindInLine(std::string_view line, std::size_t from = 0);

    /// The first match in text (many lines) that starts at or after from; it may run across
    /// line ends. Offsets relative to text. For the block search.
    std::optional<TLineMatch> FindInText(std::string_view text, std::size_t from);

    const TSearchPattern& Pattern() const { return FPattern; }

private:
    const TSearchPattern& FPattern;
    struct TState;
    std::unique_ptr<TState> FState;
};

/// A line start to search a file from: its 1-based number and the byte offset in the file
/// where it starts (0 for line 1, a byte-order mark included).
struct TSearchStart {
    std::int64_t Line = 1;
    std::int64_t Offset = 0;
};

/// One matching line of a file. LineNumber is 1-based by the line rule (CR, LF, CR LF);
/// LineOffset is the byte offset in the file where the line starts (after a byte-order mark
/// for the first line); Match is the first match in the line, in bytes of its UTF-8 text.
struct TSearchHit {
    std::int64_t LineNumber = 0;
    std::int64_t LineOffset = 0;
    TLineMatch Match;
};

/// Receives what a file search finds, on the searching thread.
class TSearchSink {
public:
    virtual ~TSearchSink() = default;
    /// A matching line, in file order, with its UTF-8 text (without terminator; valid only
    /// during the call). Returns false to end the search there.
    virtual bool OnHit(const TSearchHit& hit, std::string_view lineText) = 0;
    /// After each block: bytes of the file searched so far, of its size in bytes.
    virtual void OnProgress(std::int64_t /*bytesDone*/, std::int64_t /*bytesTotal*/) {}
};

/// How a file search ended.
struct TSearchSummary {
    std::int64_t MatchingLines = 0; ///< lines handed to the sink
    std::int64_t LinesSearched = 0; ///< lines of the file looked at (all when Complete)
    bool Complete = false;          ///< searched to the file's end (from the start asked)
    bool Cancelled = false;         ///< the cancel flag ended it
};

/// Searches a file of any size for lines that match, block by block: blocks of BlockSize
/// bytes (more for a longer line) are read with pread into one reused buffer and cut at
/// their last line end; the matcher runs over the whole block and the enclosing line of each
/// match is found and numbered by counting line ends since the last one. A match that runs
/// across a line end is checked again on its own line. Each matching line is reported once.
///
/// The encoding is the one DetectEncodingName gives: UTF-16 files (with or without byte-order
/// mark) are decoded to UTF-8 block by block and searched as text; everything else is
/// searched as UTF-8 bytes, invalid sequences and NUL included (a UTF-8 byte-order mark is
/// not part of the first line). Lines are never cut, whatever their length.
///
/// cancel, when given, is checked after each block. Raises EFileOpenError / EFileReadError
/// for the file, ESearchError when the engine gives up on a line.
///
/// start: where the search begins, a line start known from a line index of the file (the
/// lines before it are not searched; line numbers go on from it). The default is line 1.
TSearchSummary SearchFile(const std::string& fileName, const TSearchPattern& pattern,
                          TSearchSink& sink, const std::atomic<bool>* cancel = nullptr,
                          TSearchStart start = {});

/// Bytes read from the file at a time by SearchFile.
inline constexpr std::size_t SearchBlockSize = std::size_t{1} << 20;
