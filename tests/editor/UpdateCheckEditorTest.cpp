// The update check as the window starts it: one request per window, the
// badge from the first tick after a 202, and a window that closes without
// waiting for its check. Every check here goes to a server on 127.0.0.1.

#include "EditorTestSupport.h"
#include "LocalHttpServer.h"

#include "SorvaneAudioProcessor.h"
#include "UpdateCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
using sorvane::test::EditorProbe;
using sorvane::test::HostWindow;
using sorvane::test::HttpReply;
using sorvane::test::HttpRequest;
using sorvane::test::LocalHttpServer;
using sorvane::test::ScopedUpdateServer;
using namespace std::chrono_literals;

/** Waits for another thread's result without dispatching messages, so that
    no timer tick can happen meanwhile. Only a guard against hanging. */
template <typename Condition>
bool eventually (Condition condition)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + 20s;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUpAt)
            return false;

        std::this_thread::sleep_for (5ms);
    }

    return true;
}

TEST (UpdateCheckEditor, BadgeAppearsOnTheFirstTickAfterA202)
{
    LocalHttpServer server ([] (const HttpRequest&) { return HttpReply::withStatus (202); });
    server.holdReplies();
    const ScopedUpdateServer local (server.url (""));

    SorvaneAudioProcessor processor;
    EditorProbe editor (processor);
    HostWindow window (editor);
    ASSERT_TRUE (server.waitForRequests (1));

    editor.timerCallback();
    EXPECT_FALSE (editor.notificationButton.isVisible());

    server.releaseReplies();
    ASSERT_TRUE (eventually ([&] { return editor.newVersionAvailable->load(); }));
    EXPECT_FALSE (editor.notificationButton.isVisible()) << "only the timer shows the badge";

    editor.timerCallback();
    EXPECT_TRUE (editor.notificationButton.isVisible());
    EXPECT_EQ (server.numRequests(), 1u);
}

TEST (UpdateCheckEditor, EachWindowAsksOnceAndANewWindowStartsClear)
{
    LocalHttpServer server ([] (const HttpRequest&) { return HttpReply::withStatus (202); });
    const ScopedUpdateServer local (server.url (""));
    SorvaneAudioProcessor processor;

    {
        EditorProbe first (processor);
        ASSERT_TRUE (eventually ([&] { return first.newVersionAvailable->load(); }));
    }

    server.holdReplies();
    EditorProbe second (processor);
    EXPECT_FALSE (second.newVersionAvailable->load());
    ASSERT_TRUE (server.waitForRequests (2));

    server.releaseReplies();
    EXPECT_TRUE (eventually ([&] { return second.newVersionAvailable->load(); }));
    EXPECT_EQ (server.numRequests(), 2u);

    for (const auto& request : server.requests())
        EXPECT_EQ (request.requestLine, "GET /sorvane_update.php?v=2.5.3 HTTP/1.1");
}

TEST (UpdateCheckEditor, WindowWorksAndClosesWhileItsCheckIsPending)
{
    LocalHttpServer server ([] (const HttpRequest&) { return HttpReply::withStatus (202); });
    server.holdReplies();
    const ScopedUpdateServer local (server.url (""));

    SorvaneAudioProcessor processor;
    auto editor = std::make_unique<EditorProbe> (processor);
    auto window = std::make_unique<HostWindow> (*editor);
    ASSERT_TRUE (server.waitForRequests (1));

    // The window's own timer keeps running meanwhile.
    const auto paintsBefore = editor->paintCount;
    EXPECT_TRUE (sorvane::test::pumpMessagesUntil ([&] { return editor->paintCount > paintsBefore; }));

    // The server still holds its answer: getting past these lines proves
    // that closing the window does not wait for the request.
    window.reset();
    editor.reset();

    // The late 202 must go nowhere (an AddressSanitizer build shows any
    // write into the destroyed window).
    server.releaseReplies();
    EXPECT_TRUE (server.waitForFinishedConnections (1));
    EXPECT_EQ (server.numRequests(), 1u);
}
} // namespace
