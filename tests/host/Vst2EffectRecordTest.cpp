// Sorvane.so as a VST2 host without the framework sees it: the entry point,
// the effect record read at the byte offsets hosts compiled against, and
// dispatcher calls by their numbers. The framework's own hosting is built on
// the same interface declarations as the plug-in, so a wrong offset or code
// would pass unnoticed there; here every number is written out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace
{
using Dispatcher = intptr_t (*) (void* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using HostCallback = Dispatcher;
using ProcessFloat = void (*) (void* effect, float** inputs, float** outputs, int32_t frames);
using ProcessDouble = void (*) (void* effect, double** inputs, double** outputs, int32_t frames);
using SetParameter = void (*) (void* effect, int32_t index, float value);
using GetParameter = float (*) (void* effect, int32_t index);
using EntryPoint = void* (*) (HostCallback);

// Chooses the 64-bit or 32-bit offset table, because pointer fields are wider on 64-bit and move
// every field after them.
constexpr bool is64 = sizeof (void*) == 8;

// Where hosts find each field of the effect record.
struct Offsets
{
    // Only the fields the tests read are listed; the gaps between the offsets are record fields
    // these tests skip.
    size_t dispatcher, setParameter, getParameter, numPrograms, numParams, numInputs, numOutputs, flags,
        initialDelay, object, uniqueID, version, processReplacing, processDoubleReplacing;
};
// For example, numPrograms comes after four pointer-sized fields: 8 + 4 × 8 = 40 on 64-bit and 4 +
// 4 × 4 = 20 on 32-bit.
constexpr Offsets offsets = is64 ? Offsets { 8, 24, 32, 40, 44, 48, 52, 56, 80, 96, 112, 116, 120, 128 }
                                 : Offsets { 4, 12, 16, 20, 24, 28, 32, 36, 48, 64, 72, 76, 80, 84 };

// Call codes, host to plug-in.
enum : int32_t
{
    // The call codes are written as plain numbers rather than taken from headers, so each must
    // match the code the plug-in answers to.
    open = 0, close = 1, setProgram = 2, getProgram = 3, getParamName = 8, setSampleRate = 10, setBlockSize = 11,
    mainsChanged = 12, editGetRect = 13, getChunk = 23, getProgramNameIndexed = 29, getPlugCategory = 35,
    setBypass = 44, getEffectName = 45, getVendorString = 47, getProductString = 48, getVendorVersion = 49, canDo = 51,
    getTailSize = 52, getVstVersion = 58, startProcess = 71, stopProcess = 72, setProcessPrecision = 77
};

// Its signature matches Dispatcher, so its address can be passed as the HostCallback the entry
// point takes.
intptr_t host (void*, int32_t opcode, int32_t, intptr_t, void*, float)
{
    return opcode == 1 ? 2400 : 0; // the host's interface version; nothing else
}

// Copies the bytes with memcpy instead of casting and dereferencing, so a field can be read at any
// offset without alignment or aliasing assumptions.
template <typename T>
T field (const void* effect, size_t offset)
{
    T value;
    std::memcpy (&value, static_cast<const char*> (effect) + offset, sizeof value);
    return value;
}

class Vst2EffectRecord : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here. RTLD_LOCAL
        // keeps the plug-in's symbols out of the global namespace.
        library = dlopen (SORVANE_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (library, nullptr) << dlerror();
        auto entry = reinterpret_cast<EntryPoint> (dlsym (library, "VSTPluginMain"));
        ASSERT_NE (entry, nullptr);
        ASSERT_NE (dlsym (library, "main"), nullptr) << "older hosts look for the entry point under this name";
        effect = entry (&host);
        ASSERT_NE (effect, nullptr);
        // The dispatcher is read from the record once and cached, and every later dispatch goes
        // through this copy.
        dispatcher = field<Dispatcher> (effect, offsets.dispatcher);
        ASSERT_NE (dispatcher, nullptr);
        // Every test starts with an opened effect. Tests that process audio also call prepare
        // first.
        dispatch (open);
    }

    void TearDown() override
    {
        // The effect is null when SetUp stopped early on a failed assertion, and then there is
        // nothing to close.
        if (effect != nullptr)
            dispatch (close);
        // Left loaded: the plug-in's framework keeps threads of its own.
    }

    // The defaults fill unused arguments with zero and null, so each call lists only what its code
    // reads.
    intptr_t dispatch (int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return dispatcher (effect, opcode, index, value, ptr, opt);
    }

    // Gives the plug-in a zeroed 256-byte buffer for its text answer. Because of the zeroes, an
    // unanswered call comes back empty.
    std::string text (int32_t opcode, int32_t index = 0)
    {
        char buffer[256] = {};
        dispatch (opcode, index, 0, buffer);
        return buffer;
    }

    // The order a host follows before processing: rate and block size, then mains on, then start.
    // The rate travels in the float argument and the block size in the value argument.
    void prepare (double rate, int block)
    {
        dispatch (setSampleRate, 0, 0, nullptr, (float) rate);
        dispatch (setBlockSize, 0, block);
        dispatch (mainsChanged, 0, 1);
        dispatch (startProcess);
    }

    void* library = nullptr;
    void* effect = nullptr;
    Dispatcher dispatcher = nullptr;
};

TEST_F (Vst2EffectRecord, FieldsAtTheirOffsets)
{
    EXPECT_EQ (field<int32_t> (effect, 0), 0x56737450) << "'VstP'";
    EXPECT_EQ (field<int32_t> (effect, offsets.numPrograms), 13);
    EXPECT_EQ (field<int32_t> (effect, offsets.numParams), 16);
    EXPECT_EQ (field<int32_t> (effect, offsets.numInputs), 4);
    EXPECT_EQ (field<int32_t> (effect, offsets.numOutputs), 2);
    // editor, replacing, program chunks, no sound in stop, double replacing; not a synth
    EXPECT_EQ (field<int32_t> (effect, offsets.flags), (1 << 0) | (1 << 4) | (1 << 5) | (1 << 9) | (1 << 12));
    EXPECT_EQ (field<int32_t> (effect, offsets.initialDelay), 0);
    // Only the object pointer's presence is checked, not what it points to.
    EXPECT_NE (field<void*> (effect, offsets.object), nullptr);
    EXPECT_EQ (field<int32_t> (effect, offsets.uniqueID), ('S' << 24) | ('r' << 16) | ('v' << 8) | 'n');
    EXPECT_EQ (field<int32_t> (effect, offsets.version), 0x020503);
    EXPECT_NE (field<void*> (effect, offsets.setParameter), nullptr);
    EXPECT_NE (field<void*> (effect, offsets.getParameter), nullptr);
    EXPECT_NE (field<void*> (effect, offsets.processReplacing), nullptr);
    EXPECT_NE (field<void*> (effect, offsets.processDoubleReplacing), nullptr);
}

TEST_F (Vst2EffectRecord, DispatcherAnswersByNumber)
{
    EXPECT_EQ (text (getEffectName), "Sorvane");
    EXPECT_EQ (text (getVendorString), "KALMO-AUDIO");
    EXPECT_EQ (text (getProductString), "Sorvane");
    EXPECT_EQ (dispatch (getVendorVersion), 0x020503);
    EXPECT_EQ (dispatch (getVstVersion), 2400);
    EXPECT_EQ (dispatch (getPlugCategory), 1) << "an effect";
    EXPECT_EQ (dispatch (getTailSize), 0);
    // canDo takes its question as a C string in ptr and answers 1 for yes.
    EXPECT_EQ (dispatch (canDo, 0, 0, const_cast<char*> ("bypass")), 1);
    EXPECT_EQ (text (getParamName, 9), "Threshold");
    EXPECT_EQ (text (getProgramNameIndexed, 12), "Sidechain Bass");

    // setProgram carries the program number in the value argument, not in the index.
    dispatch (setProgram, 0, 5);
    EXPECT_EQ (dispatch (getProgram), 5);

    void* rect = nullptr;
    // editGetRect writes a pointer to the plug-in's own rectangle into rect rather than filling a
    // struct the caller provides.
    dispatch (editGetRect, 0, 0, &rect);
    ASSERT_NE (rect, nullptr);
    // top, left, bottom, right as 16-bit integers
    EXPECT_EQ (field<int16_t> (rect, 4) - field<int16_t> (rect, 0), 410);
    EXPECT_EQ (field<int16_t> (rect, 6) - field<int16_t> (rect, 2), 1045);

    void* chunk = nullptr;
    // getChunk returns the byte count and writes a pointer to the chunk's bytes into chunk. Index
    // 0 asks for the bank chunk.
    const auto bytes = dispatch (getChunk, 0, 0, &chunk);
    ASSERT_NE (chunk, nullptr);
    EXPECT_GT (bytes, 8);
}

TEST_F (Vst2EffectRecord, ParametersThroughTheRecordsFunctions)
{
    // The parameter functions are taken straight from the record, without going through the
    // dispatcher.
    auto set = field<SetParameter> (effect, offsets.setParameter);
    auto get = field<GetParameter> (effect, offsets.getParameter);
    set (effect, 9, 0.25f);
    EXPECT_EQ (get (effect, 9), 0.25f);
    set (effect, 15, 0.5f);
    EXPECT_EQ (get (effect, 15), 0.5f);
    // Reading index 9 again after writing 15 shows that the two indices keep separate values.
    EXPECT_EQ (get (effect, 9), 0.25f);
}

TEST_F (Vst2EffectRecord, BothProcessEntriesCompressTheSameWay)
{
    constexpr int frames = 4800;
    constexpr double rate = 48000.0;
    prepare (rate, frames);
    dispatch (setProgram, 0, 11); // Master Extreme: strong reduction

    // Four inputs and two outputs, matching numInputs and numOutputs. Channels 2 and 3 keep their
    // zero-initialised samples.
    std::vector<std::vector<float>> inF (4, std::vector<float> (frames)), outF (2, std::vector<float> (frames));
    std::vector<std::vector<double>> inD (4, std::vector<double> (frames)), outD (2, std::vector<double> (frames));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            // A loud 220 Hz tone in the main pair, silence in the side-chain pair.
            const float x = 0.9f * (float) std::sin (2.0 * M_PI * 220.0 * i / rate + c);
            inF[(size_t) c][(size_t) i] = x;
            // The double input holds the same float sample widened, so both entries start from
            // identical values.
            inD[(size_t) c][(size_t) i] = x;
        }
    float* inputsF[] = { inF[0].data(), inF[1].data(), inF[2].data(), inF[3].data() };
    float* outputsF[] = { outF[0].data(), outF[1].data() };
    double* inputsD[] = { inD[0].data(), inD[1].data(), inD[2].data(), inD[3].data() };
    double* outputsD[] = { outD[0].data(), outD[1].data() };

    field<ProcessFloat> (effect, offsets.processReplacing) (effect, inputsF, outputsF, frames);

    dispatch (stopProcess);
    dispatch (mainsChanged, 0, 0);
    // The effect is stopped and switched off before double precision (value 1) is requested. The
    // precision change therefore comes while it is off, and the double pass starts from a new
    // prepare.
    dispatch (setProcessPrecision, 0, 1);
    prepare (rate, frames);
    field<ProcessDouble> (effect, offsets.processDoubleReplacing) (effect, inputsD, outputsD, frames);

    double peakIn = 0, peakF = 0, peakD = 0, largestGap = 0;
    // Only the second half of each channel is compared, from sample 2400 on, which leaves the
    // compressor the first half to settle.
    for (int c = 0; c < 2; ++c)
        for (int i = frames / 2; i < frames; ++i)
        {
            peakIn = std::max (peakIn, std::abs ((double) inF[(size_t) c][(size_t) i]));
            peakF = std::max (peakF, std::abs ((double) outF[(size_t) c][(size_t) i]));
            peakD = std::max (peakD, std::abs (outD[(size_t) c][(size_t) i]));
            largestGap = std::max (largestGap, std::abs (outD[(size_t) c][(size_t) i] - outF[(size_t) c][(size_t) i]));
        }
    // The float output must not be near silence.
    EXPECT_GT (peakF, 0.01);
    EXPECT_NE (peakF, peakIn) << "the float entry should have changed the level";
    // The same engine runs in double either way; only the float conversions differ.
    EXPECT_LT (largestGap, 1e-6);
    EXPECT_NEAR (peakD, peakF, 1e-6);
}

TEST_F (Vst2EffectRecord, HostBypassCallPassesTheMainPair)
{
    constexpr int frames = 512;
    prepare (48000.0, frames);
    dispatch (setProgram, 0, 11);
    // A value of 1 turns bypass on, and the 1 returned says the plug-in handles bypass itself.
    EXPECT_EQ (dispatch (setBypass, 0, 1), 1);

    // The outputs are prefilled with 7.0, so any sample the plug-in left unwritten would show as a
    // difference.
    std::vector<std::vector<float>> in (4, std::vector<float> (frames)), out (2, std::vector<float> (frames, 7.0f));
    for (int i = 0; i < frames; ++i)
    {
        in[0][(size_t) i] = 0.8f * (float) std::sin (0.05 * i);
        in[1][(size_t) i] = -0.5f * (float) std::cos (0.03 * i);
        // A loud constant side-chain pair, so bypass must leave the main pair alone even with the
        // side chain driven.
        in[2][(size_t) i] = in[3][(size_t) i] = 0.9f;
    }
    float* inputs[] = { in[0].data(), in[1].data(), in[2].data(), in[3].data() };
    float* outputs[] = { out[0].data(), out[1].data() };
    field<ProcessFloat> (effect, offsets.processReplacing) (effect, inputs, outputs, frames);

    // Exact vector equality: the main pair must pass through bit for bit.
    EXPECT_EQ (out[0], in[0]);
    EXPECT_EQ (out[1], in[1]);
}
} // namespace
