#include "doc/UFileFacts.h"

#include "text/UTxtFileLineCounter.h"

std::optional<std::int32_t> TailBufferBytes(std::string_view name) {
    for (const TTailBufferSize& size : TailBufferSizes)
        if (name == size.Name)
            return size.Bytes;
    return std::nullopt;
}

std::int32_t TailBufferBytesAt(int index) {
    constexpr int count = static_cast<int>(std::size(TailBufferSizes));
    return TailBufferSizes[index >= 0 && index < count ? index : 0].Bytes;
}

std::string FileInfoLine(const std::string& shownName, const std::string& sizeText,
                         const TCountLineResult& count) {
    return "File: " + shownName + ", Size: " + sizeText +
           ", Total Lines: " + std::to_string(count.LineCount) +
           (count.Estimated ? " (estimated)" : "");
}

std::shared_ptr<const TLineIndexStore> KeptIndexStore() {
    return std::make_shared<const TLineIndexStore>(TLineIndexStore::DefaultFolder());
}

std::shared_ptr<const TViewStateStore> KeptViewStateStore() {
    return std::make_shared<const TViewStateStore>(TLineIndexStore::DefaultFolder());
}

std::shared_ptr<const TLineIndex> KeptIndexOfUnchangedFile(const std::string& path) {
    TLineIndexStore::TFound kept = KeptIndexStore()->Find(path);
    return kept.Fit == TLineIndexStore::TFit::Same ? std::move(kept.Index) : nullptr;
}
