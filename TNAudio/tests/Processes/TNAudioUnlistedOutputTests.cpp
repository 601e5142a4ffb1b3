// TNAudioUnlistedOutputTests: which devices a process with unlisted output is taken to play to, and the source hogging a device.
#include "TNAudioProcessManager.h"

#include <gtest/gtest.h>

#include "HDXDevice+TNAudioPlaceholder.h"
#include "HDXDeviceManager+TNAudioDeviceSets.h"
#include "HDXDeviceReference.h"
#include "ProcessManagerTestWorld.h"
#include "platform/CoreAudio/AudioWorldDescription.h"
#include "platform/CoreAudio/HALPropertyStore.h"

using namespace std::chrono_literals;

namespace {

// An output-only device with a single stream; no input side is filled in. The stream sizes agree
// with each other: 2 channels of 32 bits make 8 bytes a frame, and at one frame a packet also 8
// bytes a packet.
platform::coreaudio::DeviceDescription outputDevice(std::string uid, UInt32 transport = kAudioDeviceTransportTypeBuiltIn)
{
    platform::coreaudio::DeviceDescription device;
    device.uid = uid;
    device.name = uid;
    device.transportType = transport;
    platform::coreaudio::DeviceSideDescription side;
    platform::coreaudio::StreamDescription stream;
    stream.format = {48000, kAudioFormatLinearPCM, 9, 8, 1, 8, 2, 32, 0};
    side.streams.push_back(stream);
    device.output = side;
    return device;
}

// Turns devices into their UIDs so that failures print readable names. Devices without a UID all
// collapse into one "?", which still makes a comparison with the expected set fail.
std::set<std::string> uids(const HDXDeviceSet& devices)
{
    std::set<std::string> result;
    for (const auto& device : devices)
        result.insert(device->deviceUID().value_or("?"));
    return result;
}

} // namespace

// Each refused row except the idle one is running, so only the trait it names can keep it out. The
// mix-down row is the reverse: idle and virtual, yet listed.
TEST(TNAudioUnlistedOutput, RunningRealOutputsAndTheMixdownDevice)
{
    ProcessManagerTestWorld world;
    auto& hal = *world.hal;
    std::string mixdown(HDXStereoMixdownDeviceUID);
    struct Row {
        const char* name;
        std::string uid;
        UInt32 transport;
        bool running;
        bool placeholder;
        bool unreadable;
        bool listed;
    };
    const Row rows[] = {
        {"a running output", "Running", kAudioDeviceTransportTypeBuiltIn, true, false, false, true},
        {"an idle output", "Idle", kAudioDeviceTransportTypeBuiltIn, false, false, false, false},
        {"a running aggregate", "Aggregate", kAudioDeviceTransportTypeAggregate, true, false, false, false},
        {"a running stacked output", "~:AMS2_StackedOutput:1", kAudioDeviceTransportTypeBuiltIn, true, false, false, false},
        {"a running placeholder", "Placeholder", kAudioDeviceTransportTypeBuiltIn, true, true, false, false},
        {"a state that cannot be read", "Unreadable", kAudioDeviceTransportTypeBuiltIn, true, false, true, false},
        {"the mix-down device, idle", mixdown, kAudioDeviceTransportTypeVirtual, false, false, false, true},
    };
    // Filled while the devices are added, since the HAL calls below take object IDs while the rows
    // and the results go by UID.
    std::map<std::string, AudioObjectID> ids;
    for (const Row& row : rows)
        ids[row.uid] = hal.addDevice(outputDevice(row.uid, row.transport));
    // Lets the device manager take in the added devices before the loop looks one of them up by
    // UID.
    world.world.runUntilIdle();
    auto devices = HDXDeviceManager::sharedDeviceManager();
    std::set<std::string> expected;
    for (const Row& row : rows) {
        hal.setDeviceRunning(ids[row.uid], row.running);
        if (row.placeholder)
            setIsDummyDevice(devices->deviceWithDeviceUID(&row.uid, false), true);
        // Running is set first and the read of that state then made to fail, so the row shows that
        // a failed read counts as not running.
        if (row.unreadable)
            hal.injectStatus(ids[row.uid], kFourCC("gone"), platform::coreaudio::HALCall::GetData, kAudioHardwareUnspecifiedError, 1000);
        if (row.listed)
            expected.insert(row.uid);
    }
    // The input side of a running device is never an output.
    hal.setDeviceRunning(world.microphoneID, true);
    // Delivers the running changes made above before any result is checked.
    world.world.runUntilIdle();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(uids(TNAudioProcessManager::unlistedOutputDevices()).count(row.uid), row.listed ? 1u : 0u);
    }
    // The loop can only judge UIDs that have a row. Comparing the whole set also catches extras,
    // such as the microphone started above.
    EXPECT_EQ(uids(TNAudioProcessManager::unlistedOutputDevices()), expected);
    // The mark was set through the shared device manager, not through this test's world, so the
    // test takes it off itself.
    std::string placeholder = "Placeholder";
    setIsDummyDevice(devices->deviceWithDeviceUID(&placeholder, false), false);
}

TEST(TNAudioUnlistedOutput, APlayerWithUnlistedOutputPlaysOnTheRunningOutputsAfterItsFirstSecond)
{
    ProcessManagerTestWorld world;
    std::string mixdown(HDXStereoMixdownDeviceUID);
    world.hal->addDevice(outputDevice(mixdown, kAudioDeviceTransportTypeVirtual));
    // The speakers run while the mix-down device is left idle, so both reasons for being listed
    // are covered further down.
    world.hal->setDeviceRunning(world.speakersID, true);
    // Output to a device no listed device shows: the microphone side only.
    world.addAudioProcess(600, "Player", "com.example.player", {"Microphone"}, {}, false, true);
    // Half a second in, the process already has output but is not yet taken to play on unlisted
    // devices, so the speakers are not among its active devices.
    world.world.advance(500ms);
    auto sources = world.manager->processes();
    ASSERT_EQ(sources.size(), 1u);
    auto player = *sources.begin();
    EXPECT_FALSE(player->playsOnUnlistedOutput());
    EXPECT_EQ(uids(player->activeDevices()).count("Speakers"), 0u);
    // Brings the total to 2 s, past the first second. The speakers now count because they run, and
    // the mix-down device counts although idle.
    world.world.advance(1500ms);
    EXPECT_TRUE(player->playsOnUnlistedOutput());
    EXPECT_EQ(uids(player->activeDevices()).count("Speakers"), 1u);
    EXPECT_EQ(uids(player->activeDevices()).count(mixdown), 1u);
    EXPECT_TRUE(player->isProcessActive(world.speakers()));
}

TEST(TNAudioUnlistedOutput, AHoggedDeviceNamesTheSourceThatHoldsIt)
{
    ProcessManagerTestWorld world;
    // Only writes the holder's pid into the speakers' hog property; nothing here picks it up until
    // reread() follows.
    auto hogMode = [&](int32_t pid) {
        world.hal->setProperty(world.speakersID, {kFourCC("oink"), kAudioObjectPropertyScopeGlobal, 0},
            platform::coreaudio::HALPropertyStore::scalar(pid));
    };
    // The device library reads who hogs a device when it reads a process's state.
    auto player = world.addAudioProcess(610, "Player", "com.example.player", {}, {"Speakers"}, false, true);
    auto stray = world.addAudioProcess(611, "Stray", "com.example.stray", {}, {"Speakers"}, false, true);
    // Switches the first running flag on and off again, which gives each process a change of state
    // to be read and leaves it as it was added. The second of virtual time lets the manager work
    // through the changes.
    auto reread = [&] {
        for (AudioObjectID process : {player, stray}) {
            world.hal->setProcessRunning(process, true, true);
            world.hal->setProcessRunning(process, false, true);
        }
        world.world.advance(1s);
    };
    // Refused before the clock first moves, so process 611 never becomes a source and the manager
    // lists the player alone.
    world.lookups->refuse(611);
    world.world.advance(1s);
    ASSERT_EQ(world.manager->processes().size(), 1u);
    auto source = *world.manager->processes().begin();
    auto speakers = world.speakers();
    EXPECT_EQ(processHogging(*speakers), nullptr);

    hogMode(610);
    reread();
    // The lookup is checked from three sides: the set of hogged devices, from device to source,
    // and from source to device.
    EXPECT_EQ(hoggedDevices(*HDXDeviceManager::sharedDeviceManager()), HDXDeviceSet({speakers}));
    EXPECT_EQ(processHogging(*speakers), source);
    EXPECT_EQ(source->hoggingDevice(), speakers);

    // The device passes from the player's process to one without a source, so the player has to
    // lose its claim even though the speakers are still hogged.
    hogMode(611);
    reread();
    EXPECT_EQ(processHogging(*speakers), nullptr) << "hogged by a process that belongs to no source";
    EXPECT_EQ(source->hoggingDevice(), nullptr);
}
