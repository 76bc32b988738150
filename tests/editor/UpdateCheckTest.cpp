// The update check against a real HTTP server on 127.0.0.1: what goes over
// the wire, how each answer reaches the flag, and that a flag whose owner is
// gone is never touched. Nothing here contacts any other address.

#include "LocalHttpServer.h"

#include "UpdateCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>

namespace
{
using sorvane::test::ClosedPort;
using sorvane::test::HttpReply;
using sorvane::test::HttpRequest;
using sorvane::test::LocalHttpServer;
using sorvane::test::ScopedUpdateServer;
using namespace std::chrono_literals;

const std::string checkTarget = "/sorvane_update.php?v=2.5.3";

std::string originOf (const LocalHttpServer& server)
{
    return server.url ("");
}

/** Waits (polling) until the condition holds; false if it does not within
    the limit. Only a guard against hanging: no test depends on how long
    this takes. */
template <typename Condition>
bool eventually (Condition condition, std::chrono::milliseconds limit = 20s)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return false;

        std::this_thread::sleep_for (5ms);
    }

    return true;
}

/** A flag whose owner's end the test can watch, standing in for an editor
    that is destroyed while its check is pending. The atomic's storage
    outlives the owner: a worker that kept a plain pointer and wrote through
    it after the owner was gone shows up as a changed value rather than as
    silent heap damage. The control block is allocated through a tracking
    allocator, so its release tells when the worker has dropped its weak
    reference, that is, when the detached check has finished with the flag. */
class ObservedFlag
{
public:
    std::shared_ptr<sorvane::NewVersionFlag> makeOwner()
    {
        return { &storage, [this] (sorvane::NewVersionFlag*) { signal (ownerReleased); }, TrackingAllocator<char> { this } };
    }

    bool value() const { return storage.load(); }

    bool isOwnerReleased()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return ownerReleased;
    }

    bool waitUntilEveryReferenceIsGone()
    {
        std::unique_lock<std::mutex> hold (lock);
        return changed.wait_for (hold, 20s, [this] { return controlBlockFreed; });
    }

private:
    template <typename T>
    struct TrackingAllocator
    {
        using value_type = T;

        ObservedFlag* owner;

        template <typename U>
        TrackingAllocator (const TrackingAllocator<U>& other) : owner (other.owner) {}
        explicit TrackingAllocator (ObservedFlag* o) : owner (o) {}

        T* allocate (size_t n) { return std::allocator<T>().allocate (n); }

        void deallocate (T* p, size_t n)
        {
            std::allocator<T>().deallocate (p, n);
            owner->signal (owner->controlBlockFreed);
        }

        template <typename U>
        bool operator== (const TrackingAllocator<U>& other) const { return owner == other.owner; }
        template <typename U>
        bool operator!= (const TrackingAllocator<U>& other) const { return owner != other.owner; }
    };

    // Notified under the lock: the waiter may destroy this object as soon as
    // it sees the event, so the notification must be over by then.
    void signal (bool& event)
    {
        const std::lock_guard<std::mutex> hold (lock);
        event = true;
        changed.notify_all();
    }

    sorvane::NewVersionFlag storage { false };
    std::mutex lock;
    std::condition_variable changed;
    bool ownerReleased = false;
    bool controlBlockFreed = false;
};

/** For the whole test binary, not only this file: every editor that any test
    constructs starts a check, which would otherwise ask the build settings'
    host and send a name query off the machine. Point them all at a port on
    127.0.0.1 where nothing listens: such a check fails at once and leaves
    the flag as it is. */
class ChecksStayOnLoopback : public ::testing::Environment
{
public:
    void SetUp() override
    {
        port = std::make_unique<ClosedPort>();
        sorvane::setUpdateServerForTests (port->url (""));
    }

    void TearDown() override { sorvane::setUpdateServerForTests ({}); }

private:
    std::unique_ptr<ClosedPort> port;
};

[[maybe_unused]] auto* const checksStayOnLoopback = ::testing::AddGlobalTestEnvironment (new ChecksStayOnLoopback);

class UpdateCheck : public ::testing::Test
{
protected:
    void useServer (const LocalHttpServer& server) { serverInUse = std::make_unique<ScopedUpdateServer> (originOf (server)); }

    /** Runs one check on this thread (it is the worker's body) against the
        server, through the plug-in's own path and query. */
    void checkAgainst (const LocalHttpServer& server, const std::shared_ptr<sorvane::NewVersionFlag>& flag)
    {
        useServer (server);
        sorvane::runUpdateCheck (flag, sorvane::getUpdateCheckAddress());
    }

private:
    std::unique_ptr<ScopedUpdateServer> serverInUse;
};

//==============================================================================
TEST_F (UpdateCheck, AddressIsTheBuildSettingsHostWithTheScriptAndVersion)
{
    const ScopedUpdateServer buildSettings ("");

    EXPECT_EQ (sorvane::getUpdateCheckAddress(),
               juce::String (SORVANE_UPDATE_SCHEME "://" SORVANE_UPDATE_HOST "/sorvane_update.php?v=2.5.3"));
    EXPECT_EQ (sorvane::getMakerWebPageAddress(), juce::String (SORVANE_UPDATE_SCHEME "://" SORVANE_UPDATE_HOST "/"));
}

TEST_F (UpdateCheck, TestServerReplacesOnlySchemeAndHostWhileInForce)
{
    const ScopedUpdateServer buildSettings ("");

    {
        const ScopedUpdateServer local ("http://127.0.0.1:4711");
        EXPECT_EQ (sorvane::getUpdateCheckAddress(), juce::String ("http://127.0.0.1:4711/sorvane_update.php?v=2.5.3"));
        EXPECT_EQ (sorvane::getMakerWebPageAddress(), juce::String ("http://127.0.0.1:4711/"));
    }

    EXPECT_EQ (sorvane::getUpdateCheckAddress(),
               juce::String (SORVANE_UPDATE_SCHEME "://" SORVANE_UPDATE_HOST "/sorvane_update.php?v=2.5.3"));
}

//==============================================================================
struct StatusCase
{
    const char* name;
    bool flagBefore;
    int status;
    std::string body;
    bool flagAfter;
};

void PrintTo (const StatusCase& c, std::ostream* os)
{
    *os << c.name << " (flag " << c.flagBefore << ", status " << c.status << ", " << c.body.size() << " body bytes)";
}

class UpdateCheckStatus : public UpdateCheck, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P (UpdateCheckStatus, OnlyA202MeansANewerVersion)
{
    const auto& c = GetParam();
    LocalHttpServer server ([&c] (const HttpRequest&) { return HttpReply::withStatus (c.status, c.body); });
    auto flag = std::make_shared<sorvane::NewVersionFlag> (c.flagBefore);

    checkAgainst (server, flag);

    EXPECT_EQ (flag->load(), c.flagAfter);
    ASSERT_EQ (server.numRequests(), 1u);
    EXPECT_EQ (server.requests()[0].target, checkTarget);
}

INSTANTIATE_TEST_SUITE_P (
    UpdateCheckAnswers,
    UpdateCheckStatus,
    ::testing::Values (StatusCase { "Accepted", false, 202, "newer version 2.6.0", true },
                       StatusCase { "AcceptedEmptyBody", false, 202, "", true },
                       StatusCase { "AcceptedLargeBody", false, 202, std::string (200000, 'x'), true },
                       StatusCase { "Ok", false, 200, "", false },
                       StatusCase { "OkWithBodySaying202", false, 200, "202", false },
                       StatusCase { "NoContent", false, 204, "", false },
                       StatusCase { "NotFound", false, 404, "not here", false },
                       StatusCase { "ServerError", false, 500, "", false },
                       StatusCase { "AcceptedKeepsASetFlag", true, 202, "", true },
                       StatusCase { "OkClearsASetFlag", true, 200, "", false },
                       StatusCase { "NotFoundClearsASetFlag", true, 404, "", false }),
    [] (const ::testing::TestParamInfo<StatusCase>& p) { return std::string (p.param.name); });

//==============================================================================
struct RedirectCase
{
    const char* name;
    int redirects;
    int finalStatus;
    bool flagAfter;
    size_t requestsOnTheWire;
};

void PrintTo (const RedirectCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.redirects << " redirects, then " << c.finalStatus << ")";
}

class UpdateCheckRedirects : public UpdateCheck, public ::testing::WithParamInterface<RedirectCase>
{
};

// The first answer sends the client through /hop/N ... /hop/1; /hop/0 gives
// the final status. The codes cycle through the redirect kinds.
TEST_P (UpdateCheckRedirects, StatusOfTheLastResponseCounts)
{
    const auto& c = GetParam();
    const int codes[] = { 302, 301, 307, 308, 303 };

    LocalHttpServer server ([&c, &codes] (const HttpRequest& request)
                            {
                                const int remaining = request.target == checkTarget ? c.redirects
                                                                                    : std::stoi (request.target.substr (5));
                                if (remaining == 0)
                                    return HttpReply::withStatus (c.finalStatus);

                                return HttpReply::redirect (codes[remaining % 5], "/hop/" + std::to_string (remaining - 1));
                            });
    auto flag = std::make_shared<sorvane::NewVersionFlag> (false);

    checkAgainst (server, flag);

    EXPECT_EQ (flag->load(), c.flagAfter);
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), c.requestsOnTheWire);
    EXPECT_EQ (requests[0].target, checkTarget);

    for (const auto& request : requests)
        EXPECT_EQ (request.requestLine.substr (0, 4), "GET ") << request.requestLine;
}

INSTANTIATE_TEST_SUITE_P (
    UpdateCheckRedirectChains,
    UpdateCheckRedirects,
    ::testing::Values (RedirectCase { "OneHopTo202", 1, 202, true, 2 },
                       RedirectCase { "FiveHopsTo202", 5, 202, true, 6 },
                       RedirectCase { "FiveHopsTo200", 5, 200, false, 6 },
                       // One hop too many: the client stops and there is no answer to judge.
                       RedirectCase { "SixHopsTo202", 6, 202, false, 6 }),
    [] (const ::testing::TestParamInfo<RedirectCase>& p) { return std::string (p.param.name); });

//==============================================================================
TEST_F (UpdateCheck, NothingListeningLeavesTheFlagAsItWas)
{
    ClosedPort closed;

    for (const bool before : { false, true })
    {
        auto flag = std::make_shared<sorvane::NewVersionFlag> (before);
        sorvane::runUpdateCheck (flag, juce::String (closed.url (checkTarget)));
        EXPECT_EQ (flag->load(), before);
    }
}

// The one test that has to wait for the time-out.
TEST_F (UpdateCheck, ServerThatNeverAnswersLeavesTheFlagAfterTheTimeOut)
{
    LocalHttpServer server ([] (const HttpRequest&) { return HttpReply::noAnswer(); });
    // Set beforehand: a time-out is no answer, so even a set flag stays.
    auto flag = std::make_shared<sorvane::NewVersionFlag> (true);

    const auto start = std::chrono::steady_clock::now();
    checkAgainst (server, flag);
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_TRUE (flag->load());
    EXPECT_EQ (server.numRequests(), 1u);
    // 3 s is the configured time-out; the server itself hangs up after 10 s,
    // so a check without a working time-out ends at 10 s and fails here.
    EXPECT_GE (waited, 2500ms);
    EXPECT_LT (waited, 8s);
}

//==============================================================================
TEST_F (UpdateCheck, RequestOnTheWireIsAPlainGetWithoutAddedHeaders)
{
    LocalHttpServer server ([] (const HttpRequest&) { return HttpReply::withStatus (200); });
    useServer (server);

    auto flag = std::make_shared<sorvane::NewVersionFlag> (false);
    sorvane::startUpdateCheck (flag);
    ASSERT_TRUE (server.waitForRequests (1));

    const auto request = server.requests()[0];
    EXPECT_EQ (request.requestLine, "GET /sorvane_update.php?v=2.5.3 HTTP/1.1");

    // These three are curl's own; the plug-in adds none.
    EXPECT_THAT (request.headerNames(), ::testing::UnorderedElementsAre ("Host", "User-Agent", "Accept"));

    for (const auto& [name, value] : request.headers)
    {
        if (name == "Host")
        {
            EXPECT_EQ (value, "127.0.0.1:" + std::to_string (server.port()));
        }
        else if (name == "User-Agent")
        {
            EXPECT_THAT (value, ::testing::StartsWith ("curl/"));
        }
        else
        {
            EXPECT_EQ (value, "*/*") << name;
        }
    }

    EXPECT_TRUE (request.body.empty());
    EXPECT_THAT (request.raw, ::testing::EndsWith ("\r\n\r\n"));
}

TEST_F (UpdateCheck, StartReturnsBeforeTheAnswerWhichArrivesLater)
{
    LocalHttpServer server ([] (const HttpRequest&) { return HttpReply::withStatus (202); });
    server.holdReplies();
    useServer (server);

    auto flag = std::make_shared<sorvane::NewVersionFlag> (false);
    sorvane::startUpdateCheck (flag);

    // The server holds its answer back, so having got here with the request
    // on the server proves that starting the check did not wait for it.
    ASSERT_TRUE (server.waitForRequests (1));
    EXPECT_FALSE (flag->load());

    server.releaseReplies();
    EXPECT_TRUE (eventually ([&] { return flag->load(); }));
    EXPECT_EQ (server.numRequests(), 1u);
}

TEST_F (UpdateCheck, FlagWhoseOwnerIsGoneBeforeTheAnswerIsNeverTouched)
{
    LocalHttpServer server ([] (const HttpRequest&) { return HttpReply::withStatus (202); });
    server.holdReplies();
    useServer (server);

    ObservedFlag observed;
    auto owner = observed.makeOwner();
    sorvane::startUpdateCheck (owner);
    ASSERT_TRUE (server.waitForRequests (1));

    // The window closes while the request is pending: the pending check
    // must not keep the flag alive...
    owner.reset();
    EXPECT_TRUE (observed.isOwnerReleased());

    // ...and the 202 that comes afterwards must go nowhere.
    server.releaseReplies();
    ASSERT_TRUE (observed.waitUntilEveryReferenceIsGone());
    EXPECT_TRUE (server.waitForFinishedConnections (1));
    EXPECT_FALSE (observed.value());
    EXPECT_EQ (server.numRequests(), 1u);
}

TEST_F (UpdateCheck, EachCheckMakesItsOwnRequestAndWritesOnlyItsOwnFlag)
{
    std::atomic<int> answered { 0 };
    LocalHttpServer server ([&answered] (const HttpRequest&)
                            { return HttpReply::withStatus (answered++ == 0 ? 202 : 500); });
    useServer (server);

    auto first = std::make_shared<sorvane::NewVersionFlag> (false);
    sorvane::startUpdateCheck (first);
    ASSERT_TRUE (eventually ([&] { return first->load(); }));

    // Set beforehand so that the second check's own answer (500) is visible
    // as the flag being cleared.
    auto second = std::make_shared<sorvane::NewVersionFlag> (true);
    sorvane::startUpdateCheck (second);
    ASSERT_TRUE (eventually ([&] { return ! second->load(); }));

    EXPECT_TRUE (first->load());
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u);

    for (const auto& request : requests)
        EXPECT_EQ (request.requestLine, "GET /sorvane_update.php?v=2.5.3 HTTP/1.1");
}
} // namespace
