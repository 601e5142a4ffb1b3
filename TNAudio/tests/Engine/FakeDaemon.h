// FakeDaemon: a scripted audio daemon for the engine: its connection, its virtual devices and what it was sent.
#pragma once

#include "TNAudioDaemon.h"

#include "platform/Dispatch/Semaphore.h"
#include "platform/Observation/NotificationCenter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine_test {

// Installed as the engine's daemon while it lives. Connection changes post
// the daemon client's status notice, as the client does.
class FakeDaemon : public TNAudioDaemon {
public:
    static std::shared_ptr<FakeDaemon> install(bool connected = true)
    {
        auto daemon = std::make_shared<FakeDaemon>();
        daemon->m_connected = connected;
        TNAudioDaemon::setShared(daemon);
        return daemon;
    }
    ~FakeDaemon() override = default;

    bool isConnected() const override { return m_connected; }
    std::vector<std::string> virtualDeviceUIDs() override
    {
        const int call = m_queries++;
        if (call == 0 && m_holdFirstQuery)
            m_release.wait();
        std::lock_guard lock(m_mutex);
        return m_virtualDeviceUIDs;
    }
    void excludeProcessesFromMonitoring(const platform::foundation::Value& references) override
    {
        std::lock_guard lock(m_mutex);
        m_exclusions.push_back(references);
    }

    void setConnected(bool connected)
    {
        m_connected = connected;
        platform::observation::NotificationCenter::defaultCenter().post(TNAudioDaemon::statusDidChangeNotification());
    }
    void setVirtualDeviceUIDs(std::vector<std::string> uids)
    {
        std::lock_guard lock(m_mutex);
        m_virtualDeviceUIDs = std::move(uids);
    }
    // The first query waits until releaseFirstQuery().
    void holdFirstQuery() { m_holdFirstQuery = true; }
    void releaseFirstQuery() { m_release.signal(); }
    int queries() const { return m_queries; }
    std::vector<platform::foundation::Value> exclusions() const
    {
        std::lock_guard lock(m_mutex);
        return m_exclusions;
    }

private:
    std::atomic<bool> m_connected{true};
    std::atomic<int> m_queries{0};
    std::atomic<bool> m_holdFirstQuery{false};
    platform::dispatch::Semaphore m_release{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_virtualDeviceUIDs;
    std::vector<platform::foundation::Value> m_exclusions;
};

} // namespace engine_test
