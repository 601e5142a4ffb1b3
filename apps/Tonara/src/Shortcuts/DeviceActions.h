// DeviceActions: the actions that read and change audio devices: get devices and the device list, set their volume,
// mute and sample rate, and the sample-rate picker.
#pragma once

// Each action is a value Shortcuts fills and runs once; perform() hops to
// the main actor and keeps a copy of the parameters, so the task may
// outlive the action. A device that vanished since the shortcut was made
// resolves to the placeholder system output, so setting it "succeeds" and
// changes nothing; a disconnected device ignores the change. Only the
// sample-rate action fails, with the text a user reads (TNTextFailure), and
// only it suspends: up to 4 s per device, on the dispatch clock, for the
// device to report the new rate.
//
//     SetDeviceVolume intent;
//     intent.operation.value = VolumeOperationEnum::increase;
//     intent.device.value = {DeviceAppEntity(*speakers)};
//     intent.percent.value = 10;
//     co_await intent.perform();   // 0.95 becomes 1: the device takes anything above 0.999 as 1

#include <optional>
#include <string>
#include <vector>

#include "DeviceAppEntity.h"
#include "OperationEnums.h"
#include "RateAppEntity.h"
#include "platform/AppIntents/AppIntent.h"
#include "platform/AppIntents/IntentDefinition.h"
#include "platform/Concurrency/Async.h"

class HDXDevice;

using DeviceEntities = std::vector<DeviceAppEntity>;

inline constexpr const char* kNoSampleRateSelected = "No sample rate selected ";

struct GetDevice {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // The chosen entities as they are, in order, without a lookup.
    platform::concurrency::Async<platform::appintents::IntentResult<DeviceEntities>> perform() const;

    platform::appintents::IntentParameter<DeviceEntities> device {"Device", std::nullopt};
};

struct GetDeviceList {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // After both device scans: the system input's or output's devices, network receivers included, hidden ones not.
    platform::concurrency::Async<platform::appintents::IntentResult<DeviceEntities>> perform() const;

    platform::appintents::IntentParameter<bool> inputs {"Input", std::nullopt};
};

struct SetDeviceVolume {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    // The volume asked of a device at `current`: set takes `volume` / 100 as it is; increase and decrease move by
    // `percent` rounded to a whole number first, halves away from zero. Not clamped: the device does that.
    static double requestedVolume(VolumeOperationEnum operation, double current, double volume, double percent);
    // The picker's test: inputs only with a volume control, every output.
    static bool offers(const HDXDevice& device);

    platform::appintents::IntentParameter<VolumeOperationEnum> operation {"Operation", VolumeOperationEnum::set};
    platform::appintents::IntentParameter<DeviceEntities> device {"Device", std::nullopt};
    platform::appintents::IntentParameter<double> volume {"Volume", 100};
    platform::appintents::IntentParameter<double> percent {"Percent", 0};
};

struct SetDeviceMute {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // Every chosen device told, in order, whatever the picker would have offered.
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    // The picker's test: connected devices, inputs only with a mute control.
    static bool offers(const HDXDevice& device);
    // A prediction's title: "Set ", the devices as an "and" list, "'s status to ", "muted" or "unmuted".
    static std::string predictionTitle(const DeviceEntities& devices, bool muted);

    platform::appintents::IntentParameter<DeviceEntities> device {"Device", std::nullopt};
    platform::appintents::IntentParameter<bool> muted {"Muted", true};
};

// The rates the chosen devices offer together, each once, in ascending order.
struct SampleRateOptionsProvider {
    // The action's chosen devices; none without an action.
    std::optional<DeviceEntities> device;

    platform::concurrency::Async<std::vector<RateAppEntity>> results() const;
    // Identified as a double prints ("44100.0"), shown as the whole number and " Hz" ("44100 Hz").
    static RateAppEntity rateEntity(double rate);
};

struct SetDeviceSampleRate {
    static constexpr double kConfirmationSeconds = 4.0;
    static constexpr double kPollSeconds = 0.1;

    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // Device after device: a disconnected one skipped, a rate it does not offer refused, otherwise the rate set
    // and awaited until the device reports it or the deadline passes. Devices before a failure keep their rate.
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    SampleRateOptionsProvider rateOptions() const { return SampleRateOptionsProvider {device.value}; }

    platform::appintents::IntentParameter<DeviceEntities> device {"Device", std::nullopt};
    platform::appintents::IntentParameter<RateAppEntity> rate {"Rate", std::nullopt};
};

// "The sample rate 96000 Hz is not supported by the device “Speakers”." and
// "Failed to set the sample rate for the device Speakers.", the rate written as a whole number.
std::string unsupportedSampleRateMessage(double rate, const std::string& deviceName);
std::string failedSampleRateMessage(const std::string& deviceName);
