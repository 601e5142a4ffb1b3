/*
 * Checks how a WLGraphConfig is built from components, written out as a description and read back.
 * The helpers make volume nodes with a chosen uid, build a configuration with fixed settings, and
 * reduce its nodes and links to strings that are easy to compare. The tests go from the layout a
 * builder gives, through the parameters its nodes take, to the round trip through a description.
 * The last one starts from a good description, damages it in one place at a time and expects a
 * particular error for each.
 */
#include <gtest/gtest.h>

#include "WLFilterNodes.h"
#include "WLGraphConfig.h"
#include "WLStereoNodes.h"
#include "WLVolumeNode.h"
#include "platform/Foundation/Number.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::NumberType;
using Value = platform::foundation::Value;

namespace {

// Makes a new node on each call, so two components in a test never share one, even with equal
// uids.
WLGraphComponent volume(const std::string& uid)
{
    WLGraphComponent component(std::make_shared<WLVolumeNode>());
    component.id(uid);
    return component;
}

// Keeps the configuration's own order, which the layout test compares exactly.
std::vector<std::string> uidsOf(const WLGraphConfig& config)
{
    std::vector<std::string> uids;
    for (const auto& node : config.nodes())
        uids.push_back(node.uid);
    return uids;
}

std::vector<std::string> linksOf(const WLGraphConfig& config)
{
    // "a>b" means that a feeds b. Ports and channel mappings are left out, so a test that cares
    // about them has to look at the link itself.
    std::vector<std::string> links;
    for (const auto& link : config.links())
        links.push_back(link.outputNodeUID + ">" + link.inputNodeUID);
    return links;
}

WLGraphConfig configOf(const WLGraphConfig::Builder& builder)
{
    // The read-back test expects these same values, 512, 48000, 2 and "G", so a change here has to
    // be made there too.
    return WLGraphConfig(512, 48000, 2, "G", builder);
}

} // namespace

TEST(GraphConfig, BuilderPartsLayOutNodesAndLinks)
{
    using Strings = std::vector<std::string>;
    struct Case {
        const char* name;
        WLGraphConfig::Builder builder;
        Strings nodes;
        Strings links;
    };
    // Group and Outputs differ in what feeds the next node. In a, Group(b, c), d both members take
    // a and both feed d: a>b, a>c, b>d, c>d. In a, Outputs(p1, p2), b the branches also take a,
    // but b is fed by a and not by them.
    const Case cases[] = {
        {"a chain in series", [] { return Chain({volume("a"), volume("b"), volume("c")}); }, {"a", "b", "c"}, {"a>b", "b>c"}},
        {"a group fed from one point and continuing from it",
            [] { return Chain({volume("a"), Group({volume("b"), volume("c")}), volume("d")}); }, {"a", "b", "c", "d"},
            {"a>b", "a>c", "b>d", "c>d"}},
        {"outputs branch off while the series goes on",
            [] { return Chain({volume("a"), Outputs({volume("p1"), volume("p2")}), volume("b"), volume("p3")}); },
            {"a", "p1", "p2", "b", "p3"}, {"a>p1", "a>p2", "a>b", "b>p3"}},
        {"an empty node leaves the series whole", [] { return Chain({volume("a"), volume("b").empty(true), volume("c")}); },
            {"a", "c"}, {"a>c"}},
        {"empty outputs add nothing",
            [] { return Chain({volume("a"), Outputs({volume("p")}).empty(true), volume("b")}); }, {"a", "b"}, {"a>b"}},
        {"an absent optional adds nothing",
            [] { return Chain({volume("a"), WLGraphComponent::optional(false, volume("x")), volume("b")}); }, {"a", "b"}, {"a>b"}},
        {"either-or takes one side",
            [] { return Chain({volume("a"), WLGraphComponent::either(false, volume("x"), volume("y"))}); }, {"a", "y"}, {"a>y"}},
        {"an array is a series", [] { return WLGraphComponent(std::vector{volume("a"), volume("b")}); }, {"a", "b"}, {"a>b"}},
        {"a chain nested in a chain",
            [] { return Chain({volume("a"), Chain({volume("b"), volume("c")}), volume("d")}); }, {"a", "b", "c", "d"},
            {"a>b", "b>c", "c>d"}},
        {"outputs at the end of a chain feed only the branches",
            [] { return Chain({volume("a"), Outputs({Chain({volume("s"), volume("p")}), volume("q")})}); },
            {"a", "s", "p", "q"}, {"a>s", "a>q", "s>p"}},
        {"nothing at all", [] { return Chain({WLGraphComponent(), volume("x").empty(true)}); }, {}, {}},
    };
    for (const auto& c : cases) {
        // Names the case in a failure, as all cases share the same expectations.
        SCOPED_TRACE(c.name);
        const WLGraphConfig config = configOf(c.builder);
        EXPECT_EQ(uidsOf(config), c.nodes);
        // The links are sorted on both sides because their order is left open. A link made twice
        // would still fail, since sorting keeps duplicates.
        auto links = linksOf(config), expected = c.links;
        std::sort(links.begin(), links.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(links, expected);
        EXPECT_TRUE(config.problems().empty());
    }
}

TEST(GraphConfig, NodesTakeTypedParametersIdsChannelCountsAndRewrites)
{
    // Held outside the builder so that the nodes can be asked for their config after the graph is
    // built; what the components were given must have reached these very objects.
    auto gain = std::make_shared<WLVolumeNode>();
    auto balance = std::make_shared<WLBalanceNode>();
    const WLGraphConfig config = configOf([&] {
        WLGraphComponent volumeNode(gain);
        volumeNode.id("volume").parameters().set("gain", WLParameterValue::Int(0)).set("smoothingDuration", WLParameterValue::Double(0.1));
        WLGraphComponent balanceNode(balance);
        balanceNode.id("balance").parameters().set("balance", WLParameterValue::Double(0.5)).set("deviceReference",
            WLParameterValue::String("ref:1"));
        // Set on the chain and not on a node, yet the channel count and the bypass are expected in
        // the volume node's config below.
        return Chain({volumeNode, balanceNode}).channelCount(6).configureNodes([](WLNode& node) { node.setBypass(true); });
    });
    ASSERT_TRUE(config.problems().empty());
    const Value gainConfig = gain->config();
    // A uid that is not a string compares as empty and fails the test, where dereferencing it
    // would crash.
    EXPECT_EQ(gainConfig.find("uid")->string() ? *gainConfig.find("uid")->string() : "", "volume");
    // The gain was given as the integer 0, and the config must return it with that type although
    // the node stores a float.
    EXPECT_EQ(gainConfig.find("gain")->number()->type(), NumberType::SInt64);
    EXPECT_EQ(gainConfig.find("smoothingDuration")->number()->type(), NumberType::Float64);
    EXPECT_EQ(*gainConfig.find("channelCount"), Value(6));
    EXPECT_EQ(*gainConfig.find("bypass"), Value(true));
    // A name the node has no field for is kept among its parameters.
    EXPECT_EQ(*balance->config().find(WLNodeParametersKey), Value(Dictionary{{"deviceReference", "ref:1"}}));
    EXPECT_EQ(config.channelCountOf(*gain), 6u);

    const WLGraphConfig refused = configOf([] {
        WLGraphComponent node(std::make_shared<WLVolumeNode>());
        node.parameters().set("gain", WLParameterValue::String("loud")).set("note", Value(Array{1}));
        return Chain({node, volume(""), volume("x").channelCount(9)});
    });
    // Building goes on after the first problem, so one builder can report four of them.
    EXPECT_EQ(refused.problems().size(), 4u);
}

TEST(GraphConfig, ADescriptionReadsBackAsTheSameGraph)
{
    const WLGraphConfig config = configOf([] {
        auto filter = std::make_shared<WLLowPassFilterNode>();
        filter->setCutoffFrequency(800);
        WLGraphComponent filterNode(filter);
        // These mappings belong to the link that enters the filter, from a, and are looked for
        // there after reading back.
        filterNode.id("filter").channelMappings({HDXChannelMapping::create(1, 2, 0.5f), HDXChannelMapping::create(2, 1)});
        return Chain({volume("a"), filterNode, Outputs({volume("p")})});
    });
    const Dictionary description = config.description(true);
    auto read = WLGraphConfig::fromDescription(description);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(read->frameCount(), 512u);
    EXPECT_EQ(read->sampleRate(), 48000);
    EXPECT_EQ(read->channelCount(), 2u);
    EXPECT_EQ(read->uid(), std::optional<std::string>("G"));
    // Asserted, not just expected, because the loop below uses one index for both lists and would
    // run past the end of a shorter one.
    ASSERT_EQ(uidsOf(*read), uidsOf(config));
    for (size_t i = 0; i < config.nodes().size(); ++i)
        EXPECT_EQ(read->nodes()[i].node->config(), config.nodes()[i].node->config());
    EXPECT_EQ(linksOf(*read), linksOf(config));
    // Writing the read graph out again must give the same dictionary, which also covers entries
    // not compared one by one above.
    EXPECT_EQ(read->description(true), description);
    const auto& mapped = read->links()[0];
    ASSERT_TRUE(mapped.channelMappings);
    EXPECT_EQ(mapped.channelMappings->size(), 2u);
    EXPECT_EQ(mapped.outputPort, std::optional<int64_t>(1));
}

TEST(GraphConfig, DescriptionsFromOutsideAreBoundedAndChecked)
{
    // The nodes differ in width on purpose: a has the graph's 2 channels and b has 1. Channel 2 is
    // therefore a valid source but not a valid destination.
    const WLGraphConfig config = configOf([] { return Chain({volume("a"), volume("b").channelCount(1)}); });
    const Dictionary good = config.description();
    // Works on a copy, so good stays intact for the next case.
    auto with = [&](const char* key, Value value) {
        Dictionary changed = good;
        changed.set(key, std::move(value));
        return changed;
    };
    // Puts a single link in place of the whole list. The given entries override or extend a>b, so
    // {"inputNodeUID", "z"} gives a link from a to z.
    auto withLink = [&](Dictionary link) {
        Dictionary base{{"outputNodeUID", "a"}, {"inputNodeUID", "b"}};
        for (const auto& entry : link)
            base.set(entry.key, entry.value);
        return with("links", Array{base});
    };
    // Takes Values and not integers, so that a case can also pass a name such as "left" as a
    // channel.
    auto mapping = [](Value source, Value destination) { return Dictionary{{"src", source}, {"dst", destination}, {"mc", 1.0}}; };
    // Twenty wraps around an empty dictionary make 21 levels, not counting the node that will hold
    // them.
    Value deep = Dictionary{};
    for (int i = 0; i < 20; ++i)
        deep = Dictionary{{"inner", deep}};
    struct Case {
        const char* name;
        Value description;
        WLGraphError error;
    };
    // Some errors also fix the order of the checks. The 257 nodes are empty dictionaries, each
    // without a uid, so TooLarge means that they are counted before they are read. Cases that
    // replace the nodes leave the link a>b without its ends, so BadNode means that nodes are
    // checked before links.
    const Case cases[] = {
        {"not a dictionary", Array{}, WLGraphError::NotADescription},
        {"another class", with("class", "NSTask"), WLGraphError::UnknownClass},
        {"no class", [&] { Dictionary d = good; d.remove("class"); return Value(d); }(), WLGraphError::UnknownClass},
        {"an overlong uid", with("uid", std::string(600, 'g')), WLGraphError::BadValue},
        {"no frames", with("frameCount", 0), WLGraphError::BadValue},
        {"too many frames", with("frameCount", 9000), WLGraphError::BadValue},
        {"a rate that is not a number", with("sampleRate", "fast"), WLGraphError::BadValue},
        {"nine channels", with("channelCount", 9), WLGraphError::BadValue},
        {"nodes not a list", with("nodes", Dictionary{}), WLGraphError::BadValue},
        {"too many nodes", with("nodes", Array(std::vector<Value>(257, Dictionary{}))), WLGraphError::TooLarge},
        {"a node without uid", with("nodes", Array{Dictionary{{"class", "WLVolumeNode"}}}), WLGraphError::BadNode},
        {"a node class outside the table", with("nodes", Array{Dictionary{{"class", "NSTask"}, {"uid", "x"}}}), WLGraphError::BadNode},
        {"two nodes of one uid",
            with("nodes", Array{Dictionary{{"class", "WLVolumeNode"}, {"uid", "x"}}, Dictionary{{"class", "WLVolumeNode"}, {"uid", "x"}}}),
            WLGraphError::BadNode},
        {"nesting past the bound",
            with("nodes", Array{Dictionary{{"class", "WLAudioUnitNode"}, {"uid", "u"}, {"auSettings", deep}}}), WLGraphError::TooLarge},
        {"a link to a node not held", withLink({{"inputNodeUID", "z"}}), WLGraphError::BadLink},
        {"a link port of 0", withLink({{"inputPort", 0}}), WLGraphError::BadLink},
        {"a mapping from a channel the output node lacks", withLink({{"channelMappings", Array{mapping(3, 1)}}}),
            WLGraphError::BadMapping},
        {"a mapping to a channel the input node lacks", withLink({{"channelMappings", Array{mapping(1, 2)}}}),
            WLGraphError::BadMapping},
        {"a mapping to channel 0", withLink({{"channelMappings", Array{mapping(1, 0)}}}), WLGraphError::BadMapping},
        {"a named channel", withLink({{"channelMappings", Array{mapping("left", 1)}}}), WLGraphError::BadMapping},
        {"a damaged mapping", withLink({{"channelMappings", Array{Dictionary{{"src", -1}}}}}), WLGraphError::BadMapping},
        {"too many mappings", withLink({{"channelMappings", Array(std::vector<Value>(65, mapping(1, 1)))}}), WLGraphError::BadMapping},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = WLGraphConfig::fromDescription(c.description);
        // Ends the whole test if a bad description is accepted, since there is then no error to
        // look at below.
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error().domain, WLGraphErrorDomain);
        EXPECT_EQ(read.error().code, static_cast<int64_t>(c.error)) << read.error().message;
    }
    // The counterpart to the refused mappings: from channel 2 of a to channel 1 of b is in range
    // at both ends. It also shows that the link made by withLink is sound, so the cases above fail
    // for what they change.
    EXPECT_TRUE(WLGraphConfig::fromDescription(withLink({{"channelMappings", Array{mapping(2, 1)}}})).ok());
}
