// DeviceMutationDaemonTests: the system's host creating and deleting virtual devices through the daemon stand-in, a
// process of its own whose devices take time to show in the audio system both processes share, and leave it.
#include "DeviceMutationCoordinator.h"
#include "RLYVirtualDeviceHost.h"
#include "Relaydock/tests/Connections/DeviceMutationOutcome.h"

#include "HDXVirtualDeviceConfig.h"
#include "KSAudiodClient.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "platform/Concurrency/Task.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"

#include <gtest/gtest.h>


using namespace KSAudiodClientTestSupport;
using namespace platform::concurrency;
using device_mutation_test::create;
using namespace std::chrono_literals;
using platform::coreaudio::testing::SharedAudioSystem;
using platform::foundation::Dictionary;

namespace {

constexpr const char* kUID = "com.velmora.Relaydock::Kitchen";
// How long the daemon's devices take to show and to leave.
constexpr auto kDelay = 400ms;

const char* kWorld = R"({
  "devices": [{"uid": "Speakers", "name": "Speakers", "transport": "bltn", "output": {"streams": [{"channels": 2}]}}],
  "defaults": {"output": "Speakers"}
})";

std::shared_ptr<HDXVirtualDeviceConfig> kitchen()
{
    auto config = HDXVirtualDeviceConfig::create();
    config->setDeviceUID(kUID);
    config->setName("Kitchen");
    return config;
}

Async<void> deleteUID(DeviceMutationCoordinator* coordinator, std::string uid, std::string* outcome)
{
    co_await coordinator->deleteDevice(uid);
    *outcome = "deleted";
}

// Runs `task` to its end in real time (the daemon's delays are its own clock's); how long it took.
std::chrono::steady_clock::duration finish(const Task<void>& task)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] { return task.isFinished(); }, std::chrono::milliseconds(20000)));
    return std::chrono::steady_clock::now() - start;
}

} // namespace

TEST(DeviceMutationAgainstTheDaemon, TheSystemsHostWaitsForTheDaemonsDevicesToShowAndToLeave)
{
    RemoteTestSupport::Directory directory;
    // The process's device manager keeps its session to the end of the process: the server goes with it.
    SharedAudioSystem audio(directory.path(), kWorld, "org.tonara.audio-system.device-mutation");
    StatusRecorder statuses;
    DaemonProcess daemon("13.1.5", {}, {"--device-appear-delay", "400", "--device-leave-delay", "400"});
    ASSERT_TRUE(daemon.ready());
    const auto& host = RLYVirtualDeviceHost::system();
    DeviceMutationCoordinator coordinator {host};

    std::string outcome;
    auto took = finish(runDetached(kUtilityPriority, create, &coordinator, kitchen(), &outcome));
    EXPECT_EQ(outcome, "created");
    EXPECT_GE(took, kDelay) << "it waited for the device to show";
    EXPECT_NE(host->deviceIDForDeviceUID(kUID), 0u);
    ASSERT_TRUE(host->virtualDeviceForUID(kUID));
    EXPECT_EQ(host->virtualDeviceForUID(kUID)->name(), "Kitchen");

    took = finish(runDetached(kUtilityPriority, deleteUID, &coordinator, std::string(kUID), &outcome));
    EXPECT_EQ(outcome, "deleted");
    EXPECT_GE(took, kDelay) << "it waited for the device to leave";
    EXPECT_EQ(host->deviceIDForDeviceUID(kUID), 0u);
    EXPECT_FALSE(host->virtualDeviceForUID(kUID));

    // A refusal the daemon was told to make reaches the caller with its text as it stands, and nothing shows.
    EXPECT_EQ(KSAudiodClient::sharedClient()->control(Dictionary {{"command", "refuseNextDevice"}}), Dictionary {});
    (void)finish(runDetached(kUtilityPriority, create, &coordinator, kitchen(), &outcome));
    EXPECT_EQ(outcome, "refused: UID already exists");
    EXPECT_FALSE(host->virtualDeviceForUID(kUID)) << "the daemon keeps nothing it refused, so nothing will show";

    // The process's client answers the daemon's end by trying to connect
    // again, on a thread of its own, and finding the bootstrap directory reads
    // the environment: the directory's end writes it. Its disconnected status
    // is posted only once that attempt is over (and the connected one first,
    // so that it cannot be taken for it). The process-state provider posts
    // under the same name with no status: those are passed over.
    auto lastPosted = [&] {
        auto posted = statuses.posted();
        std::erase_if(posted, [](const Dictionary& status) { return status.empty(); });
        return posted.empty() ? Dictionary {} : posted.back();
    };
    EXPECT_TRUE(eventually([&] { return lastPosted() == connectedStatus(daemon.pid(), "13.1.5"); }));
    daemon.kill();
    EXPECT_TRUE(eventually([&] { return lastPosted() == disconnectedStatus(); }));
}
