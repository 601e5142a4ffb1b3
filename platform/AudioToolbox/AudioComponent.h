// AudioComponent: the component registry's C functions, descriptions, type codes and statuses.
#pragma once

// Each call answers from ComponentRegistry::current() (ComponentRegistry.h).
// A component is a record that lives as long as the process, so an
// AudioComponent stays valid for good once found. Object results (names,
// configuration info, URLs) are ObjectReferences that the caller owns and
// adopts (platform/CoreAudio/ObjectReference.h). Any thread.

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/CoreAudio/ObjectReference.h"

#include <string_view>

using OSType = UInt32;

// Fields in the platform's order; zero fields of a search match anything, and
// flags are compared under the search's mask.
struct AudioComponentDescription {
    OSType componentType = 0;
    OSType componentSubType = 0;
    OSType componentManufacturer = 0;
    UInt32 componentFlags = 0;
    UInt32 componentFlagsMask = 0;
    bool operator==(const AudioComponentDescription&) const = default;
};
static_assert(sizeof(AudioComponentDescription) == 20);

namespace platform::audiotoolbox {
struct ComponentRecord;
}
using AudioComponent = const platform::audiotoolbox::ComponentRecord*;

// Component flags: version-3 units carry bit 2.
constexpr UInt32 kAudioComponentFlag_IsV3AudioUnit = 4;

constexpr OSType kAudioUnitType_Effect = kFourCC("aufx");
constexpr OSType kAudioUnitType_MusicEffect = kFourCC("aumf");
constexpr OSType kAudioUnitType_Generator = kFourCC("augn");
constexpr OSType kAudioUnitType_MusicDevice = kFourCC("aumu");

constexpr OSStatus noErr = 0;
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_InvalidElement = -10877;
constexpr OSStatus kAudioUnitErr_NoConnection = -10876;
constexpr OSStatus kAudioUnitErr_FailedInitialization = -10875;
constexpr OSStatus kAudioUnitErr_TooManyFramesToProcess = -10874;
constexpr OSStatus kAudioUnitErr_InvalidFile = -10871;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_InvalidScope = -10866;
constexpr OSStatus kAudioUnitErr_PropertyNotWritable = -10865;
constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
constexpr OSStatus kAudioUnitErr_InvalidPropertyValue = -10851;
constexpr OSStatus kAudioUnitErr_InvalidOfflineRender = -10848;
constexpr OSStatus kAudioUnitErr_RenderTimeout = -66745;
constexpr OSStatus kAudioComponentErr_InstanceInvalidated = -66749;
// A component handle that is no component of this process.
constexpr OSStatus kAudioComponentErr_BadComponent = -2005;

// The next component after `inComponent` (null: from the start) that matches
// `inDesc` (null: every component), in registry order; null when none is left.
AudioComponent AudioComponentFindNext(AudioComponent inComponent, const AudioComponentDescription* inDesc);
UInt32 AudioComponentCount(const AudioComponentDescription* inDesc);
OSStatus AudioComponentGetDescription(AudioComponent inComponent, AudioComponentDescription* outDesc);
// "vendor: name", as a string the caller adopts.
OSStatus AudioComponentCopyName(AudioComponent inComponent, platform::coreaudio::ObjectReference* outName);
OSStatus AudioComponentGetVersion(AudioComponent inComponent, UInt32* outVersion);
// A dictionary the caller adopts: "InitialInputs", "InitialOutputs",
// "ChannelConfigurations" (pairs of counts; negative counts are wildcards) and
// "HasCustomView".
OSStatus AudioComponentCopyConfigurationInfo(AudioComponent inComponent, platform::coreaudio::ObjectReference* outInfo);

// The component's bundle as a URL value the caller adopts. Code reaches it
// only through lookUpFunction(), since it may be missing.
// The URL is the bundle's directory, as a string.
using AudioComponentCopyComponentURLProc = OSStatus (*)(AudioComponent, platform::coreaudio::ObjectReference*);
OSStatus AudioComponentCopyComponentURL(AudioComponent inComponent, platform::coreaudio::ObjectReference* outURL);

namespace platform::audiotoolbox {

// The address of one of this library's functions that code binds to by name
// at run time ("AudioComponentCopyComponentURL"), or null when it is absent:
// unknown names, and names a test has hidden. Any thread.
void* lookUpFunction(std::string_view name);
void setFunctionHidden(std::string_view name, bool hidden);

// "%4.4s" of a code's big-endian bytes, a zero byte ending it early.
std::string fourCharacterText(OSType code);

} // namespace platform::audiotoolbox
