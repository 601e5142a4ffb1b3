// AudioUnitParameters: parameter units and flags, property numbers and scopes, and the records properties carry.
#pragma once

// Records keep the platform's byte layouts (LP64), since callers exchange
// them as raw property bytes; each is pinned below. String and dictionary
// fields are ObjectReferences (platform/CoreAudio/ObjectReference.h).

#include "platform/AudioToolbox/AudioComponent.h"

#include <cstddef>

using AudioUnitPropertyID = UInt32;
using AudioUnitScope = UInt32;
using AudioUnitElement = UInt32;
using AudioUnitParameterID = UInt32;
using AudioUnitParameterValue = Float32;
using AudioUnitParameterUnit = UInt32;
using AudioUnitParameterOptions = UInt32;

// Defines the numbers and record layouts that a host and an audio unit must agree on. A property
// number together with a scope says what is being asked, and the structs give the bytes that
// travel for some of those properties. Each constant is written out with its value, gaps included,
// because the values are the interface and can't be renumbered. Fields start at zero or null, and
// the assertions after the records stop the build when a size or a pinned offset moves. The helper
// at the end fills in a stream description from a rate and a channel count.
constexpr AudioUnitScope kAudioUnitScope_Global = 0;
constexpr AudioUnitScope kAudioUnitScope_Input = 1;
constexpr AudioUnitScope kAudioUnitScope_Output = 2;

// Zero is a real property here, as it is a real scope above, so neither can double as a marker for
// "none".
constexpr AudioUnitPropertyID kAudioUnitProperty_ClassInfo = 0;
constexpr AudioUnitPropertyID kAudioUnitProperty_SampleRate = 2;
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterList = 3;
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterInfo = 4;
constexpr AudioUnitPropertyID kAudioUnitProperty_StreamFormat = 8;
constexpr AudioUnitPropertyID kAudioUnitProperty_ElementCount = 11;
constexpr AudioUnitPropertyID kAudioUnitProperty_Latency = 12;
constexpr AudioUnitPropertyID kAudioUnitProperty_MaximumFramesPerSlice = 14;
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterValueStrings = 16;
constexpr AudioUnitPropertyID kAudioUnitProperty_AudioChannelLayout = 19;
constexpr AudioUnitPropertyID kAudioUnitProperty_SetRenderCallback = 23;
constexpr AudioUnitPropertyID kAudioUnitProperty_FactoryPresets = 24;
constexpr AudioUnitPropertyID kAudioUnitProperty_HostCallbacks = 27;
constexpr AudioUnitPropertyID kAudioUnitProperty_CocoaUI = 31;
constexpr AudioUnitPropertyID kAudioUnitProperty_ParameterClumpName = 35;
constexpr AudioUnitPropertyID kAudioUnitProperty_PresentPreset = 36;
constexpr AudioUnitPropertyID kAudioUnitProperty_AUHostIdentifier = 46;
constexpr AudioUnitPropertyID kAudioUnitProperty_RequestViewController = 56;

// This zero is also the default of AudioUnitParameterInfo::unit, so a record whose unit was never
// set reads as generic.
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Generic = 0;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Indexed = 1;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Boolean = 2;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Percent = 3;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Seconds = 4;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_SampleFrames = 5;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Hertz = 8;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Cents = 9;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_RelativeSemiTones = 10;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_MIDINoteNumber = 11;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Decibels = 13;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Degrees = 15;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Octaves = 21;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_BPM = 22;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Beats = 23;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_Milliseconds = 24;
constexpr AudioUnitParameterUnit kAudioUnitParameterUnit_CustomUnit = 26;

// Each flag is a single bit, so they combine with OR: readable and writable together give
// 0xC0000000. The literals are unsigned because bit 31 would be the sign bit of an int.
constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_CFNameRelease = 1u << 4;
constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasClump = 1u << 20;
constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_ValuesHaveStrings = 1u << 21;
constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_DisplayLogarithmic = 1u << 22;
constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_HasCFNameString = 1u << 27;
constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsReadable = 1u << 30;
constexpr AudioUnitParameterOptions kAudioUnitParameterFlag_IsWritable = 1u << 31;

// ParameterInfo (element = the parameter's ID): a fixed C name, the unit's
// name for the custom unit, the clump, the full name under HasCFNameString.
// With CFNameRelease set the reader owns unitName and cfNameString.
struct AudioUnitParameterInfo {
    // Four bytes of padding follow, since the reference after it needs 8-byte alignment: 52 + 4 =
    // 56, the offset asserted below.
    char name[52] = {};
    platform::coreaudio::ObjectReference unitName = nullptr;
    // Takes bytes 64 to 67; padding then carries the next reference to offset 72.
    UInt32 clumpID = 0;
    platform::coreaudio::ObjectReference cfNameString = nullptr;
    AudioUnitParameterUnit unit = 0;
    AudioUnitParameterValue minValue = 0;
    AudioUnitParameterValue maxValue = 0;
    AudioUnitParameterValue defaultValue = 0;
    AudioUnitParameterOptions flags = 0;
};
// The five 4-byte fields from unit on run from 80 to 100, and the struct's 8-byte alignment rounds
// the size up to 104.
static_assert(sizeof(AudioUnitParameterInfo) == 104);
// The size alone would miss a reordering: swapping unit and flags still gives 104 bytes, but every
// reader would take one for the other. The offsets catch that.
static_assert(offsetof(AudioUnitParameterInfo, unitName) == 56);
static_assert(offsetof(AudioUnitParameterInfo, clumpID) == 64);
static_assert(offsetof(AudioUnitParameterInfo, cfNameString) == 72);
static_assert(offsetof(AudioUnitParameterInfo, unit) == 80);
static_assert(offsetof(AudioUnitParameterInfo, flags) == 96);

// PresentPreset and the elements of FactoryPresets.
struct AUPreset {
    // Padding after this 4-byte number puts the name at offset 8, which gives 4 + 4 + 8 = 16
    // bytes. FactoryPresets readers step through memory by that size.
    SInt32 presetNumber = 0;
    platform::coreaudio::ObjectReference presetName = nullptr;
};
static_assert(sizeof(AUPreset) == 16);

// One record serves both directions of a query: the caller fills the two "in" fields and the unit
// answers in outName. The two 4-byte fields fill the first eight bytes exactly, so there is no
// padding.
struct AudioUnitParameterNameInfo {
    UInt32 inID = 0;
    SInt32 inDesiredLength = 0;
    platform::coreaudio::ObjectReference outName = nullptr;
};
static_assert(sizeof(AudioUnitParameterNameInfo) == 16);

struct AUHostVersionIdentifier {
    platform::coreaudio::ObjectReference hostName = nullptr;
    // Tail padding of four bytes follows, so the record is 16 bytes long and not 12. A caller that
    // passes a length must use sizeof.
    UInt32 hostVersion = 0;
};
static_assert(sizeof(AUHostVersionIdentifier) == 16);

using AudioUnitRenderActionFlags = UInt32;
// Declared but not defined here, so code with only this header can pass the pointer around but
// can't look inside, and the compiler won't mix it up with other pointer types.
struct OpaqueAudioUnit;
using AudioUnit = OpaqueAudioUnit*;
using AudioComponentInstance = AudioUnit;

using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
    const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData);
// The function and its context travel as a pair: whoever calls inputProc passes inputProcRefCon
// back as the first argument. Replacing one without the other hands a callback the wrong context.
struct AURenderCallbackStruct {
    AURenderCallback inputProc = nullptr;
    void* inputProcRefCon = nullptr;
};
static_assert(sizeof(AURenderCallbackStruct) == 16);

using HostCallback_GetBeatAndTempo = OSStatus (*)(void* inHostUserData, Float64* outCurrentBeat, Float64* outCurrentTempo);
using HostCallback_GetMusicalTimeLocation = OSStatus (*)(void* inHostUserData, UInt32* outDeltaSampleOffsetToNextBeat,
    Float32* outTimeSigNumerator, UInt32* outTimeSigDenominator, Float64* outCurrentMeasureDownBeat);
using HostCallback_GetTransportState = OSStatus (*)(void* inHostUserData, Boolean* outIsPlaying,
    Boolean* outTransportStateChanged, Float64* outCurrentSampleInTimeLine, Boolean* outIsCycling,
    Float64* outCycleStartBeat, Float64* outCycleEndBeat);
// hostUserData is the first argument of each typed callback below. The callbacks start out null,
// and a host may supply only some of them, so a unit has to test each one before calling it.
struct HostCallbackInfo {
    void* hostUserData = nullptr;
    HostCallback_GetBeatAndTempo beatAndTempoProc = nullptr;
    HostCallback_GetMusicalTimeLocation musicalTimeLocationProc = nullptr;
    HostCallback_GetTransportState transportStateProc = nullptr;
    // Held as an untyped pointer, so it can't be called without a cast. It still has to be
    // present: five 8-byte pointers make up the 40 bytes.
    void* transportStateProc2 = nullptr;
};
static_assert(sizeof(HostCallbackInfo) == 40);

// CocoaUI: where a unit's own editor lives: a bundle (a path) and the names of its factory classes.
struct AudioUnitCocoaViewInfo {
    platform::coreaudio::ObjectReference mCocoaAUViewBundleLocation = nullptr;
    // The array is declared with one entry but may run past the end of the struct when a view has
    // more classes: one name takes 8 + 8 = 16 bytes, two take 24. Readers should go by the
    // property's reported size, not by sizeof.
    platform::coreaudio::ObjectReference mCocoaAUViewClass[1] = {nullptr};
};
static_assert(sizeof(AudioUnitCocoaViewInfo) == 16);

// The format every unit here renders in: 32-bit float, packed, non-interleaved (flags 41).
constexpr UInt32 kAudioFormatLinearPCMFloatNonInterleavedFlags = 41;
// The flags value is 1 (float) + 8 (packed) + 32 (non-interleaved) = 41, and the byte counts below
// hold only together with that last bit.
inline AudioStreamBasicDescription floatNonInterleavedFormat(double sampleRate, UInt32 channels)
{
    AudioStreamBasicDescription format;
    format.mSampleRate = sampleRate;
    format.mFormatID = kFourCC("lpcm");
    format.mFormatFlags = kAudioFormatLinearPCMFloatNonInterleavedFlags;
    // Sizes describe one channel's buffer, because each channel has its own: 32 bits are 4 bytes,
    // whatever the channel count. Stereo at 512 frames is two buffers of 2,048 bytes; multiplying
    // by the channels here would describe interleaved data.
    format.mBytesPerPacket = 4;
    format.mFramesPerPacket = 1;
    format.mBytesPerFrame = 4;
    format.mChannelsPerFrame = channels;
    format.mBitsPerChannel = 32;
    return format;
}
