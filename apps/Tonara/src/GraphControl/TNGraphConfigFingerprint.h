// TNGraphConfigFingerprint: what a graph configuration does and holds, as digests, a fingerprint text and the description the daemon receives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HDXChannelMapping.h"
#include "WLGraphConfig.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/Value.h"

// 32 lower-case hexadecimal digits of the first 16 bytes of the text's
// SHA-256. Every text hashed is kept for the life of the process. Any thread.
std::string uidHash(std::string_view text);

// One link of a graph; ports absent from the configuration read as 1.
struct TNGraphLinkConfigPayload {
    std::string uid;
    std::string outputNodeUID;
    int64_t outputPort = 1;
    std::string inputNodeUID;
    int64_t inputPort = 1;
    // By destination channel; absent when the link has none.
    std::optional<std::vector<HDXChannelMappingPtr>> channelMappings;
    std::string signature;

    explicit TNGraphLinkConfigPayload(const WLLinkConfig& link);
    // "uid", "outputNodeUID", "outputPort", "inputNodeUID", "inputPort", ["channelMappings"], "signature".
    platform::foundation::Dictionary dictionary() const;
};

// The node's configuration under its uid, as the framework rebuilds it; the
// configuration itself when the framework cannot.
platform::foundation::Value nodeDictionary(const std::string& uid, const WLNode& node);

struct TNGraphConfigFingerprint {
    std::string graphUID;
    std::string signature;
    std::string structure;
    std::string fingerprint;
    std::vector<platform::foundation::Value> nodeDictionaries;
    std::vector<TNGraphLinkConfigPayload> linkPayloads;

    explicit TNGraphConfigFingerprint(const WLGraphConfig& config);

    // The description for the daemon, of the configuration this record was made from.
    platform::foundation::Dictionary graphDescription(const WLGraphConfig& config, bool onDemand) const;
};

// The shortest decimal that reads back as the same double, always with a
// fractional part: 48000 gives "48000.0".
std::string TNGraphRateText(double rate);
