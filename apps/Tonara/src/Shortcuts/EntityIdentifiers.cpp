// EntityIdentifiers: the builders from live models, and each identifier's string in its JSON and older forms.
#include "EntityIdentifiers.h"

#include <algorithm>
#include <array>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "IDStore.h"
#include "PXNodeDescriptor.h"
#include "TNAppModelSource.h"
#include "TNEffectKinds.h"
#include "TNEffectModel.h"
#include "TNModelSource.h"
#include "platform/Foundation/UUID.h"

using platform::appintents::EntityIdentifierConversion;

namespace {

constexpr std::array<std::string_view, 3> kSystemSourceUIDs {"SystemOutputUUID", "SystemInputUUID", "systemEffectsUUID"};
constexpr std::string_view kInputSuffix = "-input";
constexpr std::string_view kOutputSuffix = "-output";

// Decoded effect identifiers of the two built-in equaliser groups and of
// Audio Unit groups named "maker.kind.name" point at the descriptor their
// group belongs to, whatever an older release stored.
std::string correctedDescriptorUID(const EffectAppEntityID& id)
{
    // When no descriptor is known for the UID, the stored one is kept rather than cleared.
    auto descriptorOf = [&](const char* uid) {
        std::shared_ptr<PXNodeDescriptor> descriptor = TNEffectDescriptor(uid);
        return descriptor ? descriptor->uid() : id.descriptorUID;
    };
    if (id.presetGroupName == "Equalizer10Presets")
        return descriptorOf(kEqualizer10NodeUID);
    if (id.presetGroupName == "HeadphoneEQPresets")
        return descriptorOf(kHeadphoneEQNodeUID);
    const std::string& name = id.presetGroupName;
    const size_t dots = static_cast<size_t>(std::count(name.begin(), name.end(), '.'));
    // A group name with exactly two dots is itself the descriptor UID, so "maker.kind.name" is
    // returned whole. The prefix test comes with it because a name such as "com.velmora.x" has two
    // dots too and must keep its stored descriptor.
    if (!name.starts_with("com.velmora") && dots == 2)
        return name;
    return id.descriptorUID;
}

// Tries the plain device forms from the most to the least specific: a reference the manager
// resolves, the two placeholders, then a UID with a direction suffix. The order matters, as a real
// reference may happen to start or end like one of the later forms. Text that leads to no device
// gives nullopt and records nothing.
std::optional<DeviceAppEntityID> legacyDeviceIdentifier(std::string_view text)
{
    std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
    std::shared_ptr<HDXDevice> device;
    if (manager)
        device = manager->deviceWithReference(text);
    if (device) {
        // Entities built for this device from now on carry the reference saved shortcuts use.
        deviceReferenceStrings().store(device->reference().string(), std::string(text));
    } else if (text.starts_with("virt-output")) {
        device = noRedirectDevice();
    } else if (text.starts_with("virt-effects")) {
        device = trackSystemEffectsDevice();
    } else if (text.ends_with(kInputSuffix) || text.ends_with(kOutputSuffix)) {
        // Only the suffix goes: a UID may hold either text inside it.
        const bool input = text.ends_with(kInputSuffix);
        // "BuiltInSpeakerDevice-output" has 27 characters; dropping the 7 of the suffix leaves the
        // UID "BuiltInSpeakerDevice", looked up as an output.
        const std::string uid(text.substr(0, text.size() - (input ? kInputSuffix.size() : kOutputSuffix.size())));
        if (manager)
            device = manager->deviceWithDeviceUID(&uid, input);
    }
    if (!device)
        return std::nullopt;
    // Must follow the store in the reference branch above: deviceAppEntityID reads that entry, and
    // so builds the identifier with the received text as its reference.
    DeviceAppEntityID id = deviceAppEntityID(*device, true);
    // Remembers the received text under the finished identifier, which is where the string
    // conversion looks first for a legacy device.
    deviceAppEntityIDStore().store(id, std::string(text));
    return id;
}

} // namespace

bool isUUIDString(std::string_view text)
{
    return platform::foundation::UUID::fromString(text).has_value();
}

SourceAppEntityID sourceAppEntityID(const TNModelSource& source)
{
    // Starts without a bundle identifier on purpose. If that form already has a string in the
    // store, it is returned as it is, since adding the bundle identifier could make a different
    // key and lose the saved string. The check uses cachedString, which adds no entry of its own.
    SourceAppEntityID candidate {1, source.uid(), source.name(), false, std::nullopt};
    if (sourceAppEntityIDStore().cachedString(candidate))
        return candidate;
    if (const auto* application = dynamic_cast<const TNAppModelSource*>(&source)) {
        if (application->appRef())
            candidate.bundleID = application->appRef()->bundleID();
    }
    return candidate;
}

// An effect whose super model is not a source keeps an empty source UUID and no source identifier.
EffectAppEntityID effectAppEntityID(const TNEffectModel& effect)
{
    EffectAppEntityID id {1, effect.uid(), effect.name(), "", std::nullopt, effect.presetGroupName(), effect.descriptor()->uid()};
    if (auto source = std::dynamic_pointer_cast<TNModelSource>(effect.superModel())) {
        id.sourceUUID = source->uid();
        id.sourceEnityID = sourceAppEntityID(*source);
    }
    return id;
}

// Prefers the reference recorded for this device over its current one. The record is made when a
// saved identifier is converted, so identifiers built before and after that can differ in
// `reference`.
DeviceAppEntityID deviceAppEntityID(const HDXDevice& device, bool isLegacy)
{
    const std::string current = device.reference().string();
    std::optional<std::string> saved = deviceReferenceStrings().cachedString(current);
    return DeviceAppEntityID {1, saved ? *saved : current, device.displayName(), isLegacy};
}

std::string EntityIdentifierConversion<SourceAppEntityID>::string(const SourceAppEntityID& id)
{
    // A legacy source was received as bare text and that text is its sourceUUID, so no store
    // lookup is needed.
    if (id.isLegacy)
        return id.sourceUUID;
    return sourceAppEntityIDStore().string(id);
}

std::optional<SourceAppEntityID> EntityIdentifierConversion<SourceAppEntityID>::identifier(std::string_view text)
{
    // JSON is tried first. Only text that fails to decode is tested as a plain form, and anything
    // other than the three system names or a UUID is refused.
    if (auto decoded = sourceAppEntityIDStore().identifier(text))
        return *decoded;
    const bool systemSource = std::find(kSystemSourceUIDs.begin(), kSystemSourceUIDs.end(), text) != kSystemSourceUIDs.end();
    if (!systemSource && !isUUIDString(text))
        return std::nullopt;
    SourceAppEntityID id {1, std::string(text), "", true, std::string()};
    sourceAppEntityIDStore().store(id, std::string(text));
    return id;
}

std::string EntityIdentifierConversion<EffectAppEntityID>::string(const EffectAppEntityID& id)
{
    // Looked up by UUID alone, so an effect renamed or moved to another source since the string
    // arrived still gives that string back.
    if (std::optional<std::string> received = effectUUIDStrings().cachedString(id.effectUUID))
        return *received;
    return effectAppEntityIDStore().string(id);
}

std::optional<EffectAppEntityID> EntityIdentifierConversion<EffectAppEntityID>::identifier(std::string_view text)
{
    if (auto decoded = effectAppEntityIDStore().identifier(text)) {
        EffectAppEntityID id = *decoded;
        // The store has already cached the identifier as it was decoded. The correction may change
        // the descriptor and with it the key, so the corrected identifier is stored again below
        // with the same text.
        id.descriptorUID = correctedDescriptorUID(id);
        effectUUIDStrings().store(id.effectUUID, std::string(text));
        effectAppEntityIDStore().store(id, std::string(text));
        return id;
    }
    if (!isUUIDString(text))
        return std::nullopt;
    // Key and value are the same text, exactly as received. Both stores are filled so that the
    // string conversion finds it by UUID as well as by the full identifier.
    effectUUIDStrings().store(std::string(text), std::string(text));
    EffectAppEntityID id {1, std::string(text), "", "", std::nullopt, "", ""};
    effectAppEntityIDStore().store(id, std::string(text));
    return id;
}

// A non-legacy identifier is encoded as JSON once and then cached. A legacy one is never encoded:
// it falls back from its received text to the text recorded for its reference, and last to the
// reference itself.
std::string EntityIdentifierConversion<DeviceAppEntityID>::string(const DeviceAppEntityID& id)
{
    if (!id.isLegacy)
        return deviceAppEntityIDStore().string(id);
    // The string it was received as comes back unchanged, so the saved shortcut keeps matching.
    if (std::optional<std::string> received = deviceAppEntityIDStore().cachedString(id))
        return *received;
    if (std::optional<std::string> saved = deviceReferenceStrings().cachedString(id.reference))
        return *saved;
    return id.reference;
}

std::optional<DeviceAppEntityID> EntityIdentifierConversion<DeviceAppEntityID>::identifier(std::string_view text)
{
    if (auto decoded = deviceAppEntityIDStore().identifier(text)) {
        std::shared_ptr<HDXDeviceManager> manager = HDXDeviceManager::sharedDeviceManager();
        std::shared_ptr<HDXDevice> device = manager ? manager->deviceWithReference(decoded->reference) : nullptr;
        // Ties the device's current reference to the one in the saved text. If the text holds R1
        // and the manager resolves it to a connected device whose reference is now R2, R2 maps to
        // R1, and deviceAppEntityID builds identifiers with R1 from then on. The decoded
        // identifier is returned whether or not a device was found.
        if (device && device->isConnected())
            deviceReferenceStrings().store(device->reference().string(), decoded->reference);
        return *decoded;
    }
    return legacyDeviceIdentifier(text);
}

std::string EntityIdentifierConversion<PresetAppEntityID>::string(const PresetAppEntityID& id)
{
    // Rebuilds the key that the conversion below stores for a plain name. After "Rock" has been
    // received, any preset identifier named "Rock" gives back "Rock" instead of JSON, whatever its
    // other fields are.
    const PresetAppEntityID legacyName {1, id.name, "", id.name, true};
    if (std::optional<std::string> received = presetAppEntityIDStore().cachedString(legacyName))
        return *received;
    return presetAppEntityIDStore().string(id);
}

std::optional<PresetAppEntityID> EntityIdentifierConversion<PresetAppEntityID>::identifier(std::string_view text)
{
    if (auto decoded = presetAppEntityIDStore().identifier(text))
        return *decoded;
    // Text that is not JSON always makes a legacy identifier. A UUID leaves the name empty; other
    // text fills both the identifier and the name, the shape the string conversion looks for.
    PresetAppEntityID id {1, std::string(text), "", isUUIDString(text) ? "" : std::string(text), true};
    presetAppEntityIDStore().store(id, std::string(text));
    return id;
}

std::string EntityIdentifierConversion<EffectParameterEntityID>::string(const EffectParameterEntityID& id)
{
    return effectParameterEntityIDStore().string(id);
}

// No plain form exists for parameters, so text that fails to decode is simply refused.
std::optional<EffectParameterEntityID> EntityIdentifierConversion<EffectParameterEntityID>::identifier(std::string_view text)
{
    if (auto decoded = effectParameterEntityIDStore().identifier(text))
        return *decoded;
    return std::nullopt;
}

IDStore<SourceAppEntityID>& sourceAppEntityIDStore()
{
    // The language guards the first initialisation of a function's static, so threads that race
    // here get one store. It is never deleted, so a conversion still running at exit does not lose
    // it. The stores below follow the same pattern.
    static auto& store = *new IDStore<SourceAppEntityID>;
    return store;
}

IDStore<EffectAppEntityID>& effectAppEntityIDStore()
{
    static auto& store = *new IDStore<EffectAppEntityID>;
    return store;
}

IDStore<std::string>& effectUUIDStrings()
{
    static auto& store = *new IDStore<std::string>;
    return store;
}

IDStore<DeviceAppEntityID>& deviceAppEntityIDStore()
{
    static auto& store = *new IDStore<DeviceAppEntityID>;
    return store;
}

IDStore<std::string>& deviceReferenceStrings()
{
    // Has the same type as effectUUIDStrings, and so the same queue name, but is a separate object
    // with its own queue and entries.
    static auto& store = *new IDStore<std::string>;
    return store;
}

IDStore<PresetAppEntityID>& presetAppEntityIDStore()
{
    static auto& store = *new IDStore<PresetAppEntityID>;
    return store;
}

IDStore<EffectParameterEntityID>& effectParameterEntityIDStore()
{
    static auto& store = *new IDStore<EffectParameterEntityID>;
    return store;
}
