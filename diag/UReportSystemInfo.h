#pragma once

#include <functional>
#include <string>

/// The system information that the exception report puts after "System Info: ".
/// The application object owns that text (its GetSystemInfo); it hands it over here at start-up
/// so that the report does not depend on the application shell.
using TSystemInfoProvider = std::function<std::string()>;

/// Sets the provider; an empty one restores the default, GetOSName().
void SetReportSystemInfoProvider(TSystemInfoProvider provider);

/// The provider's text.
std::string GetReportSystemInfo();
