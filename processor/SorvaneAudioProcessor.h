#pragma once

#include <JuceHeader.h>

#include "ControlDescriptions.h"

#include <atomic>
#include <vector>

class CompressorEngine;
class ProgramBank;

/** The plug-in instance: buses, the sixteen parameters, factory programs,
    saved state and block processing through the compressor engine. */
class SorvaneAudioProcessor : public juce::AudioProcessor
{
public:
    SorvaneAudioProcessor();
    ~SorvaneAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The framework's default answers false; the engine runs in double
    // precision, so hosts may hand us double buffers directly.
    bool supportsDoublePrecisionProcessing() const override;

    ProgramBank* programBank = nullptr;
    bool stateJustRestored = false;
    int lastProgram = -1;

    juce::AudioParameterBool* enableParam = nullptr;
    juce::AudioParameterBool* sideChainParam = nullptr;
    juce::AudioParameterBool* hpEnableParam = nullptr;
    juce::AudioParameterBool* limitParam = nullptr;
    juce::AudioParameterBool* msInputParam = nullptr;
    juce::AudioParameterFloat* inputParam = nullptr;
    juce::AudioParameterFloat* rmsParam = nullptr;
    juce::AudioParameterFloat* wideParam = nullptr;
    juce::AudioParameterFloat* hpParam = nullptr;
    juce::AudioParameterFloat* kneeParam = nullptr;
    juce::AudioParameterFloat* thresholdParam = nullptr;
    juce::AudioParameterFloat* ratioParam = nullptr;
    juce::AudioParameterFloat* attackParam = nullptr;
    juce::AudioParameterFloat* releaseParam = nullptr;
    juce::AudioParameterFloat* outputParam = nullptr;
    juce::AudioParameterFloat* wetParam = nullptr;

    /** The parameter of a control, or null when the control is of the other kind. */
    juce::AudioParameterBool* toggleParameter (sorvane::Control) const;
    juce::AudioParameterFloat* continuousParameter (sorvane::Control) const;

    /** Written by the audio thread once per processed block, read by the
        editor's timer without a lock. */
    std::atomic<double> gainReductionDb { 0.0 };

    CompressorEngine* engine = nullptr;

private:
    juce::AudioParameterBool* addToggle (const sorvane::ControlDescription&);
    juce::AudioParameterFloat* addContinuous (const sorvane::ControlDescription&);

    // Room for the single-precision entry's double copy, sized in
    // prepareToPlay so a steady stream of blocks allocates nothing.
    juce::AudioBuffer<double> doubleScratch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvaneAudioProcessor)
};
