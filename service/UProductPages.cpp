/*
 * Builds each address afresh on every call, from the site address or the support e-mail.
 */
#include "service/UProductPages.h"

#include "service/USiteAddress.h"

std::string GetHomePageAddress() {
    return SiteAddress("/quillory/");
}

std::string GetUpdateNewsAddress() {
    return SiteAddress("/update_news.php?product=Quillory");
}

std::string GetSupportMailAddress() {
    return "mailto:" + GetSupportEmail();
}
