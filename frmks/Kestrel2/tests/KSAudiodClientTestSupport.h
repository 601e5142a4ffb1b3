// KSAudiodClientTestSupport: the daemon stand-in as a second process or in process, and recorders of what a client posts.
#pragma once

#include "KSAudiodClient.h"
#include "KSAudiodLink.h"

#include "Daemon.h"

#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace KSAudiodClientTestSupport {

using namespace std::chrono_literals;

// True once `predicate` holds, polling for at most `patience` of real time
// and serving the main queue meanwhile (status notices are posted there): for
// tests with another process, whose answers no virtual clock could wait for.
inline bool eventually(const std::function<bool()>& predicate, std::chrono::milliseconds patience = 5000ms)
{
    auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        while (platform::dispatch::RunLoop::main().runReady(platform::dispatch::RunLoop::kDefaultMode)) { }
        if (predicate())
            return true;
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
}

#ifdef KESTREL2_TEST_ORBAUDIOD
// The daemon stand-in's executable, serving the test's bootstrap directory.
class DaemonProcess {
public:
    // `environment` adds "NAME=value" entries to the test's own (a world file, say); `options` go on the command line.
    explicit DaemonProcess(const std::string& version = "13.1.5", const std::vector<std::string>& environment = {},
        const std::vector<std::string>& options = {})
        : m_peer(KESTREL2_TEST_ORBAUDIOD, arguments(version, options), environment)
    {
    }
    bool ready() { return m_peer.ready(); }
    pid_t pid() const { return m_peer.pid(); }
    void kill() { m_peer.kill(); }

private:
    static std::vector<std::string> arguments(const std::string& version, const std::vector<std::string>& options)
    {
        std::vector<std::string> arguments {"--version-string", version, "--ready-fd", std::to_string(RemoteTestSupport::kReadyFd)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }

    RemoteTestSupport::Peer m_peer;
};
#endif

// Ends a process the test did not start (a daemon's successor) when it goes.
class Reaper {
public:
    ~Reaper()
    {
        for (pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
    }
    void add(pid_t pid) { m_pids.push_back(pid); }

private:
    std::vector<pid_t> m_pids;
};

// The status dictionaries a client posts, in order.
class StatusRecorder {
public:
    StatusRecorder()
        : m_token(platform::observation::NotificationCenter::defaultCenter().addObserver(
            std::string(KSAudiodStatusDidChangeNotification), nullptr, nullptr,
            [this](const platform::observation::Notification& notification) {
                std::lock_guard lock(m_lock);
                m_posted.push_back(notification.userInfo.dictionary() ? *notification.userInfo.dictionary()
                                                                      : platform::foundation::Dictionary {});
            }))
    {
    }
    std::vector<platform::foundation::Dictionary> posted()
    {
        std::lock_guard lock(m_lock);
        return m_posted;
    }

private:
    std::mutex m_lock;
    std::vector<platform::foundation::Dictionary> m_posted;
    std::shared_ptr<void> m_token;
};

inline platform::foundation::Dictionary connectedStatus(int32_t pid, const std::string& version)
{
    return platform::foundation::Dictionary {
        {"KSAudiodStatusConnected", true}, {"KSAudiodStatusProcessID", pid}, {"KSAudiodStatusVersion", version}};
}

inline platform::foundation::Dictionary disconnectedStatus()
{
    return platform::foundation::Dictionary {{"KSAudiodStatusConnected", false}, {"KSAudiodStatusProcessID", -1}};
}

// A meter, tap or capture as the client sees it: counts what it is asked to do.
class FakeLink : public KSAudiodLink {
public:
    bool isConnected() const override { return m_connected; }
    void disconnect() override
    {
        m_connected = false;
        ++disconnects;
    }
    void reconnect() override
    {
        m_connected = true;
        ++reconnects;
    }
    std::atomic<int> disconnects {0};
    std::atomic<int> reconnects {0};

private:
    std::atomic<bool> m_connected {true};
};

// The daemon stand-in in this process, for what must run on the virtual clock.
inline std::unique_ptr<orbaudiod::Daemon> startDaemon(orbaudiod::DaemonOptions options = {})
{
    auto daemon = orbaudiod::Daemon::start(std::move(options));
    EXPECT_TRUE(daemon) << (daemon ? "" : daemon.error().message);
    return daemon ? std::move(daemon).value() : nullptr;
}

// The daemon stand-in in this process and one client connected to it, in a
// bootstrap namespace of the test's own.
class DaemonInProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_daemon = startDaemon();
        ASSERT_TRUE(m_daemon);
        m_client = KSAudiodClient::create();
        ASSERT_TRUE(m_client->isConnected());
    }
    ~DaemonInProcessTest() override
    {
        // Status notices queued for the main queue hold the client; served here (after a fixture's own members,
        // which may hold it too, are gone), so that it is gone before the next test's set-up writes the bootstrap
        // folder's variable: a client still alive hears of the daemon's stop and reconnects on a thread of its
        // own, reading that variable.
        EXPECT_TRUE(eventually([&] { return m_clientGone.expired(); })) << "the client outlives its test";
    }
    void TearDown() override
    {
        m_clientGone = m_client;
        m_client.reset();
        if (m_daemon)
            m_daemon->stop();
    }

    RemoteTestSupport::Directory m_directory;
    std::unique_ptr<orbaudiod::Daemon> m_daemon;
    std::shared_ptr<KSAudiodClient> m_client;
    std::weak_ptr<KSAudiodClient> m_clientGone;
};

} // namespace KSAudiodClientTestSupport
