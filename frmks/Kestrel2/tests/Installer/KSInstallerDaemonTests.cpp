// KSInstallerDaemonTests: without answers of a test's own, the installer asks the process's daemon client.
#include "KSInstallLayout.h"
#include "KSInstallerBase.h"
#include "KSInstallerDaemon.h"
#include "KSAudiodClientTestSupport.h"
#include "ScratchDirectory.h"
#include "platform/System/SystemRoot.h"

TEST(KSInstallerDaemon, AnswersComeFromTheDaemonClientByDefault)
{
    RemoteTestSupport::Directory bootstrap;
    orbaudiod::DaemonOptions options;
    options.version = "13.4.2";
    auto daemon = KSAudiodClientTestSupport::startDaemon(options);
    ASSERT_TRUE(daemon);
    auto answers = KSInstallerDaemon::shared();
    ASSERT_TRUE(KSAudiodClientTestSupport::eventually([&] { return answers->isConnected(); }));
    EXPECT_EQ(answers->version(), "13.4.2");
    EXPECT_TRUE(answers->wirefoldDeviceUIDs().empty());

    // With no bundle installed, the loaded version stands in for it.
    ScratchDirectory root;
    platform::system::SystemRoot::setCurrent(root.path());
    EXPECT_EQ(KSInstallerBase::installedVersion(), "13.4.2");
    EXPECT_EQ(KSInstallerBase::audiodStartupGraceRemaining(), 0) << "a connected daemon needs no grace";
    platform::system::SystemRoot::setCurrent(std::nullopt);
}
