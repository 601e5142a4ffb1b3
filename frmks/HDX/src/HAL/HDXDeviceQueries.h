// HDXDeviceQueries: the class-level HAL reads and writes of a device, each with its fixed fallback.
#pragma once

#include "HDXBasicStream.h"
#include "HDXCoreBuffer.h"
#include "HDXRangedStream.h"
#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The device object and its users ask these of a device identifier; every
// failed read gives the fallback its comment names, every failed write false,
// and nothing is logged. They are virtual so that a device class can replace
// any of them (the device object calls them through its class's queries).
// Any thread; each call reads the HAL on the calling thread.
class HDXDeviceQueries {
public:
    virtual ~HDXDeviceQueries() = default;
    static HDXDeviceQueries& shared();

    virtual std::optional<std::string> _deviceUIDForDeviceID(AudioObjectID deviceID) const;    // none
    virtual AudioObjectID _deviceIDForDeviceUID(const std::string* uid) const;                  // 0
    virtual AudioObjectID _deviceDefaultInputDeviceID() const;                                  // 0
    virtual AudioObjectID _deviceDefaultOutputDeviceID() const;                                 // 0
    virtual AudioObjectID _deviceDefaultSoundEffectsDeviceID() const;                           // 0
    virtual std::string _deviceName(AudioObjectID deviceID) const;                              // ""
    virtual std::string _deviceManufacturer(AudioObjectID deviceID) const;                      // ""
    virtual std::string _deviceModel(AudioObjectID deviceID) const;                             // ""
    virtual UInt32 _deviceTransportType(AudioObjectID deviceID) const;                          // 0
    virtual std::string _deviceTransportTypeString(AudioObjectID deviceID) const;               // ""
    virtual bool _deviceHidden(AudioObjectID deviceID) const;                                   // false
    virtual bool _deviceCanBeDefaultDevice(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;   // false
    virtual bool _deviceCanBeSoundEffectsDevice(AudioObjectID deviceID) const;                  // false
    virtual std::optional<platform::foundation::URL> _deviceIconURL(AudioObjectID deviceID) const;          // none
    virtual std::optional<platform::foundation::Value> _deviceIOThreadOSWorkgroup(AudioObjectID deviceID) const;   // none
    virtual UInt32 _deviceLatency(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;        // 0
    virtual UInt32 _deviceSafetyOffset(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;   // 0
    virtual UInt32 _deviceFrameCount(AudioObjectID deviceID) const;                                     // 512
    virtual bool _deviceSetFrameCount(AudioObjectID deviceID, UInt32 frameCount) const;
    virtual bool _deviceSetDuckOptOut(AudioObjectID deviceID, bool optOut) const;
    virtual SInt32 _deviceHoggingPID(AudioObjectID deviceID) const;                                     // 0
    virtual double _deviceSampleRate(AudioObjectID deviceID) const;                                     // 48000
    virtual std::vector<double> _deviceAvailableSampleRates(AudioObjectID deviceID) const;              // [nominal]
    virtual std::string _deviceSource(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;    // ""
    virtual std::map<std::string, UInt32> _deviceAvailableSourceMap(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual std::vector<std::string> _deviceAvailableSources(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual AudioObjectID _devicePrimaryStreamID(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;   // 0
    virtual HDXBasicStream _deviceStreamFormat(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;    // empty
    virtual std::vector<HDXRangedStream> _deviceAvailableStreamFormats(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual std::vector<HDXCoreBuffer> _deviceStreamBuffers(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual UInt32 _deviceChannelCount(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual std::vector<std::string> _deviceChannelNames(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual std::vector<UInt32> _devicePreferredStereoChannels(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual std::vector<UInt32> _devicePreferredChannelsForCurrentLayout(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual bool _deviceHasMute(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual bool _deviceMuted(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual bool _deviceHasVolume(AudioObjectID deviceID, AudioObjectPropertyScope scope, const std::vector<UInt32>& psc) const;
    virtual double _deviceVolume(AudioObjectID deviceID, AudioObjectPropertyScope scope, const std::vector<UInt32>& psc) const;   // 1.0
    virtual bool _deviceHasBalance(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
    virtual double _deviceBalance(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;   // 0.5
    virtual void _deviceSetStreamUsage(AudioObjectID deviceID, AudioObjectPropertyScope scope, AudioDeviceIOProcID procID,
        const std::vector<bool>& usage) const;

    // The playing order of a channel label (Left 0, Right 1, …); labels
    // outside the table order after them, as the label plus 1000.
    static uint64_t playingOrderForLabel(AudioChannelLabel label);

private:
    // The labels of the preferred layout, one per description wholly inside the data; none when unreadable.
    std::optional<std::vector<AudioChannelLabel>> layoutLabels(AudioObjectID deviceID, AudioObjectPropertyScope scope) const;
};
