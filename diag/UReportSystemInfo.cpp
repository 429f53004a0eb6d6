/*
 * Holds the provider in a function-local static, built on first use, so it can be set even during
 * static initialisation.
 */
#include "diag/UReportSystemInfo.h"

#include "diag/UProductInfo.h"

namespace {

TSystemInfoProvider& Provider() {
    static TSystemInfoProvider provider;
    return provider;
}

} // namespace

void SetReportSystemInfoProvider(TSystemInfoProvider provider) {
    Provider() = std::move(provider);
}

std::string GetReportSystemInfo() {
    return Provider() ? Provider()() : GetOSName();
}
