// TNAudioTapConfigTests: the three factories' fields, redirection, equality, the compatible-update test and the stereo mix-down lists.
#include "TNAudioTapConfig.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "CPKAudioSourceMenu.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXProcessReferenceWith.h"
#include "HDXSource.h"
#include "HDXTapConfig.h"
#include "MWApplicationReference+TNAudio.h"
#include "TNAudioKnownBundleIDs.h"
#include "TNAudioLatencyMode.h"
#include "TNAudioPolicy.h"

#include "TNAudio/tests/Processes/ProcessManagerTestWorld.h"

namespace {

using platform::system::OperatingSystemVersion;

// Builds TNAudioTapConfig values through their three factories and constructor, against a
// simulated set of devices, and checks the fields each ends up with. TapConfigWorld supplies that
// set and one activity tracker for a test's configs to share. Later tests copy a config, change
// one field and ask how the result relates to the original: equal, fit for an update in place, or
// neither. Whether a config redirects is settled at construction and outlives later changes to its
// fields.
constexpr const char* kZoomDeviceUID = "zoom.us.zoomaudiodevice.001";

std::shared_ptr<MWApplicationReference> application(std::optional<std::string> bundleID, std::optional<std::string> customName = {})
{
    // No file is given, so what the factories conclude about the application rests on its bundle
    // identifier and custom name.
    return MWApplicationReference::initWithFileRef(nullptr, std::move(bundleID), std::move(customName));
}

std::vector<std::string> texts(const std::vector<HDXProcessReference>& references)
{
    std::vector<std::string> result;
    for (const auto& reference : references)
        result.push_back(reference.string());
    return result;
}

HDXProcessReference hierarchical(std::optional<std::string> bundleID, std::optional<std::string> name = {})
{
    return HDXProcessReferenceWith(bundleID, name, true);
}

// The process model's world (speakers, a microphone) with a Zoom output beside them.
class TapConfigWorld : public ProcessManagerTestWorld {
public:
    TapConfigWorld()
    {
        addOutputDevice(kZoomDeviceUID);
        // Lets the simulated system deliver the new device before a test looks it up through
        // zoom().
        world.runUntilIdle();
    }
    std::shared_ptr<HDXDevice> zoom() const
    {
        const std::string uid = kZoomDeviceUID;
        return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, false);
    }
    // The tracker takes part in equality, so configs that are to compare equal must be made with
    // the same one.
    std::shared_ptr<TNAudioTapActivityTracker> tracker = TNAudioTapActivityTracker::create(60);
};

} // namespace

TEST(TNAudioTapConfig, DefaultOutputCapturesAllButTheListedProcessesInTheirFourGroups)
{
    TapConfigWorld world;
    const auto player = application("com.example.player");
    const auto chat = application("com.example.chat");
    const auto config = TNAudioTapConfig::defaultOutputConfig(world.tracker, {chat}, {player});

    // The process list is compared in order, so the expectation is put together in the order the
    // factory must use: chat, player, the never-captured ones, four fixed entries, VoiceOver.
    std::vector<HDXProcessReference> expected = hdxReferences(*chat);
    for (const auto& reference : hdxReferences(*player))
        expected.push_back(reference);
    std::vector<HDXProcessReference> never(TNAudioPolicy::neverCaptureRefs().begin(), TNAudioPolicy::neverCaptureRefs().end());
    // Sorted by text, so the result doesn't depend on the order in which neverCaptureRefs happens
    // to yield its entries.
    std::sort(never.begin(), never.end(), [](const auto& a, const auto& b) { return a.string() < b.string(); });
    expected.insert(expected.end(), never.begin(), never.end());
    for (const auto& reference : {hierarchical(std::nullopt, "systemsoundserverd"), hierarchical("com.apple.CoreSpeech"),
             hierarchical("com.apple.inputmethod.ironwood"), hierarchical("com.rode.RODEVirtualChannels")})
        expected.push_back(reference);
    const auto voiceOver = CPKAudioSourceMenu::sourceForSpecialApp(CPKSpecialAppVoiceOver);
    // The source is dereferenced next, so a null one has to end the test here.
    ASSERT_TRUE(voiceOver);
    for (const auto& reference : voiceOver->processReferences())
        expected.push_back(reference);
    EXPECT_EQ(texts(config.processes), texts(expected)) << "exclusions in bundle order, never-captured, fixed, VoiceOver";

    EXPECT_EQ(config.variety, HDXTapVarietySystem);
    // Exclusive turns the process list around: the tap takes everything but the processes named.
    EXPECT_TRUE(config.isExclusive);
    EXPECT_EQ(config.targetDevice, HDXDeviceSet{virtualDefaultOutput()});
    EXPECT_EQ(config.players, HDXDeviceSet{virtualDefaultOutput()});
    EXPECT_FALSE(config.isRedirecting()) << "made as an application source without players";
    // Below the 0 of an application config and above the -2 of the system effects, so the three
    // kinds have distinct priorities.
    EXPECT_EQ(config.priority, -1);
    EXPECT_TRUE(config.ducksForVO);
    EXPECT_EQ(config.leadout, 10.0);
    EXPECT_EQ(config.playerVolume, 1.0);
    EXPECT_TRUE(config.supportsOnDemand);
    EXPECT_FALSE(config.mutingMode);
    EXPECT_FALSE(config.frames);

    // Without exclusions the other three groups are all there is, and a second call lists them alike.
    const auto bare = TNAudioTapConfig::defaultOutputConfig(world.tracker, {}, {});
    const auto listed = texts(expected);
    const size_t excludedCount = hdxReferences(*chat).size() + hdxReferences(*player).size();
    // Dropping the references of chat and player from the front of the expected list must leave
    // precisely what a call without exclusions gives.
    EXPECT_EQ(texts(bare.processes), std::vector<std::string>(listed.begin() + long(excludedCount), listed.end()));
    // Equality covers the process list and its order, so this fails if the groups come out in a
    // different order on a second call.
    EXPECT_EQ(bare, TNAudioTapConfig::defaultOutputConfig(world.tracker, {}, {}));
}

TEST(TNAudioTapConfig, SystemEffectsCaptureTheSoundServerOnTheEffectsOutputAndMuteIt)
{
    TapConfigWorld world;
    const auto config = TNAudioTapConfig::systemEffectsConfig(world.tracker);
    EXPECT_EQ(config.variety, HDXTapVarietySystem);
    EXPECT_FALSE(config.isExclusive);
    // The same process, matched by name without a bundle identifier, is on the exclusion list of
    // the default output config, so the two taps don't both pick up its sounds.
    EXPECT_EQ(texts(config.processes), texts({hierarchical(std::nullopt, "systemsoundserverd")}));
    EXPECT_EQ(config.targetDevice, HDXDeviceSet{virtualEffectsDevice()});
    EXPECT_EQ(config.players, HDXDeviceSet{virtualEffectsDevice()});
    EXPECT_FALSE(config.ducksForVO);
    // Shorter than the 10 of the default output config.
    EXPECT_EQ(config.leadout, 2.0);
    EXPECT_EQ(config.mutingMode, std::optional<std::string>(HDXMutingModeAlways));
    EXPECT_FALSE(config.supportsOnDemand);
    EXPECT_EQ(config.priority, -2);
    EXPECT_FALSE(config.isRedirecting());
    EXPECT_FALSE(config.stereoMixDown);
    EXPECT_FALSE(config.frames);
}

TEST(TNAudioTapConfig, ApplicationConfigsFollowWhatTheApplicationIs)
{
    TapConfigWorld world;
    const auto speakers = world.speakers();
    struct Row {
        const char* name;
        std::shared_ptr<MWApplicationReference> application;
        std::string variety;
        std::optional<std::string> mutingMode;
        bool ducksForVO;
        double leadout;
        bool needsLocalPlayback;
        bool supportsOnDemand;
        bool excludesZoom;
        bool hasFrames;
    };
    // Plain applications duck for VoiceOver, have a leadout of 10 and work on demand; Zoom differs
    // just in leaving out its own output device. VoiceOver becomes a system tap, doesn't duck for
    // itself and has no leadout. Dictation and Siri are muted always, need local playback and
    // can't run on demand. A frame count goes to the two rows whose custom name is a special
    // application's; dictation has no custom name and gets none.
    const Row rows[] = {
        {"a plain application", application("com.example.player"), "application", {}, true, 10, false, true, false, false},
        {"Zoom", application("us.zoom.xos"), "application", {}, true, 10, false, true, true, false},
        {"VoiceOver", application("com.apple.VoiceOver", std::string(CPKSpecialAppVoiceOver)), "system", "always", false, 0, false,
            true, false, true},
        {"dictation", application("com.apple.inputmethod.ironwood"), "application", "always", true, 2, true, false, false, false},
        {"Siri, speech and special", application("com.apple.siri", std::string(CPKSpecialAppSiri)), "application", "always", true, 2,
            true, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto config = TNAudioTapConfig::applicationConfig(*row.application, world.tracker, {speakers});
        EXPECT_EQ(config.variety, row.variety);
        EXPECT_EQ(config.mutingMode, row.mutingMode);
        EXPECT_EQ(config.ducksForVO, row.ducksForVO);
        EXPECT_EQ(config.leadout, row.leadout);
        EXPECT_EQ(config.needsLocalPlayback, row.needsLocalPlayback);
        EXPECT_EQ(config.supportsOnDemand, row.supportsOnDemand);
        EXPECT_EQ(config.excludeDevices, row.excludesZoom ? HDXDeviceSet{world.zoom()} : HDXDeviceSet{});
        // Asks for the current maximum instead of naming a number, so the row doesn't depend on
        // the latency mode in force.
        EXPECT_EQ(config.frames, row.hasFrames ? std::optional(TNAudioLatencyModeMaxFrames()) : std::nullopt);
        EXPECT_TRUE(config.targetDevice.empty());
        EXPECT_FALSE(config.isExclusive);
        EXPECT_EQ(texts(config.processes), texts(hdxReferences(*row.application)));
        EXPECT_EQ(config.priority, 0);
        // The VoiceOver row is the telling one: its variety reads "system", which would rule
        // redirection out had it been given at construction, as the next test shows. Its
        // redirection must therefore be decided while it still counts as an application with
        // players.
        EXPECT_TRUE(config.isRedirecting()) << "kept from the players, whatever the variety became";
    }
}

TEST(TNAudioTapConfig, RedirectsOnlyAnApplicationWithRealPlayers)
{
    TapConfigWorld world;
    const auto speakers = world.speakers();
    struct Row { const char* name; std::string_view variety; HDXDeviceSet players; bool redirecting; };
    // Redirection needs the application variety, at least one player and no placeholder. In the
    // second row a real player stands beside the placeholder, and the placeholder still wins.
    const Row rows[] = {
        {"a real player", HDXTapVarietyApplication, {speakers}, true},
        {"the no-redirect placeholder among them", HDXTapVarietyApplication, {noRedirectDevice(), speakers}, false},
        {"no players", HDXTapVarietyApplication, {}, false},
        {"the system variety", HDXTapVarietySystem, {speakers}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TNAudioTapConfig config(std::string(row.variety), row.players, {}, false, world.tracker);
        EXPECT_EQ(config.isRedirecting(), row.redirecting);
        // Takes away both conditions after construction. A value worked out on each call would
        // turn the first row false.
        config.players.clear();
        config.variety = HDXTapVarietySystem;
        EXPECT_EQ(config.isRedirecting(), row.redirecting) << "fixed when made";
    }
}

TEST(TNAudioTapConfig, EqualityLeavesOutWhatARunningManagerMayKeep)
{
    TapConfigWorld world;
    const auto base = TNAudioTapConfig::applicationConfig(*application("com.example.player"), world.tracker, {world.speakers()});
    struct Row { const char* name; void (*change)(TNAudioTapConfig&); bool equal; };
    // Each change moves a field off the value the base has: leadout from 10 to 3, priority from 0
    // to 7, ducking from true to false. Those three may differ between equal configs; the other
    // fields tried here may not.
    const Row rows[] = {
        {"leadout", [](TNAudioTapConfig& c) { c.leadout = 3; }, true},
        {"priority", [](TNAudioTapConfig& c) { c.priority = 7; }, true},
        {"VoiceOver ducking", [](TNAudioTapConfig& c) { c.ducksForVO = false; }, true},
        {"player volume", [](TNAudioTapConfig& c) { c.playerVolume = 0.5; }, false},
        {"frames", [](TNAudioTapConfig& c) { c.frames = 256; }, false},
        {"muting mode", [](TNAudioTapConfig& c) { c.mutingMode = "always"; }, false},
        {"players", [](TNAudioTapConfig& c) { c.players.clear(); }, false},
        {"process order", [](TNAudioTapConfig& c) { c.processes.insert(c.processes.begin(), hierarchical("com.example.other")); }, false},
        {"tracker", [](TNAudioTapConfig& c) { c.tapActivity = TNAudioTapActivityTracker::create(60); }, false},
        {"stereo mix-down", [](TNAudioTapConfig& c) { c.stereoMixDown = true; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto changed = base;
        // Works on the copy, so the base stays as made for the following rows.
        row.change(changed);
        EXPECT_EQ(changed == base, row.equal);
    }
}

TEST(TNAudioTapConfig, CanTakeNewPlayersFramesProcessesAndTrackerButNothingElse)
{
    TapConfigWorld world;
    const auto speakers = world.speakers();
    const auto base = TNAudioTapConfig::applicationConfig(*application("com.example.player"), world.tracker, {speakers});
    // The same config but for local playback, so the rows that start from it show what that flag
    // alone changes.
    auto local = base;
    local.needsLocalPlayback = true;
    struct Row { const char* name; const TNAudioTapConfig* from; void (*change)(TNAudioTapConfig&); bool can; };
    // A config that needs local playback can't take new players, though it still takes new frames.
    // Read with the equality rows, a change falls into one of three kinds: leadout leaves configs
    // equal, frames make them unequal but allow an update, and muting mode or player volume rules
    // the update out.
    const Row rows[] = {
        {"players", &base, [](TNAudioTapConfig& c) { c.players.clear(); }, true},
        {"frames", &base, [](TNAudioTapConfig& c) { c.frames = 1024; }, true},
        {"processes", &base, [](TNAudioTapConfig& c) { c.processes.clear(); }, true},
        {"tracker", &base, [](TNAudioTapConfig& c) { c.tapActivity = TNAudioTapActivityTracker::create(60); }, true},
        {"players of two local players", &local, [](TNAudioTapConfig& c) { c.players.clear(); }, false},
        {"frames of two local players", &local, [](TNAudioTapConfig& c) { c.frames = 1024; }, true},
        {"muting mode", &base, [](TNAudioTapConfig& c) { c.mutingMode = "always"; }, false},
        {"variety", &base, [](TNAudioTapConfig& c) { c.variety = "system"; }, false},
        {"exclusivity", &base, [](TNAudioTapConfig& c) { c.isExclusive = true; }, false},
        {"player volume", &base, [](TNAudioTapConfig& c) { c.playerVolume = 0.5; }, false},
        {"on demand", &base, [](TNAudioTapConfig& c) { c.supportsOnDemand = false; }, false},
        {"local playback", &base, [](TNAudioTapConfig& c) { c.needsLocalPlayback = true; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto changed = *row.from;
        row.change(changed);
        // Asked of the existing config about the new one. The local playback row tests that
        // direction, from off to on.
        EXPECT_EQ(row.from->canUpdate(changed), row.can);
    }
}

TEST(TNAudioTapConfig, MixesDownToStereoByTheSystemVersion)
{
    struct Row { const char* name; OperatingSystemVersion version; bool facetime; bool controlCentre; size_t count; };
    // Seven identifiers apply to 26.0 and its patch releases, so 26.0.1 must be treated like 26.0.
    // From 26.1 on, Control Center is the one left, and 27.0 checks that this carries over to the
    // next major version.
    const Row rows[] = {
        {"15.5", {15, 5}, false, false, 0},
        {"26.0", {26, 0}, true, true, 7},
        {"26.0.1", {26, 0, 1}, true, true, 7},
        {"26.1", {26, 1}, false, true, 1},
        {"27.0", {27, 0}, false, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Takes the version as an argument, so every row runs whatever system the test is on.
        const auto ids = stereoMixDownBundleIDsFor(row.version);
        EXPECT_EQ(ids.contains("com.apple.FaceTime"), row.facetime);
        EXPECT_EQ(ids.contains("com.apple.controlcenter"), row.controlCentre);
        EXPECT_EQ(ids.size(), row.count);
    }
    TapConfigWorld world;
    // This list belongs to the system the test runs on and may be empty, as for 15.5.
    // Dereferencing begin() would then be undefined, so the check inside the if is skipped.
    const auto* mixedDown = stereoMixDownBundleIDs().empty() ? nullptr : &*stereoMixDownBundleIDs().begin();
    if (mixedDown) {
        EXPECT_TRUE(TNAudioTapConfig::applicationConfig(*application(*mixedDown), world.tracker, {}).stereoMixDown);
        EXPECT_TRUE(requiresStereoMixDown(*application(*mixedDown)));
    }
    // Without a bundle identifier there is nothing to look up in the list, so the answer is no on
    // any version.
    EXPECT_FALSE(TNAudioTapConfig::applicationConfig(*application(std::nullopt, "Game"), world.tracker, {}).stereoMixDown);
}
