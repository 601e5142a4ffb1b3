// CoreAudioTypes: the HAL's scalar types, records, statuses and four-character constants.
#pragma once

// These are the names system code uses when it talks to the simulated HAL, in
// the global namespace as the platform has them. Records keep the platform's
// byte layouts (LP64, natural alignment), because callers exchange them as raw
// property bytes; each layout is pinned below.

#include <cstddef>
#include <cstdint>

using UInt8 = uint8_t;
using UInt16 = uint16_t;
using UInt32 = uint32_t;
using UInt64 = uint64_t;
using SInt16 = int16_t;
using SInt32 = int32_t;
using SInt64 = int64_t;
using Float32 = float;
using Float64 = double;
using Boolean = uint8_t;
using OSStatus = int32_t;

using AudioObjectID = UInt32;
using AudioClassID = UInt32;
using AudioDeviceID = AudioObjectID;
using AudioStreamID = AudioObjectID;
using AudioObjectPropertySelector = UInt32;
using AudioObjectPropertyScope = UInt32;
using AudioObjectPropertyElement = UInt32;
using AudioFormatID = UInt32;
using AudioFormatFlags = UInt32;
using AudioChannelLabel = UInt32;
using AudioChannelLayoutTag = UInt32;

// A four-character code packed big-endian: the first character is the most
// significant byte.
constexpr UInt32 kFourCC(const char (&code)[5])
{
    // The cast to UInt8 comes before the widening because char may be signed: a byte of 0x80 or
    // more would otherwise spread its sign over the higher bytes. "glob" packs to 0x676C6F62. The
    // char[5] parameter admits just four characters and a terminator, so a short code must carry
    // its trailing space, as "usb " does.
    return (UInt32(UInt8(code[0])) << 24) | (UInt32(UInt8(code[1])) << 16) | (UInt32(UInt8(code[2])) << 8)
        | UInt32(UInt8(code[3]));
}

struct AudioObjectPropertyAddress {
    AudioObjectPropertySelector mSelector = 0;
    AudioObjectPropertyScope mScope = 0;
    AudioObjectPropertyElement mElement = 0;

    // Compares the three members exactly. A wildcard scope or element equals only itself here;
    // matching by wildcard is up to the code that wants it.
    bool operator==(const AudioObjectPropertyAddress&) const = default;
};
static_assert(sizeof(AudioObjectPropertyAddress) == 12);

// Both ends belong to the range, as HAL.cpp tests it, so a single supported value is written with
// equal ends, such as {44100, 44100}.
struct AudioValueRange {
    Float64 mMinimum = 0;
    Float64 mMaximum = 0;
};
static_assert(sizeof(AudioValueRange) == 16);

// One Float64 and eight UInt32 fill the 40 bytes with no padding. The sizes must agree with one
// another: interleaved stereo of 32-bit floats has 2 channels, 32 bits per channel and 8 bytes per
// frame, and HAL.cpp multiplies mBytesPerFrame by a frame count to size buffers.
struct AudioStreamBasicDescription {
    Float64 mSampleRate = 0;
    AudioFormatID mFormatID = 0;
    AudioFormatFlags mFormatFlags = 0;
    UInt32 mBytesPerPacket = 0;
    UInt32 mFramesPerPacket = 0;
    UInt32 mBytesPerFrame = 0;
    UInt32 mChannelsPerFrame = 0;
    UInt32 mBitsPerChannel = 0;
    UInt32 mReserved = 0;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);
static_assert(offsetof(AudioStreamBasicDescription, mFormatID) == 8);
static_assert(offsetof(AudioStreamBasicDescription, mReserved) == 36);

struct AudioStreamRangedDescription {
    AudioStreamBasicDescription mFormat;
    AudioValueRange mSampleRateRange;
};
static_assert(sizeof(AudioStreamRangedDescription) == 56);
static_assert(offsetof(AudioStreamRangedDescription, mSampleRateRange) == 40);

struct AudioBuffer {
    UInt32 mNumberChannels = 0;
    // Counted in bytes, not frames. HAL.cpp patches this member in place inside a stored buffer
    // list when the buffer frame size changes.
    UInt32 mDataByteSize = 0;
    void* mData = nullptr;
};
static_assert(sizeof(AudioBuffer) == 16);

// Variable length: 8 bytes of header (count and padding), then mNumberBuffers
// buffers of 16 bytes.
struct AudioBufferList {
    // Four bytes of padding follow, because AudioBuffer holds a pointer and aligns to 8. The count
    // may exceed the one buffer declared below; the others lie directly behind it in the same
    // allocation.
    UInt32 mNumberBuffers = 0;
    AudioBuffer mBuffers[1];
};
static_assert(sizeof(AudioBufferList) == 24);
static_assert(offsetof(AudioBufferList, mBuffers) == 8);
// A list of n buffers takes this header plus 16 * n bytes, so two buffers take 40. The sizeof of
// the struct covers one buffer and is the wrong base for that sum.
constexpr size_t kAudioBufferListHeaderSize = offsetof(AudioBufferList, mBuffers);

struct AudioChannelDescription {
    AudioChannelLabel mChannelLabel = 0;
    UInt32 mChannelFlags = 0;
    Float32 mCoordinates[3] = {0, 0, 0};
};
static_assert(sizeof(AudioChannelDescription) == 20);

// Variable length: 12 bytes of header, then mNumberChannelDescriptions
// descriptions of 20 bytes.
struct AudioChannelLayout {
    AudioChannelLayoutTag mChannelLayoutTag = 0;
    UInt32 mChannelBitmap = 0;
    UInt32 mNumberChannelDescriptions = 0;
    AudioChannelDescription mChannelDescriptions[1];
};
static_assert(sizeof(AudioChannelLayout) == 32);
static_assert(offsetof(AudioChannelLayout, mChannelDescriptions) == 12);
// A layout of n descriptions takes 12 + 20 * n bytes: 132 for six channels, while sizeof, 32, is
// right for one.
constexpr size_t kAudioChannelLayoutHeaderSize = offsetof(AudioChannelLayout, mChannelDescriptions);

// The property data of a translation read: the caller's input bytes and room
// for the output, both owned by the caller.
struct AudioValueTranslation {
    // The two pointers align to 8, so four bytes of padding follow each size member. HAL.cpp
    // copies the whole record out of the property data, checks both sizes for equality and then
    // works through the pointers.
    void* mInputData = nullptr;
    UInt32 mInputDataSize = 0;
    void* mOutputData = nullptr;
    UInt32 mOutputDataSize = 0;
};
static_assert(sizeof(AudioValueTranslation) == 32);
static_assert(offsetof(AudioValueTranslation, mOutputData) == 16);

// Variable length: 12 bytes of header, then one on/off flag per stream.
struct AudioHardwareIOProcStreamUsage {
    // Filled in by the caller even for a read, since it says whose usage is wanted. Three streams
    // make 12 + 4 * 3 = 24 bytes; the flags begin at offset 12, directly after the count.
    void* mIOProc = nullptr;
    UInt32 mNumberStreams = 0;
    UInt32 mStreamIsOn[1] = {0};
};
static_assert(sizeof(AudioHardwareIOProcStreamUsage) == 16);
static_assert(offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn) == 12);
constexpr size_t kAudioHardwareIOProcStreamUsageHeaderSize = offsetof(AudioHardwareIOProcStreamUsage, mStreamIsOn);

struct SMPTETime {
    SInt16 mSubframes = 0;
    SInt16 mSubframeDivisor = 0;
    UInt32 mCounter = 0;
    UInt32 mType = 0;
    UInt32 mFlags = 0;
    SInt16 mHours = 0;
    SInt16 mMinutes = 0;
    SInt16 mSeconds = 0;
    SInt16 mFrames = 0;
};
static_assert(sizeof(SMPTETime) == 24);

struct AudioTimeStamp {
    Float64 mSampleTime = 0;
    UInt64 mHostTime = 0;
    Float64 mRateScalar = 0;
    UInt64 mWordClockTime = 0;
    // The four 8-byte members before it end at 32, this record takes 24, and the two UInt32 after
    // it close the 64 bytes without padding.
    SMPTETime mSMPTETime;
    // A combination of the kAudioTimeStamp…Valid bits. A member whose bit is clear carries no
    // meaning, whatever its value.
    UInt32 mFlags = 0;
    UInt32 mReserved = 0;
};
static_assert(sizeof(AudioTimeStamp) == 64);

constexpr UInt32 kAudioTimeStampSampleTimeValid = 1u << 0;
constexpr UInt32 kAudioTimeStampHostTimeValid = 1u << 1;
constexpr UInt32 kAudioTimeStampRateScalarValid = 1u << 2;

// Statuses, as the HAL reports them.
constexpr OSStatus kAudioHardwareNoError = 0;
// Every code here is ASCII, so its top bit is clear and the conversion to a signed status keeps
// the value: "stop" is 0x73746F70, or 1937010544. Any status other than 0 is a failure.
constexpr OSStatus kAudioHardwareNotRunningError = OSStatus(kFourCC("stop"));
constexpr OSStatus kAudioHardwareUnspecifiedError = OSStatus(kFourCC("what"));
constexpr OSStatus kAudioHardwareUnknownPropertyError = OSStatus(kFourCC("who?"));
constexpr OSStatus kAudioHardwareBadPropertySizeError = OSStatus(kFourCC("!siz"));
// HAL.cpp answers this for a property that exists but may not be written, for a value outside the
// supported ones, and for null data on a read.
constexpr OSStatus kAudioHardwareIllegalOperationError = OSStatus(kFourCC("nope"));
constexpr OSStatus kAudioHardwareBadObjectError = OSStatus(kFourCC("!obj"));
constexpr OSStatus kAudioHardwareBadDeviceError = OSStatus(kFourCC("!dev"));
constexpr OSStatus kAudioHardwareBadStreamError = OSStatus(kFourCC("!str"));
constexpr OSStatus kAudioHardwareUnsupportedOperationError = OSStatus(kFourCC("unop"));
constexpr OSStatus kAudioDeviceUnsupportedFormatError = OSStatus(kFourCC("!dat"));
constexpr OSStatus kAudioDevicePermissionsError = OSStatus(kFourCC("!hog"));

// Zero is never a live object, which lets callers test an ID as a condition and lets lookups
// return it for "not found".
constexpr AudioObjectID kAudioObjectUnknown = 0;
constexpr AudioObjectID kAudioObjectSystemObject = 1;

constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeGlobal = kFourCC("glob");
constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeInput = kFourCC("inpt");
constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeOutput = kFourCC("outp");
constexpr AudioObjectPropertyScope kAudioObjectPropertyScopePlayThrough = kFourCC("ptru");
constexpr AudioObjectPropertyScope kAudioObjectPropertyScopeWildcard = kFourCC("****");
constexpr AudioObjectPropertySelector kAudioObjectPropertySelectorWildcard = kFourCC("****");
constexpr AudioObjectPropertyElement kAudioObjectPropertyElementMain = 0;
// Element 0 is the main element, a real one, so the wildcard has to be a value no channel number
// reaches.
constexpr AudioObjectPropertyElement kAudioObjectPropertyElementWildcard = 0xFFFFFFFFu;

// Object classes.
constexpr AudioClassID kAudioObjectClassID = kFourCC("aobj");
constexpr AudioClassID kAudioSystemObjectClassID = kFourCC("asys");
constexpr AudioClassID kAudioPlugInClassID = kFourCC("aplg");
constexpr AudioClassID kAudioDeviceClassID = kFourCC("adev");
constexpr AudioClassID kAudioAggregateDeviceClassID = kFourCC("aagg");
constexpr AudioClassID kAudioClockDeviceClassID = kFourCC("aclk");
constexpr AudioClassID kAudioStreamClassID = kFourCC("astr");
constexpr AudioClassID kAudioControlClassID = kFourCC("actl");
constexpr AudioClassID kAudioLevelControlClassID = kFourCC("levl");
constexpr AudioClassID kAudioVolumeControlClassID = kFourCC("vlme");
constexpr AudioClassID kAudioBooleanControlClassID = kFourCC("togl");
constexpr AudioClassID kAudioMuteControlClassID = kFourCC("mute");
constexpr AudioClassID kAudioStereoPanControlClassID = kFourCC("span");
constexpr AudioClassID kAudioProcessClassID = kFourCC("clnt");
constexpr AudioClassID kAudioTapClassID = kFourCC("tcls");

// Formats.
constexpr AudioFormatID kAudioFormatLinearPCM = kFourCC("lpcm");
// Flags are combined: packed 32-bit float is 1 | 8 = 9, packed signed integer 4 | 8 = 12. Bit 4,
// which the platform uses for high-aligned samples, has no constant here, hence the jump from 3 to
// 5.
constexpr AudioFormatFlags kAudioFormatFlagIsFloat = 1u << 0;
constexpr AudioFormatFlags kAudioFormatFlagIsBigEndian = 1u << 1;
constexpr AudioFormatFlags kAudioFormatFlagIsSignedInteger = 1u << 2;
constexpr AudioFormatFlags kAudioFormatFlagIsPacked = 1u << 3;
constexpr AudioFormatFlags kAudioFormatFlagIsNonInterleaved = 1u << 5;
constexpr AudioFormatFlags kAudioFormatFlagIsNonMixable = 1u << 6;

// Transport types.
constexpr UInt32 kAudioDeviceTransportTypeBuiltIn = kFourCC("bltn");
constexpr UInt32 kAudioDeviceTransportTypeAggregate = kFourCC("grup");
constexpr UInt32 kAudioDeviceTransportTypeVirtual = kFourCC("virt");
constexpr UInt32 kAudioDeviceTransportTypeUSB = kFourCC("usb ");
constexpr UInt32 kAudioDeviceTransportTypeBluetooth = kFourCC("blue");
constexpr UInt32 kAudioDeviceTransportTypeBluetoothLE = kFourCC("blea");
constexpr UInt32 kAudioDeviceTransportTypeHDMI = kFourCC("hdmi");
constexpr UInt32 kAudioDeviceTransportTypeDisplayPort = kFourCC("dprt");
constexpr UInt32 kAudioDeviceTransportTypeAirPlay = kFourCC("airp");
constexpr UInt32 kAudioDeviceTransportTypeThunderbolt = kFourCC("thun");

// Channel labels that give a channel no role.
constexpr AudioChannelLabel kAudioChannelLabel_Unused = 0;
constexpr AudioChannelLabel kAudioChannelLabel_Unknown = 0xFFFFFFFFu;
constexpr AudioChannelLabel kAudioChannelLabel_Left = 1;
constexpr AudioChannelLabel kAudioChannelLabel_Right = 2;
// Tag 0 is not "no layout": it tells a reader to take the channel roles from the descriptions that
// follow the header.
constexpr AudioChannelLayoutTag kAudioChannelLayoutTag_UseChannelDescriptions = 0;

// Callbacks. Blocks are shared callables: a listener block is removed by
// passing the same pointer that was added.
#include <functional>
#include <memory>

using AudioObjectPropertyListenerProc = OSStatus (*)(AudioObjectID inObjectID, UInt32 inNumberAddresses,
    const AudioObjectPropertyAddress* inAddresses, void* inClientData);
using AudioObjectPropertyListenerBlock
    = std::shared_ptr<const std::function<void(UInt32 inNumberAddresses, const AudioObjectPropertyAddress* inAddresses)>>;

using AudioDeviceIOProc = OSStatus (*)(AudioObjectID inDevice, const AudioTimeStamp* inNow, const AudioBufferList* inInputData,
    const AudioTimeStamp* inInputTime, AudioBufferList* outOutputData, const AudioTimeStamp* inOutputTime, void* inClientData);
using AudioDeviceIOBlock = std::shared_ptr<const std::function<void(const AudioTimeStamp* inNow, const AudioBufferList* inInputData,
    const AudioTimeStamp* inInputTime, AudioBufferList* outOutputData, const AudioTimeStamp* inOutputTime)>>;
// Names one IO procedure registration; opaque to callers.
using AudioDeviceIOProcID = struct OpaqueAudioDeviceIOProcID*;
