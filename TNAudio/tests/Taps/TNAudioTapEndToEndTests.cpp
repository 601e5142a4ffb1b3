// TNAudioTapEndToEndTests: a tap manager in this process, the daemon stand-in and the shared audio system in processes
// of their own, in real time: an application's tone taken from its device, processed by the manager and played there.
#include "TNAudioTap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "HDXDevice+TNAudioKeys.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "HDXProcessManager.h"
#include "HDXProcessReferenceWith.h"
#include "KSAudiodClient.h"
#include "MWDebugCenter.h"
#include "TNAudio.h"
#include "TNAudioProcessManager.h"
#include "TNAudioScriptedOwnerLookups.h"
#include "TNAudioTapActivityTracker.h"
#include "TNAudioTapConfig.h"
#include "TNAudioTapModel.h"
#include "TNTap.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/AppKit/Application.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/testing/DeviceListening.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"
#include "platform/CoreAudio/testing/SignalMeasure.h"
#include "platform/Defaults/testing/ScratchDirectory.h"

using namespace KSAudiodClientTestSupport;
using namespace std::chrono_literals;
using platform::coreaudio::testing::amplitudeAt;
using platform::coreaudio::testing::decibels;
using platform::coreaudio::testing::deviceNamed;
using platform::coreaudio::testing::SharedAudioSystem;

namespace {

constexpr double kEndToEndSilent = -100;

// The player's 1 kHz tone at −6 dB on the speakers, the default output; the radio's on a six-channel interface.
const char* kEndToEndWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Interface", "name": "Interface", "transport": "usb ", "output": {"streams": [{"channels": 6}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["Interface"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}}
  ],
  "defaults": {"output": "Speakers"}
})";

// The tone's level on the first channel of a device of `channels` channels over 100 ms, after the first 50 ms: the
// upper fifth of its 10 ms windows, so that cycles a loaded machine drops between the processes do not count.
double toneLevelOn(const char* uid, size_t channels = 2)
{
    const auto runs = platform::coreaudio::testing::listenTo(deviceNamed(uid), 7200, channels, 5s);
    auto levelOf = [](const std::vector<float>& left) {
        constexpr size_t kWindow = 480;
        if (left.size() < 7200)
            return kEndToEndSilent;
        std::vector<double> levels;
        for (size_t start = 2400; start + kWindow <= 7200; start += kWindow) {
            const std::vector<float> part(left.begin() + long(start), left.begin() + long(start + kWindow));
            levels.push_back(std::max(decibels(amplitudeAt(part, 1, 0, 1000, 48000)), kEndToEndSilent));
        }
        const size_t upper = levels.size() * 4 / 5;
        std::nth_element(levels.begin(), levels.begin() + long(upper), levels.end());
        return levels[upper];
    };
    return platform::coreaudio::testing::heardOnce(runs, levelOf, -60, kEndToEndSilent);
}

class TapManagerEndToEnd : public ::testing::Test {
protected:
    TapManagerEndToEnd()
    {
        // The daemon's end at teardown reads as the driver's removal, whose alert would end the process.
        platform::appkit::Application::shared().reset();
        platform::appkit::Application::shared().setTerminateHook([] { });
        TNAudioRegisterDeviceKeys();
        TNAudioRegisterStandInDeviceKeys();
        TNAudioRegisterDeviceManagerKeys();
        tracking = startSystemDeviceTracking(*HDXDeviceManager::sharedDeviceManager());
        HDXProcessManager::resetSharedProcessManager();
        lookups = std::make_shared<TNAudioScriptedOwnerLookups>();
        processes = TNAudioProcessManager::create(lookups, HDXProcessManager::sharedProcessManager());
        TNAudioProcessManager::setShared(processes);
        TNAudio::shared()->setSampleRate(48000);
        TNAudio::shared()->setTapsEnabled(true);
    }
    ~TapManagerEndToEnd() override
    {
        if (HasFailure()) {
            for (const auto& line : debugger()->lines())
                std::cerr << line << "\n";
        }
        end();
        TNAudio::shared()->setTapsEnabled(false);
        tracking.cancel();
        TNAudioProcessManager::setShared(nullptr);
        processes.reset();
        (void)eventually([] { return false; }, 200ms);
        HDXProcessManager::resetSharedProcessManager();
    }
    void SetUp() override
    {
        ASSERT_TRUE(daemon.ready());
        ASSERT_TRUE(eventually([] { return KSAudiodClient::sharedClient()->isConnected(); }));
        // The speakers run, so that what plays there directly is heard.
        speakers = deviceNamed("Speakers");
        ASSERT_NE(speakers, 0u);
        ASSERT_EQ(platform::coreaudio::HALBackend::current()->startIO(speakers, nullptr), kAudioHardwareNoError);
        ASSERT_TRUE(eventually([] { return HDXProcessManager::sharedProcessManager()->runningProcesses().size() >= 2; }));
    }
    void TearDown() override
    {
        if (speakers)
            (void)platform::coreaudio::HALBackend::current()->stopIO(speakers, nullptr);
    }

    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed("Tonara"); }
    static size_t logged(const std::string& text)
    {
        const auto lines = debugger()->lines();
        return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    static const std::shared_ptr<TNAudioTapActivityTracker>& tracker()
    {
        static const auto made = TNAudioTapActivityTracker::create(60);
        return made;
    }
    static TNAudioTapConfig configFor(const char* bundleID)
    {
        return TNAudioTapConfig(std::string(HDXTapVarietyApplication), {noRedirectDevice()},
            {HDXProcessReferenceWith(std::string(bundleID), std::nullopt, true)}, false, tracker());
    }
    static TNAudioTapModel modelOf(float volume, bool boost = false)
    {
        return TNAudioTapModel(volume, boost, {}, "Player", false, false);
    }
    void end()
    {
        if (!tap)
            return;
        tap->invalidate();
        (void)eventually([&] { return tap->deviceTaps().empty() && tap->contexts().empty(); }, 5000ms);
        tap.reset();
    }

    platform::defaults::testing::ScratchDirectory settings;
    RemoteTestSupport::Directory directory;
    SharedAudioSystem audio {directory.path(), kEndToEndWorld, "org.tonara.audio-system.tap-manager", SharedAudioSystem::Ending::WithTheProcess};
    DaemonProcess daemon;
    platform::combine::AnyCancellable tracking;
    std::shared_ptr<TNAudioScriptedOwnerLookups> lookups;
    std::shared_ptr<TNAudioProcessManager> processes;
    std::shared_ptr<TNAudioTap> tap;
    AudioObjectID speakers = 0;
};

} // namespace

// One manager of the player's sound on the speakers, the default output, whose model changes from row to row: its
// stream is processed in place, so the speakers play the tone at the gain the volume gives (its square up to unity, the
// volume itself above), and nothing of it once muted.
TEST_F(TapManagerEndToEnd, AnApplicationsToneIsProcessedInPlaceOnItsDeviceAtItsVolume)
{
    EXPECT_NEAR(toneLevelOn("Speakers"), -6.0, 0.5) << "the player's own sound, before any tap";
    tap = TNAudioTap::create(configFor("com.example.player"), modelOf(1.0f));
    ASSERT_TRUE(eventually([&] { return logged(" starting:") >= 1; }, 15000ms)) << "the tap starts, at the latest in its final pass";
    EXPECT_GE(logged(" pass:initial"), 1u);
    EXPECT_GE(logged(" pass:final"), 1u);
    struct Row {
        const char* what;
        float volume;
        double heard;
    };
    const Row rows[] = {
        {"full volume", 1.0f, -6.0},
        {"half the volume, a quarter of the amplitude", 0.5f, -18.0},
        {"twice the volume, above unity", 2.0f, 0.0},
        {"muted", 0.0f, kEndToEndSilent},
        {"back to full volume", 1.0f, -6.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        tap->setModel(modelOf(row.volume));
        EXPECT_TRUE(eventually([&] {
            const double level = toneLevelOn("Speakers");
            return row.heard == kEndToEndSilent ? level < -90 : std::fabs(level - row.heard) < 0.5;
        }, 10000ms)) << "heard at " << toneLevelOn("Speakers");
    }
    // The boost's compressor reaches the stream: its level moves while it is on, and comes back without it.
    tap->setModel(modelOf(1.0f, true));
    EXPECT_TRUE(eventually([&] { return std::fabs(toneLevelOn("Speakers") + 6.0) > 3.0; }, 10000ms))
        << "heard at " << toneLevelOn("Speakers");
    tap->setModel(modelOf(1.0f, false));
    EXPECT_TRUE(eventually([&] { return std::fabs(toneLevelOn("Speakers") + 6.0) < 0.5; }, 10000ms))
        << "heard at " << toneLevelOn("Speakers");
}

// The radio on the six-channel interface, tapped by a manager of its own: not the default output, so muted at its
// source and played there by the tap's player, at the volume's gain; the interface unplugged takes its device tap
// and its context with it, and plugged back in, where the radio plays again, is tapped again.
TEST_F(TapManagerEndToEnd, ASixChannelInterfacesToneIsPlayedThereByItsTapUntilItIsUnpluggedAndAgainOncePluggedBack)
{
    auto system = platform::coreaudio::HALBackend::current();
    auto interfaceTapped = [&] {
        for (const auto& [device, deviceTap] : tap->deviceTaps()) {
            if (device->deviceUID() == "Interface")
                return true;
        }
        return false;
    };
    tap = TNAudioTap::create(configFor("com.example.radio"), modelOf(0.5f));
    ASSERT_TRUE(eventually([&] { return std::fabs(toneLevelOn("Interface", 6) + 18.0) < 0.5; }, 15000ms))
        << "heard at " << toneLevelOn("Interface", 6);
    EXPECT_NEAR(toneLevelOn("Speakers"), -6.0, 0.5) << "the player on the speakers is not the radio's";
    ASSERT_TRUE(interfaceTapped());
    EXPECT_GE(logged("Always, Application] Interface"), 1u) << "its context mutes the radio at its source";

    ASSERT_TRUE(system->removeDriverDevice("Interface"));
    EXPECT_TRUE(eventually([&] { return !interfaceTapped(); }, 10000ms)) << "the device's tap goes with it";
    EXPECT_TRUE(eventually([&] { return tap->contexts().empty(); }, 10000ms)) << "and the daemon gave its context up";
    EXPECT_NEAR(toneLevelOn("Speakers"), -6.0, 0.5) << "the player on the speakers is untouched";

    // Plugged back, the interface is a new device the radio plays on again: the manager taps it once more.
    ASSERT_TRUE(system->addDriverDevice(
                          R"({"uid": "Interface", "name": "Interface", "transport": "usb ", "output": {"streams": [{"channels": 6}]}})")
                    .ok());
    EXPECT_TRUE(eventually([&] { return interfaceTapped(); }, 15000ms)) << "the device comes back tapped";
    EXPECT_GE(logged("new:[Interface]"), 1u) << "by a pass that found it new";
    EXPECT_TRUE(eventually([&] { return !tap->contexts().empty(); }, 15000ms)) << "and the daemon asked for a context again";
    EXPECT_TRUE(eventually([&] { return std::fabs(toneLevelOn("Interface", 6) + 18.0) < 0.5; }, 15000ms))
        << "heard at " << toneLevelOn("Interface", 6);
    EXPECT_NEAR(toneLevelOn("Speakers"), -6.0, 0.5) << "the player on the speakers is untouched";
}
