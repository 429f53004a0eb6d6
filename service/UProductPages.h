#pragma once

#include <string>

/// The pages of the product web site that the program opens, all built from GetSiteBaseUrl()
/// (USiteAddress.h), so QUILLORY_SITE_URL moves every one of them.

/// The product's home page, "/quillory/": the Help menu's "Homepage" and "Content", the about
/// box's link and the update notice's link.
std::string GetHomePageAddress();

/// The update news page, "/update_news.php?product=Quillory".
std::string GetUpdateNewsAddress();

/// "mailto:" followed by the support e-mail address (GetSupportEmail()).
std::string GetSupportMailAddress();
