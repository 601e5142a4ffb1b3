/*
 * Reduces a graph configuration to two digests and one text that can be compared. The signature
 * covers frame count, sample rate, node signatures and link signatures; the structure covers only
 * the uids of nodes and links. Nodes and links are sorted by uid before they are encoded, so the
 * order in which a configuration lists them does not matter. The constructor keeps the sorted node
 * dictionaries and link payloads, and graphDescription() later writes them out in that same order.
 */
#include "TNGraphConfigFingerprint.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>

#include <unicode/unorm2.h>

#include "HDXDigest.h"
#include "HDXSignatureCoder.h"
#include "platform/Foundation/Strings.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The transparent comparator lets uidHash() look up a string_view without building a string first.
// `lock` guards `hashes`.
struct HashCache {
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> hashes;
};

HashCache& hashCache()
{
    // Allocated once and never freed, so a thread that still hashes while the process exits finds
    // the cache intact.
    static auto& cache = *new HashCache;
    return cache;
}

// Canonically composed, so that texts that differ only in their composition sort alike.
std::string composed(const std::string& text)
{
    // Text that is not valid UTF-8, or that ICU fails to normalize, is returned unchanged and so
    // sorts by its raw bytes.
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    if (U_FAILURE(status) || !platform::foundation::isValidUTF8(text))
        return text;
    const std::u16string utf16 = platform::foundation::toUTF16(text);
    // Composition can lengthen UTF-16 text to at most three times its size; the extra unit keeps
    // the buffer from being empty for an empty text.
    std::u16string result(utf16.size() * 3 + 1, u'\0');
    const int32_t length = unorm2_normalize(nfc, utf16.data(), static_cast<int32_t>(utf16.size()), result.data(),
        static_cast<int32_t>(result.size()), &status);
    if (U_FAILURE(status))
        return text;
    result.resize(static_cast<size_t>(length));
    return platform::foundation::toUTF8(result);
}

// Stable, by the composed texts' bytes: the order of their Unicode scalar values.
template<typename T, typename Key>
void sortByComposedText(std::vector<T>& items, Key key)
{
    // Each key is composed once and paired with its item's position, so the sort moves only these
    // pairs. The items are then moved over in the resulting order.
    std::vector<std::pair<std::string, size_t>> order;
    for (size_t i = 0; i < items.size(); ++i)
        order.emplace_back(composed(key(items[i])), i);
    // Compares the text alone: items with equal keys keep the order they came in.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& [text, index] : order)
        sorted.push_back(std::move(items[index]));
    items = std::move(sorted);
}

} // namespace

// The lock is not held while the digest is computed. Two threads may therefore hash the same new
// text at once; both get the same result, and emplace() keeps the entry that came first.
std::string uidHash(std::string_view text)
{
    HashCache& cache = hashCache();
    {
        std::lock_guard guard(cache.lock);
        if (auto found = cache.hashes.find(text); found != cache.hashes.end())
            return found->second;
    }
    HDXDigest digest(HDXDigest::Algorithm::SHA256);
    digest.update(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    const std::vector<uint8_t> bytes = digest.finish();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hash;
    // Each byte gives two digits, high half first: 0x3F becomes "3f".
    for (size_t i = 0; i < 16 && i < bytes.size(); ++i) {
        hash.push_back(kDigits[bytes[i] >> 4]);
        hash.push_back(kDigits[bytes[i] & 0x0F]);
    }
    std::lock_guard guard(cache.lock);
    cache.hashes.emplace(std::string(text), hash);
    return hash;
}

std::string TNGraphRateText(double rate)
{
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, rate).ptr;
    std::string text(buffer, end);
    // 48000 is printed without a point and gets ".0"; 44100.5 stays as it is. The letters in the
    // search also leave exponents, "inf" and "nan" without a suffix.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

TNGraphLinkConfigPayload::TNGraphLinkConfigPayload(const WLLinkConfig& link)
    : outputNodeUID(link.outputNodeUID)
    , outputPort(link.outputPort.value_or(1))
    , inputNodeUID(link.inputNodeUID)
    , inputPort(link.inputPort.value_or(1))
{
    // Output port 1 of A into input port 2 of B reads "A[1] -> [2]B".
    uid = outputNodeUID + "[" + std::to_string(outputPort) + "] -> [" + std::to_string(inputPort) + "]" + inputNodeUID;
    if (link.channelMappings)
        channelMappings = HDXChannelMapping::sortMappings(*link.channelMappings, false);
    // The encoding order is part of the digest: changing it changes the signature of each link.
    // Mappings enter here but not in the uid, so they affect a graph's signature and not its
    // structure. A link without mappings and one with an empty list get the same signature.
    HDXSignatureCoder coder;
    coder.encodeString(inputNodeUID);
    coder.encodeUInteger(static_cast<uint64_t>(inputPort));
    coder.encodeString(outputNodeUID);
    coder.encodeUInteger(static_cast<uint64_t>(outputPort));
    if (channelMappings)
        for (const auto& mapping : *channelMappings)
            mapping->encodeSignature(coder);
    signature = coder.finalize();
}

Dictionary TNGraphLinkConfigPayload::dictionary() const
{
    Dictionary dictionary;
    dictionary.set("uid", uid);
    dictionary.set("outputNodeUID", outputNodeUID);
    dictionary.set("outputPort", Value(outputPort));
    dictionary.set("inputNodeUID", inputNodeUID);
    dictionary.set("inputPort", Value(inputPort));
    if (channelMappings) {
        Array archives;
        for (const auto& mapping : *channelMappings)
            archives.append(mapping->archive());
        dictionary.set("channelMappings", std::move(archives));
    }
    dictionary.set("signature", signature);
    return dictionary;
}

Value nodeDictionary(const std::string& uid, const WLNode& node)
{
    Value config = node.config();
    Dictionary dictionary = config.dictionary() ? *config.dictionary() : Dictionary{};
    // The uid is set before the rebuild, so the framework makes the node under the uid the graph
    // gives it, whatever the configuration held.
    dictionary.set(WLNodeUIDKey, uid);
    if (auto rebuilt = WLNode::createFromConfig(dictionary); rebuilt.ok())
        return (*rebuilt)->config();
    return dictionary;
}

TNGraphConfigFingerprint::TNGraphConfigFingerprint(const WLGraphConfig& config)
{
    graphUID = config.uid().value_or("WLGraphConfig");
    HDXSignatureCoder signatureCoder, structureCoder;
    signatureCoder.encodeUInt32(config.frameCount());
    signatureCoder.encodeDouble(config.sampleRate());

    std::vector<WLNodeConfig> nodes = config.nodes();
    sortByComposedText(nodes, [](const WLNodeConfig& node) -> const std::string& { return node.uid; });
    for (const auto& node : nodes) {
        Value dictionary = nodeDictionary(node.uid, *node.node);
        // A node whose dictionary has no signature text adds nothing to the graph's signature, but
        // its uid still counts in the structure.
        if (const Value* nodeSignature = dictionary.find(WLNodeSignatureKey); nodeSignature && nodeSignature->string())
            signatureCoder.encodeString(*nodeSignature->string());
        structureCoder.encodeString(node.uid);
        nodeDictionaries.push_back(std::move(dictionary));
    }

    for (const auto& link : config.links())
        linkPayloads.emplace_back(link);
    sortByComposedText(linkPayloads, [](const TNGraphLinkConfigPayload& link) -> const std::string& { return link.uid; });
    for (const auto& link : linkPayloads) {
        signatureCoder.encodeString(link.signature);
        structureCoder.encodeString(link.uid);
    }
    signature = signatureCoder.finalize();
    structure = structureCoder.finalize();
    // For example "G|512|48000.0|false|", then signature, "|" and structure. On-demand operation
    // is not part of it; it is passed to graphDescription() separately.
    fingerprint = graphUID + "|" + std::to_string(config.frameCount()) + "|" + TNGraphRateText(config.sampleRate()) + "|false|"
        + signature + "|" + structure;
}

Dictionary TNGraphConfigFingerprint::graphDescription(const WLGraphConfig& config, bool onDemand) const
{
    // Only frame count and sample rate are read from `config`; the rest comes from this record.
    // Another configuration would therefore yield a description that does not match its signature.
    Dictionary description;
    description.set(WLGraphClassKey, WLGraphClassName);
    description.set(WLGraphUIDKey, graphUID);
    description.set(WLGraphFrameCountKey, Value(config.frameCount()));
    description.set(WLGraphSampleRateKey, Value(config.sampleRate()));
    description.set(WLGraphMeteringEnabledKey, false);
    description.set(WLGraphOnDemandKey, onDemand);
    description.set(WLGraphNodesKey, Array(nodeDictionaries));
    Array links;
    for (const auto& link : linkPayloads)
        links.append(link.dictionary());
    description.set(WLGraphLinksKey, std::move(links));
    description.set(WLGraphSignatureKey, signature);
    description.set(WLGraphStructureKey, structure);
    return description;
}
