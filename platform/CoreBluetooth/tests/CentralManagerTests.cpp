// The scripted radio: states reaching every manager on its queue, advertisements only while scanning and on the
// virtual clock, and the private address query present or missing.
#include "platform/CoreBluetooth/CentralManager.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/Dispatch/testing/World.h"

using namespace std::chrono_literals;
using namespace platform::corebluetooth;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

struct Recorder : CentralManagerDelegate {
    void centralManagerDidUpdateState(CentralManager& central) override { states.push_back(central.state()); }
    void centralManagerDidDiscoverPeripheral(CentralManager&, const Peripheral& peripheral, const Dictionary&, int rssi) override
    {
        heard.push_back(peripheral.name + " " + std::to_string(rssi));
    }
    std::vector<ManagerState> states;
    std::vector<std::string> heard;
};

class RadioTest : public ::testing::Test {
protected:
    RadioTest() { Radio::shared().reset(); }
    ~RadioTest() override
    {
        world.runUntilIdle();
        Radio::shared().reset();
    }

    platform::testing::World world;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    // The main queue runs only when the test pumps it: a queue of its own thread could deliver an advertisement
    // before the test's next step, and what "queued before the stop" means would be left to the scheduler.
    std::shared_ptr<platform::dispatch::Queue> queue = platform::dispatch::Queue::main();
};

const Peripheral kBuds{platform::foundation::UUID::random(), "Buds"};

} // namespace

TEST_F(RadioTest, StatesReachEveryManagerAndOnlyAScanningOneHearsAdvertisements)
{
    auto manager = CentralManager::make(recorder, queue, {{Value(CBCentralManagerOptionShowPowerAlertKey), Value(false)}});
    world.runUntilIdle();
    EXPECT_EQ(recorder->states, std::vector<ManagerState>{ManagerState::poweredOff}) << "the first state after making";
    EXPECT_EQ(manager->options().find(CBCentralManagerOptionShowPowerAlertKey)->boolean(), false);
    EXPECT_EQ(Radio::shared().managersMade(), 1);

    manager->scanForPeripheralsWithServices({}, {});
    EXPECT_FALSE(manager->isScanning()) << "a radio that is off scans nothing";
    Radio::shared().setState(ManagerState::poweredOn);
    Radio::shared().advertise({kBuds, {}, -50});
    world.runUntilIdle();
    EXPECT_TRUE(recorder->heard.empty());

    manager->scanForPeripheralsWithServices({}, {{Value(CBCentralManagerScanOptionAllowDuplicatesKey), Value(true)}});
    EXPECT_TRUE(manager->scanOptions().contains(CBCentralManagerScanOptionAllowDuplicatesKey));
    Radio::shared().advertise({kBuds, {}, -50});
    Radio::shared().advertise(2s, {kBuds, {}, -60});
    world.runUntilIdle();
    EXPECT_EQ(recorder->heard, std::vector<std::string>{"Buds -50"});
    world.advance(2s);
    EXPECT_EQ(recorder->heard, (std::vector<std::string>{"Buds -50", "Buds -60"}));

    // Off stops the scan; an advertisement queued before the stop reaches nobody.
    Radio::shared().advertise({kBuds, {}, -70});
    manager->stopScan();
    world.runUntilIdle();
    EXPECT_EQ(recorder->heard.size(), 2u);
    manager->scanForPeripheralsWithServices({}, {});
    Radio::shared().setState(ManagerState::unauthorized);
    world.runUntilIdle();
    EXPECT_FALSE(manager->isScanning());
    EXPECT_EQ(recorder->states.back(), ManagerState::unauthorized);
}

TEST_F(RadioTest, TheAddressQueryIsMissingUntilTheRadioAnswersIt)
{
    auto manager = CentralManager::make(recorder, queue, {});
    EXPECT_FALSE(manager->respondsToRetrieveAddressForPeripheral());
    EXPECT_EQ(manager->retrieveAddressForPeripheral(kBuds), std::nullopt);
    Radio::shared().setAddressQuery([](const Peripheral& peripheral) -> std::optional<Value> {
        return peripheral.name == "Buds" ? std::optional<Value>(Value("AA:BB:CC:DD:EE:FF")) : std::nullopt;
    });
    EXPECT_TRUE(manager->respondsToRetrieveAddressForPeripheral());
    EXPECT_EQ(manager->retrieveAddressForPeripheral(kBuds), Value("AA:BB:CC:DD:EE:FF"));
    EXPECT_EQ(manager->retrieveAddressForPeripheral(Peripheral {}), std::nullopt);
}
