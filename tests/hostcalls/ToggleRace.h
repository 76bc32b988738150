#pragma once

// A host that switches the plug-in off and on from one thread while its
// audio thread processes without pause. Each toggle waits until a process
// call has finished since the previous toggle, so the two really interleave
// instead of one thread running ahead of the other.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace sorvane::test
{
/** Calls processOnce without pause on a thread of its own while this thread
    calls toggle (0), toggle (1), ... toggle (toggles - 1). Returns how many
    process calls ran. */
inline long raceTogglesAgainstProcessing (int toggles,
                                          const std::function<void()>& processOnce,
                                          const std::function<void (int)>& toggle)
{
    using Clock = std::chrono::steady_clock;
    // A deadlock between the two threads ends the test instead of hanging it;
    // nothing could be cleaned up with a thread stuck inside the plug-in.
    constexpr auto patience = std::chrono::seconds (20);

    std::atomic<long> calls { 0 };
    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        while (! stop.load())
        {
            processOnce();
            calls.fetch_add (1);
        }
    });

    long seen = calls.load();
    for (int k = 0; k < toggles; ++k)
    {
        const auto deadline = Clock::now() + patience;
        while (calls.load() == seen)
        {
            if (Clock::now() > deadline)
            {
                std::fprintf (stderr, "no process call finished for %lld s before toggle %d: deadlock\n",
                              static_cast<long long> (patience.count()), k);
                std::abort();
            }
            std::this_thread::yield();
        }
        toggle (k);
        seen = calls.load();
    }

    stop = true;
    audio.join();
    return calls.load();
}
} // namespace sorvane::test
