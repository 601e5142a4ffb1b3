// KSInstallTool: orbinstaller's tool mode: it serves one engine over XPC, performs its action as root, reports and ends.
#pragma once

#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Result.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCListener.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

class KSInstallTool {
public:
    // What the tool does to the system; tests replace parts of it.
    struct Services {
        // The caller, known from its connection's kernel credentials, is the maker's application.
        std::function<bool(pid_t)> callerIsSigned;
        std::function<uid_t()> realUser;
        std::function<bool()> anythingInstalled;
        std::function<std::optional<std::string>()> install;
        std::function<std::optional<std::string>()> uninstall;
        std::function<void()> resetAudioSystem;
        // Removes the tool's job and ends the process.
        std::function<void()> terminate;
        platform::dispatch::Duration idleTime = std::chrono::seconds(15);
        static Services system(const std::string& executablePath);
    };

    explicit KSInstallTool(Services services) : m_services(std::move(services)) { }

    // Listens on `serviceName` and starts the idle timer; the caller runs the main run loop.
    [[nodiscard]] platform::Result<void> run(const std::string& serviceName);

    // The line that completes an action with a failure, by its word.
    static std::string failureText(const std::string& word, const std::string& description);

    // Gives the service's name back (its socket goes) and then ends through
    // Services::terminate; only the first call does anything. Any thread
    // (the tool's own ends, and a signal's handler).
    void terminate();

private:
    bool accept(const std::shared_ptr<platform::xpc::Connection>& connection);
    void checkIn(const platform::xpc::Arguments& arguments);
    std::optional<std::string> act(const std::string& word, bool hotswap);
    void complete(const std::optional<std::string>& description);
    void startIdleTimer();
    void invalidateIdleTimer();

    Services m_services;
    std::shared_ptr<platform::xpc::Listener> m_listener;
    std::string m_serviceName;
    std::mutex m_lock;
    std::shared_ptr<platform::xpc::Connection> m_clientConnection;   // Guarded by m_lock.
    std::shared_ptr<platform::xpc::Connection> m_callbackConnection;
    uint64_t m_idleTimer = 0;   // Main queue only: the current timer's number, 0 for none.
    std::string m_action;
    bool m_hotswap = false;
    bool m_terminated = false;  // Guarded by m_lock.
};
