// TNQXOutputGroupDeviceModelTests: a member connecting only while its device is there and its route connects.
#include "TNQXOutputGroupDeviceModel.h"

#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "RLYDeviceConnectionState.h"
#include "platform/Observation/AnyValue.h"

using platform::observation::AnyValue;

namespace {

// A reachable network device, connected or not.
class RouteDevice : public HDXDevice {
public:
    RouteDevice() : HDXDevice(PassKey(), false) { m_transportType = "virt"; }
    bool isConnected() const override { return false; }

protected:
    // Answers isReachable here and passes every other key to HDXDevice, so the device counts as
    // reachable even though isConnected() is false.
    AnyValue valueForUndefinedKey(const std::string& key) const override
    {
        if (key == "isReachable")
            return AnyValue(true);
        return HDXDevice::valueForUndefinedKey(key);
    }
};

} // namespace

TEST(TNQXOutputGroupDeviceModel, AMemberIsConnectingOnlyWhileItsDeviceIsThereAndConnects)
{
    RLYRegisterConnectionStateKeys();
    auto device = std::make_shared<RouteDevice>();
    const TNQXOutputGroupDeviceModel member(device);
    EXPECT_FALSE(member.deviceConnecting()) << "a route not asked to connect";
    setConnecting(*device, true);
    // Checks the precondition first: if the state had not changed, a failure below would say
    // nothing about the model.
    ASSERT_EQ(connectionState(*device), RLYDeviceConnectionState::connecting);
    EXPECT_TRUE(member.deviceConnecting());
    // Drops the test's own reference; were the model to own the device, it would still find it
    // connecting and answer true.
    device.reset();
    EXPECT_FALSE(member.deviceConnecting()) << "the device has gone";
}
