#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <memory>

namespace sorvane
{
/** The editor owns its flag through a shared_ptr; the worker only holds a
    weak_ptr, so a late answer after the window closed is simply dropped. */
using NewVersionFlag = std::atomic<bool>;

/** The address the update check asks: the maker's host from the build
    settings, "/sorvane_update.php?v=" and the product version. */
juce::String getUpdateCheckAddress();

/** Body of the worker thread: one GET of address; a 202 sets the flag, any
    other status clears it, no answer leaves it. */
void runUpdateCheck (std::weak_ptr<NewVersionFlag> newVersionAvailable, juce::String address);

/** Starts runUpdateCheck for getUpdateCheckAddress() on a detached thread
    and returns at once. */
void startUpdateCheck (std::weak_ptr<NewVersionFlag> newVersionAvailable);
} // namespace sorvane
