// AudioHardwareCreateAggregateDevice: a description dictionary turned into an aggregate of the simulated devices and taps.
#include "platform/CoreAudio/AggregateDevice.h"

#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <mutex>
#include <optional>
#include <set>

namespace platform::coreaudio {

namespace {

using foundation::Value;

// Turns an aggregate's description dictionary into a device of the simulated HAL, and takes such
// devices away again. The public create call first consumes the pending test settings under
// s_lock, then hands the dictionary to the current backend. makeAggregateDevice does the building
// inside the HAL it is given: it checks the whole dictionary, resolves UIDs to objects, copies the
// members' stream formats and adds the device last. s_created remembers the IDs that the public
// call returned, and destruction looks there before it asks the backend. The lock is not held
// while the backend works.
std::mutex s_lock;
std::set<AudioObjectID> s_created;   // Guarded by s_lock.
OSStatus s_failureStatus = 0;        // Guarded by s_lock.
unsigned s_failuresLeft = 0;         // Guarded by s_lock.
unsigned s_channelDelay = 0;         // Guarded by s_lock.

// Reads a stored property as a T. A missing property, one held as an object, or one whose byte
// count differs from sizeof(T) gives nullopt, so the copy below neither reads past the bytes nor
// leaves part of the value unset. T has to be trivially copyable.
template<typename T>
std::optional<T> record(const HAL& hal, AudioObjectID object, AudioObjectPropertyAddress address)
{
    auto property = hal.storedProperty(object, address);
    if (!property || property->object || property->bytes.size() != sizeof(T))
        return std::nullopt;
    T value;
    std::memcpy(&value, property->bytes.data(), sizeof value);
    return value;
}

// The order of this list becomes the order of the aggregate's own streams.
std::vector<AudioObjectID> streamsOf(const HAL& hal, AudioObjectID device, bool input)
{
    return hal.uint32Array(device, {kFourCC("stm#"), input ? kAudioObjectPropertyScopeInput : kAudioObjectPropertyScopeOutput, 0});
}

// One entry of "subdevices" or "taps": a dictionary with a string "uid".
std::optional<std::string> entryUID(const Value& entry)
{
    // find is called once the entry is known to be a dictionary; any other kind takes the same
    // refusal path as a missing "uid".
    const Value* uid = entry.dictionary() ? entry.find("uid") : nullptr;
    if (!uid || !uid->string() || uid->string()->empty())
        return std::nullopt;
    return *uid->string();
}

// Has three outcomes: an absent key gives an empty list, a good array gives its UIDs in order, and
// a value that is no array, or one bad entry in it, gives nullopt. The caller refuses nullopt but
// accepts the empty list, so the two must stay distinct.
std::optional<std::vector<std::string>> entryUIDs(const foundation::Dictionary& description, const char* key)
{
    std::vector<std::string> uids;
    const Value* list = description.find(key);
    if (!list)
        return uids;
    if (!list->array())
        return std::nullopt;
    for (const Value& entry : *list->array()) {
        auto uid = entryUID(entry);
        if (!uid)
            return std::nullopt;
        uids.push_back(*uid);
    }
    return uids;
}

// makeAggregateDevice dereferences string() for these keys without looking again, and relies on
// this check having passed.
bool isStringOrAbsent(const foundation::Dictionary& description, const char* key)
{
    const Value* value = description.find(key);
    return !value || value->string();
}

bool isFlagOrAbsent(const foundation::Dictionary& description, const char* key)
{
    const Value* value = description.find(key);
    return !value || value->isBoolean() || value->isNumber();
}

// Converts recursively, so its depth follows the nesting of the value. A kind with no branch here
// becomes JSON null.
nlohmann::json jsonOf(const Value& value)
{
    if (value.string())
        return *value.string();
    // Tested ahead of number(), so a value that reports itself as boolean stays true or false in
    // the JSON.
    if (value.isBoolean())
        return value.boolValue().value_or(false);
    if (value.number()) {
        // A number is written as an integer when the integer equals its double: 2.0 can become 2,
        // while 2.5 equals no integer and stays 2.5.
        if (auto integer = value.integerValue(); integer && double(*integer) == value.doubleValue().value_or(0))
            return *integer;
        return value.doubleValue().value_or(0);
    }
    if (value.array()) {
        nlohmann::json array = nlohmann::json::array();
        for (const Value& element : *value.array())
            array.push_back(jsonOf(element));
        return array;
    }
    if (value.dictionary()) {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [key, element] : *value.dictionary()) {
            // JSON object keys are strings, so an entry under any other kind of key is dropped.
            if (key.string())
                object[*key.string()] = jsonOf(element);
        }
        return object;
    }
    return nullptr;
}

// Carries over each stream's format alone; terminal type, latency and the other fields keep the
// defaults of StreamDescription.
void addStreams(const HAL& hal, AudioObjectID device, bool input, Float64 rate, DeviceSideDescription& side)
{
    for (AudioObjectID stream : streamsOf(hal, device, input)) {
        StreamDescription description;
        // A stream without a readable format still takes its place in the list, with a zeroed
        // format.
        description.format = record<AudioStreamBasicDescription>(hal, stream, {kFourCC("pft "), kAudioObjectPropertyScopeGlobal, 0})
                                 .value_or(AudioStreamBasicDescription {});
        // All members are shown at the aggregate's rate: a 44100 Hz stream in a 48000 Hz aggregate
        // is listed at 48000.
        description.format.mSampleRate = rate;
        side.streams.push_back(description);
    }
}

} // namespace

// The null check comes before the test settings are touched, so a call without an output pointer
// uses up neither a pending failure nor the delay.
OSStatus AudioHardwareCreateAggregateDevice(const foundation::Dictionary& description, AudioObjectID* outDeviceID)
{
    if (!outDeviceID)
        return kAudioHardwareIllegalOperationError;
    unsigned channelDelay = 0;
    {
        std::lock_guard lock(s_lock);
        // A forced failure returns before the delay is taken. With two failures and a delay of 3
        // pending, the third call is the one that gets the delay.
        if (s_failuresLeft > 0) {
            --s_failuresLeft;
            return s_failureStatus;
        }
        // Taking the delay also clears it, so it applies to one creation, even if the backend then
        // refuses that one.
        channelDelay = std::exchange(s_channelDelay, 0);
    }
    const OSStatus status = HALBackend::current()->createAggregateDevice(description, channelDelay, outDeviceID);
    if (status == kAudioHardwareNoError) {
        std::lock_guard lock(s_lock);
        s_created.insert(*outDeviceID);
    }
    return status;
}

// Every refusal comes before addDevice, so a refused description leaves the HAL as it was.
// outDeviceID is written without a null check here; the caller has to pass a valid pointer.
OSStatus makeAggregateDevice(HAL& system, const foundation::Dictionary& description, unsigned channelDelay, AudioObjectID* outDeviceID)
{
    HAL* hal = &system;
    const Value* uid = description.find("uid");
    auto subDevices = entryUIDs(description, "subdevices");
    auto taps = entryUIDs(description, "taps");
    // Passing this test is what makes the later dereferences of the "uid", "name", "master" and
    // "clock" strings valid.
    if (!uid || !uid->string() || uid->string()->empty() || !subDevices || !taps || !isStringOrAbsent(description, "name")
        || !isStringOrAbsent(description, "master") || !isStringOrAbsent(description, "clock") || !isFlagOrAbsent(description, "private")
        || !isFlagOrAbsent(description, "stacked") || !isFlagOrAbsent(description, "tapautostart"))
        return kAudioHardwareIllegalOperationError;
    if (hal->deviceForUID(*uid->string()))
        return kAudioHardwareIllegalOperationError;

    // A member that does not resolve stays in the list as 0, which keeps each index equal to its
    // index in "subdevices".
    std::vector<AudioObjectID> members;
    for (const std::string& member : *subDevices)
        members.push_back(hal->deviceForUID(member));
    // The format follows the main device, else the clock's device (an aggregate of taps alone has no
    // sub-device), else the first sub-device there is.
    const Value* master = description.find("master");
    const Value* clock = description.find("clock");
    // main and format can differ, because the clock's device supplies the format but never becomes
    // main by itself. Without "master", with a clock device 9 and members 0 and 12, format is 9
    // and main is 12.
    AudioObjectID main = master ? hal->deviceForUID(*master->string()) : 0;
    AudioObjectID format = main ? main : clock ? hal->deviceForUID(*clock->string()) : 0;
    for (AudioObjectID member : members) {
        main = main ? main : member;
        format = format ? format : member;
    }

    DeviceDescription aggregate;
    aggregate.uid = *uid->string();
    const Value* name = description.find("name");
    aggregate.name = name ? *name->string() : aggregate.uid;
    aggregate.transportType = kAudioDeviceTransportTypeAggregate;
    aggregate.canBeSoundEffects = false;
    // With no device to follow, the aggregate keeps the defaults of DeviceDescription, 48000 Hz
    // and 512 frames, the same values used when a property cannot be read.
    if (format) {
        aggregate.sampleRate = record<Float64>(*hal, format, {kFourCC("nsrt"), kAudioObjectPropertyScopeGlobal, 0}).value_or(48000);
        aggregate.bufferFrameSize = record<UInt32>(*hal, format, {kFourCC("fsiz"), kAudioObjectPropertyScopeGlobal, 0}).value_or(512);
    }
    DeviceSideDescription input, output;
    input.canBeDefault = output.canBeDefault = false;
    nlohmann::json composition = jsonOf(Value(description));
    nlohmann::json subDeviceEntries = nlohmann::json::array();
    // The entry at this index belongs to the same member, since jsonOf keeps array order and
    // entryUIDs has refused any list with a bad entry.
    for (size_t index = 0; index < members.size(); ++index) {
        nlohmann::json entry = composition["subdevices"][index];
        // Set first, so that a member which does not exist still shows zero channels in the
        // composition.
        entry["channels-in"] = 0;
        entry["channels-out"] = 0;
        if (members[index]) {
            addStreams(*hal, members[index], true, aggregate.sampleRate, input);
            addStreams(*hal, members[index], false, aggregate.sampleRate, output);
            UInt32 inputChannels = 0, outputChannels = 0;
            // streamChannels yields one count per stream; streams of 2 and 6 channels add up to 8.
            for (UInt32 channels : hal->streamChannels(members[index], true))
                inputChannels += channels;
            for (UInt32 channels : hal->streamChannels(members[index], false))
                outputChannels += channels;
            entry["channels-in"] = inputChannels;
            entry["channels-out"] = outputChannels;
        }
        subDeviceEntries.push_back(entry);
    }
    // Without this test a description that has no "subdevices" would gain an empty list in its
    // composition.
    if (!members.empty())
        composition["subdevices"] = subDeviceEntries;
    // Runs after the member loop, so tap streams follow all sub-device input streams. An unknown
    // tap adds no stream but stays in the composition.
    for (const std::string& tapUID : *taps) {
        const AudioObjectID tap = hal->tapForUID(tapUID);
        if (!tap)
            continue;
        StreamDescription stream;
        stream.format = record<AudioStreamBasicDescription>(*hal, tap, {kFourCC("tfmt"), kAudioObjectPropertyScopeGlobal, 0})
                            .value_or(AudioStreamBasicDescription {});
        stream.format.mSampleRate = aggregate.sampleRate;
        input.streams.push_back(stream);
    }
    // A side without streams is left absent rather than present and empty.
    if (!input.streams.empty())
        aggregate.input = input;
    if (!output.streams.empty())
        aggregate.output = output;
    aggregate.aggregate = AggregateDescription {*subDevices, main ? hal->uidOf(main) : std::string(), composition};

    const AudioObjectID device = hal->addDevice(aggregate);
    // Entries that resolved to nothing are counted too: two sub-devices and one tap give three
    // zeros.
    hal->setProperty(device, {kAudioAggregateDevicePropertyDriftCorrection, kAudioObjectPropertyScopeGlobal, 0},
        HALPropertyStore::records(std::vector<Float64>(subDevices->size() + taps->size(), 0.0)));
    if (channelDelay > 0) {
        hal->injectStatus(device, kFourCC("slay"), HALCall::GetSize, kAudioHardwareNotRunningError, int(channelDelay));
        hal->injectStatus(device, kFourCC("slay"), HALCall::GetData, kAudioHardwareNotRunningError, int(channelDelay));
    }
    *outDeviceID = device;
    return kAudioHardwareNoError;
}

OSStatus AudioHardwareDestroyAggregateDevice(AudioObjectID device)
{
    {
        std::lock_guard lock(s_lock);
        // erase returns 0 for an ID that the create call did not record, and also for one already
        // destroyed, so a second destroy answers with a bad device error.
        if (!s_created.erase(device))
            return kAudioHardwareBadDeviceError;
    }
    return HALBackend::current()->destroyAggregateDevice(device);
}

void failNextAggregateDeviceCreations(OSStatus status, unsigned count)
{
    std::lock_guard lock(s_lock);
    s_failureStatus = status;
    // Status 0 cancels pending failures; counted as a failure, it would report success for a
    // device that was not made.
    s_failuresLeft = status == 0 ? 0 : count;
}

void delayNextAggregateChannels(unsigned reads)
{
    std::lock_guard lock(s_lock);
    // Replaces a delay still pending instead of adding to it.
    s_channelDelay = reads;
}

} // namespace platform::coreaudio
