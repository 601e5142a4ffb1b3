// The key taps: what each event becomes, the login window's de-duplication, switching, the health check and the trust polling.
#include "ScratchSystemRoot.h"
#include "TNAudioMediaKeyEvent.h"
#include "TNAudioMediaKeyListener.h"
#include "TNAudioStandardDefaults.h"

#include "MWAppController.h"

#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Foundation/SystemLog.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/AccessibilityTrust.h"
#include "platform/System/OperatingSystemVersion.h"
#include "platform/System/RunningApplicationsList.h"
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace platform::system;
using keys_test::readAll;
using keys_test::ScratchSystemRoot;

namespace {

constexpr pid_t kLoginWindowPid = 88;

struct KeyCall {
    int32_t keyCode;
    bool state;
    bool repeat;
    TNAudioMediaKeyEventSource source;
    bool operator==(const KeyCall&) const = default;
};

void PrintTo(const KeyCall& call, std::ostream* out)
{
    *out << "{" << call.keyCode << ", " << call.state << ", " << call.repeat << ", " << call.source << "}";
}

class RecordingDelegate : public TNAudioMediaKeyListenerDelegate {
public:
    void mediaKeyEvent(int32_t keyCode, bool state, bool repeat, TNAudioMediaKeyEventSource source) override
    {
        calls.push_back({keyCode, state, repeat, source});
    }
    std::vector<KeyCall> calls;
};

class MediaKeyListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventTaps::shared().reset();
        AccessibilityTrust::shared().reset();
        OperatingSystemVersion::setCurrent(OperatingSystemVersion{15, 0, 0});
        RunningApplications::setShared(RunningApplicationsList::create(
            {RunningApplication{.pid = kLoginWindowPid, .bundleIdentifier = TNAudioLoginWindowBundleID}}));
        platform::foundation::setSystemLogCapture([this](const std::string& line) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        });
        listener->setDelegate(delegate);
    }

    void TearDown() override
    {
        listener->cleanup();
        TNAudioMediaKeyListener::setPollingPrivileges(false);
        world.runUntilIdle();
        platform::foundation::setSystemLogCapture(nullptr);
        RunningApplications::setShared(nullptr);
        OperatingSystemVersion::setCurrent(std::nullopt);
        EventTaps::shared().reset();
        AccessibilityTrust::shared().reset();
    }

    std::vector<std::string> log()
    {
        std::lock_guard lock(m_logMutex);
        return m_log;
    }
    size_t logged(const std::string& line)
    {
        auto lines = log();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }
    void clearLog()
    {
        std::lock_guard lock(m_logMutex);
        m_log.clear();
    }

    // Sends one event and waits until the taps and the main queue are done with it.
    // True when it reached the system.
    bool send(std::shared_ptr<Event> event, bool toLoginWindow = false)
    {
        const size_t before = EventTaps::shared().delivered().size();
        if (toLoginWindow)
            EventTaps::shared().postToPid(kLoginWindowPid, std::move(event));
        else
            EventTaps::shared().post(std::move(event));
        world.runUntil([] { return EventTaps::shared().inFlightCount() == 0; });
        world.runUntilIdle();
        return EventTaps::shared().delivered().size() > before;
    }

    std::vector<EventTapInformation> ourTaps() const
    {
        std::vector<EventTapInformation> ours;
        for (const auto& tap : EventTaps::shared().tapList(128)) {
            if (tap.tappingProcess == getpid())
                ours.push_back(tap);
        }
        return ours;
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory settings;
    std::shared_ptr<TNAudioMediaKeyListener> listener = TNAudioMediaKeyListener::create();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

private:
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

TEST(MediaKeyEventBytes, ReadsSubtypeAndData1SixtyEightBytesFromTheEnd)
{
    std::vector<uint8_t> bytes(100, 0xEE);
    const size_t at = bytes.size() - 68;
    const uint8_t words[] = {0, 0, 0, 8, 0xEE, 0xEE, 0xEE, 0xEE, 0x00, 0x07, 0x0A, 0x01};
    std::copy(std::begin(words), std::end(words), bytes.begin() + static_cast<ptrdiff_t>(at));
    EXPECT_EQ(TNAudioReadFlattenedEvent(bytes), (TNAudioFlattenedEventWords{8, 0x00070A01}));
    EXPECT_EQ(TNAudioReadFlattenedEvent(std::span(bytes).last(68)), (TNAudioFlattenedEventWords{8, 0x00070A01}));
    EXPECT_EQ(TNAudioReadFlattenedEvent(std::span(bytes).last(67)), std::nullopt);
    EXPECT_EQ(TNAudioReadFlattenedEvent({}), std::nullopt);
}

TEST(MediaKeyEventBytes, DecodesTheKeyOfData1)
{
    struct Row {
        uint32_t data1;
        TNAudioAuxiliaryKey key;
    };
    const Row rows[] = {
        {0x00000A00, {0, 0x0A00, true, false}},
        {0x00010B00, {1, 0x0B00, false, false}},
        {0x00070A01, {7, 0x0A01, true, true}},
        {0x00070B01, {7, 0x0B01, false, true}},
        {0x00020AFF, {2, 0x0AFF, true, true}},
        {0xFFFF0C00, {0xFFFF, 0x0C00, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.data1);
        const TNAudioAuxiliaryKey key = TNAudioDecodeAuxiliaryKey(row.data1);
        EXPECT_EQ(key.keyCode, row.key.keyCode);
        EXPECT_EQ(key.keyFlags, row.key.keyFlags);
        EXPECT_EQ(key.down, row.key.down);
        EXPECT_EQ(key.repeat, row.key.repeat);
    }
}

TEST(MediaKeyEventBytes, LoginWindowDeduplicationTable)
{
    struct Row {
        bool down, repeat, gotKeyDown;
        bool handle, gotKeyDownAfter;
    };
    const Row rows[] = {
        {true, false, false, true, true},
        {true, false, true, false, true},
        {false, false, true, false, false},
        {false, false, false, true, false},
        {true, true, false, true, true},
        {true, true, true, true, true},
        {false, true, false, true, false},
        {false, true, true, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "down " << row.down << " repeat " << row.repeat << " got " << row.gotKeyDown);
        bool gotKeyDown = row.gotKeyDown;
        EXPECT_EQ(TNAudioLoginWindowShouldHandle(row.down, row.repeat, gotKeyDown), row.handle);
        EXPECT_EQ(gotKeyDown, row.gotKeyDownAfter);
    }
}

TEST_F(MediaKeyListenerTest, EachEventOfTheHIDTapIsHandledSwallowedOrPassedOn)
{
    listener->setEnabled(true);
    ASSERT_TRUE(listener->enabled());
    struct Row {
        const char* name;
        std::shared_ptr<Event> event;
        std::vector<KeyCall> calls;
        bool passedOn;
    };
    const std::vector<uint8_t> shortData(67, 0);
    const Row rows[] = {
        {"volume up down", Event::auxiliaryKey(kAuxKeySoundUp, true, false), {{0, true, false, 0}}, false},
        {"volume down up", Event::auxiliaryKey(kAuxKeySoundDown, false, false), {{1, false, false, 0}}, false},
        {"mute repeat", Event::auxiliaryKey(kAuxKeyMute, true, true), {{7, true, true, 0}}, false},
        {"option with volume up", Event::auxiliaryKey(kAuxKeySoundUp, true, false, kEventFlagOption), {}, true},
        {"option and control with mute", Event::auxiliaryKey(kAuxKeyMute, true, false, kEventFlagOption | kEventFlagControl), {}, true},
        {"option and shift with volume up", Event::auxiliaryKey(kAuxKeySoundUp, true, false, kEventFlagOption | kEventFlagShift),
            {{0, true, false, 0}}, false},
        {"command with volume down", Event::auxiliaryKey(kAuxKeySoundDown, true, false, kEventFlagCommand), {{1, true, false, 0}}, false},
        {"brightness up down", Event::auxiliaryKey(kAuxKeyBrightnessUp, true, false), {{2, true, false, 0}}, true},
        {"brightness down up", Event::auxiliaryKey(kAuxKeyBrightnessDown, false, false), {{3, true, false, 0}}, true},
        {"other auxiliary key", Event::auxiliaryKey(16, true, false), {}, true},
        {"key code 144", Event::keyboard(kEventKeyDown, 144), {{3, true, false, 0}}, true},
        {"key code 145", Event::keyboard(kEventKeyDown, 145), {{2, true, false, 0}}, true},
        {"ordinary key", Event::keyboard(kEventKeyDown, 0), {}, true},
        {"67 bytes of data", Event::withData(Event::auxiliaryKey(kAuxKeyMute, true, false)->fields(), shortData), {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        delegate->calls.clear();
        EXPECT_EQ(send(row.event), row.passedOn);
        EXPECT_EQ(delegate->calls, row.calls);
    }
    EXPECT_EQ(logged("TNAudioMediaKeyListener keyCode=0 keyFlags=2560 keyDown=1 keyRepeat=0 source=0"), 2u);
    EXPECT_EQ(logged("TNAudioMediaKeyListener keyCode=7 keyFlags=2561 keyDown=1 keyRepeat=1 source=0"), 1u);
}

TEST_F(MediaKeyListenerTest, LoginWindowTapHandlesEachPressOnce)
{
    listener->setEnabled(true);
    struct Step {
        bool down, repeat;
        bool handled;
    };
    // Press, second down without an up, up; then a held key's repeats; then a lone up.
    const Step steps[] = {
        {true, false, true}, {true, false, false}, {false, false, false},
        {true, false, true}, {true, true, true}, {true, true, true}, {false, false, false},
        {false, false, true},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        delegate->calls.clear();
        EXPECT_FALSE(send(Event::auxiliaryKey(kAuxKeySoundUp, step.down, step.repeat), true));
        const std::vector<KeyCall> expected = step.handled
            ? std::vector<KeyCall>{{0, step.down, step.repeat, TNAudioMediaKeyEventSourceLoginWindow}} : std::vector<KeyCall>{};
        EXPECT_EQ(delegate->calls, expected);
    }
}

TEST_F(MediaKeyListenerTest, LockAndSleepRequestsOfTheHIDTapAreSwallowedFromRelease15)
{
    struct Row {
        const char* name;
        int major;
        std::shared_ptr<Event> event;
        bool toLoginWindow;
        bool passedOn;
    };
    const Row rows[] = {
        {"lock request", 15, Event::systemDefined(kSystemDefinedLockRequest, 0, 0), false, false},
        {"lock request with data", 15, Event::systemDefined(kSystemDefinedLockRequest, 1, 0), false, false},
        {"sleep request with data", 15, Event::systemDefined(kSystemDefinedSleepRequest, 0, 5, kEventFlagCommand | kEventFlagOption), false, false},
        {"lock request on release 14", 14, Event::systemDefined(kSystemDefinedLockRequest, 0, 0), false, true},
        {"lock request at the login window", 15, Event::systemDefined(kSystemDefinedLockRequest, 0, 0), true, true},
        {"sleep request at the login window", 15, Event::systemDefined(kSystemDefinedSleepRequest, 0, 0), true, true},
        {"another subtype", 15, Event::systemDefined(3, 0, 0), false, true},
    };
    listener->setEnabled(true);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OperatingSystemVersion::setCurrent(OperatingSystemVersion{row.major, 0, 0});
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(send(row.event, row.toLoginWindow), row.passedOn);
        ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(delegate->calls.empty());
    }
}

TEST_F(MediaKeyListenerTest, SleepRequestRunsThePowerToolByItsPathWithoutAShell)
{
    ScratchSystemRoot root;
    root.addTool("/usr/bin/pmset", root.path() / "system-tool.txt");
    // A tool of that name earlier on the search path must not be the one run.
    const auto decoy = root.path() / "decoy";
    ScratchSystemRoot::addToolAt(decoy / "pmset", root.path() / "decoy-tool.txt");
    const std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (decoy.string() + ":" + savedPath).c_str(), 1);

    listener->setEnabled(true);
    EXPECT_FALSE(send(Event::systemDefined(kSystemDefinedSleepRequest, 0, 0, kEventFlagCommand | kEventFlagOption)));
    setenv("PATH", savedPath.c_str(), 1);

    EXPECT_EQ(readAll(root.path() / "system-tool.txt"), (root.path() / "usr/bin/pmset").string() + " sleepnow\n");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "decoy-tool.txt"));
}

TEST_F(MediaKeyListenerTest, LockRequestsLoadTheLoginFrameworkOnceItIsThere)
{
    TNAudioMediaKeyListener::forgetLoginFramework();
    ScratchSystemRoot root;
    root.addTool("/usr/bin/pmset", root.path() / "system-tool.txt");
    const std::string framework = "/System/Library/PrivateFrameworks/login.framework/Versions/Current/login";
    listener->setEnabled(true);
    auto lockRequest = [&](std::shared_ptr<Event> event) {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(send(std::move(event)));
        return ::testing::internal::GetCapturedStderr();
    };

    // A sleep request without both Command and Option locks instead.
    const std::string missing = lockRequest(Event::systemDefined(kSystemDefinedSleepRequest, 0, 0, kEventFlagCommand));
    EXPECT_EQ(missing.rfind("Failed to load login framework: ", 0), 0u) << missing;
    EXPECT_EQ(missing.back(), '\n');
    EXPECT_FALSE(std::filesystem::exists(root.path() / "system-tool.txt"));

    std::filesystem::create_directories(root.below(framework).parent_path());
    std::filesystem::copy_file(TNAUDIO_KEYS_FAKE_LOGIN_FRAMEWORK_WITHOUT_LOCK, root.below(framework));
    const std::string noFunction = lockRequest(Event::systemDefined(kSystemDefinedLockRequest, 0, 0));
    EXPECT_EQ(noFunction.rfind("Failed to find SACLockScreenImmediate: ", 0), 0u) << noFunction;

    // The library without the function was let go: a later request loads afresh.
    std::filesystem::copy_file(TNAUDIO_KEYS_FAKE_LOGIN_FRAMEWORK, root.below(framework), std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(lockRequest(Event::systemDefined(kSystemDefinedLockRequest, 0, 0)), "");
    EXPECT_EQ(lockRequest(Event::systemDefined(kSystemDefinedSleepRequest, 0, 0)), "");
    void* loaded = dlopen(root.below(framework).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr);
    auto* locks = static_cast<std::atomic<int>*>(dlsym(loaded, "fakeLoginLockCount"));
    ASSERT_NE(locks, nullptr);
    EXPECT_EQ(locks->load(), 2);
    dlclose(loaded);
    TNAudioMediaKeyListener::forgetLoginFramework();
}

TEST_F(MediaKeyListenerTest, SwitchingOnAndOff)
{
    // Off while off: nothing, not even a message.
    listener->setEnabled(false);
    EXPECT_TRUE(log().empty());

    listener->setEnabled(true);
    listener->setEnabled(true);
    EXPECT_TRUE(listener->enabled());
    EXPECT_EQ(logged("TNAudioMediaKeyListener: setEnabled:YES"), 1u);
    const auto taps = ourTaps();
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(std::count_if(taps.begin(), taps.end(), [](const auto& tap) { return tap.processBeingTapped == kLoginWindowPid; }), 1);
    for (const auto& tap : taps)
        EXPECT_EQ(tap.eventsOfInterest, 0x4400u);

    listener->setEnabled(false);
    EXPECT_FALSE(listener->enabled());
    EXPECT_EQ(logged("TNAudioMediaKeyListener: setEnabled:NO"), 1u);
    EXPECT_EQ(logged("TNAudioMediaKeyListener: Cleaning Up"), 1u);
    EXPECT_TRUE(ourTaps().empty());
    EXPECT_TRUE(send(Event::auxiliaryKey(kAuxKeySoundUp, true, false)));
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(MediaKeyListenerTest, FailuresLeaveTheListenerOff)
{
    struct Row {
        const char* name;
        bool trusted, tapFails, sourceFails;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"not trusted", false, false, false, {}},
        {"tap creation fails", true, true, false,
            {"TNAudioMediaKeyListener: setEnabled:YES", "TNAudioMediaKeyListener: CGEventTapCreate FAILED", "TNAudioMediaKeyListener: Cleaning Up"}},
        {"source creation fails", true, false, true,
            {"TNAudioMediaKeyListener: setEnabled:YES", "TNAudioMediaKeyListener: CFMachPortCreateRunLoopSource FAILED", "TNAudioMediaKeyListener: Cleaning Up"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clearLog();
        AccessibilityTrust::shared().setTrusted(row.trusted);
        EventTaps::shared().setTapCreationFails(row.tapFails);
        EventTaps::shared().setRunLoopSourceCreationFails(row.sourceFails);
        listener->setEnabled(true);
        EXPECT_FALSE(listener->enabled());
        EXPECT_EQ(log(), row.lines);
        EXPECT_TRUE(ourTaps().empty());
        // Nothing polls a listener that never came on.
        world.advance(6s);
        EXPECT_EQ(logged("TNAudioMediaKeyListener:- Event Tap Failed: Resetting"), 0u);
    }
}

TEST_F(MediaKeyListenerTest, CleanupRightAfterSwitchingOnEndsTheTapThread)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        listener->setEnabled(true);
        listener->cleanup();
        EXPECT_TRUE(ourTaps().empty());
        // Nothing of ours is left in the chain to hold an event back.
        EXPECT_TRUE(send(Event::auxiliaryKey(kAuxKeyMute, true, false)));
    }
    EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(MediaKeyListenerTest, HealthCheckRebuildsATapTheWindowServerDisabled)
{
    listener->setEnabled(true);
    const auto before = ourTaps();
    ASSERT_EQ(before.size(), 2u);
    EventTaps::shared().disable(before.front().eventTapID);
    world.runUntilIdle();
    EXPECT_FALSE(listener->enabled());

    world.advance(4900ms);
    EXPECT_EQ(logged("TNAudioMediaKeyListener:- Event Tap Failed: Resetting"), 0u);
    world.advance(100ms);
    EXPECT_EQ(logged("TNAudioMediaKeyListener:- Event Tap Failed: Resetting"), 1u);
    EXPECT_TRUE(listener->enabled());
    const auto after = ourTaps();
    ASSERT_EQ(after.size(), 2u);
    for (const auto& tap : after)
        EXPECT_GT(tap.eventTapID, before.back().eventTapID);
    EXPECT_FALSE(send(Event::auxiliaryKey(kAuxKeySoundDown, true, false)));
    EXPECT_EQ(delegate->calls, (std::vector<KeyCall>{{1, true, false, 0}}));

    // Healthy taps are left alone.
    world.advance(5s);
    EXPECT_EQ(logged("TNAudioMediaKeyListener:- Event Tap Failed: Resetting"), 1u);
}

TEST_F(MediaKeyListenerTest, PriorityTapIsKeptAtTheHeadOfTheChain)
{
    for (bool priority : {false, true}) {
        SCOPED_TRACE(priority);
        clearLog();
        ASSERT_TRUE(TNAudioStandardDefaults()->setObject(TNAudioPrioritySuperVolumeKeysPreferenceKey, platform::foundation::Value(priority)));
        listener->setEnabled(true);
        EXPECT_EQ(EventTaps::shared().tapList(128).front().tappingProcess, getpid());
        EventTaps::shared().addForeignTap(getpid() + 1, EventTapLocation::HID, EventTapPlacement::HeadInsert);
        world.advance(5s);
        EXPECT_EQ(logged("TNAudioMediaKeyListener: Event tap is not first in queue. Resetting..."), priority ? 1u : 0u);
        EXPECT_EQ(logged("TNAudioMediaKeyListener: event tap reset"), priority ? 1u : 0u);
        EXPECT_EQ(EventTaps::shared().tapList(128).front().tappingProcess == getpid(), priority);
        EXPECT_TRUE(listener->enabled());
        listener->cleanup();
        EventTaps::shared().reset();
    }
}

TEST_F(MediaKeyListenerTest, HeadTapCheckOfAnEmptyTapListChangesNothing)
{
    ASSERT_TRUE(EventTaps::shared().tapList(128).empty());
    listener->ensureIsHeadTap();
    EXPECT_TRUE(log().empty());
    EXPECT_FALSE(listener->enabled());
}

TEST_F(MediaKeyListenerTest, DelegateGoneBeforeDeliveryHearsNothing)
{
    listener->handleAndReleaseMediaKeyEvent(TNAudioMediaKeyVolumeUp, true, false, TNAudioMediaKeyEventSourceHID);
    std::weak_ptr<RecordingDelegate> weak = delegate;
    delegate.reset();
    world.runUntilIdle();
    EXPECT_TRUE(weak.expired());

    auto another = std::make_shared<RecordingDelegate>();
    listener->setDelegate(another);
    listener->handleAndReleaseMediaKeyEvent(TNAudioMediaKeyVolumeUp, true, false, TNAudioMediaKeyEventSourceHID);
    world.runUntilIdle();
    EXPECT_EQ(another->calls, (std::vector<KeyCall>{{0, true, false, 0}}));
}

void activate(const std::string& bundleIdentifier)
{
    platform::appkit::Workspace::shared().postDidActivateApplication(RunningApplication{.pid = 500, .bundleIdentifier = bundleIdentifier});
}

TEST_F(MediaKeyListenerTest, TrustIsPolledWhileSystemSettingsIsFrontmost)
{
    size_t changes = 0;
    auto token = platform::observation::NotificationCenter::defaultCenter().addObserver(
        TNAudioMediaKeyListenerPermissionsChangedNotification, nullptr, nullptr, [&](const auto&) { ++changes; });
    AccessibilityTrust::shared().setTrusted(false);

    activate("com.example.editor");
    EXPECT_FALSE(TNAudioMediaKeyListener::pollingPrivileges());
    activate(TNAudioSystemSettingsBundleID);
    EXPECT_TRUE(TNAudioMediaKeyListener::pollingPrivileges());
    world.advance(2s);
    EXPECT_EQ(changes, 0u);

    AccessibilityTrust::shared().setTrusted(true);
    world.advance(499ms);
    EXPECT_EQ(changes, 0u);
    world.advance(1ms);
    EXPECT_EQ(changes, 1u);
    world.advance(2s);
    EXPECT_EQ(changes, 1u);

    activate("com.example.editor");
    EXPECT_FALSE(TNAudioMediaKeyListener::pollingPrivileges());
    AccessibilityTrust::shared().setTrusted(false);
    world.advance(2s);
    EXPECT_EQ(changes, 1u);
}

TEST_F(MediaKeyListenerTest, RequestingPrivilegesShowsThePermissionWindowOnlyWhenUntrusted)
{
    auto* controller = MWAppController::sharedController();
    const size_t windows = controller->accessibilityPermissionWindowCount();
    TNAudioMediaKeyListener::requestPrivileges();
    EXPECT_EQ(controller->accessibilityPermissionWindowCount(), windows);
    AccessibilityTrust::shared().setTrusted(false);
    TNAudioMediaKeyListener::requestPrivileges();
    EXPECT_EQ(controller->accessibilityPermissionWindowCount(), windows + 1);
    EXPECT_EQ(AccessibilityTrust::shared().promptCount(), 1u);
}

} // namespace
