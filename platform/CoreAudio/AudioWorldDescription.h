// AudioWorldDescription: the devices, processes and registry services of a simulated audio world.
#pragma once

#include "platform/CoreAudio/BluetoothDeviceDescription.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/CoreAudio/ProcessSignal.h"
#include "platform/System/IOKitRegistry.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::coreaudio {

// One property given as it lies in the HAL: raw bytes, or an object (a JSON
// value turned into a string, array, dictionary or number object).
struct RawPropertyDescription {
    AudioObjectPropertyAddress address;
    std::vector<uint8_t> bytes;
    std::optional<nlohmann::json> object;
    bool settable = false;
};

struct StreamDescription {
    // The physical format; the virtual format is the same unless given.
    AudioStreamBasicDescription format;
    std::optional<AudioStreamBasicDescription> virtualFormat;
    // Empty: one entry per device sample-rate range, with the stream's format.
    std::vector<AudioStreamRangedDescription> availableFormats;
    UInt32 terminalType = 0;
    UInt32 startingChannel = 1;
    UInt32 latency = 0;
    bool active = true;
};

struct DataSourceDescription {
    UInt32 id = 0;
    std::string name;
};

// One side (input or output) of a device.
struct DeviceSideDescription {
    std::vector<StreamDescription> streams;
    UInt32 latency = 0;
    UInt32 safetyOffset = 0;
    // The labels of the preferred channel layout ("srnd"), one per channel; none: no layout.
    std::optional<std::vector<AudioChannelLabel>> layout;
    // The preferred stereo pair ("dch2"); none: [1, 2] for two or more channels, else absent.
    std::optional<std::vector<UInt32>> preferredStereo;
    // Volume scalars by element (0 is the main element); an element without an entry has no control.
    std::map<UInt32, Float32> volumes;
    AudioValueRange volumeDecibelRange {-64.0, 0.0};
    std::optional<bool> mute;
    std::optional<Float32> pan;
    std::vector<DataSourceDescription> sources;
    std::optional<UInt32> source;
    // Element names ("lchn") for channels 1 … n; missing ones are unreadable.
    std::vector<std::string> channelNames;
    bool canBeDefault = true;

    UInt32 channelCount() const
    {
        UInt32 count = 0;
        for (const StreamDescription& stream : streams)
            count += stream.format.mChannelsPerFrame;
        return count;
    }
};

struct AggregateDescription {
    std::vector<std::string> subDeviceUIDs;
    std::string mainSubDeviceUID;
    std::optional<nlohmann::json> composition;
};

struct DeviceDescription {
    std::string uid;
    std::string name;
    std::string manufacturer;
    std::string modelUID;
    std::string modelName;
    UInt32 transportType = kAudioDeviceTransportTypeBuiltIn;
    bool hidden = false;
    bool canBeSoundEffects = true;
    Float64 sampleRate = 48000.0;
    // Nominal rate ranges ("nsr#"); empty: the nominal rate alone.
    std::vector<AudioValueRange> sampleRates;
    UInt32 bufferFrameSize = 512;
    AudioValueRange bufferFrameSizeRange {15.0, 4096.0};
    UInt32 clockDomain = 0;
    std::string iconURL;
    std::string configurationApplication;
    // Writes the device refuses, with the status it answers (0: accepted).
    OSStatus sampleRateWriteStatus = 0;
    OSStatus bufferFrameSizeWriteStatus = 0;
    std::optional<DeviceSideDescription> input;
    std::optional<DeviceSideDescription> output;
    std::optional<AggregateDescription> aggregate;
    std::vector<RawPropertyDescription> properties;
};

struct ClockDeviceDescription {
    std::string uid;
    std::string name;
    Float64 sampleRate = 48000.0;
    UInt32 transportType = kAudioDeviceTransportTypeVirtual;
    UInt32 clockDomain = 0;
    UInt32 latency = 0;
};

// An audio-producing (or capturing) process as the HAL lists it.
struct ProcessDescription {
    SInt32 pid = 0;
    std::string bundleID;
    std::vector<std::string> inputDeviceUIDs;
    std::vector<std::string> outputDeviceUIDs;
    // Plays on the system's default output, whichever it is, moving with it as an application that leaves its
    // output to the system does; `outputDeviceUIDs` is then empty.
    bool followsDefaultOutput = false;
    bool runningInput = false;
    bool runningOutput = false;
    // What it plays while it runs output.
    ProcessSignal signal;
};

struct TapDescription {
    std::string uid;
    std::optional<nlohmann::json> description;
    AudioStreamBasicDescription format;
};

struct RegistryServiceDescription {
    // The name other services use as their "parent".
    std::string name;
    std::string parent;
    iokit::IOKitServiceDescription service;
};

struct AudioWorldDescription {
    std::vector<DeviceDescription> devices;
    std::vector<ClockDeviceDescription> clockDevices;
    std::vector<ProcessDescription> processes;
    std::vector<TapDescription> taps;
    std::vector<RegistryServiceDescription> registry;
    std::vector<BluetoothDeviceDescription> bluetooth;
    std::string defaultInputUID;
    std::string defaultOutputUID;
    std::string soundEffectsUID;
};

} // namespace platform::coreaudio
