// PickerTestWorld: the device manager, the routing's contexts, the simulated network with its receivers, the agent
// among the running applications, and helpers that run a task to its end on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../Routes/RoutesTestWorld.h"
#include "AVOutputContextProtocol.h"
#include "HDXDevice.h"
#include "RLYNetworkDevice.h"
#include "RLYOverrideKeys.h"
#include "RLYPickerWindow.h"
#include "RLYRouteMessages.h"
#include "platform/Concurrency/Task.h"
#include "platform/Network/SimulatedNetwork.h"
#include "platform/Network/TXTRecord.h"
#include "platform/Routing/OutputContext.h"
#include "platform/Routing/RoutePicker.h"
#include "platform/System/RunningApplicationsList.h"

namespace picker_test {

using namespace std::chrono_literals;

inline std::string macOf(int index)
{
    return "AA:BB:CC:DD:EE:0" + std::to_string(index);
}

class PickerTest : public ::testing::Test {
protected:
    PickerTest()
    {
        platform::routing::OutputContextClass::shared().reset();
        platform::network::SimulatedNetwork::shared().reset();
        platform::routing::ScriptedReceivers::shared().reset();
        platform::routing::AirPlayUIAgent::shared().reset();
        platform::routing::RoutePickerViewControllerClass::setRegistered(true);
        platform::routing::RoutePickerViewControllerClass::shared().setHoldsRequests(false);
        m_previousApplications = platform::system::RunningApplications::shared();
        platform::system::RunningApplications::setShared(
            platform::system::RunningApplicationsList::create({platform::routing::AirPlayUIAgent::shared().runningApplication()}));
        context = AVOutputContextBinding::shared()->outputContext();
    }
    ~PickerTest() override
    {
        for (const auto& window : m_windows)
            window->close();
        m_windows.clear();
        world().runUntilIdle();
        platform::network::SimulatedNetwork::shared().reset();
        platform::routing::AirPlayUIAgent::shared().reset();
        platform::system::RunningApplications::setShared(m_previousApplications);
    }

    platform::testing::World& world() { return m_routes.world; }

    // A receiver on the network, its MAC as "deviceid".
    void announce(const std::string& name, int index)
    {
        platform::network::TXTDictionary txt {{"deviceid", {}}};
        const std::string mac = macOf(index);
        txt["deviceid"].assign(mac.begin(), mac.end());
        platform::network::SimulatedNetwork::shared().announce(
            {.type = std::string(platform::routing::kRoutePickerServiceType) + ".", .name = name,
                .txt = platform::network::dataFromTXTRecordDictionary(txt).value()});
    }
    // The program's device of that receiver.
    std::shared_ptr<HDXDevice> networkDevice(const std::string& name, int index, std::optional<std::string> uid = std::nullopt)
    {
        auto device = RLYCreateDevice(name, uid.value_or(std::string(RLYDeviceUIDPrefix) + "picker-" + std::to_string(index)), false);
        device->setOverride(platform::foundation::Value(name), RLYServiceName);
        device->setOverride(platform::foundation::Value(macOf(index)), RLYDeviceID);
        return device;
    }

    template<typename T>
    bool finish(const platform::concurrency::Task<T>& task, platform::dispatch::Duration limit = 300s)
    {
        return world().advanceUntil([&] { return task.isFinished(); }, limit);
    }

    // A loaded, browsing window on the test's context, kept until the test ends.
    std::shared_ptr<RLYPickerWindow> window(bool visible = false)
    {
        auto made = platform::concurrency::runDetached([](std::shared_ptr<AVOutputContextProtocol> c, bool v) {
            return makePickerWindow(std::move(c), v);
        }, context, visible);
        EXPECT_TRUE(finish(made, 10s));
        auto result = made.isFinished() ? made.result() : nullptr;
        if (result)
            m_windows.push_back(result);
        world().runUntilIdle();
        return result;
    }

    // The connection error's code, or none for success or another error.
    template<typename T>
    static std::optional<RLYDeviceConnectionError::Code> connectionErrorOf(const platform::concurrency::Task<T>& task)
    {
        try {
            (void)task.result();
        } catch (const RLYDeviceConnectionError& error) {
            return error.code;
        } catch (...) {
        }
        return std::nullopt;
    }
    template<typename T>
    static std::string timedOutOperation(const platform::concurrency::Task<T>& task)
    {
        try {
            (void)task.result();
        } catch (const OperationTimeout& timeout) {
            return timeout.operation;
        } catch (const std::exception& other) {
            return std::string("another error: ") + other.what();
        }
        return "no error";
    }

    routes_test::RoutesTestWorld m_routes;
    std::shared_ptr<AVOutputContextProtocol> context;

private:
    std::shared_ptr<platform::system::RunningApplications> m_previousApplications;
    std::vector<std::shared_ptr<RLYPickerWindow>> m_windows;
};

} // namespace picker_test
