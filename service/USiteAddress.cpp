/*
 * Resolves the site and support addresses from the environment on each call, caching nothing, so a
 * changed variable takes effect at the next call.
 */
#include "service/USiteAddress.h"

#include <cstdlib>

namespace {

std::string FromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return value && *value ? value : fallback;
}

} // namespace

std::string GetSiteBaseUrl() {
    std::string base = FromEnvironment("QUILLORY_SITE_URL", QUILLORY_SITE_URL_DEFAULT);
    // Removes every trailing slash, since path brings its own: "host//" plus "/a" gives "host/a".
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string SiteAddress(const std::string& path) {
    return GetSiteBaseUrl() + path;
}

std::string GetSupportEmail() {
    return FromEnvironment("QUILLORY_SUPPORT_EMAIL", QUILLORY_SUPPORT_EMAIL_DEFAULT);
}
