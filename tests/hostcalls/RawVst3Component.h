#pragma once

// Sorvane.vst3 driven through the VST3 interfaces themselves, without the
// framework's hosting in between: each call is made exactly when and on
// whichever thread a test says, however out of order.
#include "StereoBlock.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <string>
#include <type_traits>

namespace sorvane::test
{
class RawVst3Component
{
public:
    /** Loads the built bundle's library, creates and initialises the audio
        component and switches its buses on: two stereo inputs
        (main and side chain) and a stereo output. */
    RawVst3Component();
    /** Stops and deactivates it, terminates and releases it; the library
        stays loaded, as its framework keeps threads. */
    ~RawVst3Component();

    bool isReady() const { return processor != nullptr; }
    const std::string& error() const { return problem; }

    /** setupProcessing for real-time blocks of up to StereoBlock's frames at its rate. */
    Steinberg::tresult setup (bool doublePrecision);
    Steinberg::tresult setActive (bool on) { return component->setActive (on); }
    Steinberg::tresult setProcessing (bool on) { return processor->setProcessing (on); }

    template <typename Sample>
    Steinberg::tresult process (StereoBlock<Sample>& block)
    {
        using namespace Steinberg::Vst;
        AudioBusBuffers inputs[2] {}, outputs[1] {};
        const auto connect = [] (AudioBusBuffers& bus, Sample** channels) {
            bus.numChannels = 2;
            if constexpr (std::is_same_v<Sample, double>)
                bus.channelBuffers64 = channels;
            else
                bus.channelBuffers32 = channels;
        };
        connect (inputs[0], block.inputs);
        connect (inputs[1], block.inputs + 2);
        connect (outputs[0], block.outputs);

        ProcessData data;
        data.processMode = kRealtime;
        data.symbolicSampleSize = std::is_same_v<Sample, double> ? kSample64 : kSample32;
        data.numSamples = block.frames;
        data.numInputs = 2;
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = outputs;
        return processor->process (data);
    }

private:
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    std::string problem;
};
} // namespace sorvane::test
