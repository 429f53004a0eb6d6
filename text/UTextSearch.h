#pragma once

#include "text/ULiteralSearch.h"
#include "text/UPatternDialect.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// The search failed while it ran: a pattern with a back-reference needed more work than the
/// engine allows on some line (every other pattern goes on with a matcher that cannot
/// backtrack), or the engine gave an error. Never "no match".
class ESearchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// What a match must cover, as grep -w and -x take it.
enum class TMatchScope {
    Anywhere, ///< any text of the line
    /// Text with no word character (a letter, a digit or "_") just before or after it: a line
    /// matches when any match of the pattern has such edges, not only its first (grep -w).
    Words,
    Lines, ///< the whole line (grep -x)
};

/// What the user asked for.
struct TSearchRequest {
    std::string Pattern;
    TPatternSyntax Syntax = TPatternSyntax::Fixed;
    bool IgnoreCase = false; ///< folds case of every letter, not only ASCII ones
    TMatchScope Scope = TMatchScope::Anywhere;
    /// Each line is matched without its terminal escape sequences (UEscapeSequences.h), as a
    /// view that hides them shows it: a file search hands on that text, and its matches are
    /// offsets in it. Lines up to SearchWindowSize bytes (of their UTF-8 text, in any
    /// encoding); longer lines are matched as they are.
    bool WithoutEscapes = false;

    bool operator==(const TSearchRequest&) const = default;
};

/// One match inside one line. Offsets and lengths are bytes of the line's UTF-8 text, 0-based.
struct TLineMatch {
    std::size_t Start = 0;
    std::size_t Length = 0;
};

class TPatternMatcher;
struct TCompiledPiece;

/// A compiled search pattern: PCRE2 (8-bit, UTF, JIT) for regular expressions, a vectorised
/// literal search for plain text, and that literal search again in front of the regular
/// expression for a text every match contains; many plain texts (-F with many lines, an
/// alternation of words) go to a multi-string search. A regular expression too large for one
/// PCRE2 program is compiled as several, one per group of its top-level alternatives. No
/// match ever holds a line end (see TTranslatedPattern::Regex). Immutable once made; each
/// thread matches through a TPatternMatcher of its own.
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
    /// The pattern is many plain texts, found by the multi-string search.
    bool IsMultiLiteral() const;
    /// A pattern that cannot match any line (a text holding a line end).
    bool NeverMatches() const { return FNeverMatches; }
    /// What grep would warn of when reading the pattern ("* at start of expression").
    const std::vector<std::string>& Warnings() const { return FWarnings; }

private:
    friend class TPatternMatcher;
    TSearchRequest FRequest;
    bool FPureLiteral = false;
    bool FNeverMatches = false;
    std::optional<TLiteralFinder> FPrefilter;
    std::vector<std::string> FWarnings;
    struct TCompiled;
    std::unique_ptr<TCompiled> FCompiled; ///< null for a pure literal
};

/// How a match in a piece of a line is looked for.
struct TLinePiece {
    bool StartsLine = true; ///< the text begins its line (^ may match at its start)
    bool EndsLine = true;   ///< the text ends its line ($ may match at its end)
};

/// What a search of many lines at once gave.
enum class TTextFind {
    Found,
    None,
    GaveUp, ///< the backtracking matcher hit its limit: search these lines one by one
};

/// Matching state of one thread for one pattern (PCRE2 match data, a JIT stack that grows,
/// the work space of the matcher that cannot backtrack).
///
/// A line is matched by PCRE2's JIT under a limit of work in proportion to the line's
/// length; a line that exceeds it (or the JIT stack's largest size) is matched again by
/// PCRE2's DFA matcher, which tries all ways at once and cannot backtrack, so its work grows
/// with the line's length for most patterns (a repetition of a repetition, such as "(x+)+y",
/// costs it more than that on a long line). Only a pattern with a back-reference, which the
/// DFA matcher cannot run, can still fail (ESearchError).
class TPatternMatcher {
public:
    explicit TPatternMatcher(const TSearchPattern& pattern);
    ~TPatternMatcher();
    TPatternMatcher(const TPatternMatcher&) = delete;
    TPatternMatcher& operator=(const TPatternMatcher&) = delete;

    /// The first match in a line (text without its terminator) that starts at or after from.
    /// Raises ESearchError when no matcher can decide (see above).
    std::optional<TLineMatch> FindInLine(std::string_view line, std::size_t from = 0,
                                         TLinePiece piece = {});
    /// The match grep -o prints: FindInLine's start (the leftmost), and from there the longest
    /// match (POSIX's rule, where the regular expression engine takes the first alternative
    /// that matches). A line that is not valid UTF-8, and a pattern with a back-reference,
    /// keep FindInLine's length. Raises as FindInLine.
    std::optional<TLineMatch> FindLongestInLine(std::string_view line, std::size_t from = 0);

    /// The first match in text of many whole lines that starts at or after from (offsets
    /// relative to text), under one limit of work for the whole text: GaveUp when it was hit,
    /// and the lines must be matched one by one. Never raises for the limit.
    TTextFind FindInText(std::string_view text, std::size_t from, TLineMatch& match);

    const TSearchPattern& Pattern() const { return FPattern; }

    /// The flag of a search that may be cancelled: a pass of the matcher that cannot
    /// backtrack then ends early, the line left unmatched (the caller looks at the flag).
    void SetCancel(const std::atomic<bool>* cancel);

private:
    bool HoldsFoldPartner(std::string_view line) const;
    // The first match at or after from in text of whole lines, trying the pieces only on the
    // lines the multi-string search finds one of the plain texts in.
    TTextFind FindInPickedLines(std::string_view text, std::size_t from, TLineMatch& match);
    // The first match in a line of text[from, before) that holds a letter folding with an
    // ASCII one, by the regular expression (offsets in text).
    std::optional<TLineMatch> FindFoldedLineBefore(std::string_view text, std::size_t from,
                                                   std::size_t before);
    std::optional<TLineMatch> FindWithPiece(const TCompiledPiece& compiled, std::string_view line,
                                            std::size_t from, TLinePiece piece);
    std::optional<TLineMatch> FindWithoutBacktracking(const TCompiledPiece& compiled,
                                                      std::string_view line, std::size_t from,
                                                      TLinePiece piece);
    // Runs the DFA matcher with the piece's scan program or its plain one.
    int RunDfa(const TCompiledPiece& compiled, bool scan, std::string_view subject,
               std::size_t from, std::uint32_t options);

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
///
/// A line longer than SearchWindowSize bytes is searched in windows and handed to the sink as
/// the window that holds its first match: TextStart is then the byte offset in the line of
/// the text handed out, and WholeLine false (the line's text is read again from LineOffset,
/// e.g. by ForEachPieceOfLine). Match.Start always counts from the line's start.
struct TSearchHit {
    std::int64_t LineNumber = 0;
    std::int64_t LineOffset = 0;
    TLineMatch Match;
    std::size_t TextStart = 0;
    bool WholeLine = true;
    /// Which of the files searched together the hit is in (0-based; a merged view lists the
    /// hits of several files as one list); 0 for a search of one file.
    int File = 0;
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
/// bytes are read with pread into one reused buffer and cut at their last line end; the
/// matcher runs over the whole block (no match holds a line end) and the enclosing line of
/// each match is found and numbered by counting line ends since the last one. When the
/// matcher's limit of work for a block is hit, that block and the rest of the file are
/// matched line by line, each line under its own limit and then by the matcher that cannot
/// backtrack. Each matching line is reported once. The work grows with the bytes read,
/// whatever the line lengths and line ends (CR, LF, CR LF).
///
/// The encoding is the one DetectEncodingName gives: UTF-16 files (with or without byte-order
/// mark) and files in a legacy 8-bit encoding are decoded to UTF-8 block by block and searched
/// as text; UTF-8 files are searched as their bytes, invalid sequences and NUL included (a
/// UTF-8 byte-order mark is not part of the first line). A line longer than SearchWindowSize bytes
/// of the file is searched in windows of that many bytes (UTF-16 and legacy encodings decoded
/// window by window, each window beginning and ending at a character) which overlap by about
/// SearchWindowOverlap bytes, holding no more than a window in memory: its number and
/// its match are right, but a match that crosses from one window into the next and is longer than
/// the overlap is not seen.
///
/// cancel, when given, is checked after each block, each line matched on its own and each
/// window. Raises EFileOpenError / EFileReadError for the file, ESearchError when no matcher
/// can decide a line.
///
/// start: where the search begins, a line start known from a line index of the file (the
/// lines before it are not searched; line numbers go on from it). The default is line 1.
TSearchSummary SearchFile(const std::string& fileName, const TSearchPattern& pattern,
                          TSearchSink& sink, const std::atomic<bool>* cancel = nullptr,
                          TSearchStart start = {});

#ifndef QUILLORY_FUZZ_SMALL_SIZES
/// Bytes read from the file at a time by SearchFile.
inline constexpr std::size_t SearchBlockSize = std::size_t{1} << 20;
/// A line longer than this (bytes of the file) is searched in windows of this size.
inline constexpr std::size_t SearchWindowSize = std::size_t{8} << 20;
/// Bytes two windows of one line share.
inline constexpr std::size_t SearchWindowOverlap = std::size_t{64} << 10;
/// Bytes of a block SearchFile reads before it searches it, in lines without their escape
/// sequences (the text shown is made of it on several threads at once); at most half a window.
inline constexpr std::size_t ShownGatherSize = std::size_t{4} << 20;
#else
// Fuzzing only: sizes so small that inputs of a few hundred bytes cross every boundary.
inline constexpr std::size_t SearchBlockSize = 64;
inline constexpr std::size_t SearchWindowSize = 256;
inline constexpr std::size_t SearchWindowOverlap = 32;
inline constexpr std::size_t ShownGatherSize = 128;
#endif

/// Hands the UTF-8 text of the line that starts at byte offset `offset` of a file to
/// piece(text), a piece at a time, up to its terminator or the file's end, holding one piece
/// in memory (UTF-16 and legacy encodings decoded, UTF-8 files' bytes as they are); piece returns
/// false to stop. For a line SearchFile handed out in part. Raises EFileOpenError / EFileReadError.
void ForEachPieceOfLine(const std::string& fileName, std::int64_t offset,
                        const std::function<bool(std::string_view)>& piece);
