/*
 * Follows a node kind from its description to a working node: the loader supplies dictionaries,
 * the catalogue turns the allowed entries into descriptors, a descriptor makes the model node with
 * its graph node, and an archive of that node makes another. The catalogue, the presets folder,
 * the loader replacement and the application object are shared state, so the tests set, reset or
 * restore them in a fixed order. Once the catalogue has been loaded, a new loader replacement
 * takes effect after resetDescriptorCatalogue.
 */
#include "NodesTestSupport.h"
#include "PX10BandEqualizerNode.h"
#include "PXCutoffFilterNodes.h"
#include "PXParametricEqualizerNode.h"
#include "PXSimpleCompressorNode.h"
#include "PXVolumeNode.h"
#include "QXInfo.h"
#include "platform/AppKit/Application.h"
#include "platform/Observation/NotificationCenter.h"

#include <filesystem>
#include <unistd.h>

using platform::foundation::Dictionary;
using Value = platform::foundation::Value;

TEST_F(NodesTest, EachBuiltinKindIsListedAndMakesItsOwnNode)
{
    struct Case {
        const char* uid;
        const char* name;
        const char* graphClass;
        const char* modelClass;
    };
    // Several kinds share a class and differ in uid and name: Bass & Treble and Dehum are
    // parametric equalizers, Declick is a low pass filter. The uid, not the class, therefore
    // identifies a kind.
    const Case cases[] = {
        {"com.velmora.Volume", "Volume", "WLVolumeNode", "PXVolumeNode"},
        {"com.velmora.LowPassFilter", "Low Pass Filter", "WLLowPassFilterNode", "PXLowPassFilterNode"},
        {"com.velmora.HighPassFilter", "High Pass Filter", "WLHiPassFilterNode", "PXHiPassFilterNode"},
        {"com.velmora.Compressor", "Compressor", "WLSimpleCompressorNode", "PXSimpleCompressorNode"},
        {"com.velmora.ParametricEQ", "Parametric EQ", "WLParametricEqualizerNode", "PXParametricEqualizerNode"},
        {"com.velmora.Equalizer10", "10-Band EQ", "WL10BandEqualizerNode", "PX10BandEqualizerNode"},
        {"com.velmora.Balance", "Balance", "WLBalanceNode", "PXBalanceNode"},
        {"com.velmora.Pan", "Pan", "WLPanNode", "PXPanNode"},
        {"com.velmora.Sync", "Sync", "WLSyncNode", "PXSyncNode"},
        {"com.velmora.Boost", "Boost", "WLDerazUzodeNode", "PXDerazUzodeNode"},
        {"com.velmora.SpeechDenoise", "Speech Denoise", "WLSpeechDenoiseNode", "PXSpeechDenoiseNode"},
        {"com.velmora.BassTreble", "Bass & Treble", "WLParametricEqualizerNode", "PXParametricEqualizerNode"},
        {"com.velmora.Declick", "Declick", "WLLowPassFilterNode", "PXLowPassFilterNode"},
        {"com.velmora.Dehum", "Dehum", "WLParametricEqualizerNode", "PXParametricEqualizerNode"},
    };
    const auto all = PXNodeDescriptor::availableNodes();
    // The table has to be complete: a kind added to the catalogue without a row here fails on the
    // count.
    EXPECT_EQ(all.size(), std::size(cases));
    PXVLNodeDescriptor::setSavedPresetsURL(std::filesystem::path("/presets"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uid);
        auto descriptor = PXNodeDescriptor::descriptorFromUID(c.uid);
        ASSERT_TRUE(descriptor);
        EXPECT_EQ(descriptor->name(), c.name);
        EXPECT_EQ(descriptor->vendor(), "Vel Mora");
        EXPECT_TRUE(descriptor->isBuiltin());
        EXPECT_TRUE(descriptor->valid());
        EXPECT_FALSE(descriptor->overview().empty());
        EXPECT_EQ(descriptor->presetExtension(), "vlpreset");
        // The presets folder is the saved root plus the kind's display name, so renaming a kind
        // also moves the place its presets are looked for.
        EXPECT_EQ(descriptor->userPresetsURL(), std::filesystem::path("/presets") / c.name);
        auto node = descriptor->createNode();
        ASSERT_TRUE(node.ok()) << node.error().message;
        EXPECT_EQ((*node)->className(), c.modelClass);
        EXPECT_EQ((*node)->graphNode()->className(), c.graphClass);
        // The node refers to the same descriptor object the lookup gave, not to an equal copy.
        EXPECT_EQ((*node)->descriptor(), descriptor);
        auto again = PXNode::initWithArchive((*node)->archive());
        ASSERT_TRUE(again.ok()) << again.error().message;
        // The restored graph node keeps its uid, so an archive names the same node in the graph
        // and not merely one of the same kind.
        EXPECT_EQ((*again)->graphNode()->uid(), (*node)->graphNode()->uid());
    }
}

TEST_F(NodesTest, LookupsAnswerTheSameDescriptorAndNothingForOtherUIDs)
{
    auto first = PXNodeDescriptor::descriptorFromUID("com.velmora.Volume");
    // Rebuilding the list must not replace the built-in descriptors, because nodes and hosts may
    // still hold and compare the old pointers.
    PXNodeDescriptor::_availableNodesDidChange();
    auto again = PXNodeDescriptor::descriptorFromUID("com.velmora.Volume");
    EXPECT_EQ(first, again);
    EXPECT_TRUE(first->isEqual(*again));
    EXPECT_FALSE(first->isEqual(*PXNodeDescriptor::descriptorFromUID("com.velmora.Equalizer10")));
    EXPECT_EQ(first->hash(), again->hash());
    // Lookups are exact, including case: "com.velmora.volume" finds nothing although
    // "com.velmora.Volume" exists. Unknown uids answer null and make no placeholder.
    for (const char* uid : {"", "com.velmora.volume", "com.velmora.HeadphoneEQ", "not.a-unit"}) {
        SCOPED_TRACE(uid);
        EXPECT_FALSE(PXNodeDescriptor::descriptorFromUID(uid));
    }
    // The folder is looked up at the time of the call, so clearing it also affects a descriptor
    // obtained earlier.
    PXVLNodeDescriptor::setSavedPresetsURL(std::nullopt);
    EXPECT_FALSE(first->userPresetsURL());
}

TEST_F(NodesTest, AReplacementLoaderMovesAKindFromTheDenyListIntoTheOffer)
{
    const size_t standard = PXNodeDescriptor::availableNodes().size();
    // Counting the standard kinds has already loaded the catalogue; without this reset the
    // replacement below would come too late to be asked.
    plexon_testing::resetDescriptorCatalogue();
    PXDescriptorLoader::setLoadJavaScriptInfoReplacement([](const PXDescriptorLoader& loader) {
        // Starts from the original infos and changes one entry. The nested dictionaries are taken
        // out as copies, so each changed level has to be set back into the one above it, or the
        // change is lost.
        Dictionary infos = *loader.originalLoadJavaScriptInfo().dictionary();
        Dictionary lists = *infos.find("PXVLDescriptors")->dictionary();
        Dictionary allow = *lists.find("allowList")->dictionary();
        allow.remove(Value("com.velmora.Compressor"));
        lists.set("allowList", allow);
        // An entry maps a uid to the name of its info, here "SimpleCompressor". That info itself
        // stays in place; being on the deny list is what keeps the kind out.
        lists.set("denyList", Dictionary{{"com.velmora.Compressor", "SimpleCompressor"}});
        infos.set("PXVLDescriptors", lists);
        return Value(infos);
    });
    EXPECT_EQ(PXNodeDescriptor::availableNodes().size(), standard - 1);
    EXPECT_FALSE(PXNodeDescriptor::descriptorFromUID("com.velmora.Compressor"));

    plexon_testing::resetDescriptorCatalogue();
    // This loader also begins with the original infos, not with the result of the first
    // replacement. The uid is a key, so setting it again makes no second entry and the count
    // returns to the standard one.
    PXDescriptorLoader::setLoadJavaScriptInfoReplacement([](const PXDescriptorLoader& loader) {
        Dictionary infos = *loader.originalLoadJavaScriptInfo().dictionary();
        Dictionary lists = *infos.find("PXVLDescriptors")->dictionary();
        Dictionary allow = *lists.find("allowList")->dictionary();
        allow.set("com.velmora.Compressor", "SimpleCompressor");
        lists.set("allowList", allow);
        lists.set("denyList", Dictionary{});
        infos.set("PXVLDescriptors", lists);
        return Value(infos);
    });
    EXPECT_EQ(PXNodeDescriptor::availableNodes().size(), standard);
    EXPECT_TRUE(PXNodeDescriptor::descriptorFromUID("com.velmora.Compressor"));
}

TEST_F(NodesTest, DamagedKindInfosAreLeftOutOrRefusedWithAnError)
{
    PXDescriptorLoader::setLoadJavaScriptInfoReplacement([](const PXDescriptorLoader& loader) {
        Dictionary infos = *loader.originalLoadJavaScriptInfo().dictionary();
        infos.set("PXVLDescriptors",
            Dictionary{{"allowList",
                Dictionary{{"a.missing", "NoSuchInfo"}, {"a.nameless", "Nameless"}, {"a.foreign", "Foreign"}, {"a.crossed", "Crossed"},
                    {"com.velmora.Volume", "Volume"}}}});
        infos.set("Nameless", Dictionary{{"pxNodeUID", "a.nameless"}, {"wlNodeClass", "WLVolumeNode"}, {"pxNodeClass", "PXVolumeNode"}});
        infos.set("Foreign", Dictionary{{"pxNodeUID", "a.foreign"}, {"pxNodeName", "Foreign"}, {"wlNodeClass", "NSTask"}, {"pxNodeClass", "PXNode"}});
        // Both classes exist but do not belong together, a volume graph node under a ten-band
        // model, which is a different error from the unknown class above.
        infos.set("Crossed",
            Dictionary{{"pxNodeUID", "a.crossed"}, {"pxNodeName", "Crossed"}, {"wlNodeClass", "WLVolumeNode"}, {"pxNodeClass", "PX10BandEqualizerNode"}});
        return Value(infos);
    });
    EXPECT_EQ(PXNodeDescriptor::availableNodes().size(), 3u);
    EXPECT_FALSE(PXNodeDescriptor::descriptorFromUID("a.nameless"));
    struct Case {
        const char* uid;
        PXNodeError error;
    };
    // Wrong classes are found out when a node is made, not when the list is built: the descriptor
    // is there, and createNode returns the error instead of a node.
    for (const Case c : {Case{"a.foreign", PXNodeError::UnknownClass}, Case{"a.crossed", PXNodeError::MismatchedClasses}}) {
        SCOPED_TRACE(c.uid);
        auto descriptor = PXNodeDescriptor::descriptorFromUID(c.uid);
        ASSERT_TRUE(descriptor);
        auto node = descriptor->createNode();
        ASSERT_FALSE(node.ok());
        EXPECT_EQ(node.error().code, static_cast<int64_t>(c.error));
    }
}

TEST_F(NodesTest, AChangeOfTheInstalledUnitsRebuildsTheListAndTellsTheHost)
{
    const auto before = PXNodeDescriptor::availableNodes();
    // The catalogue's first (empty) list has come and gone.
    settleUnitCatalogue();
    int heard = 0;
    auto observer = platform::observation::NotificationCenter::defaultCenter().addObserver(
        PXNodeAvailableNodesDidChangeNotification, nullptr, nullptr, [&](const auto&) { ++heard; });
    PXNodeDescriptor::_availableNodesDidChange();
    // Lets the work queued by the change run before counting; exactly one notification is expected
    // for one change.
    world.runUntilIdle();
    EXPECT_EQ(heard, 1);
    // The built-in kinds are the same objects as before.
    EXPECT_EQ(PXNodeDescriptor::availableNodes(), before);
    // The observer's block refers to the local counter, so it must be gone before this function
    // returns.
    platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
}

// The framework's resources without their "descriptors" folder are damaged:
// the first load tells the user so and the application ends.
TEST_F(NodesTest, AMissingDescriptorFolderEndsInTheResourceAlert)
{
    struct Stopped { };
    const auto empty = std::filesystem::temp_directory_path() / ("no-descriptors-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    plexon_testing::setFrameworkResourceURL(empty);
    auto& application = platform::appkit::Application::shared();
    application.reset();
    // The hook throws so that control leaves the load at the point where the application would
    // end; the test catches it and goes on to look at the alert.
    application.setTerminateHook([] { throw Stopped(); });
    EXPECT_THROW(PXNodeDescriptor::availableNodes(), Stopped);
    ASSERT_EQ(application.alerts().size(), 1u);
    EXPECT_EQ(application.alerts()[0].messageText, "Resource Loading Error");
    // The application and the resource folder are shared by the whole process, so both are put
    // back before the empty folder is deleted.
    application.reset();
    plexon_testing::setFrameworkResourceURL(std::nullopt);
    std::filesystem::remove_all(empty);
}
