/*
 * Loads the plug-in library directly, takes the first audio-effect class from its factory,
 * initialises it, switches on its buses and gets its audio processor. It then creates the edit
 * controller, connects it to the component, and copies each parameter's id, title, flags and step
 * count into a list. Any failure ends construction early and leaves a message in problem. The
 * destructor releases whichever interfaces were obtained. The parameter lookups search only the
 * copied list.
 */
#include "RawVst3Component.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace sorvane::test
{
using namespace Steinberg;

namespace
{
// Copies UTF-16 units up to the terminator or 128 units, turning each non-ASCII unit into '?', so
// a title with an accented letter keeps its length but gets a '?' there.
std::string ascii (const Vst::String128 text)
{
    std::string result;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        result += text[i] < 128 ? (char) text[i] : '?';
    return result;
}
} // namespace

RawVst3Component::RawVst3Component (bool sideChainBus) : withSideChain (sideChainBus)
{
    // The handle is never closed, so the library outlives every component made from it.
    auto* library = dlopen (SORVANE_VST3_PATH "/Contents/x86_64-linux/Sorvane.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        problem = dlerror();
        return;
    }
    // A Linux host calls the module's entry before anything else.
    using ModuleEntry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*)();
    auto entry = reinterpret_cast<ModuleEntry> (dlsym (library, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
    // Short-circuiting means the entry runs only when both symbols were found.
    if (entry == nullptr || getFactory == nullptr || ! entry (library))
    {
        problem = "no ModuleEntry or GetPluginFactory, or the entry failed";
        return;
    }
    auto* factory = getFactory();
    if (factory == nullptr)
    {
        problem = "no factory";
        return;
    }

    // The loop ends at the first class whose category matches and whose instance is created; a
    // failed createInstance leaves component null and the search goes on.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, reinterpret_cast<FIDString> (Vst::IComponent_iid), reinterpret_cast<void**> (&component));
    }
    if (component == nullptr)
    {
        // The factory is used only inside the constructor, so each exit path releases it.
        factory->release();
        problem = "the factory made no audio component";
        return;
    }

    void* audio = nullptr;
    // Bus 1 is switched on or off by the flag; process passes one or two inputs by withSideChain,
    // so the two must agree.
    if (component->initialize (nullptr) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kInput, 1, sideChainBus) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk
        || component->queryInterface (Vst::IAudioProcessor_iid, &audio) != kResultOk)
    {
        factory->release();
        problem = "initialize, a bus or IAudioProcessor failed";
        return;
    }
    processor = static_cast<Vst::IAudioProcessor*> (audio);

    // The edit controller, connected to the component as a host connects
    // them, for as long as the component lives: the framework's controller
    // stays a listener of the component's parameters.
    TUID controllerId {};
    if (component->getControllerClassId (controllerId) == kResultOk)
        factory->createInstance (controllerId, reinterpret_cast<FIDString> (Vst::IEditController_iid), reinterpret_cast<void**> (&controller));
    // Released before the controller checks, so the failure branch below must not release it
    // again.
    factory->release();
    if (controller == nullptr || controller->initialize (nullptr) != kResultOk
        || component->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&componentPoint)) != kResultOk
        || controller->queryInterface (Vst::IConnectionPoint_iid, reinterpret_cast<void**> (&controllerPoint)) != kResultOk
        || controllerPoint->connect (componentPoint) != kResultOk)
    {
        // The processor is already set here, so isReady relies on problem being non-empty to
        // report this failure.
        problem = "no edit controller, or it does not connect";
        return;
    }
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk)
            parameters.push_back ({ info.id, ascii (info.title), info.flags, info.stepCount });
    }
}

RawVst3Component::~RawVst3Component()
{
    if (processor != nullptr)
    {
        // Processing stops before deactivation, the points disconnect before release, and the
        // controller terminates before the component.
        processor->setProcessing (false);
        component->setActive (false);
        processor->release();
    }
    if (controllerPoint != nullptr)
    {
        controllerPoint->disconnect (componentPoint);
        controllerPoint->release();
    }
    if (componentPoint != nullptr)
        componentPoint->release();
    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

tresult RawVst3Component::setup (bool doublePrecision, int maxFrames)
{
    // For example, setup (true, 512) announces real-time 64-bit blocks of up to 512 frames at
    // 48000 Hz.
    Vst::ProcessSetup setup { Vst::kRealtime, doublePrecision ? Vst::kSample64 : Vst::kSample32,
                              maxFrames, StereoBlock<float>::sampleRate };
    return processor->setupProcessing (setup);
}

template <typename Matches>
const RawVst3Component::Parameter* RawVst3Component::findParameter (Matches matches) const
{
    const auto found = std::find_if (parameters.begin(), parameters.end(), matches);
    // The first match in the list wins, and nullptr means none matched.
    return found != parameters.end() ? &*found : nullptr;
}

long RawVst3Component::parameterId (const std::string& title) const
{
    const auto* parameter = findParameter ([&] (const Parameter& p) { return p.title == title; });
    // An unsigned 32-bit ParamID always fits in long, so -1 cannot clash with a real id.
    return parameter != nullptr ? (long) parameter->id : -1;
}

long RawVst3Component::parameterIdWithFlag (int32 flag) const
{
    const auto* parameter = findParameter ([&] (const Parameter& p) { return (p.flags & flag) != 0; });
    return parameter != nullptr ? (long) parameter->id : -1;
}

int RawVst3Component::stepCount (Vst::ParamID id) const
{
    const auto* parameter = findParameter ([&] (const Parameter& p) { return p.id == id; });
    // An unknown id also yields 0, the same as a continuous parameter.
    return parameter != nullptr ? parameter->stepCount : 0;
}
} // namespace sorvane::test
