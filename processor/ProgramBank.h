#pragma once

#include <JuceHeader.h>

class SorvaneAudioProcessor;

/** The thirteen factory programs and the index of the one requested last. */
class ProgramBank
{
public:
    explicit ProgramBank (SorvaneAudioProcessor* ownerToUse);

    /** Records the index and, unless recordOnly, assigns that program's values. */
    void applyProgram (int index, bool recordOnly);

    /** The fixed name of a program, or an empty string outside 0 to 12. */
    juce::String getProgramName (int index) const;

    int getCurrentProgram() const;
    int getNumPrograms() const;

    /** Program names are fixed in the build; a rename is ignored. */
    void changeProgramName (int index, const juce::String& newName);

    static constexpr int numPrograms = 13;

private:
    SorvaneAudioProcessor* owner;
    int currentProgram;

    JUCE_DECLARE_NON_COPYABLE (ProgramBank)
};
