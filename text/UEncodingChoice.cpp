/*
 * Keeps the chosen encodings in a map by file path, with one fallback for files not in it. Both
 * setters change this state under ChoicesMutex and then recompute AnyChoice, which ChosenEncoding
 * reads first, without the lock.
 */
#include "text/UEncodingChoice.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>

namespace {

std::mutex ChoicesMutex;
std::map<std::string, std::string> Choices;
std::string EveryFileChoice;
// Whether any choice was made: files are not looked up (nor their path made absolute) before.
std::atomic<bool> AnyChoice{false};

std::string Key(const std::string& fileName) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(fileName, error);
    // When no absolute path can be made, the name stands as given; otherwise "a/../b.txt" and
    // "b.txt" give one key.
    return error ? fileName : absolute.lexically_normal().string();
}

} // namespace

void ChooseEncoding(const std::string& fileName, const std::string& encodingName) {
    const std::string key = Key(fileName);
    const std::lock_guard lock(ChoicesMutex);
    if (encodingName.empty())
        Choices.erase(key);
    else
        Choices[key] = encodingName;
    // Worked out from both, since erasing the last file's own choice must not hide one made for
    // every file.
    AnyChoice = !Choices.empty() || !EveryFileChoice.empty();
}

void ChooseEncodingForEveryFile(const std::string& encodingName) {
    const std::lock_guard lock(ChoicesMutex);
    EveryFileChoice = encodingName;
    AnyChoice = !Choices.empty() || !EveryFileChoice.empty();
}

std::optional<std::string> ChosenEncoding(const std::string& fileName) {
    if (!AnyChoice)
        return std::nullopt;
    const std::string key = Key(fileName);
    const std::lock_guard lock(ChoicesMutex);
    const auto found = Choices.find(key);
    if (found != Choices.end())
        return found->second;
    if (!EveryFileChoice.empty())
        return EveryFileChoice;
    return std::nullopt;
}
