// IOBluetoothLinkTests: a connection goes as the paired device's script says, on the dispatch clock: refused, completed
// with a status, the audio devices brought into the audio world later, and taken out again when the link closes.
#include <gtest/gtest.h>

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/IOBluetooth/IOBluetoothDevice.h"

using namespace std::chrono_literals;
using platform::coreaudio::HAL;
using platform::iobluetooth::IOBluetoothDevice;
using platform::iobluetooth::IOBluetoothDeviceAsyncCallbacks;

namespace {

// Keeps the completions in order and never clears them: an empty list means none came, 0 a link
// that came up, and another value a failure.
struct Target : IOBluetoothDeviceAsyncCallbacks {
    void remoteNameRequestComplete(IOBluetoothDevice&, int32_t) override { }
    void sdpQueryComplete(IOBluetoothDevice&, int32_t) override { }
    void connectionComplete(IOBluetoothDevice&, int32_t reported) override { statuses.push_back(reported); }
    std::vector<int32_t> statuses;
};

class BluetoothLink : public ::testing::Test {
protected:
    BluetoothLink()
    {
        // This local audio world hides the member of the same name, which is the dispatch clock.
        // It holds only the speakers, so any Bluetooth device listed later was brought by a link.
        auto world = platform::coreaudio::AudioWorldReader::read(R"({"devices": [{"uid": "Speakers", "output": {"streams": [{"channels": 2}]}}]})");
        hal = HAL::create(world.value()).value();
        HAL::setCurrent(hal);
    }
    ~BluetoothLink() override
    {
        // The paired devices are reset first, then work still queued runs while the HAL is current
        // and the target alive; only then is the HAL withdrawn.
        IOBluetoothDevice::useWorld();
        world.runUntilIdle();
        HAL::setCurrent(nullptr);
    }
    // Link's values are, in order: what openConnection() returns, the milliseconds until
    // completion, the status reported, two flags for the audio devices, and the milliseconds from
    // completion until those appear. Each call replaces the whole table.
    std::shared_ptr<IOBluetoothDevice> paired(IOBluetoothDevice::Record::Link link, bool connected = false)
    {
        IOBluetoothDevice::Record record {"aa-bb-cc-dd-ee-ff", "Buds", connected};
        record.link = link;
        IOBluetoothDevice::setPairedDevices({record});
        return IOBluetoothDevice::deviceWithAddressString("AA-BB-CC-DD-EE-FF");
    }
    bool listed(const char* uid) const { return hal->deviceForUID(uid) != 0; }

    // Declared first, so the clock exists before the HAL is made and outlives both the HAL and the
    // target.
    platform::testing::World world;
    std::shared_ptr<HAL> hal;
    std::shared_ptr<Target> target = std::make_shared<Target>();
};

} // namespace

TEST_F(BluetoothLink, ComesUpAfterItsDelayAndBringsItsAudioDevicesLater)
{
    auto buds = paired({0, 300, 0, true, true, 1500});
    EXPECT_EQ(buds->openConnection(target, 10, false), 0);
    // One millisecond short of the 300 in the script, so the next step of 1 ms pins the exact
    // moment.
    world.advance(299ms);
    EXPECT_TRUE(target->statuses.empty());
    EXPECT_FALSE(buds->isConnected());
    world.advance(1ms);
    EXPECT_EQ(target->statuses, std::vector<int32_t> {0});
    EXPECT_TRUE(buds->isConnected());
    EXPECT_TRUE(IOBluetoothDevice::deviceWithAddressString("aa-bb-cc-dd-ee-ff")->isConnected()) << "every object sees the link";
    // The 1500 ms count from the completion, not from the open: the devices are missing at 1799 ms
    // and there at 1800 ms.
    world.advance(1499ms);
    EXPECT_FALSE(listed("AA-BB-CC-DD-EE-FF:output"));
    world.advance(1ms);
    EXPECT_TRUE(listed("AA-BB-CC-DD-EE-FF:output"));
    EXPECT_TRUE(listed("AA-BB-CC-DD-EE-FF:input"));

    EXPECT_EQ(buds->closeConnection(), 0);
    EXPECT_FALSE(buds->isConnected());
    // The clock has not moved since the close, so the devices leave within the call itself.
    EXPECT_FALSE(listed("AA-BB-CC-DD-EE-FF:output")) << "the devices the link brought leave with it";
    EXPECT_TRUE(listed("Speakers"));
}

TEST_F(BluetoothLink, ARefusalAnswersAtOnceAndAFailureReportsItsStatusWithoutALink)
{
    auto refused = paired({-536870212, 0, 0, true, false, 0});
    EXPECT_EQ(refused->openConnection(target, 10, false), -536870212);
    // Time passes to show that a refused open does not report a completion later either.
    world.advance(1s);
    EXPECT_TRUE(target->statuses.empty());

    auto failing = paired({0, 100, 4, true, false, 0});
    EXPECT_EQ(failing->openConnection(target, 10, false), 0);
    world.advance(1s);
    // The refusal added nothing to the shared target, so 4 is the only entry.
    EXPECT_EQ(target->statuses, std::vector<int32_t> {4});
    EXPECT_FALSE(failing->isConnected());
    EXPECT_FALSE(listed("AA-BB-CC-DD-EE-FF:output"));
}

TEST_F(BluetoothLink, KeepsWhatWasAskedOfEachLinkUntilThePairedDevicesAreSetAgain)
{
    auto refused = paired({-536870212, 0, 0, true, false, 0});
    refused->openConnection(target, 7, false);
    EXPECT_EQ(IOBluetoothDevice::linkRequests("aa-bb-cc-dd-ee-ff").openPageTimeouts, std::vector<uint16_t> {7})
        << "a refused open is asked too";
    auto buds = paired({0, 0, 0, true, false, 0});
    // The 7 asked of the previous table is gone, though the address is the same.
    EXPECT_TRUE(IOBluetoothDevice::linkRequests("AA-BB-CC-DD-EE-FF").openPageTimeouts.empty());
    buds->openConnection(target, 10, false);
    buds->closeConnection();
    buds->openConnection(target, 0, false);
    world.runUntilIdle();
    const IOBluetoothDevice::LinkRequests requests = IOBluetoothDevice::linkRequests("AA-BB-CC-DD-EE-FF");
    // The page timeouts are kept as passed, 0 included, in the order of the calls.
    EXPECT_EQ(requests.openPageTimeouts, (std::vector<uint16_t> {10, 0}));
    EXPECT_EQ(requests.closes, 1);
    // An address that was never paired gives empty counts rather than an error.
    EXPECT_EQ(IOBluetoothDevice::linkRequests("11-22-33-44-55-66").closes, 0);
}

TEST_F(BluetoothLink, AClosedLinkBringsNothingThatWasStillToComeAndAnUpLinkCompletesAtOnce)
{
    auto buds = paired({0, 0, 0, true, false, 500});
    ASSERT_EQ(buds->openConnection(target, 10, false), 0);
    // The link is up but its audio device is due only at 500 ms, so the close falls between the
    // two.
    world.advance(100ms);
    EXPECT_TRUE(buds->isConnected());
    buds->closeConnection();
    world.advance(1s);
    EXPECT_FALSE(listed("AA-BB-CC-DD-EE-FF:output"));

    // Up from the start, with no audio device: the completion comes at once, the audio device after its delay.
    auto up = paired({0, 800, 0, true, false, 200}, true);
    ASSERT_EQ(up->openConnection(target, 10, false), 0);
    world.runUntilIdle();
    // One completion is from the first link and one from this open. The scripted 800 ms are not
    // waited for, as the link was already up.
    EXPECT_EQ(target->statuses.size(), 2u);
    world.advance(200ms);
    EXPECT_TRUE(listed("AA-BB-CC-DD-EE-FF:output"));
}
