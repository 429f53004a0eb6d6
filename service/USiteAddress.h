#pragma once

#include <string>

/// The product web site's base address (scheme and host, no trailing '/'): the build setting
/// QUILLORY_SITE_URL, overridden at run time by the environment variable of the same name.
/// Every address the program fetches or opens is built from it.
std::string GetSiteBaseUrl();

/// The site's base address followed by path (which starts with '/').
std::string SiteAddress(const std::string& path);

/// The support e-mail address: the build setting QUILLORY_SUPPORT_EMAIL, overridden at run
/// time by the environment variable of the same name.
std::string GetSupportEmail();
