// Fuzzing of the file search on a file of the input's bytes, in whatever encoding the file
// is taken for (UTF-8 bytes as they are, UTF-16 with or without byte-order mark, a legacy
// encoding decoded). Built for
// fuzzing, the search's sizes are small (QUILLORY_FUZZ_SMALL_SIZES: blocks of 64 bytes,
// windows of 256), so that inputs of a few hundred bytes put lines, characters, CR LF pairs
// and matches across every boundary. Input: one byte choosing the syntax, case folding and
// (in UTF-8) the search of the text without its escape sequences,
// the pattern up to the first NUL, then the file's bytes.
// Checked against the whole file decoded at once, split by the line rule and matched line by
// line: the same matching lines, numbers, texts and first matches; for UTF-8, the line's byte
// offset. A line longer than a window is handed out in part; its hit must still be a match
// of that line at that place, and a line the windows miss is one whose match crosses them.
#include "tests/fuzz/UFuzzFile.h"
#include "text/UEscapeSequences.h"
#include "text/ULineRule.h"
#include "text/UTextDecoder.h"
#include "text/UTextFile.h"
#include "text/UTextSearch.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Check, naming the property that failed.
void CheckAt(int line, bool condition) {
    if (!condition)
        std::fprintf(stderr, "SearchFuzz.cpp:%d does not hold\n", line);
    Check(condition);
}

struct TExpectedLine {
    std::int64_t Number = 0;
    std::int64_t Offset = 0; ///< in the file's bytes, for UTF-8
    std::string Text;
    std::optional<TLineMatch> Match;
};

class TCollect : public TSearchSink {
public:
    bool OnHit(const TSearchHit& hit, std::string_view lineText) override {
        Hits.push_back(hit);
        Texts.emplace_back(lineText);
        return true;
    }
    std::vector<TSearchHit> Hits;
    std::vector<std::string> Texts;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TFuzzFile file;
    TFuzzInput input(data, size);
    const std::uint32_t choice = input.Take(1);
    const std::string_view rest = input.Rest();
    const std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos || nul > 64)
        return 0;
    TSearchRequest request;
    request.Pattern = std::string(rest.substr(0, nul));
    request.Syntax = static_cast<TPatternSyntax>(choice % 3);
    request.IgnoreCase = (choice & 4) != 0;
    const std::string bytes(rest.substr(nul + 1));
    if (ReadAsCompressed(bytes))
        return 0;
    const std::string& path = file.Write(bytes);
    const std::string encoding = DetectEncodingName(path);
    const bool utf8 = encoding == EncodingUtf8;
    // The text shown (escape sequences left out) is checked in UTF-8 files, whose lines are
    // long or not by the same bytes in the search and here.
    request.WithoutEscapes = utf8 && (choice & 8) != 0;

    std::optional<TSearchPattern> pattern;
    try {
        pattern.emplace(request);
    } catch (const EPatternError&) {
        return 0;
    }

    std::string text = utf8 ? bytes : DecodeText(bytes, EncodingFromName(encoding));
    std::size_t skipped = 0; // a byte-order mark is not part of the first line
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
        skipped = 3;
    }
    std::vector<TExpectedLine> lines;
    TPatternMatcher matcher(*pattern);
    try {
        std::int64_t number = 0;
        ForEachLine(text, [&](std::string_view line) {
            const auto offset = static_cast<std::int64_t>(line.data() - text.data() + skipped);
            // A line longer than a window is searched as its bytes are.
            const std::string shown = request.WithoutEscapes && line.size() <= SearchWindowSize
                                          ? StripEscapeSequences(line)
                                          : std::string(line);
            lines.push_back({++number, offset, shown, matcher.FindInLine(shown)});
        });
    } catch (const ESearchError&) {
        return 0; // a back-reference beyond every matcher's reach: not a fault
    }

    TCollect sink;
    TSearchSummary summary;
    try {
        summary = SearchFile(path, *pattern, sink);
    } catch (const ESearchError&) {
        return 0;
    }
    CheckAt(__LINE__, summary.Complete);
    CheckAt(__LINE__, summary.LinesSearched == static_cast<std::int64_t>(lines.size()));

    std::size_t next = 0;
    for (const TExpectedLine& line : lines) {
        const bool found = next < sink.Hits.size() && sink.Hits[next].LineNumber == line.Number;
        // A line of more bytes than a window is searched in windows; in UTF-16 a character
        // takes at most twice its UTF-8 bytes.
        const bool windowed = line.Text.size() * (utf8 ? 1 : 2) > SearchWindowSize;
        if (!windowed) {
            CheckAt(__LINE__, found == line.Match.has_value());
            if (!found)
                continue;
            const TSearchHit& hit = sink.Hits[next];
            CheckAt(__LINE__, hit.WholeLine && hit.TextStart == 0);
            CheckAt(__LINE__, sink.Texts[next] == line.Text);
            CheckAt(__LINE__,
                    hit.Match.Start == line.Match->Start && hit.Match.Length == line.Match->Length);
            if (utf8)
                CheckAt(__LINE__, hit.LineOffset == line.Offset);
            ++next;
            continue;
        }
        if (!found)
            continue; // a match across two windows, longer than their overlap, is not seen
        const TSearchHit& hit = sink.Hits[next];
        if (request.WithoutEscapes && hit.WholeLine) {
            // A line a little longer than a window that ended within the bytes read with it
            // is searched whole: as the text shown.
            const std::string shown = StripEscapeSequences(line.Text);
            CheckAt(__LINE__, sink.Texts[next] == shown);
            CheckAt(__LINE__, matcher.FindInLine(shown).has_value());
            ++next;
            continue;
        }
        CheckAt(__LINE__, line.Match.has_value());
        if (utf8)
            CheckAt(__LINE__, hit.LineOffset == line.Offset);
        CheckAt(__LINE__, hit.Match.Start >= hit.TextStart);
        CheckAt(__LINE__,
                sink.Texts[next] == line.Text.substr(hit.TextStart, sink.Texts[next].size()));
        ++next;
    }
    CheckAt(__LINE__, next == sink.Hits.size());
    return 0;
}
