// FakeProcessStateProvider: a scripted daemon behind the process-state provider interface, for the process tests.
#pragma once

#include "HDXError.h"
#include "HDXProcessStateProvider.h"
#include "platform/Mach/Mach.h"
#include "platform/Observation/NotificationCenter.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A test sets the status and the states, then posts a status change or
// signals the registered port the way the daemon does. Any thread.
class FakeProcessStateProvider : public HDXProcessStateProvider {
public:
    static constexpr const char* kNotification = "FakeProcessStateProviderStatusDidChange";

    bool isConnected() const override
    {
        std::lock_guard guard(m_lock);
        return m_connected;
    }
    std::optional<std::string> version() const override
    {
        std::lock_guard guard(m_lock);
        return m_version;
    }
    int32_t processID() const override
    {
        std::lock_guard guard(m_lock);
        return m_pid;
    }
    std::string statusDidChangeNotification() const override { return kNotification; }

    platform::Result<void> registerProcessNotifier(platform::mach::PortName port) override
    {
        std::lock_guard guard(m_lock);
        ++m_registrations;
        if (m_failRegistrations > 0) {
            --m_failRegistrations;
            return hdx_errorWithString("daemon not reachable");
        }
        m_ports.push_back(port);
        return {};
    }

    platform::Result<HDXProcessStates> processStates() override
    {
        std::lock_guard guard(m_lock);
        ++m_stateRequests;
        if (m_failStateRequests > 0) {
            --m_failStateRequests;
            return hdx_errorWithString("reply not valid");
        }
        return m_states;
    }

    // Scripting.
    void setStatus(bool connected, std::optional<std::string> version, int32_t pid)
    {
        std::lock_guard guard(m_lock);
        m_connected = connected;
        m_version = std::move(version);
        m_pid = pid;
    }
    void postStatusChange() { platform::observation::NotificationCenter::defaultCenter().post(kNotification); }
    void setStates(HDXProcessStates states)
    {
        std::lock_guard guard(m_lock);
        m_states = std::move(states);
    }
    void failRegistrations(int count)
    {
        std::lock_guard guard(m_lock);
        m_failRegistrations = count;
    }
    void failStateRequests(int count)
    {
        std::lock_guard guard(m_lock);
        m_failStateRequests = count;
    }
    // Sends the change message to the latest registered port, as the daemon
    // does; false when the port is gone or its one queued message is waiting.
    bool signalChange()
    {
        platform::mach::PortName port = latestPort();
        if (port == platform::mach::MACH_PORT_NULL)
            return false;
        platform::mach::MessageHeader message;
        message.bits = platform::mach::machMsghBits(platform::mach::MACH_MSG_TYPE_MAKE_SEND, 0);
        message.size = sizeof message;
        message.remotePort = port;
        return platform::mach::send(&message, std::chrono::nanoseconds(0)) == platform::mach::MACH_MSG_SUCCESS;
    }

    platform::mach::PortName latestPort() const
    {
        std::lock_guard guard(m_lock);
        return m_ports.empty() ? platform::mach::MACH_PORT_NULL : m_ports.back();
    }
    int registrations() const
    {
        std::lock_guard guard(m_lock);
        return m_registrations;
    }
    int stateRequests() const
    {
        std::lock_guard guard(m_lock);
        return m_stateRequests;
    }

private:
    mutable std::mutex m_lock;
    bool m_connected = false;
    std::optional<std::string> m_version;
    int32_t m_pid = 0;
    HDXProcessStates m_states;
    std::vector<platform::mach::PortName> m_ports;
    int m_registrations = 0;
    int m_stateRequests = 0;
    int m_failRegistrations = 0;
    int m_failStateRequests = 0;
};
