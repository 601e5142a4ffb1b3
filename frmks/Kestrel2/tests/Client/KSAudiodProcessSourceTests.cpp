// KSAudiodProcessSourceTests: the process source reading the daemon stand-in through the client, end to end, and
// falling back to the local HAL when the daemon is too old or gone.
#include "KSAudiodClient.h"
#include "KSAudiodClientTestSupport.h"

#include "HDXDispatchQueue.h"
#include "HDXProcessSource.h"
#include "HDXProcessState.h"

#include "platform/Foundation/Array.h"

#include <gtest/gtest.h>

#include <algorithm>

#ifdef KESTREL2_TEST_ORBAUDIOD

using namespace KSAudiodClientTestSupport;

namespace {

bool runsLocal(const std::shared_ptr<HDXProcessSource>& source)
{
    bool local = false;
    source->queue()->dispatchSync([&] { local = source->isLocal() && source->isStarted(); });
    return local;
}

bool runsRemote(const std::shared_ptr<HDXProcessSource>& source)
{
    bool remote = false;
    source->queue()->dispatchSync([&] { remote = !source->isLocal() && source->isStarted(); });
    return remote;
}

std::vector<int32_t> pids(const HDXProcessStates& states)
{
    std::vector<int32_t> pids;
    for (const auto& state : states)
        pids.push_back(state->processID());
    std::sort(pids.begin(), pids.end());
    return pids;
}

} // namespace

TEST(KSAudiodProcessSource, GoesRemoteWithALateClientAndBackToLocalWhenTheDaemonIsGoneOrTooOld)
{
    // Real time throughout: the daemon's answers come from another process.
    RemoteTestSupport::Directory directory;
    const std::vector<int32_t> worldProcesses {4101, 4102, 4103, 4104};

    // The source starts before any client is installed: local, from this process's HAL.
    auto source = HDXProcessSource::create(nullptr);
    ASSERT_TRUE(eventually([&] { return pids(source->states()) == worldProcesses; }));
    ASSERT_TRUE(runsLocal(source));

    auto daemon = std::make_unique<DaemonProcess>("13.1.5");
    ASSERT_TRUE(daemon->ready());
    auto client = KSAudiodClient::create();
    ASSERT_TRUE(client->isConnected());
    HDXProcessStateProvider::setShared(client);
    ASSERT_TRUE(eventually([&] { return runsRemote(source); }));
    // The daemon's states: the same world, read in the other process, minus what it was told to leave out.
    client->excludeProcessesFromMonitoring(platform::foundation::Value(
        platform::foundation::Array {platform::foundation::Value(R"({"h":true,"pid":4104})")}));
    ASSERT_TRUE(eventually([&] { return pids(source->states()) == std::vector<int32_t> {4101, 4102, 4103}; }));

    daemon->kill();
    ASSERT_TRUE(eventually([&] { return runsLocal(source); }));
    ASSERT_TRUE(eventually([&] { return pids(source->states()) == worldProcesses; }));

    // A daemon too old to serve process states: the client connects, the source stays local.
    auto old = std::make_unique<DaemonProcess>("12.4.9");
    ASSERT_TRUE(old->ready());
    ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
    EXPECT_FALSE(eventually([&] { return runsRemote(source); }, 300ms));
    EXPECT_TRUE(runsLocal(source));
    EXPECT_EQ(client->version(), "12.4.9");

    HDXProcessStateProvider::setShared(nullptr);
}

#endif
