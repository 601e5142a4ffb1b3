/*
 * Checks how audio nodes turn into configurations and back, using GoogleTest. A node is built by
 * class name or from a dictionary, writes itself out with config(), and identifies its processing
 * by a signature string. The tests follow that loop in both directions: rebuilding a node from its
 * own output, comparing signatures of near-identical dictionaries, refusing malformed ones, and
 * applying partial updates to a live node. Each test builds its own nodes, so none depends on
 * another having run first.
 */
#include <gtest/gtest.h>

#include "WL10BandEqualizerNode.h"
#include "WLAudioUnitNode.h"
#include "WLHeadphoneEQNode.h"
#include "WLParametricEqualizerNode.h"
#include "WLStereoNodes.h"
#include "WLSyncNode.h"
#include "WLVolumeNode.h"
#include "platform/Foundation/Number.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

TEST(NodeConfig, ANodeMadeFromItsOwnConfigurationIsTheSameNodeAgain)
{
    // The position of a name in this list matters: the lines below pick nodes by index and cast
    // them with static_pointer_cast, which does no check at run time. Inserting or reordering a
    // name means renumbering those indices, for example nodes[8] for WLSyncNode.
    std::vector<std::shared_ptr<WLNode>> nodes;
    for (const char* name : {"WLVolumeNode", "WLLowPassFilterNode", "WLHiPassFilterNode", "WLSimpleCompressorNode",
             "WLParametricEqualizerNode", "WL10BandEqualizerNode", "WLBalanceNode", "WLPanNode", "WLSyncNode",
             "WLDerazUzodeNode", "WLSpeechDenoiseNode", "WLHeadphoneEQNode", "WLAudioUnitNode"})
        nodes.push_back(WLNode::createWithClassName(name));
    std::static_pointer_cast<WLBalanceNode>(nodes[6])->setBalance(-0.5f);
    std::static_pointer_cast<WLSyncNode>(nodes[8])->setDelay(120);
    auto headphones = std::static_pointer_cast<WLHeadphoneEQNode>(nodes[11]);
    headphones->setProviderName("Bench");
    headphones->setProfileName("Studio 7");
    headphones->setBands({std::make_shared<WLParametricBand>()});
    auto unit = std::static_pointer_cast<WLAudioUnitNode>(nodes[12]);
    unit->setAUDescriptorUID("aufx.TnTs.gain");
    unit->setAudioUnitUUID("5A0C3E0B-8B3E-4C47-9F4B-3E5E0E0F1A2B");
    // A dictionary holding an array makes the round trip cover nested values, not just flat
    // numbers and texts.
    unit->setAUSettings(Dictionary{{"name", "Louder"}, {"data", Array{1, 2}}});
    unit->setHostServiceLabel("com.velmora.host");
    unit->setChannelCount(1);
    std::static_pointer_cast<WLVolumeNode>(nodes[0])->setGain(0.25f);
    auto band = std::make_shared<WLParametricBand>();
    band->setGain(4);
    // The two bands differ, one with gain 4 and one left at its defaults, so losing or swapping a
    // band would show up when the configurations are compared.
    std::static_pointer_cast<WLParametricEqualizerNode>(nodes[4])->setBands({band, std::make_shared<WLParametricBand>()});
    ASSERT_TRUE(std::static_pointer_cast<WL10BandEqualizerNode>(nodes[5])->setGain(-3, 7));
    nodes[1]->setBypass(true);
    for (const auto& node : nodes) {
        ASSERT_TRUE(node);
        // The loop body is shared by thirteen nodes, so the class name is attached to any failure
        // to tell which one broke.
        SCOPED_TRACE(node->className());
        auto again = WLNode::createFromConfig(node->config());
        ASSERT_TRUE(again.ok()) << again.error().message;
        EXPECT_EQ((*again)->className(), node->className());
        EXPECT_EQ((*again)->uid(), node->uid());
        // Comparing whole configurations covers the fields set above without naming them,
        // including those the signature might not reflect, such as uid.
        EXPECT_EQ((*again)->config(), node->config());
        EXPECT_EQ((*again)->signature(), node->signature());
    }
}

TEST(NodeConfig, SignaturesFollowWhatTheNodeDoesAndTheTypeEachValueWasGivenIn)
{
    using platform::foundation::Number;
    using platform::foundation::NumberType;
    // The dictionary is taken by value so that the class can be added without touching the
    // caller's copy. A refused configuration records a failure and yields an empty string, which
    // keeps the test running.
    auto signatureOf = [](Dictionary config) {
        config.set("class", "WLVolumeNode");
        auto node = WLNode::createFromConfig(config);
        EXPECT_TRUE(node.ok());
        return node.ok() ? (*node)->signature() : std::string();
    };
    // The two numbers are equal in value and differ only in stored type, which isolates the effect
    // of the type on the signature.
    const Value intOne = Number(NumberType::SInt64, int64_t(1)), doubleOne = Number(NumberType::Float64, 1.0);
    const std::string reference = signatureOf({{"gain", 0.5}, {"smoothingDuration", doubleOne}});
    // The length check also rules out the empty string of a failed build, against which the later
    // comparisons would mean nothing.
    EXPECT_EQ(reference.size(), 40u);
    // Another uid, or the same values in another order, is the same processing.
    EXPECT_EQ(signatureOf({{"smoothingDuration", doubleOne}, {"uid", "other"}, {"gain", 0.5}}), reference);
    struct Case {
        const char* name;
        Dictionary config;
    };
    const Case others[] = {
        {"another gain", {{"gain", 0.25}, {"smoothingDuration", doubleOne}}},
        {"Int 1 for Double 1.0", {{"gain", 0.5}, {"smoothingDuration", intOne}}},
        {"bypassed", {{"gain", 0.5}, {"smoothingDuration", doubleOne}, {"bypass", true}}},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(signatureOf(c.config), reference);
    }
    // The typed value survives the node's own configuration, until the field changes.
    auto node = WLNode::createFromConfig(Dictionary{{"class", "WLVolumeNode"}, {"smoothingDuration", intOne}});
    ASSERT_TRUE(node.ok());
    const Value written = (*node)->config();
    const Value* kept = written.find("smoothingDuration");
    ASSERT_TRUE(kept && kept->number());
    // The value went in as an integer and must come out as one, although the setter below leads to
    // a Float64 being written.
    EXPECT_EQ(kept->number()->type(), NumberType::SInt64);
    // The configuration carries the node's signature as one of its own entries, and it has to
    // agree with signature().
    EXPECT_EQ(*(*node)->config().find(WLNodeSignatureKey), Value((*node)->signature()));
    // Setting the field drops the remembered integer, so the next configuration is written from
    // the new value 0.25 as Float64.
    std::static_pointer_cast<WLVolumeNode>(*node)->setSmoothingDuration(0.25);
    EXPECT_EQ((*node)->config().find("smoothingDuration")->number()->type(), NumberType::Float64);
}

TEST(NodeConfig, DamagedConfigurationsAreRefusedAndChangeNothing)
{
    auto volume = std::make_shared<WLVolumeNode>();
    struct Case {
        const char* name;
        // Held as a Value rather than a Dictionary so that the first row can pass an array.
        Value config;
        WLNodeError error;
    };
    // A missing, unlisted or non-text class gives UnknownClass, while a bad field under a known
    // class gives BadValue. Several rows sit just past a limit, such as nine gains for a ten-band
    // node.
    const Case cases[] = {
        {"not a dictionary", Array{1, 2}, WLNodeError::NotADictionary},
        {"no class", Dictionary{{"gain", 0.5}}, WLNodeError::UnknownClass},
        {"a class outside the table", Dictionary{{"class", "NSTask"}}, WLNodeError::UnknownClass},
        {"class of the wrong kind", Dictionary{{"class", 7}}, WLNodeError::UnknownClass},
        {"uid not a text", Dictionary{{"class", "WLVolumeNode"}, {"uid", 3}}, WLNodeError::BadValue},
        {"gain a text", Dictionary{{"class", "WLVolumeNode"}, {"gain", "loud"}}, WLNodeError::BadValue},
        {"gain out of range", Dictionary{{"class", "WLVolumeNode"}, {"gain", 40}}, WLNodeError::BadValue},
        {"bypass a dictionary", Dictionary{{"class", "WLVolumeNode"}, {"bypass", Dictionary{}}}, WLNodeError::BadValue},
        {"eleven bands", Dictionary{{"class", "WLParametricEqualizerNode"}, {"bands", Array(std::vector<Value>(11, Dictionary{}))}},
            WLNodeError::BadValue},
        {"a band type out of range", Dictionary{{"class", "WLParametricEqualizerNode"}, {"bands", Array{Dictionary{{"type", 99}}}}},
            WLNodeError::BadValue},
        {"nine gains", Dictionary{{"class", "WL10BandEqualizerNode"}, {"gains", Array(std::vector<Value>(9, 0))}}, WLNodeError::BadValue},
        {"balance past the right", Dictionary{{"class", "WLBalanceNode"}, {"balance", 1.5}}, WLNodeError::BadValue},
        {"a delay of two seconds", Dictionary{{"class", "WLSyncNode"}, {"delay", 2000}}, WLNodeError::BadValue},
        {"a profile name past its length", Dictionary{{"class", "WLHeadphoneEQNode"}, {"profileName", std::string(300, 'x')}},
            WLNodeError::BadValue},
        {"unit settings not a dictionary", Dictionary{{"class", "WLAudioUnitNode"}, {"auSettings", Array{}}}, WLNodeError::BadValue},
        {"unit channels a fraction", Dictionary{{"class", "WLAudioUnitNode"}, {"channelCount", 1.5}}, WLNodeError::BadValue},
        {"nine unit channels", Dictionary{{"class", "WLAudioUnitNode"}, {"channelCount", 9}}, WLNodeError::BadValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = WLNode::createFromConfig(c.config);
        // A fatal check, because the lines after it read error(), which has meaning only when
        // creation failed.
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().domain, WLNodeErrorDomain);
        EXPECT_EQ(made.error().code, static_cast<int64_t>(c.error));
    }
    // An update is all or nothing: muted is acceptable here but gain -1 is not, so muted must
    // still be false afterwards.
    auto partlyBad = volume->updateFromConfig(Dictionary{{"muted", true}, {"gain", -1}});
    EXPECT_FALSE(partlyBad.ok());
    EXPECT_FALSE(volume->muted());
    // An existing node cannot be turned into another class by an update.
    EXPECT_FALSE(volume->updateFromConfig(Dictionary{{"class", "WL10BandEqualizerNode"}}).ok());
}

TEST(NodeConfig, PartialUpdatesAnnounceOnlyWhatChanged)
{
    auto volume = std::make_shared<WLVolumeNode>();
    std::vector<std::string> heard;
    volume->setChangeHandler([&](const std::string& key) { heard.push_back(key); });
    // Both keys are accepted, but gain already is 1 on a new node, so only overdrive is announced.
    ASSERT_TRUE(volume->updateFromConfig(Dictionary{{"gain", 1}, {"overdrive", 2}}).ok());
    EXPECT_EQ(heard, std::vector<std::string>{"overdrive"});
    EXPECT_FALSE(volume->setValueForKey("loudness", Value(1)));
    // The preset holds just the node's own settings; class, uid and bypass stay out of it,
    // although bypass is observable.
    EXPECT_EQ(volume->presetArchive(),
        (Value(Dictionary{{"gain", 1.0f}, {"overdrive", 2.0f}, {"muted", false}, {"smoothingDuration", 0.0}})));
    // Vectors compare element by element, so the order of the keys is checked too, with bypass
    // ahead of the node's own.
    EXPECT_EQ(volume->observableKeys(), (std::vector<std::string>{"bypass", "gain", "overdrive", "muted", "smoothingDuration"}));
    // State is read and observed, but is no configuration.
    auto unit = std::make_shared<WLAudioUnitNode>();
    EXPECT_EQ(unit->observableKeys().back(), "error");
    EXPECT_EQ(unit->valueForKey("latency"), Value(0.0));
    EXPECT_EQ(unit->config().find("latency"), nullptr);
    // A state key can be read through valueForKey, yet writing it is refused in the same way as an
    // unknown key.
    EXPECT_FALSE(unit->setValueForKey("latency", Value(1.0)));
}
