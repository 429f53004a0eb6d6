/*
 * Answers small questions about a file: sizes looked up in the tail buffer table, display text put
 * together from counts and compression facts, and kept state fetched from stores in one default
 * folder. The functions hold no state of their own. Both texts about compression rest on
 * KnownCompressedFile and are empty when it knows nothing of the path.
 */
#include "doc/UFileFacts.h"

#include <algorithm>

#include "text/UCompressedFile.h"
#include "text/UTextFile.h"
#include "text/UTxtFileLineCounter.h"

std::optional<std::int32_t> TailBufferBytes(std::string_view name) {
    for (const TTailBufferSize& size : TailBufferSizes)
        if (name == size.Name)
            return size.Bytes;
    return std::nullopt;
}

std::int32_t TailBufferBytesAt(int index) {
    // Made an int so that a negative index compares as negative: -1 and 3 both fall back to entry
    // 0, 0x100000 bytes.
    constexpr int count = static_cast<int>(std::size(TailBufferSizes));
    return TailBufferSizes[index >= 0 && index < count ? index : 0].Bytes;
}

std::string FileInfoLine(const std::string& shownName, const std::string& sizeText,
                         const TCountLineResult& count) {
    // FileInfoNameStart counts the six bytes of the first literal, so the two change together.
    return "File: " + shownName + ", Size: " + sizeText +
           ", Total Lines: " + std::to_string(count.LineCount) +
           (count.Estimated ? " (estimated)" : "");
}

std::string CompressedFileText(const std::string& path) {
    const std::optional<TCompressedFacts> facts = KnownCompressedFile(path);
    if (!facts)
        return {};
    const auto size = [](std::int64_t bytes) {
        std::string text = FormatFileSizeText(bytes);
        // Drops leading spaces; for a text of nothing but spaces the search gives npos, and the
        // min turns that into an empty result where substr would throw.
        return text.substr(std::min(text.find_first_not_of(' '), text.size()));
    };
    std::string text = std::string(CompressionFormatName(facts->Format)) + ", " +
                       size(facts->StoredSize) + " \u2192 " + size(facts->DecodedSize);
    if (!facts->DamageNote.empty())
        text += ", " + facts->DamageNote;
    return text;
}

std::string CompressedDamageMessage(const std::string& path) {
    const std::optional<TCompressedFacts> facts = KnownCompressedFile(path);
    return facts && !facts->DamageNote.empty() ? path + ": " + facts->DamageNote : std::string();
}

std::shared_ptr<const TLineIndexStore> KeptIndexStore() {
    return std::make_shared<const TLineIndexStore>(TLineIndexStore::DefaultFolder());
}

std::shared_ptr<const TViewStateStore> KeptViewStateStore() {
    return std::make_shared<const TViewStateStore>(TLineIndexStore::DefaultFolder());
}

std::shared_ptr<const TLineIndex> KeptIndexOfUnchangedFile(const std::string& path) {
    TLineIndexStore::TFound kept = KeptIndexStore()->Find(path);
    // An index with any other fit is withheld, even though the store found one.
    return kept.Fit == TLineIndexStore::TFit::Same ? std::move(kept.Index) : nullptr;
}
