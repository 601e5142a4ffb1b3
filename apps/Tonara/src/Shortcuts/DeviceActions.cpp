// DeviceActions: the device actions' definitions, the volume arithmetic, the rate picker and the sample-rate wait.
#include "DeviceActions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>

#include "ActionSummary.h"
#include "DeviceList.h"
#include "DeviceScans.h"
#include "HDXDevice+TNDeviceConnection.h"
#include "HDXDevice.h"
#include "ModelConversions.h"
#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Dispatch/Clock.h"

using platform::appintents::IntentDefinition;
using platform::appintents::IntentResult;
using platform::appintents::ParameterControl;
using platform::appintents::ParameterDefinition;
using platform::appintents::ParameterRange;
using platform::appintents::SummaryParameter;
using platform::concurrency::Async;
using DevicePtr = std::shared_ptr<HDXDevice>;

namespace {

// Awaited by the coroutines below before they touch devices, whose state is read and changed on
// the main actor.
Async<void> toMainActor()
{
    co_await platform::concurrency::hopTo(platform::concurrency::MainActor::shared());
}

// Both sliders run from 0 to 100, and requestedVolume() divides by 100 to reach the device's
// scale. The default is given as text.
ParameterDefinition percentSlider(std::string key, std::string title, std::string defaultValue)
{
    return ParameterDefinition {.key = std::move(key), .title = std::move(title), .type = "Double", .defaultValue = std::move(defaultValue),
        .control = ParameterControl::Slider, .range = ParameterRange {0, 100}};
}

// Without a provider the definition names no options provider for the devices, as the sample-rate
// action does.
ParameterDefinition deviceList(std::optional<std::string> provider)
{
    return ParameterDefinition {.key = "device", .title = "Device", .type = "[Device]", .optionsProvider = std::move(provider)};
}

// Cuts the fraction off without rounding, so 22050.5 gives "22050". The rate must be finite and
// fit int64_t, since the cast is undefined otherwise.
std::string wholeRate(double rate)
{
    return std::to_string(static_cast<int64_t>(rate));
}

// A double as it prints: a whole number keeps one decimal ("44100.0"), others their shortest form.
std::string doubleText(double value)
{
    // Below 1e16 a whole number has at most 16 digits, so with sign, point and one decimal it fits
    // the 32 characters. 96000 gives "96000.0". Infinities, NaN and larger values go to the
    // shortest form below.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e16) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", value);
        return text;
    }
    char text[64];
    // to_chars writes no terminating zero, so the string's length must come from the returned
    // pointer.
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

Async<IntentResult<DeviceEntities>> chosenDevices(DeviceEntities chosen)
{
    co_await toMainActor();
    co_return IntentResult<DeviceEntities> {std::move(chosen)};
}

// The scans are awaited first so that the list is read after they finish. The hop follows them, so
// the list is read on the main actor wherever the scans resumed.
Async<IntentResult<DeviceEntities>> listDevices(bool inputs)
{
    co_await performDeviceScans();
    co_await toMainActor();
    const std::shared_ptr<DeviceList>& list = inputs ? DeviceList::systemInput() : DeviceList::systemOutput();
    std::vector<DeviceAppEntity> listed = co_await entities(list->displayDevices(true, false, false, {}, {}));
    co_return IntentResult<DeviceEntities> {std::move(listed)};
}

Async<IntentResult<void>> setVolumes(VolumeOperationEnum operation, DeviceEntities chosen, double volume, double percent)
{
    co_await toMainActor();
    // Each device's volume is read just before its own change, so a relative step keeps the
    // differences between devices: an increase of 10 asks 0.3 of one at 0.2 and 0.6 of one at 0.5.
    // What setVolume() returns is dropped, so it neither stops the loop nor fails the action.
    for (const DevicePtr& device : models(chosen))
        (void)device->setVolume(SetDeviceVolume::requestedVolume(operation, device->volume(), volume, percent));
    co_return IntentResult<void> {};
}

Async<IntentResult<void>> setMutes(DeviceEntities chosen, bool muted)
{
    co_await toMainActor();
    // The result is dropped here too, so the remaining devices are still told whatever setMuted()
    // returns for one.
    for (const DevicePtr& device : models(chosen))
        (void)device->setMuted(muted);
    co_return IntentResult<void> {};
}

// Builds the union of the devices' rates, not the intersection: {44100, 48000} and {48000, 96000}
// offer 44100, 48000 and 96000. A rate picked here can therefore still be refused by
// setSampleRates() for one of the devices. No choice of devices gives no rates.
Async<std::vector<RateAppEntity>> offeredRates(std::optional<DeviceEntities> chosen)
{
    co_await toMainActor();
    // The set both sorts the rates and drops repeats, which must be exactly equal doubles to count
    // as one.
    std::set<double> rates;
    for (const DevicePtr& device : models(chosen.value_or(DeviceEntities {}))) {
        for (const double rate : device->availableSampleRates())
            rates.insert(rate);
    }
    std::vector<RateAppEntity> offered;
    for (const double rate : rates)
        offered.push_back(SampleRateOptionsProvider::rateEntity(rate));
    co_return offered;
}

Async<IntentResult<void>> setSampleRates(DeviceEntities chosen, std::optional<RateAppEntity> asked)
{
    co_await toMainActor();
    // Checked before any device is looked at, so a missing rate fails even when no device is
    // chosen, and no device has been changed.
    if (!asked)
        throw TNTextFailure(kNoSampleRateSelected);
    const double rate = asked->value;
    for (const DevicePtr& device : models(chosen)) {
        // Skipped before the rate check, so a disconnected device can neither cause a refusal nor
        // use up the waiting time.
        if (!device->isConnected())
            continue;
        const std::vector<double> available = device->availableSampleRates();
        // An exact comparison of doubles. It works for picked rates because rateEntity() keeps the
        // device's own number in value; a rate rebuilt from the display text could miss, as
        // 22050.5 is shown as 22050.
        if (std::find(available.begin(), available.end(), rate) == available.end())
            throw TNTextFailure(unsupportedSampleRateMessage(rate, device->displayName()));
        (void)device->setSampleRate(rate);
        // Taken anew for each device after its rate is set, so three slow devices may need up to
        // 12 s together. The cast is needed because the limit is a double in seconds, which does
        // not convert to the clock's duration by itself.
        const platform::dispatch::TimePoint deadline = platform::dispatch::MonotonicClock::now()
            + std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(SetDeviceSampleRate::kConfirmationSeconds));
        // The device changes its rate on its own time; each look is on the main actor.
        while (device->sampleRate() != rate) {
            // The loop looks at the rate before the clock. A device already at the rate costs no
            // wait, and one that changes during the last sleep still succeeds even if the deadline
            // has passed by then.
            if (platform::dispatch::MonotonicClock::now() >= deadline)
                throw TNTextFailure(failedSampleRateMessage(device->displayName()));
            // Suspends instead of blocking, so the main actor stays free for other work between
            // looks; with 4 s to wait there are about 40 of them.
            co_await platform::concurrency::sleep(std::chrono::milliseconds(100));
        }
    }
    co_return IntentResult<void> {};
}

} // namespace

// The rate goes through wholeRate(), so the message for 22050.5 names 22050 Hz.
std::string unsupportedSampleRateMessage(double rate, const std::string& deviceName)
{
    return "The sample rate " + wholeRate(rate) + " Hz is not supported by the device \u201c" + deviceName + "\u201d.";
}

std::string failedSampleRateMessage(const std::string& deviceName)
{
    return "Failed to set the sample rate for the device " + deviceName + ".";
}

// Like the other definitions here, built on the first call and then shared, and never destroyed,
// so references to it stay valid to the end of the process.
const IntentDefinition& GetDevice::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Get Device", {std::string("Get "), SummaryParameter {"device"}}},
        .parameters = {deviceList("DeviceOptionsProvider")},
    };
    return definition;
}

std::string GetDevice::summary() const
{
    return platform::appintents::summaryText(definition().description, [this](const std::string&) { return shownValue(device); });
}

Async<IntentResult<DeviceEntities>> GetDevice::perform() const
{
    // Without chosen devices the result is an empty list, not a failure.
    return chosenDevices(device.value.value_or(DeviceEntities {}));
}

const IntentDefinition& GetDeviceList::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Get Device List", {std::string("Get "), SummaryParameter {"inputs"}, std::string(" device list")}},
        .parameters = {ParameterDefinition {.key = "inputs", .title = "Input", .type = "Boolean", .booleanDisplayNames = std::pair {"Input", "Output"}}},
        .intentClassName = "GetDeviceListIntent",
    };
    return definition;
}

std::string GetDeviceList::summary() const
{
    // The key finds the parameter's definition, which holds the display names: true shows as
    // "Input" and false as "Output". Without a definition shownValue() would fall back to "true"
    // and "false".
    return platform::appintents::summaryText(
        definition().description, [this](const std::string& key) { return shownValue(inputs, definition().parameter(key)); });
}

Async<IntentResult<DeviceEntities>> GetDeviceList::perform() const
{
    // Left unset, the action lists the output devices.
    return listDevices(inputs.value.value_or(false));
}

// The summary has two forms chosen by the operation's raw value: "increase" and "decrease" end
// with the percent, anything else uses the description's form with the volume. The strings in the
// switch must match the raw values that summary() passes, and the parameter keys must match those
// it compares.
const IntentDefinition& SetDeviceVolume::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Device Volume",
            {SummaryParameter {"operation"}, std::string(" "), SummaryParameter {"device"}, std::string("'s volume to "), SummaryParameter {"volume"}}},
        .summarySwitch = platform::appintents::SummarySwitch {"operation",
            {{{"increase", "decrease"},
                {SummaryParameter {"operation"}, std::string(" "), SummaryParameter {"device"}, std::string("'s volume by "),
                    SummaryParameter {"percent"}}}}},
        .parameters = {ParameterDefinition {.key = "operation", .title = "Operation", .type = "Volume Change", .defaultValue = "set"},
            deviceList("DeviceOptionsProvider"), percentSlider("volume", "Volume", "100"), percentSlider("percent", "Percent", "0")},
        .intentClassName = "SetDeviceVolumeIntent",
    };
    return definition;
}

std::string SetDeviceVolume::summary() const
{
    // An unset operation gives no raw value, so no case of the summary switch is picked by it.
    const std::optional<std::string> chosen
        = operation.value ? std::optional(platform::appintents::AppEnum<VolumeOperationEnum>::rawValue(*operation.value)) : std::nullopt;
    return platform::appintents::summaryText(definition(), chosen, [this](const std::string& key) {
        if (key == "operation")
            return shownValue(operation);
        if (key == "device")
            return shownValue(device);
        // Only "volume" and "percent" are left at this point; a parameter added to the definition
        // needs its own test above, or it would show the percent.
        return shownValue(key == "volume" ? volume : percent);
    });
}

double SetDeviceVolume::requestedVolume(VolumeOperationEnum operation, double current, double volume, double percent)
{
    // Rounded before the division, so 12.5 becomes 13 and the step 0.13. From 0.5, increase gives
    // 0.63 and decrease 0.37. A step past the ends is returned as it is: 0.95 with 10 gives 1.05.
    const double step = std::round(percent) / 100;
    switch (operation) {
    case VolumeOperationEnum::increase:
        return current + step;
    case VolumeOperationEnum::decrease:
        return current - step;
    case VolumeOperationEnum::set:
        // Leaves the switch for the shared return, where the volume is not rounded: 37.5 gives
        // 0.375.
        break;
    }
    return volume / 100;
}

bool SetDeviceVolume::offers(const HDXDevice& device)
{
    return device.isInput() ? device.hasVolume() : true;
}

Async<IntentResult<void>> SetDeviceVolume::perform() const
{
    // The fallbacks repeat the definition's defaults, so an action with only devices chosen asks
    // for full volume, 100 / 100 = 1. Change them together.
    return setVolumes(operation.value.value_or(VolumeOperationEnum::set), device.value.value_or(DeviceEntities {}), volume.value.value_or(100),
        percent.value.value_or(0));
}

const IntentDefinition& SetDeviceMute::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Device Mute", {std::string("Set "), SummaryParameter {"device"}, std::string("'s status to "), SummaryParameter {"muted"}}},
        .parameters = {deviceList("DeviceOptionsProvider"),
            ParameterDefinition {.key = "muted", .title = "Muted", .type = "Boolean", .defaultValue = "true", .booleanDisplayNames = std::pair {"Muted", "Unmuted"}}},
        .intentClassName = "SetDeviceMuteIntent",
        .predictionParameters = {"muted", "device"},
    };
    return definition;
}

std::string SetDeviceMute::summary() const
{
    return platform::appintents::summaryText(definition().description, [this](const std::string& key) {
        // Any key but "device" is read as the muted flag, shown by its display names "Muted" and
        // "Unmuted".
        return key == "device" ? shownValue(device) : shownValue(muted, definition().parameter(key));
    });
}

bool SetDeviceMute::offers(const HDXDevice& device)
{
    // The connection test applies to inputs and outputs alike; only the mute-control test is for
    // inputs alone.
    return (device.isInput() ? device.hasMute() : true) && device.isConnected();
}

std::string SetDeviceMute::predictionTitle(const DeviceEntities& devices, bool muted)
{
    std::vector<std::string> titles;
    for (const DeviceAppEntity& each : devices)
        titles.push_back(each.displayRepresentation().title);
    return "Set " + platform::appintents::andList(titles) + "'s status to " + (muted ? "muted" : "unmuted");
}

Async<IntentResult<void>> SetDeviceMute::perform() const
{
    // An unset flag mutes, as the definition's default "true" does.
    return setMutes(device.value.value_or(DeviceEntities {}), muted.value.value_or(true));
}

Async<std::vector<RateAppEntity>> SampleRateOptionsProvider::results() const
{
    return offeredRates(device);
}

// The three fields differ for a fractional rate: 22050.5 is identified as "22050.5", shown as
// "22050 Hz" and kept as 22050.5. Two rates that look alike in the picker thus stay distinct.
RateAppEntity SampleRateOptionsProvider::rateEntity(double rate)
{
    RateAppEntity entity(doubleText(rate));
    entity.displayString = wholeRate(rate) + " Hz";
    entity.value = rate;
    return entity;
}

// The rate is optional and depends on the device, since the rates on offer come from the chosen
// devices. An unset rate therefore reaches setSampleRates(), which refuses it with its own text.
const IntentDefinition& SetDeviceSampleRate::definition()
{
    static const auto& definition = *new const IntentDefinition {
        .description = {"Set Device Sample Rate",
            {std::string("Set "), SummaryParameter {"device"}, std::string("'s sample rate to "), SummaryParameter {"rate"}}},
        .parameters = {deviceList(std::nullopt),
            ParameterDefinition {.key = "rate", .title = "Rate", .type = "Rate", .optional = true, .optionsProvider = "SampleRateOptionsProvider",
                .dependsOn = "device"}},
        .intentClassName = "SetDeviceSampleRateIntent",
    };
    return definition;
}

std::string SetDeviceSampleRate::summary() const
{
    return platform::appintents::summaryText(definition().description, [this](const std::string& key) {
        // The rate shows by its stored display text, such as "44100 Hz", and an unset one by the
        // parameter's title.
        return key == "device" ? shownValue(device) : rate.value ? rate.value->displayString : rate.title;
    });
}

Async<IntentResult<void>> SetDeviceSampleRate::perform() const
{
    // The rate is passed on still optional, unlike the devices, because no default would be right
    // and the coroutine must tell a missing rate apart.
    return setSampleRates(device.value.value_or(DeviceEntities {}), rate.value);
}
