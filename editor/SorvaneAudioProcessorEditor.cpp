#include "SorvaneAudioProcessorEditor.h"
#include "SorvaneAudioProcessor.h"

SorvaneAudioProcessorEditor::SorvaneAudioProcessorEditor (SorvaneAudioProcessor& p)
    : AudioProcessorEditor (&p), processor (p)
{
    setSize (1045, 410);
}

SorvaneAudioProcessorEditor::~SorvaneAudioProcessorEditor() = default;

void SorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void SorvaneAudioProcessorEditor::resized() {}
