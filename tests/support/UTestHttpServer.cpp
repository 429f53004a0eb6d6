/*
 * Answers HTTP requests on a loopback socket from one worker thread, which takes connections one
 * after another. Each request is read until its declared length is complete, recorded, passed to
 * the current responder and answered, after which the connection is closed or held open. The
 * request list and the responder are shared with the test's threads under one mutex, and a
 * condition variable reports arrivals. A byte in the wake pipe ends any wait of the worker when
 * the server is destroyed.
 */
#include "tests/support/UTestHttpServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string Lower(std::string text) {
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    // A text of nothing but blanks has no first character to keep and gives an empty result.
    return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

const char* ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Fills method, target and headers from the bytes before the blank line at headEnd; false when the
// request line has fewer than two spaces. In "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so
// the target is the 6 characters from 4. Searching the second space from the end keeps a target
// that itself contains spaces whole.
bool ParseHead(TRecordedRequest& request, std::size_t headEnd) {
    const std::string head = request.Raw.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const std::size_t space1 = requestLine.find(' ');
    const std::size_t space2 = requestLine.rfind(' ');
    if (space1 == std::string::npos || space2 == space1)
        return false;
    request.Method = requestLine.substr(0, space1);
    request.Target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const std::size_t start = lineEnd + 2;
        // The last header has no CR LF left in head, so the search finds nothing; the line then
        // runs to the end and the loop stops.
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.Headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    return true;
}

} // namespace

std::string TRecordedRequest::Header(const std::string& name) const {
    const auto it = Headers.find(Lower(name));
    return it == Headers.end() ? "" : it->second;
}

TTestHttpServer::TTestHttpServer() {
    FResponder = [](const TRecordedRequest&) { return TScriptedResponse{}; };
    FListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    ::setsockopt(FListenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The port stays 0, which lets the system choose a free one; getsockname reads it back below.
    // Parallel test programs therefore do not compete for a fixed port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(FListenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListenFd, 16) != 0)
        throw std::runtime_error("test HTTP server cannot listen");
    socklen_t length = sizeof address;
    ::getsockname(FListenFd, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
    if (::pipe2(FWakeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("test HTTP server cannot make its wake pipe");
    // Started last, because the thread uses the sockets, the pipe and the responder at once. The
    // socket already listens, so a client may connect as soon as the constructor returns.
    FThread = std::thread([this] { Serve(); });
}

TTestHttpServer::~TTestHttpServer() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    (void)!::write(FWakeFds[1], "x", 1);
    // The wake byte is never read, so the pipe stays readable for whichever poll comes next. The
    // join must precede the closing: until then the thread may use these descriptors and add to
    // the held connections, which no mutex guards.
    FThread.join();
    for (int fd : FHeldConnections)
        ::close(fd);
    ::close(FListenFd);
    ::close(FWakeFds[0]);
    ::close(FWakeFds[1]);
}

std::string TTestHttpServer::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(FPort);
}

void TTestHttpServer::SetResponse(TScriptedResponse response) {
    SetResponder([response](const TRecordedRequest&) { return response; });
}

void TTestHttpServer::SetResponder(
    std::function<TScriptedResponse(const TRecordedRequest&)> responder) {
    // The responder also runs under this mutex, so a replacement waits for a call in progress and
    // applies from the next request on.
    std::lock_guard lock(FMutex);
    FResponder = std::move(responder);
}

std::vector<TRecordedRequest> TTestHttpServer::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

bool TTestHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(FMutex);
    // Counts all requests since the server started, including those that came before the call. The
    // wake-up comes before the answer is sent, so a true result does not mean that the client has
    // its reply.
    return FArrived.wait_for(lock, timeout, [&] { return FRequests.size() >= count; });
}

int TTestHttpServer::UnusedPort() {
    // The socket is bound to learn a free port number but never listens, and is closed before the
    // number is returned.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

void TTestHttpServer::Serve() {
    for (;;) {
        pollfd fds[2] = {{FListenFd, POLLIN, 0}, {FWakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Checked before the listening socket, so a stop wins over a connection that is still
        // waiting.
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                HandleConnection(fd);
        }
    }
}

void TTestHttpServer::HandleConnection(int fd) {
    TRecordedRequest request;
    std::size_t headEnd = std::string::npos;
    // The total size of the request in bytes, unknown until the head is complete.
    std::size_t wanted = std::string::npos;
    char buffer[65536];
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {FWakeFds[0], POLLIN, 0}};
        // Five seconds without new data, or a stop of the server, drops the connection without
        // recording the request. The time starts again with each read.
        if (::poll(fds, 2, 5000) <= 0 || fds[1].revents) {
            ::close(fd);
            return;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        request.Raw.append(buffer, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos) {
            // Searches everything received so far, since the blank line may be split between two
            // reads.
            headEnd = request.Raw.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // A head that cannot be parsed ends the reading, yet the request is still recorded
                // and answered.
                if (!ParseHead(request, headEnd))
                    break;
                const std::string length = request.Header("content-length");
                // The 4 is the CR LF CR LF after the head: a head of 60 bytes with a content
                // length of 5 is complete at 69. Without the header no body is awaited.
                wanted = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
            }
        }
        if (wanted != std::string::npos && request.Raw.size() >= wanted)
            break;
    }
    if (headEnd != std::string::npos)
        request.Body = request.Raw.substr(headEnd + 4);
    TScriptedResponse response;
    {
        // The responder is called with the mutex held, so it must not call the server's own
        // methods that lock it, such as Requests or SetResponse.
        std::lock_guard lock(FMutex);
        FRequests.push_back(request);
        response = FResponder(request);
    }
    FArrived.notify_all();
    if (response.NeverAnswer) {
        // The open descriptor keeps the client waiting while the thread goes on to other
        // connections; the destructor closes it.
        FHeldConnections.push_back(fd);
        return;
    }
    // Connection: close is sent in either case, and without a length the closing of the socket is
    // what marks the end of the body.
    const std::string reply =
        "HTTP/1.1 " + std::to_string(response.Status) + " " + ReasonPhrase(response.Status) +
        "\r\nContent-Type: " + response.ContentType +
        (response.WithoutLength ? std::string()
                                : "\r\nContent-Length: " + std::to_string(response.Body.size())) +
        "\r\nConnection: close\r\n\r\n" + response.Body;
    (void)!::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}
