/*
 * Builds a test signal from integer and exactly rounded arithmetic and a fixed list of program and
 * parameter scenarios, renders each scenario through a processor in float and then in double
 * precision, and writes the outputs with the settings the processor saved into a binary file that
 * another build can read back and compare. renderAll drives makeScenarios and renderAt in that
 * order, and checkPassThrough relies on the first two runs being the float and double runs of
 * "enable-off". check and finish share file-scope pass and fail counters, and applyDefaults
 * prefers the values rememberDefaults stored in a file-scope map. compare reads two output
 * directories and accepts float runs within one float ulp and double runs within 1e-9, unless
 * exact matching is asked for.
 */
#include "Scenarios.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>

namespace sorvane::host::scenarios
{

namespace
{
// Totals for every check call in the process, in any function; finish reports them and turns them
// into the exit code.
int passed = 0, failed = 0;
}

void check (bool ok, const juce::String& what)
{
    std::cout << (ok ? "ok    " : "FAIL  ") << what << std::endl;
    // Picks which counter to increment through a reference, so every call counts exactly once.
    ++(ok ? passed : failed);
}

int finish (const char* label)
{
    std::cout << label << ": " << passed << " passed, " << failed << " failed" << std::endl;
    // Any single failure anywhere makes the exit code 1.
    return failed == 0 ? 0 : 1;
}

// Exact bit comparison: unlike ==, it tells -0.0 from +0.0, and two NaNs with the same bits count
// as equal.
uint64_t bitsOf (double v)
{
    uint64_t b;
    // memcpy reinterprets the bits without breaking aliasing rules.
    std::memcpy (&b, &v, sizeof b);
    return b;
}

namespace
{
//==============================================================================
// The test signal uses integer arithmetic and exactly rounded IEEE operations
// only (no library sin/exp), so both platforms start from identical samples.
struct Noise
{
    // Xorshift state; a state of zero would stay zero forever, so seeds must be non-zero.
    uint32_t state;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The signed 32-bit value divided by 2^31 lies in [-1, 1), and dividing by a power of two
        // is exact.
        return (double) (int32_t) state / 2147483648.0;
    }
};

double triangle (int64_t n, int64_t period)
{
    // For non-negative n only; callers pass n and n + 100. Example: period 436, n = 109 gives
    // phase 0.25 and a value of 4 * 0.25 - 1 = 0; phase 0 gives 1 and phase 0.5 gives -1.
    const auto phase = (double) (n % period) / (double) period;
    return 4.0 * std::abs (phase - 0.5) - 1.0;
}

// Quiet, loud, medium and loud again with ramps, after a stretch of digital
// silence: attack, release, knee and limiter all get something to do.
double envelope (int n)
{
    // Pairs of frame and gain, linearly interpolated; the gain reaches 1.4, so with the 0.6 and
    // 0.4 weights below the main signal can exceed 1.0 between frames 36100 and 44000.
    const double points[][2] = { { 0, 0 }, { 2400, 0 }, { 2401, 0.05 }, { 12000, 0.05 }, { 12480, 0.95 },
                                 { 24000, 0.95 }, { 24960, 0.2 }, { 36000, 0.2 }, { 36100, 1.4 },
                                 { 44000, 1.4 }, { 48123, 0.01 } };
    // Finds the first breakpoint after n and interpolates from the previous one. Example: n =
    // 12240 lies between 12000 (0.05) and 12480 (0.95), a fraction of 240 / 480 = 0.5, so the gain
    // is 0.5. From frame 48123 on, the gain stays at the last value, 0.01.
    for (size_t i = 1; i < std::size (points); ++i)
        if (n < points[i][0])
            return points[i - 1][1] + (points[i][1] - points[i - 1][1]) * ((n - points[i - 1][0]) / (points[i][0] - points[i - 1][0]));
    return 0.01;
}


} // namespace

Signal makeSignal()
{
    Signal s;
    // Three independent generators with fixed seeds, so every build produces the same samples.
    Noise noiseL { 0x1234567u }, noiseR { 0x89abcdefu }, noiseS { 0x0badf00du };
    for (auto& c : s.main) c.resize (numFrames);
    for (auto& c : s.side) c.resize (numFrames);

    for (int n = 0; n < numFrames; ++n)
    {
        const auto e = envelope (n);
        s.main[0][(size_t) n] = e * (0.6 * triangle (n, 436) + 0.4 * noiseL.next());
        s.main[1][(size_t) n] = e * (0.5 * triangle (n + 100, 291) + 0.3 * triangle (n, 37) + 0.2 * noiseR.next());
        // The side-chain pulses on its own schedule.
        const auto gate = ((n / 3000) % 2 == 0) ? 0.9 : 0.02;
        s.side[0][(size_t) n] = gate * triangle (n, 880);
        s.side[1][(size_t) n] = gate * (0.5 * triangle (n, 600) + 0.5 * noiseS.next());
    }
    return s;
}

//==============================================================================
const juce::StringArray parameterNames { "Enable", "Side Chain", "HP Enable", "Input", "RMS-PEAK", "WIDE",
                                         "HP", "Knee", "Ratio", "Threshold", "Attack", "Release",
                                         "Output", "Limit", "M/S Input", "Wet" };

// Index 0 is skipped when scenarios are made; the "defaults" scenario covers it without selecting
// a program.
const juce::StringArray programNames { "Default", "Kick", "Kick Hardcore", "Snare", "Percussion", "Bass", "Lead",
                                       "Pad", "Vocal", "Master Gentle", "Master Loud", "Master Extreme",
                                       "Sidechain Bass" };


// Each entry holds a name, a program index (-1 leaves the program alone) and normalised values by
// display name. The order matters: enable-off must come first, because checkPassThrough reads runs
// 0 and 1.
std::vector<Scenario> makeScenarios()
{
    std::vector<Scenario> list;
    // With Enable off, the other settings are extreme so that any leak of processing into the
    // output shows up in the pass-through check.
    list.push_back ({ "enable-off", -1, { { "Enable", 0.0f }, { "Ratio", 1.0f }, { "Threshold", 0.1f }, { "Limit", 1.0f },
                                          { "Input", 0.9f }, { "Wet", 0.7f } } });
    list.push_back ({ "defaults", -1, {} });
    for (int p = 1; p < programNames.size(); ++p)
        list.push_back ({ "program " + juce::String (p) + " " + programNames[p], p, {} });
    list.push_back ({ "hard-rms", -1, { { "Ratio", 1.0f }, { "Threshold", 0.05f }, { "Knee", 0.0f }, { "RMS-PEAK", 1.0f },
                                        { "Attack", 0.0f }, { "Release", 0.01f }, { "Output", 0.7f } } });
    list.push_back ({ "soft-blend", -1, { { "Ratio", 0.3f }, { "Threshold", 0.2f }, { "Knee", 0.6f }, { "RMS-PEAK", 0.37f },
                                          { "Attack", 0.2f }, { "Release", 0.5f }, { "Wet", 0.55f }, { "WIDE", 0.8f } } });
    list.push_back ({ "mid-side", -1, { { "M/S Input", 1.0f }, { "WIDE", 1.0f }, { "Threshold", 0.15f }, { "Ratio", 0.6f },
                                        { "Input", 0.65f } } });
    list.push_back ({ "hp-split", -1, { { "HP Enable", 1.0f }, { "HP", 0.3f }, { "Threshold", 0.1f }, { "Ratio", 0.8f },
                                        { "WIDE", 0.25f } } });
    list.push_back ({ "side-chain", -1, { { "Side Chain", 1.0f }, { "Threshold", 0.2f }, { "Ratio", 0.9f },
                                          { "Attack", 0.01f }, { "Release", 0.1f } } });
    list.push_back ({ "limiter", -1, { { "Limit", 1.0f }, { "Input", 1.0f }, { "Output", 1.0f }, { "Threshold", 0.5f } } });
    list.push_back ({ "everything", -1, { { "Side Chain", 1.0f }, { "HP Enable", 1.0f }, { "HP", 0.05f }, { "M/S Input", 1.0f },
                                          { "Limit", 1.0f }, { "RMS-PEAK", 0.5f }, { "Knee", 1.0f }, { "Wet", 0.9f },
                                          { "Input", 0.75f }, { "Threshold", 0.3f }, { "Ratio", 0.5f } } });
    return list;
}

// Matches the display name exactly; returns nullptr when none matches, which renderAt skips
// silently but checkState dereferences.
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (100) == name)
            return p;
    return nullptr;
}

namespace
{
// Display name to normalised value, as read from a fresh instance; it stays empty until
// rememberDefaults runs.
std::map<juce::String, float> rememberedDefaults;
}

void rememberDefaults (juce::AudioProcessor& freshInstance)
{
    for (auto* p : freshInstance.getParameters())
        rememberedDefaults[p->getName (100)] = p->getValue();
}

// Resets only the parameters listed in parameterNames, using the remembered value where there is
// one and the parameter's own default otherwise, so each scenario starts from the same point
// whatever ran before.
void applyDefaults (juce::AudioProcessor& instance)
{
    for (auto* p : instance.getParameters())
        if (parameterNames.contains (p->getName (100)))
        {
            const auto remembered = rememberedDefaults.find (p->getName (100));
            p->setValueNotifyingHost (remembered != rememberedDefaults.end() ? remembered->second : p->getDefaultValue());
        }
}


namespace
{
template <typename Sample>
Run renderAt (juce::AudioProcessor& instance, const Scenario& scenario, const Signal& signal)
{
    const bool isDouble = std::is_same_v<Sample, double>;
    // Releases first so that the precision change and the prepare apply to a clean engine; called
    // twice per run.
    const auto prepare = [&] {
        instance.releaseResources();
        instance.setProcessingPrecision (isDouble ? juce::AudioProcessor::doublePrecision
                                                  : juce::AudioProcessor::singlePrecision);
        // What every host does before preparing; a hosted plug-in gets it
        // from the hosting wrapper, a processor linked in only from here.
        instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
        instance.prepareToPlay (sampleRate, blockSize);
    };

    // With the layout set up by RenderScenarios this is four: main pair and side-chain pair.
    const int numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<Sample> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    prepare();
    applyDefaults (instance);
    // Selecting the program chosen last does nothing by design, so go
    // through another one: every run then really applies its program.
    if (scenario.program >= 0)
    {
        // Example: program 5 goes through 0 and then 5; program 0 goes through 1 and then 0.
        instance.setCurrentProgram (scenario.program == 0 ? 1 : 0);
        instance.setCurrentProgram (scenario.program);
    }
    // Scenario values are applied after the program, so they override what the program set.
    for (auto& [name, value] : scenario.values)
        if (auto* p = parameterNamed (instance, name))
            p->setValueNotifyingHost (value);

    // Let the settings settle before the measured run. On Linux the plug-in
    // runs its own message thread apart from the host's, so a program's
    // parameter changes reach the host asynchronously and the first block
    // after a program change can still see older values; a block of silence
    // and a fresh prepare (which clears the engine) take that out of the
    // comparison.
    buffer.clear();
    instance.processBlock (buffer, midi);
    // Gives queued messages up to 20 ms to be delivered before the second prepare clears the
    // engine.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    prepare();

    Run run;
    run.name = scenario.name + (isDouble ? " [double]" : " [float]");
    for (auto& c : run.channels)
        c.reserve (numFrames);

    // Feeds the signal in fixed blocks; the last one may be shorter. Example: 1000 frames with
    // blocks of 512 give blocks of 512 and 488.
    for (int start = 0; start < numFrames; start += blockSize)
    {
        const int n = juce::jmin (blockSize, numFrames - start);
        // avoidReallocating keeps the storage when the last block shrinks; the contents are
        // cleared and refilled right after.
        buffer.setSize (numChannels, n, false, false, true);
        buffer.clear();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Channels 0 and 1 take the main signal and every later channel takes a side-chain
            // channel in turn: channel 2 takes side 0 and channel 3 takes side 1.
            const auto& source = ch < 2 ? signal.main[ch] : signal.side[(ch - 2) % 2];
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, (Sample) source[(size_t) (start + i)]);
        }
        midi.clear();
        instance.processBlock (buffer, midi);
        // Settings are read after the first processed block, when program and parameter changes
        // have reached the processor.
        if (start == 0)
            run.settings = savedSettings (instance);
        // Only the first two output channels are kept, widened to double whatever the precision.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                run.channels[ch].push_back ((double) buffer.getSample (ch, i));
    }
    return run;
}

} // namespace

Run render (juce::AudioProcessor& instance, const Scenario& scenario, const Signal& signal, bool doublePrecision)
{
    return doublePrecision ? renderAt<double> (instance, scenario, signal) : renderAt<float> (instance, scenario, signal);
}

std::vector<Run> renderAll (juce::AudioProcessor& instance, const Signal& signal)
{
    std::vector<Run> runs;
    for (auto& scenario : makeScenarios())
    {
        // Float comes before double for each scenario, so runs alternate [float], [double].
        runs.push_back (render (instance, scenario, signal, false));
        runs.push_back (render (instance, scenario, signal, true));
    }
    return runs;
}

void checkPassThrough (const std::vector<Run>& runs, const Signal& signal)
{
    for (size_t k = 0; k < 2 && k < runs.size(); ++k)
    {
        bool same = true;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < (size_t) numFrames; ++i)
            {
                // Run 0 is float: its expected output is the input rounded to float and widened
                // again; run 1 is double and must match the input itself.
                const auto in = k == 0 ? (double) (float) signal.main[ch][i] : signal.main[ch][i];
                // Bit equality, so even a sign flip on zero or a one-ulp change fails the check.
                same = same && bitsOf (runs[k].channels[ch][i]) == bitsOf (in);
            }
        check (same, runs[k].name + " passes the input through exactly");
    }
}

namespace
{
// What the plug-in itself wrote: a VST3 host's state wraps it, a VST2
// host's is a bank around the plug-in's chunk, a processor linked in
// directly hands it over as it is.
juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock inner;
    // VST3 case: the plug-in's own state sits base64-encoded under an IComponent element.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
        {
            inner.fromBase64Encoding (component->getAllSubText());
            return inner;
        }
    // The chunk starts with the framework's binary XML magic number.
    const auto* bytes = static_cast<const char*> (hostState.getData());
    // Starts at 1, so a block whose magic sits at offset 0 falls through and is returned whole,
    // which gives the same bytes.
    for (size_t i = 1; i + 4 <= hostState.getSize(); ++i)
        if (std::memcmp (bytes + i, "VC2!", 4) == 0)
            return juce::MemoryBlock (bytes + i, hostState.getSize() - i);
    // No wrapper recognised: the block is taken to be the plug-in's state as it is.
    return hostState;
}

juce::String stateText (const juce::MemoryBlock& hostState)
{
    const auto inner = componentState (hostState);
    // Only the XML text is compared; the binary wrapping holds lengths.
    juce::String text;
    // Keeps printable ASCII and newlines and drops every other byte, including tabs and carriage
    // returns, so binary length fields never reach the text.
    for (size_t i = 0; i < inner.getSize(); ++i)
    {
        const auto c = (char) inner[i];
        if (c >= 32 && c < 127)
            text << juce::String::charToString (c);
        else if (c == '\n')
            text << "\n";
    }
    return text;
}

} // namespace

// The host's parameter cache can lag behind the plug-in (on Linux the
// plug-in reports program changes back asynchronously); the plug-in's own
// saved state shows what its processing really uses.
juce::String savedSettings (juce::AudioProcessor& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto text = stateText (state);
    // The attribute list of the settings element without the tag name or closing; it is empty when
    // the marker is missing. compare later splits it on spaces to show which values differ.
    return text.fromFirstOccurrenceOf ("<MYPLUGINSETTINGS", false, false).upToFirstOccurrenceOf ("/>", false, false).trim();
}

void checkState (juce::AudioProcessor& instance, const juce::File& outDir)
{
    // Starts from defaults so the saved document holds only these six changes on top of a known
    // state.
    applyDefaults (instance);
    const std::pair<const char*, float> saved[] = { { "Threshold", 0.25f }, { "Ratio", 0.75f }, { "M/S Input", 1.0f },
                                                    { "Knee", 0.333f }, { "Wet", 0.5f }, { "HP", 0.123f } };
    for (auto& [name, value] : saved)
        parameterNamed (instance, name)->setValueNotifyingHost (value);

    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto text = stateText (state);
    outDir.getChildFile ("state.xml").replaceWithText (text);

    check (text.contains ("<MYPLUGINSETTINGS"), "the saved state holds the plug-in's settings document");

    // Resetting and switching Enable off before restoring means a restore that does nothing shows
    // up as wrong values.
    applyDefaults (instance);
    parameterNamed (instance, "Enable")->setValueNotifyingHost (0.0f);
    instance.setStateInformation (state.getData(), (int) state.getSize());

    juce::StringArray wrong;
    for (auto& [name, value] : saved)
        if (std::abs (parameterNamed (instance, name)->getValue() - value) > 1e-6f)
            wrong.add (juce::String (name) + "=" + juce::String (parameterNamed (instance, name)->getValue()));
    // Expects Enable back at 0.5 or more, as set by the defaults before saving; it is reported as
    // 0 otherwise.
    if (parameterNamed (instance, "Enable")->getValue() < 0.5f)
        wrong.add ("Enable=0");
    check (wrong.isEmpty(), "state saved and restored" + (wrong.isEmpty() ? juce::String() : ": " + wrong.joinIntoString (", ")));
}
//==============================================================================
bool writeRuns (const juce::File& file, const std::vector<Run>& runs)
{
    // FileOutputStream writes at the end of an existing file, so the old file is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    // Layout: magic, run count, then for each run its name, settings, frame count and the samples
    // of channel 0 followed by those of channel 1, as doubles.
    out.writeInt (0x31575653); // "SVW1"
    out.writeInt ((int) runs.size());
    for (auto& r : runs)
    {
        out.writeString (r.name);
        out.writeString (r.settings);
        // The frame count is taken from channel 0; both channels are filled together, so they have
        // the same length.
        out.writeInt ((int) r.channels[0].size());
        for (auto& c : r.channels)
            for (auto v : c)
                out.writeDouble (v);
    }
    return true;
}

std::vector<Run> readRuns (const juce::File& file)
{
    std::vector<Run> runs;
    juce::FileInputStream in (file);
    // A missing file or a wrong magic number gives an empty list, which compare reports as a
    // failed read.
    if (! in.openedOk() || in.readInt() != 0x31575653)
        return runs;
    const int count = in.readInt();
    // Stops early on a truncated file; the last run read can then be padded with whatever
    // readDouble returns past the end.
    for (int k = 0; k < count && ! in.isExhausted(); ++k)
    {
        Run r;
        r.name = in.readString();
        r.settings = in.readString();
        const int frames = in.readInt();
        for (auto& c : r.channels)
        {
            c.resize ((size_t) frames);
            for (auto& v : c)
                v = in.readDouble();
        }
        runs.push_back (std::move (r));
    }
    return runs;
}

namespace
{
// Distance in representable doubles, for the report.
int64_t ulpDistance (double a, double b)
{
    // Maps bit patterns to integers ordered like the doubles: positive values keep their bits, and
    // a negative pattern i becomes INT64_MIN - i. Example: -0.0 has the bits of INT64_MIN and maps
    // to 0, the same key as +0.0, so their distance is 0.
    auto key = [] (double v) {
        auto i = (int64_t) bitsOf (v);
        return i < 0 ? INT64_MIN - i : i;
    };
    const auto d = key (a) - key (b);
    return d < 0 ? -d : d;
}

int64_t floatUlpDistance (double a, double b)
{
    auto key = [] (double v) {
        // Float runs hold floats widened to double, so the distance is counted in float steps
        // after narrowing back to float.
        const auto f = (float) v;
        int32_t i;
        std::memcpy (&i, &f, sizeof i);
        return i < 0 ? (int64_t) INT32_MIN - i : (int64_t) i;
    };
    const auto d = key (a) - key (b);
    return d < 0 ? -d : d;
}

} // namespace

int compare (const juce::File& referenceDir, const juce::File& otherDir, bool exact)
{
    // -180 dB of full scale.
    constexpr double doubleTolerance = 1e-9;
    int identicalRuns = 0;
    const auto reference = readRuns (referenceDir.getChildFile ("render.bin"));
    const auto other = readRuns (otherDir.getChildFile ("render.bin"));
    // The counts are checked, but the loop still compares the runs both files have in common.
    check (! reference.empty(), "reference output read from " + referenceDir.getFullPathName());
    check (reference.size() == other.size(), "both outputs hold " + juce::String ((int) reference.size()) + " runs");

    for (size_t k = 0; k < juce::jmin (reference.size(), other.size()); ++k)
    {
        auto& a = reference[k];
        auto& b = other[k];
        // A different name or length means the runs do not line up; samples are not compared and
        // the next pair is tried.
        if (a.name != b.name || a.channels[0].size() != b.channels[0].size())
        {
            check (false, "run " + juce::String ((int) k) + " is the same scenario: " + a.name + " / " + b.name);
            continue;
        }
        if (a.settings != b.settings)
        {
            juce::StringArray x, y, diff;
            x.addTokens (a.settings, " ", {});
            y.addTokens (b.settings, " ", {});
            // Token-wise diff of the settings strings; tokens past the shorter list are not shown.
            // The samples are still compared afterwards.
            for (int i = 0; i < juce::jmin (x.size(), y.size()); ++i)
                if (x[i] != y[i])
                    diff.add (x[i] + " vs " + y[i].fromFirstOccurrenceOf ("=", false, false));
            check (false, "same parameter values, " + a.name + ": " + diff.joinIntoString (", "));
        }

        // Both builds compile the same IEEE double arithmetic, but the C
        // library's exp, log, log10, sin and cos differ between glibc and
        // MinGW/msvcrt by an ulp or two; processing carries those rounding
        // differences along at about 1e-16 of full scale. Anything audible
        // is orders of magnitude above the tolerance.
        const bool isFloat = a.name.endsWith ("[float]");
        int64_t differing = 0, maxUlp = 0, first = -1;
        double maxAbs = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < a.channels[ch].size(); ++i)
            {
                const auto x = a.channels[ch][i], y = b.channels[ch][i];
                if (bitsOf (x) == bitsOf (y))
                    continue;
                ++differing;
                // Channel 0 is scanned in full before channel 1, so this is the first differing
                // frame of channel 0 if it has one, otherwise of channel 1.
                if (first < 0)
                    first = (int64_t) i;
                maxAbs = juce::jmax (maxAbs, std::abs (x - y));
                maxUlp = juce::jmax (maxUlp, isFloat ? floatUlpDistance (x, y) : ulpDistance (x, y));
            }

        if (differing == 0)
        {
            ++identicalRuns;
            check (true, "identical output, " + a.name);
            continue;
        }

        // Float runs may differ by one float ulp at most; double runs by 1e-9 absolute, whatever
        // their ulp distance.
        const bool withinRounding = isFloat ? (maxUlp <= 1) : (maxAbs <= doubleTolerance);
        juce::String detail;
        detail << differing << " of " << (int64_t) (2 * a.channels[0].size()) << " samples differ, first at frame " << first
               << ", max |diff| " << juce::String (maxAbs, 3, true) << " = " << maxUlp << (isFloat ? " float" : "") << " ulp";
        // With exact set, any differing sample fails, even within the tolerance.
        if (exact || ! withinRounding)
            check (false, "identical output, " + a.name + ": " + detail);
        else
            check (true, "output within C-library rounding, " + a.name + ": " + detail);
    }
    std::cout << "      " << identicalRuns << " of " << (int) reference.size() << " runs bit-identical" << std::endl;

    const auto stateA = referenceDir.getChildFile ("state.xml").loadFileAsString();
    const auto stateB = otherDir.getChildFile ("state.xml").loadFileAsString();
    // The settings document is the plug-in's own; a VST3 wrapper appends
    // data of its own after it, which only another VST3 has as well.
    const auto documentA = stateA.upToFirstOccurrenceOf ("/>", true, false);
    // Cuts each file after the first "/>", which closes the settings element, so data a VST3
    // wrapper appends is left out of this check.
    const auto documentB = stateB.upToFirstOccurrenceOf ("/>", true, false);
    check (documentA.contains ("<MYPLUGINSETTINGS") && documentA == documentB,
           "identical saved settings" + (documentA == documentB ? juce::String() : "\n" + documentA + "\n" + documentB));
    // Whole files are compared only when both carry the wrapper data, meaning both came from a
    // VST3.
    if (stateA.contains ("JUCEPrivateData") && stateB.contains ("JUCEPrivateData"))
        check (stateA == stateB, "identical saved state" + (stateA == stateB ? juce::String() : "\n" + stateA + "\n" + stateB));
    // The result includes every check made in this process, not only those in compare.
    return finish ("compare");
}
} // namespace sorvane::host::scenarios
