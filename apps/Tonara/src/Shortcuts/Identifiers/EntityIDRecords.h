// EntityIDRecords: the identifiers a saved shortcut keeps of sources, effects, devices, presets and effect parameters, and their JSON text.
#pragma once

// A fresh identifier's string is its record as compact JSON, one member per
// field in the order declared here, an absent optional left out. Reading
// takes the members in any order, skips those it does not know, and needs
// every field but the optional ones; a value of the wrong kind, text that
// is no JSON object, or JSON past the reader's bounds is refused with an
// error and yields nothing. `version` is written as 1 and read as any
// integer. Two identifiers are the same only when every field is.
// Values; any thread.
//
//     std::string text = encodeEntityID(DeviceAppEntityID{1, "BuiltInSpeakerDevice:o", "Speakers", false});
//     Result<DeviceAppEntityID> back = decodeEntityID<DeviceAppEntityID>(text);

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Foundation/Result.h"

inline constexpr const char* kEntityIDErrorDomain = "EntityID";

struct SourceAppEntityID {
    int64_t version = 1;
    std::string sourceUUID;
    std::string name;
    bool isLegacy = false;
    std::optional<std::string> bundleID;
    auto operator<=>(const SourceAppEntityID&) const = default;
};

struct EffectAppEntityID {
    int64_t version = 1;
    std::string effectUUID;
    std::string name;
    std::string sourceUUID;
    // Stored under the key "sourceEnityID", as saved shortcuts spell it.
    std::optional<SourceAppEntityID> sourceEnityID;
    std::string presetGroupName;
    std::string descriptorUID;
    auto operator<=>(const EffectAppEntityID&) const = default;
};

struct DeviceAppEntityID {
    int64_t version = 1;
    std::string reference;
    std::string name;
    bool isLegacy = false;
    auto operator<=>(const DeviceAppEntityID&) const = default;
};

struct PresetAppEntityID {
    int64_t version = 1;
    std::string presetUUID;
    std::string groupUID;
    std::string name;
    bool isLegacy = false;
    auto operator<=>(const PresetAppEntityID&) const = default;
};

struct EffectParameterEntityID {
    int64_t version = 1;
    std::string effectUUID;
    std::string parameter;
    auto operator<=>(const EffectParameterEntityID&) const = default;
};

std::string encodeEntityID(const SourceAppEntityID& id);
std::string encodeEntityID(const EffectAppEntityID& id);
std::string encodeEntityID(const DeviceAppEntityID& id);
std::string encodeEntityID(const PresetAppEntityID& id);
std::string encodeEntityID(const EffectParameterEntityID& id);

template<typename ID>
[[nodiscard]] platform::Result<ID> decodeEntityID(std::string_view text);
template<>
platform::Result<SourceAppEntityID> decodeEntityID<SourceAppEntityID>(std::string_view text);
template<>
platform::Result<EffectAppEntityID> decodeEntityID<EffectAppEntityID>(std::string_view text);
template<>
platform::Result<DeviceAppEntityID> decodeEntityID<DeviceAppEntityID>(std::string_view text);
template<>
platform::Result<PresetAppEntityID> decodeEntityID<PresetAppEntityID>(std::string_view text);
template<>
platform::Result<EffectParameterEntityID> decodeEntityID<EffectParameterEntityID>(std::string_view text);

// A type's name as its store's queue label carries it ("DeviceAppEntityID").
template<typename ID>
const char* entityIDTypeName();
template<>
const char* entityIDTypeName<SourceAppEntityID>();
template<>
const char* entityIDTypeName<EffectAppEntityID>();
template<>
const char* entityIDTypeName<DeviceAppEntityID>();
template<>
const char* entityIDTypeName<PresetAppEntityID>();
template<>
const char* entityIDTypeName<EffectParameterEntityID>();
template<>
const char* entityIDTypeName<std::string>();
