// SourceAlertTests: the exclusive-audio alert in its precedence, the per-pass scan, the mute warning and the
// order in which a row decides it carries an alert; the row's alert button pressed on a real source: its panel,
// the remedies by answer, the silenced unsupported-device alert, and which answer opens the help page; the button's
// markup built over a row's source: what it reads out and shows, and a press reaching the row's alert.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "MainModelTesting.h"
#include "QXBuilderButtonView.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXView.h"
#include "TNApplicationMarkup.h"
#include "RLYDeviceConnectionState.h"
#include "TNModelSource+Alerts.h"
#include "TNSourceAlertScan.h"
#include "SourceRowAnswers.h"
#include "SourceViewAlertButton.h"
#include "TNAudio.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/URLOpening.h"
#include "WindowMode.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/CoreAudio/HALPropertyStore.h"

using mainmodeltesting::MainModelTest;

namespace {

// Adds two outputs to the simulated system: headphones that can be muted and whose format mixes,
// and a digital output with a non-mixable format and no mute control.
class SourceAlerts : public MainModelTest {
protected:
    SourceAlerts()
    {
        // The false here means a mute control that is off; std::nullopt on the next device means
        // no control at all.
        headphonesID = system.hal->addDevice(output("Headphones", 9, false));
        digitalID = system.hal->addDevice(output("Digital", 9 | kAudioFormatFlagIsNonMixable, std::nullopt));
        // Time has to pass for the device manager to take in the new devices before a test looks
        // them up by ID.
        system.world.advance(std::chrono::seconds(1));
    }

    // An output of two channels at 48 kHz in the format flags given, with a mute control when `mute` is set.
    static platform::coreaudio::DeviceDescription output(const char* uid, UInt32 formatFlags, std::optional<bool> mute)
    {
        platform::coreaudio::DeviceDescription device;
        device.uid = uid;
        // The UID doubles as the name, so one string identifies the device in both roles.
        device.name = uid;
        platform::coreaudio::DeviceSideDescription side;
        platform::coreaudio::StreamDescription stream;
        // Two channels of 32 bits make 8 bytes a frame, and with one frame to a packet a packet is
        // 8 bytes too. The three numbers have to change together.
        stream.format = {48000, kAudioFormatLinearPCM, formatFlags, 8, 1, 8, 2, 32, 0};
        side.streams.push_back(stream);
        side.mute = mute;
        device.output = side;
        return device;
    }
    // The setting belongs to a shared object, so a test that turned alerts on would otherwise pass
    // that on to the next one.
    ~SourceAlerts() override { WindowMode::shared().setShowingAlerts(false); }

    std::shared_ptr<HDXDevice> headphones() const
    {
        // Looked up by ID on each call instead of being held by the fixture, so a test gets the
        // manager's current object.
        return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceID(headphonesID, false);
    }
    std::shared_ptr<HDXDevice> digital() const { return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceID(digitalID, false); }

    // The device library reads who hogs a device when it reads a process's state: the process runs again.
    void hogSpeakers(int32_t pid, AudioObjectID process)
    {
        // Writes the holder's process ID straight into the hardware layer's store. Passing 0 frees
        // the device again, as the scan test does.
        system.hal->setProperty(system.speakersID, {kFourCC("oink"), kAudioObjectPropertyScopeGlobal, 0},
            platform::coreaudio::HALPropertyStore::scalar(pid));
        // Switching the flag on and then off makes at least one change whatever state the process
        // was in, and so sets off the reading that picks up the new holder.
        system.hal->setProcessRunning(process, true, true);
        system.hal->setProcessRunning(process, false, true);
        system.world.advance(std::chrono::seconds(1));
    }

    // The queue is drained after the selection, so the source is already routed when the caller
    // asks about its alerts.
    std::shared_ptr<TNAppModelSource> routedTo(const std::string& name, const std::shared_ptr<HDXDevice>& device)
    {
        auto source = application(name);
        source->setDeviceSelection(selecting(device));
        system.world.runUntilIdle();
        return source;
    }

    AudioObjectID headphonesID = 0;
    AudioObjectID digitalID = 0;
};

} // namespace

TEST_F(SourceAlerts, ADeviceHeldInHogModeWinsOverTheApplicationsOwnProcesses)
{
    // The process ID 610 must be the one given to hogSpeakers below, so that the holder can be
    // traced to a process with a name.
    AudioObjectID player = system.addAudioProcess(610, "Player", "com.example.player", {}, {"Speakers"}, false, true);
    system.world.advance(std::chrono::seconds(1));
    auto source = routedTo("Music", system.speakers());
    auto hogging = process(*source);
    // The source's own process holds another device, which would raise an alert by itself. The
    // title and message then tell which of the two reasons won.
    hogging->setHoggingDevice(headphones());
    source->setProcesses({hogging});
    hogSpeakers(610, player);
    ASSERT_TRUE(processHogging(*system.speakers()));
    // The name is read back from the library, so the expected message does not depend on how the
    // library names a process.
    const std::string holder = processHogging(*system.speakers())->name();

    std::optional<TNExclusiveAlert> alert = exclusiveAlert(*source);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Output Device Locked");
    EXPECT_EQ(alert->message, "The device “" + system.speakers()->displayName() + "” is currently locked exclusively in hog mode by “"
        + holder + "”. Tonara is thus not able to redirect audio to this device.");
    EXPECT_EQ(alert->learnMore, TNExclusiveAlert::hogModePage());
    EXPECT_TRUE(showExclusiveAlert(*source));
    // Asking with a scan must give the same answer as asking without one.
    TNSourceAlertScan scan;
    EXPECT_TRUE(showExclusiveAlert(*source, &scan));
}

TEST_F(SourceAlerts, ADeviceInAnExclusiveFormatWinsOverTheApplicationsOwnProcesses)
{
    ASSERT_TRUE(digital());
    // The non-mixable flag given in the constructor has to arrive in the device's format, or the
    // rest of the test would show nothing.
    ASSERT_FALSE(digital()->streamFormat().isMixable());
    auto source = routedTo("Music", digital());
    // Again a competing reason: without the device's format, this process would give "Application
    // Playing Exclusively".
    auto hogging = process(*source);
    hogging->setHoggingDevice(headphones());
    source->setProcesses({hogging});
    std::optional<TNExclusiveAlert> alert = exclusiveAlert(*source);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Incompatible Audio");
    EXPECT_EQ(alert->message, "The device “" + digital()->displayName()
        + "” is currently using an exclusive audio format. Tonara is thus not able to redirect audio to this device.");
    EXPECT_EQ(alert->learnMore, TNExclusiveAlert::unmixablePage());
    TNSourceAlertScan scan;
    // This source has been given no process that holds a device, so nothing but the device can
    // raise the alert.
    EXPECT_TRUE(showExclusiveAlert(*routedTo("Podcasts", digital()), &scan)) << "the device alone decides";
}

TEST_F(SourceAlerts, AnApplicationsHoggingProcessAnywhereWinsOverAnUnmixableOneBeforeIt)
{
    auto source = routedTo("Music", headphones());
    auto unmixable = process(*source);
    // The two processes use different devices, so the device named in the message shows which
    // process was picked.
    unmixable->setUnmixableDevice(system.speakers());
    auto hogging = process(*source);
    hogging->setHoggingDevice(headphones());
    const std::string speakers = system.speakers()->displayName();
    const std::string phones = headphones()->displayName();

    // The unmixable process stands first on purpose. A search that stopped at the first process
    // with any problem would report "Incompatible Audio" here.
    source->setProcesses({unmixable, hogging});
    std::optional<TNExclusiveAlert> alert = exclusiveAlert(*source);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Application Playing Exclusively");
    EXPECT_EQ(alert->message, "“" + hogging->name() + "” is currently playing audio to “" + phones
        + "” using exclusive hog mode. Tonara is thus not able to capture or adjust its audio.");
    EXPECT_EQ(alert->learnMore, TNExclusiveAlert::hogModePage());

    // With the hogging process gone, the same unmixable one is reported, so it had been outranked
    // and not overlooked.
    source->setProcesses({unmixable});
    alert = exclusiveAlert(*source);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "Incompatible Audio");
    EXPECT_EQ(alert->message, "Because “" + unmixable->name() + "” is currently playing audio to “" + speakers
        + "” using an exclusive format, Tonara is not able to capture or adjust its audio.");
    EXPECT_EQ(alert->learnMore, TNExclusiveAlert::unmixablePage());
    EXPECT_TRUE(showExclusiveAlert(*source));

    // A fresh process has neither device set, so both the alert and the yes-or-no test must come
    // out empty.
    source->setProcesses({process(*source)});
    EXPECT_FALSE(exclusiveAlert(*source));
    EXPECT_FALSE(showExclusiveAlert(*source)) << "the test agrees with the alert";
}

TEST_F(SourceAlerts, TheLearnMorePagesAreTheSupportSitesTwoPages)
{
    const std::string hog = TNExclusiveAlert::hogModePage().absoluteString();
    const std::string unmixable = TNExclusiveAlert::unmixablePage().absoluteString();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(hog.rfind("https://", 0), 0u);
    // Only the end of the address is checked, which leaves the host open.
    EXPECT_TRUE(hog.ends_with("/support/ping/TN-hogmode.php")) << hog;
    EXPECT_TRUE(unmixable.ends_with("/support/ping/TN-unmixable.php")) << unmixable;
    // The addresses of the two results are compared, not their text: each call returns a reference
    // to the same object.
    EXPECT_EQ(&TNExclusiveAlert::hogModePage(), &TNExclusiveAlert::hogModePage()) << "made once";
}

TEST_F(SourceAlerts, AScanAsksEachDeviceOncePerPassAndANewScanAsksAgain)
{
    AudioObjectID player = system.addAudioProcess(610, "Player", "com.example.player", {}, {"Speakers"}, false, true);
    system.world.advance(std::chrono::seconds(1));
    auto first = routedTo("Music", system.speakers());
    // Two sources on one device, so a scan that keeps its answers by device needs one entry for
    // both.
    auto second = routedTo("Podcasts", system.speakers());
    hogSpeakers(610, player);

    TNSourceAlertScan scan;
    EXPECT_TRUE(showExclusiveAlert(*first, &scan));
    EXPECT_EQ(scan.redirectBlockedAnswers().size(), 1u);
    // The device is freed while the scan is still in use. The kept answer and the real state now
    // differ, which is the only way to see from outside which of them is used.
    hogSpeakers(0, player);
    ASSERT_FALSE(processHogging(*system.speakers())) << "the device is free again";
    EXPECT_TRUE(showExclusiveAlert(*second, &scan)) << "the pass's answer, not a second question";
    EXPECT_EQ(scan.redirectBlockedAnswers().size(), 1u);
    EXPECT_EQ(scan.redirectBlockedAnswers().begin()->second.device, system.speakers()) << "the entry keeps its device";

    // A new scan starts without answers and so sees the free device. The call without a scan below
    // keeps nothing and asks each time.
    TNSourceAlertScan next;
    EXPECT_FALSE(showExclusiveAlert(*second, &next));
    EXPECT_FALSE(showExclusiveAlert(*first));
}

TEST_F(SourceAlerts, OnlyAMutedConnectedDeviceThatIsNeitherTheSystemsNorAPlaceholderWarns)
{
    auto phones = headphones();
    ASSERT_TRUE(phones);
    // The call reports whether the change was accepted; the muted state is read back only after
    // the clock has moved on.
    ASSERT_TRUE(phones->setMuted(true));
    system.world.advance(std::chrono::seconds(1));
    ASSERT_TRUE(phones->isMuted());
    auto source = routedTo("Music", phones);
    EXPECT_TRUE(deviceMuteWarning(phones));
    EXPECT_TRUE(showMuteWarning(*source));

    // The source's own mute is put in through its callback. The device stays muted, so the
    // source's state alone takes the warning away, and it is switched back before the next case.
    source->volumeController()->getMute = [] { return true; };
    EXPECT_FALSE(showMuteWarning(*source)) << "a source muted itself";
    source->volumeController()->getMute = [] { return false; };

    // Each exclusion is set alone and undone before the next, so no case can hide another. The
    // true result after the last reset shows that nothing was left over.
    setConnecting(*phones, true);
    EXPECT_FALSE(deviceMuteWarning(phones)) << "not connected";
    setConnecting(*phones, false);
    setIsDummyDevice(phones, true);
    EXPECT_FALSE(deviceMuteWarning(phones)) << "a placeholder";
    setIsDummyDevice(phones, false);
    EXPECT_TRUE(deviceMuteWarning(phones));

    // Making the headphones the system output comes last, as it is not undone. Only the null
    // device, which depends on no state, is checked after it.
    ASSERT_TRUE(system.hal->setDefaultDevice(platform::coreaudio::DefaultDevice::Output, headphonesID));
    system.world.advance(std::chrono::seconds(1));
    EXPECT_FALSE(deviceMuteWarning(phones)) << "the current system output";
    EXPECT_FALSE(showMuteWarning(*source));
    EXPECT_FALSE(deviceMuteWarning(nullptr));
}

TEST_F(SourceAlerts, ARowDecidesItsAlertInOrderAndNeverForAnExcludedSource)
{
    // The mute stays on through the rest of the test, so each stronger reason is added on top of
    // it and the title shows which one wins.
    ASSERT_TRUE(headphones()->setMuted(true));
    system.world.advance(std::chrono::seconds(1));
    auto source = routedTo("Music", headphones());
    EXPECT_TRUE(isShowingAlert(*source)) << "the muted device";
    source->setIsExcluded(true);
    EXPECT_FALSE(isShowingAlert(*source)) << "excluded, whatever its device does";
    EXPECT_FALSE(alertVisible(*source));
    EXPECT_EQ(alertTitle(*source), "");
    source->setIsExcluded(false);

    // The title and the visibility are separate questions: the title follows the source's state,
    // while alertVisible also needs the window to be showing alerts.
    EXPECT_EQ(alertTitle(*source), "Output Device Muted");
    EXPECT_FALSE(alertVisible(*source)) << "the popover shows no alerts";
    WindowMode::shared().setShowingAlerts(true);
    EXPECT_TRUE(alertVisible(*source));

    auto hogging = process(*source);
    hogging->setHoggingDevice(system.speakers());
    source->setProcesses({hogging});
    EXPECT_EQ(alertTitle(*source), "Application Playing Exclusively") << "the exclusive alert comes before the muted device";
    // Three reasons now hold at once: the flags, the hogging process and the muted device. The
    // titles come in that order, the flags ahead of everything else here.
    source->tahoeCompatibilityModeFlags.rawValue = 1;
    EXPECT_EQ(alertTitle(*source), "MacOS 26 (Tahoe) Compatibility Issue");

    // A second source on a device without trouble starts with no alert, so the flags alone account
    // for the one it shows at the end.
    auto quiet = routedTo("Podcasts", system.speakers());
    EXPECT_FALSE(isShowingAlert(*quiet));
    EXPECT_EQ(alertTitle(*quiet), "");
    quiet->tahoeCompatibilityModeFlags.rawValue = 1;
    EXPECT_TRUE(isShowingAlert(*quiet)) << "the compatibility flags";
}

TEST_F(SourceAlerts, ScreenCaptureAndUnsupportedDevicesConcernOnlyTheSystemOutput)
{
    auto output = deviceSource<TNOutputDeviceModelSource>(system.speakers(), "Output");
    auto input = deviceSource<TNInputDeviceModelSource>(system.microphone(), "Input");
    // Routed to the same speakers as the output source, so a different answer can only come from
    // the kind of source and not from its device.
    auto music = routedTo("Music", system.speakers());
    EXPECT_FALSE(showScreenCaptureAlert(*output));
    // The capture flag belongs to the manager and not to a source, yet of the three sources only
    // the output one reacts to it.
    system.manager->setHasActiveScreenCapture(true);
    EXPECT_TRUE(showScreenCaptureAlert(*output));
    EXPECT_TRUE(isShowingAlert(*output));
    EXPECT_FALSE(showScreenCaptureAlert(*input));
    EXPECT_FALSE(showScreenCaptureAlert(*music));
    EXPECT_FALSE(showUnsupportedDeviceAlert(*input));
    EXPECT_FALSE(showUnsupportedDeviceAlert(*music));
}

namespace {

// The row's alert button pressed, the panel answered with the button at `index` (0 the first).
void pressAlertButton(const std::shared_ptr<TNModelSource>& source, int index)
{
    // The answer is set before the panel opens because the panel takes it from the application
    // instead of waiting for a click. It goes back to the first button afterwards, so no later
    // alert inherits it.
    platform::appkit::Application::shared().setAlertResponse(index);
    // The row's state is worked out at the moment of the press. It may be empty, as when the
    // popover shows no alerts, and then no panel opens.
    SourceViewAlertButton(source).showAlert(rowAlertState(*source));
    platform::appkit::Application::shared().setAlertResponse(0);
}

size_t alertsShown()
{
    // The shared application keeps a record of its alerts, so tests compare this with an earlier
    // count and do not expect a fixed number.
    return platform::appkit::Application::shared().alerts().size();
}

} // namespace

TEST_F(SourceAlerts, TheMutedDevicePanelUnmutesOnlyWhenAskedTo)
{
    ASSERT_TRUE(headphones()->setMuted(true));
    system.world.advance(std::chrono::seconds(1));
    auto source = routedTo("Music", headphones());
    const size_t before = alertsShown();
    // The first press comes while alerts are switched off in the window mode, so the count must
    // not move although the device is muted.
    pressAlertButton(source, 1);
    EXPECT_EQ(alertsShown(), before) << "the popover shows no alerts";

    WindowMode::shared().setShowingAlerts(true);
    pressAlertButton(source, 1);
    ASSERT_EQ(alertsShown(), before + 1);
    const auto shown = platform::appkit::Application::shared().alerts().back();
    EXPECT_EQ(shown.messageText, "Output Device Muted");
    // The order of the titles gives the indexes used here: 0 unmutes and 1 cancels.
    EXPECT_EQ(shown.buttons, (std::vector<std::string> {"Unmute", "Cancel"}));
    // The clock moves on before the check, so an unmute that was on its way would have arrived by
    // then.
    system.world.advance(std::chrono::seconds(1));
    EXPECT_TRUE(headphones()->isMuted()) << "Cancel leaves the device muted";
    pressAlertButton(source, 0);
    system.world.advance(std::chrono::seconds(1));
    EXPECT_FALSE(headphones()->isMuted());
    EXPECT_FALSE(rowAlertState(*source)) << "the row's alert went with the mute";
}

TEST_F(SourceAlerts, TheScreenCapturePanelSwitchesDoubleCaptureBothWaysAndLearnMoreIsThird)
{
    WindowMode::shared().setShowingAlerts(true);
    // The setting lives in a shared object, so its value is kept here and put back on the last
    // line.
    const bool allowed = TNAudio::shared()->allowDoubleCapture();
    TNAudio::shared()->setAllowDoubleCapture(true);
    system.manager->setHasActiveScreenCapture(true);
    auto output = deviceSource<TNOutputDeviceModelSource>(system.speakers(), "Output");
    ASSERT_EQ(rowAlertState(*output)->title, "Deactivation Recommended");
    // Opened addresses are recorded for the whole process; the record is emptied so that the
    // counts below start from zero.
    platform::appkit::resetOpenedURLs();

    // Index 1 is the remedy, which switches double capture off. The same index switches it on
    // again at the end, because the row's state, and with it the remedy, has turned round.
    pressAlertButton(output, 1);
    EXPECT_FALSE(TNAudio::shared()->allowDoubleCapture());
    const auto next = rowAlertState(*output);
    EXPECT_EQ(next->title, "Audio Processing Deactivated");
    EXPECT_EQ(next->secondaryTitle, "Reactivate Tonara");
    // This is the panel already shown, so it still offers "Deactivate Tonara" while the row's new
    // state offers to reactivate.
    EXPECT_EQ(platform::appkit::Application::shared().alerts().back().buttons,
        (std::vector<std::string> {"OK", "Deactivate Tonara", "Learn More…"}));
    EXPECT_TRUE(platform::appkit::openedURLs().empty());

    // With a remedy in second place, the help page is the third button, index 2.
    pressAlertButton(output, 2);
    ASSERT_EQ(platform::appkit::openedURLs().size(), 1u);
    EXPECT_EQ(platform::appkit::openedURLs()[0].absoluteString(), next->learnMore);
    EXPECT_FALSE(TNAudio::shared()->allowDoubleCapture()) << "Learn More… changes nothing else";
    pressAlertButton(output, 1);
    EXPECT_TRUE(TNAudio::shared()->allowDoubleCapture());
    TNAudio::shared()->setAllowDoubleCapture(allowed);
}

TEST_F(SourceAlerts, TheUnsupportedDevicePanelSwitchesProcessingUntilTheUserSilencesIt)
{
    WindowMode::shared().setShowingAlerts(true);
    // The format and the mute control are the same as the headphones', so only the UID and name
    // set this device apart.
    const AudioObjectID otherID = system.hal->addDevice(output("SonarworksEngine:0", 9, false));
    system.world.advance(std::chrono::seconds(1));
    auto other = HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceID(otherID, false);
    ASSERT_TRUE(other);
    auto output = deviceSource<TNOutputDeviceModelSource>(other, "Output");
    // This state is kept because the end of the test needs one from before the alert is silenced.
    const auto state = rowAlertState(*output);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->kind, "unsupported");

    pressAlertButton(output, 1);
    system.world.runUntilIdle();   // the suppressible panel answers on a later turn
    EXPECT_TRUE(platform::appkit::Application::shared().alerts().back().showsSuppressionButton);
    EXPECT_TRUE(isIgnored(*other));
    // The ignored device still has an alert, now asking for the opposite, so the next press of the
    // same button takes the device off the ignored ones again.
    EXPECT_EQ(rowAlertState(*output)->title, "Reactivate Tonara’s Processing?");
    pressAlertButton(output, 1);
    system.world.runUntilIdle();   // the suppressible panel answers on a later turn
    EXPECT_FALSE(isIgnored(*other));

    setUnsupportedDeviceAlertSupressed(other, true);
    const size_t before = alertsShown();
    // The earlier state is passed in directly. The row's own state is empty by now, and pressing
    // with that could not show that the button checks the silencing itself.
    SourceViewAlertButton(output).showAlert(state);
    EXPECT_EQ(alertsShown(), before) << "silenced for this device: a press shows nothing";
    EXPECT_FALSE(rowAlertState(*output));
    // Undone at the end, so the silencing does not outlast the test.
    setUnsupportedDeviceAlertSupressed(other, false);
}

TEST_F(SourceAlerts, LearnMoreIsTheButtonAfterTheRemedyAndOpensOnlyAnAddressThatParses)
{
    auto source = application("Music");
    // Each row gives one answer and says whether it should open a page. `hasSecondary` tells
    // whether a remedy takes the second place and moves the help button to the third.
    struct Row {
        const char* name;
        int response;
        bool hasSecondary;
        std::string learnMore;
        bool opens;
    };
    const std::string page = "https://www.example.com/help.php";
    // Responses count from 1000 for the first button. So 1001 opens the page when there is no
    // remedy, but is the remedy itself when there is one, and 1002 then opens the page.
    const Row rows[] = {
        {"second button without a remedy", 1001, false, page, true},
        {"second button with one is the remedy", 1001, true, page, false},
        {"third button with a remedy", 1002, true, page, true},
        {"the first button", 1000, false, page, false},
        {"no page", 1001, false, "", false},
        {"an address that does not parse", 1001, false, "not an address", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for each row, so a page opened by one case is not counted in the next.
        platform::appkit::resetOpenedURLs();
        SourceViewAlertButton::handleResponse(row.response, "exclusive", *source, row.hasSecondary, row.learnMore);
        EXPECT_EQ(platform::appkit::openedURLs().size(), row.opens ? 1u : 0u);
    }
}

namespace {

// The alert button's markup built as a row holds it, bound to `source`; the button view, or none.
struct BuiltAlertButton {
    // The caller holds the root so that the whole tree, and not just the button, lives as long as
    // the test uses it.
    std::shared_ptr<QXView> root;
    std::shared_ptr<QXBuilderButtonView> button;
};

BuiltAlertButton buildAlertButton(const std::shared_ptr<TNModelSource>& source)
{
    TNInstallApplicationMarkup();
    BuiltAlertButton built;
    // In a row, as a source row holds it: a host made of the button alone would take its place.
    const QXMarkupNode row = QXMarkupNode::stack("row", "left", std::nullopt, "x", {}, {SourceViewAlertButton::markup()});
    const QXMarkupNode root = QXMarkupNode::frameHost(40, 40, false, {row});
    auto made = QXBuilderRenderer::viewFromMarkup(platform::foundation::Value(root.compileInfo()));
    // The failure is recorded and both pointers stay null, so callers check the button before
    // using it.
    if (!made.ok()) {
        ADD_FAILURE() << made.error().message;
        return built;
    }
    built.root = std::dynamic_pointer_cast<QXView>(made.value());
    // The row's source is itself the model the markup binds to, and it is attached before the
    // layout.
    vlAttachViewsToModel(*built.root, source);
    built.root->setFrame(CGRectMake(0, 0, 40, 40));
    built.root->vlLayoutFlexNow();
    vlForViewAndSubviews(*built.root, [&](platform::appkit::View& view) {
        // Only the first button view in tree order is kept; the later ones are passed over.
        if (auto* found = dynamic_cast<QXBuilderButtonView*>(&view); found && !built.button)
            built.button = std::static_pointer_cast<QXBuilderButtonView>(found->shared_from_this());
    });
    return built;
}

} // namespace

TEST_F(SourceAlerts, TheAlertButtonReadsOutTheRowsAlertAndAPressShowsIt)
{
    WindowMode::shared().setShowingAlerts(true);
    auto source = routedTo("Music", system.speakers());
    // The flags give the row an alert without any device or process being involved, so the
    // speakers can stay as they are.
    source->tahoeCompatibilityModeFlags.rawValue = 1;
    const BuiltAlertButton built = buildAlertButton(source);
    ASSERT_TRUE(built.button);
    EXPECT_FALSE(built.button->isHidden()) << "the row has an alert";
    EXPECT_EQ(built.button->accessibilityRoleDescription(), std::optional<std::string>("Alert Button"));
    // The label is the alert's title alone, while the tool tip adds the word "Alert" to it.
    EXPECT_EQ(built.button->accessibilityLabel(), std::optional<std::string>("MacOS 26 (Tahoe) Compatibility Issue"));
    EXPECT_EQ(built.button->vlHelper().toolTip(), std::optional<std::string>("MacOS 26 (Tahoe) Compatibility Issue Alert"));

    const size_t before = alertsShown();
    // The press goes through accessibility, so the button's action is reached without a mouse
    // event or a window.
    EXPECT_TRUE(built.button->accessibilityPerformPress());
    ASSERT_EQ(alertsShown(), before + 1) << "a press shows the row's alert";
    const auto shown = platform::appkit::Application::shared().alerts().back();
    EXPECT_EQ(shown.messageText, "MacOS 26 (Tahoe) Compatibility Issue");
    // This alert has no remedy, so "Learn More…" moves up to second place.
    EXPECT_EQ(shown.buttons, (std::vector<std::string> {"OK", "Learn More…"}));

    // A row without an alert, and one while the popover shows none, keep the button hidden.
    auto quiet = routedTo("Podcasts", system.speakers());
    // A new button is built for each case, so what is checked is the state it takes on when bound
    // and not a later update.
    const BuiltAlertButton calm = buildAlertButton(quiet);
    ASSERT_TRUE(calm.button);
    EXPECT_TRUE(calm.button->isHidden());
    // The source still carries its flags, so the window mode alone hides this button.
    WindowMode::shared().setShowingAlerts(false);
    const BuiltAlertButton off = buildAlertButton(source);
    ASSERT_TRUE(off.button);
    EXPECT_TRUE(off.button->isHidden()) << "the popover shows no alerts";
}
