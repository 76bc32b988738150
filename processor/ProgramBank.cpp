/*
 * Holds the thirteen factory programs as a constant table and writes a chosen one into the owning
 * processor's parameters. Program 0 is built from the control descriptions' defaults. The others
 * carry fixed parameter values in 0 to 1, except the threshold, which is a base-10 exponent turned
 * into the stored gain factor. applyProgram records the requested index first. Then, unless it is
 * asked only to record or given an index outside the table, it assigns eight continuous values and
 * two toggles from the program and resets knee, high-pass and its switch; enable, RMS and M/S
 * Input keep whatever they held.
 */
#include "ProgramBank.h"
#include "ControlDescriptions.h"
#include "DecibelConversion.h"
#include "ParameterAssignment.h"
#include "SorvaneAudioProcessor.h"

#include <array>
#include <cmath>

namespace
{
// One program's settings for the controls a program sets. The float fields are parameter values in
// 0 to 1, and the bools are toggle states.
struct FactoryProgram
{
    const char* name;
    float input;
    float wide;
    double thresholdExponent; // threshold factor = 10^exponent
    float ratio;
    float attack;
    float release;
    float output;
    float wet;
    bool limit;
    bool sideChain;
};

// The table is a function-local static, so it is built on the first call and shared by every
// processor instance afterwards.
const std::array<FactoryProgram, ProgramBank::numPrograms>& factoryPrograms()
{
    using sorvane::Control;

    const auto defaultOf = [] (Control control) { return sorvane::describe (control).defaultValue; };
    // Uses the same 0.5 test addToggle applies to a default, so "Default" sets the toggles exactly
    // as construction does.
    const auto defaultIsOn = [] (Control control) { return sorvane::describe (control).defaultValue >= 0.5f; };

    // "Default" holds every control's default, so the values after
    // construction and the defaults reported to the host cannot drift apart.
    // The exponents are levels in dB over 20. Two of them ("Bass", "Master
    // Loud") were taken from single-precision levels, which the exact digits keep.
    static const std::array<FactoryProgram, ProgramBank::numPrograms> programs { {
        { "Default",        defaultOf (Control::input), defaultOf (Control::wide), sorvane::thresholdDefaultDecibels / 20.0,
                            defaultOf (Control::ratio), defaultOf (Control::attack), defaultOf (Control::release),
                            defaultOf (Control::output), defaultOf (Control::wet), defaultIsOn (Control::limit), defaultIsOn (Control::sideChain) },
        { "Kick",           0.5f,    0.0f, -0.45,                  0.18421052f, 0.2998f, 0.26663333f,    0.55f,   0.72f, false, false },
        { "Kick Hardcore",  0.5f,    0.0f, -1.3,                   1.0f,        0.0f,    0.0f,           1.0f,    0.3f,  false, false },
        { "Snare",          0.5f,    0.0f, -0.375,                 0.42105263f, 0.0598f, 0.3433f,        0.5f,    0.8f,  false, false },
        { "Percussion",     0.5f,    0.5f, -0.6,                   0.57894737f, 0.3398f, 0.09996667f,    0.5675f, 1.0f,  true,  false },
        { "Bass",           0.5f,    0.0f, -0.3150000095367432,    1.0f,        0.0138f, 0.39996666f,    0.5875f, 1.0f,  true,  false },
        { "Lead",           0.5f,    0.3f, -0.35,                  0.28947368f, 0.7998f, 0.0233f,        0.5625f, 1.0f,  false, false },
        { "Pad",            0.5f,    0.8f, -0.335,                 1.0f,        0.0358f, 0.6666333f,     0.55f,   0.8f,  true,  false },
        { "Vocal",          0.5f,    0.0f, -0.5,                   1.0f,        0.0218f, 0.0039666668f,  0.55f,   1.0f,  false, false },
        { "Master Gentle",  0.55f,   0.5f, -0.25,                  0.14736842f, 0.1198f, 0.16663334f,    0.575f,  0.7f,  true,  false },
        { "Master Loud",    0.575f,  0.7f, -0.020000000298023225,  0.47368422f, 0.0298f, 0.019966668f,   0.5f,    0.8f,  true,  false },
        { "Master Extreme", 0.5875f, 1.0f, -0.01,                  1.0f,        0.0f,    0.0f,           0.5f,    1.0f,  true,  false },
        { "Sidechain Bass", 0.5f,    1.0f, -1.75,                  1.0f,        0.2998f, 0.26663333f,    0.55f,   1.0f,  true,  true  },
    } };

    return programs;
}

float thresholdFactorFromExponent (double exponent)
{
    // Computes 10^exponent with the single-precision ln 10. Kick's -0.45 gives about 0.3548, which
    // assignFloat then snaps to 0.355 on the 0.001 grid.
    return static_cast<float> (std::exp (sorvane::ln10f * exponent));
}
} // namespace

ProgramBank::ProgramBank (SorvaneAudioProcessor* ownerToUse)
    : owner (ownerToUse), currentProgram (0)
{
}

void ProgramBank::applyProgram (int index, bool recordOnly)
{
    // The index is stored before any check, so an out-of-range or record-only request is still
    // what getCurrentProgram reports.
    currentProgram = index;

    // On these paths no parameter is touched and the host gets no notifications.
    if (recordOnly || index < 0 || index >= numPrograms)
        return;

    const auto& program = factoryPrograms()[(size_t) index];
    // The owner's parameter pointers must already be set, which is why the processor creates the
    // bank only after adding every parameter.
    auto& p = *owner;

    sorvane::assignFloat (*p.inputParam, program.input);
    sorvane::assignFloat (*p.wideParam, program.wide);
    // Knee, the high-pass frequency and its switch are reset by every program, so none of them
    // carries over from the previous settings.
    sorvane::assignFloat (*p.kneeParam, 0.0f);
    sorvane::assignFloat (*p.thresholdParam, thresholdFactorFromExponent (program.thresholdExponent));
    sorvane::assignFloat (*p.ratioParam, program.ratio);
    sorvane::assignFloat (*p.attackParam, program.attack);
    sorvane::assignFloat (*p.releaseParam, program.release);
    sorvane::assignFloat (*p.outputParam, program.output);
    sorvane::assignFloat (*p.wetParam, program.wet);

    sorvane::assignBool (*p.limitParam, program.limit);
    sorvane::assignBool (*p.sideChainParam, program.sideChain);
    sorvane::assignBool (*p.hpEnableParam, false);

    sorvane::assignFloat (*p.hpParam, 0.0f);
}

juce::String ProgramBank::getProgramName (int index) const
{
    // Returns an empty name for indices outside 0 to 12 instead of reading past the table.
    if (index < 0 || index >= numPrograms)
        return {};

    return factoryPrograms()[(size_t) index].name;
}

int ProgramBank::getCurrentProgram() const { return currentProgram; }

int ProgramBank::getNumPrograms() const { return numPrograms; }

void ProgramBank::changeProgramName (int, const juce::String&) {}
