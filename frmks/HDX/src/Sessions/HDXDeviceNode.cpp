// HDXDeviceNode: one audio device taking part in a session, with the channels its client sees and its IO block.
#include "HDXDeviceNode.h"

#include "HDXAggregateDescription.h"
#include "HDXDevice.h"
#include "HDXDeviceReference.h"
#include "HDXSampleOperations.h"
#include "HDXSessionRunnerLink.h"
#include "ZLDebug.h"

#include "platform/Foundation/Check.h"
#include "platform/Foundation/Format.h"

#include <algorithm>
#include <set>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Serves a node whose creator passes no mappings. A count other than 1 or 2, 0 included, yields an
// empty list, so a node of 6 channels has no mapped channel until it is given mappings of its own.
std::vector<HDXChannelMappingPtr> defaultMappings(uint32_t channelCount, bool input)
{
    // The argument order of create follows the direction: an input node puts the device channel
    // first, an output node its own channel. A stereo output thus gets 1 to left and 2 to right, a
    // stereo input left to 1 and right to 2.
    auto mapping = [input](HDXChannel device, uint32_t node) {
        return input ? HDXChannelMapping::create(device, HDXChannel(node)) : HDXChannelMapping::create(HDXChannel(node), device);
    };
    if (channelCount == 2)
        return {mapping(HDXChannel(HDXChannelLeft), 1), mapping(HDXChannel(HDXChannelRight), 2)};
    if (channelCount == 1)
        return {mapping(HDXChannel(HDXChannelMono), 1)};
    return {};
}

} // namespace

// The mappings go in after construction, when no runner is set yet, so updateChannelMappings just
// stores them here and rebuilds no routing.
HDXDeviceNodePtr HDXDeviceNode::initWithDevice(std::shared_ptr<HDXDevice> device, uint32_t channelCount,
    std::optional<std::vector<HDXChannelMappingPtr>> mappings, HDXDeviceNodeIOBlock ioblock)
{
    auto node = std::make_shared<HDXDeviceNode>(PassKey(), std::move(device), channelCount, std::move(ioblock));
    node->updateChannelMappings(std::move(mappings));
    // Also switches on the destructor's log line; a node built through the constructor alone, as a
    // subclass is, logs neither.
    node->m_logsLifecycle = true;
    ZLLogf(ZLLogLevelDebug, "Created [%@]\n", node->description());
    return node;
}

HDXDeviceNode::HDXDeviceNode(PassKey, std::shared_ptr<HDXDevice> device, uint32_t channelCount, HDXDeviceNodeIOBlock ioblock)
    : m_channelCount(channelCount)
    , m_device(std::move(device))
    , m_ioblock(std::move(ioblock))
{
    // The class uses m_device without testing it again. The member is const, so this one check
    // holds for the node's whole life.
    platform::check(m_device != nullptr, "a device node has a device");
    // Gives signature() its stopped form from the start: without a usage map it is "0@…()".
    m_signature = computeSignature();
}

// description() can still read m_device here, because members are destroyed after the destructor's
// body has run.
HDXDeviceNode::~HDXDeviceNode()
{
    if (m_logsLifecycle)
        ZLLogf(ZLLogLevelDebug, "Dealloc [%@]\n", description());
}

std::string HDXDeviceNode::description() const
{
    return platform::foundation::format("<%@: %p, %dch, %s, %@>", className(), static_cast<const void*>(this),
        int(m_channelCount), isInput() ? "input" : "output", m_device->deviceUID().value_or(std::string()));
}

bool HDXDeviceNode::isInput() const
{
    return m_device->isInput();
}

bool HDXDeviceNode::isViable() const
{
    return m_device->isConnected();
}

std::optional<std::string> HDXDeviceNode::effectiveUIDForChannel(uint32_t) const
{
    return std::nullopt;
}

// An aggregate without a description gives an empty list; its own UID is not used in its place.
std::vector<std::string> HDXDeviceNode::deviceUIDs() const
{
    if (m_device->isAggregate()) {
        auto description = m_device->aggregateDescription();
        return description ? description->deviceUIDsForInput(isInput()) : std::vector<std::string>();
    }
    auto uid = m_device->deviceUID();
    return uid ? std::vector<std::string>{*uid} : std::vector<std::string>();
}

void HDXDeviceNode::updateChannelMappings(std::optional<std::vector<HDXChannelMappingPtr>> mappings)
{
    // A list that is passed but empty is kept as it is and leaves the node without mappings. The
    // stored list is what the next preflightIO builds the channel graph from.
    m_channelMappings = mappings ? std::move(*mappings) : defaultMappings(m_channelCount, isInput());
    // Once a node belongs to an HDXSessionRunner, this call has to be made on that runner's queue,
    // which its updateChannelMap checks.
    if (auto runner = sessionRunner())
        runner->updateChannelMap();
}

const HDXChannelGraph& HDXDeviceNode::channelGraph() const
{
    platform::check(m_channelGraph != nullptr, "a node's channel graph is read between preflight and stop");
    return *m_channelGraph;
}

void HDXDeviceNode::preflightIO()
{
    // The graph comes first: createDeviceChannelMap reads it through channelGraph(), which fails
    // its check while there is none.
    m_channelGraph = HDXChannelGraph::initWithDevice(*m_device, m_channelCount, m_channelMappings, isInput());
    m_deviceChannelMap = createDeviceChannelMap();
}

// Walks the channel graph and makes an entry for the device side of a route: the source of an
// input node, the destination of an output node. Channel 0 gets no entry.
Dictionary HDXDeviceNode::createDeviceChannelMap() const
{
    Dictionary map;
    const bool input = isInput();
    if (m_device->isAggregate()) {
        auto description = m_device->aggregateDescription();
        if (!description)
            return map;
        channelGraph().iterate([&](uint32_t source, uint32_t destination, float) {
            const uint32_t channel = input ? source : destination;
            if (channel == 0)
                return;
            std::string uid;
            // Turns the aggregate's channel number into a sub-device UID and the channel within
            // that sub-device. A result of 0 or an empty UID names no sub-device channel, so the
            // route is left out of the map.
            const uint32_t number = description->mapChannelNumberToUID(channel, uid, input);
            if (number == 0 || uid.empty())
                return;
            // The offset is the distance between both numberings: channel 3 of the aggregate that
            // is channel 1 of its sub-device gets number 1 and offset 2.
            map.set(Value(channel), Value(Dictionary{{Value(HDXDeviceUIDKey), Value(uid)},
                                        {Value(HDXDeviceChannelNumberKey), Value(number)},
                                        {Value("offset"), Value(channel - number)}}));
        });
        return map;
    }
    const std::string uid = m_device->deviceUID().value_or(std::string());
    const uint32_t deviceChannels = m_device->channelCount();
    channelGraph().iterate([&](uint32_t source, uint32_t destination, float) {
        const uint32_t channel = input ? source : destination;
        // A mapping may name a channel the device lacks, say 3 on a stereo device; such a route
        // gets no entry.
        if (channel == 0 || channel > deviceChannels)
            return;
        map.set(Value(channel), Value(Dictionary{{Value(HDXDeviceUIDKey), Value(uid)}, {Value(HDXDeviceChannelNumberKey), Value(channel)}}));
    });
    return map;
}

void HDXDeviceNode::startIOWithFrameCount(uint32_t frameCount, double sampleRate, HDXChannelGraphPtr contextChannelGraph)
{
    auto runner = sessionRunner();
    platform::check(runner != nullptr, "a node starts IO while its session runner exists");
    platform::check(contextChannelGraph != nullptr, "a node starts IO with a context channel graph");
    m_contextChannelGraph = std::move(contextChannelGraph);
    m_hasTapBeenAudible = false;
    m_buffer = HDXBuffer::create(m_channelCount, frameCount, sampleRate, true);
    // The set both sorts and removes duplicates: input routes 2→1, 1→1 and 2→2 give the usage map
    // {1, 2}.
    std::set<uint32_t> used;
    const bool input = isInput();
    m_contextChannelGraph->iterate([&](uint32_t source, uint32_t destination, float) {
        platform::check(source != 0 && destination != 0, "context channel graphs name channels from 1");
        used.insert(input ? source : destination);
    });
    m_usageMap = std::vector<uint32_t>(used.begin(), used.end());
    // Must follow the usage map, which the signature spells out, and precede the notification, so
    // that whoever reads the signature then sees the started form.
    m_signature = computeSignature();
    runner->notifyPropertyChanged();
}

// Leaves the mappings alone, so a later preflightIO can build the graph again. From here until
// then channelGraph() fails its check.
void HDXDeviceNode::stopIO()
{
    auto runner = sessionRunner();
    platform::check(runner != nullptr, "a node stops IO while its session runner exists");
    m_channelGraph = nullptr;
    m_deviceChannelMap = Dictionary();
    m_contextChannelGraph = nullptr;
    m_buffer = nullptr;
    m_usageMap.reset();
    // Computed after the usage map is gone, which turns the signature back to "0@…()".
    m_signature = computeSignature();
    runner->notifyPropertyChanged();
}

// Clears what the last cycle left, so an output node whose block writes nothing does not repeat
// old audio. Without a buffer, outside start and stop, it does nothing.
void HDXDeviceNode::prepareIOCycle(uint64_t) noexcept
{
    if (m_buffer)
        m_buffer->mute();
}

// Nodes perform in list order, so an input node listed before an output node has had its IO block
// called by the time the output's block runs.
void HDXDeviceNode::runIOCycle(std::span<const HDXDeviceNodePtr> nodes, uint64_t sampleTime,
    std::span<const HDXIOVec> samples) noexcept
{
    for (const auto& node : nodes)
        node->prepareIOCycle(sampleTime);
    for (const auto& node : nodes)
        node->performIOCycle(sampleTime, samples);
    for (const auto& node : nodes)
        node->completeIOCycle(sampleTime);
}

// A node that is not started returns before its IO block is called.
void HDXDeviceNode::performIOCycle(uint64_t sampleTime, std::span<const HDXIOVec> samples) noexcept
{
    if (!m_buffer || !m_contextChannelGraph)
        return;
    HDXBuffer& buffer = *m_buffer;
    const uint32_t frames = buffer.frameCount();
    // The context channel must be one this cycle's descriptors carry, and the
    // node channel one of the buffer's: anything else is skipped, never indexed.
    auto context = [&](uint32_t channel) -> const HDXIOVec* {
        // Channels count from 1 and descriptors from 0. With an empty span every lookup gives
        // null: nothing is mixed, yet the IO block still runs.
        return channel >= 1 && channel <= samples.size() && samples[channel - 1].samples ? &samples[channel - 1] : nullptr;
    };
    auto node = [&](uint32_t channel) -> float* {
        // The buffer is interleaved: channel 2 of a stereo node begins at samples() + 1 and steps
        // by m_channelCount, the stride passed to HDXMixSamples below.
        return channel >= 1 && channel <= m_channelCount ? buffer.samples() + (channel - 1) : nullptr;
    };
    if (isInput()) {
        m_contextChannelGraph->iterate([&](uint32_t source, uint32_t destination, float mixcoeff) {
            platform::check(source != 0 && destination != 0, "context channel graphs name channels from 1");
            const HDXIOVec* from = context(source);
            float* to = node(destination);
            if (from && to)
                HDXMixSamples(from->samples, from->stride, to, m_channelCount, frames, mixcoeff);
        });
        // Tested after the mix and before the block, which may change the buffer. Once set, the
        // flag spares later cycles the silence scan until the next start clears it.
        if (isTap() && !m_hasTapBeenAudible && !buffer.isSilence())
            m_hasTapBeenAudible = true;
        if (m_ioblock)
            m_ioblock(sampleTime, buffer);
        return;
    }
    // The block has to run before the mix, which reads what it wrote.
    if (m_ioblock)
        m_ioblock(sampleTime, buffer);
    m_contextChannelGraph->iterate([&](uint32_t source, uint32_t destination, float mixcoeff) {
        platform::check(source != 0 && destination != 0, "context channel graphs name channels from 1");
        const float* from = node(source);
        const HDXIOVec* to = context(destination);
        if (from && to)
            HDXMixSamples(from, m_channelCount, to->samples, to->stride, frames, mixcoeff);
    });
}

// A started node with no routes gives "1@…()" and a stopped one "0@…()", so the leading digit
// tells them apart. With channels 1 and 2 in use, the list reads "1/2".
std::string HDXDeviceNode::computeSignature() const
{
    std::string used;
    if (m_usageMap) {
        for (uint32_t channel : *m_usageMap) {
            if (!used.empty())
                used += "/";
            used += std::to_string(channel);
        }
    }
    // The device's address serves as its identity; it cannot be reused by another device while
    // this node holds the device.
    return platform::foundation::format("%d@%lX(%@)", m_usageMap ? 1 : 0,
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(m_device.get())), used);
}
