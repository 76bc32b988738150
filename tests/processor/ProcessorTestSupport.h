#pragma once

#include "SorvaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sorvane::test
{
/** Records every value change and gesture that a host would receive. */
struct RecordingListener : juce::AudioProcessorParameter::Listener
{
    struct Change
    {
        int index;
        float value;
    };

    std::vector<Change> changes;
    std::vector<std::pair<int, bool>> gestures;

    void parameterValueChanged (int index, float value) override { changes.push_back ({ index, value }); }
    void parameterGestureChanged (int index, bool starting) override { gestures.emplace_back (index, starting); }

    int countFor (int index) const
    {
        int n = 0;
        for (auto& c : changes)
            n += c.index == index ? 1 : 0;
        return n;
    }

    void clear()
    {
        changes.clear();
        gestures.clear();
    }
};

/** A fresh processor with a listener on every parameter. */
struct ProcessorFixture : ::testing::Test
{
    std::unique_ptr<SorvaneAudioProcessor> processor = std::make_unique<SorvaneAudioProcessor>();
    RecordingListener listener;

    void SetUp() override
    {
        for (auto* p : processor->getParameters())
            p->addListener (&listener);
    }

    void TearDown() override
    {
        for (auto* p : processor->getParameters())
            p->removeListener (&listener);
    }

    /** A new processor in place of the current one, listened to the same way. */
    void replaceProcessor()
    {
        TearDown();
        processor = std::make_unique<SorvaneAudioProcessor>();
        listener.clear();
        SetUp();
    }

    juce::AudioProcessorParameter* param (int index) { return processor->getParameters()[index]; }
};

/** The parameter as the host's side of the framework sees it. */
inline juce::AudioProcessorParameter& asHost (juce::AudioProcessorParameter* p) { return *p; }

/** The grid value k steps of 0.001 up, as the framework lands it. */
inline float gridValue (int steps) { return static_cast<float> (steps) * 0.001f; }
} // namespace sorvane::test
