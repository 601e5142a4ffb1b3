// HostClientTest: the application's side of a test against a real unit host, with an application of the test's own
// whose client connects proxy units to that host.
#pragma once

#include "../../Client/ClientTestSupport.h"
#include "FarunitClient.h"
#include "FarunitWrapperUnit.h"
#include "HostProcess.h"
#include "VLAUDescriptor.h"
#include "testing/BuiltInUnitsForTests.h"

#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace WrapperTestSupport {

// Settings, bootstrap names and an application bundle of the test's own, whose client is the proxy units' manager.
class HostClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VLAUUseBuiltInUnitsForTests();
        m_app = m_folder.bundle("Applications/Tonara.app",
            platform::foundation::Dictionary {{"CFBundleIdentifier", platform::foundation::Value("com.velmora.tonara")},
                {"CFBundleName", platform::foundation::Value("Tonara")}});
        ClientTestSupport::ScratchFolder::file(ClientTestSupport::launcherBelow(
            std::filesystem::path(m_app) / "Contents/Frameworks/Farunit.framework/XPCServices"));
        m_client = FarunitClient::initWithBundle(VLAUBundle::bundleWithPath(m_app));
        m_client->registrationQueue()->sync([] { });
        FarunitWrapperUnit::setDefaultManager(m_client);
    }
    void TearDown() override { FarunitWrapperUnit::setDefaultManager(nullptr); }

#ifdef FARUNIT_HOST_PROGRAM
    // A host whose settings (what it remembers of units and their editors) are this test's own and last as long as
    // the test, whichever host of the test writes them. It serves its name once this returns: a client whose
    // attempts to reach a host all fall before that gives up for good, as it should when no host comes, and a host
    // slow to start (under a sanitizer, beside a loaded suite) must not fail a test with that.
    std::unique_ptr<HostProcess> startHost(std::vector<std::string> extra = {}, const std::string& errorLog = {})
    {
        std::filesystem::create_directories(hostSettings());
        extra.push_back("XDG_CONFIG_HOME=" + hostSettings().string());
        auto host = std::make_unique<HostProcess>(FARUNIT_HOST_PROGRAM, extra, errorLog);
        EXPECT_TRUE(host->pid() > 0 && host->waitUntilServing(std::chrono::seconds(60))) << "the host never served";
        return host;
    }
#endif
    std::filesystem::path hostSettings() const { return std::filesystem::path(m_folder.path()) / "host-settings"; }

    // Ends the client's connection to the host that serves `unit`.
    void invalidateHostConnection(const std::shared_ptr<VLAUDescriptor>& unit)
    {
        m_client->invalidateConnection(
            m_client->hostServiceKey(VLAUHostArchitecture::currentProcess, unit, 0, true), nullptr);
        m_client->registrationQueue()->sync([] { });
    }

    platform::defaults::testing::ScratchDirectory m_settings;
    RemoteTestSupport::Directory m_bootstrap;
    ClientTestSupport::ScratchFolder m_folder;
    std::string m_app;
    std::shared_ptr<FarunitClient> m_client;
};

} // namespace WrapperTestSupport
