#include "SorvaneAudioProcessor.h"
#include "CompressorEngine.h"
#include "DecibelConversion.h"
#include "ParameterAssignment.h"
#include "ProgramBank.h"
#include "SorvaneAudioProcessorEditor.h"

#include <cmath>

namespace
{
float thresholdDefault()
{
    // The threshold is stored as a gain factor: -6 dB.
    return static_cast<float> (sorvane::gainFromDecibels (-6.0));
}
} // namespace

SorvaneAudioProcessor::SorvaneAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    stateJustRestored = false;
    lastProgram = -1;

    engine = new CompressorEngine();

    enableParam    = addToggle ("dbEnable", "Enable", true);
    sideChainParam = addToggle ("dbSideChain", "Side Chain", false);
    hpEnableParam  = addToggle ("dbHPEnable", "HP Enable", false);
    inputParam     = addContinuous ("dbInput", "Input", 0.5f);
    rmsParam       = addContinuous ("dbRMS", "RMS-PEAK", 0.0f);
    wideParam      = addContinuous ("dbWide", "WIDE", 0.0f);
    hpParam        = addContinuous ("dbHP", "HP", 0.0f);
    kneeParam      = addContinuous ("dbKnee", "Knee", 0.0f);
    ratioParam     = addContinuous ("dbRatio", "Ratio", 0.47368422f);
    thresholdParam = addContinuous ("dbThreshold", "Threshold", thresholdDefault());
    attackParam    = addContinuous ("dbAttack", "Attack", 0.0198f);
    releaseParam   = addContinuous ("dbRelease", "Release", 0.26663333f);
    outputParam    = addContinuous ("dbOutput", "Output", 0.5f);
    limitParam     = addToggle ("dbLimit", "Limit", false);
    msInputParam   = addToggle ("dbMSInput", "M/S Input", false);
    wetParam       = addContinuous ("dbWet", "Wet", 1.0f);

    gainReductionDb.store (0.0);

    programBank = new ProgramBank (this);
    programBank->applyProgram (0, false);
}

SorvaneAudioProcessor::~SorvaneAudioProcessor()
{
    delete engine;
    engine = nullptr;
    delete programBank;
    programBank = nullptr;
}

juce::AudioParameterBool* SorvaneAudioProcessor::addToggle (const char* id, const char* name, bool defaultState)
{
    auto* parameter = new juce::AudioParameterBool (juce::ParameterID { id, 1 }, name, defaultState);
    addParameter (parameter);
    return parameter;
}

juce::AudioParameterFloat* SorvaneAudioProcessor::addContinuous (const char* id, const char* name, float defaultValue)
{
    auto* parameter = new juce::AudioParameterFloat (juce::ParameterID { id, 1 }, name, 0.0f, 1.0f, defaultValue);
    addParameter (parameter);

    // Every value that reaches the parameter lands on a 0.001 grid. The text
    // conversion made at creation keeps its two decimals on purpose: hosts
    // have always shown these values that way.
    parameter->range = juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f);
    return parameter;
}

const juce::String SorvaneAudioProcessor::getName() const { return JucePlugin_Name; }

double SorvaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool SorvaneAudioProcessor::acceptsMidi() const { return false; }
bool SorvaneAudioProcessor::producesMidi() const { return false; }
bool SorvaneAudioProcessor::supportsDoublePrecisionProcessing() const { return true; }

juce::AudioProcessorEditor* SorvaneAudioProcessor::createEditor()
{
    return new SorvaneAudioProcessorEditor (*this);
}

bool SorvaneAudioProcessor::hasEditor() const { return true; }

int SorvaneAudioProcessor::getNumPrograms() { return programBank->getNumPrograms(); }
int SorvaneAudioProcessor::getCurrentProgram() { return programBank->getCurrentProgram(); }

void SorvaneAudioProcessor::setCurrentProgram (int index)
{
    if (index == lastProgram)
        return;

    // The first request after a restore only records the index, so the
    // values the project brought back survive a host that re-selects a
    // program while it reopens the project.
    programBank->applyProgram (index, stateJustRestored);
    stateJustRestored = false;
    lastProgram = index;
}

const juce::String SorvaneAudioProcessor::getProgramName (int index) { return programBank->getProgramName (index); }

void SorvaneAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    programBank->changeProgramName (index, newName);
}

// The sound path (prepareToPlay, processBlock, layouts) lives in
// SorvaneAudioProcessorAudio.cpp, saved state in SorvaneAudioProcessorState.cpp.

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SorvaneAudioProcessor();
}
