#pragma once

// The scenarios every build of the plug-in is rendered on, so that builds for
// different platforms, word sizes and formats can be held against each other
// bit for bit: one test signal, a list of settings, rendering through any
// processor (a hosted plug-in or the processor linked in), the file the runs
// are written to and the sample-for-sample comparison of two such files.
// Each check prints "ok" or "FAIL"; finish() prints the closing count.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace sorvane::host::scenarios
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// Not a multiple of the block size: the last block is a short one.
constexpr int numFrames = 48000 + 123;

void check (bool ok, const juce::String& what);
/** Prints "<label>: N passed, N failed"; returns the exit code. */
int finish (const char* label);

uint64_t bitsOf (double v);

/** The test signal: integer arithmetic and exactly rounded IEEE operations
    only (no library sin/exp), so every platform starts from identical samples. */
struct Signal
{
    std::vector<double> main[2], side[2];
};

Signal makeSignal();

extern const juce::StringArray parameterNames; // the 16, in host order
extern const juce::StringArray programNames;   // the 13 factory programs

/** Either a factory program or explicit values (by name), over the defaults. */
struct Scenario
{
    juce::String name;
    int program = -1;
    std::vector<std::pair<const char*, float>> values;
};

std::vector<Scenario> makeScenarios();

juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& instance, const juce::String& name);

/** Takes the values of a freshly loaded instance as its defaults. A VST2
    host cannot ask for defaults (the framework's VST2 hosting reports 0 for
    every one), but a fresh instance holds them. Without it, applyDefaults
    uses the defaults the parameters report. */
void rememberDefaults (juce::AudioProcessor& freshInstance);
void applyDefaults (juce::AudioProcessor& instance);

struct Run
{
    juce::String name;
    juce::String settings; // the parameter values the plug-in saves after the first block
    std::vector<double> channels[2];
};

/** One scenario at one precision from a freshly prepared instance. */
Run render (juce::AudioProcessor& instance, const Scenario& scenario, const Signal& signal, bool doublePrecision);

/** Every scenario, in single and then double precision. */
std::vector<Run> renderAll (juce::AudioProcessor& instance, const Signal& signal);

/** With Enable off (the first scenario) the input comes out unchanged. */
void checkPassThrough (const std::vector<Run>& runs, const Signal& signal);

/** The parameter values the plug-in itself last saved. */
juce::String savedSettings (juce::AudioProcessor& instance);

/** Saves a state, restores it over other values and checks it; writes the
    plug-in's settings document to <outDir>/state.xml. */
void checkState (juce::AudioProcessor& instance, const juce::File& outDir);

bool writeRuns (const juce::File& file, const std::vector<Run>& runs);
std::vector<Run> readRuns (const juce::File& file);

/** Compares <dir>/render.bin and <dir>/state.xml of two renderings; without
    exact, differences at the C library's rounding level pass (and are listed). */
int compare (const juce::File& referenceDir, const juce::File& otherDir, bool exact);
} // namespace sorvane::host::scenarios
