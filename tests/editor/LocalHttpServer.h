#pragma once

// A minimal HTTP/1.1 server on 127.0.0.1 for the update-check tests: it
// listens on a free port chosen by the system, serves one connection at a
// time on its own thread, records every request exactly as it arrived and
// answers each with what the test's handler decides. It exists so the tests
// see the bytes on the wire; it is not a general server.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sorvane::test
{
struct HttpRequest
{
    std::string raw;         // everything received: request line, headers, blank line, body
    std::string requestLine; // without its CRLF
    std::string target;      // path and query of the request line
    std::vector<std::pair<std::string, std::string>> headers; // in order, as sent
    std::string body;

    std::vector<std::string> headerNames() const;
};

struct HttpReply
{
    /** Keep the connection open and send nothing until the client gives up
        (or a safety limit passes, so a client without a time-out cannot hang
        the test run). */
    bool silent = false;
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    static HttpReply withStatus (int status, std::string body = {});
    static HttpReply redirect (int status, std::string location);
    static HttpReply noAnswer();
};

class LocalHttpServer
{
public:
    using Handler = std::function<HttpReply (const HttpRequest&)>;

    explicit LocalHttpServer (Handler handler);
    ~LocalHttpServer();

    LocalHttpServer (const LocalHttpServer&) = delete;
    LocalHttpServer& operator= (const LocalHttpServer&) = delete;

    int port() const { return boundPort; }

    /** "http://127.0.0.1:<port>" followed by target. */
    std::string url (const std::string& target) const;

    std::vector<HttpRequest> requests() const;
    size_t numRequests() const;

    /** Blocks until at least count requests have arrived; false if that
        does not happen within the limit. */
    bool waitForRequests (size_t count, std::chrono::milliseconds limit = std::chrono::seconds (20)) const;

    /** While held, a request is recorded but its reply waits until
        releaseReplies(); this lets a test act between the two. */
    void holdReplies();
    void releaseReplies();

    /** Blocks until the server has finished count connections (reply sent
        and closed, or the client went away). */
    bool waitForFinishedConnections (size_t count, std::chrono::milliseconds limit = std::chrono::seconds (20)) const;

private:
    void serve();
    void handleConnection (int connection);
    bool readRequest (int connection, HttpRequest& request);
    void waitForClientToClose (int connection);

    Handler handler;
    int listener = -1;
    int boundPort = 0;

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<HttpRequest> received;
    size_t finishedConnections = 0;
    bool holding = false;
    bool stopping = false;

    std::thread thread;
};

/** Points the plug-in's update check (and the notice's web page) at another
    server for as long as it lives, then restores whatever was in force
    before. origin is scheme and host, e.g. server.url (""). */
class ScopedUpdateServer
{
public:
    explicit ScopedUpdateServer (const std::string& origin);
    ~ScopedUpdateServer();

    ScopedUpdateServer (const ScopedUpdateServer&) = delete;
    ScopedUpdateServer& operator= (const ScopedUpdateServer&) = delete;

private:
    std::string previous;
};

/** A port on 127.0.0.1 where nothing listens: the socket is bound (so no one
    else gets the port) but never listens, so connections are refused. */
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();

    ClosedPort (const ClosedPort&) = delete;
    ClosedPort& operator= (const ClosedPort&) = delete;

    std::string url (const std::string& target) const;

private:
    int socketHandle = -1;
    int boundPort = 0;
};
} // namespace sorvane::test
