#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

/// A request that could not complete: no connection, sending or receiving failed, or the
/// total time-out passed. The message says which and names the address; the reason says
/// which without the address ("Connection refused", "HTTP status 404").
class EHttpError : public std::runtime_error {
public:
    explicit EHttpError(const std::string& message, std::string reason = {})
        : std::runtime_error(message), FReason(reason.empty() ? message : std::move(reason)) {}
    const std::string& Reason() const { return FReason; }

private:
    std::string FReason;
};

struct THttpResponse {
    int Status = 0;
    std::string Body;
};

using THttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// Every request ends within this many milliseconds, answered or not.
inline constexpr int HttpTotalTimeoutMs = 10000;

/// Synchronous GET; waits in a local event loop that takes no user input. Any HTTP status is
/// returned; only a failure to connect, send or receive (or the time-out) raises EHttpError.
/// A body longer than maxBodySize bytes (when above 0) is not read on: the request is aborted
/// and EHttpError raised. Needs a QCoreApplication.
THttpResponse HttpGet(const std::string& url, const THttpHeaders& headers = {},
                      long long maxBodySize = 0);

/// Synchronous POST of body, sent byte for byte with the given content type.
THttpResponse HttpPost(const std::string& url, const std::string& contentType,
                       const std::string& body, const THttpHeaders& headers = {});
