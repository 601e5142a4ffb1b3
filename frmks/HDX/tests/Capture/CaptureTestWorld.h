// CaptureTestWorld: a simulated audio system with devices, playing processes and their process manager, and a session runner stand-in for captures.
#pragma once

#include "../Devices/DeviceTestWorld.h"
#include "HDXCaptureRunnerLink.h"
#include "HDXDeviceReference.h"
#include "HDXDispatchQueue.h"
#include "HDXProcessManager.h"
#include "HDXProcessSource.h"
#include "HDXSource.h"
#include "HDXSourceMapper.h"

#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/Foundation/Format.h"
#include "platform/System/ProcessInfo.h"
#include "platform/System/ProcessInfoTable.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace capture_test {

// Built-in speakers (stereo, the default output), a four-channel dock, a
// device of two stereo streams, a built-in microphone, an aggregate of the speakers and the dock, two applications (a player playing a 1 kHz tone to
// the speakers and a radio, not playing yet, that may play to both) and the
// audio daemon, which captures always leave alone.
inline const char* kWorld = R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}},
    {"uid": "Dock", "name": "Dock", "transport": "usb ", "output": {"streams": [{"channels": 4}]}},
    {"uid": "BuiltInMicrophoneDevice", "name": "Microphone", "transport": "bltn", "input": {"streams": [{"channels": 1}]}},
    {"uid": "Dual", "name": "Dual", "transport": "usb ", "output": {"streams": [{"channels": 2}, {"channels": 2}]}},
    {"uid": "Pair", "name": "Pair", "output": {"streams": [{"channels": 6}]},
     "aggregate": {"subDevices": ["Speakers", "Dock"], "composition": {"subdevices": [
        {"uid": "Speakers", "channels-in": 0, "channels-out": 2}, {"uid": "Dock", "channels-in": 0, "channels-out": 4}]}}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": ["Speakers"], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}},
    {"pid": 502, "bundleID": "com.example.radio", "output": ["Speakers", "Dock"], "runningOutput": false,
     "signal": {"kind": "tone", "frequency": 3000, "level": -12}},
    {"pid": 503, "bundleID": "com.velmora.orbaudiod", "output": ["Speakers"], "runningOutput": false}
  ],
  "defaults": {"input": "BuiltInMicrophoneDevice", "output": "Speakers"}
})";

// The world's devices and processes, with names from a process table and a
// process manager of the test's own that every source mapper follows.
class CaptureTestWorld {
public:
    explicit CaptureTestWorld(const std::string& text = kWorld)
        : devices(text)
    {
        table = std::make_shared<platform::system::ProcessInfoTable>();
        table->add({501, "Player", std::nullopt, 1, std::nullopt});
        table->add({502, "Radio", std::nullopt, 1, std::nullopt});
        table->add({503, "orbaudiod", std::nullopt, 1, std::nullopt});
        platform::system::ProcessInfo::setShared(table);
        processes = HDXProcessManager::create(nullptr);
        HDXSourceMapper::setProcessManager(processes);
        settle();
    }
    ~CaptureTestWorld()
    {
        settle();
        HDXSourceMapper::setProcessManager(nullptr);
        processes.reset();
        devices.world.runUntilIdle();
        platform::system::ProcessInfo::setShared(nullptr);
    }

    // Lets the audio system's notices reach the managers and their notifiers.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            devices.world.runUntilIdle();
            platform::coreaudio::HALBackend::current()->settleNotifications();
            processes->source()->queue()->dispatchSync([] { });
            HDXDeviceManager::dispatch_sync([] { });
        }
        devices.world.runUntilIdle();
    }

    std::shared_ptr<HDXDevice> device(const std::string& uid, bool input = false) const { return devices.device(uid, input); }
    void setPlaying(int pid, bool playing)
    {
        devices.hal->setProcessRunning(devices.hal->processForPID(pid), false, playing);
        settle();
    }

    devices_test::DeviceTestWorld devices;
    std::shared_ptr<platform::system::ProcessInfoTable> table;
    std::shared_ptr<HDXProcessManager> processes;
};

// A source reading `deviceUID` (output side), selecting processes by bundle identifier.
inline HDXSource source(const std::string& uid, const std::string& deviceUID, bool exclusive, std::vector<std::string> bundleIDs = {},
    std::vector<HDXChannelMappingPtr> mappings = {}, bool onDemand = false)
{
    using platform::foundation::Array;
    using platform::foundation::Value;
    HDXSource source;
    source.setUID(uid);
    auto reference = HDXDeviceReference::initWithString(
        platform::foundation::format("{\"uid\":\"%@\",\"i\":false%s}", deviceUID, onDemand ? ",\"od\":true" : ""));
    source.setDeviceReference(*reference);
    source.setExclusive(exclusive);
    Array references;
    for (const auto& bundleID : bundleIDs)
        references.append(Value("{\"bid\":\"" + bundleID + "\"}"));
    const Value list(references);
    source.setProcessReferences(&list);
    if (!mappings.empty())
        source.setChannelMappings(mappings);
    return source;
}

inline HDXChannelMappingPtr mapping(uint32_t from, uint32_t to, float coefficient = 1.0f)
{
    return HDXChannelMapping::create(HDXChannel(from), HDXChannel(to), coefficient);
}

// The session runner as a capture sees it: nodes kept in lists, restarts counted.
class FakeCaptureRunner : public HDXCaptureRunnerLink {
public:
    FakeCaptureRunner() : m_queue(HDXDispatchQueue::initWithName(std::string("capture-session"))) { }
    ~FakeCaptureRunner() override { m_queue->cancel(); }

    std::shared_ptr<HDXDispatchQueue> queue() const override { return m_queue; }
    std::string description() const override { return "<FakeCaptureRunner>"; }
    bool isRunning() const override { return running; }
    void stopDispatchStart(const std::function<void()>& change) override
    {
        ++restarts;
        change();
    }
    void addDeviceNode(const HDXDeviceNodePtr& node) override
    {
        std::lock_guard lock(m_mutex);
        m_nodes.push_back(node);
    }
    void removeDeviceNode(const HDXDeviceNodePtr& node) override
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_nodes, node);
    }
    std::vector<HDXDeviceNodePtr> deviceNodesForScope(bool input) const override
    {
        std::lock_guard lock(m_mutex);
        std::vector<HDXDeviceNodePtr> nodes;
        std::copy_if(m_nodes.begin(), m_nodes.end(), std::back_inserter(nodes), [&](const auto& node) { return node->isInput() == input; });
        return nodes;
    }
    void addDeviceNotifier(const HDXDeviceNotifierBlockRef& block) override
    {
        std::lock_guard lock(m_mutex);
        notifiers.push_back(block);
    }
    void removeDeviceNotifier(const HDXDeviceNotifierBlockRef& block) override
    {
        std::lock_guard lock(m_mutex);
        std::erase(notifiers, block);
    }
    void notifyPropertyChanged() override { ++propertyChanges; }

    std::vector<HDXDeviceNodePtr> nodes() const
    {
        std::lock_guard lock(m_mutex);
        return m_nodes;
    }
    // Runs on the queue and waits.
    void sync(const std::function<void()>& block) { m_queue->dispatchSync(block); }
    // Tells every registered notifier of a pass, as the runner relays the device manager's.
    void relayDevicePass()
    {
        sync([&] {
            auto list = [&] {
                std::lock_guard lock(m_mutex);
                return notifiers;
            }();
            for (const auto& block : list)
                (*block)({}, {}, {});
        });
    }

    std::atomic<bool> running = true;
    std::atomic<int> restarts = 0;
    std::atomic<int> propertyChanges = 0;
    std::vector<HDXDeviceNotifierBlockRef> notifiers;   // Guarded by m_mutex.

private:
    const std::shared_ptr<HDXDispatchQueue> m_queue;
    mutable std::mutex m_mutex;
    std::vector<HDXDeviceNodePtr> m_nodes;
};

} // namespace capture_test
