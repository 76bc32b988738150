#pragma once

// Offline rendering through a processor the way a host drives one: layout,
// precision, prepare, program and parameter choices, then blocks of audio.
// The same code runs the VST3 (sorvane-host) and the processor linked in
// directly (sorvane-render-inprocess), so their outputs can be compared.
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <ostream>

namespace sorvane::host
{
struct RenderOptions
{
    juce::String inputFile;          // empty: the built-in demo signal
    juce::String sideChainFile;      // empty: silence; "demo": the demo's kick alone
    juce::String outputFile;         // empty: next to the input, or demo-out.wav
    juce::String rawOutputFile;      // optional: every output sample as a little-endian double
    juce::String saveInputFile;      // optional: the rendered input as a WAV file
    juce::String program;            // factory program by name or index; empty: leave as loaded
    juce::StringArray settings;      // "id=value", normalised 0..1, applied after the program
    bool doublePrecision = false;
    bool bypass = false;             // the host's bypass (VST3 only)
    double sampleRate = 48000.0;     // the demo's rate; a file keeps its own
    bool sampleRateGiven = false;
    double demoSeconds = 4.0;
    juce::Array<int> blockSizes { 512 }; // cycled; the largest is announced in prepareToPlay
    int prepareAgainAfterBlocks = 0; // > 0: release and prepare again once, after that many blocks

    int announcedBlockSize() const;

    /** The command line that asks for exactly these options. */
    juce::StringArray toArguments() const;
};

/** Reads the render options from the command line; the first argument that
    is not an option is taken as the input file. */
bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error);

/** The input, the side-chain signal and their rate, ready to render. */
struct RenderJob
{
    RenderOptions options;
    double sampleRate = 48000.0;
    juce::AudioBuffer<double> input;     // one or two channels
    juce::AudioBuffer<double> sideChain; // as many samples as the input; empty when silent
    juce::String inputDescription;
};

bool makeRenderJob (const RenderOptions& options, RenderJob& job, juce::String& error);

/** Deterministic stereo demo: kick, bass, off-beat hats and a pad, with a
    loud and a quiet half, peaking just below full scale. */
juce::AudioBuffer<double> makeDemoSignal (double sampleRate, double seconds);

/** The demo's kick on its own, as a side-chain key. */
juce::AudioBuffer<double> makeDemoKick (double sampleRate, double seconds);

/** Finds a parameter by its ID (through the VST3 identifier the framework
    derives from it when hosted), its display name, or its index. */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& key);

/** Finds a factory program by name (any letter case) or index; -1 if none. */
int findProgram (juce::AudioProcessor& processor, const juce::String& key);

/** Whether the processor has the program, the parameters and the bypass that
    the options ask for, with values it takes; error says what is wrong. */
bool checkSettings (juce::AudioProcessor& processor, const RenderOptions& options, juce::String& error);

/** Sets layout and precision, prepares, then applies program, settings and
    bypass (checked first: nothing changes when they are refused). */
bool configure (juce::AudioProcessor& processor, const RenderJob& job, juce::String& error);

/** Streams the job's input through the processor (configured first) and
    returns the main output; afterBlock, if given, runs after every block. */
juce::AudioBuffer<double> render (juce::AudioProcessor& processor, const RenderJob& job,
                                  const std::function<void()>& afterBlock = {});

struct ChannelLevels
{
    double peakDb, rmsDb;
};

std::vector<ChannelLevels> levelsOf (const juce::AudioBuffer<double>& buffer);

/** Output against input over 10 ms windows: the mean and the deepest drop,
    in dB, over windows whose input is above -60 dBFS. A host can only
    estimate the reduction this way; it includes output gain, mix and limiter. */
struct LevelChange
{
    double meanDb = 0.0, deepestDb = 0.0;
    int windows = 0;
};

LevelChange levelChange (const juce::AudioBuffer<double>& input, const juce::AudioBuffer<double>& output, double sampleRate);

bool writeWav (const juce::File& file, const juce::AudioBuffer<double>& buffer, double sampleRate, juce::String& error);
bool writeRaw (const juce::File& file, const juce::AudioBuffer<double>& buffer, juce::String& error);

/** Renders, writes the files and prints the levels; returns the exit code. */
int runRender (juce::AudioProcessor& processor, const RenderJob& job, std::ostream& out, std::ostream& err,
               const std::function<juce::String()>& gainReductionLine,
               const std::function<void()>& afterBlock = {});

juce::String renderUsage();
} // namespace sorvane::host
