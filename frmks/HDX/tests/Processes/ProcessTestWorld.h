// ProcessTestWorld: a simulated audio system with two devices, a scripted process table and the virtual clock, for the process tests.
#pragma once

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXDispatchQueue.h"
#include "HDXProcessReference.h"
#include "HDXProcessState.h"
#include "NSRunningApplication+HDX.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/ProcessInfo.h"
#include "platform/System/ProcessInfoTable.h"
#include "platform/System/RunningApplicationsList.h"

#include <memory>
#include <string>
#include <vector>

// Devices: "Speakers" (output), "Microphone" (input) and the routing
// driver's 48 kHz clock device, which the device manager never lists. Processes get names
// and parents from the table, so no real process is consulted.
class ProcessTestWorld {
public:
    // The identifiers also serve as the device names, because the device helper below uses one
    // string for both.
    static constexpr const char* kSpeakersUID = "Speakers";
    static constexpr const char* kMicrophoneUID = "Microphone";
    static constexpr const char* kClockUID = "com.velmora.ORB:IOAudioClock:48000";

    // The simulated audio system, the process table and the application list are made current
    // first, and the device manager is reset after that, so a manager created from here on finds
    // this world and not that of an earlier test. The last step runs the work this set off, and a
    // test starts with idle queues.
    ProcessTestWorld()
    {
        using namespace platform::coreaudio;
        hal = HAL::create();
        speakersID = hal->addDevice(device(kSpeakersUID, false));
        microphoneID = hal->addDevice(device(kMicrophoneUID, true));
        clockID = hal->addDevice(device(kClockUID, false));
        HAL::setCurrent(hal);
        table = std::make_shared<platform::system::ProcessInfoTable>();
        platform::system::ProcessInfo::setShared(table);
        workspace = platform::system::RunningApplicationsList::create();
        platform::system::RunningApplications::setShared(workspace);
        HDXInstallApplicationSnapshot();
        HDXRefreshApplicationSnapshot();
        HDXDeviceManager::resetSharedDeviceManager();
        world.runUntilIdle();
    }

    // Takes the world down in an order that keeps the globals in place while queued work may still
    // need them. Pending work runs before the manager is reset, and work caused by the reset runs
    // before the audio system is withdrawn.
    ~ProcessTestWorld()
    {
        world.runUntilIdle();
        HDXDeviceManager::resetSharedDeviceManager();
        world.runUntilIdle();
        workspace->setApplications({});
        // Replaces the stored snapshot with an empty one, so the next test does not see this
        // test's applications.
        HDXRefreshApplicationSnapshot();
        platform::system::RunningApplications::setShared(nullptr);
        platform::system::ProcessInfo::setShared(nullptr);
        platform::coreaudio::HAL::setCurrent(nullptr);
    }

    // The device is looked up anew on each call. The second argument picks the side, false for
    // output and true for input, and matches how the device was described in the constructor.
    std::shared_ptr<HDXDevice> speakers() const { return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceID(speakersID, false); }
    std::shared_ptr<HDXDevice> microphone() const { return HDXDeviceManager::sharedDeviceManager()->deviceWithDeviceID(microphoneID, true); }

    AudioObjectID addOutputDevice(const char* uid) { return hal->addDevice(device(uid, false)); }

    // A process in the table and, with `audio`, a HAL process object for it.
    void addTableProcess(int32_t pid, std::string name, int32_t parent = 1, std::optional<int32_t> responsible = std::nullopt)
    {
        table->add({pid, std::move(name), std::nullopt, parent, responsible});
    }
    // Registers the process twice under one pid: in the table, which supplies the name, and in the
    // audio system, which supplies the bundle identifier, the device UIDs and the running flags.
    // The result is the audio object's identifier, not the pid.
    AudioObjectID addAudioProcess(int32_t pid, std::string name, std::string bundleID = "",
        std::vector<std::string> inputs = {}, std::vector<std::string> outputs = {}, bool runningInput = false, bool runningOutput = false)
    {
        addTableProcess(pid, std::move(name));
        platform::coreaudio::ProcessDescription process;
        process.pid = pid;
        process.bundleID = std::move(bundleID);
        process.inputDeviceUIDs = std::move(inputs);
        process.outputDeviceUIDs = std::move(outputs);
        process.runningInput = runningInput;
        process.runningOutput = runningOutput;
        return hal->addProcess(process);
    }

    // The running-applications snapshot: (pid, bundle identifier) pairs.
    void setRunningApplications(const std::vector<std::pair<int32_t, std::string>>& applications)
    {
        // Builds a complete list that replaces the previous one, so applications from an earlier
        // call are gone unless they are passed again.
        std::vector<platform::system::RunningApplication> list;
        for (const auto& [pid, bundleID] : applications) {
            platform::system::RunningApplication application;
            application.pid = pid;
            application.bundleIdentifier = bundleID;
            list.push_back(application);
        }
        workspace->setApplications(std::move(list));
        // The test thread is the main thread, where the snapshot is refreshed.
        HDXRefreshApplicationSnapshot();
    }

    // Waits (on the virtual clock, which does not move) until every queue is idle.
    void settle(const std::shared_ptr<HDXDispatchQueue>& queue)
    {
        world.runUntilIdle();
        queue->dispatchSync([] { });
        world.runUntilIdle();
    }

    // A state with identity but no devices set here; tests add activity themselves, as with the
    // playing helper in the process tests.
    static std::shared_ptr<HDXProcessState> state(int32_t pid, std::string name, std::string bundleID = "")
    {
        auto state = HDXProcessState::initWithReference(*HDXProcessReference::initWithProcessID(pid));
        state->setProcessID(pid);
        state->setName(std::move(name));
        state->setBundleID(std::move(bundleID));
        return state;
    }

    // Declared first, so it is constructed before the other members and destroyed after them; the
    // clock and the queues outlive the objects that use them.
    platform::testing::World world;
    std::shared_ptr<platform::coreaudio::HAL> hal;
    std::shared_ptr<platform::system::ProcessInfoTable> table;
    std::shared_ptr<platform::system::RunningApplicationsList> workspace;
    AudioObjectID speakersID = 0;
    AudioObjectID microphoneID = 0;
    AudioObjectID clockID = 0;

private:
    // Describes a device with a single stream on one side, so it is purely an input or purely an
    // output.
    static platform::coreaudio::DeviceDescription device(const char* uid, bool input)
    {
        using namespace platform::coreaudio;
        DeviceDescription device;
        device.uid = uid;
        device.name = uid;
        DeviceSideDescription side;
        StreamDescription stream;
        // Stereo at 48 kHz with 32-bit samples: two channels of 4 bytes make 8 bytes per frame,
        // and with one frame per packet also 8 bytes per packet. These values have to be changed
        // together.
        stream.format = {48000, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
        side.streams.push_back(stream);
        (input ? device.input : device.output) = side;
        return device;
    }
};
