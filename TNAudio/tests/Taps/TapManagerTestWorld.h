// TapManagerTestWorld: the process model's simulated world with the engine's taps switched on, a scratch daemon bus, and one tap manager at a time.
#pragma once

// The speakers are the default output. Taps talk to a bus of the test's own,
// where no daemon answers, so a started tap only waits. The manager is
// invalidated and settled before the world goes. Every pass logs its
// " source:… pass:…" line once per target, which is how tests count passes.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "HDXDevice+TNAudioKeys.h"
#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioKeys.h"
#include "HDXDeviceManager+TNAudioSystemDevices.h"
#include "HDXDeviceManager.h"
#include "HDXProcessManager.h"
#include "HDXProcessReferenceWith.h"
#include "TNAudio.h"
#include "TNAudioTap.h"
#include "TNAudioTapActivityTracker.h"
#include "TNAudioTapConfig.h"
#include "TNAudioTapModel.h"
#include "TNAudio/tests/Processes/ProcessManagerTestWorld.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

class TapManagerTestWorld : public ProcessManagerTestWorld {
public:
    static constexpr const char* kPlayerBundleID = "com.example.player";

    TapManagerTestWorld()
    {
        // The device keys the engine registers when it starts, and this world's system devices tracked.
        TNAudioRegisterDeviceKeys();
        TNAudioRegisterStandInDeviceKeys();
        TNAudioRegisterDeviceManagerKeys();
        systemDeviceTracking = startSystemDeviceTracking(*HDXDeviceManager::sharedDeviceManager());
        HDXProcessManager::resetSharedProcessManager();
        HDXProcessManager::sharedProcessManager();
        TNAudio::shared()->setTapsEnabled(true);
        world.runUntilIdle();
        debugger()->clearLines();
    }
    ~TapManagerTestWorld()
    {
        end();
        TNAudio::shared()->setTapsEnabled(false);
        systemDeviceTracking.cancel();
        world.runUntilIdle();
        HDXProcessManager::resetSharedProcessManager();
    }

    // Invalidates the manager, lets its delayed stops run and lets it go.
    void end()
    {
        if (!tap)
            return;
        tap->invalidate();
        world.advance(std::chrono::seconds(3));
        auto contextQueue = tap->contextQueue();
        tap.reset();
        settle(contextQueue);
    }

    static HDXProcessReference player() { return HDXProcessReferenceWith(std::string(kPlayerBundleID), std::nullopt, true); }
    static TNAudioTapConfig applicationConfig(HDXDeviceSet players = {})
    {
        return TNAudioTapConfig(std::string(HDXTapVarietyApplication), std::move(players), {player()}, false, tracker());
    }
    static TNAudioTapModel model(float volume = 1.0f, bool keepAlive = false)
    {
        return TNAudioTapModel(volume, false, {}, "Player", false, keepAlive);
    }
    static const std::shared_ptr<TNAudioTapActivityTracker>& tracker()
    {
        static const auto tracker = TNAudioTapActivityTracker::create(60);
        return tracker;
    }

    // Makes the manager and runs its initial pass.
    std::shared_ptr<TNAudioTap> start(TNAudioTapConfig config = applicationConfig(), TNAudioTapModel tapModel = model())
    {
        tap = TNAudioTap::create(std::move(config), std::move(tapModel));
        world.advance(std::chrono::milliseconds(50));
        return tap;
    }

    std::shared_ptr<HDXDevice> device(const std::string& uid, bool input = false) const
    {
        return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceUID(&uid, input);
    }
    // An output of `channels` channels on `transport`, with a volume control when `volume` is given.
    std::shared_ptr<HDXDevice> addOutput(const std::string& uid, UInt32 channels = 2,
        UInt32 transport = kAudioDeviceTransportTypeUSB, std::optional<Float32> volume = std::nullopt)
    {
        platform::coreaudio::DeviceDescription description;
        description.uid = uid;
        description.name = uid;
        description.transportType = transport;
        platform::coreaudio::DeviceSideDescription side;
        platform::coreaudio::StreamDescription stream;
        stream.format = {48000, kAudioFormatLinearPCM, 9, 4 * channels, 1, 4 * channels, channels, 32, 0};
        side.streams.push_back(stream);
        if (volume)
            side.volumes[0] = *volume;
        // The usual layout of as many channels, left and right first.
        std::vector<AudioChannelLabel> layout;
        for (UInt32 label = 1; label <= channels; ++label)
            layout.push_back(label);
        side.layout = layout;
        description.output = side;
        description.sampleRates = {{44100, 44100}, {48000, 48000}};
        lastAddedID = hal->addDevice(description);
        world.advance(std::chrono::milliseconds(50));
        return device(uid);
    }

    // The debug lines holding `text`.
    static size_t count(const std::string& text)
    {
        const auto lines = debugger()->lines();
        return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    static size_t passes(const char* kind) { return count(std::string(" pass:") + kind); }

    platform::defaults::testing::ScratchDirectory settings;
    RemoteTestSupport::Directory bus;
    platform::combine::AnyCancellable systemDeviceTracking;
    AudioObjectID lastAddedID = 0;
    std::shared_ptr<TNAudioTap> tap;
};
