#include "diag/UDebugHelper.h"

#include "diag/ULog.h"

#include <memory>

namespace {

// Module set-up: constructing this object asks for the "Global" logger first, so the logger
// registry exists before the debug log and is torn down after it.
struct TDebugLogModule {
    std::unique_ptr<TMemoryLogAppender> Log;
    TDebugLogModule() {
        TLogger& global = TLog::Global();
        Log = std::make_unique<TMemoryLogAppender>();
        Log->SetLevelDebug();
        Log->SetMaxLength(TDebugHelper::MaxLogLength);
        global.AddAppender(Log.get());
    }
};

TDebugLogModule GDebugLogModule;

} // namespace

std::string TDebugHelper::GetLog() {
    return GDebugLogModule.Log->GetText();
}

void TDebugHelper::ClearLog() {
    GDebugLogModule.Log->Clear();
}

TMemoryLogAppender& TDebugHelper::Appender() {
    return *GDebugLogModule.Log;
}
