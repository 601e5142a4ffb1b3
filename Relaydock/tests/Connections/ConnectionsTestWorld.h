// ConnectionsTestWorld: a daemon of the test's own whose virtual devices come and go on the virtual clock, over an empty audio system.
#pragma once

#include <gtest/gtest.h>

#include "RLYUserDefaults.h"
#include "RLYVirtualDeviceHost.h"

#include "HDXDevice.h"
#include "HDXDeviceManager.h"
#include "HDXVirtualDeviceConfig.h"

#include "platform/CoreAudio/AudioWorldReader.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace connections_test {

using namespace std::chrono_literals;

// A created device's object: connected once the simulated system lists it.
class ListedDevice : public HDXDevice {
public:
    explicit ListedDevice(bool isInput) : HDXDevice(PassKey(), isInput) { }
    bool isConnected() const override { return listed; }
    std::atomic<bool> listed {false};
};

// The daemon and the system as the route code sees them. A creation is
// stored at once and listed by the system `appearAfter` later; a deletion
// drops the configuration at once and the system stops listing the device
// `leaveAfter` later. Every call is counted by kind and UID.
class TestHost : public RLYVirtualDeviceHost {
public:
    platform::dispatch::Duration appearAfter = 0ms;
    platform::dispatch::Duration leaveAfter = 0ms;
    std::string refuseCreation;   // The daemon's text, when creations are refused.
    std::string refuseUpdate;     // The same for updates.

    HDXDeviceSet connected;
    std::map<std::string, std::shared_ptr<HDXVirtualDeviceConfig>> configs;
    std::set<std::string> listedBySystem;
    std::vector<std::string> calls;   // "update UID", "create UID", "delete UID", "query UID", "allow UID", "rebuild"

    HDXDeviceSet connectedDevices() override
    {
        std::lock_guard hold(lock);
        return connected;
    }
    std::shared_ptr<HDXVirtualDeviceConfig> virtualDeviceForUID(const std::string& uid) override
    {
        std::lock_guard hold(lock);
        calls.push_back("query " + uid);
        auto found = configs.find(uid);
        if (found == configs.end())
            return nullptr;
        auto copy = HDXVirtualDeviceConfig::create();
        auto archive = platform::foundation::Value(found->second->archive());
        EXPECT_TRUE(copy->initWithArchive(&archive));
        return copy;
    }
    platform::Result<void> updateVirtualDevice(const HDXVirtualDeviceConfig& config) override
    {
        std::lock_guard hold(lock);
        calls.push_back("update " + config.deviceUID());
        if (!refuseUpdate.empty())
            return platform::Error {"orbaudiod", 1, refuseUpdate};
        auto found = configs.find(config.deviceUID());
        if (found == configs.end())
            return platform::Error {"orbaudiod", 1, "device not found"};
        found->second = copyOf(config);
        return {};
    }
    platform::Result<std::vector<std::shared_ptr<HDXDevice>>> createVirtualDevice(const HDXVirtualDeviceConfig& config) override
    {
        std::lock_guard hold(lock);
        const std::string uid = config.deviceUID();
        calls.push_back("create " + uid);
        if (!refuseCreation.empty())
            return platform::Error {"orbaudiod", 1, refuseCreation};
        if (configs.count(uid))
            return platform::Error {"orbaudiod", 1, "UID already exists"};
        configs[uid] = copyOf(config);
        auto input = std::make_shared<ListedDevice>(true);
        auto output = std::make_shared<ListedDevice>(false);
        if (appearAfter == platform::dispatch::Duration::zero()) {
            listedBySystem.insert(uid);
            input->listed = output->listed = true;
            return std::vector<std::shared_ptr<HDXDevice>> {input, output};
        }
        platform::dispatch::Queue::main()->after(appearAfter, [this, uid, input, output] {
            std::lock_guard hold(lock);
            listedBySystem.insert(uid);
            output->listed = true;   // the output side first: either side counts
        });
        return std::vector<std::shared_ptr<HDXDevice>> {input, output};
    }
    platform::Result<void> deleteVirtualDevice(const std::string& uid) override
    {
        std::lock_guard hold(lock);
        calls.push_back("delete " + uid);
        if (!configs.erase(uid))
            return platform::Error {"orbaudiod", 1, "device not found"};
        platform::dispatch::Queue::main()->after(leaveAfter, [this, uid] {
            std::lock_guard hold(lock);
            listedBySystem.erase(uid);
        });
        return {};
    }
    AudioObjectID deviceIDForDeviceUID(const std::string& uid) override
    {
        std::lock_guard hold(lock);
        return listedBySystem.count(uid) ? 77 : 0;
    }
    void allowHiddenDevice(const std::string& uid) override
    {
        std::lock_guard hold(lock);
        calls.push_back("allow " + uid);
    }
    void needsDevicesUpdate() override
    {
        std::lock_guard hold(lock);
        calls.push_back("rebuild");
    }

    size_t count(const std::string& call)
    {
        std::lock_guard hold(lock);
        return size_t(std::count(calls.begin(), calls.end(), call));
    }
    // Neither the daemon nor the system knows any device, and no call was made.
    void forget()
    {
        std::lock_guard hold(lock);
        configs.clear();
        listedBySystem.clear();
        calls.clear();
    }
    // The daemon holds a virtual device of `uid`, hidden or not, and the system lists it.
    void hold(const std::string& uid, bool hidden)
    {
        auto config = HDXVirtualDeviceConfig::create();
        config->setDeviceUID(uid);
        config->setHidden(hidden);
        std::lock_guard hold(lock);
        configs[uid] = config;
        listedBySystem.insert(uid);
    }
    std::vector<std::string> callsSoFar()
    {
        std::lock_guard hold(lock);
        return calls;
    }
    // The test reads and sets the fields under it once the coordinator's queue may run.
    std::mutex lock;

    static std::shared_ptr<HDXVirtualDeviceConfig> copyOf(const HDXVirtualDeviceConfig& config)
    {
        auto copy = HDXVirtualDeviceConfig::create();
        auto archive = platform::foundation::Value(config.archive());
        EXPECT_TRUE(copy->initWithArchive(&archive));
        return copy;
    }
};

// The device manager over an empty audio system, settings and a bus of the test's own.
class ConnectionsTestWorld {
public:
    ConnectionsTestWorld()
    {
        auto description = platform::coreaudio::AudioWorldReader::read(R"({"devices": []})");
        platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create(description.value()).value());
        HDXDeviceManager::sharedDeviceManager();
        world.runUntilIdle();
    }
    ~ConnectionsTestWorld()
    {
        world.runUntilIdle();
        HDXDeviceManager::resetSharedDeviceManager();
        world.runUntilIdle();
        platform::coreaudio::HAL::setCurrent(nullptr);
    }

    RemoteTestSupport::Directory bus;
    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
};

} // namespace connections_test
