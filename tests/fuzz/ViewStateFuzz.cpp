// Fuzzing of a kept view state (a file's filter rules and marks) as another program, or a
// damaged disk, may leave it in the cache folder. The input is read as the program reads a
// kept file, then driven as a restore drives it: the store's lookup for a real file, and the
// rules compiled and run over that file's lines.
//
// Input: a flags byte; bit 0: what follows is the fields after the file's start (magic,
// version), which the harness puts before them with the checksum after, so that the fuzzer
// gets past both; else what follows is the whole kept file. Bit 1: what parses is written
// again as kept for a real file (its name filled in) and looked up; bit 2: with the stamp of
// that file as it is (the marks fit), else with the stamp parsed. After the flags: a length
// byte and that many bytes of the real file's text; the rest is the kept file.
//
// Checked: nothing crashes, hangs or allocates by the counts read; what parses lies within
// the bounds (marks rising from 1, rules, texts and context bounded) and is written back to
// the same bytes' meaning; the lookup gives the rules and marks kept, and the marks only for
// the file as stamped.
#include "UFuzzFile.h"
#include "text/UKeptFile.h"
#include "text/UPatternDialect.h"
#include "text/UTextSearch.h"
#include "text/UViewStateStore.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string Folder() {
    const char* dir = std::getenv("TMPDIR");
    static const std::string folder = std::string(dir && *dir ? dir : "/tmp") +
                                      "/quillory-fuzz-view-" + std::to_string(::getpid());
    return folder;
}

void CheckBounds(const TViewStateStore::TParsed& parsed) {
    const TViewState& state = parsed.State;
    Check(!parsed.FileName.empty() && parsed.FileName[0] == '/');
    Check(state.Rules.Rules.size() <= TViewStateStore::MaxRules);
    Check(state.Rules.ContextLines >= 0 &&
          state.Rules.ContextLines <= TViewStateStore::MaxContextLines);
    Check(state.Marks.size() <= TViewStateStore::MaxMarks);
    for (std::size_t i = 0; i < state.Marks.size(); ++i)
        Check(state.Marks[i] >= 1 && (i == 0 || state.Marks[i] > state.Marks[i - 1]));
    for (const TFilterRule& rule : state.Rules.Rules)
        Check(rule.Pattern.Pattern.size() <= TViewStateStore::MaxTextLength);
}

// The rules as a restore gives them to the filter, over the file's lines (the marks pass in
// the scan, which the filter scan's own tests check).
void RunFilter(const TViewState& state, std::string_view text) {
    try {
        TLineFilter filter(state.Rules, true);
        std::int64_t counted = 0;
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            (void)filter.Passes(text.substr(0, end));
            ++counted;
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
        std::int64_t byLevel = 0;
        for (const std::int64_t lines : filter.LevelCounts())
            byLevel += lines;
        Check(byLevel <= counted);
    } catch (const EPatternError&) {
        // A pattern that no longer compiles: the restore drops the rules.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TFuzzFile file;
    TFuzzInput input(data, size);
    const std::uint32_t flags = input.Take(1);
    const std::size_t length = std::min<std::size_t>(input.Take(1), input.Rest().size());
    const std::string text(input.Rest().substr(0, length));
    std::string bytes(input.Rest().substr(length));
    if (flags & 1) {
        // The magic and version as the store writes them, then the fuzzer's fields.
        TViewStateStore::TParsed empty;
        empty.FileName = "/";
        const std::string written = TViewStateStore::Serialize(empty);
        bytes = written.substr(0, 16) + bytes;
        PutKeptChecksum(bytes);
    }
    const std::optional<TViewStateStore::TParsed> parsed = TViewStateStore::Parse(bytes);
    if (!parsed)
        return 0;
    CheckBounds(*parsed);
    const std::optional<TViewStateStore::TParsed> again =
        TViewStateStore::Parse(TViewStateStore::Serialize(*parsed));
    Check(again && again->FileName == parsed->FileName && again->Stamp == parsed->Stamp &&
          again->State == parsed->State);
    if (!(flags & 2))
        return 0;

    const std::string& path = file.Write(text);
    const TViewStateStore store(Folder());
    std::filesystem::create_directories(Folder());
    const TFileStamp stamp = flags & 4 ? TFileStamp::Of(path) : parsed->Stamp;
    Check(store.Keep(path, stamp, parsed->State));
    const std::optional<TViewState> found = store.Find(path);
    Check(found && found->Rules == parsed->State.Rules);
    if (flags & 4)
        Check(found->Marks == parsed->State.Marks);
    else
        Check(found->Marks.empty() || found->Marks == parsed->State.Marks);
    RunFilter(*found, text);
    return 0;
}
