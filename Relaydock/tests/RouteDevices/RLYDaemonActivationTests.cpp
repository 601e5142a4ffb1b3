// RLYDaemonActivationTests: a receiver's virtual device made, shown, hidden and removed by the daemon stand-in run in this process, in the simulated audio system, on the virtual clock.
#include "RLYVirtualDeviceActivation.h"

#include <gtest/gtest.h>

#include "../Activity/ActivityTestWorld.h"

#include "DeviceMutationCoordinator.h"
#include "RLYNetworkDevice.h"
#include "RLYVirtualDeviceHost.h"

#include "HDXDeviceQueries.h"
#include "HDXVirtualDeviceConfig.h"

#include "platform/Concurrency/Task.h"

#include <cmath>
#include <exception>
#include <memory>
#include <string>

using namespace activity_test;
using namespace platform::concurrency;

namespace {

// Takes one receiver's virtual device through activation as visible, a second activation as
// hidden, and deactivation, with the same device object and the same environment throughout. The
// environment sends creation and deletion through a DeviceMutationCoordinator over the system
// host, and counts how often the monitor is started. The results are read from three places: the
// device object, the audio system's hidden state and the configuration the host holds for the UID.
// Each stage starts from the state the one before it left, so their order matters.
const std::string kKitchenUID = "com.velmora.Relaydock::kitchen";

class DaemonActivation : public ::testing::Test {
protected:
    ActivityTestWorld test;
    std::shared_ptr<DeviceMutationCoordinator> mutations = std::make_shared<DeviceMutationCoordinator>(RLYVirtualDeviceHost::system());
    int monitorStarts = 0;
    // The lambdas capture this and reach mutations and monitorStarts through it, so the
    // environment must not be used after the fixture is gone.
    RLYActivationEnvironment environment {
        RLYVirtualDeviceHost::system(),
        [](AudioObjectID deviceID) { return HDXDeviceQueries::shared()._deviceHidden(deviceID); },
        [this](std::shared_ptr<HDXVirtualDeviceConfig> config) { return mutations->createDevice(std::move(config)); },
        [this](std::string uid) { return mutations->deleteDevice(std::move(uid)); },
        [this](std::shared_ptr<HDXDevice>) -> Async<void> {
            ++monitorStarts;
            co_return;
        },
        [](std::shared_ptr<HDXDevice>) -> Async<void> { co_return; },
        nullptr,
        nullptr,
    };

    // Returns null on success and the activation's own exception otherwise, so EXPECT_FALSE on the
    // result means that the activation succeeded.
    std::exception_ptr activate(const std::shared_ptr<HDXDevice>& device, bool visible)
    {
        auto task = runTask([this, device, visible]() -> Async<void> { co_await activateVAD(device, visible, environment); });
        EXPECT_TRUE(test.finish(task, std::chrono::seconds(20)));
        try {
            task.result();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    // Asks the audio system, not the host's configuration, so a change that reached just one of
    // the two shows up.
    bool systemHides(const HDXDevice& device) { return HDXDeviceQueries::shared()._deviceHidden(device.deviceID()); }
};

} // namespace

TEST_F(DaemonActivation, TheDaemonMakesTheDeviceTheActivationShowsSeedsAndSetsTo44100AndAnUpdateHidesIt)
{
    auto device = RLYCreateDevice("Kitchen", kKitchenUID, false);
    ASSERT_TRUE(device);
    ASSERT_FALSE(device->isConnected());
    setRlyLastVolume(*device, 0.5);

    EXPECT_FALSE(activate(device, true));
    ASSERT_TRUE(device->isConnected()) << "the daemon's device is listed";
    EXPECT_FALSE(systemHides(*device));
    EXPECT_EQ(device->sampleRate(), 44100.0) << "the daemon made it at 48 kHz";
    EXPECT_NEAR(device->volume(), 0.5, 1e-6) << "a new device takes the last volume";
    auto held = RLYVirtualDeviceHost::system()->virtualDeviceForUID(kKitchenUID);
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->isHidden());
    EXPECT_EQ(monitorStarts, 1);

    // Hidden again by an update of the daemon's copy; the volume stays as the user left it.
    ASSERT_TRUE(device->setVolume(0.8));
    // The volume write is left to settle first, so that the 0.8 checked after the update is not a
    // write still in progress.
    test.world.settle();
    EXPECT_FALSE(activate(device, false));
    test.world.settle();
    EXPECT_TRUE(systemHides(*device));
    EXPECT_TRUE(RLYVirtualDeviceHost::system()->virtualDeviceForUID(kKitchenUID)->isHidden());
    EXPECT_NEAR(device->volume(), 0.8, 1e-6);
    // Hiding goes through the same activation path as showing, so it starts the monitor a second
    // time.
    EXPECT_EQ(monitorStarts, 2);

    auto off = runTask([this, device]() -> Async<void> { co_await deactiveVAD(device, environment); });
    ASSERT_TRUE(test.finish(off, std::chrono::seconds(20)));
    test.world.settle();
    EXPECT_FALSE(device->isConnected());
    EXPECT_FALSE(RLYVirtualDeviceHost::system()->virtualDeviceForUID(kKitchenUID));
}
