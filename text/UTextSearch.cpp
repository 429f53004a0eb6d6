#define PCRE2_CODE_UNIT_WIDTH 8
#include "text/UTextSearch.h"

#include "text/UByteCount.h"
#include "text/UEncodingNames.h"
#include "text/UEscapeSequences.h"
#include "text/UFileAccess.h"
#include "text/UMultiLiteralSearch.h"
#include "text/UShownTextPieces.h"
#include "text/UTextDecoder.h"
#include "text/UTextFile.h"

#include <pcre2.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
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

// The first CR or LF in data[0, size), or nullptr: one pass, however the two are spread
// (two separate searches cost the distance to the farther one, each time).
const char* FindLineEnd(const char* data, std::size_t size) {
    const char* end = data + size;
    const char* p = data;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; p + 16 <= end; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p)
        if (IsTerminator(*p))
            return p;
    return nullptr;
}

// The last CR or LF in data[0, size), or nullptr.
const char* FindLastLineEnd(const char* data, std::size_t size) {
    const char* p = data + size;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; p - 16 >= data; p -= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 16));
        const int mask =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
        if (mask != 0)
            return p - 16 + (31 - __builtin_clz(static_cast<unsigned>(mask)));
    }
#endif
    while (p > data) {
        --p;
        if (IsTerminator(*p))
            return p;
    }
    return nullptr;
}

// The longest piece of a required text that an ASCII case-blind search may look for when
// every letter's case is folded: outside ASCII, and for k, s and i (which fold with the
// Kelvin sign, the long s and the dotless i), a byte search would miss matches.
std::string CaseBlindNeedle(std::string_view required) {
    if (!IsAsciiText(required))
        return {};
    std::string best;
    std::string current;
    for (const char c : required) {
        const char lower = static_cast<char>(c | 0x20);
        if (lower == 'k' || lower == 's' || lower == 'i') {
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

namespace {

// Work the JIT matcher may do from one start position (PCRE2 counts its match limit per
// start) before the matcher that cannot backtrack takes over: some 0.6 ms. Patterns that
// match as lines are usually written need a few hundred at most; one that backtracks without
// end, or whose work grows with the square of the line, reaches it within a few hundred
// bytes, and is then matched in one pass.
constexpr std::uint32_t WorkPerStart = 50000;
// The JIT stack of a line that needs more than the first one allows.
constexpr std::size_t JitStackLarge = 256 * 1024 * 1024;
// Work space of the DFA matcher, in ints: starts small, doubled while the pattern needs it.
constexpr std::size_t DfaWorkspaceStart = 4096;
constexpr std::size_t DfaWorkspaceMax = std::size_t{64} << 20;
// What the callout returns when the search is cancelled (a value no PCRE2 error has).
constexpr int DfaCancelled = -1000;
// The stretch of a line (bytes) within which the DFA matcher tries each start for the leftmost
// match; beyond it, halving finds a match in a few passes.
constexpr std::size_t DfaLocateDirectly = 256;
// Fewer plain texts than this go to PCRE2, which is as fast for a handful.
constexpr std::size_t MultiLiteralMinimum = 8;

bool IsLimitError(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
           rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

// Whether case-blind matching of these texts may fold ASCII letters only: nothing outside
// ASCII, and no k or s (which fold with the Kelvin sign and the long s).
bool FoldsAsAscii(const std::vector<std::string>& texts) {
    for (const std::string& text : texts)
        if (!IsAsciiText(text) || CaseBlindNeedle(text).size() != text.size())
            return false;
    return true;
}

bool AllAscii(const std::vector<std::string>& texts) {
    return std::all_of(texts.begin(), texts.end(),
                       [](const std::string& text) { return IsAsciiText(text); });
}

// The letters outside ASCII that fold with ASCII ones (the Kelvin sign with k, the long s
// with s, the dotless i with i), in UTF-8.
constexpr std::array<std::string_view, 3> FoldsWithAscii = {"\xE2\x84\xAA", "\xC5\xBF", "\xC4\xB1"};

} // namespace

// One PCRE2 program of the pattern (all of it, or a group of its top-level alternatives),
// and its twin for the DFA matcher: ".*(?:piece)" without invalid-UTF matching, which that
// matcher does not do, run anchored so that one pass over a line tells whether it matches.
struct TCompiledPiece {
    pcre2_code* Code = nullptr;
    pcre2_code* Dfa = nullptr;  ///< the piece for the DFA matcher; null when it cannot run it
    pcre2_code* Scan = nullptr; ///< ".*(?:piece)" for the DFA matcher
    bool Jit = false;
    ~TCompiledPiece() {
        pcre2_code_free(Code);
        pcre2_code_free(Dfa);
        pcre2_code_free(Scan);
    }
};

struct TSearchPattern::TCompiled {
    std::vector<std::unique_ptr<TCompiledPiece>> Pieces;
    std::optional<TMultiLiteralFinder> Literals;
    /// With case folded, the multi-string search folds ASCII only: a line holding one of these
    /// (FoldsWithAscii) is matched by the pieces instead.
    std::vector<TLiteralFinder> FoldPartners;
    /// Words or whole lines of many plain texts: the multi-string search only picks the lines
    /// that hold one of them, and the pieces tell whether a match has the edges.
    bool LiteralsPickLines = false;
    bool ByteMode = false;
};

namespace {

struct TCompileFailure {
    int Code = 0;
    std::size_t Offset = 0; ///< in the piece's text
};

std::uint32_t CompileOptions(bool byteMode, bool ignoreCase) {
    std::uint32_t options = PCRE2_MULTILINE;
    if (!byteMode)
        options |= PCRE2_UTF | PCRE2_UCP;
    if (ignoreCase)
        options |= PCRE2_CASELESS;
    return options;
}

pcre2_code* CompileText(std::string_view regex, std::uint32_t options, TCompileFailure& failure) {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    pcre2_set_parens_nest_limit(context, 1000);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(regex.data()), regex.size(),
                                     options, &errorCode, &errorOffset, context);
    pcre2_compile_context_free(context);
    if (!code)
        failure = {errorCode, errorOffset};
    return code;
}

// What a match of a scope has around it: lookarounds keep the backtracking matcher trying
// every start and every length, so a line matches when any of its matches has the edges.
std::pair<std::string_view, std::string_view> ScopeEdges(TMatchScope scope) {
    switch (scope) {
    case TMatchScope::Words:
        return {"(?<!\\w)(?:", ")(?!\\w)"};
    case TMatchScope::Lines:
        return {"^(?:", ")$"};
    case TMatchScope::Anywhere:
        break;
    }
    return {};
}

std::unique_ptr<TCompiledPiece> CompilePiece(std::string_view text, TMatchScope scope,
                                             bool byteMode, bool ignoreCase,
                                             TCompileFailure& failure) {
    const auto [before, after] = ScopeEdges(scope);
    const std::string regex = std::string(before) + std::string(text) + std::string(after);
    const std::uint32_t options = CompileOptions(byteMode, ignoreCase);
    pcre2_code* code =
        CompileText(regex, options | (byteMode ? 0 : PCRE2_MATCH_INVALID_UTF), failure);
    if (!code) {
        // An offset in what the pattern gave, not in the edges around it.
        failure.Offset =
            std::min(failure.Offset - std::min(failure.Offset, before.size()), text.size());
        return nullptr;
    }
    auto piece = std::make_unique<TCompiledPiece>();
    piece->Code = code;
    piece->Jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    TCompileFailure ignored;
    piece->Dfa = CompileText(regex, options, ignored);
    // The callout at each place a match may start looks at the cancel flag (see RunDfa).
    piece->Scan = CompileText(".*(?C1)(?:" + std::string(regex) + ")", options, ignored);
    if (!piece->Dfa || !piece->Scan) {
        pcre2_code_free(piece->Dfa);
        pcre2_code_free(piece->Scan);
        piece->Dfa = piece->Scan = nullptr;
    }
    return piece;
}

} // namespace

TSearchPattern::TSearchPattern(const TSearchRequest& request) : FRequest(request) {
    const TTranslatedPattern translated =
        TranslatePattern(request.Pattern, request.Syntax, request.IgnoreCase);
    FWarnings = translated.Warnings;
    const std::string& required =
        translated.IsLiteral ? translated.Literal : translated.RequiredLiteral;
    if (required.find('\r') != std::string::npos) {
        FNeverMatches = true; // a line never holds a line end
        return;
    }
    // Words and whole lines are the regular expression's to tell (the literal search still
    // finds the lines that may hold them).
    const bool anywhere = request.Scope == TMatchScope::Anywhere;
    FPureLiteral = translated.IsLiteral && !request.IgnoreCase && anywhere;
    if (FPureLiteral) {
        FPrefilter.emplace(translated.Literal);
        return;
    }
    FCompiled = std::make_unique<TCompiled>();
    FCompiled->ByteMode = translated.HasInvalidUtf8;
    const std::vector<std::string>& texts = translated.Alternatives;
    const bool anyEmptyOrLineEnd = std::any_of(texts.begin(), texts.end(), [](const auto& text) {
        return text.empty() || text.find('\r') != std::string::npos;
    });
    const bool manyTexts = texts.size() >= MultiLiteralMinimum && !anyEmptyOrLineEnd;
    if (manyTexts && !anywhere && (!request.IgnoreCase || FoldsAsAscii(texts))) {
        FCompiled->Literals.emplace(texts, request.IgnoreCase);
        FCompiled->LiteralsPickLines = true;
    } else if (manyTexts && anywhere && (!request.IgnoreCase || AllAscii(texts))) {
        FCompiled->Literals.emplace(texts, request.IgnoreCase);
        if (!request.IgnoreCase || FoldsAsAscii(texts))
            return;
        // Lines with a letter that folds with k, s or i go to the regular expression.
        for (const std::string_view partner : FoldsWithAscii)
            FCompiled->FoldPartners.emplace_back(partner);
    }
    const std::string needle = request.IgnoreCase ? CaseBlindNeedle(required) : required;
    if (!needle.empty() && !FCompiled->Literals)
        FPrefilter.emplace(needle, request.IgnoreCase);

    // The whole, or when the engine finds it too large, groups of its top-level alternatives
    // (halved until each fits); a back-reference ties the pieces together, so then not.
    const std::string& regex = translated.Regex;
    std::vector<std::size_t> cuts = {0};
    for (const std::size_t split : translated.TopLevelSplits)
        cuts.push_back(split);
    cuts.push_back(regex.size());
    auto pieceText = [&](std::size_t first, std::size_t last) {
        const std::size_t begin = cuts[first] + (first > 0 ? 1 : 0); // after the "|"
        return std::string_view(regex).substr(begin, cuts[last] - begin);
    };
    auto fail = [&](const TCompileFailure& failure, std::size_t pieceStart) {
        const std::vector<std::size_t>& sources = translated.SourcePositions;
        const std::size_t at = pieceStart + failure.Offset;
        std::size_t position = request.Pattern.size();
        if (at < sources.size())
            position = sources[at];
        else if (at > 0 && at - 1 < sources.size())
            position = sources[at - 1];
        throw EPatternError(Pcre2Message(failure.Code), request.Pattern, position);
    };
    std::vector<std::pair<std::size_t, std::size_t>> pending = {{0, cuts.size() - 1}};
    while (!pending.empty()) {
        const auto [first, last] = pending.back();
        pending.pop_back();
        const std::string_view text = pieceText(first, last);
        TCompileFailure failure;
        auto piece =
            CompilePiece(text, request.Scope, FCompiled->ByteMode, request.IgnoreCase, failure);
        if (piece) {
            FCompiled->Pieces.push_back(std::move(piece));
            continue;
        }
        if (failure.Code != PCRE2_ERROR_PATTERN_TOO_LARGE || last - first < 2 ||
            translated.HasBackReference)
            fail(failure, static_cast<std::size_t>(text.data() - regex.data()));
        const std::size_t middle = first + (last - first) / 2;
        pending.emplace_back(middle, last);
        pending.emplace_back(first, middle);
    }
}

TSearchPattern::~TSearchPattern() = default;

bool TSearchPattern::IsMultiLiteral() const {
    return FCompiled && FCompiled->Literals.has_value();
}

// ---------------------------------------------------------------------------------------
// Matcher

struct TPatternMatcher::TState {
    pcre2_match_data* Data = nullptr;
    pcre2_match_data* DfaData = nullptr;
    pcre2_match_context* Context = nullptr;
    pcre2_jit_stack* Stack = nullptr;
    pcre2_jit_stack* LargeStack = nullptr; ///< made when a line needs it
    std::vector<int> Workspace = std::vector<int>(DfaWorkspaceStart);
    std::string Sanitized; ///< a line's invalid UTF-8 bytes replaced, for the DFA matcher
    ~TState() {
        pcre2_match_data_free(Data);
        pcre2_match_data_free(DfaData);
        pcre2_match_context_free(Context);
        pcre2_jit_stack_free(Stack);
        pcre2_jit_stack_free(LargeStack);
    }
};

TPatternMatcher::TPatternMatcher(const TSearchPattern& pattern) : FPattern(pattern) {
    if (!pattern.FCompiled || pattern.FCompiled->Pieces.empty())
        return;
    FState = std::make_unique<TState>();
    std::uint32_t pairs = 1;
    for (const auto& piece : pattern.FCompiled->Pieces) {
        std::uint32_t count = 0;
        pcre2_pattern_info(piece->Code, PCRE2_INFO_CAPTURECOUNT, &count);
        pairs = std::max(pairs, count + 1);
    }
    FState->Data = pcre2_match_data_create(pairs, nullptr);
    FState->DfaData = pcre2_match_data_create(2, nullptr);
    FState->Context = pcre2_match_context_create(nullptr);
    FState->Stack = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
}

TPatternMatcher::~TPatternMatcher() = default;

namespace {

std::uint32_t PieceOptions(TLinePiece piece) {
    return (piece.StartsLine ? 0 : PCRE2_NOTBOL) | (piece.EndsLine ? 0 : PCRE2_NOTEOL);
}

// The match in ovector, \K allowed to set its start after its end (taken as empty).
TLineMatch MatchOf(pcre2_match_data* data) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const std::size_t start = std::min(ovector[0], ovector[1]);
    return TLineMatch{start, ovector[1] - start};
}

ESearchError MatcherError(int rc) {
    if (IsLimitError(rc) || rc == PCRE2_ERROR_DFA_UITEM || rc == PCRE2_ERROR_DFA_UCOND)
        return ESearchError("the pattern needs too much backtracking (" + Pcre2Message(rc) + ")");
    return ESearchError("the pattern could not be matched: " + Pcre2Message(rc));
}

} // namespace

TTextFind TPatternMatcher::FindInText(std::string_view text, std::size_t from, TLineMatch& match) {
    if (FPattern.FNeverMatches)
        return TTextFind::None;
    if (!FState && !FPattern.FCompiled) {
        const TLiteralFinder& finder = *FPattern.FPrefilter;
        const std::size_t at = finder.Find(text.data() + from, text.size() - from);
        if (at == std::string::npos)
            return TTextFind::None;
        match = TLineMatch{from + at, finder.Needle().size()};
        return TTextFind::Found;
    }
    if (FPattern.FCompiled->LiteralsPickLines)
        return FindInPickedLines(text, from, match);
    if (FPattern.FCompiled->Literals) {
        const auto found =
            FPattern.FCompiled->Literals->FindFirstEnding(text.data() + from, text.size() - from);
        const std::size_t at = found.Start == std::string::npos ? text.size() : from + found.Start;
        // A line before that match may hold a letter that folds with k, s or i.
        if (const std::optional<TLineMatch> folded = FindFoldedLineBefore(text, from, at)) {
            match = *folded;
            return TTextFind::Found;
        }
        if (found.Start == std::string::npos)
            return TTextFind::None;
        match = TLineMatch{at, found.Length};
        return TTextFind::Found;
    }
    // The leftmost match of all pieces.
    pcre2_set_match_limit(FState->Context, WorkPerStart);
    pcre2_jit_stack_assign(FState->Context, nullptr, FState->Stack);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    std::optional<TLineMatch> best;
    for (const auto& piece : FPattern.FCompiled->Pieces) {
        const std::size_t end = text.size();
        const int rc =
            piece->Jit
                ? pcre2_jit_match(piece->Code, subject, end, from, 0, FState->Data, FState->Context)
                : pcre2_match(piece->Code, subject, end, from, 0, FState->Data, FState->Context);
        if (rc == PCRE2_ERROR_NOMATCH)
            continue;
        if (IsLimitError(rc))
            return TTextFind::GaveUp;
        if (rc < 0)
            throw MatcherError(rc);
        const TLineMatch found = MatchOf(FState->Data);
        if (!best || found.Start < best->Start)
            best = found;
    }
    if (!best)
        return TTextFind::None;
    match = *best;
    return TTextFind::Found;
}

std::optional<TLineMatch> TPatternMatcher::FindInLine(std::string_view line, std::size_t from,
                                                      TLinePiece piece) {
    if (FPattern.FNeverMatches || from > line.size())
        return std::nullopt;
    if (!FState && !FPattern.FCompiled) {
        const TLiteralFinder& finder = *FPattern.FPrefilter;
        const std::size_t at = finder.Find(line.data() + from, line.size() - from);
        if (at == std::string::npos)
            return std::nullopt;
        return TLineMatch{from + at, finder.Needle().size()};
    }
    if (FPattern.FCompiled->Literals && !HoldsFoldPartner(line)) {
        const auto found = FPattern.FCompiled->Literals->FindLeftmost(line, from);
        if (found.Start == std::string::npos)
            return std::nullopt;
        if (!FPattern.FCompiled->LiteralsPickLines)
            return TLineMatch{found.Start, found.Length};
    }
    std::optional<TLineMatch> best;
    for (const auto& compiled : FPattern.FCompiled->Pieces) {
        const std::optional<TLineMatch> found = FindWithPiece(*compiled, line, from, piece);
        if (found && (!best || found->Start < best->Start))
            best = found;
    }
    return best;
}

std::optional<TLineMatch> TPatternMatcher::FindLongestInLine(std::string_view line,
                                                             std::size_t from) {
    std::optional<TLineMatch> found = FindInLine(line, from);
    // The literal searches give the longest match at the leftmost start already.
    if (!found || !FState ||
        (FPattern.FCompiled->Literals && !FPattern.FCompiled->LiteralsPickLines &&
         !HoldsFoldPartner(line)))
        return found;
    if (!FPattern.FCompiled->ByteMode && ValidUtf8Length(line.data(), line.size()) != line.size())
        return found; // the DFA matcher reads valid UTF-8 only
    pcre2_set_match_limit(FState->Context, 0xFFFFFFFFu);
    std::size_t end = found->Start + found->Length;
    for (const auto& compiled : FPattern.FCompiled->Pieces) {
        if (!compiled->Dfa)
            continue; // a back-reference: the first match is the one there is
        // The DFA matcher gives every match from an anchored start, the longest first.
        const int rc =
            RunDfa(*compiled, false, line, found->Start, PCRE2_ANCHORED | PCRE2_NO_UTF_CHECK);
        if (rc >= 0)
            end = std::max(end, pcre2_get_ovector_pointer(FState->DfaData)[1]);
        else if (rc != PCRE2_ERROR_NOMATCH && rc != DfaCancelled)
            throw MatcherError(rc);
    }
    return TLineMatch{found->Start, end - found->Start};
}

TTextFind TPatternMatcher::FindInPickedLines(std::string_view text, std::size_t from,
                                             TLineMatch& match) {
    const TMultiLiteralFinder& literals = *FPattern.FCompiled->Literals;
    for (std::size_t pos = from; pos < text.size();) {
        const auto found = literals.FindFirstEnding(text.data() + pos, text.size() - pos);
        if (found.Start == std::string::npos)
            return TTextFind::None;
        const std::size_t at = pos + found.Start;
        const char* before = FindLastLineEnd(text.data(), at);
        const std::size_t lineStart =
            before ? static_cast<std::size_t>(before - text.data()) + 1 : 0;
        const char* end = FindLineEnd(text.data() + at, text.size() - at);
        const std::size_t lineEnd = end ? static_cast<std::size_t>(end - text.data()) : text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        const std::size_t start = std::max(from, lineStart) - lineStart;
        std::optional<TLineMatch> best;
        for (const auto& compiled : FPattern.FCompiled->Pieces) {
            const std::optional<TLineMatch> inLine = FindWithPiece(*compiled, line, start, {});
            if (inLine && (!best || inLine->Start < best->Start))
                best = inLine;
        }
        if (best) {
            match = TLineMatch{lineStart + best->Start, best->Length};
            return TTextFind::Found;
        }
        pos = lineEnd + 1;
    }
    return TTextFind::None;
}

bool TPatternMatcher::HoldsFoldPartner(std::string_view line) const {
    for (const TLiteralFinder& partner : FPattern.FCompiled->FoldPartners)
        if (partner.Find(line.data(), line.size()) != std::string::npos)
            return true;
    return false;
}

std::optional<TLineMatch>
TPatternMatcher::FindFoldedLineBefore(std::string_view text, std::size_t from, std::size_t before) {
    const std::vector<TLiteralFinder>& partners = FPattern.FCompiled->FoldPartners;
    if (partners.empty())
        return std::nullopt;
    // The next place of each partner, looked for again only once passed.
    std::array<std::size_t, FoldsWithAscii.size()> next{};
    next.fill(from);
    std::array<bool, FoldsWithAscii.size()> stale{};
    stale.fill(true);
    for (std::size_t pos = from; pos < before;) {
        std::size_t first = std::string::npos;
        for (std::size_t k = 0; k < partners.size(); ++k) {
            if (stale[k] || next[k] < pos) {
                const std::size_t at = partners[k].Find(text.data() + pos, before - pos);
                next[k] = at == std::string::npos ? std::string::npos : pos + at;
                stale[k] = false;
            }
            first = std::min(first, next[k]);
        }
        if (first == std::string::npos)
            return std::nullopt;
        const char* startEnd = FindLastLineEnd(text.data() + from, first - from);
        const std::size_t lineStart =
            startEnd ? static_cast<std::size_t>(startEnd - text.data()) + 1 : from;
        const char* end = FindLineEnd(text.data() + first, text.size() - first);
        const std::size_t lineEnd = end ? static_cast<std::size_t>(end - text.data()) : text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        std::optional<TLineMatch> best;
        for (const auto& compiled : FPattern.FCompiled->Pieces) {
            const std::optional<TLineMatch> found = FindWithPiece(*compiled, line, 0, {});
            if (found && (!best || found->Start < best->Start))
                best = found;
        }
        if (best)
            return TLineMatch{lineStart + best->Start, best->Length};
        pos = lineEnd + 1;
    }
    return std::nullopt;
}

std::optional<TLineMatch> TPatternMatcher::FindWithPiece(const TCompiledPiece& compiled,
                                                         std::string_view line, std::size_t from,
                                                         TLinePiece piece) {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(line.data());
    const std::uint32_t options = PieceOptions(piece);
    pcre2_set_match_limit(FState->Context, WorkPerStart);
    int rc = 0;
    if (compiled.Jit) {
        pcre2_jit_stack_assign(FState->Context, nullptr, FState->Stack);
        rc = pcre2_jit_match(compiled.Code, subject, line.size(), from, options, FState->Data,
                             FState->Context);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            // A deep pattern on a long line: once more with a stack that may grow further.
            if (!FState->LargeStack)
                FState->LargeStack = pcre2_jit_stack_create(JitStackMax, JitStackLarge, nullptr);
            pcre2_jit_stack_assign(FState->Context, nullptr, FState->LargeStack);
            rc = pcre2_jit_match(compiled.Code, subject, line.size(), from, options, FState->Data,
                                 FState->Context);
        }
    } else {
        rc = pcre2_match(compiled.Code, subject, line.size(), from, options, FState->Data,
                         FState->Context);
    }
    if (rc == PCRE2_ERROR_NOMATCH)
        return std::nullopt;
    if (rc >= 0)
        return MatchOf(FState->Data);
    if (!IsLimitError(rc) || !compiled.Scan)
        throw MatcherError(rc);
    return FindWithoutBacktracking(compiled, line, from, piece);
}

namespace {

// Ends a pass of the DFA matcher once the search is cancelled: its work on one line has no
// other bound than the line's length (and more than grows with it for a repetition of a
// repetition, such as "(x+)+y").
int CancelCallout(pcre2_callout_block* /*block*/, void* flag) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    return cancel && cancel->load(std::memory_order_relaxed) ? DfaCancelled : 0;
}

} // namespace

void TPatternMatcher::SetCancel(const std::atomic<bool>* cancel) {
    if (FState)
        pcre2_set_callout(FState->Context, CancelCallout,
                          const_cast<std::atomic<bool>*>(cancel)); // only read
}

int TPatternMatcher::RunDfa(const TCompiledPiece& compiled, bool scan, std::string_view subject,
                            std::size_t from, std::uint32_t options) {
    const pcre2_code* code = scan ? compiled.Scan : compiled.Dfa;
    for (;;) {
        const int rc = pcre2_dfa_match(
            code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, options,
            FState->DfaData, FState->Context, FState->Workspace.data(), FState->Workspace.size());
        if (rc != PCRE2_ERROR_DFA_WSSIZE || FState->Workspace.size() >= DfaWorkspaceMax)
            return rc;
        FState->Workspace.resize(FState->Workspace.size() * 2);
    }
}

std::optional<TLineMatch> TPatternMatcher::FindWithoutBacktracking(const TCompiledPiece& compiled,
                                                                   std::string_view line,
                                                                   std::size_t from,
                                                                   TLinePiece piece) {
    // The DFA matcher reads valid UTF-8 only: invalid bytes become SUB (0x1A), one byte
    // each, so offsets stay those of the line; it starts at a character.
    std::string_view subject = line;
    const bool byteMode = FPattern.FCompiled->ByteMode;
    if (!byteMode && ValidUtf8Length(line.data(), line.size()) != line.size()) {
        std::string& clean = FState->Sanitized;
        clean.clear();
        for (std::size_t i = 0; i < line.size();) {
            const std::size_t valid = ValidUtf8Length(line.data() + i, line.size() - i);
            clean.append(line.data() + i, valid);
            i += valid;
            if (i < line.size()) {
                clean.push_back('\x1A');
                ++i;
            }
        }
        subject = clean;
    }
    if (!byteMode)
        while (from < subject.size() && (static_cast<unsigned char>(subject[from]) & 0xC0) == 0x80)
            ++from;
    pcre2_set_match_limit(FState->Context, 0xFFFFFFFFu);
    const std::uint32_t options = PieceOptions(piece) | PCRE2_NO_UTF_CHECK;
    // One pass from `from`: does any match start at or after it? The earliest end tells.
    int rc = RunDfa(compiled, true, subject, from, options | PCRE2_ANCHORED | PCRE2_DFA_SHORTEST);
    if (rc == PCRE2_ERROR_NOMATCH || rc == DfaCancelled)
        return std::nullopt; // cancelled: the caller looks at the flag next
    if (rc < 0)
        throw MatcherError(rc);
    const std::size_t firstEnd = pcre2_get_ovector_pointer(FState->DfaData)[1];
    if (firstEnd - from <= DfaLocateDirectly) {
        // Where that match starts: the leftmost start, its longest match, within what was
        // read (trying each start costs the square of this stretch, kept short).
        rc = RunDfa(compiled, false, subject.substr(0, std::max(firstEnd, from)), from,
                    options | (firstEnd < subject.size() ? PCRE2_NOTEOL : 0));
        if (rc == PCRE2_ERROR_NOMATCH) // only the rest of the line allowed it
            rc = RunDfa(compiled, false, subject, from, options);
    } else {
        // A long stretch: the latest start of a match that ends there, found by halving with
        // one pass each (a match, if not the leftmost one), then its longest match.
        std::size_t low = from; // a match that ends at firstEnd starts at or after it
        std::size_t high = firstEnd;
        while (low < high) {
            const std::size_t middle = low + (high - low + 1) / 2;
            std::size_t at = middle;
            while (!byteMode && at <= high &&
                   (static_cast<unsigned char>(subject[at]) & 0xC0) == 0x80)
                ++at; // a character's start
            if (at > high) {
                high = middle - 1;
                continue;
            }
            rc = RunDfa(compiled, true, subject, at, options | PCRE2_ANCHORED | PCRE2_DFA_SHORTEST);
            if (rc == DfaCancelled)
                return std::nullopt;
            if (rc < 0 && rc != PCRE2_ERROR_NOMATCH)
                throw MatcherError(rc);
            if (rc >= 0 && pcre2_get_ovector_pointer(FState->DfaData)[1] == firstEnd)
                low = at;
            else
                high = middle - 1;
        }
        rc = RunDfa(compiled, false, subject, low, options | PCRE2_ANCHORED);
    }
    if (rc == PCRE2_ERROR_NOMATCH)
        return std::nullopt;
    if (rc < 0)
        throw MatcherError(rc);
    return MatchOf(FState->DfaData);
}

// ---------------------------------------------------------------------------------------
// File search

namespace {

// Where the lines of a text of UTF-8 bytes begin and end. Whether the text holds a CR at all
// is looked up once, when a line is first asked for: without one, the C library's search for
// LF serves; with one, CR and LF are looked for together.
class TLineBounds {
public:
    TLineBounds(const char* text, std::size_t size) : FText(text), FSize(size) {}

    // Start of the line that holds offset at (a terminator belongs to the line it ends),
    // looking back no further than floor, which starts a line.
    std::size_t LineStart(std::size_t at, std::size_t floor) const {
        if (at < FSize && at > floor && FText[at] == '\n' && FText[at - 1] == '\r')
            --at; // the LF of a CR LF pair
        if (at <= floor)
            return floor;
        const char* end = HasCR()
                              ? FindLastLineEnd(FText + floor, at - floor)
                              : static_cast<const char*>(memrchr(FText + floor, '\n', at - floor));
        return end ? static_cast<std::size_t>(end - FText) + 1 : floor;
    }

    // Offset of the terminator that ends the line holding at, or the text's size.
    std::size_t LineEnd(std::size_t at) const {
        if (at >= FSize)
            return FSize;
        const char* end = HasCR()
                              ? FindLineEnd(FText + at, FSize - at)
                              : static_cast<const char*>(std::memchr(FText + at, '\n', FSize - at));
        return end ? static_cast<std::size_t>(end - FText) : FSize;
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
        const bool lineFeedAfter = to < FSize && FText[to] == '\n';
        return static_cast<std::int64_t>(CountByteLineEnds(FText + from, to - from, lineFeedAfter));
    }

private:
    bool HasCR() const {
        if (!FHasCR)
            FHasCR = std::memchr(FText, '\r', FSize) != nullptr;
        return *FHasCR;
    }

    const char* FText;
    std::size_t FSize;
    mutable std::optional<bool> FHasCR; ///< looked up when a line is first asked for
};

// Offset just past the last line end of buffer[0, size) that is known to be whole: a CR in
// the last byte may be the first half of a CR LF, so it counts only at the end of the file.
// 0 when there is none.
std::size_t CutAfterLastLineEnd(const char* data, std::size_t size, bool atEnd) {
    if (atEnd)
        return size;
    if (size < 2)
        return 0;
    const char* last = FindLastLineEnd(data, size - 1);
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

// The same for 8-bit text: the offset after count more line ends from from.
std::size_t SkipLines8Bit(const char* data, std::size_t size, std::size_t from,
                          std::int64_t count) {
    std::size_t i = from;
    while (count > 0 && i < size) {
        const char* end = FindLineEnd(data + i, size - i);
        if (!end)
            return size;
        i = static_cast<std::size_t>(end - data) + 1;
        if (*end == '\r' && i < size && data[i] == '\n')
            ++i;
        --count;
    }
    return i;
}

// Bytes of whole lines the block matcher is run over at a time (a little more, to a line end).
constexpr std::size_t SearchSpanSize = 64 * 1024;

enum class TOutcome {
    Done,      ///< every line looked at
    Stopped,   ///< the sink asked to stop
    Cancelled, ///< the cancel flag was set
};

bool IsCancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load(std::memory_order_relaxed);
}

// The matching lines of one block of whole lines. emit(lineStart, lineEnd, match) gets
// offsets in text and returns false to stop. lineByLine starts out false for a block search
// and is set for good when the matcher gives up on a block: the rest is matched one line at
// a time, each under its own limit, the cancel flag checked between lines.
template <typename TEmit>
TOutcome SearchLines(std::string_view text, const TLineBounds& bounds, TPatternMatcher& matcher,
                     bool& lineByLine, const std::atomic<bool>* cancel, TEmit&& emit) {
    const TSearchPattern& pattern = matcher.Pattern();
    if (pattern.NeverMatches())
        return TOutcome::Done;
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
                return TOutcome::Done;
            lineStart = bounds.LineStart(pos + at, pos);
            lineEnd = bounds.LineEnd(pos + at);
            if (IsCancelled(cancel))
                return TOutcome::Cancelled;
            match = matcher.FindInLine(text.substr(lineStart, lineEnd - lineStart));
        } else if (lineByLine) {
            if (IsCancelled(cancel))
                return TOutcome::Cancelled;
            lineStart = pos;
            lineEnd = bounds.LineEnd(pos);
            match = matcher.FindInLine(text.substr(lineStart, lineEnd - lineStart));
        } else {
            // Whole lines of a span at a time, so that the cancel flag is looked at often
            // whatever the matcher does within the span.
            if (IsCancelled(cancel))
                return TOutcome::Cancelled;
            const std::size_t spanEnd =
                size - pos <= SearchSpanSize
                    ? size
                    : bounds.NextLineStart(bounds.LineEnd(pos + SearchSpanSize));
            TLineMatch found;
            const TTextFind result = matcher.FindInText(text.substr(0, spanEnd), pos, found);
            if (result == TTextFind::GaveUp) {
                lineByLine = true;
                continue;
            }
            if (result == TTextFind::None) {
                pos = spanEnd;
                continue;
            }
            const std::size_t at = found.Start;
            if (at == spanEnd && IsTerminator(text[spanEnd - 1])) {
                pos = spanEnd; // an empty match after the span's last line
                continue;
            }
            lineStart = bounds.LineStart(at, pos);
            lineEnd = bounds.LineEnd(at);
            // The multi-string search finds the match that ends first; the line's own is the
            // leftmost one, as matching the line alone gives.
            match = pattern.IsMultiLiteral()
                        ? matcher.FindInLine(text.substr(lineStart, lineEnd - lineStart))
                        : TLineMatch{at - lineStart, found.Length};
        }
        if (match && !emit(lineStart, lineEnd, *match))
            return TOutcome::Stopped;
        pos = bounds.NextLineStart(lineEnd);
    }
    return TOutcome::Done;
}

// Reads the file block by block into one buffer that grows only for a longer line (up to a
// window of a long line, for UTF-8).
// One task at a time on a thread of its own, the thread kept from task to task (a block of the
// search of the text shown read and made ahead).
class TAheadThread {
public:
    ~TAheadThread() {
        {
            const std::lock_guard<std::mutex> hold(FLock);
            FQuit = true;
        }
        FWake.notify_one();
        if (FThread.joinable())
            FThread.join();
    }
    /// Starts task; the one before must have been waited for.
    void Start(std::function<void()> task) {
        if (!FThread.joinable())
            FThread = std::thread([this] { Loop(); });
        {
            const std::lock_guard<std::mutex> hold(FLock);
            FTask = std::move(task);
            FBusy = true;
        }
        FWake.notify_one();
    }
    /// Waits for the task, and raises what it raised.
    void Wait() {
        std::unique_lock<std::mutex> hold(FLock);
        FDone.wait(hold, [this] { return !FBusy; });
        if (FError)
            std::rethrow_exception(std::exchange(FError, nullptr));
    }
    /// Does work on the calling thread while the task started (if any) goes on, then waits
    /// for the task, also when work raises: work's error is then the one raised.
    template <typename TWork> void Beside(TWork&& work) {
        try {
            work();
        } catch (...) {
            try {
                Wait();
            } catch (...) {
            }
            throw;
        }
        Wait();
    }

private:
    void Loop() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> hold(FLock);
                FWake.wait(hold, [this] { return FQuit || FTask; });
                if (FQuit)
                    return;
                task = std::exchange(FTask, nullptr);
            }
            std::exception_ptr error;
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> hold(FLock);
                FError = error;
                FBusy = false;
            }
            FDone.notify_one();
        }
    }

    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FDone;
    std::function<void()> FTask;
    std::exception_ptr FError;
    bool FBusy = false;
    bool FQuit = false;
};

class TFileSearch {
public:
    TFileSearch(const std::string& fileName, const TSearchPattern& pattern, TSearchSink& sink,
                const std::atomic<bool>* cancel, TSearchStart start)
        : FFile(fileName), FMatcher(pattern), FSink(sink), FCancel(cancel) {
        FMatcher.SetCancel(cancel);
        const TTextEncoding encoding = EncodingFromName(DetectEncodingName(fileName));
        FUtf16 = encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE;
        FBigEndian = encoding == TTextEncoding::Utf16BE;
        FDecodes8Bit = !FUtf16 && encoding != TTextEncoding::Utf8;
        FMultiByte8Bit = FDecodes8Bit && FindEncoding(encoding)->MultiByte;
        FDecoder = TTextDecoder(encoding);
        FStart = std::max<std::int64_t>(BomLength(DetectBom(fileName)), start.Offset);
        FLineNumber = std::max<std::int64_t>(1, start.Line);
        // The text shown is made on several threads a gathered block at a time: fewer, larger
        // blocks share the work at less cost for each.
        if (pattern.Request().WithoutEscapes && !FUtf16 && !FDecodes8Bit)
            FGather = ShownGatherSize;
        FBuffer.resize(2 * SearchBlockSize); // a block and the line cut at its end
    }

    TSearchSummary Run() {
        FFile.AdviseSequential();
        const std::int64_t size = FFile.Size();
        FFilePos = FStart;
        FHave = 0;
        TSearchSummary summary;
        if (FGather > 0) {
            switch (RunShown(size, summary)) {
            case TShownRun::Done:
                summary.Complete = true;
                return summary;
            case TShownRun::Stopped:
                return summary;
            case TShownRun::Cancelled:
                summary.Cancelled = true;
                return summary;
            case TShownRun::GoOn:
                break;
            }
        }
        for (;;) {
            if (IsCancelled(FCancel)) {
                summary.Cancelled = true;
                break;
            }
            // Reads end at multiples of the block size in the file, so the page cache is read
            // in whole aligned pieces whatever the lengths of the lines.
            // A long line is held a window (and the byte after it) at a time.
            const std::size_t room =
                FLong.Active ? std::min(FBuffer.size(), SearchWindowSize + Unit()) : FBuffer.size();
            const std::int64_t readAt = FFilePos + static_cast<std::int64_t>(FHave);
            if (readAt < size && FHave < room) {
                const auto toBoundary = static_cast<std::size_t>(
                    SearchBlockSize - static_cast<std::size_t>(readAt) % SearchBlockSize);
                FHave += FFile.ReadAt(readAt, FBuffer.data() + FHave,
                                      std::min(toBoundary, room - FHave));
            }
            const bool atEnd = FFilePos + static_cast<std::int64_t>(FHave) >= size;
            if (FHave == 0 && atEnd)
                break;
            if (!FLong.Active && !atEnd && FHave < FGather && FHave < FBuffer.size())
                continue;
            if (FLong.Active) {
                const TOutcome outcome = SearchLongLine(atEnd, summary);
                FSink.OnProgress(FFilePos, size);
                if (outcome == TOutcome::Stopped)
                    return summary;
                continue;
            }
            const std::size_t cut =
                FUtf16 ? CutAfterLastLineEndUtf16(FBuffer.data(), FHave, atEnd, FBigEndian)
                       : CutAfterLastLineEnd(FBuffer.data(), FHave, atEnd);
            if (cut == 0) {
                // No line end before the last unit: the line is longer than a window.
                if (FHave >= SearchWindowSize + 2 * Unit()) {
                    BeginLongLine();
                    continue;
                }
                if (FHave == FBuffer.size())
                    FBuffer.resize(FBuffer.size() * 2); // a longer line: read more of it
                continue;
            }
            const TOutcome outcome = FUtf16 || FDecodes8Bit
                                         ? SearchDecodedBlock(FFilePos, cut, summary)
                                         : SearchUtf8Block(FFilePos, cut, summary);
            Consume(cut);
            FSink.OnProgress(FFilePos, size);
            if (outcome == TOutcome::Stopped)
                return summary;
            if (outcome == TOutcome::Cancelled) {
                summary.Cancelled = true;
                break;
            }
        }
        summary.Complete = !summary.Cancelled;
        return summary;
    }

private:
    // A line that has not ended within a window: FBuffer holds a window of it (FLong.TextStart
    // is where the window starts in the line), the first FLong.Scanned bytes of which are known
    // to hold no line end.
    struct TLongLine {
        bool Active = false;
        bool Matched = false;
        std::int64_t Offset = 0;   ///< of the line in the file
        std::size_t TextStart = 0; ///< of FBuffer[0] in the line
        std::size_t Scanned = 0;
    };

    void Consume(std::size_t bytes) {
        FFilePos += static_cast<std::int64_t>(bytes);
        FHave -= bytes;
        std::memmove(FBuffer.data(), FBuffer.data() + bytes, FHave);
    }

    void BeginLongLine() {
        FLong = TLongLine{};
        FLong.Active = true;
        FLong.Offset = FFilePos;
    }

    // Bytes of a code unit: line ends and windows of a long line fall between units.
    std::size_t Unit() const { return FUtf16 ? 2 : 1; }

    // The UTF-16 code unit at offset of FBuffer.
    unsigned UnitAt(std::size_t offset) const {
        const auto first = static_cast<unsigned char>(FBuffer[offset]);
        const auto second = static_cast<unsigned char>(FBuffer[offset + 1]);
        return FBigEndian ? (first << 8 | second) : (second << 8 | first);
    }

    // Offset of the first line end in FBuffer[from, to) (from at a unit), or npos.
    std::size_t FindLongLineEnd(std::size_t from, std::size_t to) const {
        if (!FUtf16) {
            const char* end = from < to ? FindLineEnd(FBuffer.data() + from, to - from) : nullptr;
            return end ? static_cast<std::size_t>(end - FBuffer.data()) : std::string::npos;
        }
        for (std::size_t at = from; at + 1 < to; at += 2)
            if (const unsigned unit = UnitAt(at); unit == '\n' || unit == '\r')
                return at;
        return std::string::npos;
    }

    // Bytes of the terminator at offset (CR LF is one).
    std::size_t TerminatorLength(std::size_t at) const {
        const std::size_t unit = Unit();
        const bool cr = FUtf16 ? UnitAt(at) == '\r' : FBuffer[at] == '\r';
        const bool lfAfter =
            at + 2 * unit <= FHave && (FUtf16 ? UnitAt(at + 2) == '\n' : FBuffer[at + 1] == '\n');
        return cr && lfAfter ? 2 * unit : unit;
    }

    // The start of the character of a legacy multi-byte encoding that FBuffer[at] is in (at
    // itself in every other encoding): FBuffer[0] starts one, and a character cut at `at` is
    // what the decoder holds back there. Windows of a long line begin and end at characters.
    std::size_t CharacterStartAtOrBefore(std::size_t at) {
        if (!FMultiByte8Bit)
            return at;
        FDecoded.clear();
        FDecoder.Reset();
        FDecoder.Decode(FBuffer.data(), at, FDecoded, false);
        const std::size_t held = FDecoder.PendingSize();
        FDecoder.Reset();
        return at - held;
    }

    // The text of FBuffer[0, size) of the long line: the bytes, or decoded.
    std::string_view WindowText(std::size_t size) {
        if (!FUtf16 && !FDecodes8Bit)
            return {FBuffer.data(), size};
        FDecoded.clear();
        FDecoder.Reset();
        FDecoder.Decode(FBuffer.data(), size, FDecoded, true);
        return FDecoded;
    }

    TOutcome SearchLongLine(bool atEnd, TSearchSummary& summary) {
        // The last unit is looked at only with the one after it (a CR may begin a CR LF).
        const std::size_t unit = Unit();
        const std::size_t known = atEnd ? FHave : (FHave - unit) / unit * unit;
        const std::size_t lineEnd = FindLongLineEnd(FLong.Scanned, known);
        const bool ended = lineEnd != std::string::npos;
        const std::size_t stop = ended ? lineEnd : FHave;
        if ((ended || atEnd) && stop <= SearchWindowSize) {
            const bool go = MatchWindow(stop, true, summary);
            Consume(ended ? stop + TerminatorLength(stop) : stop);
            FLong.Active = false;
            summary.LinesSearched = FLineNumber;
            ++FLineNumber;
            return go ? TOutcome::Done : TOutcome::Stopped;
        }
        // Bytes of the line in the buffer; a window of them once there are enough.
        const std::size_t seen = ended || atEnd ? stop : known;
        if (seen < SearchWindowSize) {
            FLong.Scanned = known;
            return TOutcome::Done; // read on
        }
        // Windows and what two of them share begin and end at characters of UTF-16.
        auto isSurrogate = [&](std::size_t at, unsigned first) {
            return FUtf16 && (UnitAt(at) & 0xFC00) == first;
        };
        std::size_t window = SearchWindowSize;
        if (isSurrogate(window - 2, 0xD800))
            window -= 2;
        window = CharacterStartAtOrBefore(window);
        const bool go = MatchWindow(window, false, summary);
        std::size_t keep = std::min(SearchWindowOverlap, window);
        if (isSurrogate(window - keep, 0xDC00))
            keep += 2;
        const std::size_t drop = CharacterStartAtOrBefore(window - keep);
        FLong.TextStart += WindowText(drop).size();
        Consume(drop);
        FLong.Scanned = (ended ? lineEnd : known) - drop;
        return go ? TOutcome::Done : TOutcome::Stopped;
    }

    // Matches FBuffer[0, size), a window of the long line, unless the line matched already.
    bool MatchWindow(std::size_t size, bool endsLine, TSearchSummary& summary) {
        if (FLong.Matched)
            return true;
        const std::string_view window = WindowText(size);
        const std::optional<TLineMatch> match =
            FMatcher.FindInLine(window, 0, TLinePiece{FLong.TextStart == 0, endsLine});
        if (!match)
            return true;
        FLong.Matched = true;
        TSearchHit hit;
        hit.LineNumber = FLineNumber;
        hit.LineOffset = FLong.Offset;
        hit.Match = TLineMatch{FLong.TextStart + match->Start, match->Length};
        hit.TextStart = FLong.TextStart;
        hit.WholeLine = FLong.TextStart == 0 && endsLine;
        ++summary.MatchingLines;
        summary.LinesSearched = FLineNumber;
        return FSink.OnHit(hit, window);
    }

    TOutcome SearchUtf8Block(std::int64_t filePos, std::size_t cut, TSearchSummary& summary) {
        const std::string_view block(FBuffer.data(), cut);
        if (FMatcher.Pattern().Request().WithoutEscapes && HoldsEscape(block)) {
            if (FShown.size() < cut)
                FShown.resize(FBuffer.size());
            const auto& pieces = ShownPieces().Make(block, FShown.data());
            return SearchPieces(FBuffer.data(), FShown.data(), pieces, filePos, summary);
        }
        return SearchText(block, summary, [&](std::size_t lineStart, std::int64_t) {
            return filePos + static_cast<std::int64_t>(lineStart);
        });
    }

    TShownTextPieces& ShownPieces() {
        if (!FShownPieces) {
            FShownPieces = std::make_unique<TShownTextPieces>();
            // Every match holds the literal run first: only the lines whose text shown may
            // hold it need their sequences taken out, the others are searched empty.
            const std::optional<TLiteralFinder>& needle = FMatcher.Pattern().Prefilter();
            if (needle && !needle->Needle().empty() &&
                needle->Needle().find_first_of("\x1b\r\n") == std::string::npos)
                FShownPieces->SetNeedle(&*needle);
        }
        return *FShownPieces;
    }

    // Searches the pieces of a block in order: the text shown of each at shown + its RawStart
    // (its sequences gone, its line ends kept, so that the n-th line of the text starts after
    // the n-th line end of its bytes at raw + RawStart), or its bytes when shown is null.
    TOutcome SearchPieces(const char* raw, const char* shown,
                          const std::vector<TShownTextPieces::TPiece>& pieces, std::int64_t filePos,
                          TSearchSummary& summary) {
        for (const TShownTextPieces::TPiece& piece : pieces) {
            const char* const bytes = raw + piece.RawStart;
            const std::int64_t pieceStart = filePos + static_cast<std::int64_t>(piece.RawStart);
            std::size_t skipped = 0;
            std::int64_t skippedLines = 0;
            const TOutcome outcome =
                shown
                    ? SearchText(std::string_view(shown + piece.RawStart, piece.ShownSize), summary,
                                 [&](std::size_t, std::int64_t lineInPiece) {
                                     skipped = SkipLines8Bit(bytes, piece.RawSize, skipped,
                                                             lineInPiece - skippedLines);
                                     skippedLines = lineInPiece;
                                     return pieceStart + static_cast<std::int64_t>(skipped);
                                 })
                    : SearchText(std::string_view(bytes, piece.RawSize), summary,
                                 [&](std::size_t lineStart, std::int64_t) {
                                     return pieceStart + static_cast<std::int64_t>(lineStart);
                                 });
            if (outcome != TOutcome::Done)
                return outcome;
            if (shown &&
                OpenLineAllSequences(bytes, piece.RawSize, shown + piece.RawStart,
                                     piece.ShownSize) &&
                !SearchEmptyLastLine(bytes, piece.RawSize, pieceStart, summary))
                return TOutcome::Stopped;
        }
        return TOutcome::Done;
    }

    // The file's last line, without a line end, is escape sequences only: its text shown is
    // empty, so the text of the piece ends at the line end before it.
    static bool OpenLineAllSequences(const char* raw, std::size_t rawSize, const char* shown,
                                     std::size_t shownSize) {
        return rawSize > 0 && !IsTerminator(raw[rawSize - 1]) &&
               (shownSize == 0 || IsTerminator(shown[shownSize - 1]));
    }

    // That empty last line, matched on its own; false when the sink wants no more.
    bool SearchEmptyLastLine(const char* raw, std::size_t rawSize, std::int64_t rawStart,
                             TSearchSummary& summary) {
        summary.LinesSearched = FLineNumber;
        const std::optional<TLineMatch> match = FMatcher.FindInLine(std::string_view());
        if (!match)
            return true;
        std::size_t lineStart = rawSize;
        while (lineStart > 0 && !IsTerminator(raw[lineStart - 1]))
            --lineStart;
        TSearchHit hit;
        hit.LineNumber = FLineNumber;
        hit.LineOffset = rawStart + static_cast<std::int64_t>(lineStart);
        hit.Match = *match;
        ++summary.MatchingLines;
        return FSink.OnHit(hit, std::string_view());
    }

    // A gathered block of the file for the search of the text shown: its bytes (a line begun
    // before first), where it lies, and its text shown once made.
    struct TShownBlock {
        std::vector<char> Raw;
        std::vector<char> Shown;
        std::int64_t FilePos = 0; ///< file offset of Raw[0]
        std::size_t Have = 0;     ///< bytes in Raw
        std::size_t Cut = 0;      ///< bytes of whole lines in Raw (0: none ends in it)
        bool Made = false;        ///< Shown holds the text shown (the lines hold an ESC)
        std::vector<TShownTextPieces::TPiece> Pieces;
    };

    // Reads FGather bytes (or up to the file's end) after carry, the bytes of the file from
    // filePos on that were read already (a line not ended in the block before).
    void ReadShownBlock(TShownBlock& block, std::int64_t filePos, std::string_view carry,
                        std::int64_t size) {
        // No longer line than a window is searched whole, as in the loop of Run.
        block.Raw.resize(SearchWindowSize);
        if (!carry.empty())
            std::memmove(block.Raw.data(), carry.data(), carry.size());
        block.FilePos = filePos;
        block.Have = carry.size();
        // The reads, each up to a multiple of the block size in the file, planned first and
        // made on two threads: one thread copies the page cache slower than the helpers
        // make the text shown of what it copied.
        struct TRead {
            std::int64_t At;
            std::size_t Count;
            std::size_t Got = 0;
        };
        std::vector<TRead> reads;
        bool atEnd = false;
        for (std::size_t planned = block.Have; planned < FGather;) {
            const std::int64_t readAt = block.FilePos + static_cast<std::int64_t>(planned);
            atEnd = readAt >= size;
            if (atEnd)
                break;
            const auto toBoundary = static_cast<std::size_t>(
                SearchBlockSize - static_cast<std::size_t>(readAt) % SearchBlockSize);
            reads.push_back({readAt, std::min(toBoundary, block.Raw.size() - planned)});
            planned += reads.back().Count;
        }
        char* const into = block.Raw.data() + block.Have;
        const auto readSome = [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i) {
                TRead& read = reads[i];
                read.Got = FFile.ReadAt(read.At,
                                        into + static_cast<std::size_t>(read.At - reads.front().At),
                                        read.Count);
                if (read.Got < read.Count)
                    break;
            }
        };
        const std::size_t half = reads.size() / 2;
        if (half > 0)
            FReadHelper.Start([&] { readSome(half, reads.size()); });
        FReadHelper.Beside([&] { readSome(0, half > 0 ? half : reads.size()); });
        // A read that got less is where the file ends (or shrank): what comes after it is not
        // taken.
        for (const TRead& read : reads) {
            block.Have += read.Got;
            if (read.Got < read.Count) {
                atEnd = true;
                break;
            }
        }
        atEnd = atEnd || block.FilePos + static_cast<std::int64_t>(block.Have) >= size;
        block.Cut = CutAfterLastLineEnd(block.Raw.data(), block.Have, atEnd);
    }

    void StartMaking(TShownBlock& block) {
        const std::string_view lines(block.Raw.data(), block.Cut);
        block.Made = HoldsEscape(lines);
        if (!block.Made)
            return;
        block.Shown.resize(block.Raw.size());
        ShownPieces().Start(lines, block.Shown.data());
    }

    void FinishMaking(TShownBlock& block) {
        if (block.Made)
            block.Pieces = ShownPieces().Wait();
        else
            block.Pieces = {{0, block.Cut, block.Cut}};
    }

    enum class TShownRun { Done, Stopped, Cancelled, GoOn };

    // The search of the text shown over gathered blocks: while one is searched, the next one
    // is made on the helper threads and the one after it read, on a thread of its own. GoOn: a
    // line is longer than a block; FFilePos, FBuffer and FHave then hold the block read last,
    // for the loop of Run.
    TShownRun RunShown(std::int64_t size, TSearchSummary& summary) {
        TShownBlock blocks[3];
        TShownBlock* current = &blocks[0];
        TShownBlock* next = &blocks[1];
        TShownBlock* later = &blocks[2];
        auto handBack = [this](const TShownBlock& block) {
            if (FBuffer.size() < block.Have)
                FBuffer.resize(block.Have);
            std::memcpy(FBuffer.data(), block.Raw.data(), block.Have);
            FFilePos = block.FilePos;
            FHave = block.Have;
            return TShownRun::GoOn;
        };
        // The block after one that holds whole lines: from its cut on, its rest carried.
        auto readAfter = [this, size](TShownBlock& block, const TShownBlock& before) {
            ReadShownBlock(
                block, before.FilePos + static_cast<std::int64_t>(before.Cut),
                std::string_view(before.Raw.data() + before.Cut, before.Have - before.Cut), size);
        };
        ReadShownBlock(*current, FFilePos, {}, size);
        if (current->Have == 0)
            return TShownRun::Done;
        if (current->Cut == 0)
            return handBack(*current);
        ShownPieces(); // made here: the thread ahead uses it
        StartMaking(*current);
        readAfter(*next, *current);
        FinishMaking(*current);
        for (;;) {
            if (IsCancelled(FCancel))
                return TShownRun::Cancelled;
            const std::int64_t nextPos = current->FilePos + static_cast<std::int64_t>(current->Cut);
            // The next block is made and the one after it read meanwhile; that touches only
            // those blocks' buffers and the file (read at offsets, as this thread does not read
            // it now), and is waited for whatever the search of this one gives.
            if (next->Have > 0 && next->Cut > 0) {
                FAhead.Start([&, next, later] {
                    StartMaking(*next);
                    readAfter(*later, *next);
                    FinishMaking(*next);
                });
            }
            TOutcome outcome = TOutcome::Done;
            FAhead.Beside([&] {
                outcome = SearchPieces(current->Raw.data(),
                                       current->Made ? current->Shown.data() : nullptr,
                                       current->Pieces, current->FilePos, summary);
            });
            FSink.OnProgress(nextPos, size);
            if (outcome == TOutcome::Stopped)
                return TShownRun::Stopped;
            if (outcome == TOutcome::Cancelled)
                return TShownRun::Cancelled;
            if (next->Have == 0)
                return TShownRun::Done;
            if (next->Cut == 0)
                return handBack(*next);
            std::swap(current, next);
            std::swap(next, later);
        }
    }

    TOutcome SearchDecodedBlock(std::int64_t filePos, std::size_t cut, TSearchSummary& summary) {
        FDecoded.clear();
        FDecoder.Reset();
        FDecoder.Decode(FBuffer.data(), cut, FDecoded, true);
        // Line ends decode one to one (UTF-16's units CR and LF; the legacy encodings keep
        // those bytes out of their characters), so the n-th line of the text starts after the
        // n-th line end of the bytes.
        std::string_view text = FDecoded;
        if (FMatcher.Pattern().Request().WithoutEscapes && HoldsEscape(text)) {
            // As in a UTF-8 block: the line ends stay, each line keeps its place.
            if (FShown.size() < text.size())
                FShown.resize(text.size());
            text = std::string_view(FShown.data(), CopyLinesWithoutEscapes(text, FShown.data()));
        }
        std::size_t raw = 0;
        std::int64_t rawLines = 0;
        return SearchText(text, summary, [&](std::size_t, std::int64_t lineInBlock) {
            const std::int64_t count = lineInBlock - rawLines;
            raw = FUtf16 ? SkipLinesUtf16(FBuffer.data(), cut, raw, count, FBigEndian)
                         : SkipLines8Bit(FBuffer.data(), cut, raw, count);
            rawLines = lineInBlock;
            return filePos + static_cast<std::int64_t>(raw);
        });
    }

    // offsetOf(lineStart in text, 0-based line number in the block) gives the file offset.
    template <typename TOffsetOf>
    TOutcome SearchText(std::string_view text, TSearchSummary& summary, TOffsetOf&& offsetOf) {
        const TLineBounds bounds(text.data(), text.size());
        std::size_t counted = 0;
        std::int64_t lineInBlock = 0;
        const TOutcome outcome =
            SearchLines(text, bounds, FMatcher, FLineByLine, FCancel,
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
        if (outcome != TOutcome::Done)
            return outcome;
        lineInBlock += bounds.CountLineEnds(counted, text.size());
        // The last line of the file may have no terminator; it is still a line.
        const bool openLine = !text.empty() && !IsTerminator(text.back());
        FLineNumber += lineInBlock;
        summary.LinesSearched = FLineNumber - 1 + (openLine ? 1 : 0);
        return TOutcome::Done;
    }

    TReadOnlyFile FFile;
    TPatternMatcher FMatcher;
    std::vector<char> FShown; // a block's lines without their escape sequences
    std::unique_ptr<TShownTextPieces> FShownPieces; // made at the first block that holds one
    TAheadThread FAhead;      // reads and makes the next block of the text shown
    TAheadThread FReadHelper; // reads part of a block of the text shown beside the one reading
    std::size_t FGather = 0;  ///< bytes read before a block is searched (0: a read's)
    TSearchSink& FSink;
    const std::atomic<bool>* FCancel;
    bool FUtf16 = false;
    bool FBigEndian = false;
    bool FDecodes8Bit = false;   ///< a legacy encoding: decoded block by block
    bool FMultiByte8Bit = false; ///< one of them with characters of several bytes
    bool FLineByLine = false;
    std::int64_t FStart = 0;
    TTextDecoder FDecoder;
    std::vector<char> FBuffer;
    std::int64_t FFilePos = 0; ///< file offset of FBuffer[0]
    std::size_t FHave = 0;     ///< bytes in FBuffer
    std::string FDecoded;
    std::int64_t FLineNumber = 1; ///< number of the line that starts the next block
    TLongLine FLong;
};

} // namespace

TSearchSummary SearchFile(const std::string& fileName, const TSearchPattern& pattern,
                          TSearchSink& sink, const std::atomic<bool>* cancel, TSearchStart start) {
    TFileSearch search(fileName, pattern, sink, cancel, start);
    return search.Run();
}

void ForEachPieceOfLine(const std::string& fileName, std::int64_t offset,
                        const std::function<bool(std::string_view)>& piece) {
    const TReadOnlyFile file(fileName);
    const TTextEncoding encoding = EncodingFromName(DetectEncodingName(fileName));
    const bool utf16 = encoding == TTextEncoding::Utf16LE || encoding == TTextEncoding::Utf16BE;
    const bool bigEndian = encoding == TTextEncoding::Utf16BE;
    TTextDecoder decoder(encoding);
    std::vector<char> buffer(SearchBlockSize);
    std::string decoded;
    for (std::int64_t at = offset; at < file.Size();) {
        const std::size_t got = file.ReadAt(at, buffer.data(), buffer.size());
        if (got == 0)
            return;
        std::size_t length = got;
        bool ended = false;
        if (!utf16) {
            const char* end = FindLineEnd(buffer.data(), got);
            ended = end != nullptr;
            length = ended ? static_cast<std::size_t>(end - buffer.data()) : got;
        } else {
            for (std::size_t unit = 0; unit + 1 < got; unit += 2) {
                const auto low = static_cast<unsigned char>(buffer[unit + (bigEndian ? 1 : 0)]);
                const auto high = static_cast<unsigned char>(buffer[unit + (bigEndian ? 0 : 1)]);
                if (high == 0 && (low == '\n' || low == '\r')) {
                    length = unit;
                    ended = true;
                    break;
                }
            }
        }
        const bool last = ended || at + static_cast<std::int64_t>(got) >= file.Size();
        std::string_view text(buffer.data(), length);
        if (encoding != TTextEncoding::Utf8) {
            decoded.clear();
            decoder.Decode(buffer.data(), length, decoded, last);
            text = decoded;
        }
        if (!piece(text) || last)
            return;
        at += static_cast<std::int64_t>(got);
    }
}
