// LauncherServiceHost: a client bundle with its launcher, and a host served under the launcher's service name,
// which a client reaches when the daemon's services are not in use.
#pragma once

#include "ClientTestSupport.h"
#include "VLAUServiceConstants.h"
#include "VLAUXPCProtocols.h"

#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/XPC/XPCListener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace ClientTestSupport {

class LauncherServiceHost {
public:
    // The host's methods, as the test wants them answered; every accepted connection exports them.
    explicit LauncherServiceHost(std::map<std::string, platform::xpc::MethodHandler> methods)
    {
        m_app = m_folder.bundle("Applications/Tonara.app", platform::foundation::Dictionary {
            {"CFBundleIdentifier", platform::foundation::Value("com.velmora.tonara")},
            {"CFBundleName", platform::foundation::Value("Tonara")}});
        ScratchFolder::file(launcherBelow(std::filesystem::path(m_app) / "Contents/Frameworks/Farunit.framework/XPCServices"));
        auto listener = platform::xpc::Listener::withMachServiceName(std::string(FarunitHostLauncherCompatBundleID));
        EXPECT_TRUE(listener.ok());
        if (!listener.ok())
            return;
        m_listener = listener.value();
        // The delegate can still be running, or be called for a connection that was on its way, after
        // stop() has invalidated the listener: it holds the record it writes to rather than the host,
        // and once the host has stopped it refuses.
        m_listener->setDelegate([record = m_record, methods](const std::shared_ptr<platform::xpc::Connection>& connection) {
            std::lock_guard lock(record->mutex);
            if (record->stopped)
                return false;
            connection->setExportedInterface(FarunitHostXPCInterface());
            connection->setExportedObject(methods);
            record->accepted.push_back(connection);
            connection->resume();
            return true;
        });
        m_listener->resume();
    }
    ~LauncherServiceHost() { stop(); }
    LauncherServiceHost(const LauncherServiceHost&) = delete;
    LauncherServiceHost& operator=(const LauncherServiceHost&) = delete;

    // Ends every accepted connection, letting each queue finish, and the listener.
    void stop()
    {
        std::vector<std::shared_ptr<platform::xpc::Connection>> accepted;
        {
            std::lock_guard lock(m_record->mutex);
            m_record->stopped = true;
            accepted.swap(m_record->accepted);
        }
        for (const auto& connection : accepted) {
            connection->invalidate();
            connection->queue()->sync([] { });
        }
        if (m_listener)
            m_listener->invalidate();
        m_listener.reset();
    }

    const std::string& appPath() const { return m_app; }
    const std::string& folder() const { return m_folder.path(); }
    size_t acceptedCount()
    {
        std::lock_guard lock(m_record->mutex);
        return m_record->accepted.size();
    }
    // In the order they were accepted; null past the end.
    std::shared_ptr<platform::xpc::Connection> accepted(size_t index)
    {
        std::lock_guard lock(m_record->mutex);
        return index < m_record->accepted.size() ? m_record->accepted[index] : nullptr;
    }

private:
    RemoteTestSupport::Directory m_directory;
    ScratchFolder m_folder;
    std::string m_app;
    std::shared_ptr<platform::xpc::Listener> m_listener;
    struct Record {
        std::mutex mutex;
        bool stopped = false; // Guarded by mutex.
        std::vector<std::shared_ptr<platform::xpc::Connection>> accepted; // Guarded by mutex.
    };
    const std::shared_ptr<Record> m_record = std::make_shared<Record>();
};

} // namespace ClientTestSupport
