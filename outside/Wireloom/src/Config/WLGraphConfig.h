// WLGraphConfig: what a graph is made of (frames, rate, channels, uid, nodes and links), built or read from a description.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HDXChannelMapping.h"
#include "WLGraphComponent.h"
#include "WLNode.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

inline constexpr const char* WLGraphErrorDomain = "WLGraphErrorDomain";

enum class WLGraphError : int64_t {
    NotADescription = 1,
    UnknownClass = 2,
    BadValue = 3,
    TooLarge = 4,
    BadNode = 5,
    BadLink = 6,
    BadMapping = 7,
};

// The keys of a graph description, as the daemon and other processes receive it.
inline constexpr const char* WLGraphClassKey = "class";
inline constexpr const char* WLGraphUIDKey = "uid";
inline constexpr const char* WLGraphFrameCountKey = "frameCount";
inline constexpr const char* WLGraphSampleRateKey = "sampleRate";
inline constexpr const char* WLGraphChannelCountKey = "channelCount";
inline constexpr const char* WLGraphMeteringEnabledKey = "meteringEnabled";
inline constexpr const char* WLGraphOnDemandKey = "onDemand";
inline constexpr const char* WLGraphNodesKey = "nodes";
inline constexpr const char* WLGraphLinksKey = "links";
inline constexpr const char* WLGraphSignatureKey = "signature";
inline constexpr const char* WLGraphStructureKey = "structure";
// The one graph class a description may name.
inline constexpr const char* WLGraphClassName = "WLGraph";

// Keys of one link in a description.
inline constexpr const char* WLLinkOutputNodeUIDKey = "outputNodeUID";
inline constexpr const char* WLLinkOutputPortKey = "outputPort";
inline constexpr const char* WLLinkInputNodeUIDKey = "inputNodeUID";
inline constexpr const char* WLLinkInputPortKey = "inputPort";
inline constexpr const char* WLLinkChannelMappingsKey = "channelMappings";

struct WLNodeConfig {
    std::string uid;
    std::shared_ptr<WLNode> node;
};

struct WLLinkConfig {
    std::string outputNodeUID;
    std::string inputNodeUID;
    std::optional<int64_t> outputPort;
    std::optional<int64_t> inputPort;
    // Output-node channel → input-node channel, both counted from 1.
    std::optional<std::vector<HDXChannelMappingPtr>> channelMappings;
};

// Descriptions arrive from the daemon and from other processes, so the reader
// bounds everything it reads: counts, nesting, texts, numbers, every mapping
// channel against the channel counts of both nodes of its link, and node
// classes, which come only from the framework's closed table.
class WLGraphConfig {
public:
    using Value = platform::foundation::Value;
    using Builder = std::function<WLGraphComponent()>;

    static constexpr uint32_t kMaxFrameCount = 8192;
    static constexpr double kMinSampleRate = 1000;
    static constexpr double kMaxSampleRate = 768000;
    static constexpr size_t kMaxNodes = 256;
    static constexpr size_t kMaxLinks = 1024;
    static constexpr size_t kMaxMappingsPerLink = 64;
    static constexpr int64_t kMaxPort = 64;
    static constexpr size_t kMaxUIDLength = 512;
    static constexpr size_t kMaxDepth = 16;
    static constexpr size_t kMaxElements = 65536;

    // The builder runs once, now; nodes appear in the order the component holds them.
    WLGraphConfig(uint32_t frameCount, double sampleRate, uint32_t channelCount, std::optional<std::string> uid, const Builder& builder);
    WLGraphConfig(uint32_t frameCount, double sampleRate, uint32_t channelCount, std::optional<std::string> uid,
        std::vector<WLNodeConfig> nodes, std::vector<WLLinkConfig> links);

    uint32_t frameCount() const { return m_frameCount; }
    double sampleRate() const { return m_sampleRate; }
    uint32_t channelCount() const { return m_channelCount; }
    const std::optional<std::string>& uid() const { return m_uid; }
    const std::vector<WLNodeConfig>& nodes() const { return m_nodes; }
    const std::vector<WLLinkConfig>& links() const { return m_links; }
    // What the builder refused (parameters, uids, channel counts); empty when all was taken.
    const std::vector<std::string>& problems() const { return m_problems; }

    // The description of this configuration in the framework's keys, links
    // with their ports and mappings only.
    platform::foundation::Dictionary description(bool onDemand = false, bool meteringEnabled = false) const;
    // Reads a description: new nodes made from their configurations, links checked against them.
    [[nodiscard]] static platform::Result<WLGraphConfig> fromDescription(const Value& description);

    // A node's own channel count, or the graph's when it follows the graph.
    uint32_t channelCountOf(const WLNode& node) const;

private:
    uint32_t m_frameCount;
    double m_sampleRate;
    uint32_t m_channelCount;
    std::optional<std::string> m_uid;
    std::vector<WLNodeConfig> m_nodes;
    std::vector<WLLinkConfig> m_links;
    std::vector<std::string> m_problems;
};
