// The volume-key controller: when the taps are on, and what each key does to the volume, the mute state, the display and the sound.
#include "ScratchSystemRoot.h"
#include "TNAudio.h"
#include "TNAudioMediaKeyListenerController.h"
#include "TNAudioStandardDefaults.h"
#include "TNAudioVolumeKeysDisplay.h"
#include "TNVolumePop.h"

#include "TNAudio/tests/Engine/EngineTestWorld.h"
#include "TNAudio/tests/Engine/FakeDaemon.h"

#include "MWAppController.h"

#include "platform/AppKit/Sound.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/Preferences.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/AccessibilityTrust.h"
#include "platform/System/EventTap.h"
#include "platform/System/OSDFramework.h"
#include "platform/System/OperatingSystemVersion.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;
using platform::foundation::Value;
using engine_test::FakeDaemon;
using platform::system::EventTaps;

namespace {

// Speakers with a volume control of their own, and a display output without one.
const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "manufacturer": "Maker", "modelUID": "Speakers:1", "transport": "bltn",
     "sampleRate": 48000, "sampleRates": [48000], "output": {"streams": [{"channels": 2}], "volume": 0.5}},
    {"uid": "Display", "name": "Display", "manufacturer": "Maker", "modelUID": "Display:1", "transport": "hdmi",
     "sampleRate": 48000, "sampleRates": [48000], "output": {"streams": [{"channels": 2}]}}
  ],
  "defaults": {"output": "Speakers", "soundEffects": "Speakers"}
})";

class FakeDeviceSide : public TNMediaKeyVolumeChangedDelegate {
public:
    void mediaKeysVolumeSet(float value) override
    {
        volumeSets.push_back(value);
        volume = value;
    }
    void mediaKeysMuteSet(bool value) override
    {
        muteSets.push_back(value);
        muted = value;
    }
    std::string mediaKeysCurrentDeviceName() override { return "Speakers"; }
    std::optional<std::string> mediaKeysCurrentDeviceSymbolName() override { return "hifispeaker"; }
    float mediaKeysCurrentVolume() override { return volume; }
    bool mediaKeysCurrentMute() override { return muted; }

    float volume = 0.5f;
    bool muted = false;
    std::vector<float> volumeSets;
    std::vector<bool> muteSets;
};

class RecordingDisplay : public TNAudioVolumeKeysDisplay {
public:
    struct Shown {
        bool muted;
        std::string name;
        std::optional<std::string> symbol;
        float volume;
    };
    void show(bool muted, const std::string& deviceName, const std::optional<std::string>& deviceSymbolName,
        const std::optional<platform::graphics::Image>&, float volume) override
    {
        shown.push_back({muted, deviceName, deviceSymbolName, volume});
        events.push_back("show");
    }
    void hideOSD() override { events.push_back("hide"); }
    void requestHide() override { events.push_back("request hide"); }

    std::vector<Shown> shown;
    std::vector<std::string> events;
};

class VolumeKeyControllerTest : public ::testing::Test {
protected:
    VolumeKeyControllerTest()
    {
        EventTaps::shared().reset();
        platform::system::AccessibilityTrust::shared().reset();
        platform::foundation::setSystemLogCapture([](const std::string&) { });
        platform::appkit::Sound::resetPlayed();
        TNAudioVolumeKeysDisplay::setShared(display);
        root.addFile(TNVolumePopSoundPath, "FORM....AIFF");
        using namespace platform::defaults;
        EXPECT_TRUE(Preferences::setValue(TNVolumePopFeedbackKey, Value(1), kGlobalPreferencesDomain, PreferencesUser::Current, PreferencesHost::Any));
    }
    ~VolumeKeyControllerTest() override
    {
        // A sound still waiting to coalesce plays before the clock goes.
        test.world.advance(1s);
        controller.reset();
        engine.reset();
        test.world.runUntilIdle();
        TNAudioVolumeKeysDisplay::setShared(nullptr);
        TNAudioDaemon::setShared(nullptr);
        MWSetActiveSession(true);
        OperatingSystemVersion::setCurrent(std::nullopt);
        EventTaps::shared().reset();
        platform::foundation::setSystemLogCapture(nullptr);
        platform::appkit::Sound::resetPlayed();
    }
    using OperatingSystemVersion = platform::system::OperatingSystemVersion;

    void makeController(bool withDelegate = true)
    {
        engine = TNAudio::create();
        controller = TNAudioMediaKeyListenerController::create(withDelegate ? std::weak_ptr(side) : std::weak_ptr<FakeDeviceSide>(), engine);
        test.world.runUntilIdle();
    }
    size_t sounds()
    {
        test.world.advance(150ms);
        return platform::appkit::Sound::played().size();
    }
    void setSession(bool active)
    {
        MWSetActiveSession(active);
        auto& workspace = platform::appkit::Workspace::shared().notificationCenter();
        workspace.post(active ? platform::appkit::WorkspaceSessionDidBecomeActiveNotification
                              : platform::appkit::WorkspaceSessionDidResignActiveNotification);
        test.world.runUntilIdle();
    }
    size_t ourTaps() const
    {
        size_t count = 0;
        for (const auto& tap : EventTaps::shared().tapList(128))
            count += tap.tappingProcess == getpid();
        return count;
    }

    engine_test::EngineTestWorld test{kWorld};
    keys_test::ScratchSystemRoot root;
    std::shared_ptr<FakeDaemon> daemon = FakeDaemon::install();
    std::shared_ptr<RecordingDisplay> display = std::make_shared<RecordingDisplay>();
    std::shared_ptr<FakeDeviceSide> side = std::make_shared<FakeDeviceSide>();
    std::shared_ptr<TNAudio> engine;
    std::shared_ptr<TNAudioMediaKeyListenerController> controller;
};

TEST_F(VolumeKeyControllerTest, StepSnapAndMuteTable)
{
    makeController();
    struct Row {
        const char* name;
        float volume;
        bool muted;
        int32_t key;
        bool repeat;
        bool fine;
        std::optional<float> volumeSet;
        std::optional<bool> muteSet;
        float shownVolume;
        bool shownMuted;
        size_t sounds;
    };
    constexpr int32_t up = TNAudioMediaKeyVolumeUp, down = TNAudioMediaKeyVolumeDown, mute = TNAudioMediaKeyMute;
    const Row rows[] = {
        {"0.5 up", 0.5f, false, up, false, false, 0.5625f, {}, 0.5625f, false, 1},
        {"0.52 up", 0.52f, false, up, false, false, 0.5625f, {}, 0.5625f, false, 1},
        {"0.49 up", 0.49f, false, up, false, false, 0.5f, {}, 0.5f, false, 1},
        {"0.5 down", 0.5f, false, down, false, false, 0.4375f, {}, 0.4375f, false, 1},
        {"0.52 down", 0.52f, false, down, false, false, 0.5f, {}, 0.5f, false, 1},
        {"1.0 up", 1.0f, false, up, false, false, {}, {}, 1.0f, false, 1},
        {"0.5 up in fine steps", 0.5f, false, up, false, true, 0.515625f, {}, 0.515625f, false, 1},
        {"0.05 down reaches zero and mutes", 0.05f, false, down, false, false, 0.0f, true, 0.0f, true, 0},
        {"muted 0.5 up unmutes", 0.5f, true, up, false, false, 0.5625f, false, 0.5625f, false, 1},
        {"muted 0.5 down unmutes", 0.5f, true, down, false, false, 0.4375f, false, 0.4375f, false, 1},
        {"mute at 0.52 snaps", 0.52f, false, mute, false, false, 0.5625f, true, 0.5625f, true, 0},
        {"mute at 0.52 in fine steps", 0.52f, false, mute, false, true, {}, true, 0.52f, true, 0},
        {"mute key unmutes", 0.5f, true, mute, false, false, {}, false, 0.5f, false, 1},
        {"mute repeat changes nothing", 0.5f, false, mute, true, false, {}, {}, 0.5f, false, 0},
        {"volume up repeat", 0.5f, false, up, true, false, 0.5625f, {}, 0.5625f, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        side->volume = row.volume;
        side->muted = row.muted;
        side->volumeSets.clear();
        side->muteSets.clear();
        display->shown.clear();
        platform::appkit::Sound::resetPlayed();
        EventTaps::shared().setModifierFlags(row.fine ? platform::system::kEventFlagOption | platform::system::kEventFlagShift : 0);

        controller->mediaKeyEvent(row.key, true, row.repeat, TNAudioMediaKeyEventSourceHID);
        EXPECT_EQ(side->volumeSets, row.volumeSet ? std::vector<float>{*row.volumeSet} : std::vector<float>{});
        EXPECT_EQ(side->muteSets, row.muteSet ? std::vector<bool>{*row.muteSet} : std::vector<bool>{});
        ASSERT_EQ(display->shown.size(), 1u);
        EXPECT_FLOAT_EQ(display->shown.front().volume, row.shownVolume);
        EXPECT_EQ(display->shown.front().muted, row.shownMuted);
        EXPECT_EQ(display->shown.front().name, "Speakers");
        EXPECT_EQ(display->shown.front().symbol, std::optional<std::string>("hifispeaker"));
        // Shift held with Option does not invert the feedback setting.
        EXPECT_EQ(sounds(), row.sounds);
    }
}

TEST_F(VolumeKeyControllerTest, KeyUpsAndKeysWithoutADelegateChangeNothing)
{
    makeController();
    controller->mediaKeyEvent(TNAudioMediaKeyVolumeUp, false, false, TNAudioMediaKeyEventSourceHID);
    EXPECT_TRUE(side->volumeSets.empty());
    EXPECT_TRUE(display->events.empty());
    EXPECT_EQ(sounds(), 0u);

    controller->setDelegate(std::weak_ptr<TNMediaKeyVolumeChangedDelegate>());
    controller->mediaKeyEvent(TNAudioMediaKeyVolumeUp, true, false, TNAudioMediaKeyEventSourceHID);
    EXPECT_TRUE(side->volumeSets.empty());
    EXPECT_TRUE(display->events.empty());
}

TEST_F(VolumeKeyControllerTest, BrightnessKeyHidesTheDisplayBeforeTheNextVolumeKeyFromRelease26)
{
    struct Row {
        int major;
        platform::dispatch::Duration gap;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {26, 1s, {"request hide", "hide", "show", "show"}},
        {26, 3s, {"request hide", "show", "show"}},
        {15, 1s, {"request hide", "show", "show"}},
    };
    makeController();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.major);
        OperatingSystemVersion::setCurrent(OperatingSystemVersion{row.major, 0, 0});
        display->events.clear();
        controller->mediaKeyEvent(TNAudioMediaKeyBrightnessUp, true, false, TNAudioMediaKeyEventSourceHID);
        test.world.advance(row.gap);
        controller->mediaKeyEvent(TNAudioMediaKeyVolumeUp, true, false, TNAudioMediaKeyEventSourceHID);
        controller->mediaKeyEvent(TNAudioMediaKeyVolumeUp, true, false, TNAudioMediaKeyEventSourceHID);
        EXPECT_EQ(display->events, row.events);
    }
}

TEST_F(VolumeKeyControllerTest, EnableTruthTable)
{
    struct Row {
        bool keyboardVolume, legacy, active;
        const char* output;
        bool predicate;
        bool on;
    };
    const Row rows[] = {
        {true, false, true, "Display", false, true},
        {false, true, true, "Display", false, true},
        {false, false, true, "Display", true, false},
        {true, false, false, "Display", false, false},
        {true, false, true, "Speakers", false, false},
        {true, false, true, "Speakers", true, true},
        {false, false, true, "Speakers", true, false},
        {true, false, false, "Speakers", true, false},
    };
    makeController();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "keyboardVolume " << row.keyboardVolume << " legacy " << row.legacy << " active "
                                          << row.active << " " << row.output << " predicate " << row.predicate);
        TNAudioDefaultsSet(TNAudioKeyboardVolumeKey, Value(row.keyboardVolume));
        TNAudioDefaultsSet(TNAudioLegacySuperVolumeKeysKey, Value(row.legacy));
        setSession(row.active);
        test.makeDefaultOutput(row.output);
        controller->setShouldEnableForDevice([predicate = row.predicate](const std::shared_ptr<HDXDevice>&) { return predicate; });
        EXPECT_EQ(controller->listenerEnabled(), row.on);
        EXPECT_EQ(ourTaps(), row.on ? 2u : 0u);
    }
}

TEST_F(VolumeKeyControllerTest, TapsFollowTheSessionTheOutputAndTheSetting)
{
    test.makeDefaultOutput("Display");
    makeController();
    EXPECT_FALSE(controller->listenerEnabled());
    controller->setEnabled(true);
    EXPECT_TRUE(controller->listenerEnabled());

    setSession(false);
    EXPECT_FALSE(controller->listenerEnabled());
    setSession(true);
    EXPECT_TRUE(controller->listenerEnabled());

    test.makeDefaultOutput("Speakers");
    EXPECT_FALSE(controller->listenerEnabled());
    test.makeDefaultOutput("Display");
    EXPECT_TRUE(controller->listenerEnabled());

    // A changed permission rebuilds the taps.
    const auto before = EventTaps::shared().tapList(128);
    platform::observation::NotificationCenter::defaultCenter().post(TNAudioMediaKeyListenerPermissionsChangedNotification);
    EXPECT_TRUE(controller->listenerEnabled());
    EXPECT_NE(EventTaps::shared().tapList(128).front().eventTapID, before.front().eventTapID);

    // No delegate: switched off, and remembered.
    controller->setDelegate(std::weak_ptr<TNMediaKeyVolumeChangedDelegate>());
    EXPECT_FALSE(controller->enabled());
    EXPECT_FALSE(controller->listenerEnabled());
    EXPECT_EQ(TNAudioStandardDefaults()->objectForKey(TNAudioKeyboardVolumeKey), std::optional(Value(false)));
}

TEST_F(VolumeKeyControllerTest, SettingEnabledRetiresTheOlderKey)
{
    ASSERT_TRUE(TNAudioStandardDefaults()->setObject(TNAudioLegacySuperVolumeKeysKey, Value(true)));
    makeController();
    EXPECT_TRUE(controller->enabled());
    controller->setEnabled(true);
    EXPECT_EQ(TNAudioStandardDefaults()->objectForKey(TNAudioLegacySuperVolumeKeysKey), std::nullopt);
    EXPECT_EQ(TNAudioStandardDefaults()->objectForKey(TNAudioKeyboardVolumeKey), std::optional(Value(true)));
}

TEST_F(VolumeKeyControllerTest, KeysThroughTheTapsReachTheDevice)
{
    test.makeDefaultOutput("Display");
    makeController();
    controller->setEnabled(true);
    ASSERT_TRUE(controller->listenerEnabled());
    EventTaps::shared().post(platform::system::Event::auxiliaryKey(platform::system::kAuxKeySoundUp, true, false));
    test.world.runUntil([] { return EventTaps::shared().inFlightCount() == 0; });
    test.world.runUntilIdle();
    EXPECT_EQ(side->volumeSets, std::vector<float>{0.5625f});
    EXPECT_TRUE(EventTaps::shared().delivered().empty());
}

} // namespace

namespace {

TEST_F(VolumeKeyControllerTest, WithNoOtherDisplayTheChangeShowsOnTheSystemDisplay)
{
    using platform::system::OSDFramework;
    OperatingSystemVersion::setCurrent(OperatingSystemVersion{15, 0, 0});
    OSDFramework::reset();
    OSDFramework::setPresence(OSDFramework::Presence::Installed);
    TNAudioVolumeKeysDisplay::setShared(nullptr);
    makeController();

    controller->mediaKeyEvent(TNAudioMediaKeyVolumeUp, true, false, TNAudioMediaKeyEventSourceHID);
    const auto requests = OSDFramework::requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().image, 3);
    EXPECT_EQ(requests.front().filledChiclets, 36);   // 0.5625 of 64
    EXPECT_EQ(requests.front().totalChiclets, 64);
    OSDFramework::reset();
}

} // namespace
