// SourceModelTests: fixed sources, defaults, bootstrap and observers, expansion, styles, icons and stored options.
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "SourceTesting.h"
#include "SourceOptionsRegistry.h"
#include "TNDeviceModelSource.h"
#include "TNQXListView.h"
#include "platform/Dispatch/Queue.h"

using namespace sourcetesting;

namespace {

// Checks model sources one behaviour at a time, with tables of rows where several cases share the
// same steps. Work that a source hands to the main queue shows only after world.runUntilIdle() or
// world.advance(), so many tests check once before such a call and once after it. A Recorder
// counts the changes and commits announced for each source. The fixed sources, the system symbols,
// the source list and the hotkeys option are shared by the whole process, so a test that alters
// them can affect the tests after it.
class SourceModelTest : public SourceTest { };

enum class SharedVolume { systemOutput, systemInput, alertVolume };

// The system controllers are shared; the alert volume's is a controller of its own that keeps the stored mute.
void expectVolume(VolumeController& controller, SharedVolume expected)
{
    switch (expected) {
    case SharedVolume::systemOutput:
        EXPECT_EQ(&controller, VolumeController::systemOutput().get());
        break;
    case SharedVolume::systemInput:
        EXPECT_EQ(&controller, VolumeController::systemInput().get());
        break;
    case SharedVolume::alertVolume:
        // This controller has no shared instance to compare with, so it is told apart from the
        // output's by address and then recognised by following the stored mute.
        EXPECT_NE(&controller, VolumeController::systemOutput().get());
        // Both values are tried, because a controller that ignored the stored mute could match one
        // of them by chance. The second call also leaves the mute off for later tests.
        VolumeController::setSfxMuted(true);
        EXPECT_TRUE(controller.muted()) << "the stored sound-effects mute";
        VolumeController::setSfxMuted(false);
        EXPECT_FALSE(controller.muted());
        break;
    }
}

TEST_F(SourceModelTest, FixedSourcesAreMadeAsTheirTableSays)
{
    // Set before any row runs, so that the table meets both a symbol that exists (output) and one
    // that is missing (sound effects), whatever the platform starts with.
    platform::graphics::SystemSymbols::add("hifispeaker.fill");
    platform::graphics::SystemSymbols::remove("bell.fill");
    struct Row {
        const char* label;
        // The accessor's address, not its result: building the table calls no accessor, and the
        // loop can call the same one twice to compare the objects.
        const std::shared_ptr<TNModelSource>& (*source)();
        const char* uid;  // Empty: a uid of its own.
        const char* className;
        const char* name;
        const char* symbol;
        double scale;
        bool hasFave, hasBoost, hostsFX, canShowInMenuBar;
        std::vector<std::string> defaultEffects;
        SharedVolume volume;
        TNMeterActivationStrategy meter;
        const std::shared_ptr<DeviceSelectionController>& (*selection)();
        // The size expected of iconImage(). It follows the scale but stays whole: 28 at scale 1.0,
        // and 22 at 0.8, where 28 x 0.8 would be 22.4.
        double rowIconEdge;
    };
    // The four rows differ on purpose: output alone hosts effects and has default ones, input
    // alone has a passive meter, and sound effects alone stays out of the menu bar and has a
    // scaled icon.
    const Row rows[] = {
        {"none", &TNModelSource::none, "", "TNDeviceModelSource", "None", "app-fill", 1.0, false, true, false, true, {},
            SharedVolume::systemOutput, TNMeterActivationStrategy::alwaysActive,
            &DeviceSelectionController::systemOutput, 28},
        {"output", &TNModelSource::output, "SystemOutputUUID", "TNOutputDeviceModelSource", "Output", "hifispeaker.fill",
            1.0, false, true, true, true, {kBalanceNodeUID, kEqualizer10NodeUID}, SharedVolume::systemOutput,
            TNMeterActivationStrategy::alwaysActive, &DeviceSelectionController::systemOutput, 28},
        {"input", &TNModelSource::input, "SystemInputUUID", "TNInputDeviceModelSource", "Input", "mic.fill", 1.0, false,
            false, false, true, {}, SharedVolume::systemInput, TNMeterActivationStrategy::passive,
            &DeviceSelectionController::systemInput, 28},
        {"sound effects", &TNModelSource::soundEffects, "systemEffectsUUID", "TNFXDeviceModelSource", "Sound Effects",
            "bell.fill", 0.8, false, false, false, false, {}, SharedVolume::alertVolume,
            TNMeterActivationStrategy::alwaysActive, &DeviceSelectionController::soundEffects, 22},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const std::shared_ptr<TNModelSource>& source = row.source();
        EXPECT_EQ(source.get(), row.source().get()) << "made once";
        // The first character is zero for an empty string. Such a row only requires that the
        // source has some uid, since the value is not fixed.
        if (*row.uid)
            EXPECT_EQ(source->uid(), row.uid);
        else
            EXPECT_FALSE(source->uid().empty());
        EXPECT_EQ(source->className(), row.className);
        EXPECT_EQ(source->name(), row.name);
        EXPECT_EQ(source->sourceImageScale, row.scale);
        EXPECT_EQ(source->hasFave, row.hasFave);
        EXPECT_EQ(source->hasBoost, row.hasBoost);
        EXPECT_EQ(source->hostsFX, row.hostsFX);
        EXPECT_EQ(source->canShowInMenuBar, row.canShowInMenuBar);
        std::vector<std::string> defaults;
        for (const auto& descriptor : source->defaultEffects)
            defaults.push_back(descriptor->uid());
        EXPECT_EQ(defaults, row.defaultEffects);
        // The chain in use must equal the defaults in number and order, so output starts with
        // balance before the equalizer and the other rows start with an empty chain.
        std::vector<std::string> chain;
        for (const auto& effect : source->currentEffects())
            chain.push_back(effect->descriptor()->uid());
        EXPECT_EQ(chain, row.defaultEffects);
        expectVolume(*source->volumeController(), row.volume);
        EXPECT_EQ(source->meterActivationStrategy(), row.meter);
        EXPECT_EQ(source->defaultMeterActivationStrategy, row.meter);
        // Compares shared pointers, so the source must hold the very controller that the accessor
        // returns, not one with equal settings.
        EXPECT_EQ(source->deviceSelection(), row.selection());
        EXPECT_FALSE(source->isBootstrapping());

        // The maker leaves the icon to a background turn, as the last test shows, and this test
        // runs no queue, so the call itself has to yield the picture.
        SourceImage image = source->sourceImage();
        EXPECT_EQ(source->symbolIconName, std::optional<std::string>(row.symbol));
        // The platform is asked instead of a column in the table, so a row follows whichever
        // symbols are present. The two altered above fix the branch for output and sound effects
        // only.
        if (platform::graphics::Image::systemSymbol(row.symbol)) {
            ASSERT_TRUE(image.symbol);
            EXPECT_EQ(image.symbol->symbolName(), row.symbol);
            EXPECT_TRUE(image.isTemplate);
        } else {
            EXPECT_EQ(image, SourceImage::empty(kSourceSmallIconSize)) << "a missing symbol draws empty";
            // The empty picture takes the size asked for, 40 here, and not the small size used
            // above.
            EXPECT_EQ(source->iconProvider.imageAt(40), SourceImage::empty(40));
        }
        // Holds for both branches: a missing symbol still gives a row icon of the full expected
        // size.
        EXPECT_EQ(source->iconImage().size, row.rowIconEdge);
    }
    // The symbol set is global, so the added and removed names must not reach later tests.
    platform::graphics::SystemSymbols::reset();
}

TEST_F(SourceModelTest, ANewSourceStartsFromItsDefaults)
{
    auto source = std::make_shared<TestSource>();
    EXPECT_EQ(source->position(), -1.0);
    EXPECT_TRUE(source->hostsFX);
    EXPECT_TRUE(source->canShowInMenuBar);
    EXPECT_EQ(source->meterActivationStrategy(), TNMeterActivationStrategy::alwaysActive);
    EXPECT_TRUE(source->currentEffects().empty());
    std::vector<std::string> supported;
    for (const auto& descriptor : source->supportedEffects)
        supported.push_back(descriptor->uid());
    EXPECT_EQ(supported, (std::vector<std::string>{kBalanceNodeUID, kHeadphoneEQNodeUID, kEqualizer10NodeUID}));
    EXPECT_EQ(source->tapActivity()->timeout(), 60.0);
    // The earliest time the clock can hold, so no real trigger can compare as older than this
    // start value.
    EXPECT_EQ(source->lastHotkeyTrigger, TNModelSource::Clock::time_point::min());
    EXPECT_EQ(source->deviceSelection(), DeviceSelectionController::systemOutput());
    EXPECT_FALSE(source->isBootstrapping());
    EXPECT_EQ(source->description(), "TestSource:");
}

TEST_F(SourceModelTest, TheCountOfSourcesFollowsTheirLives)
{
    // Only the difference is checked. Fixed sources made by earlier tests can still be alive, so
    // the absolute number depends on which tests ran before.
    int64_t before = TNModelSource::sources();
    {
        // Two different classes are used, to show that the count covers subclasses through the
        // common base.
        auto a = std::make_shared<TestSource>();
        auto b = std::make_shared<TestAppSource>();
        EXPECT_EQ(TNModelSource::sources(), before + 2);
    }
    // The block held the only references, so both sources are gone here and the count has gone
    // from n to n + 2 and back to n.
    EXPECT_EQ(TNModelSource::sources(), before);
}

TEST_F(SourceModelTest, NoObserversAreArmedWhileBootstrapping)
{
    // Made in the bootstrapping state. Replacing the volume controller, the selection and the
    // tracker, and even a direct setupObservers(), must all leave the counters at zero.
    auto source = std::make_shared<TestSource>(true);
    source->setVolumeController(std::make_shared<VolumeController>());
    source->setDeviceSelection(DeviceSelectionController::systemInput());
    source->setTapActivity(TNAudioTapActivityTracker::create(5));
    source->setupObservers();
    EXPECT_EQ(source->volumeObserverSetups, 0);
    EXPECT_EQ(source->deviceObserverSetups, 0);

    // Ending the bootstrap arms the observers once, however many parts were replaced before it.
    source->finishBootstrap();
    EXPECT_EQ(source->volumeObserverSetups, 1);
    EXPECT_EQ(source->deviceObserverSetups, 1);
    source->setupObservers();
    source->setupObservers();
    // One set-up from the end of the bootstrap plus these two direct calls makes three: each call
    // runs the set-up again.
    EXPECT_EQ(source->volumeObserverSetups, 3);

    // Repeated set-ups replace the tap subscription: one activity change, one change of the source.
    Recorder recorder;
    // Added after the set-ups, so that only the activity change below is counted. Three set-ups
    // have run by now, and leftover subscriptions would give more than one change.
    source->addChangeObserver(recorder);
    source->tapActivity()->setActive();
    world.runUntilIdle();
    ASSERT_TRUE(source->tapActivity()->isActive());
    EXPECT_EQ(recorder.changesOf(source.get()), 1);
}

TEST_F(SourceModelTest, TheVolumeStopsAtTheRangeAndTheUserVolumeAtTheLimitWhichStartsAtFour)
{
    struct Row {
        const char* label;
        double rangeMax;
        std::optional<double> limit;  // None: the controller's own.
        double requested;
        // What volume() gives after either setter: the request held between 0 and rangeMax. The
        // limit plays no part in it.
        double stored;
        // What userSetVolume() gives: the stored value held to the limit as well. With a range of
        // 4.0 and a limit of 2.5, a request of 3.0 is stored as 3.0 and reads 2.5 here.
        double userSet;
    };
    const Row rows[] = {
        {"a plain range ends at unity", 1.0, std::nullopt, 1.5, 1.0, 1.0},
        {"a boosted range is reached whole", 2.0, std::nullopt, 2.0, 2.0, 2.0},
        {"the widest boost is reached whole", 4.0, std::nullopt, 4.0, 4.0, 4.0},
        {"past the boosted range", 3.0, std::nullopt, 3.5, 3.0, 3.0},
        {"a device's maximum below unity", 1.0, 0.5, 0.8, 0.8, 0.5},
        {"a limit within a boosted range", 4.0, 2.5, 3.0, 3.0, 2.5},
        {"a limit above the range widens nothing", 1.0, 10.0, 2.0, 1.0, 1.0},
        {"below zero", 2.0, std::nullopt, -0.5, 0.0, 0.0},
        {"within both", 2.0, 0.5, 0.25, 0.25, 0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        VolumeController controller;
        // Each row has a fresh controller, so a limit set by one row cannot reach the next.
        // Without a limit of its own a row has 4.0, which is as high as the widest range in the
        // table.
        EXPECT_EQ(controller.limit(), 4.0);
        // The maximum is a callback, and the capture copies the number, so the controller keeps no
        // reference to the row.
        controller.rangeMax = [maximum = row.rangeMax] { return maximum; };
        if (row.limit)
            controller.setLimit(*row.limit);
        controller.setVolume(row.requested);
        EXPECT_DOUBLE_EQ(controller.volume(), row.stored);
        // Moves the volume away first. Without this the next check could pass on the value that
        // setVolume() left behind, even if the user's setter did nothing. No row stores 0.1.
        controller.setVolume(0.1);
        controller.setUserSetVolume(row.requested);
        EXPECT_DOUBLE_EQ(controller.volume(), row.stored) << "a user's change";
        EXPECT_DOUBLE_EQ(controller.userSetVolume(), row.userSet);
    }
}

TEST_F(SourceModelTest, ATimedBoostEndsByItself)
{
    auto source = std::make_shared<TestSource>();
    source->boostTimer()->start(5);
    EXPECT_TRUE(source->boost());
    // One second past the five-second end, on the virtual clock, so the test does not really wait.
    world.advance(std::chrono::seconds(6));
    EXPECT_FALSE(source->boost());
}

TEST_F(SourceModelTest, BoostFromAnotherThreadLandsOnTheMainQueueAndNeverReachesAGoneSource)
{
    auto kept = std::make_shared<TestSource>();
    auto gone = std::make_shared<TestSource>();
    Recorder recorder;
    kept->addChangeObserver(recorder);
    std::thread publisher([&] {
        kept->boostTimer()->active.set(true);
        gone->boostTimer()->active.set(true);
    });
    // Both values have been published once the thread has ended, so a boost still off below means
    // that the delivery is waiting on the main queue, not that the thread was slow.
    publisher.join();
    EXPECT_FALSE(kept->boost()) << "stored on the main queue, not on the publishing thread";
    // Keeps the timer alive after its source, so the waiting delivery finds its publisher but no
    // source to store into.
    std::shared_ptr<TNAudioFeatureTimer> timer = gone->boostTimer();
    gone.reset();
    // Runs both deliveries. The one for the released source must do nothing, and the other changes
    // its source once.
    world.runUntilIdle();
    EXPECT_TRUE(kept->boost());
    EXPECT_EQ(recorder.changesOf(kept.get()), 1);
}

TEST_F(SourceModelTest, ExpandingCollapsesTheOthersUnlessTheOptionKeyOrTheModelsAreMissing)
{
    struct Row {
        const char* label;
        bool loaded, voiceOver, option;
        bool othersCollapsed;
    };
    const Row rows[] = {
        {"plain", true, false, false, true},
        {"option held", true, false, true, false},
        {"VoiceOver ignores the option key", true, true, true, true},
        {"models file not loaded yet", false, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // One source to expand, one already expanded and one collapsed. The last shows that the
        // action opens nothing by itself.
        auto a = listed();
        auto b = listed();
        auto c = listed();
        // The plain setter opens this one without collapsing others. Only setUserSetExpanded()
        // below carries the rule under test.
        b->setIsExpanded(true);
        b->expandedWhileDragging = true;
        SourceList::setRootLoaded(row.loaded);
        MWSetVoiceOverActive(row.voiceOver);
        // Set on every row, also to zero, because the monitor is shared and would otherwise keep
        // the option key from an earlier row.
        ModifierFlagMonitor::shared().modifiersPressed.set(row.option ? ModifierFlagMonitor::kOptionKeyMask : 0);

        a->setUserSetExpanded(true);
        EXPECT_TRUE(a->isExpanded());
        EXPECT_EQ(b->isExpanded(), !row.othersCollapsed);
        // The dragging mark goes with the expansion: it is cleared when the source is collapsed
        // and kept when it is left open.
        EXPECT_EQ(b->expandedWhileDragging, !row.othersCollapsed);
        EXPECT_FALSE(c->isExpanded());
        // The list is shared, so this row's sources would otherwise count among the others in the
        // next row.
        SourceList::main()->removeAllSubModels();
    }
}

// The list finds a source's row by the name typed, not by its row's accessibility label, which an unbuilt row lacks.
TEST_F(SourceModelTest, AListTypeSelectsASourceByItsName)
{
    auto source = listed();
    source->setName("Music");
    TNQXListView list;
    EXPECT_EQ(list.typeSelectLabel(source), "Music");
    SourceList::main()->removeAllSubModels();
}

TEST_F(SourceModelTest, CollapsingTouchesNoOtherSource)
{
    // With the models loaded, expanding as the user would collapse the others, so the result below
    // comes from the direction of the change and not from a missing list.
    SourceList::setRootLoaded(true);
    auto a = listed();
    auto b = listed();
    a->setIsExpanded(true);
    b->setIsExpanded(true);
    a->setUserSetExpanded(false);
    EXPECT_FALSE(a->isExpanded());
    EXPECT_TRUE(b->isExpanded());
}

TEST_F(SourceModelTest, StylesFollowExpansionAndSelection)
{
    auto source = std::make_shared<TestSource>();
    // Taken from the base class by a qualified call, so the test does not depend on which styles
    // the base adds. The comparisons below are of whole vectors, so the order of the added styles
    // counts too.
    std::vector<std::string> base = source->QXModelTree::styles();
    source->setIsExpanded(true);
    std::vector<std::string> expanded = base;
    expanded.push_back("rowExpanded");
    EXPECT_EQ(source->styles(), expanded);
    source->setHoldsFirstResponder(true);
    expanded.push_back("selected");
    expanded.push_back("parentSelected");
    EXPECT_EQ(source->styles(), expanded);
}

TEST_F(SourceModelTest, TheIconIsRebuiltAfterARefresh)
{
    auto source = std::make_shared<TestSource>();
    int builds = 0;
    source->setSourceImageBuilder([&] {
        ++builds;
        return SourceImage::empty(10);
    });
    int64_t revision = source->sourceImageRevision;
    source->sourceImage();
    source->sourceImage();
    // The second call was answered from the cached picture.
    EXPECT_EQ(builds, 1);
    source->refreshSourceImage();
    // A refresh raises the revision by one, and the next request builds the picture again.
    EXPECT_EQ(source->sourceImageRevision, revision + 1);
    source->sourceImage();
    EXPECT_EQ(builds, 2);
    source->iconImage();
    source->iconImage();
    // The row icon is cached with the revision and edge it was drawn for, so an icon from before a
    // refresh can be recognised as stale.
    EXPECT_EQ(source->rowIconCache->revision, source->sourceImageRevision);
    EXPECT_EQ(source->rowIconCache->edge, 28);
}

TEST_F(SourceModelTest, StatesReadFromFlagsAndDevices)
{
    auto source = std::make_shared<TestSource>();
    source->setMenuBar(true);
    EXPECT_TRUE(source->showInMenuBar());
    // The menu-bar flag is still set. Exclusion overrides it when the state is read.
    source->setIsExcluded(true);
    EXPECT_FALSE(source->showInMenuBar()) << "an excluded source has no menu-bar item";

    auto selection = DeviceSelectionController::create(std::make_shared<DeviceList>(true), false, nullptr);
    source->setDeviceSelection(selection);
    selection->deviceList()->setDevices({});
    EXPECT_FALSE(source->hasDevices()) << "an input list without devices";
    EXPECT_FALSE(source->isActive());
    // The callback answers for the device, so no real one is needed. The list is still empty,
    // which shows that activity does not depend on it.
    selection->selectedDeviceIsActive = [] { return true; };
    EXPECT_TRUE(source->isActive()) << "an active device counts even without tap activity";
}

TEST_F(SourceModelTest, SharedAndStoredOptionsChangeOnlyOnRealChanges)
{
    auto a = std::make_shared<TestSource>();
    auto b = std::make_shared<TestSource>();
    Recorder recorder;
    a->addChangeObserver(recorder);
    a->addCommitObserver(recorder);
    // Read, not assumed, since the option is shared and an earlier test may have left either
    // value. The last line puts it back.
    bool start = a->hotkeysExpanded();
    a->setHotkeysExpanded(start);
    EXPECT_EQ(recorder.changesOf(a.get()), 0);
    a->setHotkeysExpanded(!start);
    EXPECT_EQ(recorder.changesOf(a.get()), 1);
    EXPECT_EQ(b->hotkeysExpanded(), !start) << "shared by every source";

    EXPECT_FALSE(a->forceStereoMixdownMode());
    // The option already reads false, so storing false again must commit nothing.
    a->setForceStereoMixdownMode(false);
    EXPECT_EQ(recorder.commitsOf(a.get()), 0);
    a->setForceStereoMixdownMode(true);
    EXPECT_EQ(recorder.commitsOf(a.get()), 1);
    EXPECT_TRUE(a->forceStereoMixdownMode());
    EXPECT_FALSE(b->forceStereoMixdownMode()) << "kept per source uid";
    // Offers false while true is stored for this uid. The fallback fills only an absent option, so
    // true stays.
    SourceOptionsRegistry::setFallbackCaptureModeIfAbsent(false, a->uid());
    EXPECT_TRUE(a->forceStereoMixdownMode()) << "the older key never overrides a stored option";
    a->setHotkeysExpanded(start);
}

TEST_F(SourceModelTest, TheMakerBuildsTheIconInTheBackgroundOnlyForALiveSource)
{
    TNModelSource::FixedSourceTraits traits;
    // No symbol has this name, so the finished icon is the empty picture at the small size.
    traits.imageName = "no-such-image";
    traits.name = "Made";
    auto made = TNModelSource::makeFixedSource([] { return std::make_shared<TestSource>(); }, traits);
    auto dropped = TNModelSource::makeFixedSource([] { return std::make_shared<TestSource>(); }, traits);
    EXPECT_FALSE(made->cachedSourceImage()) << "not built on the caller's turn";
    // Drops the only reference while the background build is still waiting. The build must neither
    // keep the source alive nor touch it when the queue runs.
    dropped.reset();
    world.runUntilIdle();
    // Stops the test here if there is no picture, because the next line dereferences it.
    ASSERT_TRUE(made->cachedSourceImage());
    EXPECT_EQ(*made->cachedSourceImage(), SourceImage::empty(kSourceSmallIconSize));
    EXPECT_EQ(made->symbolIconName, std::optional<std::string>("no-such-image"));
    EXPECT_EQ(made->name(), "Made");
}

} // namespace
