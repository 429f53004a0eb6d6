#pragma once

#include <string>

/// What the report dialog shows for an exception's message. The message itself travels
/// unchanged in the report; only the display is reworded for a few known kinds of failure.
struct TShownReportMessage {
    std::string Text;
    /// True when the message says the MongoDB C driver is missing: the dialog then shows the
    /// link to the driver's installation page.
    bool ShowDriverLink = false;
};

/// Path, on the product web site, of the MongoDB C driver's installation page.
inline constexpr const char* DriverInstallPagePath = "/libmongoc/current/installing.html";

/// Classifies the message (tests are case-sensitive; the first that matches wins):
/// begins with "Assertion failure" -> "Assertion failure"; begins with "Access violation" ->
/// "Memory Error"; contains "UniDAC" -> "Database Error"; contains both "Cannot load client
/// library" and "libmongoc" -> the message, two CR LF and a hint, with the driver link;
/// otherwise the message unchanged.
TShownReportMessage ClassifyReportMessage(const std::string& message);

/// The report's `info` field: "Exception: ", the message, CR LF CR LF, "System Info: ", then
/// the system information.
std::string BuildReportInfo(const std::string& message, const std::string& systemInfo);
