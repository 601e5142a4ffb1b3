// SourceSettingActions: the actions that change sources: their volume, their mute (for a while, when asked), their
// output device, their Deraz Uzode and their metering.
#pragma once

// Each action walks its sources in the given order on the main actor and
// changes each through the same model objects the source rows drive, so
// saving and audio follow as they do for a user's change. A source that is
// gone ends the action with "The source is no longer available." at that
// source: the ones before it keep their change, the ones after it are not
// touched. Nothing is clamped here; the volume controller keeps its range.
// A timed mute leaves its countdown with the source's volume controller,
// which unmutes the source when it ends unless something unmuted it first.
//
//     SetSourceMute intent;
//     intent.mute.value = true;
//     intent.source.value = {musicEntity};
//     intent.duration.value = 5;
//     co_await intent.perform();   // muted now, unmuted again 5 s later

#include <optional>
#include <string>
#include <vector>

#include "DeviceAppEntity.h"
#include "OperationEnums.h"
#include "SourceAppEntity.h"
#include "TNMeterActivationStrategy.h"
#include "platform/AppIntents/AppIntent.h"
#include "platform/AppIntents/IntentDefinition.h"
#include "platform/AppIntents/IntentItemCollection.h"
#include "platform/Concurrency/Async.h"

class TNModelSource;

using SourceEntities = std::vector<SourceAppEntity>;

struct SetSourceVolume {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    // The volume asked of a source at `current` whose range tops at `rangeTop`: set takes `volume` as a percentage
    // of the whole range, rounded to hundredths; increase and decrease move by `percent` hundredths of unity gain,
    // rounded to a whole number first. Halves round away from zero; nothing is clamped.
    static double requestedVolume(VolumeOperationEnum operation, double current, double rangeTop, double volume, double percent);

    platform::appintents::IntentParameter<VolumeOperationEnum> operation {"Operation", VolumeOperationEnum::set};
    platform::appintents::IntentParameter<SourceEntities> source {"Source", std::nullopt};
    platform::appintents::IntentParameter<double> volume {"Volume", 100};
    platform::appintents::IntentParameter<double> percent {"Percent", 100};
};

struct SetSourceMute {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // A mute under VoiceOver is asked for first and then gets no countdown; a duration starts (or starts over) the
    // countdown of every source that is muted afterwards, whatever its sign.
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;

    platform::appintents::IntentParameter<OperationAppEnum> operation {"Operation", OperationAppEnum::set};
    platform::appintents::IntentParameter<bool> mute {"Mute", std::nullopt};
    platform::appintents::IntentParameter<SourceEntities> source {"Source", std::nullopt};
    // Seconds.
    platform::appintents::IntentParameter<double> duration {"Duration", std::nullopt};
};

// The text a device that has gone since the shortcut was made fails with: "The device “Dock” is no longer available."
std::string deviceNoLongerAvailableMessage(const std::string& deviceName);

struct SetSourceDevice {
    // What the first chosen source's device selection offers; empty before a source is chosen.
    struct DeviceOptionsProvider {
        std::optional<SourceEntities> source;
        platform::concurrency::Async<platform::appintents::IntentItemCollection<DeviceAppEntity>> results() const;
    };

    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // A device that is no longer connected fails with deviceNoLongerAvailableMessage() before any source changes,
    // rather than sending every source to the placeholder output behind the user's back.
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    DeviceOptionsProvider deviceOptions() const { return DeviceOptionsProvider {source.value}; }

    platform::appintents::IntentParameter<SourceEntities> source {"Source", std::nullopt};
    platform::appintents::IntentParameter<DeviceAppEntity> device {"Device", std::nullopt};
};

struct SetDerazUzode {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    // The picker's test.
    static bool offers(const TNModelSource& source);

    platform::appintents::IntentParameter<OperationAppEnum> operation {"Operation", OperationAppEnum::set};
    platform::appintents::IntentParameter<bool> boost {"Deraz Uzode", std::nullopt};
    platform::appintents::IntentParameter<SourceEntities> source {"Source", std::nullopt};
};

struct SetMetering {
    static const platform::appintents::IntentDefinition& definition();
    std::string summary() const;
    // Metering on is the source kind's own strategy; a toggle turns any strategy but disabled off.
    platform::concurrency::Async<platform::appintents::IntentResult<void>> perform() const;
    // passive for the system input, alwaysActive for every other source.
    static TNMeterActivationStrategy enabledStrategy(const TNModelSource& source);

    platform::appintents::IntentParameter<SourceEntities> source {"Source", std::nullopt};
    platform::appintents::IntentParameter<OperationAppEnum> operation {"Operation", OperationAppEnum::set};
    platform::appintents::IntentParameter<bool> metering {"Metering", std::nullopt};
};
