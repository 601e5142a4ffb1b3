// EntityIdentifiers: the identifiers of the application's sources, effects, devices, presets and effect parameters, and their saved strings.
#pragma once

// A string a saved shortcut holds is the identifier's JSON text, or one of
// the plain forms older releases wrote, which are still understood:
// - sources: a UUID (either case) or "SystemOutputUUID", "SystemInputUUID",
//   "systemEffectsUUID" (exactly so); such an identifier's string is that text;
// - effects: a UUID;
// - devices: a device reference, "virt-output…" and "virt-effects…" (the two
//   placeholders), a device UID followed by "-input" or "-output";
// - presets: a UUID or a preset's name; a preset string always resolves.
// Every string received, in any form, is what that identifier gives back
// from then on (IDStore). An effect that has received a string gives it for
// every identifier of that effect, whatever its other fields. The string of
// an effect parameter is JSON only.
//
// The conversions run on any thread (Shortcuts calls them on its own); the
// builders read live models and run on the main thread.
//
//     std::string saved = platform::appintents::entityIdentifierString(deviceAppEntityID(*device, false));
//     auto id = platform::appintents::entityIdentifier<DeviceAppEntityID>("BuiltInSpeakerDevice-output");

#include <optional>
#include <string>
#include <string_view>

#include "EntityIDRecords.h"
#include "platform/AppIntents/EntityIdentifierConvertible.h"

class HDXDevice;
class TNEffectModel;
class TNModelSource;

// A source's identifier; an application source carries its bundle identifier,
// unless the identifier without one is already in use in this process.
SourceAppEntityID sourceAppEntityID(const TNModelSource& source);
EffectAppEntityID effectAppEntityID(const TNEffectModel& effect);
// `reference` is the one saved shortcuts know the device by, when one was received.
DeviceAppEntityID deviceAppEntityID(const HDXDevice& device, bool isLegacy);

// Whether the text is a UUID in its 36-character form, hexadecimal digits of either case.
bool isUUIDString(std::string_view text);

template<>
struct platform::appintents::EntityIdentifierConversion<SourceAppEntityID> {
    static std::string string(const SourceAppEntityID& id);
    static std::optional<SourceAppEntityID> identifier(std::string_view text);
};

template<>
struct platform::appintents::EntityIdentifierConversion<EffectAppEntityID> {
    static std::string string(const EffectAppEntityID& id);
    static std::optional<EffectAppEntityID> identifier(std::string_view text);
};

template<>
struct platform::appintents::EntityIdentifierConversion<DeviceAppEntityID> {
    static std::string string(const DeviceAppEntityID& id);
    static std::optional<DeviceAppEntityID> identifier(std::string_view text);
};

template<>
struct platform::appintents::EntityIdentifierConversion<PresetAppEntityID> {
    static std::string string(const PresetAppEntityID& id);
    static std::optional<PresetAppEntityID> identifier(std::string_view text);
};

template<>
struct platform::appintents::EntityIdentifierConversion<EffectParameterEntityID> {
    static std::string string(const EffectParameterEntityID& id);
    static std::optional<EffectParameterEntityID> identifier(std::string_view text);
};
