/*
 * Loads the built VST2 binary, gets an effect from its VSTPluginMain entry and opens it. When
 * loading or creating fails, a message is kept in problem, so callers check isOpen and error
 * before use. dispatch, setRateAndBlockSize and both process overloads call straight through the
 * effect record's function pointers. The destructor closes an opened effect but leaves the library
 * loaded.
 */
#include "RawVst2Effect.h"

#include <dlfcn.h>

namespace sorvane::test
{
namespace
{
// Same shape as audioMasterCallback, so its address can be handed to the entry point.
Vst2::VstIntPtr VSTCALLBACK host (Vst2::AEffect*, Vst2::VstInt32 opcode, Vst2::VstInt32, Vst2::VstIntPtr, void*, float)
{
    // The host's interface version; no time info, a real-time process level.
    return opcode == Vst2::audioMasterVersion ? 2400 : 0;
}
} // namespace

RawVst2Effect::RawVst2Effect()
{
    auto* library = dlopen (SORVANE_VST2_PATH, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        problem = dlerror();
        return;
    }
    using Entry = Vst2::AEffect* (*) (Vst2::audioMasterCallback);
    auto entry = reinterpret_cast<Entry> (dlsym (library, "VSTPluginMain"));
    // The effect is assigned inside the condition, so it stays null on either failure and the
    // destructor then skips effClose.
    if (entry == nullptr || (effect = entry (&host)) == nullptr)
    {
        problem = "VSTPluginMain gave no effect";
        return;
    }
    dispatch (Vst2::effOpen);
}

RawVst2Effect::~RawVst2Effect()
{
    if (effect != nullptr)
        dispatch (Vst2::effClose);
}

// The effect is not checked here, so callers must make sure isOpen is true first.
intptr_t RawVst2Effect::dispatch (int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt)
{
    return effect->dispatcher (effect, opcode, index, value, ptr, opt);
}

void RawVst2Effect::setRateAndBlockSize (double sampleRate, int blockSize)
{
    // The rate goes in the float argument and the block size in the value argument.
    dispatch (Vst2::effSetSampleRate, 0, 0, nullptr, (float) sampleRate);
    dispatch (Vst2::effSetBlockSize, 0, blockSize);
}

void RawVst2Effect::process (float** inputs, float** outputs, int frames)
{
    effect->processReplacing (effect, inputs, outputs, frames);
}

void RawVst2Effect::process (double** inputs, double** outputs, int frames)
{
    effect->processDoubleReplacing (effect, inputs, outputs, frames);
}
} // namespace sorvane::test
