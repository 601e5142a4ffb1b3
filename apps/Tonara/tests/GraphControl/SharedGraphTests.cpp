// SharedGraphTests: when an application gets a shared graph, which device hosts its effects and their units'
// format, and when the proxy player plays it.
#include <algorithm>
#include <atomic>
#include <thread>

#include "GraphSourceTesting.h"
#include "HDXDevice+TNAudioClassification.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "PXAudioUnitNode.h"
#include "TNModelSourceSharedGraphs.h"
#include "WLAudioUnitNode.h"

namespace {

using graphsourcetesting::GraphSourceTest;
using SharedGraph = GraphSourceTest;

TEST_F(SharedGraph, TheEffectHostFollowsWhereTheApplicationPlays)
{
    // Each row starts from the host stored by an earlier pass and states which one a refresh
    // should choose from the outputs now in use.
    struct Row {
        const char* label;
        std::vector<std::string> playsOn;
        const char* stored; // Host device from an earlier pass, or none.
        const char* expected; // Host device, or none for "the first active output".
    };
    // A stored host stays as long as the application still plays on it, even when the system
    // output is in use too: with Duo stored, Duo wins. With Five stored and no longer played on,
    // the choice falls to the system output, which is also the answer for a silent application.
    const Row rows[] = {
        {"one output", {"Duo"}, nullptr, "Duo"},
        {"two outputs, the stored one still among them", {"BuiltInSpeakerDevice", "Duo"}, "Duo", "Duo"},
        {"two outputs, the system output among them", {"BuiltInSpeakerDevice", "Duo"}, "Five",
            "BuiltInSpeakerDevice"},
        {"two outputs elsewhere", {"Duo", "Five"}, nullptr, nullptr},
        {"silent", {}, "Duo", "BuiltInSpeakerDevice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application("com.example.host");
        if (!row.playsOn.empty())
            playOn(*source, row.playsOn);
        source->setSharedEffectHostDevice(row.stored ? device(row.stored) : nullptr);
        // These rows are about graphs per device. An application with a shared graph would take
        // its host from elsewhere, and its stored host would be cleared.
        ASSERT_FALSE(needsSharedGraph(*source));
        // Without a named device the row expects whichever active output comes first, so the test
        // does not depend on how Duo and Five are ordered.
        std::shared_ptr<HDXDevice> expected
            = row.expected ? device(row.expected) : activeOutputCaptureDevices(*source).front();
        EXPECT_EQ(refreshSharedEffectHostDevice(*source), expected);
        EXPECT_EQ(source->sharedEffectHostDevice(), expected) << "and kept";
        EXPECT_EQ(effectFormatHostingDevice(*source), expected);
    }
}

TEST_F(SharedGraph, ASilentApplicationThatCannotBeCapturedOnTheSystemOutputKeepsNoHost)
{
    auto source = application("com.example.elsewhere");
    source->capturedOn = std::set<std::string> {"Duo"};
    source->setSharedEffectHostDevice(device("Duo"));
    // The application is silent and its stored host, Duo, is not kept although it can be captured
    // there. The caller still gets a usable device back, but nothing is stored, so a later read of
    // the host yields null.
    EXPECT_EQ(refreshSharedEffectHostDevice(*source), resolved(noRedirectDevice()))
        << "its default device, resolved";
    EXPECT_EQ(source->sharedEffectHostDevice(), nullptr);
    EXPECT_EQ(preferredEffectHostingDevice(*source), resolved(noRedirectDevice()));
}

TEST_F(SharedGraph, TheHostIsReadWhileAnotherThreadRefreshesIt)
{
    // Graph control's queue refreshes the host while the main thread builds descriptions that read it.
    auto source = application("com.example.threads");
    // Duo is the only output played on, so each refresh has one possible result. The refresher
    // stores Five and lets the refresh bring back Duo, which makes the value change twice in each
    // turn.
    playOn(*source, {"Duo"});
    const std::shared_ptr<HDXDevice> duo = device("Duo");
    const std::shared_ptr<HDXDevice> five = device("Five");
    std::atomic<bool> done {false};
    std::atomic<int> seen {0};
    std::thread refresher([&] {
        // A loaded machine can run all the refreshes before the reader's first turn: they go on until it has
        // read a hundred times between them.
        for (int i = 0; i < 2000 || seen.load() < 100; ++i) {
            source->setSharedEffectHostDevice(five);
            (void)refreshSharedEffectHostDevice(*source);
        }
        done.store(true);
    });
    while (!done.load()) {
        std::shared_ptr<HDXDevice> host = source->sharedEffectHostDevice();
        // Null is allowed because the reader may come first, before a host has been stored. Any
        // other pointer than these two devices would mean a torn or stale read.
        EXPECT_TRUE(host == duo || host == five || host == nullptr);
        ++seen;
    }
    refresher.join();
    // The last step of the final turn was a refresh, and join makes its result visible here, so
    // Five can no longer be stored.
    EXPECT_EQ(source->sharedEffectHostDevice(), duo);
}

TEST_F(SharedGraph, AnOpenEditorOnTwoOutputsGetsASharedGraph)
{
    struct Row {
        const char* label;
        bool editorOpen;
        std::vector<std::string> playsOn;
        const char* selected;
        bool mixDown;
        bool needsShared;
        bool playsOutput;
        const char* host;
    };
    // A shared graph takes an open editor, more than one active output and capture without the
    // mix-down; the last three rows each lack one of these. The graph plays the output itself only
    // when the redirect leads to a device other than the system output, as in the first row. Its
    // host is the redirect's device, or the system output when there is none.
    const Row rows[] = {
        {"open, two outputs, redirected to one device", true, {"BuiltInSpeakerDevice", "Duo"}, "Duo", false,
            true, true, "Duo"},
        {"open, two outputs, not redirected", true, {"BuiltInSpeakerDevice", "Duo"}, nullptr, false, true,
            false, "BuiltInSpeakerDevice"},
        {"open, redirected to the system output", true, {"BuiltInSpeakerDevice", "Duo"},
            "BuiltInSpeakerDevice", false, true, false, "BuiltInSpeakerDevice"},
        {"open, one output", true, {"Duo"}, "Duo", false, false, false, "Duo"},
        {"closed, two outputs", false, {"BuiltInSpeakerDevice", "Duo"}, "Duo", false, false, false, "Duo"},
        {"open, two outputs, captured through the mix-down", true, {"BuiltInSpeakerDevice", "Duo"}, "Duo",
            true, false, false, "Duo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto source = application("com.example.editor");
        auto effect = processingEffect(kEqualizer10NodeUID);
        source->setEffects({effect});
        // The popover on the effect's row stands for its editor, so this flag is what makes the
        // editor count as open.
        effect->rowFace().setPopoverPresented(row.editorOpen);
        playOn(*source, row.playsOn);
        if (row.selected)
            select(*source, row.selected);
        // The mode is kept by the source's identifier and not in the source. Each row uses the
        // same identifier, so the value is written for false as well as for true.
        SourceOptionsRegistry::setFallbackCaptureMode(row.mixDown, source->uid());
        EXPECT_EQ(needsSharedGraph(*source), row.needsShared);
        EXPECT_EQ(sharedGraphPlaysOutput(*source), row.playsOutput);
        EXPECT_EQ(sharedGraphHostDevice(*source), device(row.host));
        if (row.needsShared) {
            // Five is in none of the rows, so a result of Five would show that the old host had
            // been used. The refresh has to return the shared graph's host and clear the stored
            // one.
            source->setSharedEffectHostDevice(device("Five"));
            EXPECT_EQ(refreshSharedEffectHostDevice(*source), device(row.host)) << "the shared graph's host";
            EXPECT_EQ(source->sharedEffectHostDevice(), nullptr) << "no per-device graph hosts the effects";
            EXPECT_EQ(effectFormatHostingDevice(*source), device(row.host));
        }
    }
    EXPECT_FALSE(needsSharedGraph(*TNModelSource::output())) << "only applications";
}

TEST_F(SharedGraph, PlayingOnAPartOfTheAggregateSystemOutputCountsAsPlayingOnIt)
{
    setSystemOutput("Pair");
    auto source = application("com.example.aggregate");
    // Duo and Five count as parts of the aggregate Pair, which is the system output. All three
    // entries therefore fold into Pair, and the application has a single active output.
    playOn(*source, {"Duo", "Five", "Pair"});
    EXPECT_EQ(activeOutputCaptureDevices(*source), std::vector<std::shared_ptr<HDXDevice>> {device("Pair")})
        << "listed once";
    EXPECT_FALSE(hasMultipleActiveOutputDevices(*source));

    auto other = application("com.example.aggregate2");
    playOn(*other, {"Duo", "Surround"});
    // Duo turns into Pair while Surround stays itself, which leaves two outputs. Their order is
    // not part of the rule, so each is searched for.
    std::vector<std::shared_ptr<HDXDevice>> active = activeOutputCaptureDevices(*other);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_NE(std::find(active.begin(), active.end(), device("Pair")), active.end());
    EXPECT_NE(std::find(active.begin(), active.end(), device("Surround")), active.end());
    EXPECT_TRUE(hasMultipleActiveOutputDevices(*other));

    // Capture is now limited to Pair. Surround drops out although the application still plays on
    // it.
    other->capturedOn = std::set<std::string> {"Pair"};
    EXPECT_EQ(activeOutputCaptureDevices(*other), std::vector<std::shared_ptr<HDXDevice>> {device("Pair")})
        << "an output the source is not captured on is left out";
}

TEST_F(SharedGraph, SpeechServicesPlayThroughTheProxyPlayer)
{
    struct Row {
        const char* label;
        const char* bundleID;
        const char* systemOutput;
        const char* selected; // None: no redirect.
        bool needsProxy;
        const char* asked;
        const char* player; // The local playback device for `asked`, or none.
    };
    // Dictation needs the proxy unless it is redirected to a device that is not the speakers. Need
    // and player are separate answers: with no redirect and Duo as system output the proxy is
    // needed, yet no local device is found for Duo. Redirected to the speakers, a question about
    // Duo is answered with the speakers.
    const Row rows[] = {
        {"dictation, no redirect, on the speakers", "com.apple.inputmethod.ironwood", "BuiltInSpeakerDevice",
            nullptr, true, "BuiltInSpeakerDevice", "BuiltInSpeakerDevice"},
        {"dictation, no redirect, no speaker anywhere", "com.apple.inputmethod.ironwood", "Duo", nullptr,
            true, "Duo", nullptr},
        {"dictation redirected to another device", "com.apple.inputmethod.ironwood", "BuiltInSpeakerDevice",
            "Duo", false, "BuiltInSpeakerDevice", nullptr},
        {"dictation redirected to the speakers", "com.apple.inputmethod.ironwood", "Duo",
            "BuiltInSpeakerDevice", true, "Duo", "BuiltInSpeakerDevice"},
        {"dictation redirected to a system output that is the speakers", "com.apple.inputmethod.ironwood",
            "BuiltInSpeakerDevice", "BuiltInSpeakerDevice", true, "Duo", "BuiltInSpeakerDevice"},
        {"dictation redirected to a system output that is not", "com.apple.inputmethod.ironwood", "Duo",
            "Duo", false, "Duo", nullptr},
        {"an ordinary application", "com.example.player", "BuiltInSpeakerDevice", nullptr, false,
            "BuiltInSpeakerDevice", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Set before the source is made and asked, because the same redirect can give another
        // answer under another system output.
        setSystemOutput(row.systemOutput);
        auto source = application(row.bundleID);
        if (row.selected)
            select(*source, row.selected);
        EXPECT_EQ(needsProxyPlayback(*source), row.needsProxy);
        EXPECT_EQ(localPlaybackPlayerDeviceFor(*source, device(row.asked)),
            row.player ? device(row.player) : nullptr);
    }
}

class EffectFormats : public GraphSourceTest {
protected:
    // An Audio Unit effect whose instance has loaded.
    std::shared_ptr<TNEffectModel> loadedUnit(const char* uid, bool editorOpen)
    {
        // The effect's node has no instance until one is asked for, as the neverMade effect below
        // shows. The call to auInstance is what separates a loaded unit from that one.
        auto effect = processingEffect(uid);
        auto node = std::dynamic_pointer_cast<PXAudioUnitNode>(effect->node());
        EXPECT_TRUE(node) << uid;
        if (!node)
            return effect;
        const auto& instance = node->auInstance();
        // Loading finishes later, in the device world, so the test waits for the unit to appear.
        // It then lets remaining work settle, so that formats read afterwards do not change on
        // their own.
        devices.world.runUntil([&] { return instance->audioUnit() != nullptr; });
        devices.world.runUntilIdle();
        effect->rowFace().setPopoverPresented(editorOpen);
        return effect;
    }
    // Only for effects whose node is an Audio Unit node: the result of the cast is used without a
    // check, so the plain equalizer must not be passed.
    static std::shared_ptr<VLAUInstance> instanceOf(const std::shared_ptr<TNEffectModel>& effect)
    {
        return std::dynamic_pointer_cast<PXAudioUnitNode>(effect->node())->auInstance();
    }
};

TEST_F(EffectFormats, UnitsThatMustRunTakeTheHostsFormatAndEveryUnitNodeItsChannels)
{
    // The first two are the same unit and differ only in their editor, so a difference in the
    // outcome comes from the editor alone.
    auto closed = loadedUnit("aufx.TnTs.gain", false);
    auto open = loadedUnit("aufx.TnTs.gain", true);
    auto generator = loadedUnit("augn.appl.afpl", false);
    auto instrument = loadedUnit("aumu.TnTs.clik", false);
    auto neverMade = processingEffect("aufx.TnTs.gain");
    auto plain = processingEffect(kEqualizer10NodeUID);
    const double closedRate = instanceOf(closed)->rate();
    const uint32_t closedChannels = instanceOf(closed)->channels();
    // The closed unit must not start at the rate expected of the others, or finding it unchanged
    // at the end would prove nothing.
    ASSERT_NE(closedRate, 192000.0);

    auto source = application("com.example.formats");
    source->setEffects({closed, open, generator, instrument, neverMade, plain});
    source->hostsFX = false;
    syncEffectAudioUnitFormatsUsing(*source, device("Surround"));
    EXPECT_NE(closed->node()->graphNode()->channelCount(), 6u)
        << "a source that hosts no effects is left alone";

    source->hostsFX = true;
    syncEffectAudioUnitFormatsUsing(*source, device("Surround")); // 6 channels at 384 kHz, held to 192 kHz.
    // The channel count belongs to the graph node and is set whether or not the unit has an
    // instance, so neverMade is among them. The equalizer is no Audio Unit and is left out of the
    // check.
    for (const auto& effect : {closed, open, generator, instrument, neverMade}) {
        SCOPED_TRACE(effect->descriptor()->uid());
        EXPECT_EQ(effect->node()->graphNode()->channelCount(), 6u);
    }
    // An instance takes the new format if its editor is open or if it is a generator or an
    // instrument; these two were loaded with closed editors.
    for (const auto& effect : {open, generator, instrument}) {
        SCOPED_TRACE(effect->descriptor()->uid());
        EXPECT_EQ(instanceOf(effect)->rate(), 192000.0);
        EXPECT_EQ(instanceOf(effect)->channels(), 6u);
    }
    EXPECT_EQ(instanceOf(closed)->rate(), closedRate) << "a closed editor keeps its instance's format";
    EXPECT_EQ(instanceOf(closed)->channels(), closedChannels);
    EXPECT_FALSE(std::dynamic_pointer_cast<PXAudioUnitNode>(neverMade->node())->hasInstance())
        << "no instance is made here";
}

TEST_F(EffectFormats, WithoutADeviceTheHostDeviceIsUsed)
{
    // A generator takes the host's format without an open editor, so its instance shows directly
    // which device was used.
    auto generator = loadedUnit("augn.appl.afpl", false);
    auto source = application("com.example.formats2");
    source->setEffects({generator});
    source->setSharedEffectHostDevice(device("Duo"));
    // With no device given, the stored host decides. Duo runs at 96 kHz with two channels, and the
    // instance has to report just that.
    syncEffectAudioUnitFormatsUsing(*source, nullptr);
    EXPECT_EQ(instanceOf(generator)->rate(), 96000.0);
    EXPECT_EQ(instanceOf(generator)->channels(), 2u);
}

} // namespace
