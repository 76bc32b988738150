/*
 * Turns command-line options into a render. parseRenderOptions fills RenderOptions, and
 * makeRenderJob reads the input (or synthesises a demo) and the side chain into a RenderJob.
 * runRender then checks and configures the processor, renders block by block, writes the files and
 * prints a level report. configure sets the bus layout, precision, rate and block size first, then
 * the program, parameter values and bypass; runRender calls it before render. Levels are reported
 * per channel as peak and RMS, and as a mean over 10 ms windows.
 */
#include "Render.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iomanip>
#include <sstream>

namespace sorvane::host
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// Only digits, '.', signs and e/E are allowed after trimming, so "inf", "nan" and "0x10" are
// refused. A result that is not finite is refused as well.
bool parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789.-+eE"))
        return false;
    result = trimmed.getDoubleValue();
    return std::isfinite (result);
}

// Silence prints as "-inf" rather than as a huge negative number; other values get two decimals,
// e.g. -6.02.
juce::String dbText (double db)
{
    if (! std::isfinite (db))
        return "-inf";
    return juce::String (db, 2);
}

// 0.5 gives 20 * log10 0.5 = -6.02. Zero or a negative value gives minus infinity, which dbText
// prints as -inf.
double toDb (double linear) { return linear > 0.0 ? 20.0 * std::log10 (linear) : -HUGE_VAL; }

/** Passes reads on to a file stream and notes when one comes back short.
    The framework's readers fill samples missing from the file with silence,
    so a header that announces more data than the file holds would otherwise
    render as if the file were complete. */
class ShortReadWatcher : public juce::InputStream
{
public:
    explicit ShortReadWatcher (std::unique_ptr<juce::InputStream> sourceToUse) : source (std::move (sourceToUse)) {}

    juce::int64 getTotalLength() override { return source->getTotalLength(); }
    bool isExhausted() override { return source->isExhausted(); }
    juce::int64 getPosition() override { return source->getPosition(); }
    bool setPosition (juce::int64 position) override { return source->setPosition (position); }

    // Any read returning fewer bytes than asked sets the flag. Nothing here clears it, so the
    // caller resets it before the part it wants to watch.
    int read (void* destination, int bytes) override
    {
        const int got = source->read (destination, bytes);
        if (got < bytes)
            sawShortRead = true;
        return got;
    }

    // Public so readAudioFile can reset it after the header and test it after the samples.
    bool sawShortRead = false;

private:
    std::unique_ptr<juce::InputStream> source;
};

/** Reads a WAV (or AIFF) file into doubles. */
bool readAudioFile (const juce::File& file, juce::AudioBuffer<double>& result, double& sampleRate, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "no such file: " + file.getFullPathName();
        return false;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto fileStream = file.createInputStream();
    if (fileStream == nullptr)
    {
        error = "cannot open " + file.getFullPathName();
        return false;
    }
    auto stream = std::make_unique<ShortReadWatcher> (std::move (fileStream));
    // Kept before ownership moves to the reader, which owns and destroys the stream from then on.
    auto* watcher = stream.get();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        error = "not an audio file this tool reads (WAV or AIFF): " + file.getFullPathName();
        return false;
    }

    // Only mono and stereo are accepted, the two main-bus layouts configure can ask for.
    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = file.getFileName() + " has " + juce::String (reader->numChannels) + " channels; the plug-in takes mono or stereo";
        return false;
    }

    // More than INT_MAX / 2 frames, about 1.07 billion, is refused, since the buffer below takes
    // an int length.
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
    {
        error = file.getFileName() + " is too long";
        return false;
    }

    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> samples ((int) reader->numChannels, length);
    // Reading the header may look past its end; only the samples count.
    watcher->sawShortRead = false;
    // Samples past what the file holds come back as silence, so only the watcher tells a short
    // file apart from a complete one.
    reader->read (&samples, 0, length, 0, true, true);
    if (watcher->sawShortRead)
    {
        error = file.getFileName() + " is truncated: its header announces " + juce::String (length)
                + " sample frames, the file holds fewer";
        return false;
    }
    // Converts the float samples to the doubles the rest of the render works in.
    result.makeCopyOf (samples);
    sampleRate = reader->sampleRate;
    return true;
}

// A 64-bit linear congruential step. The top 53 bits are returned, as many as a double's mantissa
// holds exactly.
uint64_t nextRandom (uint64_t& state)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 11;
}

// 53 bits times 2^-53 fall in [0, 1); doubled and shifted down by 1 they fall in [-1, 1).
double uniformNoise (uint64_t& state) { return (double) nextRandom (state) * 0x1.0p-53 * 2.0 - 1.0; }

/** One kick hit t seconds after its start: a falling sine with a quick decay. */
double kick (double t)
{
    // Silent outside the first 0.45 s of a beat, where the 0.12 s decay is down to about
    // exp(-3.75) = 0.024.
    if (t < 0.0 || t > 0.45)
        return 0.0;
    // The phase is the integral of a frequency that falls from 120 Hz at t = 0 towards 45 Hz with
    // a 0.03 s time constant: 45 + 75 * exp(-t / 0.03).
    const double phase = twoPi * (45.0 * t + (120.0 - 45.0) * 0.03 * (1.0 - std::exp (-t / 0.03)));
    return std::sin (phase) * std::exp (-t / 0.12);
}

/** Level of the demo over time: the first half is 12 dB quieter, so the
    compressor has a quiet passage to leave alone and a loud one to work on. */
double sectionGain (double t, double seconds) { return t < seconds * 0.5 ? 0.25 : 1.0; }
} // namespace

//==============================================================================
int RenderOptions::announcedBlockSize() const
{
    // Starts at 1, so an empty list announces 1. For sizes 256, 512 and 128 it announces 512, the
    // most any block can need.
    int largest = 1;
    for (int size : blockSizes)
        largest = juce::jmax (largest, size);
    return largest;
}

// Builds arguments that parseRenderOptions reads back to the same options. Empty text options are
// left out, and --precision and --seconds are always written. --rate is written only when it was
// given, so a file's own rate is not contradicted.
juce::StringArray RenderOptions::toArguments() const
{
    juce::StringArray args;
    auto add = [&args] (const char* option, const juce::String& value)
    {
        if (value.isNotEmpty())
            args.addArray (juce::StringArray { option, value });
    };

    add ("--in", inputFile);
    add ("--sidechain", sideChainFile);
    add ("--out", outputFile);
    add ("--raw-out", rawOutputFile);
    add ("--save-input", saveInputFile);
    add ("--program", program);
    for (auto& setting : settings)
        add ("--set", setting);
    add ("--precision", doublePrecision ? "double" : "float");
    if (bypass)
        args.add ("--bypass");
    if (sampleRateGiven)
        add ("--rate", juce::String (sampleRate));
    add ("--seconds", juce::String (demoSeconds));

    juce::StringArray sizes;
    for (int size : blockSizes)
        sizes.add (juce::String (size));
    // All block sizes go as one comma list, e.g. "256,512".
    add ("--block-sizes", sizes.joinIntoString (","));

    if (prepareAgainAfterBlocks > 0)
        add ("--prepare-again-after", juce::String (prepareAgainAfterBlocks));
    return args;
}

bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error)
{
    // Later options override earlier ones, except --set, which adds a setting each time.
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Takes the next argument and moves i past it, so the loop never reads a value as an
        // option.
        auto value = [&] (juce::String& target)
        {
            if (i + 1 >= args.size())
            {
                error = arg + " needs a value";
                return false;
            }
            target = args[++i];
            return true;
        };
        auto number = [&] (double& target, double low, double high)
        {
            juce::String text;
            if (! value (text))
                return false;
            if (! parseNumber (text, target) || target < low || target > high)
            {
                error = arg + " takes a number from " + juce::String (low) + " to " + juce::String (high) + ", not \"" + text + "\"";
                return false;
            }
            return true;
        };
        auto blockList = [&] (const juce::String& text)
        {
            // Each --block replaces the whole list rather than adding to it.
            options.blockSizes.clear();
            for (auto& part : juce::StringArray::fromTokens (text, ",", ""))
            {
                double size = 0.0;
                // Whole numbers only: "256.5" and "0" are refused.
                if (! parseNumber (part, size) || size < 1.0 || size > 65536.0 || size != std::floor (size))
                {
                    error = "block sizes are whole numbers from 1 to 65536, not \"" + part + "\"";
                    return false;
                }
                options.blockSizes.add ((int) size);
            }
            if (options.blockSizes.isEmpty())
            {
                error = "no block size given";
                return false;
            }
            return true;
        };

        juce::String text;
        double count = 0.0;

        // The mode words take nothing here, and --plugin's value is consumed and dropped. That way
        // neither becomes an input file or an unknown option.
        if (arg == "--render" || arg == "--info")
            continue;
        if (arg == "--plugin")
        {
            if (! value (text))
                return false;
            continue;
        }
        if (arg == "--in")               { if (! value (options.inputFile)) return false; }
        else if (arg == "--out")         { if (! value (options.outputFile)) return false; }
        else if (arg == "--raw-out")     { if (! value (options.rawOutputFile)) return false; }
        else if (arg == "--save-input")  { if (! value (options.saveInputFile)) return false; }
        else if (arg == "--sidechain")   { if (! value (options.sideChainFile)) return false; }
        else if (arg == "--program")     { if (! value (options.program)) return false; }
        else if (arg == "--bypass")      { options.bypass = true; }
        else if (arg == "--double")      { options.doublePrecision = true; }
        else if (arg == "--set")
        {
            if (! value (text))
                return false;
            // Only the form is checked here. Whether the ID exists and the value lies in 0..1 is
            // checked by checkSettings against the loaded processor.
            if (! text.containsChar ('='))
            {
                error = "--set takes ID=VALUE, for example --set dbThreshold=0.3";
                return false;
            }
            options.settings.add (text);
        }
        else if (arg == "--precision")
        {
            if (! value (text))
                return false;
            if (text != "float" && text != "double")
            {
                error = "--precision is float or double";
                return false;
            }
            options.doublePrecision = text == "double";
        }
        else if (arg == "--rate")
        {
            if (! number (options.sampleRate, 1000.0, 768000.0))
                return false;
            // Marks the rate as chosen. makeRenderJob then refuses a file of another rate, and
            // toArguments passes the rate on.
            options.sampleRateGiven = true;
        }
        else if (arg == "--seconds")
        {
            if (! number (options.demoSeconds, 0.001, 600.0))
                return false;
        }
        else if (arg == "--block" || arg == "--block-sizes")
        {
            if (! value (text) || ! blockList (text))
                return false;
        }
        else if (arg == "--prepare-again-after")
        {
            if (! number (count, 1.0, 1.0e9))
                return false;
            // A count of 3 means releasing and preparing again right after the third block.
            options.prepareAgainAfterBlocks = (int) count;
        }
        else if (arg.startsWith ("-"))
        {
            error = "unknown option " + arg;
            return false;
        }
        else if (options.inputFile.isEmpty())
        {
            // The first argument not starting with '-' is the input file; a second one is an
            // error.
            options.inputFile = arg;
        }
        else
        {
            error = "more than one input file: " + options.inputFile + ", " + arg;
            return false;
        }
    }
    return true;
}

//==============================================================================
juce::AudioBuffer<double> makeDemoSignal (double sampleRate, double seconds)
{
    // At least one sample; 48000 Hz for 4 s gives 192000.
    const int length = juce::jmax (1, (int) std::lround (sampleRate * seconds));
    juce::AudioBuffer<double> out (2, length);
    // A fixed seed makes the hats the same on every run.
    uint64_t noiseState = 12345;
    double previousNoise = 0.0;

    const double beat = 0.5; // 120 bpm
    for (int i = 0; i < length; ++i)
    {
        const double t = (double) i / sampleRate;
        // Time since the last beat, from 0 to 0.5 s.
        const double inBeat = std::fmod (t, beat);
        const double gain = sectionGain (t, seconds);

        const double kickPart = 0.9 * kick (inBeat);

        // Bass: a few harmonics of 55 Hz, ducking a little under the kick.
        double bass = 0.0;
        // Harmonics at 55, 110, 165 and 220 Hz, with amplitudes 1, 1/2, 1/3 and 1/4.
        for (int h = 1; h <= 4; ++h)
            bass += std::sin (twoPi * 55.0 * h * t) / (double) h;
        // The duck factor is 0.5 when the kick starts and rises back to 1 with a 0.08 s time
        // constant.
        bass *= 0.18 * (1.0 - 0.5 * std::exp (-inBeat / 0.08));

        // Hats: differentiated noise on the off-beats.
        const double noise = uniformNoise (noiseState);
        // The difference of successive noise samples tilts the noise toward high frequencies.
        const double bright = noise - previousNoise;
        previousNoise = noise;
        // Shifted by half a beat, so hatTime is 0 at t = 0.25, 0.75 and so on.
        const double hatTime = std::fmod (t + beat * 0.5, beat);
        const double hats = 0.12 * bright * std::exp (-hatTime / 0.025);

        // Pad: a chord, slightly detuned between the channels.
        const double padL = 0.05 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.18 * t) + std::sin (twoPi * 329.63 * t));
        // Each right-channel partial lies a fraction of a hertz above the left one, so the
        // channels differ.
        const double padR = 0.05 * (std::sin (twoPi * 220.6 * t) + std::sin (twoPi * 277.9 * t) + std::sin (twoPi * 330.4 * t));

        out.setSample (0, i, gain * (kickPart + bass + 0.8 * hats + padL));
        // The hats sit louder on the right (1.2) than on the left (0.8).
        out.setSample (1, i, gain * (kickPart + bass + 1.2 * hats + padR));
    }

    // The peak is taken over both channels. The floor avoids dividing by zero for a silent result.
    const double peak = juce::jmax (out.getMagnitude (0, length), 1.0e-9);
    // Scales the peak to 10^(-1/20) = 0.891.
    out.applyGain (std::pow (10.0, -1.0 / 20.0) / peak); // -1 dBFS
    return out;
}

// A kick on every beat at 0.9, without the demo's section gain or normalisation, so the key is
// equally loud throughout.
juce::AudioBuffer<double> makeDemoKick (double sampleRate, double seconds)
{
    const int length = juce::jmax (1, (int) std::lround (sampleRate * seconds));
    juce::AudioBuffer<double> out (1, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = (double) i / sampleRate;
        out.setSample (0, i, 0.9 * kick (std::fmod (t, 0.5)));
    }
    return out;
}

bool makeRenderJob (const RenderOptions& options, RenderJob& job, juce::String& error)
{
    job.options = options;

    if (options.inputFile.isNotEmpty())
    {
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (options.inputFile));
        if (! readAudioFile (file, job.input, job.sampleRate, error))
            return false;
        if (options.sampleRateGiven && options.sampleRate != job.sampleRate)
        {
            error = "--rate sets the demo signal's rate; " + file.getFileName() + " plays at "
                    + juce::String (job.sampleRate) + " Hz and is rendered at that rate";
            return false;
        }
        job.inputDescription = file.getFullPathName();
    }
    else
    {
        job.sampleRate = options.sampleRate;
        job.input = makeDemoSignal (job.sampleRate, options.demoSeconds);
        job.inputDescription = "demo signal (kick, bass, hats and pad; first half 12 dB quieter)";
    }

    // Zero channels means no side chain; render and runRender test the channel count for that.
    job.sideChain.setSize (0, 0);
    if (options.sideChainFile == "demo")
    {
        // Samples over rate gives the seconds, which makeDemoKick rounds back to the same count:
        // 192000 at 48000 Hz is 4 s, and again 192000.
        job.sideChain = makeDemoKick (job.sampleRate, (double) job.input.getNumSamples() / job.sampleRate);
    }
    else if (options.sideChainFile.isNotEmpty())
    {
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (options.sideChainFile));
        double rate = 0.0;
        juce::AudioBuffer<double> key;
        if (! readAudioFile (file, key, rate, error))
            return false;
        // Nothing is resampled, so the rates must match.
        if (rate != job.sampleRate)
        {
            error = "the side-chain file plays at " + juce::String (rate) + " Hz, the input at " + juce::String (job.sampleRate) + " Hz";
            return false;
        }
        // Cut or pad with silence to the input's length.
        job.sideChain.setSize (key.getNumChannels(), job.input.getNumSamples());
        job.sideChain.clear();
        for (int c = 0; c < key.getNumChannels(); ++c)
            job.sideChain.copyFrom (c, 0, key, c, 0, juce::jmin (key.getNumSamples(), job.input.getNumSamples()));
    }
    return true;
}

//==============================================================================
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& key)
{
    // Hosted VST3 parameters carry the identifier the framework's wrapper
    // derives from the ID text: its hash, top bit cleared.
    const auto hashed = juce::String ((uint32_t) key.hashCode() & 0x7fffffffu);

    // Three passes in order of preference. An ID match anywhere (plain, or hashed as the VST3 host
    // sees it) beats a display name, and a name beats an index. So a parameter named "3" wins over
    // index 3.
    for (auto* parameter : processor.getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            if (withId->paramID == key)
                return parameter;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == hashed)
                return parameter;
    }

    // Names are compared without regard to case, read at up to 256 characters.
    for (auto* parameter : processor.getParameters())
        if (parameter->getName (256).equalsIgnoreCase (key))
            return parameter;

    double index = 0.0;
    // An index counts only when key is a whole number in range: "2.0" takes parameter 2, while
    // "2.5" and "-1" give nothing.
    if (parseNumber (key, index) && index == std::floor (index) && index >= 0.0 && index < processor.getParameters().size())
        return processor.getParameters()[(int) index];

    return nullptr;
}

int findProgram (juce::AudioProcessor& processor, const juce::String& key)
{
    // The key is trimmed but the program names are not. A name match comes before an index, and -1
    // means neither matched.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (processor.getProgramName (i).equalsIgnoreCase (key.trim()))
            return i;

    double index = 0.0;
    if (parseNumber (key, index) && index == std::floor (index) && index >= 0.0 && index < processor.getNumPrograms())
        return (int) index;

    return -1;
}

namespace
{
void flushParameterChanges (juce::AudioProcessor& processor, bool doublePrecision)
{
    // A zero-length block with the larger channel count of the two sides, in the precision
    // configure has just set.
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::MidiBuffer midi;
    if (doublePrecision)
    {
        juce::AudioBuffer<double> empty (channels, 0);
        processor.processBlock (empty, midi);
    }
    else
    {
        juce::AudioBuffer<float> empty (channels, 0);
        processor.processBlock (empty, midi);
    }
}
} // namespace

// Tests each option against the loaded processor without changing it, so runRender can report a
// usage error before configure touches anything.
bool checkSettings (juce::AudioProcessor& processor, const RenderOptions& options, juce::String& error)
{
    if (options.program.isNotEmpty() && findProgram (processor, options.program) < 0)
    {
        juce::StringArray names;
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            names.add (juce::String (i) + " \"" + processor.getProgramName (i) + "\"");
        error = "no program \"" + options.program + "\"; the programs are: " + names.joinIntoString (", ");
        return false;
    }

    for (auto& setting : options.settings)
    {
        // The key is everything before the first '=', trimmed, and the value everything after it.
        // So "a=b=c" gives a the text "b=c", which then fails as a number.
        const auto key = setting.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto text = setting.fromFirstOccurrenceOf ("=", false, false);
        if (findParameter (processor, key) == nullptr)
        {
            error = "no parameter \"" + key + "\" (use an ID such as dbThreshold, a display name or an index; --info lists them)";
            return false;
        }
        double value = 0.0;
        if (! parseNumber (text, value) || value < 0.0 || value > 1.0)
        {
            error = "--set " + key + " takes a normalised value from 0 to 1, not \"" + text + "\"";
            return false;
        }
    }

    // configure sets the bypass parameter without testing for it, so its existence is required
    // here.
    if (options.bypass && processor.getBypassParameter() == nullptr)
    {
        error = "no host bypass here: the VST3 wrapper adds it, the processor itself has none";
        return false;
    }
    return true;
}

bool configure (juce::AudioProcessor& processor, const RenderJob& job, juce::String& error)
{
    // Settings the processor cannot take are refused before anything changes.
    if (! checkSettings (processor, job.options, error))
        return false;

    const auto& options = job.options;

    // Only the main buses are set, both to the input's channel count, so a mono file asks for
    // mono. A side-chain bus keeps its layout.
    auto layout = processor.getBusesLayout();
    const auto main = job.input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (layout.inputBuses.isEmpty() || layout.outputBuses.isEmpty())
    {
        error = "the processor has no main bus";
        return false;
    }
    layout.inputBuses.getReference (0) = main;
    layout.outputBuses.getReference (0) = main;
    // setBusesLayout is tried only when the layout actually changes.
    if (layout != processor.getBusesLayout() && ! processor.setBusesLayout (layout))
    {
        error = "the processor refuses a " + main.getDescription() + " layout";
        return false;
    }

    if (options.doublePrecision && ! processor.supportsDoublePrecisionProcessing())
    {
        error = "the processor does not take double precision";
        return false;
    }
    processor.setProcessingPrecision (options.doublePrecision ? juce::AudioProcessor::doublePrecision
                                                              : juce::AudioProcessor::singlePrecision);
    // Offline processing; the rate and the largest block size are set before prepareToPlay, which
    // gets the same values.
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (job.sampleRate, options.announcedBlockSize());
    processor.prepareToPlay (job.sampleRate, options.announcedBlockSize());

    if (options.program.isNotEmpty())
    {
        // The program exists here, since checkSettings found it.
        processor.setCurrentProgram (findProgram (processor, options.program));

        // A VST3 plug-in reports the values a program set as output parameter
        // changes of its next process call, and the framework's host hands
        // those back to the plug-in's controller. Without this empty block
        // they would arrive after, and undo, the --set values below.
        flushParameterChanges (processor, options.doublePrecision);
    }

    for (auto& setting : options.settings)
    {
        double value = 0.0;
        // checkSettings has already accepted this value and found the parameter, so neither the
        // parse result nor the pointer is tested again.
        parseNumber (setting.fromFirstOccurrenceOf ("=", false, false), value);
        findParameter (processor, setting.upToFirstOccurrenceOf ("=", false, false).trim())->setValueNotifyingHost ((float) value);
    }

    if (options.bypass)
        processor.getBypassParameter()->setValueNotifyingHost (1.0f);
    return true;
}

namespace
{
// Sample is float or double, the precision configure set. The input and output stay double and are
// converted sample by sample on the way in and out.
template <typename Sample>
juce::AudioBuffer<double> renderIn (juce::AudioProcessor& processor, const RenderJob& job, const std::function<void()>& afterBlock)
{
    const auto& options = job.options;
    const int total = job.input.getNumSamples();
    const int announced = options.announcedBlockSize();
    // Enough channels for every bus on either side.
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    // Output bus 0's channel count, but no more than the input has.
    const int mainChannels = juce::jmin (processor.getChannelCountOfBus (false, 0), job.input.getNumChannels());
    // With no second input bus the offset lies past the buffer and the count is zero, so no
    // side-chain channel is written.
    const int sideChainOffset = processor.getBusCount (true) > 1 ? processor.getChannelIndexInProcessBlockBuffer (true, 1, 0) : channels;
    const int sideChainChannels = processor.getBusCount (true) > 1 ? processor.getChannelCountOfBus (true, 1) : 0;

    juce::AudioBuffer<double> output (job.input.getNumChannels(), total);
    output.clear();
    // Allocated once at the announced size. Each block views its first n samples, so nothing is
    // allocated inside the loop.
    juce::AudioBuffer<Sample> storage (channels, announced);
    juce::MidiBuffer midi;

    int position = 0;
    for (int block = 0; position < total; ++block)
    {
        // Sizes cycle: with 256,512 and 1000 samples the blocks are 256, 512 and the remaining
        // 232.
        const int n = juce::jmin (options.blockSizes[block % options.blockSizes.size()], total - position);
        juce::AudioBuffer<Sample> buffer (storage.getArrayOfWritePointers(), channels, n);
        // Cleared so channels not filled below, including leftovers from the last block, start
        // silent.
        buffer.clear();

        for (int c = 0; c < mainChannels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, (Sample) job.input.getSample (c, position + i));

        if (job.sideChain.getNumChannels() > 0)
            for (int c = 0; c < sideChainChannels && sideChainOffset + c < channels; ++c)
            {
                // A mono key feeds every side-chain channel.
                const int source = juce::jmin (c, job.sideChain.getNumChannels() - 1);
                for (int i = 0; i < n; ++i)
                    buffer.setSample (sideChainOffset + c, i, (Sample) job.sideChain.getSample (source, position + i));
            }

        // Processes in place; the output is read back from the same buffer.
        processor.processBlock (buffer, midi);
        // Runs after each block, before that block's output is copied out.
        if (afterBlock)
            afterBlock();

        for (int c = 0; c < mainChannels; ++c)
            for (int i = 0; i < n; ++i)
                output.setSample (c, position + i, (double) buffer.getSample (c, i));

        position += n;

        // block + 1 counts the blocks done, so N = 3 prepares again right after the third.
        if (options.prepareAgainAfterBlocks > 0 && block + 1 == options.prepareAgainAfterBlocks)
        {
            // Release first: a hosted plug-in ignores a prepare with unchanged settings.
            processor.releaseResources();
            processor.setRateAndBufferSizeDetails (job.sampleRate, announced);
            processor.prepareToPlay (job.sampleRate, announced);
        }
    }
    return output;
}
} // namespace

juce::AudioBuffer<double> render (juce::AudioProcessor& processor, const RenderJob& job, const std::function<void()>& afterBlock)
{
    return job.options.doublePrecision ? renderIn<double> (processor, job, afterBlock)
                                       : renderIn<float> (processor, job, afterBlock);
}

//==============================================================================
std::vector<ChannelLevels> levelsOf (const juce::AudioBuffer<double>& buffer)
{
    // Per channel: the peak absolute sample and the RMS, both in dBFS. An empty buffer gives -inf
    // for both.
    std::vector<ChannelLevels> levels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        double peak = 0.0, sum = 0.0;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double x = buffer.getSample (c, i);
            peak = juce::jmax (peak, std::abs (x));
            sum += x * x;
        }
        const double rms = buffer.getNumSamples() > 0 ? std::sqrt (sum / buffer.getNumSamples()) : 0.0;
        levels.push_back ({ toDb (peak), toDb (rms) });
    }
    return levels;
}

LevelChange levelChange (const juce::AudioBuffer<double>& input, const juce::AudioBuffer<double>& output, double sampleRate)
{
    LevelChange result;
    // A 10 ms window: 480 samples at 48 kHz. A part window at the end is left out.
    const int window = juce::jmax (1, (int) (sampleRate / 100.0));
    const int channels = juce::jmin (input.getNumChannels(), output.getNumChannels());
    const int length = juce::jmin (input.getNumSamples(), output.getNumSamples());
    // -60 dB as power, 1e-6. Windows whose input power per sample and channel falls below it are
    // skipped, which also keeps the input power above zero for the division.
    const double quietPower = std::pow (10.0, -60.0 / 10.0);
    double sum = 0.0;

    for (int start = 0; start + window <= length; start += window)
    {
        double in = 0.0, out = 0.0;
        // Power is summed over all channels, so each ratio compares the whole window, not each
        // channel.
        for (int c = 0; c < channels; ++c)
            for (int i = start; i < start + window; ++i)
            {
                in += input.getSample (c, i) * input.getSample (c, i);
                out += output.getSample (c, i) * output.getSample (c, i);
            }

        if (in / (window * channels) < quietPower)
            continue;

        // Output power over input power in dB: half the power gives -3.01. A silent output counts
        // as -200.
        const double change = out > 0.0 ? 10.0 * std::log10 (out / in) : -200.0;
        sum += change;
        // The first counted window sets deepestDb; later ones keep the minimum.
        result.deepestDb = result.windows == 0 ? change : juce::jmin (result.deepestDb, change);
        ++result.windows;
    }

    // With no window loud enough the mean is 0 and windows stays 0, which runRender tests before
    // reporting.
    result.meanDb = result.windows > 0 ? sum / result.windows : 0.0;
    return result;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<double>& buffer, double sampleRate, juce::String& error)
{
    // Deleted first because the framework's file output stream writes after any content already in
    // the file.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    // 32-bit float samples keep levels above full scale and the single-precision result exactly.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot make a WAV writer for " + file.getFullPathName();
        return false;
    }
    // Released only once the writer exists: if creating it fails, stream still owns the file
    // stream and deletes it.
    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> samples;
    // Converts to float for the writer.
    samples.makeCopyOf (buffer);
    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
    {
        error = "writing " + file.getFullPathName() + " failed";
        return false;
    }
    return true;
}

// Writes channel after channel, every sample of channel 0 before channel 1, with no header. The
// reader must know the channel count and length.
bool writeRaw (const juce::File& file, const juce::AudioBuffer<double>& buffer, juce::String& error)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            stream.writeDouble (buffer.getSample (c, i));
    stream.flush();
    // Succeeds only if the stream reports no error after the writes and the flush.
    return ! stream.getStatus().failed();
}

// Returns 2 for a usage error, 1 when configuring or writing fails, and 0 after the report.
// Nothing goes to out unless the whole render succeeds.
int runRender (juce::AudioProcessor& processor, const RenderJob& job, std::ostream& out, std::ostream& err,
               const std::function<juce::String()>& gainReductionLine, const std::function<void()>& afterBlock)
{
    const auto& options = job.options;
    juce::String error;
    // A program or setting the processor does not have is a usage error,
    // like any other bad option.
    if (! checkSettings (processor, options, error))
    {
        err << "error: " << error << "\n";
        return 2;
    }
    // configure repeats the settings check, so a failure here comes from the layout or the
    // precision.
    if (! configure (processor, job, error))
    {
        err << "error: " << error << "\n";
        return 1;
    }

    const auto output = render (processor, job, afterBlock);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::File outputFile;
    if (options.outputFile.isNotEmpty())
        outputFile = cwd.getChildFile (options.outputFile);
    else if (options.inputFile.isNotEmpty())
    {
        const auto in = cwd.getChildFile (options.inputFile);
        // music/song.wav gives music/song-sorvane.wav.
        outputFile = in.getSiblingFile (in.getFileNameWithoutExtension() + "-sorvane.wav");
    }
    else
        outputFile = cwd.getChildFile ("demo-out.wav");

    // The writes run in order and stop at the first failure, whose message is in error. Files
    // after it are not written.
    if (! writeWav (outputFile, output, job.sampleRate, error)
        || (options.saveInputFile.isNotEmpty() && ! writeWav (cwd.getChildFile (options.saveInputFile), job.input, job.sampleRate, error))
        || (options.rawOutputFile.isNotEmpty() && ! writeRaw (cwd.getChildFile (options.rawOutputFile), output, error)))
    {
        err << "error: " << error << "\n";
        return 1;
    }

    std::ostringstream report;
    report << "input: " << job.inputDescription << ", " << job.input.getNumChannels() << " ch, "
           << job.sampleRate << " Hz, " << std::fixed << std::setprecision (3)
           << (double) job.input.getNumSamples() / job.sampleRate << " s\n";
    if (job.sideChain.getNumChannels() > 0)
        report << "side chain: " << (options.sideChainFile == "demo" ? juce::String ("the demo's kick") : options.sideChainFile) << "\n";
    if (options.program.isNotEmpty())
    {
        // The index is valid here, since checkSettings found the program.
        const int index = findProgram (processor, options.program);
        report << "program: " << index << " \"" << processor.getProgramName (index) << "\"\n";
    }
    for (auto& setting : options.settings)
    {
        auto* parameter = findParameter (processor, setting.upToFirstOccurrenceOf ("=", false, false).trim());
        report << "set: " << setting << " (" << parameter->getName (64) << ", now "
               << juce::String (parameter->getValue(), 3) << ")\n";
    }
    if (options.bypass)
        report << "bypass: on\n";

    juce::StringArray sizes;
    for (int size : options.blockSizes)
        sizes.add (juce::String (size));
    report << "precision: " << (options.doublePrecision ? "double" : "float") << ", blocks of "
           << sizes.joinIntoString (", ") << " samples\n";
    report << "output: " << outputFile.getFullPathName() << "\n";
    if (options.saveInputFile.isNotEmpty())
        report << "input copy: " << cwd.getChildFile (options.saveInputFile).getFullPathName() << "\n";

    const auto inLevels = levelsOf (job.input);
    const auto outLevels = levelsOf (output);
    const char* names[] = { "L", "R" };
    report << "levels (dBFS)      peak      RMS\n";
    auto row = [&] (const char* what, int c, const ChannelLevels& l)
    {
        // A mono input labels its single row M; stereo rows are L and R.
        const char* name = job.input.getNumChannels() == 1 ? "M" : names[c];
        report << "  " << what << " " << name << "  " << std::setw (8) << dbText (l.peakDb) << " "
               << std::setw (8) << dbText (l.rmsDb) << "\n";
    };
    for (int c = 0; c < (int) inLevels.size(); ++c)
        row ("input ", c, inLevels[(size_t) c]);
    for (int c = 0; c < (int) outLevels.size(); ++c)
        row ("output", c, outLevels[(size_t) c]);

    const auto change = levelChange (job.input, output, job.sampleRate);
    if (change.windows > 0)
        report << "level change, output against input in 10 ms windows: mean " << dbText (change.meanDb)
               << " dB, deepest " << dbText (change.deepestDb) << " dB\n";
    // The caller supplies this text, asked for once after the render.
    report << "gain reduction: " << gainReductionLine() << "\n";

    // The report goes out whole at the end, after every file has been written.
    out << report.str();
    return 0;
}

juce::String renderUsage()
{
    return "  --render [FILE.wav] [options]   render FILE (or the built-in demo signal) through the plug-in\n"
           "    --out FILE.wav           output (default: FILE-sorvane.wav next to the input, or demo-out.wav)\n"
           "    --program NAME|INDEX     factory program, e.g. \"Master Loud\" or 10\n"
           "    --set ID=VALUE           normalised parameter value 0..1, e.g. --set dbThreshold=0.3 (repeatable)\n"
           "    --precision float|double processing precision (default float)\n"
           "    --block N[,N...]         block sizes, cycled; the largest is announced (default 512)\n"
           "    --rate HZ                demo signal sample rate (default 48000)\n"
           "    --seconds S              demo signal length (default 4)\n"
           "    --sidechain FILE|demo    side-chain input (default silence; demo = the demo's kick)\n"
           "    --bypass                 switch on the host bypass\n"
           "    --save-input FILE.wav    also write the input that was rendered\n"
           "    --raw-out FILE           also write every output sample as a little-endian double\n"
           "    --prepare-again-after N  release and prepare again after N blocks\n";
}
} // namespace sorvane::host
