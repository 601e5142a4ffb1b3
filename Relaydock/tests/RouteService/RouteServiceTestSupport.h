// RouteServiceTestSupport: a route service run inside the test process on the virtual clock, its exits recorded, its picker and mirror devices the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

#include "HDXDevice.h"
#include "HDXDeviceCodable.h"
#include "HDXDeviceManager.h"
#include "RLYMessagePort.h"
#include "RLYNetworkDevice.h"
#include "RLYOverrideKeys.h"
#include "RLYRouteService.h"
#include "RLYServiceNames.h"
#include "ZLLogCapture.h"
#include "platform/AppKit/Application.h"
#include "platform/Concurrency/Concurrency.h"
#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/URL.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/MediaPlayer/RemoteCommandCenter.h"
#include "platform/Routing/OutputContext.h"

namespace route_service_test {

// What the service did on its ways out, from any thread.
struct Exits {
    // Stands in for leaving the process: the code is appended and control returns to the caller,
    // so a service that exits twice leaves both codes, in order.
    void record(int32_t code)
    {
        std::lock_guard lock(mutex);
        codes.push_back(code);
    }
    // Returns a copy made under the lock, so a test can go through it while another thread
    // records.
    std::vector<int32_t> all() const
    {
        std::lock_guard lock(mutex);
        return codes;
    }
    mutable std::mutex mutex;
    std::vector<int32_t> codes;
};

// What the application's port heard: written on the port's own threads, read by the test.
class Heard {
public:
    void add(RLYServiceToAppMessage::Kind kind)
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(kind);
    }
    void disconnected()
    {
        std::lock_guard lock(m_mutex);
        ++m_disconnects;
    }
    std::vector<RLYServiceToAppMessage::Kind> messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // Drops the messages only; the disconnect count carries on.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<RLYServiceToAppMessage::Kind> m_messages;
    int m_disconnects = 0;
};

// A free coroutine that takes the recorder by value: the coroutine's frame then holds its own
// reference, whatever becomes of the lambda that called it. Only the kind is kept, and every
// message is answered with nullopt.
inline platform::concurrency::Async<std::optional<std::string>> heardMessage(std::shared_ptr<Heard> heard,
    RLYServiceToAppMessage message)
{
    heard->add(message.kind);
    co_return std::nullopt;
}

inline platform::concurrency::Async<void> heardDisconnect(std::shared_ptr<Heard> heard)
{
    heard->disconnected();
    co_return;
}

// Fixture for one service per test. A test usually calls argument(), then start(), or
// startLinked() for both. What the service's callbacks write sits behind shared pointers, so those
// callbacks never need the fixture itself.
class RouteServiceTest : public ::testing::Test {
protected:
    using AppPort = RLYMessagePort<RLYServiceToAppMessage>;

    RouteServiceTest()
    {
        // A world with no audio devices is made current before the shared device manager is asked
        // for, and work queued by then is run out before the test's device is created.
        auto description = platform::coreaudio::AudioWorldReader::read(R"({"devices": []})");
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create(description.value()).value());
        HDXDeviceManager::sharedDeviceManager();
        world.runUntilIdle();
        platform::appkit::Application::shared().reset();
        device = RLYCreateDevice(RLYDecoratedDeviceName("Kitchen"), "com.velmora.Relaydock::AA", false);
    }
    ~RouteServiceTest() override
    {
        if (appPort)
            appPort->invalidate();
        // Ended, so a connection still waiting on its picker unwinds before the world goes.
        if (service)
            service->terminate(0, "the test ended");
        // Run twice: first while the fixture still holds the service, so its termination can
        // finish, then again for whatever releasing it queued.
        world.runUntilIdle();
        service.reset();
        world.runUntilIdle();
        // These objects are shared by the whole process, so what one test left in them would
        // otherwise reach the next.
        platform::appkit::Application::shared().reset();
        platform::mediaplayer::RemoteCommandCenter::shared().reset();
        platform::routing::OutputContextClass::shared().auxiliaryOutputContext()->setOutputDevices({});
        device.reset();
        HDXDeviceManager::resetSharedDeviceManager();
        world.runUntilIdle();
        // Last, once the device manager is reset and the queue is idle, so no work left over from
        // either runs without a HAL.
        platform::coreaudio::HAL::setCurrent(nullptr);
    }

    // The configuration the application would hand over, its port made on the application's side.
    std::string argument(bool withAppPort = true, std::shared_ptr<HDXDevice> receiver = nullptr)
    {
        const std::string local = RLYNewPortName();
        const std::string remote = RLYNewPortName();
        // Without the port, both names still go into the configuration, but nothing is created
        // here under them.
        if (withAppPort) {
            // A local copy, so the lambdas capture the shared pointer and not the fixture.
            auto heard = this->heard;
            appPort = AppPort::create(local, remote, [heard] { return heardDisconnect(heard); },
                [heard](RLYServiceToAppMessage message) { return heardMessage(heard, std::move(message)); }, ::getpid());
        }
        auto carrier = HDXDeviceCodable::fromDevice(receiver ? *receiver : *device);
        EXPECT_TRUE(carrier.ok());
        // Application and service share one process here, so the test's own pid serves as the
        // application's.
        config = RLYRouteServiceLaunchConfig::make(::getpid(), platform::foundation::URL::fileURL(bundlePath()), carrier.value(),
            "graph-uid", "clock-uid", local, remote);
        return config->argument();
    }

    RLYRouteService::Environment environment(std::vector<std::string> arguments)
    {
        RLYRouteService::Environment environment;
        environment.arguments = std::move(arguments);
        auto exits = this->exits;
        environment.exit = [exits](int32_t code) { exits->record(code); };
        // Off because the service lives in the test's process, whose signals and parent are not
        // the service's own.
        environment.watchSignalsAndParent = false;
        auto windows = this->windows;
        auto outcome = this->outcome;
        environment.makePickerWindow = [windows, outcome](RLYRouteService::ContextPtr context, bool)
            -> platform::concurrency::Async<std::shared_ptr<RLYPickerSelection>> {
            // The outcome is read when the window is asked for, not when the environment is built,
            // so a test may still set it up to then.
            auto window = std::make_shared<RLYScriptedPickerWindow>(*outcome, std::move(context));
            windows->push_back(window);
            co_return window;
        };
        environment.connectToTargetDevice = RLYConnectTargetDevice;
        environment.didCompleteInitialConnect = RLYWatchConnectedRoute;
        auto mirrors = this->mirrors;
        environment.makeMirrorDevice = [mirrors](const RLYMirrorDeviceSettings& settings, RLYRouteService::ContextPtr,
                                            const std::shared_ptr<RLYRouteService>&) {
            auto mirror = std::make_shared<RLYStubMirrorDevice>(settings);
            mirrors->push_back(mirror);
            return mirror;
        };
        return environment;
    }

    // Starts a service as the application would see it launched, and lets its launch run.
    void start(std::vector<std::string> arguments)
    {
        service = RLYRouteService::create(environment(std::move(arguments)));
        platform::appkit::Application::shared().setDelegate(service);
        // The lambda captures nothing and takes the service as a parameter, which the coroutine's
        // frame keeps alive after the lambda is gone.
        platform::concurrency::runTask([](std::shared_ptr<RLYRouteService> service) -> platform::concurrency::Async<void> {
            service->applicationDidFinishLaunching();
            co_return;
        }, service);
        world.runUntilIdle();
    }
    void giveMAC() { device->setOverride(platform::foundation::Value("AA:BB:CC:DD:EE:FF"), RLYDeviceID); }
    // Started with a receiver that has a MAC, until its picker is asked to select.
    void startLinked()
    {
        // Before argument(), which encodes the device into the configuration.
        giveMAC();
        start({"RLYRouteService", argument()});
        // An exit ends the wait too: if the launch records a code before any window is made,
        // windows is empty, all() has one entry and the wait is over. Callers must therefore check
        // which of the two happened. The empty() test guards back().
        world.runUntil([&] { return (!windows->empty() && windows->back()->calls().selects > 0) || !exits->all().empty(); });
    }
    std::string bundlePath() const
    {
        // Only the directories exist, with no files in them; creating them again on a later call
        // does no harm.
        const std::string path = bootstrap.path() + "/Tonara.app";
        std::filesystem::create_directories(path + "/Contents");
        return path;
    }
    // Looks at the first mirror made, not the latest. An empty result means either that no mirror
    // was made or that it recorded no teardown.
    std::vector<std::string> reasons() const { return mirrors->empty() ? std::vector<std::string>() : mirrors->front()->tearDownReasons(); }

    platform::defaults::testing::ScratchDirectory settings;
    RemoteTestSupport::Directory bootstrap;
    // Declared ahead of the device, port and service, so it is destroyed after them.
    platform::testing::World world;
    ZLLogCapture log;
    // Made in the constructor's body, since the HAL has to be in place first.
    std::shared_ptr<HDXDevice> device;
    std::optional<RLYRouteServiceLaunchConfig> config;
    std::shared_ptr<AppPort> appPort;
    std::shared_ptr<Heard> heard = std::make_shared<Heard>();
    std::shared_ptr<Exits> exits = std::make_shared<Exits>();
    std::shared_ptr<RLYPickerOutcome> outcome = std::make_shared<RLYPickerOutcome>();
    std::shared_ptr<std::vector<std::shared_ptr<RLYScriptedPickerWindow>>> windows
        = std::make_shared<std::vector<std::shared_ptr<RLYScriptedPickerWindow>>>();
    std::shared_ptr<std::vector<std::shared_ptr<RLYStubMirrorDevice>>> mirrors
        = std::make_shared<std::vector<std::shared_ptr<RLYStubMirrorDevice>>>();
    std::shared_ptr<RLYRouteService> service;
};

} // namespace route_service_test
