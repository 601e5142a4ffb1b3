// RouteTestWorld: a route manager of the test's own over the connections tests' daemon and system, scripted route links and receivers whose presence, volume and activity the test sets.
#pragma once

#include <gtest/gtest.h>

#include "../Connections/ConnectionsTestWorld.h"
#include "ScriptedRouteConnection.h"

#include "DeviceMutationCoordinator.h"
#include "RLYDeviceConnectionState.h"
#include "RLYDeviceIdentity.h"
#include "RLYRouteProcessConnectionManager.h"
#include "RLYVirtualDeviceActivation.h"

#include "HDXDevice.h"
#include "HDXDeviceReference.h"
#include "ZLLogCapture.h"

#include "platform/Concurrency/Task.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace route_test {

using namespace std::chrono_literals;

// A receiver's device object: present while the test says; its volume is what was last set.
class RouteReceiver : public HDXDevice {
public:
    explicit RouteReceiver(const std::string& uid) : HDXDevice(PassKey(), false)
    {
        m_reference = HDXDeviceReference::initWithAttributes(
            platform::foundation::Dictionary {{"uid", platform::foundation::Value(uid)}, {"i", platform::foundation::Value(false)}});
        m_deviceID = 77;
        m_sampleRate = 44100;
    }
    static std::shared_ptr<RouteReceiver> create(const std::string& uid)
    {
        auto made = std::make_shared<RouteReceiver>(uid);
        made->makeOverrides(*made->m_reference);
        return made;
    }
    bool isConnected() const override { return connected.load(); }
    bool isDefault() const override { return isDefaultOutput.load(); }
    double volume() const override { return level.load(); }
    bool setVolume(double volume) override
    {
        level = volume;
        volumeWrites.push_back(volume);
        return true;
    }
    void setHasVolume(bool has) { m_hasVolume = has; }
    std::atomic<bool> connected {true};
    std::atomic<bool> isDefaultOutput {false};
    std::atomic<double> level {1.0};
    std::vector<double> volumeWrites;
};

inline const std::string kRouteUID = std::string(RLYDeviceUIDPrefix) + "AA:BB:CC:DD:EE:01";

inline std::string messageOf(const std::exception_ptr& error)
{
    if (!error)
        return "";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    }
    return "";
}

// The lines a capture holds, as logged.
inline std::vector<std::string> logLines(const ZLLogCapture& capture)
{
    std::vector<std::string> texts;
    for (const auto& record : capture.records())
        texts.push_back(record.text);
    return texts;
}

// How many of the route log's lines begin with `start`.
inline size_t linesStartingWith(const std::vector<std::string>& texts, const std::string& start)
{
    return size_t(std::count_if(texts.begin(), texts.end(), [&](const std::string& text) { return text.starts_with("[Relaydock] " + start); }));
}

inline bool isCancellation(const std::exception_ptr& error)
{
    return RLYIsCancellation(error);
}

// The error a finished task ended with, if any.
template<typename T>
std::exception_ptr failureOf(const platform::concurrency::Task<T>& task)
{
    try {
        (void)task.result();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

class RouteTestWorld {
public:
    RouteTestWorld() { RLYRegisterConnectionStateKeys(); }
    ~RouteTestWorld()
    {
        // Whatever a test left running ends before the manager and the links go.
        test.world.advance(30s);
    }

    connections_test::ConnectionsTestWorld test;
    std::shared_ptr<DeviceMutationCoordinator> mutations = std::make_shared<DeviceMutationCoordinator>(test.host);
    int monitorStarts = 0;
    int monitorStops = 0;
    RLYActivationEnvironment environment {
        test.host,
        [this](AudioObjectID) {
            std::lock_guard hold(test.host->lock);
            auto found = test.host->configs.find(kRouteUID);
            return found == test.host->configs.end() ? true : found->second->isHidden();
        },
        [this](std::shared_ptr<HDXVirtualDeviceConfig> config) { return mutations->createDevice(std::move(config)); },
        [this](std::string removed) { return mutations->deleteDevice(std::move(removed)); },
        [this](std::shared_ptr<HDXDevice>) -> platform::concurrency::Async<void> {
            ++monitorStarts;
            co_return;
        },
        [this](std::shared_ptr<HDXDevice>) -> platform::concurrency::Async<void> {
            ++monitorStops;
            co_return;
        },
        nullptr,
        nullptr,
    };
    ScriptedRouteLinks links;
    std::unique_ptr<RLYRouteProcessConnectionManager> manager = std::make_unique<RLYRouteProcessConnectionManager>(environment);

    platform::testing::World& world() { return test.world; }
    // The daemon holds the receiver's virtual device, hidden or not, and the system lists it.
    void holdVirtualDevice(bool hidden) { test.host->hold(kRouteUID, hidden); }
    // The manager's tear-down of the device's route, run to its end.
    bool tearDown(std::shared_ptr<HDXDevice> device)
    {
        auto down = platform::concurrency::runTask(
            [](RLYRouteProcessConnectionManager* m, std::shared_ptr<HDXDevice> d) -> platform::concurrency::Async<void> {
                co_await m->tearDownRoute(d);
            },
            manager.get(), std::move(device));
        return finish(down);
    }
    // A connect() of the connection, run to its end; the route device.
    std::shared_ptr<HDXDevice> connectNow(std::shared_ptr<RLYRouteProcessConnection> connection)
    {
        auto up = platform::concurrency::runTask(
            [](std::shared_ptr<RLYRouteProcessConnection> c) -> platform::concurrency::Async<std::shared_ptr<HDXDevice>> {
                co_return co_await c->connect();
            },
            std::move(connection));
        EXPECT_TRUE(finish(up));
        return up.isFinished() && !failureOf(up) ? up.result() : nullptr;
    }
    bool virtualDeviceHidden()
    {
        std::lock_guard hold(test.host->lock);
        return test.host->configs.at(kRouteUID)->isHidden();
    }
    // Runs until the task ended, at most `limit` of virtual time.
    template<typename T>
    bool finish(const platform::concurrency::Task<T>& task, platform::dispatch::Duration limit = 30s)
    {
        return test.world.advanceUntil([&] { return task.isFinished(); }, limit);
    }
};

} // namespace route_test
