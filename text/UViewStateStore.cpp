/*
 * Turns a file's filter rules and marks into one checksummed byte string and back, and decides on
 * reading how much of it still holds. Keep checks bounds, serializes and writes; Find reads,
 * parses and drops the marks when the stamp no longer fits. The format has no field tags, so
 * Serialize and Parse must go through the same fields in the same order and widths, and
 * MaxFileSize must count them too.
 */
#include "text/UViewStateStore.h"

#include "text/UKeptFile.h"

namespace {

constexpr char Magic[8] = {'Q', 'L', 'V', 'I', 'E', 'W', 'S', '\n'};

// The name must be longer than the suffix, so ".qlview" alone does not pass. Keep hands this test
// to WriteKeptFile along with SizeCap, as the folder is shared with other kept files.
bool IsViewStateName(std::string_view name) {
    const std::string_view suffix = TViewStateStore::FileSuffix;
    return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// A rule's switches in one byte: bit 0 a Hide rule, bit 1 switched on, bit 2 case ignored;
// bits 4-5 the pattern's syntax.
std::uint8_t RuleFlags(const TFilterRule& rule) {
    // An enabled Hide rule that ignores case, with syntax value 1, gives 1 + 2 + 4 + 16 = 23.
    return static_cast<std::uint8_t>((rule.Kind == TFilterKind::Hide ? 1 : 0) |
                                     (rule.Enabled ? 2 : 0) | (rule.Pattern.IgnoreCase ? 4 : 0) |
                                     static_cast<int>(rule.Pattern.Syntax) << 4);
}

} // namespace

TViewStateStore::TViewStateStore(std::string folder) : FFolder(std::move(folder)) {}

// Adds up the fields with every text at full length: 1000 rules take 65,541,000 bytes and a
// million marks 8,000,000.
std::int64_t TViewStateStore::MaxFileSize() {
    constexpr std::int64_t Fixed =
        sizeof Magic + 4 + 4 + (4 + MaxTextLength) + 5 * 8 + 4 + 1 + 1 + 4 + 4 + 8;
    constexpr std::int64_t Rules = static_cast<std::int64_t>(MaxRules) * (1 + 4 + MaxTextLength);
    return Fixed + Rules + static_cast<std::int64_t>(MaxMarks) * 8;
}

std::string TViewStateStore::PathFor(const std::string& fileName) const {
    return KeptFilePath(FFolder, fileName, FileSuffix);
}

std::string TViewStateStore::Serialize(const TParsed& parsed) {
    std::string out = KeptFileStart({Magic, sizeof Magic}, FormatVersion);
    PutKeptText(out, parsed.FileName);
    PutKeptStamp(out, parsed.Stamp);
    const TFilterRules& rules = parsed.State.Rules;
    PutKeptField<std::int32_t>(out, rules.ContextLines);
    PutKeptField<std::uint8_t>(out, rules.ShowMarked ? 1 : 0);
    // Level i is bit i: with levels 0 and 2 hidden the byte is 1 + 4 = 5.
    std::uint8_t hidden = 0;
    for (std::size_t i = 0; i < rules.HiddenLevels.size(); ++i)
        hidden |= static_cast<std::uint8_t>(rules.HiddenLevels[i] ? 1 << i : 0);
    PutKeptField<std::uint8_t>(out, hidden);
    PutKeptField<std::uint32_t>(out, static_cast<std::uint32_t>(rules.Rules.size()));
    for (const TFilterRule& rule : rules.Rules) {
        PutKeptField<std::uint8_t>(out, RuleFlags(rule));
        PutKeptText(out, rule.Pattern.Pattern);
    }
    PutKeptField<std::uint32_t>(out, static_cast<std::uint32_t>(parsed.State.Marks.size()));
    for (const std::int64_t mark : parsed.State.Marks)
        PutKeptField<std::int64_t>(out, mark);
    PutKeptChecksum(out);
    return out;
}

std::optional<TViewStateStore::TParsed> TViewStateStore::Parse(std::string_view bytes) {
    std::optional<TKeptFieldReader> fields =
        KeptFileFields(bytes, {Magic, sizeof Magic}, FormatVersion, MaxTextLength);
    if (!fields)
        return std::nullopt;
    TKeptFieldReader& in = *fields;
    TParsed parsed;
    parsed.FileName = in.GetText();
    parsed.Stamp = GetKeptStamp(in);
    TFilterRules& rules = parsed.State.Rules;
    rules.ContextLines = in.Get<std::int32_t>();
    const auto showMarked = in.Get<std::uint8_t>();
    const auto hidden = in.Get<std::uint8_t>();
    const auto ruleCount = in.Get<std::uint32_t>();
    // The shift leaves just the bits above the last level, which stand for no level. The bound on
    // ruleCount limits the loop below.
    if (!in.Ok() || parsed.FileName.empty() || parsed.FileName[0] != '/' ||
        rules.ContextLines < 0 || rules.ContextLines > MaxContextLines || showMarked > 1 ||
        hidden >> rules.HiddenLevels.size() != 0 || ruleCount > MaxRules)
        return std::nullopt;
    rules.ShowMarked = showMarked == 1;
    for (std::size_t i = 0; i < rules.HiddenLevels.size(); ++i)
        rules.HiddenLevels[i] = (hidden >> i & 1) != 0;
    for (std::uint32_t i = 0; i < ruleCount; ++i) {
        const auto flags = in.Get<std::uint8_t>();
        const int syntax = flags >> 4;
        // RuleFlags leaves bit 3 clear. The syntax value holds all four upper bits, so it is
        // bounded here, before the cast to the enum.
        if ((flags & 0x08) != 0 || syntax > static_cast<int>(TPatternSyntax::Extended))
            return std::nullopt;
        TFilterRule rule;
        rule.Kind = (flags & 1) != 0 ? TFilterKind::Hide : TFilterKind::Show;
        rule.Enabled = (flags & 2) != 0;
        rule.Pattern.IgnoreCase = (flags & 4) != 0;
        rule.Pattern.Syntax = static_cast<TPatternSyntax>(syntax);
        rule.Pattern.Pattern = in.GetText();
        if (!in.Ok())
            return std::nullopt;
        rules.Rules.push_back(std::move(rule));
    }
    const auto markCount = in.Get<std::uint32_t>();
    // The marks must fill the remaining bytes exactly, 24 for three marks, so a wrong count is
    // refused before reserve allocates for it.
    if (!in.Ok() || markCount > MaxMarks || in.Left() != std::size_t{markCount} * 8)
        return std::nullopt;
    std::vector<std::int64_t>& marks = parsed.State.Marks;
    marks.reserve(markCount);
    for (std::uint32_t i = 0; i < markCount; ++i) {
        const auto mark = in.Get<std::int64_t>();
        // Marks rise strictly from 1: of 5, 9, 9 the second 9 makes the whole content refused.
        if (mark < 1 || (!marks.empty() && mark <= marks.back()))
            return std::nullopt;
        marks.push_back(mark);
    }
    return parsed;
}

std::optional<TViewState> TViewStateStore::Find(const std::string& fileName) const {
    if (FFolder.empty())
        return std::nullopt;
    const std::optional<TParsed> parsed = Parse(ReadKeptFile(PathFor(fileName), MaxFileSize()));
    if (!parsed || parsed->FileName != KeptAbsolutePath(fileName))
        return std::nullopt; // nothing kept, damaged, or another file's whose name hashes alike
    TViewState state = parsed->State;
    const TFileChange change = ClassifyChange(parsed->Stamp, TFileStamp::Of(fileName));
    if (change != TFileChange::None && change != TFileChange::Grown)
        state.Marks.clear();
    return state;
}

bool TViewStateStore::Keep(const std::string& fileName, const TFileStamp& stamp,
                           const TViewState& state) const {
    // These bounds are the ones Parse applies, tested before anything is written.
    if (FFolder.empty() || state.Rules.Rules.size() > MaxRules || state.Marks.size() > MaxMarks)
        return false;
    for (const TFilterRule& rule : state.Rules.Rules)
        if (rule.Pattern.Pattern.size() > MaxTextLength)
            return false;
    const std::string name = KeptAbsolutePath(fileName);
    if (name.size() > MaxTextLength)
        return false;
    return WriteKeptFile(FFolder, PathFor(fileName), Serialize({name, stamp, state}),
                         IsViewStateName, SizeCap);
}
