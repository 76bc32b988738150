/*
 * Builds the plug-in instance: its stereo main and side-chain buses, one parameter per control
 * description, the compressor engine and the program bank. The parameters are created in host
 * order and stored through a table of member pointers, and the same table serves lookups by
 * control. The bank is made only after every parameter exists, because applying program 0 writes
 * through those pointers. Program requests go through setCurrentProgram, which drops repeats of
 * the last index and lets the first request after a restore only record it.
 */
#include "SorvaneAudioProcessor.h"
#include "CompressorEngine.h"
#include "ProgramBank.h"
#include "SorvaneAudioProcessorEditor.h"

namespace
{
/** Where the processor keeps each control's parameter; exactly one of the
    two is set, by the control's kind. */
struct ParameterField
{
    // Pointers to members rather than plain pointers, so one table works for whichever processor
    // instance asks.
    juce::AudioParameterBool* SorvaneAudioProcessor::*toggle;
    juce::AudioParameterFloat* SorvaneAudioProcessor::*continuous;
};

ParameterField fieldOf (sorvane::Control control)
{
    using P = SorvaneAudioProcessor;
    using C = sorvane::Control;

    switch (control)
    {
        case C::enable:    return { &P::enableParam, nullptr };
        case C::sideChain: return { &P::sideChainParam, nullptr };
        case C::hpEnable:  return { &P::hpEnableParam, nullptr };
        case C::input:     return { nullptr, &P::inputParam };
        case C::rms:       return { nullptr, &P::rmsParam };
        case C::wide:      return { nullptr, &P::wideParam };
        case C::hp:        return { nullptr, &P::hpParam };
        case C::knee:      return { nullptr, &P::kneeParam };
        case C::ratio:     return { nullptr, &P::ratioParam };
        case C::threshold: return { nullptr, &P::thresholdParam };
        case C::attack:    return { nullptr, &P::attackParam };
        case C::release:   return { nullptr, &P::releaseParam };
        case C::output:    return { nullptr, &P::outputParam };
        case C::limit:     return { &P::limitParam, nullptr };
        case C::msInput:   return { &P::msInputParam, nullptr };
        case C::wet:       return { nullptr, &P::wetParam };
    }

    // Reached only for a value outside the enumeration; both lookups then return null.
    return { nullptr, nullptr };
}
} // namespace

SorvaneAudioProcessor::SorvaneAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true))
{
    stateJustRestored = false;
    // -1 matches no program, so the host's first request for any index 0 to 12 passes the repeat
    // check.
    lastProgram = -1;

    engine = new CompressorEngine();

    // Host order: the order of the descriptions.
    for (int index = 0; index < sorvane::numControls; ++index)
    {
        // Relies on the enumeration running 0 to 15 in host order with no gaps.
        const auto control = static_cast<sorvane::Control> (index);
        const auto& description = sorvane::describe (control);
        const auto field = fieldOf (control);

        // The description's kind picks which of the two members is written, so fieldOf and the
        // descriptions must agree on each control's kind.
        if (description.kind == sorvane::ControlKind::toggle)
            this->*(field.toggle) = addToggle (description);
        else
            this->*(field.continuous) = addContinuous (description);
    }

    gainReductionDb.store (0.0);

    programBank = new ProgramBank (this);
    // Applied directly rather than through setCurrentProgram, so lastProgram stays -1 and a later
    // host request for program 0 is not skipped.
    programBank->applyProgram (0, false);
}

SorvaneAudioProcessor::~SorvaneAudioProcessor()
{
    // Both objects were created with new in the constructor and belong to this instance alone,
    // since the class cannot be copied.
    delete engine;
    engine = nullptr;
    delete programBank;
    programBank = nullptr;
}

juce::AudioParameterBool* SorvaneAudioProcessor::toggleParameter (sorvane::Control control) const
{
    const auto field = fieldOf (control).toggle;
    return field != nullptr ? this->*field : nullptr;
}

juce::AudioParameterFloat* SorvaneAudioProcessor::continuousParameter (sorvane::Control control) const
{
    const auto field = fieldOf (control).continuous;
    return field != nullptr ? this->*field : nullptr;
}

juce::AudioParameterBool* SorvaneAudioProcessor::addToggle (const sorvane::ControlDescription& description)
{
    // The same 0.5 test the "Default" program uses turns the stored default into the toggle's
    // initial state.
    auto* parameter = new juce::AudioParameterBool (juce::ParameterID { description.id, 1 }, description.name,
                                                    description.defaultValue >= 0.5f);
    addParameter (parameter);
    return parameter;
}

juce::AudioParameterFloat* SorvaneAudioProcessor::addContinuous (const sorvane::ControlDescription& description)
{
    auto* parameter = new juce::AudioParameterFloat (juce::ParameterID { description.id, 1 }, description.name,
                                                     0.0f, 1.0f, description.defaultValue);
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
    // A repeat returns before stateJustRestored is cleared, so after a restore the protection
    // stays armed until a different index arrives.
    if (index == lastProgram)
        return;

    // The first request after a restore only records the index, so the
    // values the project brought back survive a host that re-selects a
    // program while it reopens the project.
    programBank->applyProgram (index, stateJustRestored);
    // Cleared after one use, so every later request of a new index assigns that program's values.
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
    // The host receives an instance whose parameters already hold program 0.
    return new SorvaneAudioProcessor();
}
