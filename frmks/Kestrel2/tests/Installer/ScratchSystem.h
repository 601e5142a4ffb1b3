// ScratchSystem: a scratch system root with scripted processes, users, logins, daemon answers and audio system, for the installer's probes and queries.
#pragma once

#include "KSInstallerDaemon.h"
#include "ScratchDirectory.h"
#include "platform/CoreAudio/HAL.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/LoginRecordsTable.h"
#include "platform/System/ProcessInfoTable.h"
#include "platform/System/SystemRoot.h"
#include "platform/System/UserDatabaseTable.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

// The daemon client's answers, set by the test.
class FakeInstallerDaemon : public KSInstallerDaemon {
public:
    bool isConnected() const override { return connected; }
    std::optional<std::string> version() const override { return connected ? daemonVersion : std::nullopt; }
    std::vector<std::string> wirefoldDeviceUIDs() const override { return wirefoldUIDs; }
    std::vector<pid_t> runnersForVirtualDevice(const std::string& uid) const override
    {
        auto found = runners.find(uid);
        return found == runners.end() ? std::vector<pid_t> {} : found->second;
    }

    bool connected = false;
    std::optional<std::string> daemonVersion;
    std::vector<std::string> wirefoldUIDs;
    std::map<std::string, std::vector<pid_t>> runners;
};

// Everything the probes read points at this fixture's own world; the virtual
// clock stands still, so run times come out exact.
class ScratchSystem : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes Contents/Info.plist of a bundle below the root.
    void installBundle(const std::string& bundlePath, std::optional<std::string> version, std::optional<std::string> buildVersion = std::nullopt,
        bool buildExempt = false);
    void installDriver(std::optional<std::string> version, std::optional<std::string> buildVersion = std::nullopt, bool buildExempt = false);
    void installPlugIn(std::optional<std::string> version, std::optional<std::string> buildVersion = std::nullopt, bool buildExempt = false);
    void setSystemVersion(const std::string& productVersion);
    // Points the system root at a fresh tree (the system version is read once per root).
    void useFreshRoot();
    // A file (with its directories) at an absolute path below the root.
    std::string writeSystemFile(const std::string& absolute, const std::string& contents, mode_t mode = 0644);
    // A process of `name` and user, started `secondsAgo` before now.
    void addProcess(pid_t pid, const std::string& name, uid_t user, double secondsAgo);
    void addConsoleLogin(const std::string& user, double secondsAgo, const std::string& line = "console");
    // The audio system's plug-in answers for the driver's bundle identifier.
    void publishDriverPlugIn();
    // An escrow agent that prints `output` for any argument, with the given owner and mode.
    void installEscrowAgent(const std::string& output, mode_t mode = 04755, uid_t owner = 0);
    // An executable copy of /bin/true carrying `plist` as its __info_plist section.
    std::string toolWithInfo(const std::string& version, const std::string& buildVersion);

    ScratchDirectory m_root;
    std::vector<std::unique_ptr<ScratchDirectory>> m_otherRoots;
    platform::testing::World m_world;
    std::shared_ptr<platform::system::ProcessInfoTable> m_processes = std::make_shared<platform::system::ProcessInfoTable>();
    std::shared_ptr<platform::system::UserDatabaseTable> m_users = std::make_shared<platform::system::UserDatabaseTable>();
    std::shared_ptr<platform::system::LoginRecordsTable> m_logins = std::make_shared<platform::system::LoginRecordsTable>();
    std::shared_ptr<FakeInstallerDaemon> m_daemon = std::make_shared<FakeInstallerDaemon>();
    std::shared_ptr<platform::coreaudio::HAL> m_hal = platform::coreaudio::HAL::create();
};
