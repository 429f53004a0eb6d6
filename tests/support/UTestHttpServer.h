#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// One request as it arrived on the wire.
struct TRecordedRequest {
    std::string Raw;    ///< every byte received: request line, headers, body
    std::string Method; ///< "GET", "POST", ...
    std::string Target; ///< the request target: path and query
    std::map<std::string, std::string> Headers; ///< names in lower case
    std::string Body;
    /// The header's value, or "" when absent; name in any letter case.
    std::string Header(const std::string& name) const;
};

/// What the server does with a request.
struct TScriptedResponse {
    int Status = 200;
    std::string Body;
    std::string ContentType = "text/plain";
    /// Keep the connection open and never answer (until the server stops).
    bool NeverAnswer = false;
    /// Send no Content-Length: the body ends where the connection closes.
    bool WithoutLength = false;
};

/// A real HTTP/1.1 server on 127.0.0.1 with its own thread, for tests: records the raw bytes
/// of every request and answers as scripted. Each connection carries one request.
class TTestHttpServer {
public:
    TTestHttpServer();
    ~TTestHttpServer();
    TTestHttpServer(const TTestHttpServer&) = delete;
    TTestHttpServer& operator=(const TTestHttpServer&) = delete;

    int Port() const { return FPort; }
    /// "http://127.0.0.1:PORT"
    std::string BaseUrl() const;

    /// The answer to every following request.
    void SetResponse(TScriptedResponse response);
    /// A function that chooses the answer per request.
    void SetResponder(std::function<TScriptedResponse(const TRecordedRequest&)> responder);

    /// A copy of the requests received so far, oldest first.
    std::vector<TRecordedRequest> Requests() const;
    /// Waits until at least count requests have arrived; false on time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    /// A loopback port on which nothing listens, for refused connections.
    static int UnusedPort();

private:
    void Serve();
    void HandleConnection(int fd);

    int FListenFd = -1;
    int FWakeFds[2] = {-1, -1};
    int FPort = 0;
    std::thread FThread;
    mutable std::mutex FMutex;
    mutable std::condition_variable FArrived;
    std::vector<TRecordedRequest> FRequests;
    std::function<TScriptedResponse(const TRecordedRequest&)> FResponder;
    std::vector<int> FHeldConnections;
    bool FStopping = false;
};
