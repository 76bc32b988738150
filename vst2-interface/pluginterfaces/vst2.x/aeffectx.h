// Sorvane's own declarations of the extended VST 2.4 interface: the call
// codes added after the first 25, events and MIDI, the host's time record,
// pin and speaker descriptions, plug-in categories and the editor rectangle.
// See aeffect.h for where the facts come from and why nothing is included.
#ifndef SORVANE_VST2_INTERFACE_EXTENDED_H
#define SORVANE_VST2_INTERFACE_EXTENDED_H

#include "aeffect.h"

#if defined (_WIN32)
 #pragma pack (push, 8)
#endif

// Host to plug-in, continuing the codes of aeffect.h.
enum AEffectXOpcodes
{
    // The numbering continues directly from effSetChunk = 24. The numbers skipped here have no
    // names in this enum. Hosts send the raw integers, so a value must never be changed to close a
    // gap.
    effProcessEvents            = 25,
    effCanBeAutomated           = 26,
    effString2Parameter         = 27,
    effGetProgramNameIndexed    = 29,
    effConnectInput             = 31,
    effConnectOutput            = 32,
    effGetInputProperties       = 33,
    effGetOutputProperties      = 34,
    effGetPlugCategory          = 35,
    effSetSpeakerArrangement    = 42,
    effSetBypass                = 44,
    effGetEffectName            = 45,
    effGetVendorString          = 47,
    effGetProductString         = 48,
    effGetVendorVersion         = 49,
    effVendorSpecific           = 50,
    effCanDo                    = 51,
    effGetTailSize              = 52,
    effIdle                     = 53,
    effKeysRequired             = 57,
    effGetVstVersion            = 58,
    effGetCurrentMidiProgram    = 63,
    effGetSpeakerArrangement    = 69,
    effShellGetNextPlugin       = 70,
    effStartProcess             = 71,
    effStopProcess              = 72,
    effSetTotalSampleToProcess  = 73,
    effSetProcessPrecision      = 77,
    effGetNumMidiInputChannels  = 78,
    effGetNumMidiOutputChannels = 79
};

// Plug-in to host, through the callback the host passes to the entry point.
enum AudioMasterOpcodesX
{
    // These codes go the other way, through audioMasterCallback, and start again at 0. So they
    // overlap the effect codes numerically, and only the function that receives a value tells
    // which enum it belongs to.
    audioMasterAutomate                    = 0,
    audioMasterVersion                     = 1,
    audioMasterCurrentId                   = 2,
    audioMasterIdle                        = 3,
    audioMasterPinConnected                = 4,
    audioMasterWantMidi                    = 6,
    audioMasterGetTime                     = 7,
    audioMasterProcessEvents               = 8,
    audioMasterSetTime                     = 9,
    audioMasterTempoAt                     = 10,
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterGetParameterQuantization    = 12,
    audioMasterIOChanged                   = 13,
    audioMasterNeedIdle                    = 14,
    audioMasterSizeWindow                  = 15,
    audioMasterGetSampleRate               = 16,
    audioMasterGetBlockSize                = 17,
    audioMasterGetInputLatency             = 18,
    audioMasterGetOutputLatency            = 19,
    audioMasterGetPreviousPlug             = 20,
    audioMasterGetNextPlug                 = 21,
    audioMasterWillReplaceOrAccumulate     = 22,
    audioMasterGetCurrentProcessLevel      = 23,
    audioMasterGetAutomationState          = 24,
    audioMasterOfflineStart                = 25,
    audioMasterOfflineRead                 = 26,
    audioMasterOfflineWrite                = 27,
    audioMasterOfflineGetCurrentPass       = 28,
    audioMasterOfflineGetCurrentMetaPass   = 29,
    audioMasterSetOutputSampleRate         = 30,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString             = 32,
    audioMasterGetProductString            = 33,
    audioMasterGetVendorVersion            = 34,
    audioMasterVendorSpecific              = 35,
    audioMasterSetIcon                     = 36,
    audioMasterCanDo                       = 37,
    audioMasterGetLanguage                 = 38,
    audioMasterOpenWindow                  = 39,
    audioMasterCloseWindow                 = 40,
    audioMasterGetDirectory                = 41,
    audioMasterUpdateDisplay               = 42,
    audioMasterBeginEdit                   = 43,
    audioMasterEndEdit                     = 44
};

// Room the pin and speaker descriptions reserve for their texts.
enum VstLabelLengths
{
    // kVstMaxLabelLen and kVstMaxShortLabelLen size the arrays in VstPinProperties, and
    // kVstMaxNameLen sizes VstSpeakerProperties::name. Changing any of them shifts every later
    // field and breaks the size checks at the end of the file.
    kVstMaxNameLen       = 64,
    kVstMaxLabelLen      = 64,
    kVstMaxShortLabelLen = 8
};

//==============================================================================
// Events: a host hands a block's events over as a counted list of pointers;
// every event starts with the same four fields, and its type says which
// record it really is.
enum VstEventTypes
{
    // A reader branches on this value. Type 1 means the record can be read as a VstMidiEvent, and
    // type 6 as a VstMidiSysexEvent; other values match no record declared here.
    kVstMidiType  = 1,
    kVstSysExType = 6
};

// Four 32-bit fields plus 16 data bytes make 32 bytes, the same size as VstMidiEvent. That equal
// size is what lets a VstEvent pointer be reinterpreted once its type has been checked.
struct VstEvent
{
    VstInt32 type;
    // For a 32-byte VstMidiEvent this comes to 32 - 8 = 24.
    VstInt32 byteSize;      // of the whole record, minus the first two fields
    VstInt32 deltaFrames;   // position in the block
    VstInt32 flags;
    char data[16];
};

struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    // On 64-bit, numEvents takes 4 bytes and 4 bytes of padding follow, so reserved sits at 8 and
    // events at 16. A list of n events therefore needs 16 + 8n bytes; for 10 events that is 96,
    // not sizeof (VstEvents).
    VstEvent* events[2];    // really numEvents long
};

struct VstMidiEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // The six 32-bit fields before this one put midiData at offset 24. Those fields plus these
    // eight chars fill exactly 32 bytes, with no padding on either target.
    char midiData[4];       // up to three bytes of a short message, then 0
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// The five 32-bit fields end at 20. On 64-bit, resvd1 is aligned to 24, sysexDump sits at 32 and
// the size is 48. On 32-bit the offsets are 20, 24 and 28, giving a size of 32. The dump bytes
// live outside the record, so copying the record copies only the pointer.
struct VstMidiSysexEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

//==============================================================================
// The host's transport, answered to audioMasterGetTime; flags say which
// fields hold something.
struct VstTimeInfo
{
    // Eight doubles fill 64 bytes, putting tempo at 32 and timeSigNumerator at 64. Six 32-bit
    // fields then add 24 bytes, for 88 in all, with no padding on either target; smpteFrameRate
    // lands at 76 and flags at 84.
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;   // VstSmpteFrameRate
    VstInt32 samplesToNextClock;
    VstInt32 flags;            // VstTimeInfoFlags
};

enum VstTimeInfoFlags
{
    // Each field in VstTimeInfo holds something only when its bit is set. For example, 0x602 means
    // playing (0x2) with ppqPos (0x200) and tempo (0x400) valid, while bars and time signature
    // stay unset. Bits 4 and 5 have no name here.
    kVstTransportChanged     = 1 << 0,
    kVstTransportPlaying     = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording   = 1 << 3,
    kVstAutomationWriting    = 1 << 6,
    kVstAutomationReading    = 1 << 7,
    kVstNanosValid           = 1 << 8,
    kVstPpqPosValid          = 1 << 9,
    kVstTempoValid           = 1 << 10,
    kVstBarsValid            = 1 << 11,
    kVstCyclePosValid        = 1 << 12,
    kVstTimeSigValid         = 1 << 13,
    kVstSmpteValid           = 1 << 14,
    kVstClockValid           = 1 << 15
};

enum VstSmpteFrameRate
{
    // This value is stored in VstTimeInfo::smpteFrameRate as a plain VstInt32. Numbers 8 and 9 are
    // not named here, so a reader should not assume the range is continuous.
    kVstSmpte24fps    = 0,
    kVstSmpte25fps    = 1,
    kVstSmpte2997fps  = 2,
    kVstSmpte30fps    = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps   = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps   = 10,
    kVstSmpte249fps   = 11,
    kVstSmpte599fps   = 12,
    kVstSmpte60fps    = 13
};

//==============================================================================
enum VstProcessPrecision
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1
};

enum VstPlugCategory
{
    // kPlugCategMaxCount is one past kPlugCategGenerator. A value below it and not negative is one
    // of the named categories.
    kPlugCategUnknown        = 0,
    kPlugCategEffect         = 1,
    kPlugCategSynth          = 2,
    kPlugCategAnalysis       = 3,
    kPlugCategMastering      = 4,
    kPlugCategSpacializer    = 5,
    kPlugCategRoomFx         = 6,
    kPlugSurroundFx          = 7,
    kPlugCategRestoration    = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell          = 10,
    kPlugCategGenerator      = 11,
    kPlugCategMaxCount       = 12
};

//==============================================================================
// One input or output channel as effGetInputProperties and
// effGetOutputProperties describe it.
struct VstPinProperties
{
    // The label (64 bytes) plus two 32-bit fields put shortLabel at 72. Its 8 bytes end at 80, and
    // future fills out the record to 128.
    char label[kVstMaxLabelLen];
    VstInt32 flags;            // VstPinPropertiesFlags
    VstInt32 arrangementType;  // VstSpeakerArrangementType
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum VstPinPropertiesFlags
{
    // These bits combine: a stereo pin that is active has the value 3.
    kVstPinIsActive   = 1 << 0,
    kVstPinIsStereo   = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

struct VstSpeakerProperties
{
    // Four floats take 16 bytes and the name takes 64, so type sits at 80. The 28 bytes of future
    // then bring the record to 112.
    float azimuth;
    float elevation;
    float radius;
    float reserved;
    char name[kVstMaxNameLen];
    VstInt32 type;             // VstSpeakerType
    char future[28];
};

// A bus layout; speakers[] is really numChannels long, a host allocates
// room for more than eight.
struct VstSpeakerArrangement
{
    VstInt32 type;             // VstSpeakerArrangementType
    VstInt32 numChannels;
    // The declared size is 8 + 8 * 112 = 904 bytes. A bus of n channels needs 8 + 112n bytes, so
    // ten channels need 1128.
    VstSpeakerProperties speakers[8];
};

enum VstSpeakerType
{
    // Numbering starts at 1, so a zeroed VstSpeakerProperties::type matches none of these names.
    kSpeakerL    = 1,
    kSpeakerR    = 2,
    kSpeakerC    = 3,
    kSpeakerLfe  = 4,
    kSpeakerLs   = 5,
    kSpeakerRs   = 6,
    kSpeakerLc   = 7,
    kSpeakerRc   = 8,
    kSpeakerS    = 9,
    kSpeakerSl   = 10,
    kSpeakerSr   = 11,
    kSpeakerTm   = 12,
    kSpeakerTfl  = 13,
    kSpeakerTfc  = 14,
    kSpeakerTfr  = 15,
    kSpeakerTrl  = 16,
    kSpeakerTrc  = 17,
    kSpeakerTrr  = 18,
    kSpeakerLfe2 = 19
};

enum VstSpeakerArrangementType
{
    // The two negative values survive because the fields that carry them,
    // VstPinProperties::arrangementType and VstSpeakerArrangement::type, are signed VstInt32.
    kSpeakerArrUserDefined    = -2,
    kSpeakerArrEmpty          = -1,
    kSpeakerArrMono           = 0,
    kSpeakerArrStereo         = 1,
    kSpeakerArrStereoSurround = 2,
    kSpeakerArrStereoCenter   = 3,
    kSpeakerArrStereoSide     = 4,
    kSpeakerArrStereoCLfe     = 5,
    kSpeakerArr30Cine         = 6,
    kSpeakerArr30Music        = 7,
    kSpeakerArr31Cine         = 8,
    kSpeakerArr31Music        = 9,
    kSpeakerArr40Cine         = 10,
    kSpeakerArr40Music        = 11,
    kSpeakerArr41Cine         = 12,
    kSpeakerArr41Music        = 13,
    kSpeakerArr50             = 14,
    kSpeakerArr51             = 15,
    kSpeakerArr60Cine         = 16,
    kSpeakerArr60Music        = 17,
    kSpeakerArr61Cine         = 18,
    kSpeakerArr61Music        = 19,
    kSpeakerArr70Cine         = 20,
    kSpeakerArr70Music        = 21,
    kSpeakerArr71Cine         = 22,
    kSpeakerArr71Music        = 23,
    kSpeakerArr80Cine         = 24,
    kSpeakerArr80Music        = 25,
    kSpeakerArr81Cine         = 26,
    kSpeakerArr81Music        = 27,
    kSpeakerArr102            = 28
};

//==============================================================================
// The editor's size, answered to effEditGetRect.
struct ERect
{
    // The order is top, left, bottom, right, not x, y, width, height. Width is right - left and
    // height is bottom - top, so {0, 0, 300, 400} describes a 400 by 300 editor.
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

#if defined (_WIN32)
 #pragma pack (pop)
#endif

// A struct's layout is fixed where it is defined, so these checks still see the packing that was
// active above. Adding, reordering or widening a field makes compilation fail here.
static_assert (sizeof (ERect) == 8, "ERect size");
static_assert (SORVANE_VST2_OFFSET (ERect, right) == 6, "ERect::right");

// VstEvent and VstMidiEvent must be equal in size for a VstMidiEvent to be reached through the
// VstEvent pointers in VstEvents.
static_assert (sizeof (VstEvent) == 32 && sizeof (VstMidiEvent) == 32, "event record sizes");
static_assert (SORVANE_VST2_OFFSET (VstMidiEvent, midiData) == 24, "VstMidiEvent::midiData");
static_assert (sizeof (VstMidiSysexEvent) == SORVANE_VST2_BY_WIDTH (48, 32), "VstMidiSysexEvent size");
static_assert (SORVANE_VST2_OFFSET (VstMidiSysexEvent, sysexDump) == SORVANE_VST2_BY_WIDTH (32, 24), "VstMidiSysexEvent::sysexDump");

// These offsets are what a host uses to index events: the first pointer sits at 16 on 64-bit and
// at 8 on 32-bit.
static_assert (sizeof (VstEvents) == SORVANE_VST2_BY_WIDTH (32, 16), "VstEvents size");
static_assert (SORVANE_VST2_OFFSET (VstEvents, reserved) == SORVANE_VST2_BY_WIDTH (8, 4), "VstEvents::reserved");
static_assert (SORVANE_VST2_OFFSET (VstEvents, events) == SORVANE_VST2_BY_WIDTH (16, 8), "VstEvents::events");

static_assert (sizeof (VstTimeInfo) == 88, "VstTimeInfo size");
static_assert (SORVANE_VST2_OFFSET (VstTimeInfo, tempo) == 32, "VstTimeInfo::tempo");
static_assert (SORVANE_VST2_OFFSET (VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo::timeSigNumerator");
static_assert (SORVANE_VST2_OFFSET (VstTimeInfo, smpteFrameRate) == 76, "VstTimeInfo::smpteFrameRate");
static_assert (SORVANE_VST2_OFFSET (VstTimeInfo, flags) == 84, "VstTimeInfo::flags");

// The pin and speaker records contain only chars, floats and 32-bit integers, so these sizes hold
// on both targets without needing a width switch.
static_assert (sizeof (VstPinProperties) == 128, "VstPinProperties size");
static_assert (SORVANE_VST2_OFFSET (VstPinProperties, shortLabel) == 72, "VstPinProperties::shortLabel");
static_assert (sizeof (VstSpeakerProperties) == 112, "VstSpeakerProperties size");
static_assert (sizeof (VstSpeakerArrangement) == 8 + 8 * 112, "VstSpeakerArrangement size");

#undef SORVANE_VST2_BY_WIDTH
#undef SORVANE_VST2_OFFSET

#endif
