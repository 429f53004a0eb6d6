#define PCRE2_CODE_UNIT_WIDTH 8
#include "text/UTextSearch.h"

#include "text/UByteCount.h"
#include "text/UFileAccess.h"
#include "text/UTextDecoder.h"
#include "text/UTextFile.h"

#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// JIT stack: starts small, may grow this far for patterns that need it.
constexpr std::size_t JitStackStart = 32 * 1024;
constexpr std::size_t JitStackMax = 8 * 1024 * 1024;

std::string Pcre2Message(int code) {
    PCRE2_UCHAR text[256];
    if (pcre2_get_error_message(code, text, sizeof text) < 0)
        return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(text);
}

bool IsTerminator(char c) {
    return c == '\n' || c == '\r';
}

bool IsAsciiText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The longest piece of a required text that an ASCII case-blind search may look for when
// every letter's case is folded: outside ASCII, and for k and s (which fold with the Kelvin
// sign and the long s), a byte search would miss matches.
std::string CaseBlindNeedle(std::string_view required) {
    if (!IsAsciiText(required))
        return {};
    std::string best;
    std::string current;
    for (const char c : required) {
        const char lower = static_cast<char>(c | 0x20);
        if (lower == 'k' || lower == 's') {
            if (current.size() > best.size())
                best = current;
            current.clear();
        } else {
            current += c;
        }
    }
    return current.size() > best.size() ? current : best;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Pattern

struct TSearchPattern::TCompiled {
    pcre2_code* Code = nullptr;
    bool Jit = false;
    ~TCompiled() { pcre2_code_free(Code); }
};

TSearchPattern::TSearchPattern(const TSearchRequest& request) : FRequest(request) {
    const TTranslatedPattern translated = TranslatePattern(request.Pattern, request.Syntax);
    const std::string& required =
        translated.IsLiteral ? translated.Literal : translated.RequiredLiteral;
    if (required.find('\r') != std::string::npos) {
        FNeverMatches = true; // a line never holds a line end
        return;
    }
    FPureLiteral = translated.IsLiteral && !request.IgnoreCase;
    if (FPureLiteral) {
        FPrefilter.emplace(translated.Literal);
        return;
    }
    const std::string needle = request.IgnoreCase ? CaseBlindNeedle(required) : required;
    if (!needle.empty())
        FPrefilter.emplace(needle, request.IgnoreCase);

    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | PCRE2_MATCH_INVALID_UTF;
    if (request.IgnoreCase)
        options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.Regex.data()),
                      translated.Regex.size(), options, &errorCode, &errorOffset, context);
    pcre2_compile_context_free(context);
    if (!code) {
        const std::vector<std::size_t>& sources = translated.SourcePositions;
        std::size_t position = request.Pattern.size();
        if (errorOffset < sources.size())
            position = sources[errorOffset];
        else if (errorOffset > 0 && errorOffset - 1 < sources.size())
            position = sources[errorOffset - 1];
        throw EPatternError(Pcre2Message(errorCode), request.Pattern, position);
    }
    FCompiled = std::make_unique<TCompiled>();
    FCompiled->Code = code;
    FCompiled->Jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
}

TSearchPattern::~TSearchPattern() = default;

// ---------------------------------------------------------------------------------------
// Matcher

struct TPatternMatcher::TState {
    pcre2_match_data* Data = nullptr;
    pcre2_match_context* Context = nullptr;
    pcre2_jit_stack* Stack = nullptr;
    ~TState() {
        pcre2_match_data_free(Data);
        pcre2_match_context_free(Context);
        pcre2_jit_stack_free(Stack);
    }
};

TPatternMatcher::TPatternMatcher(const TSearchPattern& pattern) : FPattern(pattern) {
    if (!pattern.FCompiled)
        return;
    FState = std::make_unique<TState>();
    FState->Data = pcre2_match_data_create_from_pattern(pattern.FCompiled->Code, nullptr);
    FState->Context = pcre2_match_context_create(nullptr);
    if (pattern.FCompiled->Jit) {
        FState->Stack = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
        pcre2_jit_stack_assign(FState->Context, nullptr, FState->Stack);
    }
}

TPatternMatcher::~TPatternMatcher() = default;

std::optional<TLineMatch> TPatternMatcher::FindInText(std::string_view text, std::size_t from) {
    if (FPattern.FNeverMatches)
        return std::nullopt;
    if (!FState) {
        const TLiteralFinder& finder = *FPattern.FPrefilter;
        const std::size_t at = finder.Find(text.data() + from, text.size() - from);
        if (at == std::string::npos)
            return std::nullopt;
        return TLineMatch{from + at, finder.Needle().size()};
    }
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const int rc = FPattern.FCompiled->Jit
                       ? pcre2_jit_match(FPattern.FCompiled->Code, subject, text.size(), from, 0,
                                         FState->Data, FState->Context)
                       : pcre2_match(FPattern.FCompiled->Code, subject, text.size(), from, 0,
                                     FState->Data, FState->Context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return std::nullopt;
    if (rc < 0) {
        const bool tooMuch = rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
                             rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
        throw ESearchError(tooMuch ? "the pattern needs too much backtracking (" +
                                         Pcre2Message(rc) + ")"
                                   : "the pattern could not be matched: " + Pcre2Message(rc));
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(FState->Data);
    // \K may set the start after the end; the match is then taken as empty.
    const std::size_t start = std::min(ovector[0], ovector[1]);
    return TLineMatch{start, ovector[1] - start};
}

std::optional<TLineMatch> TPatternMatcher::FindInLine(std::string_view line, std::size_t from) {
    return FindInText(line, from);
}

// ---------------------------------------------------------------------------------------
// File search

namespace {

// Where the lines of a text of UTF-8 bytes begin and end.
class TLineBounds {
public:
    TLineBounds(const char* text, std::size_t size)
        : FText(text), FSize(size), FHasCR(std::memchr(text, '\r', size) != nullptr) {}

    // Start of the line that holds offset at (a terminator belongs to the line it ends),
    // looking back no further than floor, which starts a line.
    std::size_t LineStart(std::size_t at, std::size_t floor) const {
        if (at < FSize && at > floor && FText[at] == '\n' && FText[at - 1] == '\r')
            --at; // the LF of a CR LF pair
        std::size_t start = floor;
        if (at > floor) {
            const void* lf = memrchr(FText + floor, '\n', at - floor);
            if (lf)
                start = static_cast<std::size_t>(static_cast<const char*>(lf) - FText) + 1;
            if (FHasCR) {
                const void* cr = memrchr(FText + start, '\r', at - start);
                if (cr)
                    start = static_cast<std::size_t>(static_cast<const char*>(cr) - FText) + 1;
            }
        }
        return start;
    }

    // Offset of the terminator that ends the line holding at, or the text's size.
    std::size_t LineEnd(std::size_t at) const {
        if (at >= FSize)
            return FSize;
        const void* lf = std::memchr(FText + at, '\n', FSize - at);
        std::size_t end =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - FText) : FSize;
        if (FHasCR) {
            const void* cr = std::memchr(FText + at, '\r', end - at);
            if (cr)
                end = static_cast<std::size_t>(static_cast<const char*>(cr) - FText);
        }
        return end;
    }

    // The start of the line after the one that ends at end.
    std::size_t NextLineStart(std::size_t end) const {
        if (end >= FSize)
            return FSize;
        if (FText[end] == '\r' && end + 1 < FSize && FText[end + 1] == '\n')
            return end + 2;
        return end + 1;
    }

    // Line ends in [from, to), both line starts: LF, CR, CR LF each count once.
    std::int64_t CountLineEnds(std::size_t from, std::size_t to) const {
        const auto lf = static_cast<std::int64_t>(CountByteMatches(FText + from, to - from, '\n'));
        if (!FHasCR)
            return lf;
        std::int64_t alone = 0;
        for (const char* p = FText + from; p < FText + to;) {
            const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(FText + to - p));
            if (!cr)
                break;
            const char* at = static_cast<const char*>(cr);
            alone += !(at + 1 < FText + to && at[1] == '\n');
            p = at + 1;
        }
        return lf + alone;
    }

private:
    const char* FText;
    std::size_t FSize;
    bool FHasCR;
};

// Offset just past the last line end of buffer[0, size) that is known to be whole: a CR in
// the last byte may be the first half of a CR LF, so it counts only at the end of the file.
// 0 when there is none.
std::size_t CutAfterLastLineEnd(const char* data, std::size_t size, bool atEnd) {
    if (atEnd)
        return size;
    if (size < 2)
        return 0;
    const std::size_t limit = size - 1;
    const void* lf = memrchr(data, '\n', limit);
    const void* cr = memrchr(data, '\r', limit);
    const char* last = std::max(static_cast<const char*>(lf), static_cast<const char*>(cr));
    if (!last)
        return 0;
    auto cut = static_cast<std::size_t>(last - data) + 1;
    if (*last == '\r' && data[cut] == '\n')
        ++cut;
    return cut;
}

// The same for UTF-16 text of the given byte order: line ends are whole code units at even
// offsets, and the last whole unit may be the CR of a CR LF.
std::size_t CutAfterLastLineEndUtf16(const char* data, std::size_t size, bool atEnd,
                                     bool bigEndian) {
    if (atEnd)
        return size;
    const std::size_t low = bigEndian ? 1 : 0;
    auto isUnit = [&](std::size_t offset, char c) {
        return data[offset + low] == c && data[offset + 1 - low] == 0;
    };
    const std::size_t units = size / 2;
    for (std::size_t unit = units < 2 ? 0 : units - 1; unit-- > 0;) {
        const std::size_t offset = unit * 2;
        if (isUnit(offset, '\n'))
            return offset + 2;
        if (isUnit(offset, '\r'))
            return isUnit(offset + 2, '\n') ? offset + 4 : offset + 2;
    }
    return 0;
}

// Moves past count line ends of UTF-16 text from a line start; returns the new offset.
std::size_t SkipLinesUtf16(const char* data, std::size_t size, std::size_t from, std::int64_t count,
                           bool bigEndian) {
    const std::size_t low = bigEndian ? 1 : 0;
    std::size_t i = from;
    while (count > 0 && i + 1 < size) {
        const auto lo = static_cast<unsigned char>(data[i + low]);
        const auto hi = static_cast<unsigned char>(data[i + 1 - low]);
        i += 2;
        if (hi != 0 || (lo != '\n' && lo != '\r'))
            continue;
        if (lo == '\r' && i + 1 < size && data[i + 1 - low] == 0 && data[i + low] == '\n')
            i += 2;
        --count;
    }
    return i;
}

// The matching lines of one block of whole lines. emit(lineStart, lineEnd, match) gets
// offsets in text and returns false to stop; returns false when stopped.
template <typename TEmit>
bool SearchLines(std::string_view text, const TLineBounds& bounds, TPatternMatcher& matcher,
                 TEmit&& emit) {
    const TSearchPattern& pattern = matcher.Pattern();
    if (pattern.NeverMatches())
        return true;
    const std::size_t size = text.size();
    // A pure literal is found by the literal search inside FindInText; a needle in front of a
    // regular expression picks the lines the expression is tried on.
    const TLiteralFinder* prefilter =
        pattern.Prefilter() && !pattern.IsPureLiteral() ? &*pattern.Prefilter() : nullptr;
    std::size_t pos = 0;
    while (pos < size) {
        std::size_t lineStart = 0;
        std::size_t lineEnd = 0;
        std::optional<TLineMatch> match;
        if (prefilter) {
            const std::size_t at = prefilter->Find(text.data() + pos, size - pos);
            if (at == std::string::npos)
                return true;
            lineStart = bounds.LineStart(pos + at, pos);
            lineEnd = bounds.LineEnd(pos + at);
            match = matcher.FindInLine(text.substr(lineStart, lineEnd - lineStart));
        } else {
            const std::optional<TLineMatch> found = matcher.FindInText(text, pos);
            if (!found)
                return true;
            const std::size_t at = found->Start;
            if (at == size && IsTerminator(text[size - 1]))
                return true; // an empty match after the last line
            lineStart = bounds.LineStart(at, pos);
            lineEnd = bounds.LineEnd(at);
            if (at + found->Length <= lineEnd)
                match = TLineMatch{at - lineStart, found->Length};
            else // it ran across a line end: the line alone decides
                match = matcher.FindInLine(text.substr(lineStart, lineEnd - lineStart));
        }
        if (match && !emit(lineStart, lineEnd, *match))
            return false;
        pos = bounds.NextLineStart(lineEnd);
    }
    return true;
}

// Reads the file block by block into one buffer that grows only for a longer line.
class TFileSearch {
public:
    TFileSearch(const std::string& fileName, const TSearchPattern& pattern, TSearchSink& sink,
                const std::atomic<bool>* cancel, TSearchStart start)
        : FFile(fileName), FMatcher(pattern), FSink(sink), FCancel(cancel) {
        const std::string encoding = DetectEncodingName(fileName);
        FUtf16 = encoding != EncodingUtf8;
        FBigEndian = encoding == EncodingUtf16BE;
        if (FUtf16)
            FDecoder = TTextDecoder(FBigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE);
        FStart = std::max<std::int64_t>(BomLength(DetectBom(fileName)), start.Offset);
        FLineNumber = std::max<std::int64_t>(1, start.Line);
        FBuffer.resize(2 * SearchBlockSize); // a block and the line cut at its end
    }

    TSearchSummary Run() {
        FFile.AdviseSequential();
        const std::int64_t size = FFile.Size();
        std::int64_t filePos = FStart; // file offset of FBuffer[0]
        std::size_t have = 0;
        TSearchSummary summary;
        while (filePos + static_cast<std::int64_t>(have) < size || have > 0) {
            if (FCancel && FCancel->load(std::memory_order_relaxed)) {
                summary.Cancelled = true;
                break;
            }
            // Reads end at multiples of the block size in the file, so the page cache is read
            // in whole aligned pieces whatever the lengths of the lines.
            const std::int64_t readAt = filePos + static_cast<std::int64_t>(have);
            const auto toBoundary = static_cast<std::size_t>(
                SearchBlockSize - static_cast<std::size_t>(readAt) % SearchBlockSize);
            if (have == FBuffer.size())
                FBuffer.resize(FBuffer.size() * 2); // a line longer than the buffer
            have += FFile.ReadAt(readAt, FBuffer.data() + have,
                                 std::min(toBoundary, FBuffer.size() - have));
            const bool atEnd = filePos + static_cast<std::int64_t>(have) >= size;
            const std::size_t cut =
                FUtf16 ? CutAfterLastLineEndUtf16(FBuffer.data(), have, atEnd, FBigEndian)
                       : CutAfterLastLineEnd(FBuffer.data(), have, atEnd);
            if (cut == 0)
                continue; // no whole line yet: read more
            const bool go = FUtf16 ? SearchUtf16Block(filePos, cut, summary)
                                   : SearchUtf8Block(filePos, cut, summary);
            filePos += static_cast<std::int64_t>(cut);
            have -= cut;
            std::memmove(FBuffer.data(), FBuffer.data() + cut, have);
            FSink.OnProgress(filePos, size);
            if (!go)
                return summary;
            if (atEnd && have == 0)
                break;
        }
        summary.Complete = !summary.Cancelled;
        return summary;
    }

private:
    bool SearchUtf8Block(std::int64_t filePos, std::size_t cut, TSearchSummary& summary) {
        return SearchText(std::string_view(FBuffer.data(), cut), summary,
                          [&](std::size_t lineStart, std::int64_t) {
                              return filePos + static_cast<std::int64_t>(lineStart);
                          });
    }

    bool SearchUtf16Block(std::int64_t filePos, std::size_t cut, TSearchSummary& summary) {
        FDecoded.clear();
        FDecoder.Reset();
        FDecoder.Decode(FBuffer.data(), cut, FDecoded, true);
        // Line ends decode one to one, so the n-th line of the text starts after the n-th
        // line end of the bytes.
        std::size_t raw = 0;
        std::int64_t rawLines = 0;
        return SearchText(FDecoded, summary, [&](std::size_t, std::int64_t lineInBlock) {
            raw = SkipLinesUtf16(FBuffer.data(), cut, raw, lineInBlock - rawLines, FBigEndian);
            rawLines = lineInBlock;
            return filePos + static_cast<std::int64_t>(raw);
        });
    }

    // offsetOf(lineStart in text, 0-based line number in the block) gives the file offset.
    template <typename TOffsetOf>
    bool SearchText(std::string_view text, TSearchSummary& summary, TOffsetOf&& offsetOf) {
        const TLineBounds bounds(text.data(), text.size());
        std::size_t counted = 0;
        std::int64_t lineInBlock = 0;
        const bool go =
            SearchLines(text, bounds, FMatcher,
                        [&](std::size_t lineStart, std::size_t lineEnd, const TLineMatch& match) {
                            lineInBlock += bounds.CountLineEnds(counted, lineStart);
                            counted = lineStart;
                            TSearchHit hit;
                            hit.LineNumber = FLineNumber + lineInBlock;
                            hit.LineOffset = offsetOf(lineStart, lineInBlock);
                            hit.Match = match;
                            ++summary.MatchingLines;
                            summary.LinesSearched = hit.LineNumber;
                            return FSink.OnHit(hit, text.substr(lineStart, lineEnd - lineStart));
                        });
        if (!go)
            return false;
        lineInBlock += bounds.CountLineEnds(counted, text.size());
        // The last line of the file may have no terminator; it is still a line.
        const bool openLine = !text.empty() && !IsTerminator(text.back());
        FLineNumber += lineInBlock;
        summary.LinesSearched = FLineNumber - 1 + (openLine ? 1 : 0);
        return true;
    }

    TReadOnlyFile FFile;
    TPatternMatcher FMatcher;
    TSearchSink& FSink;
    const std::atomic<bool>* FCancel;
    bool FUtf16 = false;
    bool FBigEndian = false;
    std::int64_t FStart = 0;
    TTextDecoder FDecoder;
    std::vector<char> FBuffer;
    std::string FDecoded;
    std::int64_t FLineNumber = 1; ///< number of the line that starts the next block
};

} // namespace

TSearchSummary SearchFile(const std::string& fileName, const TSearchPattern& pattern,
                          TSearchSink& sink, const std::atomic<bool>* cancel,
                          TSearchStart start) {
    TFileSearch search(fileName, pattern, sink, cancel, start);
    return search.Run();
}
