// TNAudioTapDaemonTests: a tap manager's device tap against the daemon stand-in running as a second process, which asks the manager for an IO context over the tap's port and checks every cycle it runs: the captured sound comes back at the source's volume.
#include "TNAudioTap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <iostream>
#include <thread>

#include "HDXDevice+TNAudioReference.h"
#include "HDXProcess.h"
#include "KSAudiodClient.h"
#include "TNTap.h"
#include "TNAudio/tests/Taps/TapManagerTestWorld.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/AppKit/Application.h"
#include "platform/Foundation/Array.h"

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

class TapManagerAgainstTheDaemon : public ::testing::Test, public TapManagerTestWorld {
protected:
    ~TapManagerAgainstTheDaemon() override
    {
        if (HasFailure()) {
            for (const auto& line : debugger()->lines())
                std::cerr << line << "\n";
        }
    }
    TapManagerAgainstTheDaemon()
    {
        // The daemon's end at teardown reads as the driver's removal, whose alert would end the process.
        platform::appkit::Application::shared().reset();
        platform::appkit::Application::shared().setTerminateHook([] { });
        // The daemon's blocks, 512 frames at 48 kHz, are the device taps' own: no conversion, no latency.
        TNAudio::shared()->setSampleRate(48000);
        // Connected first: the daemon's own processes join the audio system's list when it comes.
        if (daemon.ready())
            (void)KSAudiodClient::sharedClient()->isConnected();
        world.advance(500ms);
        addAudioProcess(601, "Player", kPlayerBundleID, {}, {"Speakers"}, false, true);
        world.advance(100ms);
    }

    // What the daemon answers after running `cycles` cycles of the speakers' tap, expecting `gain`.
    Dictionary drive(const std::shared_ptr<TNTap>& tap, int cycles, double gain)
    {
        // The stream's first process, any but this one: the audio system's list is the daemon's world's once it is there.
        std::shared_ptr<HDXProcess> player;
        for (const auto& process : HDXProcessManager::sharedProcessManager()->runningProcesses()) {
            if (process->processID() != int32_t(getpid()) && (!player || process->processID() < player->processID()))
                player = process;
        }
        platform::foundation::Array processes;
        if (player) {
            processes.append(player->reference().value());
            streamProcess = player->name();
        }
        Dictionary context {
            {"vn", 1},
            {"channels", 2},
            {"map", HDXChannelMap::create({}, true)->archive()},
            {"device", HDXReference(*speakers(), false).string()},
            {"frames", 512},
            {"mute", "never"},
            {"processes", Value(std::move(processes))},
            {"rate", 48000.0},
            {"uid", "STREAM-1"},
            {"variety", "application"},
        };
        const Dictionary command {{"command", "driveTap"}, {"uid", tap->uid()}, {"context", context}, {"cycles", cycles},
            {"gain", gain}, {"latency", 0}, {"firstSequence", 1}};
        // The run waits on this test's main thread meanwhile (the context's start reaches the main queue), so it is asked for from another.
        Dictionary reply;
        std::atomic<bool> answered{false};
        std::thread asking([&] {
            reply = KSAudiodClient::sharedClient()->control(command);
            answered = true;
        });
        world.runUntil([&] { return answered.load(); });
        asking.join();
        return reply;
    }
    static int64_t integer(const Dictionary& reply, const char* key)
    {
        const Value* value = reply.find(key);
        return value && value->integerValue() ? *value->integerValue() : -999;
    }

    KSAudiodClientTestSupport::DaemonProcess daemon;
    std::string streamProcess;
};

} // namespace

TEST_F(TapManagerAgainstTheDaemon, TheDaemonHearsTheCapturedSoundAtTheSourcesVolume)
{
    ASSERT_TRUE(daemon.ready());
    struct Row { const char* name; float volume; double gain; };
    const Row rows[] = {
        {"full volume", 1.0f, 1.0},
        {"half the power", float(std::sqrt(0.5)), 0.5},
        {"muted", 0.0f, 0.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        start(applicationConfig(), model(row.volume));
        // A quiet or muted source's tap starts at once, a loud one after its delay.
        world.advance(10100ms);
        const auto taps = tap->deviceTaps();
        const auto found = taps.find(speakers());
        ASSERT_NE(found, taps.end());
        const auto speakersTap = found->second;
        world.runUntil([&] { return speakersTap->isConnected(); });
        constexpr int kCycles = 24;
        const Dictionary reply = drive(speakersTap, kCycles, row.gain);
        ASSERT_EQ(reply.find("error"), nullptr) << reply.description();
        EXPECT_EQ(integer(reply, "cycles"), kCycles);
        EXPECT_EQ(integer(reply, "matched"), kCycles);
        EXPECT_EQ(integer(reply, "firstMismatch"), -1);
        EXPECT_EQ(count(" createIOContext process:" + streamProcess + " variety:application device:"), 1u);
        EXPECT_EQ(count(" starting:" + streamProcess + " variety:application device:Speakers rate:48000.0 frames:512"), 1u);
        // The daemon gave the context up at the end of its run.
        world.runUntil([&] { return tap->contexts().empty(); });
        EXPECT_EQ(TNAudioTap::activeContextCounts().first, 0);
        end();
        debugger()->clearLines();
    }
}
