#pragma once

// Sorvane.vst3 driven through the VST3 interfaces themselves, without the
// framework's hosting in between: each call is made exactly when and on
// whichever thread a test says, however out of order.
#include "StereoBlock.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <string>
#include <type_traits>
#include <vector>

namespace sorvane::test
{
class RawVst3Component
{
public:
    /** Loads the built bundle's library, creates and initialises the audio
        component and switches its buses on: the stereo main input, the
        stereo side-chain input unless sideChainBus is false, and the stereo
        output. Creates its edit controller too, connects the two and reads
        the parameter list. */
    explicit RawVst3Component (bool sideChainBus = true);
    /** Stops and deactivates it, disconnects, terminates and releases it and
        its controller; the library
        stays loaded, as its framework keeps threads. */
    ~RawVst3Component();

    bool isReady() const { return processor != nullptr && problem.empty(); }
    const std::string& error() const { return problem; }

    /** setupProcessing for real-time blocks of up to maxFrames at StereoBlock's rate. */
    Steinberg::tresult setup (bool doublePrecision, int maxFrames = StereoBlock<float>::defaultFrames);
    Steinberg::tresult setActive (bool on) { return component->setActive (on); }
    Steinberg::tresult setProcessing (bool on) { return processor->setProcessing (on); }

    /** The ID of the parameter with this title, or of the first one with
        this flag (ParameterInfo::kIsBypass, kIsProgramChange); -1 if none. */
    long parameterId (const std::string& title) const;
    long parameterIdWithFlag (Steinberg::int32 flag) const;
    /** How many steps the parameter with this ID has (0: continuous). */
    int stepCount (Steinberg::Vst::ParamID id) const;

    /** One process call over the whole block, its side chain only when the
        bus is on, with these parameter changes (or none). */
    template <typename Sample>
    Steinberg::tresult process (StereoBlock<Sample>& block, Steinberg::Vst::IParameterChanges* changes = nullptr)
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
        data.numInputs = withSideChain ? 2 : 1;
        data.numOutputs = 1;
        data.inputs = inputs;
        data.outputs = outputs;
        data.inputParameterChanges = changes;
        return processor->process (data);
    }

private:
    struct Parameter
    {
        Steinberg::Vst::ParamID id;
        std::string title;
        Steinberg::int32 flags, stepCount;
    };

    template <typename Matches>
    const Parameter* findParameter (Matches matches) const;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    bool withSideChain = true;
    std::vector<Parameter> parameters;
    std::string problem;
};
} // namespace sorvane::test
