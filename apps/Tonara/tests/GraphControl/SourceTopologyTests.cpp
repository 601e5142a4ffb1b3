// SourceTopologyTests: the channels, rates, target devices, capture modes and workgroup devices of a source's
// graphs.
#include <algorithm>

#include "GraphSourceTesting.h"
#include "HDXDevice+TNAudioHardwareProperties.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXProcessReferenceWith.h"
#include "TNAudioProcessManager.h"
#include "TNChannelMappings.h"
#include "TNGraphIdentifiers.h"
#include "TNModelSourceTopology.h"
#include "WLIONodes.h"

namespace {

using graphsourcetesting::GraphSourceTest;

// The tests check how a source's redirect, the device its graph runs on and a few global switches
// together decide what is captured and where it is heard. The fixture adds two helpers to the
// shared source tests: one sets the device a source falls back to, the other publishes a single
// output group with a chosen local route. Most tests walk a table, build a source per row and ask
// one function for its answer. Sound effects, the output source, the group list and the audio
// managers are reached through shared objects, so a test that changes them puts them back or sets
// them anew before the next row.
class SourceTopology : public GraphSourceTest {
protected:
    // The source plays to `defaultUID` unless redirected; a selection of "No Redirect" when none.
    void setDefault(TNModelSource& source, const char* defaultUID)
    {
        // The device is looked up once and captured by value, so the selection's callback holds
        // its own reference and keeps returning the same device after this method ends.
        std::shared_ptr<HDXDevice> fallback = defaultUID ? device(defaultUID) : noRedirectDevice();
        source.setDeviceSelection(DeviceSelectionController::create(
            DeviceList::applications(), false, [fallback] { return fallback; }));
    }
    void groupWithRoute(const char* uid, TNOutputGroupLocalRoute route)
    {
        // The route is set before the group is published, and setGroups is given this group alone,
        // so a test has one listed group at a time.
        auto group = TNOutputGroup::make(device(uid));
        TNOutputGroupRoute value;
        value.localRoute = route;
        group->setRoute(value);
        TNOutputGroupList::shared()->setGroups({group});
    }
};

// A source that follows its default gets the smaller of the target's and the graph device's
// channel counts; a specific redirect uses the selected device's count, whatever the graph device
// has. Either result is then rounded up to an even number. A 6-channel default on a 5-channel
// device gives 5, then 6, while a selected 7-channel device gives 8 even on the 2-channel Duo.
TEST_F(SourceTopology, TheChannelCountFollowsTheTargetsLayoutAndIsEven)
{
    struct Row {
        const char* label;
        const char* defaultDevice; // None: "No Redirect".
        const char* selected; // None: the default.
        const char* graphDevice;
        uint32_t expected;
    };
    const Row rows[] = {
        {"follows the default: a 6-channel target on a 2-channel device", "Surround", nullptr, "Duo", 2},
        {"follows the default: a 6-channel target on a 5-channel device, rounded up", "Surround", nullptr,
            "Five", 6},
        {"follows the default: a 1-channel target", "Mono", nullptr, "Surround", 2},
        {"not redirected, on a 6-channel device", nullptr, nullptr, "Surround", 6},
        {"not redirected, on a 5-channel device", nullptr, nullptr, "Five", 6},
        {"a specific device of 1 channel", nullptr, "Mono", "Surround", 2},
        {"a specific device of 7 channels", nullptr, "Seven", "Duo", 8},
        {"a specific device of 5 channels", nullptr, "Five", "Duo", 6},
        {"a specific device of 2 channels", nullptr, "Duo", "Surround", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application("com.example.channels");
        // Without a selection the source keeps the fallback set here, so the first rows test
        // following the default and not a redirect.
        setDefault(*source, row.defaultDevice);
        if (row.selected)
            select(*source, row.selected);
        EXPECT_EQ(graphChannelCountFor(*source, device(row.graphDevice)), row.expected);
    }
}

TEST_F(SourceTopology, TheRateIsTheDevicesWithinTheGraphsRange)
{
    struct Row {
        const char* device;
        double expected;
    };
    const Row rows[]
        = {{"Mono", 44100.0}, {"BuiltInSpeakerDevice", 48000.0}, {"Duo", 96000.0}, {"Surround", 192000.0}};
    // One source serves the whole table, so the device passed in is the only thing that can change
    // the rate.
    auto source = application("com.example.rates");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device);
        EXPECT_EQ(graphSampleRateFor(*source, device(row.device)), row.expected);
    }
}

// The list is built in order of precedence: a redirect wins on any device, then a mix-down capture
// yields the outputs the source plays on, and otherwise the device stands for itself.
TEST_F(SourceTopology, TargetsAreTheRedirectOrWhereAMixDownCaptureIsHeard)
{
    auto source = application("com.example.targets");
    using List = std::vector<std::shared_ptr<HDXDevice>>;
    EXPECT_EQ(targetDevices(*source, device("Duo")), List {device("Duo")})
        << "not redirected: the device itself";
    select(*source, "Five");
    EXPECT_EQ(targetDevices(*source, device("Duo")), List {device("Five")}) << "redirected";
    EXPECT_EQ(targetDevices(*source, device("HDXStereoMixdownDevice")), List {device("Five")})
        << "redirected from the mix-down too";

    auto mixed = application("com.example.mixed");
    SourceOptionsRegistry::setFallbackCaptureMode(true, mixed->uid());
    // The devices are named out of order and include the mix-down itself. The expected list shows
    // that the result is sorted by UID and that the mix-down does not count as a place where the
    // source is heard.
    playOn(*mixed, {"Seven", "Duo", "HDXStereoMixdownDevice"});
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // two macro arguments.
    EXPECT_EQ(
        targetDevices(*mixed, device("HDXStereoMixdownDevice")), (List {device("Duo"), device("Seven")}))
        << "the outputs it is heard on, by UID";
    // The primary target is the first of the sorted list, so it is the Duo although the Seven was
    // named first in playOn.
    EXPECT_EQ(primaryTargetDevice(*mixed, device("HDXStereoMixdownDevice")), device("Duo"));

    auto silent = application("com.example.silent");
    SourceOptionsRegistry::setFallbackCaptureMode(true, silent->uid());
    EXPECT_EQ(targetDevices(*silent, device("HDXStereoMixdownDevice")), List {device("BuiltInSpeakerDevice")})
        << "silent: the system output";
    EXPECT_EQ(targetDevices(*application("com.example.plain"), device("HDXStereoMixdownDevice")), List {})
        << "a source without a mix-down capture is heard nowhere through it";
    // With an empty target list there is no first entry to take, so a caller gets back the device
    // it passed in.
    EXPECT_EQ(primaryTargetDevice(*application("com.example.plain"), device("HDXStereoMixdownDevice")),
        device("HDXStereoMixdownDevice"))
        << "then the redirect device stands in";
}

// The application plays on both members of the aggregate. Without the rule tested here the result
// would be the two devices, Duo and Five; with the aggregate as system output they become the one
// device Pair.
TEST_F(SourceTopology, TheMixDownCaptureOfAnApplicationOnAnAggregateSystemOutputTargetsTheAggregate)
{
    setSystemOutput("Pair");
    auto mixed = application("com.example.mixed-aggregate");
    SourceOptionsRegistry::setFallbackCaptureMode(true, mixed->uid());
    playOn(*mixed, {"Duo", "Five"});
    setActiveSubdevices(device("Pair"), {device("Duo")->deviceID(), device("Five")->deviceID()});
    // The change of subdevices has to be worked off before it can be read back; the assertion
    // below makes sure both members are active, or the check after it would test nothing.
    devices.world.runUntilIdle();
    ASSERT_EQ(activeSubdevices(device("Pair")).size(), 2u);
    EXPECT_EQ(targetDevices(*mixed, device("HDXStereoMixdownDevice")),
        std::vector<std::shared_ptr<HDXDevice>> {device("Pair")});
}

// The rows show which condition outweighs which. A network route or a directly routed group is
// captured even for an excluded source, while a group reached through its virtual device, or one
// that is not listed, counts like an ordinary output. For a source that is not excluded, a device
// left out of taps or a web application's identifier is enough to leave the audio alone.
TEST_F(SourceTopology, WhenTheSourcesAudioIsLeftUntouched)
{
    struct Row {
        const char* label;
        const char* bundleID;
        bool excluded;
        const char* deviceUID;
        std::optional<TNOutputGroupLocalRoute> groupRoute; // The group of "TNOutputGroup::Living", if listed.
        bool ignoredDevice;
        bool screenCapture;
        bool expected;
    };
    // Screen capture matters on the system output alone: the last two rows differ in that flag and
    // flip from false to true, while the same flag on the Duo, a group or a network route changes
    // nothing.
    const Row rows[] = {
        {"excluded, on an ordinary output", "com.example.a", true, "Duo", std::nullopt, false, false, true},
        {"excluded, on a network route", "com.example.a", true, "com.velmora.Relaydock::Kitchen",
            std::nullopt, false, false, false},
        {"excluded, on a group routed directly", "com.example.a", true, "TNOutputGroup::Living",
            TNOutputGroupLocalRoute::direct, false, false, false},
        {"excluded, on a group through its device", "com.example.a", true, "TNOutputGroup::Living",
            TNOutputGroupLocalRoute::virtualDevice, false, false, true},
        {"excluded, on a group no group has", "com.example.a", true, "TNOutputGroup::Living", std::nullopt,
            false, false, true},
        {"a device left out of taps", "com.example.a", false, "Duo", std::nullopt, true, false, true},
        {"a web application", "com.google.Chrome.app.mail", false, "Duo", std::nullopt, false, false, true},
        {"on a network route", "com.example.a", false, "com.velmora.Relaydock::Kitchen", std::nullopt, false,
            true, false},
        {"on a group", "com.example.a", false, "TNOutputGroup::Living", std::nullopt, false, true, false},
        {"on another output than the system's", "com.example.a", false, "Duo", std::nullopt, false, true,
            false},
        {"on the system output", "com.example.a", false, "BuiltInSpeakerDevice", std::nullopt, false, false,
            false},
        {"on the system output while the screen is captured", "com.example.a", false, "BuiltInSpeakerDevice",
            std::nullopt, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application(row.bundleID);
        source->setIsExcluded(row.excluded);
        // The list is emptied first, so a row without a group route really tests an unlisted group
        // and not the one an earlier row published.
        TNOutputGroupList::shared()->setGroups({});
        if (row.groupRoute)
            groupWithRoute("TNOutputGroup::Living", *row.groupRoute);
        std::shared_ptr<HDXDevice> target = device(row.deviceUID);
        // The device is dereferenced on the next line, so an unknown UID has to stop the test
        // here.
        ASSERT_TRUE(target);
        setIsIgnored(*target, row.ignoredDevice);
        TNAudioProcessManager::shared()->setHasActiveScreenCapture(row.screenCapture);
        EXPECT_EQ(leavesAudioUntouched(*source, target), row.expected);
        // Both flags live outside the row's source. Left set, the ignored Duo would make the next
        // row on the Duo pass or fail for the wrong reason.
        setIsIgnored(*target, false);
        TNAudioProcessManager::shared()->setHasActiveScreenCapture(false);
    }
}

TEST_F(SourceTopology, TheMixDownAndTheSoundEffectsAreLeftUntouchedOnlyWhenNothingAsksForTheirAudio)
{
    auto mixed = application("com.example.mixed-untouched");
    SourceOptionsRegistry::setFallbackCaptureMode(true, mixed->uid());
    playOn(*mixed, {"Duo"});
    // The answer follows from the targets: playing on the Duo gives the mix-down capture a place
    // to be heard, so the audio is needed. The source in the next check has no such target.
    EXPECT_FALSE(leavesAudioUntouched(*mixed, device("HDXStereoMixdownDevice"))) << "heard on the Duo";
    EXPECT_TRUE(leavesAudioUntouched(*application("com.example.unmixed"), device("HDXStereoMixdownDevice")))
        << "heard nowhere through the mix-down";

    const std::shared_ptr<TNModelSource>& effects = TNModelSource::soundEffects();
    // The sound effects source is shared, so its mute state is set outright before the first check
    // and not assumed.
    effects->volumeController()->setMuted(false);
    EXPECT_TRUE(leavesAudioUntouched(*effects, device("Duo"))) << "sound effects at unity, not muted";
    effects->volumeController()->setMuted(true);
    EXPECT_FALSE(leavesAudioUntouched(*effects, device("Duo"))) << "muted: the source must be captured";
    effects->volumeController()->setMuted(false);
    // The source is unmuted again, as in the first check, so the network route alone turns the
    // answer to false.
    EXPECT_FALSE(leavesAudioUntouched(*effects, device("com.velmora.Relaydock::Kitchen")));
}

// An on-demand capture waits until the device is in use. The table shows that playing on the Duo,
// or being the system output or the mix-down device, ends the wait. Enforcement overrides the
// system output's exemption, as the second and last rows show, but not the one for dictation.
TEST_F(SourceTopology, WhenACaptureWaitsForItsDevice)
{
    struct Row {
        const char* label;
        const char* bundleID;
        const char* deviceUID;
        std::vector<std::string> playedOn;
        bool enforce;
        bool expected;
    };
    const Row rows[] = {
        {"an application on another output", "com.example.a", "Duo", {}, false, true},
        {"an application on the system output", "com.example.a", "BuiltInSpeakerDevice", {}, false, false},
        {"an application on the mix-down device", "com.example.a", "HDXStereoMixdownDevice", {}, false,
            false},
        {"an application that has played there", "com.example.a", "Duo", {"Duo"}, false, false},
        {"dictation", "com.apple.inputmethod.ironwood", "Duo", {}, true, false},
        {"on-demand taps enforced, its tap silent", "com.example.a", "BuiltInSpeakerDevice", {}, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // The switch belongs to the shared audio object, so it is set for each row and taken back
        // at the end of the loop body.
        TNAudio::shared()->setEnforceOnDemandTaps(row.enforce);
        auto source = application(row.bundleID);
        if (!row.playedOn.empty())
            playOn(*source, row.playedOn);
        EXPECT_EQ(onDemandFor(*source, device(row.deviceUID)), row.expected);
        TNAudio::shared()->setEnforceOnDemandTaps(false);
    }
    EXPECT_FALSE(onDemandFor(*TNModelSource::soundEffects(), device("Duo"))) << "sound effects never";
    // An output source on another device waits without any enforcement; the system output needs
    // the switch, which is why it is turned on before the next check.
    EXPECT_TRUE(onDemandFor(*TNModelSource::output(), device("Duo")));
    TNAudio::shared()->setEnforceOnDemandTaps(true);
    EXPECT_TRUE(onDemandFor(*TNModelSource::output(), device("BuiltInSpeakerDevice")))
        << "enforced for device sources";
    TNAudio::shared()->setEnforceOnDemandTaps(false);
}

// The redirect decides the workgroup only when the selected device can carry it: Five and the
// group take over, while an aggregate or a network route leaves the graph's own device in charge.
// Dictation stays with the graph's device as well, even though its selection is an ordinary
// output.
TEST_F(SourceTopology, TheWorkgroupFollowsTheDeviceThatPlays)
{
    struct Row {
        const char* label;
        const char* bundleID;
        const char* selected; // None: no redirect.
        const char* graphDevice;
        const char* expected;
    };
    const Row rows[] = {
        {"not redirected", "com.example.a", nullptr, "Duo", "Duo"},
        {"redirected to a draftable output", "com.example.a", "Five", "Duo", "Five"},
        {"redirected to an aggregate", "com.example.a", "Pair", "Duo", "Duo"},
        {"redirected to a network route", "com.example.a", "com.velmora.Relaydock::Kitchen", "Duo", "Duo"},
        {"redirected to a group", "com.example.a", "TNOutputGroup::Living", "Duo", "TNOutputGroup::Living"},
        {"redirected to the device itself", "com.example.a", "Duo", "Duo", "Duo"},
        {"dictation through the proxy player", "com.apple.inputmethod.ironwood", "BuiltInSpeakerDevice",
            "Duo", "Duo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application(row.bundleID);
        if (row.selected)
            select(*source, row.selected);
        EXPECT_EQ(workgroupDeviceFor(*source, device(row.graphDevice)), device(row.expected));
    }
    select(*TNModelSource::output(), "Five");
    EXPECT_EQ(workgroupDeviceFor(*TNModelSource::output(), device("Duo")), device("Duo"))
        << "device sources: the device";
    // The output source is shared, so the redirect to Five must not stay behind for other tests.
    TNModelSource::output()->deviceSelection()->setSelectedDevices({nullptr});
}

TEST_F(SourceTopology, AHolderNodeCapturesTheSourcesProcessesMutedAndOnDemand)
{
    auto source = application("com.example.holder");
    // The source plays on the Duo while the holder is asked for the Five, a device it has not
    // played on, so the capture is expected to be on demand.
    playOn(*source, {"Duo"});
    std::shared_ptr<WLSourceNode> node = holderSourceNodeWithDevice(*source, device("Five"), 2);
    ASSERT_TRUE(node);
    // The identifier is worked out separately from the source, the device and the role, and must
    // match both the node and the capture inside it.
    const std::string uid = nodeIDWithDevice(*source, *device("Five"), "holderSource", "");
    EXPECT_EQ(node->uid(), uid);
    const HDXSource& captured = node->source();
    EXPECT_EQ(captured.uid(), uid);
    EXPECT_FALSE(captured.isExclusive());
    EXPECT_EQ(captured.mutingMode(), HDXMutingModeAlways);
    EXPECT_TRUE(captured.deviceReference().isOnDemand());
    EXPECT_EQ(captured.deviceReference().deviceUID(), device("Five")->deviceUID());
    // The source's references are turned to text and sorted because the capture is compared with
    // them as a sorted list; the order in which the source names them does not matter.
    std::vector<std::string> expected;
    for (const auto& reference : source->captureReferences())
        expected.push_back(reference.string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(captured.processReferences(), expected);
    // Two empty lists would compare equal, so this makes sure that there was a process to capture.
    ASSERT_FALSE(expected.empty());
    // The node keeps the five channels of its device although the graph was asked for two; the
    // channel mappings bridge the difference.
    EXPECT_EQ(node->channelCount(), 5u) << "the device's own channels";
    const std::vector<HDXChannelMappingPtr> mappings = sourceChannelMappings(2, *device("Five"));
    // The mappings are held by pointer, and two separately built lists have different pointers.
    // Comparing sorted signatures tests their content and ignores their order.
    auto signatures = [](const std::vector<HDXChannelMappingPtr>& list) {
        std::vector<std::string> texts;
        for (const auto& mapping : list)
            texts.push_back(mapping->signature());
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    EXPECT_EQ(signatures(captured.channelMappings()), signatures(mappings))
        << "five channels folded into the graph's two";
    EXPECT_FALSE(mappings.empty());
}

TEST_F(SourceTopology, OnlyApplicationsAndTheSoundEffectsGetAHolderNode)
{
    const std::shared_ptr<TNModelSource>& effects = TNModelSource::soundEffects();
    effects->volumeController()->setMuted(true); // Muted sound effects are not left untouched.
    std::shared_ptr<WLSourceNode> node = holderSourceNodeWithDevice(*effects, device("Duo"), 2);
    ASSERT_TRUE(node);
    // front() on an empty list is undefined, so the size is asserted before the one reference is
    // read.
    ASSERT_EQ(node->source().processReferences().size(), 1u);
    EXPECT_EQ(node->source().processReferences().front(),
        HDXProcessReferenceWith(std::nullopt, "systemsoundserverd", true).string());
    // Unmuting makes leavesAudioUntouched true for the Duo again, so the same call that gave a
    // node above now gives null. This also restores the shared source.
    effects->volumeController()->setMuted(false);
    EXPECT_FALSE(holderSourceNodeWithDevice(*effects, device("Duo"), 2)) << "left untouched";

    EXPECT_FALSE(holderSourceNodeWithDevice(*TNModelSource::output(), device("Duo"), 2)) << "a device source";
    auto excluded = application("com.example.excluded-holder");
    // The same rule as for the unmuted sound effects, reached through exclusion: audio that is
    // left untouched needs no capture, so no node is made.
    excluded->setIsExcluded(true);
    EXPECT_FALSE(holderSourceNodeWithDevice(*excluded, device("Duo"), 2))
        << "an excluded application's audio is left untouched";
}

} // namespace
