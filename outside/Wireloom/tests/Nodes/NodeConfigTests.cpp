#include <gtest/gtest.h>

#include "WL10BandEqualizerNode.h"
#include "WLParametricEqualizerNode.h"
#include "WLVolumeNode.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

TEST(NodeConfig, ANodeMadeFromItsOwnConfigurationIsTheSameNodeAgain)
{
    std::vector<std::shared_ptr<WLNode>> nodes;
    for (const char* name : {"WLVolumeNode", "WLLowPassFilterNode", "WLHiPassFilterNode", "WLSimpleCompressorNode",
             "WLParametricEqualizerNode", "WL10BandEqualizerNode"})
        nodes.push_back(WLNode::createWithClassName(name));
    std::static_pointer_cast<WLVolumeNode>(nodes[0])->setGain(0.25f);
    auto band = std::make_shared<WLParametricBand>();
    band->setGain(4);
    std::static_pointer_cast<WLParametricEqualizerNode>(nodes[4])->setBands({band, std::make_shared<WLParametricBand>()});
    ASSERT_TRUE(std::static_pointer_cast<WL10BandEqualizerNode>(nodes[5])->setGain(-3, 7));
    nodes[1]->setBypass(true);
    for (const auto& node : nodes) {
        ASSERT_TRUE(node);
        SCOPED_TRACE(node->className());
        auto again = WLNode::createFromConfig(node->config());
        ASSERT_TRUE(again.ok()) << again.error().message;
        EXPECT_EQ((*again)->className(), node->className());
        EXPECT_EQ((*again)->uid(), node->uid());
        EXPECT_EQ((*again)->config(), node->config());
    }
}

TEST(NodeConfig, DamagedConfigurationsAreRefusedAndChangeNothing)
{
    auto volume = std::make_shared<WLVolumeNode>();
    struct Case {
        const char* name;
        Value config;
        WLNodeError error;
    };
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto made = WLNode::createFromConfig(c.config);
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().domain, WLNodeErrorDomain);
        EXPECT_EQ(made.error().code, static_cast<int64_t>(c.error));
    }
    auto partlyBad = volume->updateFromConfig(Dictionary{{"muted", true}, {"gain", -1}});
    EXPECT_FALSE(partlyBad.ok());
    EXPECT_FALSE(volume->muted());
    EXPECT_FALSE(volume->updateFromConfig(Dictionary{{"class", "WL10BandEqualizerNode"}}).ok());
}

TEST(NodeConfig, PartialUpdatesAnnounceOnlyWhatChanged)
{
    auto volume = std::make_shared<WLVolumeNode>();
    std::vector<std::string> heard;
    volume->setChangeHandler([&](const std::string& key) { heard.push_back(key); });
    ASSERT_TRUE(volume->updateFromConfig(Dictionary{{"gain", 1}, {"overdrive", 2}}).ok());
    EXPECT_EQ(heard, std::vector<std::string>{"overdrive"});
    EXPECT_FALSE(volume->setValueForKey("loudness", Value(1)));
    EXPECT_EQ(volume->presetArchive(), (Value(Dictionary{{"gain", 1.0f}, {"overdrive", 2.0f}, {"muted", false}})));
    EXPECT_EQ(volume->observableKeys(), (std::vector<std::string>{"bypass", "gain", "overdrive", "muted"}));
}
