// DeviceNoticesTests: the device-event notices (texts, timeouts, actions) and their enforcements: the maximum volume's
// boundaries, the output-only input and its fallback, hidden system devices, exclusive use, and reactions delivered
// off the main thread.
#include "HDXDevice+TNDeviceNotices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "HDXDevice+TNAudioActivity.h"
#include "HDXDevice+TNDeviceNames.h"
#include "HDXDeviceManager+TNAudioDevicePicks.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "HDXProcessState.h"
#include "MWErrorWindow.h"
#include "ObservedDeviceWorld.h"
#include "platform/Notify/DistributedNotificationCenter.h"

using namespace std::chrono_literals;
using namespace observed_test;

namespace {

// Used as a suffix: the focus identifier of a hidden device is its reference followed by this
// text. The maximum volume's identifier below is used whole, the same for whichever device is
// concerned.
const std::string kHiddenPrevention = "com.velmora.tonara.notification.HiddenDevicePrevention";
const std::string kMaxVolumeLimit = "com.velmora.tonara.notification.MaxVolumeLimit";

class DeviceNoticesTest : public ObservedDeviceTest {
protected:
    // Gives the front container's notification, or null when nothing is shown. Callers dismiss
    // earlier notices first, so that the front one is the one they just posted.
    std::shared_ptr<TNUserNotification> shownNotice() const
    {
        auto containers = TNUserNotificationCenter::shared()->notificationContainers.get();
        return containers.empty() ? nullptr : containers.front()->notification();
    }
    DevicePtr defaultInput() const { return devices.manager->defaultInputDevice(); }
    DevicePtr defaultOutput() const { return devices.manager->defaultOutputDevice(); }
    // Lets the switches' main-actor tasks finish.
    void settle() { world.advance(2s); }
};

TEST_F(DeviceNoticesTest, EachNoticeHasItsTitleMessageAndTimeout)
{
    auto speakers = device("Speakers");
    auto mic = device("Mic", true);
    auto headset = device("Headset", true);
    // The 29% in the maximum volume message comes from this limit. 0.29 is a value whose product
    // with 100 falls just short of 29 in floating point, so the message also depends on the
    // percent being corrected.
    ASSERT_TRUE(setMaxVolume(*speakers, 0.29));
    setNickname(*mic, "Desk Mic");
    struct Case {
        const char* what;
        std::function<void()> post;
        const char* title;
        std::string message;
    } cases[] = {
        {"a whole rate", [&] { postSampleRateNotice(speakers, 44100.0); }, "Sample Rate Changed",
            "The sample rate of \u201CSpeakers\u201D was changed to 44100 Hz."},
        {"a fraction truncated", [&] { postSampleRateNotice(speakers, 88200.5); }, "Sample Rate Changed",
            "The sample rate of \u201CSpeakers\u201D was changed to 88200 Hz."},
        {"maximum volume", [&] { postMaximumVolumeNotice(speakers); }, "Maximum Volume Enforced",
            "Tonara prevented the volume of \u201CSpeakers\u201D from exceeding 29%."},
    };
    // The whole table runs twice because the timeout depends on VoiceOver: 5 seconds without it,
    // 15 with it. The texts must be the same both times.
    for (bool voiceOver : {false, true}) {
        MWSetVoiceOverActive(voiceOver);
        for (const Case& each : cases) {
            // Clears the previous case's notice, so shownNotice() cannot return a stale one and
            // let a post that did nothing pass.
            dismissAll();
            each.post();
            auto shown = shownNotice();
            ASSERT_TRUE(shown) << each.what;
            EXPECT_EQ(shown->title(), each.title) << each.what;
            EXPECT_EQ(shown->subtitle(), "") << each.what;
            EXPECT_EQ(shown->message(), each.message) << each.what;
            EXPECT_EQ(shown->timeout(), voiceOver ? 15.0 : 5.0) << each.what;
        }
    }
    // The other texts, by the device's shown name (a nickname wins).
    EXPECT_EQ(exclusiveUseNoticeMessage(*speakers, "Player"),
        "The process \u201CPlayer\u201D is now using the device \u201CSpeakers\u201D exclusively.");
    // These texts are checked through their message functions, without posting a notice.
    EXPECT_EQ(outputOnlyNoticeMessage(*headset), "Tonara prevented \u201CHeadset\u201D from being set as the default input device.");
    EXPECT_EQ(hiddenSoundEffectsNoticeMessage(*speakers),
        "Tonara prevented \u201CSpeakers\u201D from being set as the sound effects device because it is hidden.");
    // One function serves both directions: the output device gives "default output device" here,
    // and the input below gives "default input device" with its nickname.
    EXPECT_EQ(hiddenDefaultDeviceNoticeMessage(*speakers),
        "Tonara prevented \u201CSpeakers\u201D from being set as the default output device because it is hidden.");
    EXPECT_EQ(hiddenDefaultDeviceNoticeMessage(*mic),
        "Tonara prevented \u201CDesk Mic\u201D from being set as the default input device because it is hidden.");
}

TEST_F(DeviceNoticesTest, APercentIsTheLimitTheUserSet)
{
    // Neither plain truncation nor rounding satisfies the table. Truncating 0.29 * 100, which is
    // 28.999999999999996, gives 28 where 29 is due. Rounding 0.2899 * 100, which is 28.99, gives
    // 29 where 28 is due. So a product that misses a whole number by floating-point error alone
    // counts as that number, while a real fraction is dropped: 0.999 gives 99, not 100.
    const struct {
        double maxVolume;
        long long percent;
    } cases[] = {
        {0.29, 29},   // 28.999999999999996: the truncation alone said 28
        {0.57, 57},   // 56.99999999999999
        {0.58, 58},
        {0.07, 7},    // 7.000000000000001
        {0.5, 50},
        {0.555, 55},
        {0.2899, 28},
        {0.999, 99},
        {0.0, 0},
        {1.0, 100},
    };
    for (const auto& each : cases)
        EXPECT_EQ(maximumVolumePercent(each.maxVolume), each.percent) << each.maxVolume;
}

TEST_F(DeviceNoticesTest, EachActionTakesItsStepsInOrder)
{
    auto speakers = device("Speakers");
    auto headset = device("Headset", true);
    // Posts a notice, activates it, then compares what was opened and which focus request remains.
    // An entry in the form "Speakers after focusing X" means that the focus was already requested
    // when the device was opened; a bare "Speakers" means that it was not. The entries therefore
    // check the order of the steps as well as their results.
    auto expectAction = [&](const char* what, std::function<void()> post, std::vector<std::string> openings,
                            const std::string& focus) {
        // Both records are reset before each action, so an opening or a focus request from the one
        // before cannot satisfy this one.
        opened.clear();
        FocusedNotification::shared()->setRequest(std::nullopt);
        post();
        activateShownNotice();
        EXPECT_EQ(opened, openings) << what;
        EXPECT_EQ(focused(), focus) << what;
    };
    expectAction("sample rate", [&] { postSampleRateNotice(speakers, 48000); }, {"Speakers"}, "");
    expectAction("maximum volume", [&] { postMaximumVolumeNotice(speakers); }, {"Speakers after focusing " + kMaxVolumeLimit},
        kMaxVolumeLimit);
    EXPECT_EQ(detailPane(*speakers), TNDeviceDetailPane::output) << "the output pane remembered first";

    // The two enforcement notices, through their enforcements.
    setPreferredOrderAnswers({.lastSystemInput = [&] { return device("Mic", true); },
        .replacementDevice = [&](const DevicePtr&, bool) { return device("Headphones"); }});
    // The flag must be set before the enforcement, which does nothing for an input that is not
    // output-only. It also needs the fallback answered above: with no input to switch to, the
    // default stays and no notice is posted.
    setOutputOnly(*headset, true);
    // The opening is the bare "Headset" although a focus remains at the end, so this action opens
    // the device first and requests the focus afterwards, the reverse of the maximum volume's
    // order.
    expectAction("output only", [&] { enforceOutputOnly(headset); }, {"Headset"}, "BTOutputOnly");
    setHiddenFromUI(*speakers, true);
    // Built from the device's reference, so the focus leads to this device's setting and not to
    // another hidden device's.
    const std::string hiddenFocus = speakers->reference().string() + kHiddenPrevention;
    EXPECT_EQ(hiddenDeviceFocusIdentifier(*speakers), hiddenFocus);
    expectAction("hidden device", [&] { preventHiddenSystemDevice(speakers); }, {"Speakers after focusing " + hiddenFocus},
        hiddenFocus);
    // The enforcements above started switches. They are run to their end here, while the fixture
    // that the answers refer to still exists.
    settle();
}

TEST_F(DeviceNoticesTest, TheMaximumVolumeHoldsWithinItsTolerances)
{
    auto speakers = device("Speakers");
    const double limit = 0.5;
    ASSERT_TRUE(setMaxVolume(*speakers, limit));
    // The rows depend on their order, because the notice raised by the second is what the third
    // keeps and the fourth removes. With the limit at 0.5, 0.500005 is left alone and 0.51 is
    // brought back to 0.5 with a notice. Then 0.495 is too close below to take the notice away,
    // and 0.48 is far enough.
    const struct {
        const char* what;
        double volume;
        bool clamped;
        bool shownAfter;
    } cases[] = {
        {"just above, within the tolerance", limit + 0.000005, false, false},
        {"clearly above", limit + 0.01, true, true},
        {"just below: the notice stays", limit - 0.005, false, true},
        {"clearly below: the notice goes", limit - 0.02, false, false},
    };
    // The volume is compared within 1e-6, wide enough for single precision near 0.5 and still
    // narrower than the first row's excess of 5e-6. An unwanted clamp from 0.500005 to 0.5 would
    // therefore be noticed.
    for (const auto& each : cases) {
        ASSERT_TRUE(tnSetVolume(*speakers, each.volume));
        world.runUntilIdle();
        enforceMaximumVolume(speakers, each.volume);
        settle();
        // The hardware keeps single precision.
        EXPECT_NEAR(speakers->volume(), each.clamped ? limit : each.volume, 1e-6) << each.what;
        EXPECT_EQ(shownNotices().size(), each.shownAfter ? 1u : 0u) << each.what;
    }

    // Not connected: clamped quietly.
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Speakers")));
    // The removal is taken in when the queue runs. The device object held here outlives it and
    // then reports that it is not connected.
    world.runUntilIdle();
    ASSERT_FALSE(speakers->isConnected());
    dismissAll();
    // 0.9 is much further above the limit than the 0.51 that raised a notice in the table, so the
    // silence comes from the lost connection and not from the tolerance.
    enforceMaximumVolume(speakers, 0.9);
    settle();
    EXPECT_TRUE(shownNotices().empty());
}

TEST_F(DeviceNoticesTest, TheFallbackInputFollowsTheOrderThenTheLastInputThenTheReplacement)
{
    auto headset = device("Headset", true);
    auto mic = device("Mic", true);
    auto interface = device("Interface", true);
    // The answers below capture these by reference, so each row changes what they return without
    // installing them again.
    DevicePtr wanted, last, replacement;
    std::vector<DevicePtr> candidates;
    // The replacement is given only when the question is not about sound effects. A fallback that
    // asked for the wrong role would get null and fail the rows that expect the replacement.
    setPreferredOrderAnswers({.wantedPriorityInput = [&] { return wanted; },
        .priorityOrderedInputCandidates = [&] { return candidates; },
        .lastSystemInput = [&] { return last; },
        .replacementDevice = [&](const DevicePtr&, bool forSoundEffects) { return forSoundEffects ? nullptr : replacement; }});
    // With ordering on, the wanted input comes first, then the first candidate. With it off both
    // are passed over, even when set, and the last input is tried, then the replacement. A choice
    // that is the headset itself is skipped at either stage: wanting the headset leads on to the
    // mic as last input, and the headset as last input leads on to the interface as replacement. A
    // hidden last input is skipped too. Null means that there is nothing to switch to.
    const struct {
        const char* what;
        bool outputOnly;
        bool ordering;
        DevicePtr wanted;
        std::vector<DevicePtr> candidates;
        DevicePtr last;
        bool lastHidden;
        DevicePtr replacement;
        DevicePtr expected;
    } cases[] = {
        {"not output-only", false, true, interface, {}, mic, false, mic, nullptr},
        {"ordering: the wanted input", true, true, interface, {mic}, mic, false, mic, interface},
        {"ordering: the first candidate", true, true, nullptr, {interface, mic}, mic, false, mic, interface},
        {"ordering wants the device itself", true, true, headset, {}, mic, false, interface, mic},
        {"ordering off: the last input", true, false, interface, {interface}, mic, false, interface, mic},
        {"ordering off: a hidden last input skipped", true, false, nullptr, {}, mic, true, interface, interface},
        {"the last input is the device", true, false, nullptr, {}, headset, false, interface, interface},
        {"nothing else", true, false, nullptr, {}, nullptr, false, nullptr, nullptr},
    };
    for (const auto& each : cases) {
        // Every row writes all the state it depends on, including the values that turn something
        // off, so no row inherits from the one before.
        setOutputOnly(*headset, each.outputOnly);
        (void)TNPreferences::shared()->preferredInputDeviceSorting.set(each.ordering);
        wanted = each.wanted;
        candidates = each.candidates;
        last = each.last;
        replacement = each.replacement;
        // The mic is the last input in the row that expects a hidden one to be skipped, so hiding
        // it is what sends that row to the replacement.
        setHiddenFromUI(*mic, each.lastHidden);
        EXPECT_EQ(outputOnlyFallbackInput(headset), each.expected) << each.what;
    }
    EXPECT_EQ(outputOnlyFallbackInput(mic), nullptr) << "a device that is not output-only";
    // The last row left the headset's input output-only, so null here is due to the direction
    // asked about and not to a missing flag.
    EXPECT_EQ(outputOnlyFallbackInput(device("Headset")), nullptr) << "an output";
}

TEST_F(DeviceNoticesTest, AnOutputOnlyInputWithoutFallbackStaysTheDefault)
{
    auto headset = device("Headset", true);
    // Set before the observers are installed. The headset is thus already the default input
    // against its own setting when they start, and no preferred-order answers are given from which
    // a fallback could come.
    setOutputOnly(*headset, true);
    ASSERT_TRUE(isDefaultTN(headset));
    installObservers(headset);
    settle();
    EXPECT_EQ(defaultInput(), headset);
    EXPECT_TRUE(shownNotices().empty());
}

TEST_F(DeviceNoticesTest, AnOutputOnlyDefaultInputIsToldAnnouncedAndSwitched)
{
    auto headset = device("Headset", true);
    auto mic = device("Mic", true);
    setPreferredOrderAnswers({.lastSystemInput = [&] { return mic; }});
    std::vector<std::string> picks;
    auto token = platform::notify::DistributedNotificationCenter::defaultCenter().addObserver(
        std::string(TNAudioDevicePickNotification), std::nullopt, platform::dispatch::Queue::main(), [&](const auto& note) {
            // A pick without user info, or without a text under the uid key, is recorded as "?".
            // It then fails the comparison visibly instead of being dropped.
            const auto* uid = note.userInfo ? note.userInfo->find(TNAudioDevicePickUIDKey) : nullptr;
            picks.push_back(uid && uid->string() ? *uid->string() : "?");
        });
    ASSERT_TRUE(token);
    // Installed while the headset is still allowed as an input, to show that being the default is
    // not enough. Only the setting made next triggers the enforcement.
    installObservers(headset);
    settle();
    EXPECT_TRUE(shownNotices().empty()) << "not output-only yet";

    setOutputOnly(*headset, true);
    settle();
    EXPECT_EQ(shownNotices(), std::vector<std::string>{"com.velmora.tonara.notification.BTOutputOnlyEnforced: Output Only Enforced | "
                                                       "Tonara prevented \u201CHeadset\u201D from being set as the default input device."});
    EXPECT_EQ(defaultInput(), mic);
    // The switch has settled by now, but the pick arrives separately through the notification
    // center and has to be waited for.
    world.runUntil([&] { return !picks.empty(); });
    EXPECT_EQ(picks, std::vector<std::string>{"Mic"});

    // Announced again while the headset stays output-only and connected, then no more. The picks travel as
    // datagrams: a marker sent after the quiet interval arrives after any pick sent in it.
    world.advance(430s);
    // One repeat is expected within the first 430 seconds. A second one would stand before the
    // marker in the list and fail the final comparison.
    world.runUntil([&] { return picks.size() >= 2; });
    // Turned off before the second interval of the same length, so a repeat that went on
    // regardless would have time to show itself.
    setOutputOnly(*headset, false);
    world.advance(430s);
    // Posted under the same name and key as a real pick, so the same observer records it in the
    // same list and its place there shows what came before it.
    ASSERT_TRUE(platform::notify::DistributedNotificationCenter::defaultCenter().post(std::string(TNAudioDevicePickNotification),
        std::nullopt, platform::foundation::Dictionary {{std::string(TNAudioDevicePickUIDKey), platform::foundation::Value("marker")}}));
    world.runUntil([&] { return picks.size() >= 3; });
    EXPECT_EQ(picks, (std::vector<std::string>{"Mic", "Mic", "marker"}));
}

TEST_F(DeviceNoticesTest, AHiddenDeviceInBothRolesGivesBothUpAndTheLaterNoticeShows)
{
    auto speakers = device("Speakers");
    auto headphones = device("Headphones");
    std::vector<bool> asked;
    // Headphones are offered for the speakers alone, in either role. A question about another
    // device gets null, so the switch cannot cascade.
    setPreferredOrderAnswers({.replacementDevice = [&](const DevicePtr& device, bool forSoundEffects) {
        asked.push_back(forSoundEffects);
        return device == speakers ? headphones : nullptr;
    }});
    installObservers(speakers);
    settle();
    // The speakers must hold both roles at the start; otherwise finding the headphones in them at
    // the end would not show that both were given up.
    ASSERT_EQ(currentSystemEffects(*devices.manager), speakers);
    ASSERT_TRUE(isDefaultTN(speakers));
    EXPECT_TRUE(shownNotices().empty()) << "a shown device keeps its roles";

    setHiddenFromUI(*speakers, true);
    settle();
    EXPECT_TRUE(MWErrorWindow::shared()->tokens().empty()) << "both switches went through";
    EXPECT_EQ(defaultOutput(), headphones);
    EXPECT_EQ(currentSystemEffects(*devices.manager), headphones);
    // Two roles were given up but the list has one entry, because the two notices share an
    // identifier and the later takes the earlier one's place. Its text names the default output
    // device, which shows which of them came last.
    EXPECT_EQ(shownNotices(), std::vector<std::string>{"com.velmora.tonara.notification.HiddenDevicePrevention: Hidden Device Ignored | "
                                                       "Tonara prevented \u201CSpeakers\u201D from being set as the default output "
                                                       "device because it is hidden."})
        << "the default-device record replaced the sound-effects one";
}

TEST_F(DeviceNoticesTest, NoExclusiveUseNoticeWithoutAProcessOrItsSource)
{
    auto speakers = device("Speakers");
    postExclusiveUseNotice(speakers, nullptr);
    // This process has an id and a name, which is all the message text would need, yet it is still
    // not announced: a name alone does not make up for the absent source.
    auto state = HDXProcessState::initWithReference(*HDXProcessReference::initWithProcessID(4242));
    state->setProcessID(4242);
    state->setName("Unknown Player");
    postExclusiveUseNotice(speakers, HDXProcess::initWithState(state));
    world.runUntilIdle();
    EXPECT_TRUE(shownNotices().empty());
}

// An owner that announces on its own thread: the notice still comes from the main queue, and the center, which lives
// there, is never touched elsewhere.
TEST_F(DeviceNoticesTest, AChangeAnnouncedOffTheMainThreadIsHandledOnTheMainQueue)
{
    auto speakers = device("Speakers");
    auto headphones = device("Headphones");
    setPreferredOrderAnswers({.replacementDevice = [&](const DevicePtr&, bool) { return headphones; }});
    installObservers(speakers);
    settle();
    ASSERT_TRUE(setMaxVolume(*speakers, 0.3));
    // Stored as an owner does before it announces.
    speakers->setOverride(platform::foundation::Value(true), TNDeviceHiddenOverrideKey);
    // Storing the override is not an announcement. The queue is emptied and any notice dismissed,
    // so what is counted below can only come from the announcements made on the threads.
    world.runUntilIdle();
    dismissAll();

    // Handed over, not run where it was heard.
    std::thread hiding([&] {
        // The pair announces a change to the observers without writing a value; the new value was
        // stored earlier on the main thread.
        speakers->willChangeValueForKey("hiddenFromUI");
        speakers->didChangeValueForKey("hiddenFromUI");
    });
    // Joining does not serve the main queue. The observers have been told by now, but work handed
    // to that queue is still waiting, so the two checks below would fail if the reaction had run
    // on the announcing thread. settle() then lets it run.
    hiding.join();
    EXPECT_TRUE(shownNotices().empty());
    EXPECT_EQ(defaultOutput(), speakers);
    settle();
    EXPECT_EQ(defaultOutput(), headphones);
    EXPECT_EQ(shownNotices().size(), 1u) << "the hidden device";

    // While the main thread serves its queue, and the center with it.
    dismissAll();
    // Written on the announcing thread and read on the main one, hence atomic. It is set after the
    // announcement returns, so the wait below covers all of it.
    std::atomic<bool> done = false;
    std::thread raising([&] {
        speakers->willChangeValueForKey("volume");
        speakers->didChangeValueForKey("volume");
        done = true;
    });
    // Unlike the first part, the main thread keeps serving its queue during the announcement, so
    // the two can overlap. It joins only once the announcement is over.
    world.runUntil([&] { return done.load(); });
    raising.join();
    settle();
    EXPECT_NEAR(speakers->volume(), 0.3, 1e-6);
    EXPECT_EQ(shownNotices().size(), 1u) << "the maximum volume";
}

} // namespace
