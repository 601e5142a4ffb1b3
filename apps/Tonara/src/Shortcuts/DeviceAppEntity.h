// DeviceAppEntity: an audio device as Shortcuts sees it: a snapshot of its name, channels, volume, rates and kind.
#pragma once

// Built on the main thread from a live device; afterwards a value any thread
// may read. Its identifier is made afresh from the device (never a legacy
// one) and has a string in the identifier store from the moment it is
// built. model() turns it back into the live device on the main queue, or
// the placeholder system output when the device is gone.
//
//     DeviceAppEntity entity(*device);
//     std::shared_ptr<HDXDevice> live = entity.model();

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EntityIdentifiers.h"
#include "platform/AppIntents/AppEntity.h"
#include "platform/Concurrency/Async.h"

class HDXDevice;

struct DeviceAppEntity {
    using ID = DeviceAppEntityID;
    using ModelType = HDXDevice;

    // Main thread.
    explicit DeviceAppEntity(const HDXDevice& device);
    // The same from any task, built on the main actor.
    static platform::concurrency::Async<DeviceAppEntity> make(std::shared_ptr<HDXDevice> device);

    static const platform::appintents::TypeDisplayRepresentation& typeDisplayRepresentation();
    platform::appintents::DisplayRepresentation displayRepresentation() const;
    // "Name", "Channels", "Volume", "Muted", "Is Input", "Rate", "Available Rates", "Manufacturer", "Type", "Has Volume", "Has Mute".
    std::vector<platform::appintents::EntityProperty> properties() const;
    // Any thread; runs on the main queue. Never null while devices can be made.
    std::shared_ptr<HDXDevice> model() const;

    std::string name;
    int64_t channels = 0;
    double volume = 0;
    bool muted = false;
    bool isInput = false;
    double rate = 0;
    std::vector<double> availableRates;
    std::string manufacturer;
    std::string type;
    bool hasVolume = false;
    bool hasMute = false;

    ID id;
    std::string displayString;
    // The grey-tinted template icon, encoded; none without an icon.
    std::optional<std::vector<uint8_t>> iconData;
};

// The device's sample rates, in the order it reports them; empty when it reports none.
std::vector<double> availableSampleRateValues(const HDXDevice& device);
