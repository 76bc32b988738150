#include "RawVst3Component.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>
#include <dlfcn.h>

namespace sorvane::test
{
using namespace Steinberg;

RawVst3Component::RawVst3Component()
{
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

    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, reinterpret_cast<FIDString> (Vst::IComponent_iid), reinterpret_cast<void**> (&component));
    }
    factory->release();
    if (component == nullptr)
    {
        problem = "the factory made no audio component";
        return;
    }

    void* audio = nullptr;
    if (component->initialize (nullptr) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kInput, 0, true) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kInput, 1, true) != kResultOk
        || component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) != kResultOk
        || component->queryInterface (Vst::IAudioProcessor_iid, &audio) != kResultOk)
    {
        problem = "initialize, a bus or IAudioProcessor failed";
        return;
    }
    processor = static_cast<Vst::IAudioProcessor*> (audio);
}

RawVst3Component::~RawVst3Component()
{
    if (processor != nullptr)
    {
        processor->setProcessing (false);
        component->setActive (false);
        processor->release();
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

tresult RawVst3Component::setup (bool doublePrecision)
{
    Vst::ProcessSetup setup { Vst::kRealtime, doublePrecision ? Vst::kSample64 : Vst::kSample32,
                              StereoBlock<float>::frames, StereoBlock<float>::sampleRate };
    return processor->setupProcessing (setup);
}
} // namespace sorvane::test
