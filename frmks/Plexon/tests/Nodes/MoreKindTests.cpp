// The balance, pan, sync, boost, speech denoise and headphone kinds, the kinds the host names, and presets of equaliser kinds.
#include "NodesTestSupport.h"
#include "PXHeadphoneEQNode.h"
#include "PXSimpleKindNodes.h"
#include "PXStereoNodes.h"
#include "QXInfo.h"

using platform::foundation::Array;
using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

TEST_F(NodesTest, TheHeadphoneEqualiserIsOfferedOnlyWhenTheHostAllowsIt)
{
    EXPECT_FALSE(PXNodeDescriptor::descriptorFromUID("com.velmora.HeadphoneEQ"));
    ASSERT_TRUE(QXInfo::infoForKey("HeadphoneEQ"));
    plexon_testing::resetDescriptorCatalogue();
    PXDescriptorLoader::setLoadJavaScriptInfoReplacement([](const PXDescriptorLoader& loader) {
        Dictionary infos = *loader.originalLoadJavaScriptInfo().dictionary();
        Dictionary lists = *infos.find("PXVLDescriptors")->dictionary();
        Dictionary allow = *lists.find("allowList")->dictionary();
        Dictionary deny = *lists.find("denyList")->dictionary();
        deny.remove(Value("com.velmora.HeadphoneEQ"));
        allow.set("com.velmora.HeadphoneEQ", "HeadphoneEQ");
        lists.set("allowList", allow);
        lists.set("denyList", deny);
        infos.set("PXVLDescriptors", lists);
        return Value(infos);
    });
    auto headphones = makeNode<PXHeadphoneEQNode>("com.velmora.HeadphoneEQ");
    ASSERT_TRUE(headphones);
    headphones->headphoneEQ()->setProviderName("Lab");
    headphones->headphoneEQ()->setProfileName("Closed Back");
    EXPECT_EQ(headphones->providerName(), "Lab");
    EXPECT_EQ(headphones->valueAtKeyPath("profileName"), Value("Closed Back"));
    ASSERT_EQ(headphones->parameters().size(), 1u);
    EXPECT_EQ(headphones->parameters()[0].identifier(), "modelEnabled");
}

TEST_F(NodesTest, BalanceAndPanTitlesNameTheSide)
{
    struct Case {
        float value;
        const char* title;
    };
    const Case cases[] = {{0, "Centered"}, {-0.3f, "Left 30%"}, {1, "Right 100%"}, {0.004f, "Centered"}};
    auto balance = makeNode<PXBalanceNode>("com.velmora.Balance");
    auto pan = makeNode<PXPanNode>("com.velmora.Pan");
    ASSERT_TRUE(balance && pan);
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title);
        balance->balance()->setBalance(row.value);
        pan->pan()->setPan(row.value);
        EXPECT_EQ(balance->presetTitle(), row.title);
        EXPECT_EQ(pan->presetTitle(), row.title);
    }
    // "%" parameters show hundreds.
    ASSERT_TRUE(balance->setParameterValue(-50, "balance"));
    EXPECT_FLOAT_EQ(balance->balance()->balance(), -0.5f);
}

TEST_F(NodesTest, SyncDelayIsClampedAndStepped)
{
    struct Case {
        const char* key;
        float given;
        float kept;
    };
    const Case cases[] = {{"delay", -5, 0}, {"delay", 2000, 1000}, {"delay", 12.5f, 12.5f}, {"delayStepped", 14.9f, 10},
        {"delayStepped", 15, 20}, {"delayStepped", 995, 1000}};
    auto sync = makeNode<PXSyncNode>("com.velmora.Sync");
    ASSERT_TRUE(sync);
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.key) + " " + std::to_string(row.given));
        ASSERT_TRUE(sync->setValueAtKeyPath(Value(row.given), row.key));
        EXPECT_FLOAT_EQ(sync->delay(), row.kept);
        EXPECT_EQ(sync->valueAtKeyPath("delayStepped"), Value(row.kept));
    }
    EXPECT_FALSE(sync->setValueAtKeyPath(Value("ten"), "delay"));
    EXPECT_TRUE(sync->setParameterValue(120, "delayStepped"));
    EXPECT_FLOAT_EQ(sync->delay(), 120);
}

TEST_F(NodesTest, BoostAndDenoiseReadTheirGraphNodes)
{
    auto boost = makeNode<PXDerazUzodeNode>("com.velmora.Boost");
    ASSERT_TRUE(boost);
    EXPECT_TRUE(boost->setParameterValue(1, "magicOn"));
    EXPECT_TRUE(boost->derazUzode()->magicOn());
    EXPECT_FALSE(boost->setValueAtKeyPath(Value("on"), "magicOn"));
    EXPECT_TRUE(boost->magicOn());

    auto denoise = makeNode<PXSpeechDenoiseNode>("com.velmora.SpeechDenoise");
    ASSERT_TRUE(denoise);
    // Silence carries no voice.
    std::vector<float> left(512, 0.0f), right(512, 0.0f);
    float* channels[] = {left.data(), right.data()};
    denoise->graphNode()->prepare(48000);
    denoise->graphNode()->process(channels, 2, 512);
    EXPECT_TRUE(denoise->voiceNotDetected());
    EXPECT_EQ(denoise->valueAtKeyPath("voiceNotDetected"), Value(true));
    EXPECT_EQ(denoise->parameters().size(), 1u);
}

// A preset's bands become the equaliser's band models, so editing a band
// afterwards keeps the others the preset brought.
TEST_F(NodesTest, AnEqualiserPresetBringsItsBandsToTheBandModels)
{
    auto node = makeNode<PXParametricEqualizerNode>("com.velmora.BassTreble");
    ASSERT_TRUE(node);
    const auto presets = node->defaultPresets();
    ASSERT_EQ(presets.size(), 3u);
    const auto moreBass = PXPreset::initWithPlist(presets[1]);
    EXPECT_EQ(moreBass->name(), "More Bass");
    ASSERT_TRUE(node->updateFromPreset(*moreBass).ok());
    ASSERT_EQ(node->bandModels().size(), 2u);
    EXPECT_FLOAT_EQ(node->bandForIndex(1)->gain(), 6);
    node->bandForIndex(2)->setGain(3);
    ASSERT_EQ(node->paramEQ()->bands().size(), 2u);
    EXPECT_FLOAT_EQ(node->paramEQ()->bands()[0]->gain(), 6);
    EXPECT_FLOAT_EQ(node->paramEQ()->bands()[1]->gain(), 3);
    EXPECT_TRUE(PXPreset("", node->preset()->values()).areValuesEqualTo(node->preset()->values()));

    // Graph values alone (the partial stored form) do the same.
    const Value twoBands = Dictionary{{"bands", Array{Dictionary{{"type", 0}, {"frequency", 60.0}, {"gain", -24.0}, {"Q", 10.0}}}}};
    ASSERT_TRUE(node->updateFromPlist(twoBands).ok());
    ASSERT_EQ(node->bandModels().size(), 1u);
    EXPECT_FLOAT_EQ(node->bandForIndex(1)->frequency(), 60);
    // A preset without bands leaves the equaliser with one band rather than none.
    ASSERT_TRUE(node->updateFromPreset(PXPreset("Empty", Dictionary{{"bands", Array{}}})).ok());
    EXPECT_EQ(node->bandModels().size(), 1u);
}
