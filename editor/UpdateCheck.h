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
    settings (SORVANE_UPDATE_SCHEME, SORVANE_UPDATE_HOST),
    "/sorvane_update.php?v=" and the product version. */
juce::String getUpdateCheckAddress();

/** The maker's home page, on the host that answers the update check: the
    page the new-version notice offers to open. */
juce::String getMakerWebPageAddress();

/** Body of the worker thread: one GET of address; a 202 sets the flag, any
    other status clears it, no answer leaves it. */
void runUpdateCheck (std::weak_ptr<NewVersionFlag> newVersionAvailable, juce::String address);

/** Starts runUpdateCheck for getUpdateCheckAddress() on a detached thread
    and returns at once. */
void startUpdateCheck (std::weak_ptr<NewVersionFlag> newVersionAvailable);

//==============================================================================
/** Test seam, for the test suite only: the plug-in never calls it.

    Replaces the scheme and host of the maker's server (for example
    "http://127.0.0.1:40123", no trailing slash) in getUpdateCheckAddress()
    and getMakerWebPageAddress(), and so in every check an editor starts, so
    that tests talk to a server of their own on 127.0.0.1 while the path and
    query stay the plug-in's. An empty text restores the build settings. */
void setUpdateServerForTests (const juce::String& schemeAndHost);
} // namespace sorvane
