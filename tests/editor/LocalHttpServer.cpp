#include "LocalHttpServer.h"

#include "UpdateCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace sorvane::test
{
namespace
{
// A silent connection is dropped after this long even if the client never
// gives up, so a check without a working time-out fails instead of hanging.
constexpr auto silentConnectionLimit = std::chrono::seconds (10);
// Every blocking wait is cut into polls this long, so the stop flag is seen quickly.
constexpr int pollIntervalMs = 20;

// Port 0 lets the kernel pick a free port, and getsockname reads it back into port. The socket is
// closed if bind fails, and both failures throw.
int bindLoopback (int& port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        throw std::runtime_error ("socket failed");

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;

    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        ::close (fd);
        throw std::runtime_error ("bind to 127.0.0.1 failed");
    }

    socklen_t length = sizeof (address);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
    port = ntohs (address.sin_port);
    return fd;
}

std::string loopbackUrl (int port, const std::string& target)
{
    return "http://127.0.0.1:" + std::to_string (port) + target;
}

const char* reasonPhrase (int status)
{
    // The phrase is only text in the status line; any status not listed here gets "Status".
    switch (status)
    {
        case 200: return "OK";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default:  return "Status";
    }
}

bool statusHasNoBody (int status)
{
    // Informational, 204 and 304 replies are sent without Content-Length and without a body.
    return status == 204 || status == 304 || (status >= 100 && status < 200);
}

void sendAll (int connection, const std::string& data)
{
    size_t sent = 0;

    // send may take only part of the data, so it loops. On an error or a closed peer it stops
    // quietly, and MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    while (sent < data.size())
    {
        const auto n = ::send (connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);

        if (n <= 0)
            return;

        sent += static_cast<size_t> (n);
    }
}

std::string lowerCase (std::string text)
{
    for (auto& c : text)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));

    return text;
}
} // namespace

// Names come in arrival order with their original case, and repeated headers are kept.
std::vector<std::string> HttpRequest::headerNames() const
{
    std::vector<std::string> names;

    for (const auto& header : headers)
        names.push_back (header.first);

    return names;
}

HttpReply HttpReply::withStatus (int status, std::string body)
{
    HttpReply reply;
    reply.status = status;
    reply.body = std::move (body);
    return reply;
}

// No body is set, so the reply carries "Content-Length: 0" next to the Location header.
HttpReply HttpReply::redirect (int status, std::string location)
{
    HttpReply reply;
    reply.status = status;
    reply.headers.emplace_back ("Location", std::move (location));
    return reply;
}

HttpReply HttpReply::noAnswer()
{
    HttpReply reply;
    // A silent reply makes the server read the request, send nothing, and wait for the client to
    // give up.
    reply.silent = true;
    return reply;
}

LocalHttpServer::LocalHttpServer (Handler handlerToUse)
    : handler (std::move (handlerToUse))
{
    listener = bindLoopback (boundPort);

    // A backlog of 16 holds connections while the single thread is busy with an earlier one.
    if (::listen (listener, 16) != 0)
    {
        ::close (listener);
        throw std::runtime_error ("listen failed");
    }

    // Started last, after the socket is listening, so serve never sees an unready listener.
    thread = std::thread ([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Set under the lock so that a handler waiting on holding, and every poll loop, sees it.
        stopping = true;
    }

    changed.notify_all();
    // Joined before the listener is closed, so serve never polls a closed descriptor.
    thread.join();
    ::close (listener);
}

std::string LocalHttpServer::url (const std::string& target) const
{
    return loopbackUrl (boundPort, target);
}

std::vector<HttpRequest> LocalHttpServer::requests() const
{
    const std::lock_guard<std::mutex> hold (lock);
    // Returns a copy, so the caller can read it while the server thread keeps appending.
    return received;
}

size_t LocalHttpServer::numRequests() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return received.size();
}

bool LocalHttpServer::waitForRequests (size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> hold (lock);
    return changed.wait_for (hold, limit, [&] { return received.size() >= count; });
}

bool LocalHttpServer::waitForFinishedConnections (size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> hold (lock);
    // Counts every closed connection, including ones whose request never parsed, so a test can
    // wait for a client that gave up.
    return changed.wait_for (hold, limit, [&] { return finishedConnections >= count; });
}

void LocalHttpServer::holdReplies()
{
    const std::lock_guard<std::mutex> hold (lock);
    holding = true;
}

void LocalHttpServer::releaseReplies()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        holding = false;
    }

    changed.notify_all();
}

void LocalHttpServer::serve()
{
    // Connections are handled one after another, so the next is accepted only once the current one
    // is closed.
    for (;;)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);

            if (stopping)
                return;
        }

        pollfd waiting { listener, POLLIN, 0 };

        if (::poll (&waiting, 1, pollIntervalMs) <= 0)
            continue;

        const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

        if (connection < 0)
            continue;

        handleConnection (connection);
        ::close (connection);

        {
            const std::lock_guard<std::mutex> hold (lock);
            ++finishedConnections;
        }

        changed.notify_all();
    }
}

bool LocalHttpServer::readRequest (int connection, HttpRequest& request)
{
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;

    for (;;)
    {
        // Done once the headers and Content-Length bytes of body have arrived. For example,
        // headers ending at offset 100 with Content-Length 5 need 109 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength)
            break;

        {
            const std::lock_guard<std::mutex> hold (lock);

            if (stopping)
                return false;
        }

        pollfd waiting { connection, POLLIN, 0 };

        if (::poll (&waiting, 1, pollIntervalMs) <= 0)
            continue;

        char buffer[4096];
        const auto n = ::recv (connection, buffer, sizeof (buffer), 0);

        // A closed connection or an error before the request is complete drops it unrecorded.
        if (n <= 0)
            return false;

        data.append (buffer, static_cast<size_t> (n));

        if (headerEnd == std::string::npos)
        {
            // The headers are parsed once, as soon as the blank line has arrived; later reads only
            // add body bytes.
            headerEnd = data.find ("\r\n\r\n");

            if (headerEnd != std::string::npos)
            {
                const auto lineEnd = data.find ("\r\n");
                request.requestLine = data.substr (0, lineEnd);

                size_t pos = lineEnd + 2;

                while (pos < headerEnd)
                {
                    const auto next = data.find ("\r\n", pos);
                    const auto line = data.substr (pos, next - pos);
                    const auto colon = line.find (':');
                    // A line without a colon becomes a name with an empty value, and only leading
                    // spaces are trimmed from values.
                    auto value = colon == std::string::npos ? std::string() : line.substr (colon + 1);

                    while (! value.empty() && value.front() == ' ')
                        value.erase (0, 1);

                    request.headers.emplace_back (line.substr (0, colon), value);

                    if (lowerCase (line.substr (0, colon)) == "content-length")
                        contentLength = static_cast<size_t> (std::strtoul (value.c_str(), nullptr, 10));

                    pos = next + 2;
                }

                const auto firstSpace = request.requestLine.find (' ');
                const auto secondSpace = request.requestLine.find (' ', firstSpace + 1);

                // The target is the text between the first two spaces, so "GET /x HTTP/1.1" gives
                // "/x".
                if (firstSpace != std::string::npos)
                    request.target = request.requestLine.substr (firstSpace + 1, secondSpace - firstSpace - 1);
            }
        }
    }

    request.raw = data;
    // Takes everything after the blank line, which can be more than Content-Length if the client
    // sent extra bytes.
    request.body = data.substr (headerEnd + 4);
    return true;
}

void LocalHttpServer::waitForClientToClose (int connection)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + silentConnectionLimit;

    // Returns on end of stream, an error, the stop flag or the 10-second limit; anything read is
    // discarded.
    while (std::chrono::steady_clock::now() < giveUpAt)
    {
        {
            const std::lock_guard<std::mutex> hold (lock);

            if (stopping)
                return;
        }

        pollfd waiting { connection, POLLIN, 0 };

        if (::poll (&waiting, 1, pollIntervalMs) <= 0)
            continue;

        char buffer[512];

        if (::recv (connection, buffer, sizeof (buffer), 0) <= 0)
            return;
    }
}

void LocalHttpServer::handleConnection (int connection)
{
    HttpRequest request;

    if (! readRequest (connection, request))
        return;

    {
        std::unique_lock<std::mutex> hold (lock);
        // Recorded before any hold or handler call, so waitForRequests succeeds even while replies
        // are held.
        received.push_back (request);
        changed.notify_all();
        changed.wait (hold, [this] { return ! holding || stopping; });

        if (stopping)
            return;
    }

    // Called outside the lock on the server thread, so the handler must not call back into this
    // server's locked methods.
    const auto reply = handler (request);

    if (reply.silent)
    {
        waitForClientToClose (connection);
        return;
    }

    std::string response = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonPhrase (reply.status) + "\r\n";

    for (const auto& header : reply.headers)
        response += header.first + ": " + header.second + "\r\n";

    if (! statusHasNoBody (reply.status))
        response += "Content-Length: " + std::to_string (reply.body.size()) + "\r\n";

    // Closing after each reply tells the client not to reuse the connection, which matches the
    // one-request-per-connection loop.
    response += "Connection: close\r\n\r\n";

    if (! statusHasNoBody (reply.status))
        response += reply.body;

    sendAll (connection, response);

    // Close only once the client has read the answer and hung up, so it never
    // sees a reset instead of the reply.
    ::shutdown (connection, SHUT_WR);
    waitForClientToClose (connection);
}

ScopedUpdateServer::ScopedUpdateServer (const std::string& origin)
    : previous (sorvane::getMakerWebPageAddress().dropLastCharacters (1).toStdString())
{
    sorvane::setUpdateServerForTests (juce::String (origin));
}

ScopedUpdateServer::~ScopedUpdateServer()
{
    sorvane::setUpdateServerForTests (juce::String (previous));
}

ClosedPort::ClosedPort()
{
    // Bound but never listening, so connections to this port are refused while the object lives.
    socketHandle = bindLoopback (boundPort);
}

ClosedPort::~ClosedPort()
{
    ::close (socketHandle);
}

std::string ClosedPort::url (const std::string& target) const
{
    return loopbackUrl (boundPort, target);
}
} // namespace sorvane::test
