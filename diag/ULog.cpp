/*
 * Finds loggers by name in one process-wide table and creates those it lacks. GetLogger holds the
 * table's mutex through both the search and the insertion, so two threads asking for the same new
 * name get one logger.
 */
#include "diag/ULog.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

struct TRegistry {
    // Readers on worker threads may ask for a logger first, several at once.
    std::mutex Mutex;
    // Each logger sits behind its own pointer, so a reference handed out earlier stays valid when
    // the vector grows.
    std::vector<std::pair<std::string, std::unique_ptr<TLogger>>> Loggers;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

} // namespace

TLogger& TLog::Global() {
    return GetLogger("Global");
}

TLogger& TLog::GetLogger(std::string_view name) {
    TRegistry& registry = Registry();
    const std::lock_guard lock(registry.Mutex);
    auto& loggers = registry.Loggers;
    for (auto& [loggerName, logger] : loggers)
        if (SameNameIgnoringCase(loggerName, name))
            return *logger;
    loggers.emplace_back(std::string(name), std::make_unique<TLogger>());
    return *loggers.back().second;
}
