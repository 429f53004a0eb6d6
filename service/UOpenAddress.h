#pragma once

#include <QString>
#include <string>

/// Opens an address (http, https, mailto, file) with the desktop's default program. Every
/// address the program opens goes through here, so tests catch them with
/// QDesktopServices::setUrlHandler. Returns whether the desktop took it; the program's callers
/// ignore the result.
bool OpenAddress(const QString& address);
bool OpenAddress(const std::string& address);
