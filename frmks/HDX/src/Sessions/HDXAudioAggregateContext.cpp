// HDXAudioAggregateContext: the aggregate's description, creation and destruction, channel placement and stream usage.
#include "HDXAudioAggregateContext.h"

#include "HDXAggregateDescription.h"
#include "HDXDevice.h"
#include "HDXDeviceQueries.h"
#include "HDXDeviceReference.h"
#include "HDXSessionRunnerLink.h"
#include "ZLDebug.h"

#include "platform/CoreAudio/AggregateDevice.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"
#include "platform/Foundation/UUID.h"

#include <algorithm>
#include <unistd.h>

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Builds one dictionary per UID, in list order. An entry carries "drift" 1 only when a clock is
// known and the entry is not the clock itself: for devices A and B with clock A, only B gets the
// key. Without a clock no entry gets it.
Array entries(const std::vector<std::string>& uids, const std::optional<std::string>& clock)
{
    Array list;
    for (const auto& uid : uids) {
        Dictionary entry{{Value("uid"), Value(uid)}};
        if (clock && *clock != uid)
            entry.set(Value("drift"), Value(1));
        list.append(Value(entry));
    }
    return list;
}

} // namespace

// Lets the choosing code make this kind through the base class without including its header. No
// aggregate exists yet in the result; initialize() creates it.
std::shared_ptr<HDXAudioContext> HDXAudioContext::makeAggregateContext(const std::shared_ptr<HDXSessionRunnerLink>& sessionRunner,
    const Captures& captures, const Nodes& nodes, std::vector<HDXDeviceNodePtr> viableNodes, std::vector<std::string> deviceUIDs,
    std::vector<std::string> tapUIDs)
{
    return HDXAudioAggregateContext::initWithSessionRunner(sessionRunner, captures, nodes, std::move(viableNodes),
        std::move(deviceUIDs), std::move(tapUIDs));
}

std::shared_ptr<HDXAudioAggregateContext> HDXAudioAggregateContext::initWithSessionRunner(
    std::shared_ptr<HDXSessionRunnerLink> sessionRunner, Captures captures, Nodes nodes, std::vector<HDXDeviceNodePtr> viableNodes,
    std::vector<std::string> deviceUIDs, std::vector<std::string> tapUIDs)
{
    auto context = std::make_shared<HDXAudioAggregateContext>(PassKey(), std::move(sessionRunner), std::move(captures),
        std::move(nodes), std::move(viableNodes), std::move(deviceUIDs), std::move(tapUIDs));
    // The object is already owned by a shared_ptr here, so shared_from_this() works, as it would
    // not inside the constructor.
    context->makeAnalyzers();
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", context->description());
    return context;
}

HDXAudioAggregateContext::HDXAudioAggregateContext(PassKey key, std::shared_ptr<HDXSessionRunnerLink> sessionRunner,
    Captures captures, Nodes nodes, std::vector<HDXDeviceNodePtr> viableNodes, std::vector<std::string> deviceUIDs,
    std::vector<std::string> tapUIDs)
    : HDXAudioDeviceContext(key, std::move(sessionRunner), std::move(captures), std::move(nodes), std::move(viableNodes))
    , m_deviceUIDs(std::move(deviceUIDs))
    , m_tapUIDs(std::move(tapUIDs))
{
}

// Also runs when initialize() failed or was never called; with device number 0 there is nothing to
// destroy. The base class holds the number and UID, so this must happen before its destructor
// runs.
HDXAudioAggregateContext::~HDXAudioAggregateContext()
{
    ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
    _destroyAggregateDevice();
}

// A non-zero actual frame count wins over frameCount(): 0 and 512 give 512, 1024 and 512 give
// 1024.
uint32_t HDXAudioAggregateContext::requestedFrameCount() const
{
    const auto& runner = *sessionRunner();
    return runner.actualFrameCount() ? runner.actualFrameCount() : runner.frameCount();
}

// Tries the requested main device, then the first output node's device, then the input nodes in
// order. It looks at all nodes of the context, viable or not.
std::optional<std::string> HDXAudioAggregateContext::_clockSourceUID() const
{
    if (const auto& main = mainDeviceUID()) {
        if (contains(m_deviceUIDs, *main))
            return main;
        // A main device outside this context is not a failure: it is logged and the search goes on
        // as if none had been requested.
        ZLLogf(ZLLogLevelError, "Requested main device (%@) not in context! [%@]\n", *main, description());
    }
    const auto& outputs = nodesWithScope(false);
    if (!outputs.empty()) {
        // Only the first output node is asked. If its device has no UID the search moves on to the
        // inputs, not to the second output.
        if (auto uid = outputs.front()->device()->deviceUID())
            return uid;
    }
    for (const auto& node : nodesWithScope(true)) {
        auto uid = node->device()->deviceUID();
        if (uid && *uid != HDXStereoMixdownDeviceUID)
            return uid;
    }
    return std::nullopt;
}

// Device UIDs pass through unchanged, while a tap stays only if some input tap node lists it. The
// main device and tap auto-start settings are read at this moment, so setting them after the
// aggregate is created does not change it.
HDXAudioAggregateContext::Composition HDXAudioAggregateContext::composition() const
{
    Composition made;
    made.deviceUIDs = m_deviceUIDs;
    for (const auto& tap : m_tapUIDs) {
        for (const auto& node : nodesWithScope(true)) {
            if (node->isTap() && contains(node->deviceUIDs(), tap)) {
                made.tapUIDs.push_back(tap);
                // One claiming node is enough; without the break a tap listed by two nodes would
                // be added twice.
                break;
            }
        }
    }
    made.clockSourceUID = _clockSourceUID();
    made.tapAutoStart = tapAutoStart();
    return made;
}

// The process identifier is written in hexadecimal: 4660 gives the name "HDXDeviceAggregate:1234"
// and a UID starting with "HDX:1234:". The name repeats for each aggregate of a process, so the
// UUID text is what keeps their UIDs apart.
Dictionary HDXAudioAggregateContext::aggregateDictionary(const Composition& composition, int processID, const std::string& uuid)
{
    const auto& clock = composition.clockSourceUID;
    Dictionary dictionary{
        {Value("private"), Value(1)},
        {Value("stacked"), Value(0)},
        {Value("name"), Value(platform::foundation::format("HDXDeviceAggregate:%X", unsigned(processID)))},
        {Value("uid"), Value(platform::foundation::format("HDX:%X:%@", unsigned(processID), uuid))},
    };
    if (clock)
        dictionary.set(Value("clock"), Value(*clock));
    // Empty lists leave their keys out altogether. "master" is set only along with sub-devices, so
    // an aggregate of taps alone names its clock only under "clock".
    if (!composition.deviceUIDs.empty()) {
        if (clock)
            dictionary.set(Value("master"), Value(*clock));
        dictionary.set(Value("subdevices"), Value(entries(composition.deviceUIDs, clock)));
    }
    if (!composition.tapUIDs.empty()) {
        dictionary.set(Value("tapautostart"), Value(composition.tapAutoStart));
        dictionary.set(Value("taps"), Value(entries(composition.tapUIDs, clock)));
    }
    return dictionary;
}

// Each call uses a fresh UUID. On failure no device number is stored, so a later
// _destroyAggregateDevice() does nothing.
bool HDXAudioAggregateContext::_createAggregateDevice()
{
    const Dictionary dictionary = aggregateDictionary(composition(), int(getpid()), platform::foundation::UUID::random().uuidString());
    AudioObjectID deviceID = 0;
    if (platform::coreaudio::AudioHardwareCreateAggregateDevice(dictionary, &deviceID) != kAudioHardwareNoError)
        return false;
    auto& queries = HDXDeviceQueries::shared();
    // Waits at most 300 times 10 ms, about 3 s, and stops at the first channel in either scope.
    // Running out of attempts is not an error: the device exists and must be recorded below so
    // that it can be destroyed.
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (queries._deviceChannelCount(deviceID, kAudioObjectPropertyScopeInput)
            || queries._deviceChannelCount(deviceID, kAudioObjectPropertyScopeOutput))
            break;
        platform::dispatch::sleepFor(std::chrono::milliseconds(10));
    }
    // The UID comes from the very dictionary given to the system, so the lookup before destruction
    // compares the same text. aggregateDictionary() sets "uid" on every path, which is why the
    // result is used without a check.
    setDevice(deviceID, *dictionary.find("uid")->string());
    return true;
}

void HDXAudioAggregateContext::_destroyAggregateDevice()
{
    if (!deviceID())
        return;
    // Only while the system still knows it by its UID: after a restart of the audio service the number
    // may name another process's object in the new world.
    const std::string uid = deviceUID();
    if (HDXDeviceQueries::shared()._deviceIDForDeviceUID(&uid) == deviceID())
        (void)platform::coreaudio::AudioHardwareDestroyAggregateDevice(deviceID());
    // Forgotten whether or not the system destroyed it, so a second call returns at the top.
    setDevice(0, std::string());
}

// The composition is read back from the system because channel placement, stream usage and the
// frame limit all work from m_description. If reading fails, the new aggregate remains until the
// destructor destroys it.
bool HDXAudioAggregateContext::initialize()
{
    if (!_createAggregateDevice())
        return false;
    m_description = HDXAggregateDescription::initWithDeviceID(deviceID());
    if (!m_description)
        return false;
    ZLLogf(ZLLogLevelInfo, "Composition [%@]\n%@\n", description(), m_description->compositionDescription());
    return true;
}

uint32_t HDXAudioAggregateContext::maximumFrameCount() const
{
    if (!m_description)
        return 0;
    auto& manager = HDXDeviceQueries::shared();
    for (const bool input : {true, false}) {
        for (const auto& uid : m_description->deviceUIDsForInput(input)) {
            // Taps are not devices with a transport type, so they cannot impose the limit.
            if (m_description->isTapUID(uid))
                continue;
            const AudioObjectID id = manager._deviceIDForDeviceUID(&uid);
            if (id && manager._deviceTransportType(id) == kAudioDeviceTransportTypeBluetooth)
                return 1024;
        }
    }
    return 0;
}

// Turns the node's own graph into one between aggregate channels and node channels. For an input
// node, an edge from device channel 3 to node channel 1, with device channel 3 placed on aggregate
// channel 5, becomes 5 to 1 with the same coefficient, logged as "1<3<5". For outputs the
// direction is reversed.
HDXChannelGraphPtr HDXAudioAggregateContext::contextChannelGraph(HDXDeviceNode& node)
{
    const bool input = node.isInput();
    const bool viable = std::find_if(viableNodes().begin(), viableNodes().end(),
                            [&](const HDXDeviceNodePtr& each) { return each.get() == &node; })
        != viableNodes().end();
    if (node.isTap())
        platform::check(input, "a process-tap node is an input node");
    std::vector<HDXChannelMappingPtr> mappings;
    std::string text;
    node.channelGraph().iterate([&](uint32_t source, uint32_t destination, float coefficient) {
        // The device is the source for an input node and the destination for an output node.
        // Channel 0 means "no channel" throughout.
        uint32_t deviceSide = input ? source : destination;
        const uint32_t nodeSide = input ? destination : source;
        uint32_t aggregate = 0;
        // A node that is not viable gets no mappings. It is still started, with an empty graph.
        if (!viable) {
            deviceSide = 0;
        } else if (const Value* entry = node.deviceChannelMap().find(Value(deviceSide)); !entry || !m_description) {
            deviceSide = 0;
        } else {
            const Value* named = entry->find(HDXDeviceUIDKey);
            std::string uid = named && named->string() ? *named->string() : std::string();
            const Value* number = entry->find(HDXDeviceChannelNumberKey);
            const uint32_t channel = number ? uint32_t(number->integerValue().value_or(0)) : 0;
            bool lookupInput = node.device()->isInput();
            // A tap is looked up on the input side, and its UID depends on the channel: channel 2
            // with offset 4 asks for the UID of channel 6. The offset only selects the UID; the
            // channel number looked up below stays 2. Without an effective UID the entry's own one
            // is kept.
            if (node.isTap()) {
                lookupInput = true;
                const Value* offset = entry->find("offset");
                const uint32_t shift = offset ? uint32_t(offset->integerValue().value_or(0)) : 0;
                if (auto tap = node.effectiveUIDForChannel(channel + shift))
                    uid = *tap;
            }
            aggregate = m_description->mapChannelNumberFromUID(channel, uid, lookupInput);
        }
        if (aggregate && nodeSide) {
            mappings.push_back(input ? HDXChannelMapping::create(HDXChannel(aggregate), HDXChannel(nodeSide), coefficient)
                                     : HDXChannelMapping::create(HDXChannel(nodeSide), HDXChannel(aggregate), coefficient));
        }
        if (viable && (aggregate || nodeSide)) {
            if (!text.empty())
                text += ", ";
            const char* sign = input ? "<" : ">";
            text += platform::foundation::format("%u%@%s%u%s%u", nodeSide,
                coefficient != 1.0f ? platform::foundation::format("@%g", double(coefficient)) : std::string(), sign, deviceSide,
                sign, aggregate);
        }
    });
    // Logged only when the text differs from the last one. stopIO() clears it, so a new start logs
    // again, while updateChannelMap() keeps it and logs only real changes.
    if (text != node.debugMappingsDescription().value_or(std::string())) {
        ZLLogf(ZLLogLevelInfo, "Mapped %@ [%@]\n", node.description(), text);
        node.setDebugMappingsDescription(text);
    }
    return HDXChannelGraph::initWithMappings(mappings, input);
}

// Builds one flag per input stream, in the order of the aggregate's parts. A used device with two
// streams, an unused one with one stream and a tap give true, true, false, true. Nodes that are
// not viable do not count as users.
void HDXAudioAggregateContext::setStreamUsage(HDXAudioIOContext& iocontext)
{
    if (!m_description)
        return;
    std::vector<std::string> used;
    for (const auto& node : viableNodesWithScope(true)) {
        for (const auto& uid : node->deviceUIDs())
            used.push_back(uid);
    }
    auto& queries = HDXDeviceQueries::shared();
    std::vector<bool> usage;
    for (const auto& uid : m_description->deviceUIDsForInput(true)) {
        if (m_description->isTapUID(uid)) {
            // A tap counts as one stream and is always on.
            usage.push_back(true);
            continue;
        }
        const AudioObjectID id = queries._deviceIDForDeviceUID(&uid);
        // The stream count of an unknown device cannot be told, and skipping it would shift the
        // flags after it onto the wrong streams. The usage is therefore left as it was.
        if (!id)
            return;
        const size_t streams = queries._deviceStreamBuffers(id, kAudioObjectPropertyScopeInput).size();
        usage.insert(usage.end(), streams, contains(used, uid));
    }
    if (!usage.empty())
        queries._deviceSetStreamUsage(deviceID(), kAudioObjectPropertyScopeInput, iocontext.deviceIOProcID(), usage);
}
