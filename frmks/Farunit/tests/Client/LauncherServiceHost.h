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
        m_listener->setDelegate([this, methods](const std::shared_ptr<platform::xpc::Connection>& connection) {
            connection->setExportedInterface(FarunitHostXPCInterface());
            connection->setExportedObject(methods);
            {
                std::lock_guard lock(m_mutex);
                m_accepted.push_back(connection);
            }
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
            std::lock_guard lock(m_mutex);
            accepted.swap(m_accepted);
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
        std::lock_guard lock(m_mutex);
        return m_accepted.size();
    }
    // In the order they were accepted; null past the end.
    std::shared_ptr<platform::xpc::Connection> accepted(size_t index)
    {
        std::lock_guard lock(m_mutex);
        return index < m_accepted.size() ? m_accepted[index] : nullptr;
    }

private:
    RemoteTestSupport::Directory m_directory;
    ScratchFolder m_folder;
    std::string m_app;
    std::shared_ptr<platform::xpc::Listener> m_listener;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<platform::xpc::Connection>> m_accepted; // Guarded by m_mutex.
};

} // namespace ClientTestSupport
