/*
 * Helpers shared by the host tests: load a built plug-in, render a job through it, run the
 * separate in-process renderer for a reference, and compare buffers bit for bit. renderHosted and
 * renderInProcess take the same RenderOptions, so their outputs can be checked with
 * firstDifference. The in-process reference comes back as a raw file of doubles, read one channel
 * after another. flush, roundedToFloat and inputAsReceived let tests push pending parameter
 * changes through a plug-in and rebuild the input that a plug-in actually received.
 */
#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sorvane::host::test
{
std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& path, double sampleRate, int blockSize)
{
    // EXPECT rather than ASSERT, so a failed load is recorded with the loader's message and the
    // null result is still returned to the caller.
    juce::String error;
    auto instance = loadPlugin (path, sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

HostedRender renderHosted (const juce::String& path, const RenderOptions& options)
{
    // Each early return leaves output empty and error set, or instance null, so callers check
    // error before using the other fields.
    HostedRender r;
    if (! makeRenderJob (options, r.job, r.error))
        return r;
    // The announced block size comes from the options, not from the job, so the plug-in is
    // prepared for the largest block the render will use.
    r.instance = load (path, r.job.sampleRate, options.announcedBlockSize());
    if (r.instance == nullptr || ! configure (*r.instance, r.job, r.error))
        return r;
    r.output = render (*r.instance, r.job);
    return r;
}

juce::AudioBuffer<double> renderInProcess (RenderOptions options, int channels, juce::String& log)
{
    // Both files are temporary and are deleted when this function returns. The raw file is the one
    // read back here; the wav is written only because the renderer's options ask for an output
    // file.
    juce::TemporaryFile raw (".raw"), wav (".wav");
    options.rawOutputFile = raw.getFile().getFullPathName();
    options.outputFile = wav.getFile().getFullPathName();

    // Built next to the host tool, which depends on it.
    const auto renderer = juce::File (SORVANE_HOST_TOOL).getSiblingFile ("sorvane-render-inprocess");
    juce::StringArray command { renderer.getFullPathName() };
    command.addArray (options.toArguments());

    juce::ChildProcess child;
    if (! child.start (command))
    {
        log = "could not start " + command[0];
        return {};
    }
    // readAllProcessOutput returns once the child closes its output, so the 30 second wait below
    // mostly covers the exit itself.
    log = child.readAllProcessOutput();
    child.waitForProcessToFinish (30000);
    // A failed start or a non-zero exit returns an empty buffer. The caller's sample-count
    // assertion then fails and prints the log.
    if (child.getExitCode() != 0)
        return {};

    juce::MemoryBlock bytes;
    raw.getFile().loadFileAsData (bytes);
    // The file holds whole channels of doubles. For example, 80000 bytes with 2 channels gives
    // 10000 doubles, or 5000 samples per channel.
    const int samples = (int) (bytes.getSize() / sizeof (double)) / channels;
    juce::AudioBuffer<double> result (channels, samples);
    // false keeps no copy of its own, so the stream reads straight from bytes, which outlives it.
    juce::MemoryInputStream in (bytes, false);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            result.setSample (c, i, in.readDouble());
    return result;
}

int firstDifference (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double x = a.getSample (c, i), y = b.getSample (c, i);
            // Comparing the bytes rather than with == makes -0.0 differ from 0.0, and makes a NaN
            // equal to an identical NaN.
            if (std::memcmp (&x, &y, sizeof x) != 0)
                return c * a.getNumSamples() + i;
        }
    return -1;
}

void flush (juce::AudioPluginInstance& instance)
{
    // A zero-length buffer with as many channels as the wider side lets the plug-in take pending
    // parameter changes without processing any samples.
    juce::AudioBuffer<float> empty (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 0);
    juce::MidiBuffer midi;
    instance.processBlock (empty, midi);
}

juce::AudioBuffer<double> roundedToFloat (const juce::AudioBuffer<double>& buffer)
{
    juce::AudioBuffer<double> result;
    result.makeCopyOf (buffer);
    for (int c = 0; c < result.getNumChannels(); ++c)
        for (int i = 0; i < result.getNumSamples(); ++i)
            result.setSample (c, i, (double) (float) result.getSample (c, i));
    return result;
}
void expectHostedEqualsInProcess (const juce::String& path, const RenderOptions& options)
{
    auto hosted = renderHosted (path, options);
    ASSERT_TRUE (hosted.error.isEmpty()) << hosted.error;
    juce::String log;
    const auto expected = renderInProcess (options, 2, log);
    // The output must be exactly as long as the input. An empty reference from a failed child
    // fails here, with the child's log printed.
    ASSERT_EQ (expected.getNumSamples(), hosted.job.input.getNumSamples()) << log;

    EXPECT_EQ (firstDifference (hosted.output, expected), -1);
    // The hosted output must also differ from the input somewhere, so a plug-in that passes audio
    // through untouched cannot pass by matching an equally untouched reference.
    EXPECT_NE (firstDifference (hosted.output, hosted.job.input), -1) << "the plug-in should have changed the sound";
}

juce::AudioBuffer<double> inputAsReceived (const HostedRender& render, bool doublePrecision)
{
    if (! doublePrecision)
        return roundedToFloat (render.job.input);

    juce::AudioBuffer<double> copy;
    copy.makeCopyOf (render.job.input);
    return copy;
}

} // namespace sorvane::host::test
