#include "UpdateCheck.h"

#if JUCE_LINUX || JUCE_BSD
 #include <curl/curl.h>
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace sorvane
{
namespace
{
constexpr int connectionTimeoutMs = 3000;
constexpr int redirectsToFollow = 5;
constexpr int newerVersionStatus = 202;

struct ServerOverride
{
    std::mutex lock;
    juce::String origin;
};

ServerOverride& serverOverride()
{
    static ServerOverride instance;
    return instance;
}

/** Scheme and host of the maker's web server, without a trailing slash. */
juce::String makerOrigin()
{
    auto& o = serverOverride();
    const std::lock_guard<std::mutex> hold (o.lock);
    return o.origin.isNotEmpty() ? o.origin : juce::String (SORVANE_UPDATE_SCHEME) + "://" + SORVANE_UPDATE_HOST;
}

/** Checks are detached so that closing a window never waits for the network,
    but the code they run lives in the plug-in's library: when the host
    unloads it, waitForRunningChecks holds the unload until the checks still
    running have returned. Each check is bounded by curl's connection and
    low-speed time-outs; the wait gives up after a margin beyond those. */
class RunningChecks
{
public:
    void started()
    {
        const std::lock_guard<std::mutex> hold (lock);
        ++count;
    }

    void finished()
    {
        const std::lock_guard<std::mutex> hold (lock);
        --count;
        allDone.notify_all();
    }

    void waitUntilNoneRun()
    {
        std::unique_lock<std::mutex> hold (lock);
        allDone.wait_for (hold, std::chrono::seconds (10), [this] { return count == 0; });
    }

private:
    std::mutex lock;
    std::condition_variable allDone;
    int count = 0;
};

// Never destroyed: a check that outlives the wait below must still find a
// live mutex when it reports back.
RunningChecks& runningChecks()
{
    static auto* instance = new RunningChecks();
    return *instance;
}

struct WaitForRunningChecksOnUnload
{
    ~WaitForRunningChecksOnUnload() { runningChecks().waitUntilNoneRun(); }
};

/** Everything with static storage that a check uses must exist before the
    unload wait is armed: exit handlers run in reverse order of registration,
    so whatever a worker brought into being later would be destroyed while
    the wait had not yet begun, under a check still using it. Left to the
    first request, curl would set up its TLS library on the worker, and the
    framework would make its network lock (and, in debug builds, its
    leak counters) there.

    So the message thread readies curl and then opens and drops one request
    stream for the check's address, which creates the framework's network
    objects without connecting anywhere; only then is the wait armed. */
void readyTheNetworkCode (const juce::String& address)
{
   #if JUCE_LINUX || JUCE_BSD
    curl_global_init (CURL_GLOBAL_DEFAULT);
   #endif

    juce::WebInputStream unconnected (juce::URL (address), false);
}

void prepareForChecks (const juce::String& address)
{
    static const bool networkReady = (readyTheNetworkCode (address), true);
    (void) networkReady;

    static WaitForRunningChecksOnUnload waitForRunningChecks;
    (void) waitForRunningChecks;
}
} // namespace

juce::String getUpdateCheckAddress()
{
    return makerOrigin() + "/sorvane_update.php?v=" + JucePlugin_VersionString;
}

juce::String getMakerWebPageAddress()
{
    return makerOrigin() + "/";
}

void setUpdateServerForTests (const juce::String& schemeAndHost)
{
    auto& o = serverOverride();
    const std::lock_guard<std::mutex> hold (o.lock);
    o.origin = schemeAndHost;
}

void runUpdateCheck (std::weak_ptr<NewVersionFlag> newVersionAvailable, juce::String address)
{
    int status = 0;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (connectionTimeoutMs)
                             .withStatusCode (&status)
                             .withNumRedirectsToFollow (redirectsToFollow);

    auto stream = juce::URL (address).createInputStream (options);

    // No stream means no answer at all (no network, name not found, time-out,
    // failed handshake): that says nothing about versions, so the flag stays.
    if (stream == nullptr)
        return;

    // The answer is the status alone; the body is never looked at.
    if (auto flag = newVersionAvailable.lock())
        flag->store (status == newerVersionStatus);

    stream.reset();
}

void startUpdateCheck (std::weak_ptr<NewVersionFlag> newVersionAvailable)
{
    auto address = getUpdateCheckAddress();

    prepareForChecks (address);
    runningChecks().started();

    try
    {
        std::thread ([flag = std::move (newVersionAvailable), address = std::move (address)]() mutable
                     {
                         runUpdateCheck (std::move (flag), std::move (address));
                         runningChecks().finished();
                     })
            .detach();
    }
    catch (const std::system_error&)
    {
        // Without a thread there is no check; the window works the same.
        runningChecks().finished();
    }
}
} // namespace sorvane
