/*
 * Derives two independent texts from an exception's message: a short one for display and the
 * report's own, which keeps the message whole.
 */
#include "diag/UReportMessage.h"

TShownReportMessage ClassifyReportMessage(const std::string& message) {
    const auto contains = [&](const char* part) { return message.find(part) != std::string::npos; };
    // The prefix tests come first, so "Access violation in UniDAC" is shown as "Memory Error", not
    // "Database Error".
    if (message.starts_with("Assertion failure"))
        return {"Assertion failure", false};
    if (message.starts_with("Access violation"))
        return {"Memory Error", false};
    if (contains("UniDAC"))
        return {"Database Error", false};
    if (contains("Cannot load client library") && contains("libmongoc"))
        return {message + "\r\n\r\nYou need to install the MongoDB C Driver.", true};
    return {message, false};
}

std::string BuildReportInfo(const std::string& message, const std::string& systemInfo) {
    return "Exception: " + message + "\r\n\r\nSystem Info: " + systemInfo;
}
