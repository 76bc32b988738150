/*
 * Checks what a loaded plug-in reports and does through the raw VST2 interface: its effect record,
 * parameter names and texts, programs, bank and program chunks, the host's bypass, and process
 * calls made while it is suspended, all run from checkVst2 in that order. The second half feeds it
 * damaged chunks. checkDamagedChunks starts this executable again with --damaged-worker, a path,
 * the first block index and a count, reads lines of the form that runDamagedChunks prints (begin,
 * ok or FAIL, restored or not-restored, end), kills a worker that stays silent too long, and
 * starts a new one after the block that hung or crashed. Everything here is compiled only when the
 * framework has VST2 hosting.
 */
#include "Vst2Checks.h"

// Only a host with VST2 hosting (the 32-bit build) has anything to check here.
#if JUCE_PLUGINHOST_VST
#include "DamagedStates.h"
#include "PluginHost.h"
#include "Scenarios.h"
#include "hostcalls/StereoBlock.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <thread>
#include <type_traits>

// Our own declarations of the interface, the ones the plug-in and the
// framework's hosting are built on: written for compiling inside a namespace.
namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace Vst2

namespace sorvane::wintest
{
using namespace sorvane::host::scenarios;
namespace damaged = sorvane::host::damaged;

namespace
{
// The instance's platform-specific data is taken as the AEffect record; checkVst2 stops if it is
// null.
Vst2::AEffect* effectOf (juce::AudioPluginInstance& instance)
{
    return static_cast<Vst2::AEffect*> (instance.getPlatformSpecificData());
}

intptr_t dispatch (Vst2::AEffect* effect, int opcode, int index = 0, intptr_t value = 0, void* ptr = nullptr)
{
    return effect->dispatcher (effect, opcode, index, value, ptr, 0.0f);
}

juce::String text (Vst2::AEffect* effect, int opcode, int index = 0)
{
    // The buffer is zeroed, so the string stays terminated even if the plug-in writes nothing.
    char buffer[256] = {};
    dispatch (effect, opcode, index, 0, buffer);
    return juce::String::fromUTF8 (buffer);
}

std::vector<float> valuesOf (Vst2::AEffect* effect)
{
    std::vector<float> values;
    for (int i = 0; i < effect->numParams; ++i)
        values.push_back (effect->getParameter (effect, i));
    return values;
}

// Three decimals per value, used only in failure messages.
juce::String joined (const std::vector<float>& values)
{
    juce::StringArray parts;
    for (auto v : values)
        parts.add (juce::String (v, 3));
    return parts.joinIntoString (" ");
}

juce::MemoryBlock chunkOf (juce::AudioPluginInstance& instance, bool programChunk)
{
    juce::MemoryBlock chunk;
    // programChunk chooses the program chunk over the bank chunk.
    juce::VSTPluginFormat::getChunkData (&instance, chunk, programChunk);
    return chunk;
}

// Loads and prepares at the shared sampleRate and blockSize; on failure it records a failed check
// and returns null, which every caller must test.
std::unique_ptr<juce::AudioPluginInstance> loadFresh (const juce::String& path)
{
    juce::String error;
    auto instance = sorvane::host::loadPlugin (path, sampleRate, blockSize, error);
    if (instance == nullptr)
        check (false, "load a fresh instance: " + error);
    else
        instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

//==============================================================================
void checkRecord (Vst2::AEffect* effect)
{
    // Packs four characters with the first in the most significant byte.
    const auto fourCC = [] (char a, char b, char c, char d) { return (a << 24) | (b << 16) | (c << 8) | d; };
    check (effect->magic == fourCC ('V', 's', 't', 'P'), "effect record magic 'VstP'");
    check (effect->numParams == 16 && effect->numPrograms == 13,
           "16 parameters and 13 programs in the record (" + juce::String (effect->numParams) + ", "
               + juce::String (effect->numPrograms) + ")");
    check (effect->numInputs == 4 && effect->numOutputs == 2,
           "4 inputs and 2 outputs (" + juce::String (effect->numInputs) + ", " + juce::String (effect->numOutputs) + ")");
    // Editor, replacing, program chunks, no sound in stop, double replacing.
    check (effect->flags == 0x1231, "flags 0x1231 (0x" + juce::String::toHexString (effect->flags) + ")");
    check (effect->uniqueID == fourCC ('S', 'r', 'v', 'n'), "unique ID 'Srvn' (0x" + juce::String::toHexString (effect->uniqueID) + ")");
    check (effect->version == 0x020503, "version 0x020503 (0x" + juce::String::toHexString (effect->version) + ")");
    check (effect->initialDelay == 0 && effect->processReplacing != nullptr && effect->processDoubleReplacing != nullptr,
           "no latency, both process entries");

    check (text (effect, Vst2::effGetEffectName) == "Sorvane" && text (effect, Vst2::effGetProductString) == "Sorvane",
           "effect and product name Sorvane (" + text (effect, Vst2::effGetEffectName) + ")");
    check (text (effect, Vst2::effGetVendorString) == "KALMO-AUDIO", "vendor KALMO-AUDIO (" + text (effect, Vst2::effGetVendorString) + ")");
    check (dispatch (effect, Vst2::effGetVendorVersion) == 0x020503 && dispatch (effect, Vst2::effGetVstVersion) == 2400,
           "vendor version 0x020503, interface version 2400");
    check (dispatch (effect, Vst2::effGetPlugCategory) == 1 && dispatch (effect, Vst2::effGetTailSize) == 0,
           "an effect, no tail");
    // effCanDo takes its query string through the pointer argument and answers 1 for yes.
    check (dispatch (effect, Vst2::effCanDo, 0, 0, const_cast<char*> ("bypass")) == 1, "can do \"bypass\"");
}

// A continuous parameter's text is its value with two decimals, a toggle's
// On or Off.
void checkParameters (Vst2::AEffect* effect)
{
    struct Row
    {
        float value;
        const char* text;
    };
    // One row per parameter index: a continuous value is shown rounded to two decimals (0.474 as
    // "0.47", 0.999 as "1.00"), and a toggle is On at 0.6 and Off at 0.4.
    const Row rows[16] = { { 1.0f, "On" },    { 0.0f, "Off" },    { 0.6f, "On" },    { 0.474f, "0.47" },
                           { 0.338f, "0.34" }, { 0.05f, "0.05" },  { 0.123f, "0.12" }, { 0.0f, "0.00" },
                           { 0.999f, "1.00" }, { 0.501f, "0.50" }, { 0.02f, "0.02" },  { 0.267f, "0.27" },
                           { 0.5f, "0.50" },   { 0.4f, "Off" },    { 1.0f, "On" },     { 1.0f, "1.00" } };

    juce::StringArray names, wrong;
    for (int i = 0; i < 16; ++i)
    {
        names.add (text (effect, Vst2::effGetParamName, i));
        // Each parameter is set before its text is read, so the text shows the row's value.
        effect->setParameter (effect, i, rows[i].value);
        const auto shown = text (effect, Vst2::effGetParamDisplay, i);
        if (shown != rows[i].text)
            wrong.add (juce::String (i) + " " + names[i] + " at " + juce::String (rows[i].value, 3) + ": \"" + shown
                       + "\", not \"" + rows[i].text + "\"");
    }
    // parameterNames gives the expected names in host order.
    check (names == parameterNames, "16 parameter names by index: " + names.joinIntoString (", "));
    check (wrong.isEmpty(), "parameter texts, two decimals or On/Off" + (wrong.isEmpty() ? juce::String() : ": " + wrong.joinIntoString ("; ")));
}

void checkPrograms (Vst2::AEffect* effect)
{
    juce::StringArray indexed, selected, wrong;
    for (int i = 0; i < 13; ++i)
        indexed.add (text (effect, Vst2::effGetProgramNameIndexed, i));
    check (indexed == programNames, "13 program names by index: " + indexed.joinIntoString (", "));

    // Selecting the program chosen last does nothing, so start elsewhere.
    for (int i : { 3, 0, 12, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11 })
    {
        dispatch (effect, Vst2::effSetProgram, 0, i);
        // A program must read back both by its index and by its name.
        if (dispatch (effect, Vst2::effGetProgram) != i || text (effect, Vst2::effGetProgramName) != programNames[i])
            wrong.add (juce::String (i) + " reads back as " + juce::String ((int) dispatch (effect, Vst2::effGetProgram))
                       + " \"" + text (effect, Vst2::effGetProgramName) + "\"");
        // Only the side-chain program switches the side-chain on.
        if ((effect->getParameter (effect, 1) >= 0.5f) != (i == 12))
            wrong.add (juce::String (i) + ": Side Chain " + juce::String (effect->getParameter (effect, 1)));
    }
    check (wrong.isEmpty(), "the program calls select all 13" + (wrong.isEmpty() ? juce::String() : ": " + wrong.joinIntoString ("; ")));
}

void checkChunks (juce::AudioPluginInstance& instance, const juce::String& path)
{
    auto* effect = effectOf (instance);
    // Program 7 is selected first, then six parameters are changed on top of it, toggles 0, 13 and
    // 14 among them, and the chunks are expected to carry those values.
    dispatch (effect, Vst2::effSetProgram, 0, 7);
    for (auto [index, value] : { std::pair<int, float> { 7, 0.35f }, { 4, 0.777f }, { 13, 1.0f }, { 14, 1.0f }, { 0, 0.0f }, { 15, 0.25f } })
        effect->setParameter (effect, index, value);
    const auto expected = valuesOf (effect);

    const auto bank = chunkOf (instance, false);
    const auto program = chunkOf (instance, true);
    const auto document = juce::AudioProcessor::getXmlFromBinary (bank.getData(), (int) bank.getSize());
    // Both chunks must hold the same settings document with 16 attributes; bank == program shows
    // that the two calls write identical bytes.
    check (document != nullptr && document->hasTagName ("MYPLUGINSETTINGS") && document->getNumAttributes() == 16 && bank == program,
           "bank and program chunks: the same settings document of 16 values (" + juce::String ((int) bank.getSize()) + " bytes)");

    for (bool programChunk : { false, true })
    {
        auto fresh = loadFresh (path);
        if (fresh == nullptr)
            return;
        const auto& chunk = programChunk ? program : bank;
        // Each chunk kind goes into its own fresh instance, which must then report the same values
        // and save exactly the original bank chunk.
        const bool taken = juce::VSTPluginFormat::setChunkData (fresh.get(), chunk.getData(), (int) chunk.getSize(), programChunk);
        const auto restored = valuesOf (effectOf (*fresh));
        check (taken && restored == expected && chunkOf (*fresh, false) == bank,
               juce::String (programChunk ? "program" : "bank") + " chunk restored into a fresh instance"
                   + (restored == expected ? juce::String() : ": " + joined (restored) + " instead of " + joined (expected)));
    }
}

template <typename Sample>
bool mainInputPassesUnchanged (juce::AudioPluginInstance& instance, bool bypassed)
{
    const bool isDouble = std::is_same_v<Sample, double>;
    // The instance is released and prepared again, so the processing precision is set before
    // prepareToPlay.
    instance.releaseResources();
    instance.setProcessingPrecision (isDouble ? juce::AudioProcessor::doublePrecision : juce::AudioProcessor::singlePrecision);
    instance.prepareToPlay (sampleRate, blockSize);
    instance.getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

    const auto signal = makeSignal();
    const int channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<Sample> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    bool same = true;
    // Eight blocks are taken from frame 12000 on; only output channels 0 and 1 are compared,
    // exactly, against the main input cast to Sample.
    for (int start = 12000; start < 12000 + 8 * blockSize; start += blockSize)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, (Sample) (ch < 2 ? signal.main[ch] : signal.side[ch % 2])[(size_t) (start + i)]);
        instance.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                same = same && buffer.getSample (ch, i) == (Sample) signal.main[ch][(size_t) (start + i)];
    }
    return same;
}

void checkBypass (juce::AudioPluginInstance& instance)
{
    if (instance.getBypassParameter() == nullptr)
    {
        check (false, "the host's bypass");
        return;
    }
    // Switched on, nothing passes unchanged.
    auto* effect = effectOf (instance);
    // The strong-reduction program and parameter 0 on make the unbypassed output differ, which the
    // first check confirms; without that difference the bypass checks could not fail.
    dispatch (effect, Vst2::effSetProgram, 0, sorvane::test::strongReductionProgram);
    effect->setParameter (effect, 0, 1.0f);
    check (! mainInputPassesUnchanged<float> (instance, false), "without bypass the program changes the signal");
    check (mainInputPassesUnchanged<float> (instance, true), "the host's set-bypass passes the main input unchanged, float");
    check (mainInputPassesUnchanged<double> (instance, true), "the host's set-bypass passes the main input unchanged, double");
    // Bypass is switched off again, since the instance is used afterwards.
    instance.getBypassParameter()->setValueNotifyingHost (0.0f);
}

// A host that processes while it has the plug-in switched off: silence and
// nothing else, then the same audio as before once it is switched on again.
template <typename Sample>
void checkSuspendedProcessCalls (const juce::String& path)
{
    constexpr bool isDouble = std::is_same_v<Sample, double>;
    const juce::String precision = isDouble ? "double" : "float";
    auto instance = loadFresh (path);
    if (instance == nullptr)
        return;
    // loadFresh has prepared the instance; it is released again so that the raw dispatcher calls
    // below set it up and resume it.
    instance->releaseResources();

    auto* effect = effectOf (*instance);
    // The outputs are set to 0.25 before every call, so a call that writes nothing shows as
    // non-silent output instead of passing as silence; the lambda returns block.out by value, a
    // copy kept for the comparison.
    const auto process = [effect] (sorvane::test::StereoBlock<Sample>& block) {
        block.fillOutputs (Sample (0.25));
        if constexpr (isDouble)
            effect->processDoubleReplacing (effect, block.inputs, block.outputs, block.frames);
        else
            effect->processReplacing (effect, block.inputs, block.outputs, block.frames);
        return block.out;
    };

    // Precision, sample rate, block size and program are all set while the effect is suspended,
    // before effMainsChanged with 1 resumes it.
    dispatch (effect, Vst2::effSetProcessPrecision, 0, isDouble ? Vst2::kVstProcessPrecision64 : Vst2::kVstProcessPrecision32);
    effect->dispatcher (effect, Vst2::effSetSampleRate, 0, 0, nullptr, (float) sorvane::test::StereoBlock<Sample>::sampleRate);
    dispatch (effect, Vst2::effSetBlockSize, 0, sorvane::test::StereoBlock<Sample>::defaultFrames);
    dispatch (effect, Vst2::effSetProgram, 0, sorvane::test::strongReductionProgram);

    sorvane::test::StereoBlock<Sample> block;
    dispatch (effect, Vst2::effMainsChanged, 0, 1);
    const auto first = process (block);
    const bool audible = ! block.outputIsSilent() && block.outputIsSane();

    // effMainsChanged with 0 suspends; two process calls follow, and both must leave silent
    // outputs.
    dispatch (effect, Vst2::effMainsChanged, 0, 0);
    process (block);
    const bool silent = block.outputIsSilent();
    process (block);
    const bool stillSilent = block.outputIsSilent();

    dispatch (effect, Vst2::effMainsChanged, 0, 1);
    // The same input block goes in after the resume, so equal output means the effect starts again
    // as it did on its first resume.
    const bool same = process (block) == first;

    check (audible && silent && stillSilent && same,
           "process calls while suspended, " + precision + ": audio, then silence (" + juce::String (silent && stillSilent ? "yes" : "no")
               + "), then the same audio after the next resume (" + juce::String (same ? "yes" : "no") + ")");
}
} // namespace

// Runs on the instance it is given; checkChunks and checkBypass each select their own program
// first, and the suspended-process checks load fresh instances of their own.
void checkVst2 (juce::AudioPluginInstance& instance, const juce::String& path)
{
    auto* effect = effectOf (instance);
    check (effect != nullptr, "the hosting hands out the effect record");
    if (effect == nullptr)
        return;
    checkRecord (effect);
    checkParameters (effect);
    checkPrograms (effect);
    checkChunks (instance, path);
    checkBypass (instance);
    checkSuspendedProcessCalls<float> (path);
    checkSuspendedProcessCalls<double> (path);
}

//==============================================================================
namespace
{
/** The chunk the plug-in would write for this document text. */
damaged::Bytes chunkWithDocument (const std::string& text)
{
    // Builds the same layout as the plug-in's chunk: magic, length, text and a terminating zero,
    // with the length written by MemoryOutputStream::writeInt, which stores it least significant
    // byte first.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    // Flushes the stream so that the block holds every byte before it is read.
    out.flush();
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

// Every block, in an order that is the same in every process: the named
// ones, the saved documents that froze the host, then seeded ones: random
// blocks (half derived from the chunk alone, half from it with the VST3
// wrapper's trailer, which a VST2 plug-in must take as trailing junk) and as
// many documents with bytes inserted into their attribute values.
std::vector<damaged::NamedBlock> allBlocks (const juce::MemoryBlock& chunk, int randomCount)
{
    // The chunk must hold at least 9 bytes; the document is the text between the 8-byte header and
    // the final zero.
    const auto* bytes = static_cast<const uint8_t*> (chunk.getData());
    const damaged::Bytes plain (bytes, bytes + chunk.getSize());
    const auto trailed = damaged::withTrailer (plain, {}, 0);
    const auto document = juce::String::fromUTF8 ((const char*) chunk.getData() + 8, (int) chunk.getSize() - 9).toStdString();

    auto blocks = damaged::namedBlocks (trailed);
    for (auto& named : damaged::namedDocuments (document))
        blocks.push_back ({ named.name, chunkWithDocument (named.document) });

    // Fixed seeds give every process the same list, so a worker started again after a crash finds
    // block k at index k.
    damaged::Rng random (20261212), insertions (18);
    for (int i = 0; i < randomCount; ++i)
        blocks.push_back ({ "random " + std::to_string (i), damaged::randomBlock (random, i % 2 == 0 ? plain : trailed) });
    for (int i = 0; i < randomCount; ++i)
        blocks.push_back ({ "random inserted " + std::to_string (i), chunkWithDocument (damaged::withInsertions (insertions, document)) });
    return blocks;
}

/** Empty when the block left the plug-in sound; what is wrong otherwise. */
juce::String tryBlock (juce::AudioPluginInstance& instance, const damaged::Bytes& block)
{
    auto* effect = effectOf (instance);
    // The block is taken as a bank chunk and then as a program chunk on the same instance, which
    // is never reloaded, so whatever one block leaves behind carries over into the next.
    for (bool programChunk : { false, true })
    {
        juce::VSTPluginFormat::setChunkData (&instance, block.data(), (int) block.size(), programChunk);
        const auto values = valuesOf (effect);
        for (size_t i = 0; i < values.size(); ++i)
            if (! (values[i] >= 0.0f && values[i] <= 1.0f))
                return juce::String (programChunk ? "program" : "bank") + " chunk: parameter " + juce::String ((int) i) + " = " + juce::String (values[i]);

        const auto chunk = chunkOf (instance, false);
        const auto document = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
        if (document == nullptr)
            return "no settings document saved afterwards";
        for (auto* name : damaged::attributeNames)
        {
            // The default of -1.0 makes a missing attribute fail as out of range.
            const auto v = document->getDoubleAttribute (name, -1.0);
            if (! (v >= 0.0 && v <= 1.0))
                return juce::String (programChunk ? "program" : "bank") + " chunk: saved " + name + " = " + juce::String (v);
        }
    }
    return {};
}
} // namespace

// The worker: starting at index first, it prints "begin k name" before each block and "ok k" or
// "FAIL k problem" after it, then "restored" or "not-restored" and "end N"; it returns 1 only when
// the instance cannot be loaded.
int runDamagedChunks (const juce::String& path, int first, int randomCount)
{
    auto instance = loadFresh (path);
    if (instance == nullptr)
        return 1;
    const auto pristine = chunkOf (*instance, false);
    const auto blocks = allBlocks (pristine, randomCount);

    for (size_t k = (size_t) first; k < blocks.size(); ++k)
    {
        // std::endl flushes, so the parent sees the begin line even if the block then crashes or
        // hangs the worker.
        std::cout << "begin " << k << " " << blocks[k].name << std::endl;
        const auto problem = tryBlock (*instance, blocks[k].block);
        std::cout << (problem.isEmpty() ? "ok " : "FAIL ") << k << " " << problem << std::endl;
    }
    // Still saves and restores exactly afterwards.
    juce::VSTPluginFormat::setChunkData (instance.get(), pristine.getData(), (int) pristine.getSize(), false);
    std::cout << (chunkOf (*instance, false) == pristine ? "restored" : "not-restored") << std::endl;
    std::cout << "end " << blocks.size() << std::endl;
    return 0;
}

void checkDamagedChunks (const juce::String& path, int randomCount, int secondsPerBlock)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // next is the first block for the next worker; total stays -1 until a worker's end line gives
    // the number of blocks.
    int next = 0, total = -1, named = 0, randomOk = 0, randomFailed = 0, hangs = 0, crashes = 0;
    bool restored = false;
    // How close the slowest block that returned came to the time limit.
    juce::uint32 slowestMs = 0;
    juce::String slowest;

    // A new worker is started until every block has been answered, hung or crashed.
    while (total < 0 || next < total)
    {
        juce::ChildProcess child;
        if (! child.start (juce::StringArray { self, "--damaged-worker", path, juce::String (next), juce::String (randomCount) },
                           juce::ChildProcess::wantStdOut))
        {
            check (false, "start the damaged-chunk worker");
            return;
        }

        // The worker's lines, read on a thread of their own: reading blocks.
        std::mutex lock;
        juce::StringArray lines;
        juce::String partial;
        std::atomic<bool> finished { false };
        // readProcessOutput blocks, so bytes are read one at a time on this thread and split into
        // lines at '\n' with any '\r' trimmed; finished is set once the output ends, when the
        // worker exits or is killed.
        std::thread reader ([&] {
            char c;
            while (child.readProcessOutput (&c, 1) == 1)
            {
                std::lock_guard<std::mutex> guard (lock);
                if (c == '\n')
                    lines.add (partial.trimCharactersAtEnd ("\r")), partial.clear();
                else
                    partial += juce::String::charToString ((juce::juce_wchar) (uint8_t) c);
            }
            finished = true;
        });

        size_t seen = 0;
        juce::String current; // "K name" of the block in progress
        auto lastProgress = juce::Time::getMillisecondCounter(), blockStart = lastProgress;
        bool hung = false;
        for (;;)
        {
            juce::StringArray fresh;
            {
                std::lock_guard<std::mutex> guard (lock);
                // New lines are copied while the lock is held and handled after it is released.
                for (; seen < (size_t) lines.size(); ++seen)
                    fresh.add (lines[(int) seen]);
            }
            for (auto& line : fresh)
            {
                // Any line counts as progress and restarts the hang timer.
                lastProgress = juce::Time::getMillisecondCounter();
                if (line.startsWith ("begin "))
                    blockStart = lastProgress;
                if (line.startsWith ("begin "))
                    current = line.fromFirstOccurrenceOf ("begin ", false, false);
                else if (line.startsWith ("ok ") || line.startsWith ("FAIL "))
                {
                    const auto name = current.fromFirstOccurrenceOf (" ", false, false);
                    if (lastProgress - blockStart >= slowestMs)
                        slowestMs = lastProgress - blockStart, slowest = name;
                    const bool ok = line.startsWith ("ok ");
                    if (name.startsWith ("random "))
                    {
                        // Seeded random blocks are tallied and reported in the summary, each
                        // failure also as its own check; named blocks get a check each, pass or
                        // fail.
                        ++(ok ? randomOk : randomFailed);
                        if (! ok)
                            check (false, "damaged chunk " + name + ": " + line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false));
                    }
                    else
                    {
                        ++named;
                        check (ok, "damaged chunk " + name + (ok ? ": bank and program calls, values in 0..1"
                                                                  : ": " + line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false)));
                    }
                    // next becomes the finished block's index plus one, so a worker started after
                    // a crash resumes right after it.
                    next = current.getIntValue() + 1;
                    current.clear();
                }
                else if (line == "restored" || line == "not-restored")
                    restored = line == "restored";
                else if (line.startsWith ("end "))
                    total = line.fromFirstOccurrenceOf ("end ", false, false).getIntValue();
            }
            if (finished)
                break;
            // A block that has begun but has had no line for secondsPerBlock seconds counts as a
            // hang; killing the worker ends its output, which lets the reader thread finish.
            if (current.isNotEmpty() && juce::Time::getMillisecondCounter() - lastProgress > (juce::uint32) secondsPerBlock * 1000)
            {
                hung = true;
                child.kill();
                break;
            }
            juce::Thread::sleep (20);
        }
        reader.join();

        // A block still in progress here was cut off by a crash or by the kill; it is counted as
        // one or the other and skipped, so "begin 57 random 3" with no answer makes next 58.
        if (current.isNotEmpty())
        {
            const auto name = current.fromFirstOccurrenceOf (" ", false, false);
            ++(hung ? hangs : crashes);
            check (false, "damaged chunk " + name + ": " + (hung ? "hangs (no answer within " + juce::String (secondsPerBlock) + " s)"
                                                                : "the plug-in crashed (exit code " + juce::String (child.getExitCode()) + ")"));
            if (name.startsWith ("random "))
                ++randomFailed;
            next = current.getIntValue() + 1;
        }
        else if (total < 0)
        {
            // With no block in progress and no end line seen, the worker did no block at all, and
            // starting another would loop forever.
            check (false, "the damaged-chunk worker stopped before its first block");
            return;
        }
    }

    check (randomFailed == 0, juce::String (randomOk) + " of " + juce::String (randomOk + randomFailed)
                                  + " seeded random chunks taken with values in 0..1");
    // The restored flag comes from the last worker's final line.
    check (restored, "after every damaged chunk the saved chunk still restores exactly");
    std::cout << "      damaged chunks: " << total << " blocks, " << named << " named, " << hangs << " hangs, " << crashes
              << " crashes; the slowest took " << slowestMs << " ms (" << slowest << ")" << std::endl;
}
} // namespace sorvane::wintest
#endif
