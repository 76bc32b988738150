/*
 * Gives a VST3 process call a fixed list of parameter changes, each reduced to a single point at
 * sample offset 0. add stores an ID and a value in the next of eight slots. The plug-in reads them
 * back through getParameterCount and getParameterData, and each slot answers as its own
 * IParamValueQueue. The count only grows, because nothing here resets it. Interface queries all
 * fail and reference counts stay at 1, so the object just lives where the test declares it.
 */
#pragma once

// The parameter changes a host hands to one VST3 process call: one point
// each, at the call's first sample. Fixed room, no allocation.
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <array>

namespace sorvane::test
{
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    /** Sets the parameter to the normalised value at the call's start. */
    void add (Steinberg::Vst::ParamID id, double value)
    {
        // The at call throws std::out_of_range on a ninth add instead of writing past the eight
        // slots.
        auto& queue = queues.at ((size_t) count++);
        queue.id = id;
        queue.value = value;
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return count; }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        // Indices outside the added range, negative ones included, give null.
        return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
    }

    // The plug-in cannot add changes of its own through this list, so the call always answers
    // null.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    // Owned by the test, on its stack: no reference counting.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // Each slot is a one-point queue. Point 0 is the stored value at offset 0, any other index is
    // rejected, and addPoint is refused.
    struct Queue final : public Steinberg::Vst::IParamValueQueue
    {
        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }

        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& result) override
        {
            if (index != 0)
                return Steinberg::kInvalidArgument;
            sampleOffset = 0;
            result = value;
            return Steinberg::kResultTrue;
        }

        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

        Steinberg::Vst::ParamID id = 0;
        double value = 0.0;
    };

    // Eight slots in all, filled by add from slot 0 in call order.
    std::array<Queue, 8> queues;
    Steinberg::int32 count = 0;
};
} // namespace sorvane::test
