#pragma once

#include <JuceHeader.h>

class SorvaneAudioProcessor;

/** The plug-in window. */
class SorvaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SorvaneAudioProcessorEditor (SorvaneAudioProcessor&);
    ~SorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    SorvaneAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneAudioProcessorEditor)
};
