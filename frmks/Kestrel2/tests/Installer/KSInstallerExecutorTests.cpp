// KSInstallerExecutor: the escrow agent's path, the administrator prompt and its outcomes, verification of the application and the tool, and the tool's job.
#include "KSInstallerExecutor.h"

#include "MakerSigning.h"
#include "ScratchDirectory.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/System/Launcher.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace sys = platform::system;

namespace {

class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sys::Authorization::setRealUser(501);
        m_tool = m_directory.write("Contents/Resources/orbinstaller", "#!/bin/sh\n");
        m_signing.sign(m_tool, "orbinstaller", KS_DEVELOPER_TEAM_ID);
        sys::Launcher::system().reset();
        sys::Launcher::system().setSpawner([](const sys::LaunchJob&) -> platform::Result<pid_t> { return pid_t(777); });
        sys::Authorization::setPrompt([this](const sys::AuthorizationRequest& request) {
            m_prompts.push_back(request);
            return m_answer;
        });
    }
    void TearDown() override
    {
        sys::Authorization::setPrompt(nullptr);
        sys::Authorization::setRealUser(std::nullopt);
        sys::Launcher::system().reset();
    }

    KSInstallerExecutor::Services services()
    {
        KSInstallerExecutor::Services services;
        services.isEscrowAgentViable = [this] { return m_agentViable; };
        services.escrowAgentExecute = [this] {
            ++m_agentRuns;
            return m_agentExecutes;
        };
        services.applicationIsSigned = [this] { return m_applicationSigned; };
        services.installerPath = [this] { return m_tool; };
        services.processName = [] { return std::string("Orbit"); };
        return services;
    }

    // authenticate() with perform() inside, as the engine calls them.
    std::optional<KSInstallerError> run(KSInstallerAction action, bool blockResult = true)
    {
        KSInstallerExecutor executor(services());
        std::optional<KSInstallerError> error;
        executor.authenticate(action, error, [&](std::optional<KSInstallerError>& outer) {
            if (action == KSInstallerActionUninstallDryRun)
                return true;
            return executor.perform(outer, [&](std::optional<KSInstallerError>&) {
                ++m_blockRuns;
                return blockResult;
            });
        });
        return error;
    }

    // The system domain's table is shared through the name service: this test's own.
    RemoteTestSupport::Directory m_bootstrap;
    ScratchDirectory m_directory;
    MakerSigning m_signing;
    std::string m_tool;
    bool m_agentViable = false;
    bool m_agentExecutes = true;
    bool m_applicationSigned = true;
    int m_agentRuns = 0;
    int m_blockRuns = 0;
    sys::AuthorizationStatus m_answer = sys::kAuthorizationSuccess;
    std::vector<sys::AuthorizationRequest> m_prompts;
};

TEST_F(ExecutorTest, APromptAsksForTheAdminRightNamingTheApplicationAndSubmitsTheToolsJob)
{
    EXPECT_EQ(run(KSInstallerActionInstall), std::nullopt);
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0].rights, (std::vector<std::string> {"system.privilege.admin"}));
    EXPECT_EQ(m_prompts[0].prompt, "Orbit is trying to install the Open Relay Bus (ORB) plugin.");
    EXPECT_EQ(m_prompts[0].flags, 19u);
    EXPECT_EQ(m_blockRuns, 1);
    auto job = sys::Launcher::system().job("com.velmora.orbinstaller");
    ASSERT_TRUE(job);
    EXPECT_EQ(*job, (sys::LaunchJob {"com.velmora.orbinstaller", true, {"com.velmora.orbinstaller"}, false, {m_tool, " "}}));
    EXPECT_EQ(m_agentRuns, 0);
}

TEST_F(ExecutorTest, PromptOutcomes)
{
    const struct {
        sys::AuthorizationStatus answer;
        std::optional<KSInstallerError> expected;
    } cases[] = {
        {sys::kAuthorizationCanceled, KSInstallerError::cancelled()},
        {sys::kAuthorizationDenied,
            KSInstallerError {KSOSStatusErrorDomain, sys::kAuthorizationDenied, "ORB could not be updated, authorization failed", {}, true, {}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.answer);
        m_answer = row.answer;
        m_blockRuns = 0;
        EXPECT_EQ(run(KSInstallerActionUpdate), row.expected);
        EXPECT_EQ(m_blockRuns, 0);
        EXPECT_FALSE(sys::Launcher::system().job("com.velmora.orbinstaller"));
    }
}

TEST_F(ExecutorTest, ABlockThatRefusesWithoutAnErrorIsACancellation)
{
    EXPECT_EQ(run(KSInstallerActionReinstall, false), KSInstallerError::cancelled());
    EXPECT_EQ(m_blockRuns, 1);
}

TEST_F(ExecutorTest, TheDryRunAsksNobody)
{
    EXPECT_EQ(run(KSInstallerActionUninstallDryRun), std::nullopt);
    EXPECT_TRUE(m_prompts.empty());
    EXPECT_FALSE(sys::Launcher::system().job("com.velmora.orbinstaller"));
}

TEST_F(ExecutorTest, VerificationRefusals)
{
    const struct {
        const char* name;
        bool agentViable;
        std::function<void()> spoil;
        std::string expected;
    } cases[] = {
        {"application of another team, agent viable", true, [&] { m_applicationSigned = false; },
            "ORB could not be modified, application verification failed"},
        {"application of another team, no agent", false, [&] { m_applicationSigned = false; },
            "ORB could not be modified, application verification failed"},
        {"tool signed by a stranger", false, [&] { m_signing.signByStranger(m_tool, "orbinstaller", KS_DEVELOPER_TEAM_ID); },
            "ORB could not be installed, installer verification failed"},
        {"tool signed as another program", false, [&] { m_signing.sign(m_tool, "orbaudiod", KS_DEVELOPER_TEAM_ID); },
            "ORB could not be installed, installer verification failed"},
        {"tool of another team", false, [&] { m_signing.sign(m_tool, "orbinstaller", "ABCDE12345"); },
            "ORB could not be installed, installer verification failed"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        m_signing.sign(m_tool, "orbinstaller", KS_DEVELOPER_TEAM_ID);
        m_applicationSigned = true;
        m_agentViable = row.agentViable;
        m_agentRuns = m_blockRuns = 0;
        row.spoil();
        EXPECT_EQ(run(KSInstallerActionInstall), KSInstallerError::failed(row.expected));
        EXPECT_EQ(m_blockRuns, 0);
        EXPECT_EQ(m_agentRuns, 0);
        EXPECT_FALSE(sys::Launcher::system().job("com.velmora.orbinstaller")) << "nothing is started";
    }
}

TEST_F(ExecutorTest, AViableAgentStartsTheToolWithoutAPromptAndOneThatRefusesFallsBackToIt)
{
    m_agentViable = true;
    EXPECT_EQ(run(KSInstallerActionUpdate), std::nullopt);
    EXPECT_TRUE(m_prompts.empty());
    EXPECT_EQ(m_agentRuns, 1);
    EXPECT_FALSE(sys::Launcher::system().job("com.velmora.orbinstaller")) << "the agent submits the job itself";

    m_agentExecutes = false;
    EXPECT_EQ(run(KSInstallerActionUpdate), std::nullopt);
    EXPECT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_blockRuns, 2);
    EXPECT_TRUE(sys::Launcher::system().job("com.velmora.orbinstaller"));
}

TEST_F(ExecutorTest, AsRootTheAgentIsNeverProbedAndNoPromptShows)
{
    sys::Authorization::setRealUser(0);
    bool probed = false;
    auto rootServices = services();
    rootServices.isEscrowAgentViable = [&] { return probed = true; };
    KSInstallerExecutor executor(rootServices);
    std::optional<KSInstallerError> error;
    EXPECT_TRUE(executor.authenticate(KSInstallerActionInstall, error, [&](std::optional<KSInstallerError>& inner) {
        return executor.perform(inner, [](std::optional<KSInstallerError>&) { return true; });
    }));
    EXPECT_FALSE(probed);
    EXPECT_TRUE(m_prompts.empty());
    EXPECT_TRUE(sys::Launcher::system().job("com.velmora.orbinstaller"));
}

} // namespace
