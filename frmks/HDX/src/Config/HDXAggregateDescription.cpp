// HDXAggregateDescription: a snapshot of an aggregate device's layout: which sub-devices and taps occupy which channels.
#include "HDXAggregateDescription.h"

#include <algorithm>
#include <mutex>

#include "platform/Foundation/Format.h"

#include "HDXCATapDescription.h"
#include "HDXDeviceQueries.h"
#include "HDXPropertyAddress.h"
#include "NSObject+HDXKeyPath.h"
#include "ZLDebug.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Maps channel numbers between an aggregate device and its members, from data read once at
// creation. initWithDeviceID reads the UID, the composition and the active sub-devices in that
// order, and buildRanges turns them into lists of channel ranges, one for input and one for
// output; a failure in any of these steps yields null instead of a partial object. Mapping
// normally works from those ranges, but a stacked aggregate also asks for a member's preferred
// stereo pair at each call. That lookup can be replaced for the whole process, so a mutex guards
// it.
std::mutex s_lookupMutex;
HDXAggregateDescription::StereoChannelsLookup s_stereoLookup;   // Guarded by s_lookupMutex.

// Answers when no lookup is installed. A UID with no device gives nullopt, which the mapping
// methods turn into channel 0.
std::optional<std::vector<UInt32>> halStereoChannels(const std::string& uid, bool input)
{
    const HDXDeviceQueries& queries = HDXDeviceQueries::shared();
    AudioObjectID device = queries._deviceIDForDeviceUID(&uid);
    if (!device)
        return std::nullopt;
    return queries._devicePreferredStereoChannels(device, HDXPropertyAddress::scopeForInput(input));
}

// Null both for a missing key and for a value that holds no string, so callers need a single test.
const std::string* stringFor(const Value& dictionary, const char* key)
{
    const Value* value = dictionary.find(key);
    return value ? value->string() : nullptr;
}

} // namespace

Dictionary HDXAggregateDescription::ChannelRange::dictionary() const
{
    Dictionary record{
        {"uid", Value(uid)},
        {"c", Value(channelCount)},
        {"ascn", Value(aggregateStartingChannel)},
        {"oscn", Value(ownStartingChannel)},
        {"tap", Value(isTap)},
    };
    if (isTap)
        record.set(Value("n"), Value(name));
    return record;
}

// Installing an empty lookup brings back the device query in halStereoChannels.
void HDXAggregateDescription::setStereoChannelsLookup(StereoChannelsLookup lookup)
{
    std::lock_guard lock(s_lookupMutex);
    s_stereoLookup = std::move(lookup);
}

std::optional<std::vector<UInt32>> HDXAggregateDescription::stereoChannels(const std::string& uid, bool input) const
{
    StereoChannelsLookup lookup;
    {
        // Copied under the lock and called outside it, so a slow lookup does not hold up other
        // threads and one that calls setStereoChannelsLookup does not deadlock.
        std::lock_guard lock(s_lookupMutex);
        lookup = s_stereoLookup;
    }
    return lookup ? lookup(uid, input) : halStereoChannels(uid, input);
}

HDXAggregateDescription::HDXAggregateDescription(PassKey, AudioObjectID deviceID) : m_deviceID(deviceID) { }

std::shared_ptr<const HDXAggregateDescription> HDXAggregateDescription::initWithDeviceID(AudioObjectID deviceID)
{
    auto description = std::make_shared<HDXAggregateDescription>(PassKey(), deviceID);
    const HDXDeviceQueries& queries = HDXDeviceQueries::shared();
    auto uid = queries._deviceUIDForDeviceID(deviceID);
    if (!uid)
        return nullptr;
    description->m_deviceUID = *uid;

    auto composition = HDXPropertyAddress::aggregateComposition().objectForObjectID(deviceID);
    if (!composition || !composition->dictionary())
        return nullptr;
    description->m_composition = *composition->dictionary();
    if (const Value* stacked = composition->find("stacked"))
        description->m_stacked = stacked->boolValue().value_or(false);

    for (UInt32 active : HDXPropertyAddress::aggregateActiveSubDeviceList().uint32ArrayForObjectID(deviceID)) {
        auto activeUID = queries._deviceUIDForDeviceID(active);
        if (!activeUID) {
            ZLLogf(ZLLogLevelError, "<%@: %p>: UID not found for active ID %u\n", "HDXAggregateDescription",
                static_cast<const void*>(description.get()), active);
            return nullptr;
        }
        // buildRanges finds a device by UID alone, so two active devices with one UID could not be
        // told apart.
        if (const Value* mapped = description->m_activeUIDToIDMap.find(std::string_view(*activeUID))) {
            ZLLogf(ZLLogLevelError, "<%@: %p>: Duplicate UID %@ found for active IDs %u and %u\n", "HDXAggregateDescription",
                static_cast<const void*>(description.get()), *activeUID, unsigned(mapped->integerValue().value_or(0)), active);
            return nullptr;
        }
        description->m_activeUIDToIDMap.set(Value(*activeUID), Value(active));
    }
    // Both calls read m_composition, m_stacked and m_activeUIDToIDMap, so they must come after all
    // three are filled.
    if (!description->buildRanges(true) || !description->buildRanges(false))
        return nullptr;
    return description;
}

bool HDXAggregateDescription::buildRanges(bool input)
{
    std::vector<ChannelRange>& ranges = m_ranges[input ? 0 : 1];
    const void* self = this;
    const Value* subdevices = m_composition.find("subdevices");
    const Array empty;
    const Array& list = subdevices && subdevices->array() ? *subdevices->array() : empty;

    if (m_stacked) {
        if (input)
            return true;
        // Each active sub-device of a stacked aggregate gets the same channels 1 and 2, so these
        // ranges overlap instead of following one another. Taps get no range here.
        for (size_t index = 0; index < list.size(); ++index) {
            const std::string* uid = stringFor(list[index], "uid");
            if (!uid) {
                ZLLogf(ZLLogLevelError, "<%@: %p>: Composition UID not found for subdevice[%lu]\n", "HDXAggregateDescription", self,
                    static_cast<unsigned long>(index));
                return false;
            }
            if (m_activeUIDToIDMap.contains(std::string_view(*uid)))
                ranges.push_back(ChannelRange{*uid, 2, 1, 1, false, {}});
        }
        return true;
    }

    // The next free aggregate channel, counted from 1. Active sub-devices with 2 and 4 input
    // channels take 1 to 2 and 3 to 6, and a tap after them starts at 7.
    UInt32 next = 1;
    for (size_t index = 0; index < list.size(); ++index) {
        const std::string* uid = stringFor(list[index], "uid");
        if (!uid) {
            ZLLogf(ZLLogLevelError, "<%@: %p>: Composition UID not found for subdevice[%lu]\n", "HDXAggregateDescription", self,
                static_cast<unsigned long>(index));
            return false;
        }
        const Value* active = m_activeUIDToIDMap.find(std::string_view(*uid));
        // An inactive sub-device takes no channels, so those after it move down. The skip comes
        // before the count is read, so a missing count fails the build only for an active
        // sub-device.
        if (!active)
            continue;
        const Value* channels = list[index].find(input ? "channels-in" : "channels-out");
        if (!channels || !channels->integerValue()) {
            ZLLogf(ZLLogLevelError, "<%@: %p>: Composition channels not found for subdevice[%lu]\n", "HDXAggregateDescription", self,
                static_cast<unsigned long>(index));
            return false;
        }
        int64_t declared = *channels->integerValue();
        // Negative counts become 0 and very large ones stop at UINT32_MAX, so the cast cannot
        // wrap.
        UInt32 count = declared > 0 ? UInt32(std::min<int64_t>(declared, UINT32_MAX)) : 0;
        // A declared 0 is kept without asking the device, and output counts come from the
        // composition alone.
        if (input && count != 0) {
            // The composition's figure goes stale as devices change; the device knows.
            count = HDXDeviceQueries::shared()._deviceChannelCount(AudioObjectID(active->integerValue().value_or(0)),
                kAudioObjectPropertyScopeInput);
        }
        if (count == 0)
            continue;
        ranges.push_back(ChannelRange{*uid, count, next, 1, false, {}});
        next += count;
    }
    if (!input)
        return true;

    const Value* taps = m_composition.find("taps");
    const Array& tapList = taps && taps->array() ? *taps->array() : empty;
    for (size_t index = 0; index < tapList.size(); ++index) {
        const std::string* uid = stringFor(tapList[index], "uid");
        if (!uid) {
            ZLLogf(ZLLogLevelError, "<%@: %p>: Composition UID not found for subtap[%lu]\n", "HDXAggregateDescription", self,
                static_cast<unsigned long>(index));
            return false;
        }
        auto tap = HDXCATapDescription::initWithTapUID(*uid);
        // Unlike a missing UID, a tap that cannot be described or has no channels is passed over
        // and uses up no channel numbers.
        if (!tap || tap->channelCount() == 0)
            continue;
        ranges.push_back(ChannelRange{*uid, tap->channelCount(), next, tap->startingChannelNumber(), true, tap->name()});
        next += tap->channelCount();
    }
    return true;
}

UInt32 HDXAggregateDescription::channelCountForInput(bool input) const
{
    // Stacked ranges share the same two channels, so adding them up would count those once per
    // sub-device: three members would give 6.
    if (m_stacked)
        return input ? 0 : 2;
    UInt32 count = 0;
    for (const auto& range : channelRanges(input))
        count += range.channelCount;
    return count;
}

std::vector<std::string> HDXAggregateDescription::deviceUIDsForInput(bool input) const
{
    std::vector<std::string> uids;
    for (const auto& range : channelRanges(input))
        uids.push_back(range.uid);
    return uids;
}

// Searching the input side is enough, because buildRanges adds taps only there.
bool HDXAggregateDescription::isTapUID(const std::string& uid) const
{
    for (const auto& range : channelRanges(true)) {
        if (range.uid == uid)
            return range.isTap;
    }
    return false;
}

UInt32 HDXAggregateDescription::mapChannelNumberFromUID(UInt32 channel, const std::string& uid, bool input) const
{
    // Channels count from 1, and 0 means no channel, both as an argument and as a result.
    if (channel == 0)
        return 0;
    const ChannelRange* range = nullptr;
    for (const auto& candidate : channelRanges(input)) {
        if (candidate.uid == uid) {
            range = &candidate;
            break;
        }
    }
    if (!range)
        return 0;
    if (!m_stacked) {
        // The first test keeps the unsigned subtraction from wrapping. For a range of 2 channels
        // with own start 3 and aggregate start 7, channel 4 gives 8 and channel 5 gives 0.
        if (channel < range->ownStartingChannel || channel - range->ownStartingChannel >= range->channelCount)
            return 0;
        return range->aggregateStartingChannel + (channel - range->ownStartingChannel);
    }
    // In a stacked aggregate the member's own stereo pair stands for channels 1 and 2. With a pair
    // of 3 and 4, channel 4 gives 2 and channel 5 gives 0.
    auto pair = stereoChannels(uid, input);
    if (!pair)
        return 0;
    if (pair->size() > 0 && channel == (*pair)[0])
        return 1;
    if (pair->size() > 1 && channel == (*pair)[1])
        return 2;
    return 0;
}

// uid is written only once a mapping is found; otherwise it keeps the caller's value.
UInt32 HDXAggregateDescription::mapChannelNumberToUID(UInt32 channel, std::string& uid, bool input) const
{
    if (channel == 0)
        return 0;
    const auto& ranges = channelRanges(input);
    if (!m_stacked) {
        for (const auto& range : ranges) {
            if (channel >= range.aggregateStartingChannel && channel - range.aggregateStartingChannel < range.channelCount) {
                uid = range.uid;
                // A tap's channels start at its own starting channel, as the
                // opposite direction counts them.
                return channel - range.aggregateStartingChannel + range.ownStartingChannel;
            }
        }
        return 0;
    }
    if ((channel != 1 && channel != 2) || ranges.empty())
        return 0;
    // All stacked members carry the same two channels, so the first range answers for the whole
    // aggregate.
    auto pair = stereoChannels(ranges.front().uid, input);
    if (!pair || pair->size() < channel)
        return 0;
    uid = ranges.front().uid;
    return (*pair)[channel - 1];
}

std::string HDXAggregateDescription::compositionDescription() const
{
    // Edited as a copy, since the stored composition takes part in hash and isEqual.
    Dictionary copy = m_composition;
    const Value* taps = copy.find("taps");
    if (taps && taps->array() && !taps->array()->empty()) {
        std::vector<Value> named;
        for (const Value& tap : *taps->array()) {
            const std::string* uid = stringFor(tap, "uid");
            const ChannelRange* range = nullptr;
            for (const auto& candidate : channelRanges(true)) {
                if (uid && candidate.isTap && candidate.uid == *uid)
                    range = &candidate;
            }
            // A tap that buildRanges passed over has no range and is listed unchanged, as are the
            // taps of a stacked aggregate.
            if (!range || !tap.dictionary()) {
                named.push_back(tap);
                continue;
            }
            Dictionary entry = *tap.dictionary();
            entry.set(Value("uid"), Value(platform::foundation::format("%@ (%@)", *uid, range->name)));
            named.push_back(Value(entry));
        }
        // Replaced only after the loop, which still reads the old list through taps.
        copy.set(Value("taps"), Value(Array(std::move(named))));
    }
    std::string text = hdx_keyPathDescription(Value(copy));
    std::string indented = "    ";
    for (char c : text) {
        indented += c;
        if (c == '\n')
            indented += "    ";
    }
    return indented;
}

std::string HDXAggregateDescription::description() const
{
    return platform::foundation::format("<%@: %p, %u, %@>", "HDXAggregateDescription", static_cast<const void*>(this),
        m_deviceID, m_deviceUID);
}

// Combines the same four members that isEqual compares. A member that isEqual ignores must stay
// out, or equal descriptions could hash differently.
size_t HDXAggregateDescription::hash() const
{
    return size_t(m_deviceID) ^ std::hash<std::string>()(m_deviceUID) ^ Value(m_composition).hash()
        ^ Value(m_activeUIDToIDMap).hash();
}

// Ranges are not compared, so two equal descriptions can hold different input counts or tap names
// if a device or tap changed between the snapshots.
bool HDXAggregateDescription::isEqual(const HDXAggregateDescription& other) const
{
    return m_deviceID == other.m_deviceID && m_deviceUID == other.m_deviceUID && m_composition == other.m_composition
        && m_activeUIDToIDMap == other.m_activeUIDToIDMap;
}
