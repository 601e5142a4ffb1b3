/*
 * Checks how a graph configuration is reduced to comparable digests and to the description sent
 * on. The tests build small graphs from volume and balance nodes, take a TNGraphConfigFingerprint
 * of them and compare its texts, dictionaries and digests with a reference or with literal values.
 * Two digests are told apart throughout: the structure follows nodes and links, while the
 * signature also follows parameters, frame count and rate. Key and node order are checked too, so
 * a change that only reorders output fails here.
 */
#include <gtest/gtest.h>

#include "TNGraphConfigFingerprint.h"
#include "WLStereoNodes.h"
#include "WLVolumeNode.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

namespace {

// The gain comes as a Value so that a test chooses its number type as well as its size: 1.0f and
// Int 1 must lead to different signatures.
WLGraphComponent gainNode(const std::string& uid, const Value& gain)
{
    WLGraphComponent component(std::make_shared<WLVolumeNode>());
    component.id(uid).parameters().set("gain", gain);
    return component;
}

// Keeps the dictionary's own order, so comparing the result with a list checks the order of the
// keys as well as their presence.
std::vector<std::string> keysOf(const Dictionary& dictionary)
{
    std::vector<std::string> keys;
    for (const auto& entry : dictionary)
        keys.push_back(*entry.key.string());
    return keys;
}

// A node class the framework's table does not hold, as a description from a newer peer may name.
class UnknownNode : public WLFieldlessNode {
public:
    std::string className() const override { return "WLFutureNode"; }

protected:
    // The tests only describe this node and never render it, so the overrides have nothing to do.
    void reset(double) override { }
    void render(float* const*, uint32_t, uint32_t) noexcept override { }
};

} // namespace

TEST(GraphFingerprint, UidHashIsTheShortSHA256Text)
{
    // The expected text is the first 32 of the 64 hex digits of the SHA-256 of "abc".
    EXPECT_EQ(uidHash("abc"), "ba7816bf8f01cfea414140de5dae2223");
    EXPECT_EQ(uidHash("abc"), uidHash("abc"));
    EXPECT_EQ(uidHash(""), "e3b0c44298fc1c149afbf4c8996fb924");
}

TEST(GraphFingerprint, LinkRecordsReadAbsentPortsAsOneAndSortTheirMappings)
{
    // The fields are output node, input node, output port, input port and mappings. Both ports are
    // absent here, so the uid has to read them as 1.
    const TNGraphLinkConfigPayload plain(WLLinkConfig{"A", "B", std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(plain.uid, "A[1] -> [1]B");
    EXPECT_EQ(plain.outputPort, 1);
    EXPECT_EQ(plain.inputPort, 1);
    // Spelling out port 1 must give the same signature as leaving it out, or equal links would
    // look changed.
    EXPECT_EQ(plain.signature, TNGraphLinkConfigPayload(WLLinkConfig{"A", "B", 1, 1, std::nullopt}).signature);
    // Without mappings the channelMappings key is left out altogether rather than written empty.
    EXPECT_EQ(keysOf(plain.dictionary()),
        (std::vector<std::string>{"uid", "outputNodeUID", "outputPort", "inputNodeUID", "inputPort", "signature"}));
    EXPECT_EQ(*plain.dictionary().find("outputPort"), Value(1));

    const TNGraphLinkConfigPayload mapped(WLLinkConfig{"A", "B", std::nullopt, 2,
        std::vector{HDXChannelMapping::create(1, 2), HDXChannelMapping::create(2, 1, 0.5f)}});
    EXPECT_EQ(mapped.uid, "A[1] -> [2]B");
    const Dictionary dictionary = mapped.dictionary();
    // When present, the mappings stand just before the signature.
    EXPECT_EQ(keysOf(dictionary),
        (std::vector<std::string>{"uid", "outputNodeUID", "outputPort", "inputNodeUID", "inputPort", "channelMappings", "signature"}));
    const Array* archives = dictionary.find("channelMappings")->array();
    ASSERT_TRUE(archives && archives->size() == 2);
    // The entry with destination 1 has to come first, whatever order the mappings were listed in.
    EXPECT_EQ(*(*archives)[0].find("dst"), Value(1));
    // Both links have the uid "A[1] -> [2]B", so only the signature can tell that one of them has
    // mappings.
    EXPECT_NE(mapped.signature, TNGraphLinkConfigPayload(WLLinkConfig{"A", "B", std::nullopt, 2, std::nullopt}).signature);
}

TEST(GraphFingerprint, ChangesShowInTheDigestsTheyConcern)
{
    using Builder = WLGraphConfig::Builder;
    // Fixes the channel count and the uid "G", so that cases differ only in frames, rate and
    // builder.
    auto config = [](uint32_t frames, double rate, Builder builder) {
        return TNGraphConfigFingerprint(WLGraphConfig(frames, rate, 2, "G", builder));
    };
    const Builder base = [] { return Chain({gainNode("a", 0.5f), gainNode("b", 1.0f), Outputs({gainNode("p", 1.0f)})}); };
    const auto reference = config(512, 48000, base);
    // The fingerprint is a readable head followed by both digests, joined by "|". A change in
    // either digest therefore shows in it.
    EXPECT_EQ(reference.fingerprint, "G|512|48000.0|false|" + reference.signature + "|" + reference.structure);
    // The two flags say whether that digest must differ from the reference; false means it must
    // stay equal, which is checked just as strictly.
    struct Case {
        const char* name;
        TNGraphConfigFingerprint changed;
        bool signature;
        bool structure;
    };
    // Each fingerprint is computed while the array is built. The "link moved" case keeps the nodes
    // a, b and p but chains them in another order, so it shows that structure covers more than the
    // set of nodes.
    const Case cases[] = {
        {"the same nodes and links listed in another order", [] {
             // Builds the configuration by hand, without a builder, to control the order of the
             // lists.
             auto node = [](const char* uid, float gain) {
                 auto volume = std::make_shared<WLVolumeNode>();
                 volume->setGain(gain);
                 return WLNodeConfig{uid, volume};
             };
             // Nodes and links are listed in reverse, and one link names its ports as 1 while the
             // other leaves them out. None of this may change a digest.
             return TNGraphConfigFingerprint(WLGraphConfig(512, 48000, 2, "G", {node("p", 1), node("b", 1), node("a", 0.5f)},
                 {{"b", "p", std::nullopt, std::nullopt, std::nullopt}, {"a", "b", 1, 1, std::nullopt}}));
         }(),
            false, false},
        {"a parameter's value",
            config(512, 48000, [] { return Chain({gainNode("a", 0.25f), gainNode("b", 1.0f), Outputs({gainNode("p", 1.0f)})}); }), true,
            false},
        {"a parameter's type (Int 1 for Float 1.0)", config(512, 48000, [] {
             // The value is still one, but its type differs. The signature must notice, while the
             // structure ignores parameters.
             return Chain({gainNode("a", 0.5f), gainNode("b", WLParameterValue::Int(1)), Outputs({gainNode("p", 1.0f)})});
         }),
            true, false},
        {"a node more", config(512, 48000, [] {
             // The added output brings a new node, so both digests move.
             return Chain({gainNode("a", 0.5f), gainNode("b", 1.0f), Outputs({gainNode("p", 1.0f), gainNode("q", 1.0f)})});
         }),
            true, true},
        {"a node renamed",
            config(512, 48000, [] { return Chain({gainNode("a", 0.5f), gainNode("c", 1.0f), Outputs({gainNode("p", 1.0f)})}); }), true, true},
        {"a link moved",
            config(512, 48000, [] { return Chain({gainNode("a", 0.5f), Outputs({gainNode("p", 1.0f)}), gainNode("b", 1.0f)}); }), true,
            true},
        {"the frame count", config(256, 48000, base), true, false},
        {"the sample rate", config(512, 44100, base), true, false},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, since the checks below are the same lines for all
        // of them.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.changed.signature != reference.signature, c.signature);
        EXPECT_EQ(c.changed.structure != reference.structure, c.structure);
        // The whole fingerprint must change exactly when at least one digest does.
        EXPECT_EQ(c.changed.fingerprint != reference.fingerprint, c.signature || c.structure);
    }
    // The head is 20 characters long up to the last "|" before the signature, so the digests stay
    // out of the comparison.
    EXPECT_EQ(config(512, 44100, base).fingerprint.substr(0, 20), "G|512|44100.0|false|");
}

TEST(GraphFingerprint, TheDescriptionCarriesTheRecordInTheDaemonsKeys)
{
    // Held outside the builder so that its own config() can later be compared with the described
    // node.
    auto balance = std::make_shared<WLBalanceNode>();
    // No uid is given, so the record has to fall back to "WLGraphConfig".
    const WLGraphConfig config(512, 48000, 2, std::nullopt, [&] {
        WLGraphComponent balanceNode(balance);
        balanceNode.id("a");
        return Chain({gainNode("b", 0.5f), balanceNode});
    });
    const TNGraphConfigFingerprint record(config);
    EXPECT_EQ(record.graphUID, "WLGraphConfig");
    // The second argument ends up under the onDemand key, which is why true is expected there and
    // false for metering.
    const Dictionary description = record.graphDescription(config, true);
    EXPECT_EQ(keysOf(description), (std::vector<std::string>{"class", "uid", "frameCount", "sampleRate", "meteringEnabled", "onDemand",
                                       "nodes", "links", "signature", "structure"}));
    EXPECT_EQ(*description.find(WLGraphClassKey), Value("WLGraph"));
    EXPECT_EQ(*description.find(WLGraphUIDKey), Value("WLGraphConfig"));
    EXPECT_EQ(*description.find(WLGraphMeteringEnabledKey), Value(false));
    EXPECT_EQ(*description.find(WLGraphOnDemandKey), Value(true));
    EXPECT_EQ(*description.find(WLGraphSignatureKey), Value(record.signature));
    EXPECT_EQ(*description.find(WLGraphStructureKey), Value(record.structure));
    const Array* nodes = description.find(WLGraphNodesKey)->array();
    ASSERT_TRUE(nodes && nodes->size() == 2);
    // In uid order, each normalised by the framework.
    EXPECT_EQ(*(*nodes)[0].find("uid"), Value("a"));
    // The chain lists b before a, so finding the balance node at index 0 shows that the nodes were
    // sorted by uid.
    EXPECT_EQ((*nodes)[0], balance->config());
    const Array* links = description.find(WLGraphLinksKey)->array();
    ASSERT_TRUE(links && links->size() == 1);
    // Sorting the nodes must not turn the link round: it still runs from b to a.
    EXPECT_EQ(*(*links)[0].find("uid"), Value("b[1] -> [1]a"));
    // The framework reads what graph control describes.
    EXPECT_TRUE(WLGraphConfig::fromDescription(description).ok());
}

// The string literals are split because a hex escape would otherwise take the following "a" or "b"
// as one more digit.
TEST(GraphFingerprint, NodesSortByTheirComposedUidsAndUnknownClassesKeepTheirDictionary)
{
    // "éa" written composed and "éb" written decomposed: by raw bytes "éb" would sort first.
    const std::string composedFirst = "\xC3\xA9" "a", decomposedSecond = "e\xCC\x81" "b";
    auto unknown = std::make_shared<UnknownNode>();
    const WLGraphConfig config(512, 48000, 2, "G", [&] {
        WLGraphComponent unknownNode(unknown);
        unknownNode.id("0");
        // The node "0" is listed last and the two accented ones in reverse, so the expected order
        // can't come from the builder.
        return Group({gainNode(decomposedSecond, 1.0f), gainNode(composedFirst, 1.0f), unknownNode});
    });
    const TNGraphConfigFingerprint record(config);
    // Stops the test on a wrong count, as the lines below index three entries.
    ASSERT_EQ(record.nodeDictionaries.size(), 3u);
    EXPECT_EQ(*record.nodeDictionaries[0].find("uid"), Value("0"));
    EXPECT_EQ(*record.nodeDictionaries[1].find("uid"), Value(composedFirst));
    EXPECT_EQ(*record.nodeDictionaries[2].find("uid"), Value(decomposedSecond));
    EXPECT_EQ(*record.nodeDictionaries[0].find("class"), Value("WLFutureNode"));
    // The signature has to be the node's own, even though its class isn't in the table.
    EXPECT_EQ(*record.nodeDictionaries[0].find(WLNodeSignatureKey), Value(unknown->signature()));
}

// A whole rate gets ".0" so that it still reads as a fraction, while 22050.5 stays as it is. The
// text is part of the fingerprint, so another spelling of the same rate would make equal graphs
// differ.
TEST(GraphFingerprint, RatesAreWrittenAsTheShortestTextWithAFraction)
{
    const std::pair<double, const char*> cases[] = {{48000, "48000.0"}, {44100, "44100.0"}, {22050.5, "22050.5"}, {0.1, "0.1"}};
    for (const auto& [rate, text] : cases)
        EXPECT_EQ(TNGraphRateText(rate), text);
}
