// HALDeviceBuilder: devices with their streams and controls, clock devices, processes and taps.
#include "platform/CoreAudio/HALDeviceBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::coreaudio {

namespace {

using foundation::Value;
using Store = HALPropertyStore;

// Writing a key that is already there replaces its property, so the order of puts matters: the
// last one wins. addDevice relies on this to let a description's raw properties override the ones
// built from its fields.
void put(HALObjectRecord& object, AudioObjectPropertySelector selector, AudioObjectPropertyScope scope,
    AudioObjectPropertyElement element, StoredProperty property)
{
    object.properties[{selector, scope, element}] = std::move(property);
}

void putGlobal(HALObjectRecord& object, AudioObjectPropertySelector selector, StoredProperty property)
{
    put(object, selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain, std::move(property));
}

// The properties every object has: its class, its base class and its owner.
void putIdentity(HALObjectRecord& object)
{
    putGlobal(object, kFourCC("clas"), Store::scalar(object.classID));
    putGlobal(object, kFourCC("bcls"), Store::scalar(object.baseClassID));
    putGlobal(object, kFourCC("stdv"), Store::scalar(object.owner));
}

// The list is what the store holds as owned by the object at the time of the call, so this must
// run after the object's streams and controls have been added. addDevice therefore calls it last.
void putOwned(HALPropertyStore& store, HALObjectRecord& object)
{
    putGlobal(object, kFourCC("ownd"), Store::uint32Array(store.objectsOwnedBy(object.id)));
}

// A device that lists no rates gets one range whose two ends are its current rate: 48000 gives
// {48000, 48000}. addDevice and addStream both take their rates from here, so a device and the
// streams without formats of their own offer the same ones.
std::vector<AudioValueRange> nominalRates(const DeviceDescription& device)
{
    if (!device.sampleRates.empty())
        return device.sampleRates;
    return {AudioValueRange {device.sampleRate, device.sampleRate}};
}

// Makes one stream owned by the device. startingChannel is the number, from 1, of the stream's
// first channel among all the channels of its side, so the caller has to count across streams.
AudioObjectID addStream(HALPropertyStore& store, const DeviceDescription& device, AudioObjectID deviceID,
    const StreamDescription& description, bool input, UInt32 startingChannel)
{
    HALObjectRecord& stream = store.add(kAudioStreamClassID, kAudioObjectClassID, deviceID);
    putIdentity(stream);
    putGlobal(stream, kFourCC("sdir"), Store::scalar(input ? 1 : 0));
    putGlobal(stream, kFourCC("sact"), Store::scalar(description.active ? 1 : 0));
    putGlobal(stream, kFourCC("ltnc"), Store::scalar(description.latency));
    putGlobal(stream, kFourCC("schn"), Store::scalar(startingChannel));
    putGlobal(stream, kFourCC("term"), Store::scalar(description.terminalType));
    putGlobal(stream, kFourCC("taps"), Store::uint32Array({}));
    putGlobal(stream, kFourCC("pft "), Store::record(description.format, true));
    // Without a virtual format of its own, a stream presents its physical format to clients.
    putGlobal(stream, kFourCC("sfmt"), Store::record(description.virtualFormat.value_or(description.format), true));

    std::vector<AudioStreamRangedDescription> formats = description.availableFormats;
    // A stream that lists no formats is given its physical format once for each rate range of the
    // device, so the rates the device offers have matching stream formats.
    if (formats.empty()) {
        for (const AudioValueRange& range : nominalRates(device)) {
            AudioStreamRangedDescription ranged;
            ranged.mFormat = description.format;
            // A range of a single rate puts that rate in the format: {44100, 44100} gives 44100. A
            // true range has no one rate to name, so {8000, 96000} gives 0, and only
            // mSampleRateRange carries the limits.
            ranged.mFormat.mSampleRate = range.mMinimum == range.mMaximum ? range.mMinimum : 0.0;
            ranged.mSampleRateRange = range;
            formats.push_back(ranged);
        }
    }
    putGlobal(stream, kFourCC("pfta"), Store::records(formats));
    putGlobal(stream, kFourCC("sfma"), Store::records(formats));
    return stream.id;
}

// Puts only what all kinds of control share: identity, scope and element. The value properties
// differ from one kind to another, so addSide writes them afterwards, through the id returned
// here.
AudioObjectID addControl(HALPropertyStore& store, AudioObjectID deviceID, AudioClassID classID, AudioClassID baseClassID,
    AudioObjectPropertyScope scope, AudioObjectPropertyElement element)
{
    HALObjectRecord& control = store.add(classID, baseClassID, deviceID);
    putIdentity(control);
    putGlobal(control, kFourCC("cscp"), Store::scalar(scope));
    putGlobal(control, kFourCC("celm"), Store::scalar(element));
    return control.id;
}

// Builds one direction of a device in three steps: the streams, then the control objects, then the
// properties that refer to both. The device must already be in the store. Ids of the controls made
// are appended to `controls`, which addDevice shares between the two sides and publishes as one
// list, input first.
void addSide(HALPropertyStore& store, const DeviceDescription& device, AudioObjectID deviceID, const DeviceSideDescription& side,
    bool input, std::vector<AudioObjectID>& controls)
{
    const AudioObjectPropertyScope scope = input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput;

    std::vector<AudioObjectID> streams;
    std::vector<AudioBuffer> buffers;
    // Channels are numbered from 1 and run on across the streams of the side: with two stereo
    // streams, the first starts at 1 and the second at 3.
    UInt32 channel = 1;
    for (const StreamDescription& stream : side.streams) {
        streams.push_back(addStream(store, device, deviceID, stream, input, channel));
        AudioBuffer buffer;
        buffer.mNumberChannels = stream.format.mChannelsPerFrame;
        // The size of one IO buffer for this stream in its physical format: 512 frames of 8 bytes
        // each make 4096 bytes.
        buffer.mDataByteSize = device.bufferFrameSize * stream.format.mBytesPerFrame;
        buffers.push_back(buffer);
        channel += stream.format.mChannelsPerFrame;
    }

    // Controls are made before the device's own properties are written, so
    // that the control objects exist when the device lists them.
    std::vector<std::pair<AudioObjectPropertyElement, AudioObjectID>> volumeControls;
    for (const auto& [element, scalar] : side.volumes)
        volumeControls.emplace_back(element, addControl(store, deviceID, kAudioVolumeControlClassID, kAudioLevelControlClassID, scope, element));
    // The zero only fills the variable while there is no control. It is never looked up, since the
    // code below reads it under the same condition that sets it; the pan control works the same
    // way.
    AudioObjectID muteControl = 0;
    if (side.mute)
        muteControl = addControl(store, deviceID, kAudioMuteControlClassID, kAudioBooleanControlClassID, scope, 0);
    AudioObjectID panControl = 0;
    if (side.pan)
        panControl = addControl(store, deviceID, kAudioStereoPanControlClassID, kAudioControlClassID, scope, 0);

    // The record is looked up only now, when the adds for this side are done. The rest of the
    // function adds no objects, only properties.
    HALObjectRecord& object = *store.object(deviceID);
    put(object, kFourCC("stm#"), scope, 0, Store::uint32Array(streams));
    {
        // An AudioBufferList has a variable length, so it is assembled as bytes: the count, zeros
        // up to the header size, then one AudioBuffer for each stream. The padding puts the first
        // buffer at the offset where a reader of the struct expects it. A side without streams
        // gives a header with a count of 0.
        StoredProperty layout;
        UInt32 count = UInt32(buffers.size());
        const auto* countBytes = reinterpret_cast<const uint8_t*>(&count);
        layout.bytes.assign(countBytes, countBytes + sizeof count);
        layout.bytes.resize(kAudioBufferListHeaderSize, 0);
        const auto* bufferBytes = reinterpret_cast<const uint8_t*>(buffers.data());
        layout.bytes.insert(layout.bytes.end(), bufferBytes, bufferBytes + buffers.size() * sizeof(AudioBuffer));
        put(object, kFourCC("slay"), scope, 0, std::move(layout));
    }
    put(object, kFourCC("ltnc"), scope, 0, Store::scalar(side.latency));
    put(object, kFourCC("saft"), scope, 0, Store::scalar(side.safetyOffset));
    put(object, kFourCC("dflt"), scope, 0, Store::scalar(side.canBeDefault ? 1 : 0));
    put(object, kFourCC("duck"), scope, 0, Store::float32(0.0f, true));

    if (side.layout) {
        StoredProperty layout;
        AudioChannelLayout header;
        header.mChannelLayoutTag = kAudioChannelLayoutTag_UseChannelDescriptions;
        header.mNumberChannelDescriptions = UInt32(side.layout->size());
        const auto* headerBytes = reinterpret_cast<const uint8_t*>(&header);
        // Only the header's bytes are copied, so that the channel descriptions follow it directly,
        // one for each label. Six labels give a count of 6 and six descriptions, in the order of
        // the labels.
        layout.bytes.assign(headerBytes, headerBytes + kAudioChannelLayoutHeaderSize);
        for (AudioChannelLabel label : *side.layout) {
            AudioChannelDescription description;
            description.mChannelLabel = label;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&description);
            layout.bytes.insert(layout.bytes.end(), bytes, bytes + sizeof description);
        }
        layout.settable = true;
        put(object, kFourCC("srnd"), scope, 0, std::move(layout));
    }
    // The stereo pair holds channel numbers counted from 1. The description's own pair comes
    // first; otherwise a side with two or more channels gets 1 and 2, and a side with fewer has no
    // such property at all.
    if (side.preferredStereo) {
        StoredProperty pair = Store::uint32Array(*side.preferredStereo);
        pair.settable = true;
        put(object, kFourCC("dch2"), scope, 0, std::move(pair));
    } else if (side.channelCount() >= 2) {
        StoredProperty pair = Store::uint32Array({1, 2});
        pair.settable = true;
        put(object, kFourCC("dch2"), scope, 0, std::move(pair));
    }
    // Element 0 stands for the side as a whole, so the first name, at index 0, goes to element 1.
    for (size_t index = 0; index < side.channelNames.size(); ++index)
        put(object, kFourCC("lchn"), scope, AudioObjectPropertyElement(index + 1), Store::string(side.channelNames[index]));

    // Each volume is written twice, on the device under the side's scope and the channel's
    // element, and on the control object under global scope. Whoever changes one copy has to keep
    // the other in step, and the scalar in step with the decibels.
    for (const auto& [element, controlID] : volumeControls) {
        // A described volume outside 0 to 1 is brought to the nearer end, so 1.4 is stored as 1.0.
        // The lookup finds its element because volumeControls was filled from this same map.
        Float32 scalar = std::clamp(side.volumes.at(element), 0.0f, 1.0f);
        Float32 decibels = HALDeviceBuilder::decibelsForScalar(scalar, side.volumeDecibelRange);
        put(object, kFourCC("volm"), scope, element, Store::float32(scalar, true));
        put(object, kFourCC("vold"), scope, element, Store::float32(decibels, true));
        put(object, kFourCC("vdb#"), scope, element, Store::record(side.volumeDecibelRange));
        HALObjectRecord& control = *store.object(controlID);
        putGlobal(control, kFourCC("lcsv"), Store::float32(scalar, true));
        putGlobal(control, kFourCC("lcdv"), Store::float32(decibels, true));
        putGlobal(control, kFourCC("lcdr"), Store::record(side.volumeDecibelRange));
        controls.push_back(controlID);
    }
    // The optional says whether there is a mute control, its value whether it is on. A described
    // mute of false therefore still makes a control, one that reads 0.
    if (side.mute) {
        put(*store.object(deviceID), kFourCC("mute"), scope, 0, Store::scalar(*side.mute ? 1 : 0, true));
        putGlobal(*store.object(muteControl), kFourCC("bcvl"), Store::scalar(*side.mute ? 1 : 0, true));
        controls.push_back(muteControl);
    }
    if (side.pan) {
        Float32 pan = std::clamp(*side.pan, 0.0f, 1.0f);
        put(*store.object(deviceID), kFourCC("span"), scope, 0, Store::float32(pan, true));
        HALObjectRecord& control = *store.object(panControl);
        putGlobal(control, kFourCC("spcv"), Store::float32(pan, true));
        putGlobal(control, kFourCC("spcc"), Store::uint32Array({1, 2}));
        controls.push_back(panControl);
    }
    // Shadows the description: inside this block `device` is the device's record in the store.
    if (!side.sources.empty()) {
        HALObjectRecord& device = *store.object(deviceID);
        std::vector<UInt32> ids;
        for (const DataSourceDescription& source : side.sources) {
            ids.push_back(source.id);
            // A source's name is asked for with the source's id as the qualifier, so names are
            // kept apart from the plain properties, under a key that includes the id.
            device.qualified[{kFourCC("lscn"), scope, source.id}] = Value(source.name);
        }
        put(device, kFourCC("ssc#"), scope, 0, Store::uint32Array(ids));
        // With no current source described, the first one listed is current. The list isn't empty
        // here, so there is a first one.
        put(device, kFourCC("ssrc"), scope, 0, Store::scalar(side.source.value_or(ids.front()), true));
    }
}

} // namespace

// Plug-ins belong to the system object. A plug-in has to be made before its devices, since
// addDevice and addClockDevice take its id as the owner.
AudioObjectID HALDeviceBuilder::addPlugIn(HALPropertyStore& store, const std::string& bundleID, const std::string& name)
{
    HALObjectRecord& plugIn = store.add(kAudioPlugInClassID, kAudioObjectClassID, kAudioObjectSystemObject);
    putIdentity(plugIn);
    putGlobal(plugIn, kFourCC("piid"), Store::string(bundleID));
    putGlobal(plugIn, kFourCC("lnam"), Store::string(name));
    putGlobal(plugIn, kFourCC("box#"), Store::uint32Array({}));
    putGlobal(plugIn, kFourCC("rsrc"), Store::string(""));
    return plugIn.id;
}

// The order of the steps counts: the device object first, so that streams and controls have an
// owner; then both sides; then the device's own properties, which list the controls; then raw
// properties, which may replace any of those; and the list of owned objects at the end.
AudioObjectID HALDeviceBuilder::addDevice(HALPropertyStore& store, AudioObjectID plugIn, const DeviceDescription& device)
{
    const bool aggregate = device.aggregate.has_value();
    // Only the id is kept from the add, because addSide adds more objects to the store before the
    // device's record is needed again. An aggregate is a subclass of the plain device class, hence
    // the different base class.
    const AudioObjectID id = store.add(aggregate ? kAudioAggregateDeviceClassID : kAudioDeviceClassID,
                                    aggregate ? kAudioDeviceClassID : kAudioObjectClassID, plugIn)
                                 .id;
    std::vector<AudioObjectID> controls;
    if (device.input)
        addSide(store, device, id, *device.input, true, controls);
    if (device.output)
        addSide(store, device, id, *device.output, false, controls);

    HALObjectRecord& object = *store.object(id);
    putIdentity(object);
    putGlobal(object, kFourCC("oplg"), Store::scalar(plugIn));
    putGlobal(object, kFourCC("uid "), Store::string(device.uid));
    putGlobal(object, kFourCC("lnam"), Store::string(device.name));
    // An empty manufacturer leaves the property out, so a client finds that the device has none
    // rather than an empty name. The model name instead falls back on the device's name and is
    // there for every device.
    if (!device.manufacturer.empty())
        putGlobal(object, kFourCC("lmak"), Store::string(device.manufacturer));
    putGlobal(object, kFourCC("lmod"), Store::string(device.modelName.empty() ? device.name : device.modelName));
    if (!device.modelUID.empty())
        putGlobal(object, kFourCC("muid"), Store::string(device.modelUID));
    putGlobal(object, kFourCC("tran"), Store::scalar(device.transportType));
    putGlobal(object, kFourCC("hidn"), Store::scalar(device.hidden ? 1 : 0));
    putGlobal(object, kFourCC("clkd"), Store::scalar(device.clockDomain));
    {
        StoredProperty rate = Store::float64(device.sampleRate, true);
        // The rate is marked settable whatever this status is; the description's status for writes
        // is stored beside it. The buffer size below is handled the same way.
        rate.writeStatus = device.sampleRateWriteStatus;
        putGlobal(object, kFourCC("nsrt"), std::move(rate));
    }
    putGlobal(object, kFourCC("asrt"), Store::float64(device.sampleRate));
    putGlobal(object, kFourCC("nsr#"), Store::records(nominalRates(device)));
    {
        StoredProperty frames = Store::scalar(device.bufferFrameSize, true);
        frames.writeStatus = device.bufferFrameSizeWriteStatus;
        putGlobal(object, kFourCC("fsiz"), std::move(frames));
    }
    putGlobal(object, kFourCC("fsz#"), Store::record(device.bufferFrameSizeRange));
    putGlobal(object, kFourCC("ring"), Store::scalar(16384));
    putGlobal(object, kFourCC("goin"), Store::scalar(0));
    putGlobal(object, kFourCC("gone"), Store::scalar(0));
    // Hog mode holds the pid of the process that owns the device, and -1 means that none does. The
    // cast keeps the stored value a signed 32-bit one.
    putGlobal(object, kFourCC("oink"), Store::record(SInt32(-1), true));
    putGlobal(object, kFourCC("mxio"), Store::scalar(0, true));
    // A device is related at least to itself, so the list starts with its own id.
    putGlobal(object, kFourCC("akin"), Store::uint32Array({id}));
    putGlobal(object, kFourCC("cust"), Store::uint32Array({}));
    // Derived from the UID so that devices with different UIDs get different workgroups: a device
    // "Desk" has "Desk.io-workgroup".
    putGlobal(object, kFourCC("oswg"), Store::object(Value(device.uid + ".io-workgroup")));
    putGlobal(object, kFourCC("ctrl"), Store::uint32Array(controls));
    if (!device.iconURL.empty()) {
        // An icon address that doesn't parse leaves the property out; the device is still made.
        if (auto url = foundation::URL::fromString(device.iconURL))
            putGlobal(object, kFourCC("icon"), Store::object(Value(*url)));
    }
    if (!device.configurationApplication.empty())
        putGlobal(object, kFourCC("capp"), Store::string(device.configurationApplication));
    // Both scopes are written even when the device lacks that side. Output answers 1 only if the
    // device has an output side and the description allows sound effects there; input answers 0 in
    // every case.
    put(object, kFourCC("sflt"), kAudioObjectPropertyScopeOutput, 0, Store::scalar(device.output && device.canBeSoundEffects ? 1 : 0));
    put(object, kFourCC("sflt"), kAudioObjectPropertyScopeInput, 0, Store::scalar(0));
    put(object, kFourCC("nodk"), kAudioObjectPropertyScopeOutput, 0, Store::scalar(0, true));

    // Sub-devices are recorded by UID, as the description names them. Nothing here looks them up,
    // so an aggregate may be built before its sub-devices, and its list of active ones starts
    // empty.
    if (aggregate) {
        foundation::Array uids;
        for (const std::string& uid : device.aggregate->subDeviceUIDs)
            uids.append(Value(uid));
        putGlobal(object, kFourCC("grup"), Store::object(Value(uids)));
        putGlobal(object, kFourCC("agrp"), Store::uint32Array({}));
        putGlobal(object, kFourCC("amst"), Store::string(device.aggregate->mainSubDeviceUID, true));
        putGlobal(object, kFourCC("apcd"), Store::scalar(0, true));
        // Without a composition in the description, the property still exists and holds an empty
        // dictionary, so a reader gets a dictionary either way.
        Value composition = device.aggregate->composition ? objectFromJSON(*device.aggregate->composition) : Value(foundation::Dictionary {});
        putGlobal(object, kFourCC("acom"), Store::object(composition, true));
    }

    for (const RawPropertyDescription& raw : device.properties) {
        StoredProperty property;
        // A property holds either an object or bytes. When the description gives both, the object
        // is used and the bytes are left out.
        if (raw.object)
            property.object = objectFromJSON(*raw.object);
        else
            property.bytes = raw.bytes;
        property.settable = raw.settable;
        // Replaces a property built above if the address is the same: a raw "lnam" in global scope
        // on the main element takes the place of device.name.
        object.properties[PropertyKey::of(raw.address)] = std::move(property);
    }
    // Comes after the raw properties, so the list of owned objects is the store's own even if the
    // description carries one at the same address.
    putOwned(store, *store.object(id));
    return id;
}

// A clock device has no streams and no controls, so its properties are all written here and no
// later step is needed.
AudioObjectID HALDeviceBuilder::addClockDevice(HALPropertyStore& store, AudioObjectID plugIn, const ClockDeviceDescription& clock)
{
    HALObjectRecord& object = store.add(kAudioClockDeviceClassID, kAudioObjectClassID, plugIn);
    putIdentity(object);
    putGlobal(object, kFourCC("cuid"), Store::string(clock.uid));
    putGlobal(object, kFourCC("lnam"), Store::string(clock.name));
    putGlobal(object, kFourCC("livn"), Store::scalar(1));
    putGlobal(object, kFourCC("goin"), Store::scalar(0));
    putGlobal(object, kFourCC("ltnc"), Store::scalar(clock.latency));
    putGlobal(object, kFourCC("nsrt"), Store::float64(clock.sampleRate));
    // One range with equal ends: the current rate is the only one the clock offers.
    putGlobal(object, kFourCC("nsr#"), Store::record(AudioValueRange {clock.sampleRate, clock.sampleRate}));
    putGlobal(object, kFourCC("tran"), Store::scalar(clock.transportType));
    putGlobal(object, kFourCC("clkd"), Store::scalar(clock.clockDomain));
    putGlobal(object, kFourCC("ctrl"), Store::uint32Array({}));
    return object.id;
}

// The device ids are stored as given, so the devices have to exist before the processes that use
// them.
AudioObjectID HALDeviceBuilder::addProcess(HALPropertyStore& store, const ProcessDescription& process,
    const std::vector<AudioObjectID>& inputDevices, const std::vector<AudioObjectID>& outputDevices)
{
    HALObjectRecord& object = store.add(kAudioProcessClassID, kAudioObjectClassID, kAudioObjectSystemObject);
    putIdentity(object);
    putGlobal(object, kFourCC("ppid"), Store::record(process.pid));
    putGlobal(object, kFourCC("pbid"), Store::string(process.bundleID));
    put(object, kFourCC("pdv#"), kAudioObjectPropertyScopeInput, 0, Store::uint32Array(inputDevices));
    put(object, kFourCC("pdv#"), kAudioObjectPropertyScopeOutput, 0, Store::uint32Array(outputDevices));
    // The global list joins the two directions, inputs first, and leaves out an output device that
    // is already there. Inputs {41} and outputs {41, 52} give {41, 52}, so a device used both ways
    // appears once.
    std::vector<AudioObjectID> all = inputDevices;
    for (AudioObjectID id : outputDevices) {
        if (std::find(all.begin(), all.end(), id) == all.end())
            all.push_back(id);
    }
    put(object, kFourCC("pdv#"), kAudioObjectPropertyScopeGlobal, 0, Store::uint32Array(all));
    // Running in either direction counts as running, so this must be updated along with the two
    // flags below whenever one of them changes.
    putGlobal(object, kFourCC("pir?"), Store::scalar(process.runningInput || process.runningOutput ? 1 : 0));
    putGlobal(object, kFourCC("piri"), Store::scalar(process.runningInput ? 1 : 0));
    putGlobal(object, kFourCC("piro"), Store::scalar(process.runningOutput ? 1 : 0));
    return object.id;
}

// Only makes the tap's own object, under the system object. No stream or device is changed to
// refer to it here.
AudioObjectID HALDeviceBuilder::addTap(HALPropertyStore& store, const TapDescription& tap)
{
    HALObjectRecord& object = store.add(kAudioTapClassID, kAudioObjectClassID, kAudioObjectSystemObject);
    putIdentity(object);
    putGlobal(object, kFourCC("tuid"), Store::string(tap.uid));
    // A tap without a description still gets a dictionary, holding just its UID. A given
    // description is converted as it stands.
    Value description = tap.description ? objectFromJSON(*tap.description) : Value(foundation::Dictionary {{"uid", Value(tap.uid)}});
    putGlobal(object, kFourCC("tdsc"), Store::object(description, true));
    putGlobal(object, kFourCC("tfmt"), Store::record(tap.format));
    return object.id;
}

// Reads back the list that addSide wrote. A side that the device lacks, an unknown list, or one
// replaced by a raw property that holds an object gives no streams.
std::vector<AudioObjectID> HALDeviceBuilder::streams(const HALPropertyStore& store, AudioObjectID device, bool input)
{
    const StoredProperty* list
        = store.find(device, {kFourCC("stm#"), input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, 0});
    if (!list || list->object)
        return {};
    // Whole ids only: the division drops a remainder, so a raw list of 10 bytes gives two ids.
    std::vector<AudioObjectID> ids(list->bytes.size() / sizeof(AudioObjectID));
    // memcpy with a null pointer is undefined even for no bytes, and an empty list has no data.
    if (!ids.empty())
        std::memcpy(ids.data(), list->bytes.data(), ids.size() * sizeof(AudioObjectID));
    return ids;
}

// Converts recursively, keeping the JSON type of each number, so that 2 and 2.0 don't end up as
// the same kind of value.
Value HALDeviceBuilder::objectFromJSON(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return Value(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return Value(json.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        // The JSON parser gives non-negative integers as unsigned. Taking them as uint64_t keeps
        // values above the signed maximum intact.
        return Value(json.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
        return Value(json.get<double>());
    case nlohmann::json::value_t::string:
        return Value(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        foundation::Array array;
        for (const auto& element : json)
            array.append(objectFromJSON(element));
        return Value(std::move(array));
    }
    case nlohmann::json::value_t::object: {
        foundation::Dictionary dictionary;
        for (const auto& [key, element] : json.items())
            dictionary.set(Value(key), objectFromJSON(element));
        return Value(std::move(dictionary));
    }
    default:
        // A JSON null ends here, as do the library's types without a counterpart, such as binary
        // data. Inside an array it still takes its place, so the later elements keep their
        // indexes.
        return Value();
    }
}

Float32 HALDeviceBuilder::decibelsForScalar(Float32 scalar, const AudioValueRange& range)
{
    return Float32(range.mMinimum + (range.mMaximum - range.mMinimum) * std::clamp(scalar, 0.0f, 1.0f));
}

// The inverse of decibelsForScalar: -72 in a range of -96 to 0 gives 24 / 96 = 0.25. Decibels
// outside the range go to the nearer end, so -120 gives 0.
Float32 HALDeviceBuilder::scalarForDecibels(Float32 decibels, const AudioValueRange& range)
{
    double span = range.mMaximum - range.mMinimum;
    // An empty or reversed range can't be divided by and answers full volume. The round trip is
    // lost there: in {-6, -6} a scalar of 0.3 becomes -6 and comes back as 1.
    if (span <= 0)
        return 1.0f;
    return std::clamp(Float32((decibels - range.mMinimum) / span), 0.0f, 1.0f);
}

} // namespace platform::coreaudio
