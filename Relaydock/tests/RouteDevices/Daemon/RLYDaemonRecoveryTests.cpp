// RLYDaemonRecoveryTests: two running routes brought back after the daemon stand-in run in this process restarts under a new process id, with their volumes, on the virtual clock.
#include "RLYRouteProcessConnectionManager.h"

#include <gtest/gtest.h>

#include "../../Activity/ActivityTestWorld.h"
#include "../ScriptedRouteConnection.h"

#include "DeviceMutationCoordinator.h"
#include "RLYNetworkDevice.h"
#include "RLYVirtualDeviceActivation.h"
#include "RLYVirtualDeviceHost.h"

#include "HDXDeviceQueries.h"
#include "KSAudiodClient.h"

#include "platform/Concurrency/Task.h"

#include <memory>
#include <string>
#include <vector>

using namespace activity_test;
using namespace platform::concurrency;

TEST(DaemonRecovery, BothRoutesComeBackWithTheirVolumesAfterTheDaemonRestarted)
{
    ActivityTestWorld test;
    // The process's client may still be finding a daemon an earlier test ran.
    const auto& shared = KSAudiodClient::sharedClient();
    ASSERT_TRUE(test.world.devices.world.advanceUntil([&] { return shared->processID() == 700; }, std::chrono::seconds(30)));
    auto mutations = std::make_shared<DeviceMutationCoordinator>(RLYVirtualDeviceHost::system());
    RLYActivationEnvironment environment {
        RLYVirtualDeviceHost::system(),
        [](AudioObjectID deviceID) { return HDXDeviceQueries::shared()._deviceHidden(deviceID); },
        [mutations](std::shared_ptr<HDXVirtualDeviceConfig> config) { return mutations->createDevice(std::move(config)); },
        [mutations](std::string uid) { return mutations->deleteDevice(std::move(uid)); },
        [](std::shared_ptr<HDXDevice>) -> Async<void> { co_return; },
        [](std::shared_ptr<HDXDevice>) -> Async<void> { co_return; },
        nullptr,
        nullptr,
    };
    route_test::ScriptedRouteLinks links;
    auto manager = std::make_unique<RLYRouteProcessConnectionManager>(environment);
    auto sources = RLYRouteProcessConnectionManager::RecoverySources::system();
    sources.defaultOutputDeviceID = [] { return AudioObjectID(42); };   // the simulated system has no output of its own
    manager->setRecoverySources(sources);
    int establishments = 0;
    // The receiver's side of an establishment: its virtual device in the daemon, then the route service.
    manager->setEstablishRoute([&establishments](RLYRouteProcessConnectionManager& m, std::shared_ptr<HDXDevice> d, bool, bool visible,
                                   bool, bool) -> Async<void> {
        ++establishments;
        co_await activateVAD(d, visible, m.activation());
        (void)co_await m.connection(d)->connect();
    });

    const std::vector<std::pair<std::string, double>> made {{"com.velmora.Relaydock::kitchen", 0.35}, {"com.velmora.Relaydock::study", 0.7}};
    std::vector<std::shared_ptr<HDXDevice>> devices;
    for (const auto& [uid, volume] : made) {
        auto device = RLYCreateDevice(uid.substr(uid.find("::") + 2), uid, false);
        ASSERT_TRUE(device);
        setRlyLastVolume(*device, volume);
        auto up = runTask([](RLYRouteProcessConnectionManager* m, std::shared_ptr<HDXDevice> d) -> Async<void> {
            co_await m->runConnectionAttempt(d, true, false, false, false);
        }, manager.get(), device);
        ASSERT_TRUE(test.finish(up, std::chrono::seconds(20)));
        EXPECT_NO_THROW(up.result());
        ASSERT_TRUE(device->isConnected());
        EXPECT_NEAR(device->volume(), volume, 1e-6);
        devices.push_back(device);
    }
    ASSERT_EQ(establishments, 2);

    test.restartDaemon(701);
    ASSERT_TRUE(test.world.devices.world.advanceUntil([&] { return shared->processID() == 701; }, std::chrono::seconds(30)));
    test.world.settle();
    EXPECT_TRUE(manager->reconnectionPending());
    EXPECT_EQ(manager->reconnectionAudiodProcessID(), 701);
    test.world.devices.world.advanceUntil([&] { return !manager->reconnectionPending(); }, std::chrono::seconds(30));
    test.world.settle();
    EXPECT_FALSE(manager->reconnectionPending());
    EXPECT_EQ(establishments, 4) << "each route established again once";
    for (size_t index = 0; index < devices.size(); ++index) {
        SCOPED_TRACE(made[index].first);
        EXPECT_TRUE(devices[index]->isConnected());
        EXPECT_NEAR(devices[index]->volume(), made[index].second, 1e-6);
        auto connection = manager->registeredConnection(devices[index]);
        ASSERT_TRUE(connection);
        EXPECT_TRUE(connection->isConnected());
    }
    ASSERT_EQ(links.connections.size(), 4u);
    for (size_t index = 0; index < 2; ++index)
        EXPECT_EQ(links.connections[index]->invalidations, 2) << "the old route services ended";
    for (const auto& device : devices) {
        auto down = runTask([](RLYRouteProcessConnectionManager* m, std::shared_ptr<HDXDevice> d) -> Async<void> {
            co_await m->tearDownRoute(d);
            co_await deactiveVAD(d, m->activation());
        }, manager.get(), device);
        EXPECT_TRUE(test.finish(down, std::chrono::seconds(20)));
    }
    test.world.settle();
    manager.reset();
}
