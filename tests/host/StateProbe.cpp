/*
 * Feeds state blocks to a plug-in in a separate probe process, so a block that crashes or hangs
 * the plug-in is recorded as an outcome instead of taking down the test. The blocks go to a file
 * as length-prefixed records. Each probe child reports "ready" once loaded, then one line of
 * name=value pairs per block, then "done". When a child stops early, the block it was on is marked
 * hung or crashed, and a new child resumes from the next index. ProbeChild owns the pipe and the
 * process, and reads lines against a deadline.
 */
#include "StateProbe.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sorvane::host::test
{
namespace
{
const char* routeName (StateRoute route)
{
    // Gives the value of the probe's --as option for each route. A value outside the enum gives an
    // empty string.
    switch (route)
    {
        case StateRoute::vst3Component: return "vst3";
        case StateRoute::vst2Bank: return "bank";
        case StateRoute::vst2Program: return "program";
    }
    return "";
}

/** One child process of the probe, read line by line with a deadline. */
class ProbeChild
{
public:
    ProbeChild (const juce::StringArray& command)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // In the child, the write end becomes stdout and both pipe ends are closed. The parent
        // closes its write end below, so the read end reaches end-of-file once the child exits.
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_addclose (&actions, fds[1]);

        // storage holds the strings, so the char pointers in argv stay valid until posix_spawn has
        // used them.
        std::vector<std::string> storage;
        for (auto& arg : command)
            storage.push_back (arg.toStdString());
        std::vector<char*> argv;
        for (auto& arg : storage)
            argv.push_back (arg.data());
        argv.push_back (nullptr);

        // argv[0] must be a path, since posix_spawn does not search PATH. On failure pid stays at
        // -1, and started() reports false.
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        close (fds[1]);
        readEnd = fds[0];
    }

    ~ProbeChild()
    {
        if (pid > 0)
        {
            // SIGKILL followed by waitpid ends a hung child and reaps it, so no zombie process is
            // left behind.
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        if (readEnd >= 0)
            close (readEnd);
    }

    bool started() const { return pid > 0; }

    enum class Read
    {
        line,
        timedOut,
        ended
    };

    /** The next line of output, waiting at most timeLimit for it. */
    Read nextLine (std::string& line, std::chrono::milliseconds timeLimit)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeLimit;
        for (;;)
        {
            // Lines already buffered are handed out first, so one read that brings several lines
            // serves several calls without waiting again.
            if (const auto end = pending.find ('\n'); end != std::string::npos)
            {
                line = pending.substr (0, end);
                pending.erase (0, end + 1);
                return Read::line;
            }

            // The time left is measured against a fixed deadline, so retries after EINTR and
            // partial reads never extend the overall limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return Read::timedOut;
            pollfd poller { readEnd, POLLIN, 0 };
            const int ready = poll (&poller, 1, (int) left.count());
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return Read::timedOut;

            char buffer[4096];
            const auto n = read (readEnd, buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the child closed stdout, usually because it exited or crashed. Any text
            // after the last newline is discarded.
            if (n <= 0)
                return Read::ended;
            pending.append (buffer, (size_t) n);
        }
    }

private:
    pid_t pid = -1;
    int readEnd = -1;
    std::string pending;
};

void writeBlocks (const juce::File& file, const std::vector<Bytes>& blocks)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    for (auto& block : blocks)
    {
        // Each block is written as a 32-bit length followed by its bytes, which is how the probe
        // can find block n of its --blocks file.
        out.writeInt ((int) block.size());
        out.write (block.data(), block.size());
    }
}
} // namespace

std::vector<StateOutcome> probeStates (const juce::String& pluginPath, StateRoute route, const std::vector<Bytes>& blocks,
                                       std::chrono::milliseconds timeLimit)
{
    juce::TemporaryFile blockFile (".blocks");
    writeBlocks (blockFile.getFile(), blocks);

    // Built next to the host tool, which depends on it.
    const auto probe = juce::File (SORVANE_HOST_TOOL).getSiblingFile ("sorvane-state-probe");

    std::vector<StateOutcome> outcomes;
    // Each pass starts one probe at the first block without an outcome, so a block that kills a
    // child costs only that child.
    while (outcomes.size() < blocks.size())
    {
        ProbeChild child ({ probe.getFullPathName(), "--plugin", pluginPath, "--as", routeName (route),
                            "--blocks", blockFile.getFile().getFullPathName(), "--from", juce::String ((int) outcomes.size()) });
        std::string line;
        // Loading the plug-in is not part of any block's time.
        if (! child.started() || child.nextLine (line, std::chrono::seconds (120)) != ProbeChild::Read::line || line != "ready")
        {
            // If a child cannot start or never reports ready, every block still without an outcome
            // is marked crashed, and the loop stops.
            outcomes.resize (blocks.size(), { StateOutcome::Kind::crashed, {} });
            break;
        }

        for (;;)
        {
            const auto read = child.nextLine (line, timeLimit);
            // "done" means every remaining block was handled by this child, so the outcomes are
            // complete.
            if (read == ProbeChild::Read::line && line == "done")
                return outcomes;
            if (read != ProbeChild::Read::line)
            {
                // The block being handled when the child stopped is marked hung on a timeout, or
                // crashed on end of output. Leaving the inner loop destroys the child, which kills
                // it.
                outcomes.push_back ({ read == ProbeChild::Read::timedOut ? StateOutcome::Kind::hung : StateOutcome::Kind::crashed, {} });
                break;
            }

            // Field 0 is skipped. For example, "x dbKnee=0.35 dbRMS=0.5" records dbKnee as 0.35
            // and dbRMS as 0.5.
            auto fields = juce::StringArray::fromTokens (juce::String (line), " ", "");
            StateOutcome outcome;
            for (int i = 1; i < fields.size(); ++i)
                outcome.values[fields[i].upToFirstOccurrenceOf ("=", false, false).toStdString()]
                    = fields[i].fromFirstOccurrenceOf ("=", false, false).getDoubleValue();
            outcomes.push_back (std::move (outcome));
        }
    }
    return outcomes;
}
} // namespace sorvane::host::test
