// Sorvane's own declarations of the VST 2.4 plug-in binary interface: the
// effect record a host receives from the plug-in's entry point, the four
// function types in it, the basic call codes in both directions, the effect
// flags and the string limits.
//
// Written for this project from the interface's publicly documented
// behaviour (numbers, field order and sizes), and only as large as the
// framework's VST2 client and host code need. The framework includes this
// file inside a namespace of its own, so it must not include anything that
// declares names: the integer types come from the compiler itself.
#ifndef SORVANE_VST2_INTERFACE_CORE_H
#define SORVANE_VST2_INTERFACE_CORE_H

#if defined (__INTPTR_TYPE__) && defined (__INT32_TYPE__) && defined (__INT16_TYPE__)
typedef __INT16_TYPE__  VstInt16;
typedef __INT32_TYPE__  VstInt32;
typedef __INTPTR_TYPE__ VstIntPtr;
#else
// Compilers without the predefined type macros: the includer has <cstdint>.
typedef int16_t  VstInt16;
typedef int32_t  VstInt32;
typedef intptr_t VstIntPtr;
#endif

// Hosts on 32-bit Windows call through the C calling convention whatever
// the compiler's default is; elsewhere there is only one convention.
#if defined (_WIN32)
 #define VSTCALLBACK __cdecl
#else
 #define VSTCALLBACK
#endif

// Interface revision reported to hosts that ask (2.4).
#define kVstVersion 2400

// Windows hosts were built with 8-byte packing; on every target the records
// below are laid out so that it changes nothing, and the size checks at the
// end hold on 32-bit and 64-bit alike.
#if defined (_WIN32)
 #pragma pack (push, 8)
#endif

struct AEffect;

typedef VstIntPtr (VSTCALLBACK* audioMasterCallback) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                      VstIntPtr value, void* ptr, float opt);
typedef VstIntPtr (VSTCALLBACK* AEffectDispatcherProc) (AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                        VstIntPtr value, void* ptr, float opt);
typedef void (VSTCALLBACK* AEffectProcessProc) (AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
typedef void (VSTCALLBACK* AEffectProcessDoubleProc) (AEffect* effect, double** inputs, double** outputs, VstInt32 sampleFrames);
typedef void (VSTCALLBACK* AEffectSetParameterProc) (AEffect* effect, VstInt32 index, float value);
typedef float (VSTCALLBACK* AEffectGetParameterProc) (AEffect* effect, VstInt32 index);

// The record through which host and plug-in find each other. The host reads
// the counts, flags and identity straight from memory, so order and sizes of
// the fields are the interface.
struct AEffect
{
    VstInt32 magic;                                  // 'VstP'
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;                      // accumulating; unused since 2.4
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                                  // VstAEffectFlags
    VstIntPtr resvd1;                                // host's own use
    VstIntPtr resvd2;                                // host's own use
    VstInt32 initialDelay;                           // latency in samples
    VstInt32 realQualities;                          // unused
    VstInt32 offQualities;                           // unused
    float ioRatio;                                   // unused
    void* object;                                    // the plug-in's own instance
    void* user;                                      // free for the plug-in
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

enum VstAEffectFlags
{
    effFlagsHasEditor          = 1 << 0,
    effFlagsCanReplacing       = 1 << 4,
    effFlagsProgramChunks      = 1 << 5,
    effFlagsIsSynth            = 1 << 8,
    effFlagsNoSoundInStop      = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12
};

// Host to plug-in, through AEffect::dispatcher (the first 25 codes; the
// extended ones follow on in aeffectx.h).
enum AEffectOpcodes
{
    effOpen             = 0,
    effClose            = 1,
    effSetProgram       = 2,
    effGetProgram       = 3,
    effSetProgramName   = 4,
    effGetProgramName   = 5,
    effGetParamLabel    = 6,
    effGetParamDisplay  = 7,
    effGetParamName     = 8,
    effSetSampleRate    = 10,
    effSetBlockSize     = 11,
    effMainsChanged     = 12,
    effEditGetRect      = 13,
    effEditOpen         = 14,
    effEditClose        = 15,
    effEditIdle         = 19,
    effEditTop          = 20,
    effIdentify         = 22,
    effGetChunk         = 23,
    effSetChunk         = 24
};

// Longest strings, terminator included, that hosts reserve room for.
enum VstStringConstants
{
    kVstMaxProgNameLen   = 24,
    kVstMaxParamStrLen   = 8,
    kVstMaxVendorStrLen  = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32
};

#if defined (_WIN32)
 #pragma pack (pop)
#endif

// The framework compiles this file inside a namespace, so offsetof from
// <cstddef> may not be reachable here; the compiler's own form always is.
#if defined (__GNUC__) || defined (__clang__)
 #define SORVANE_VST2_OFFSET(type, field) __builtin_offsetof (type, field)
#else
 #define SORVANE_VST2_OFFSET(type, field) offsetof (type, field)
#endif

static_assert (sizeof (VstInt16) == 2 && sizeof (VstInt32) == 4 && sizeof (VstIntPtr) == sizeof (void*),
               "integer widths of the VST2 interface");
static_assert (sizeof (void*) == 8 || sizeof (void*) == 4, "only 32-bit and 64-bit targets");

#define SORVANE_VST2_BY_WIDTH(bits64, bits32) (sizeof (void*) == 8 ? (bits64) : (bits32))

static_assert (sizeof (AEffect) == SORVANE_VST2_BY_WIDTH (192, 144), "AEffect size");
static_assert (SORVANE_VST2_OFFSET (AEffect, dispatcher)             == SORVANE_VST2_BY_WIDTH (8, 4),     "AEffect::dispatcher");
static_assert (SORVANE_VST2_OFFSET (AEffect, getParameter)           == SORVANE_VST2_BY_WIDTH (32, 16),   "AEffect::getParameter");
static_assert (SORVANE_VST2_OFFSET (AEffect, numPrograms)            == SORVANE_VST2_BY_WIDTH (40, 20),   "AEffect::numPrograms");
static_assert (SORVANE_VST2_OFFSET (AEffect, numInputs)              == SORVANE_VST2_BY_WIDTH (48, 28),   "AEffect::numInputs");
static_assert (SORVANE_VST2_OFFSET (AEffect, flags)                  == SORVANE_VST2_BY_WIDTH (56, 36),   "AEffect::flags");
static_assert (SORVANE_VST2_OFFSET (AEffect, resvd1)                 == SORVANE_VST2_BY_WIDTH (64, 40),   "AEffect::resvd1");
static_assert (SORVANE_VST2_OFFSET (AEffect, initialDelay)           == SORVANE_VST2_BY_WIDTH (80, 48),   "AEffect::initialDelay");
static_assert (SORVANE_VST2_OFFSET (AEffect, object)                 == SORVANE_VST2_BY_WIDTH (96, 64),   "AEffect::object");
static_assert (SORVANE_VST2_OFFSET (AEffect, uniqueID)               == SORVANE_VST2_BY_WIDTH (112, 72),  "AEffect::uniqueID");
static_assert (SORVANE_VST2_OFFSET (AEffect, version)                == SORVANE_VST2_BY_WIDTH (116, 76),  "AEffect::version");
static_assert (SORVANE_VST2_OFFSET (AEffect, processReplacing)       == SORVANE_VST2_BY_WIDTH (120, 80),  "AEffect::processReplacing");
static_assert (SORVANE_VST2_OFFSET (AEffect, processDoubleReplacing) == SORVANE_VST2_BY_WIDTH (128, 84),  "AEffect::processDoubleReplacing");
static_assert (SORVANE_VST2_OFFSET (AEffect, future)                 == SORVANE_VST2_BY_WIDTH (136, 88),  "AEffect::future");

#endif
