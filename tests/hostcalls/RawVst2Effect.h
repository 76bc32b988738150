#pragma once

// Sorvane.so driven the way a VST2 host without the framework drives it: the
// entry point, dispatcher calls and the two process entries, each made
// exactly when and on whichever thread a test says, however out of order.
#include <cstdint>
#include <string>

// Our own declarations of the interface, the ones the plug-in is built on:
// written for compiling inside a namespace.
namespace Vst2
{
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>
} // namespace Vst2

namespace sorvane::test
{
class RawVst2Effect
{
public:
    /** Loads the built Sorvane.so, creates an effect and opens it. */
    RawVst2Effect();
    /** Closes the effect; the library stays loaded, as its framework keeps threads. */
    ~RawVst2Effect();

    bool isOpen() const { return effect != nullptr; }
    const std::string& error() const { return problem; }

    intptr_t dispatch (int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);

    void setRateAndBlockSize (double sampleRate, int blockSize);
    void setMains (bool on) { dispatch (Vst2::effMainsChanged, 0, on ? 1 : 0); }

    void process (float** inputs, float** outputs, int frames);
    void process (double** inputs, double** outputs, int frames);

private:
    Vst2::AEffect* effect = nullptr;
    std::string problem;
};
} // namespace sorvane::test
