/*
 * Holds a graph's settings, nodes and links, and converts them to and from a dictionary
 * description. The builder constructor flattens a component into nodes and links and collects
 * problems without stopping, while fromDescription returns an error at the first thing it refuses.
 * Links name their nodes by uid, so uids must be unique and nodes are read before links. A node
 * channel count of 0 means the node takes the graph's count.
 */
#include "WLGraphConfig.h"

#include <cmath>
#include <set>

#include "platform/Foundation/Number.h"

using platform::Error;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

Error graphError(WLGraphError code, std::string message)
{
    return Error{WLGraphErrorDomain, static_cast<int64_t>(code), std::move(message)};
}

// Depth and element count of a value tree, stopping once past the bounds.
bool withinBounds(const Value& value, size_t depth, size_t& elements)
{
    // The count is shared by the whole walk and covers containers, keys and values alike: a
    // dictionary of three plain entries counts 7. Testing before going deeper also limits how far
    // this function recurses.
    if (++elements > WLGraphConfig::kMaxElements || depth > WLGraphConfig::kMaxDepth)
        return false;
    if (const Array* array = value.array()) {
        for (const auto& element : *array)
            if (!withinBounds(element, depth + 1, elements))
                return false;
    } else if (const Dictionary* dictionary = value.dictionary()) {
        for (const auto& entry : *dictionary)
            if (!withinBounds(entry.key, depth + 1, elements) || !withinBounds(entry.value, depth + 1, elements))
                return false;
    } else if (value.isSet() || value.isOrderedSet()) {
        // Sets of either kind are refused whatever their size.
        return false;
    }
    return true;
}

// Reads a whole number from low to high, both included, and gives none for a missing value, a
// boolean or another type. A floating-point 512.0 is accepted as 512, while 512.5 is refused.
std::optional<int64_t> integerIn(const Value* value, int64_t low, int64_t high)
{
    if (value == nullptr || value->number() == nullptr || value->isBoolean())
        return std::nullopt;
    const auto& number = *value->number();
    if (number.isFloatingPoint()) {
        const double real = number.doubleValue();
        // The range test has to come before the cast below, since converting a double that does
        // not fit the integer type is undefined.
        if (!std::isfinite(real) || real != std::floor(real) || real < double(low) || real > double(high))
            return std::nullopt;
        return static_cast<int64_t>(real);
    }
    if (number.isUnsigned() || number.int64Value() < low || number.int64Value() > high)
        return std::nullopt;
    return number.int64Value();
}

// An empty text is treated like a missing one, and the limit is in bytes. The pointer is borrowed
// from the value, so copy the text if it must outlive the description.
const std::string* textIn(const Value* value, size_t limit)
{
    if (value == nullptr || value->string() == nullptr || value->string()->empty() || value->string()->size() > limit)
        return nullptr;
    return value->string();
}

} // namespace

WLGraphConfig::WLGraphConfig(uint32_t frameCount, double sampleRate, uint32_t channelCount, std::optional<std::string> uid, const Builder& builder)
    : m_frameCount(frameCount), m_sampleRate(sampleRate), m_channelCount(channelCount), m_uid(std::move(uid))
{
    // The component stays in a local variable because `part` refers into it until the constructor
    // ends.
    const WLGraphComponent component = builder ? builder() : WLGraphComponent();
    const WLGraphPart& part = *component.part();
    std::set<std::string> seen;
    for (const auto& node : part.nodes) {
        // The uid is copied now, so renaming the node later changes neither this entry nor the
        // links below. A node with a repeated uid is still kept, with a problem recorded beside
        // it.
        m_nodes.push_back({node->uid(), node});
        if (!seen.insert(node->uid()).second)
            m_problems.push_back("Two nodes share the uid " + node->uid());
    }
    for (const auto& link : part.links)
        m_links.push_back({link.from->uid(), link.to->uid(), std::nullopt, std::nullopt, link.mappings});
    m_problems.insert(m_problems.end(), part.problems.begin(), part.problems.end());
}

// fromDescription ends here once all its checks have passed, so no problems are collected.
WLGraphConfig::WLGraphConfig(uint32_t frameCount, double sampleRate, uint32_t channelCount, std::optional<std::string> uid,
    std::vector<WLNodeConfig> nodes, std::vector<WLLinkConfig> links)
    : m_frameCount(frameCount), m_sampleRate(sampleRate), m_channelCount(channelCount), m_uid(std::move(uid)), m_nodes(std::move(nodes))
    , m_links(std::move(links))
{
}

uint32_t WLGraphConfig::channelCountOf(const WLNode& node) const
{
    // With a graph count of 2, a node with 0 gives 2 and a node with 1 gives 1.
    return node.channelCount() != 0 ? node.channelCount() : m_channelCount;
}

Dictionary WLGraphConfig::description(bool onDemand, bool meteringEnabled) const
{
    Dictionary description;
    description.set(WLGraphClassKey, WLGraphClassName);
    if (m_uid)
        description.set(WLGraphUIDKey, *m_uid);
    description.set(WLGraphFrameCountKey, Value(m_frameCount));
    description.set(WLGraphSampleRateKey, Value(m_sampleRate));
    description.set(WLGraphChannelCountKey, Value(m_channelCount));
    // Metering and on-demand are choices of the caller for this one description; the config does
    // not store them.
    description.set(WLGraphMeteringEnabledKey, meteringEnabled);
    description.set(WLGraphOnDemandKey, onDemand);
    Array nodes;
    for (const auto& node : m_nodes) {
        // Kept in a named variable so that the pointer from dictionary() stays valid while it is
        // copied.
        Value config = node.node->config();
        Dictionary dictionary = *config.dictionary();
        // Writes the uid held by this config over the one from the node, so that the nodes agree
        // with the uids used in the links.
        dictionary.set(WLNodeUIDKey, node.uid);
        nodes.append(std::move(dictionary));
    }
    description.set(WLGraphNodesKey, std::move(nodes));
    Array links;
    for (const auto& link : m_links) {
        Dictionary dictionary;
        dictionary.set(WLLinkOutputNodeUIDKey, link.outputNodeUID);
        // A port that was not given is written as 1, so a config read back from this description
        // has its ports set.
        dictionary.set(WLLinkOutputPortKey, Value(link.outputPort.value_or(1)));
        dictionary.set(WLLinkInputNodeUIDKey, link.inputNodeUID);
        dictionary.set(WLLinkInputPortKey, Value(link.inputPort.value_or(1)));
        // No mappings leaves the key out, while an empty list is written as an empty array.
        // fromDescription keeps the same difference.
        if (link.channelMappings) {
            Array mappings;
            for (const auto& mapping : *link.channelMappings)
                mappings.append(mapping->archive());
            dictionary.set(WLLinkChannelMappingsKey, std::move(mappings));
        }
        links.append(std::move(dictionary));
    }
    description.set(WLGraphLinksKey, std::move(links));
    return description;
}

// Checks run from the outside in: the size of the whole tree, the graph's own values, the nodes,
// then the links, which need the node uids and channel counts. Nothing is returned until
// everything has passed, so a caller gets a complete config or an error.
platform::Result<WLGraphConfig> WLGraphConfig::fromDescription(const Value& value)
{
    const Dictionary* description = value.dictionary();
    if (description == nullptr)
        return graphError(WLGraphError::NotADescription, "A graph description must be a dictionary");
    size_t elements = 0;
    if (!withinBounds(value, 0, elements))
        return graphError(WLGraphError::TooLarge, "The graph description nests too deeply or holds too much");
    const Value* className = description->find(WLGraphClassKey);
    if (className == nullptr || className->string() == nullptr || *className->string() != WLGraphClassName)
        return graphError(WLGraphError::UnknownClass, "The description names no graph class of the framework");
    std::optional<std::string> uid;
    if (const Value* given = description->find(WLGraphUIDKey)) {
        // Leaving the uid out is allowed, but one that is present must be a non-empty text.
        const std::string* text = textIn(given, kMaxUIDLength);
        if (text == nullptr)
            return graphError(WLGraphError::BadValue, "The graph uid is not a text of 1 to 512 bytes");
        uid = *text;
    }
    const auto frames = integerIn(description->find(WLGraphFrameCountKey), 1, kMaxFrameCount);
    if (!frames)
        return graphError(WLGraphError::BadValue, "The frame count is not a number of 1 to 8192");
    const Value* rateValue = description->find(WLGraphSampleRateKey);
    // NAN stands for a rate that is missing, a boolean or not a number, so one test below covers
    // these cases too.
    const double rate = rateValue && rateValue->number() && !rateValue->isBoolean() ? rateValue->number()->doubleValue() : NAN;
    // Written as a negated "inside the range" because comparisons with NaN are false. Testing for
    // below or above the range instead would let NaN through.
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate))
        return graphError(WLGraphError::BadValue, "The sample rate is not a number of 1000 to 768000");
    // 0 means not given; the value is settled after the nodes have been read.
    uint32_t channels = 0;
    if (const Value* given = description->find(WLGraphChannelCountKey)) {
        const auto count = integerIn(given, 1, WLNode::kMaxChannels);
        if (!count)
            return graphError(WLGraphError::BadValue, "The channel count is not a number of 1 to 8");
        channels = static_cast<uint32_t>(*count);
    }
    // Only the type of the two flags is checked here; their values are not kept.
    for (const char* flag : {WLGraphMeteringEnabledKey, WLGraphOnDemandKey})
        if (const Value* given = description->find(flag); given && !given->isBoolean())
            return graphError(WLGraphError::BadValue, std::string("The description's ") + flag + " is not a flag");

    std::vector<WLNodeConfig> nodes;
    // A missing list means a graph without nodes, but a value of another type is an error. The
    // links are treated the same way.
    const Value* nodesValue = description->find(WLGraphNodesKey);
    const Array* nodeArray = nodesValue ? nodesValue->array() : nullptr;
    if (nodesValue && nodeArray == nullptr)
        return graphError(WLGraphError::BadValue, "The description's nodes are not a list");
    // Tested before the loop, so an oversized list is refused before a node is created from it.
    if (nodeArray && nodeArray->size() > kMaxNodes)
        return graphError(WLGraphError::TooLarge, "The description holds more than 256 nodes");
    std::set<std::string> uids;
    uint32_t widest = 0;
    if (nodeArray)
        for (const auto& entry : *nodeArray) {
            const std::string* nodeUID = textIn(entry.find(WLNodeUIDKey), kMaxUIDLength);
            if (nodeUID == nullptr)
                return graphError(WLGraphError::BadNode, "A node of the description has no uid");
            if (!uids.insert(*nodeUID).second)
                return graphError(WLGraphError::BadNode, "Two nodes of the description share the uid " + *nodeUID);
            auto node = WLNode::createFromConfig(entry);
            if (!node.ok())
                return graphError(WLGraphError::BadNode, "The node " + *nodeUID + " is refused: " + node.error().message);
            // Nodes that state no count report 0 and so do not affect the maximum.
            widest = std::max(widest, (*node)->channelCount());
            nodes.push_back({*nodeUID, *node});
        }
    // Without a count of its own the graph takes the widest node's: nodes with 1, 0 and 6 give 6,
    // and the node with 0 then counts as 6 too. If no node states one, it is 2. This must be
    // settled before the links, because countOf reads it.
    if (channels == 0)
        channels = widest != 0 ? widest : 2;

    // Follows the same rule as channelCountOf, which needs a finished config. The 0 for an unknown
    // uid does not arise below, as both ends of a link are checked against `uids` first.
    auto countOf = [&](const std::string& nodeUID) -> uint32_t {
        for (const auto& node : nodes)
            if (node.uid == nodeUID)
                return node.node->channelCount() != 0 ? node.node->channelCount() : channels;
        return 0;
    };
    std::vector<WLLinkConfig> links;
    const Value* linksValue = description->find(WLGraphLinksKey);
    const Array* linkArray = linksValue ? linksValue->array() : nullptr;
    if (linksValue && linkArray == nullptr)
        return graphError(WLGraphError::BadValue, "The description's links are not a list");
    if (linkArray && linkArray->size() > kMaxLinks)
        return graphError(WLGraphError::TooLarge, "The description holds more than 1024 links");
    if (linkArray)
        for (const auto& entry : *linkArray) {
            if (!entry.isDictionary())
                return graphError(WLGraphError::BadLink, "A link of the description is not a dictionary");
            const std::string* from = textIn(entry.find(WLLinkOutputNodeUIDKey), kMaxUIDLength);
            const std::string* to = textIn(entry.find(WLLinkInputNodeUIDKey), kMaxUIDLength);
            if (from == nullptr || to == nullptr || !uids.contains(*from) || !uids.contains(*to))
                return graphError(WLGraphError::BadLink, "A link names a node the description does not hold");
            WLLinkConfig link{*from, *to, std::nullopt, std::nullopt, std::nullopt};
            // Pairs each key with the field it fills, so both ports get the same check. An absent
            // port stays unset; one that is present but refused ends the read.
            for (auto [key, port] : {std::pair{WLLinkOutputPortKey, &link.outputPort}, std::pair{WLLinkInputPortKey, &link.inputPort}})
                if (const Value* given = entry.find(key)) {
                    *port = integerIn(given, 1, kMaxPort);
                    if (!*port)
                        return graphError(WLGraphError::BadLink, std::string("A link's ") + key + " is not a port of 1 to 64");
                }
            if (const Value* given = entry.find(WLLinkChannelMappingsKey)) {
                const Array* archives = given->array();
                if (archives == nullptr || archives->size() > kMaxMappingsPerLink)
                    return graphError(WLGraphError::BadMapping, "A link's channel mappings are not a list of at most 64");
                const uint32_t outputChannels = countOf(*from), inputChannels = countOf(*to);
                std::vector<HDXChannelMappingPtr> mappings;
                for (const auto& archive : *archives) {
                    auto mapping = HDXChannelMapping::fromArchive(archive);
                    if (!mapping.ok())
                        return graphError(WLGraphError::BadMapping, "A channel mapping is refused: " + mapping.error().message);
                    const HDXChannel& source = (*mapping)->source();
                    const HDXChannel& destination = (*mapping)->destination();
                    // Channels count from 1 and must be numbers, which is tested before the number
                    // is read. From a node with 2 channels to a node with 1, mapping 2 to 1 is
                    // accepted and 1 to 2 is refused.
                    if (!source.isNumber() || !destination.isNumber() || source.number() < 1 || source.number() > outputChannels
                        || destination.number() < 1 || destination.number() > inputChannels)
                        return graphError(WLGraphError::BadMapping,
                            "A channel mapping of the link " + *from + " -> " + *to + " names a channel its nodes do not have");
                    mappings.push_back(*mapping);
                }
                // Set even when the list is empty, so a given empty list stays distinct from no
                // mappings.
                link.channelMappings = std::move(mappings);
            }
            links.push_back(std::move(link));
        }
    return WLGraphConfig(static_cast<uint32_t>(*frames), rate, channels, std::move(uid), std::move(nodes), std::move(links));
}
