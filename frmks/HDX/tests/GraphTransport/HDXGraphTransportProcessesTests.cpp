// HDXGraphTransportProcessesTests: the daemon stand-in as its own process: a receiver in another process reached through the registrar, whose full queue makes the sender count every buffer it drops, and a mirror that comes back once a restarted daemon has both processes' states again.
#include "HDXGraphEndpoints.h"
#include "HDXGraphRegistry.h"

#include "HDXAudioBuffer.h"
#include "HDXDispatchQueue.h"
#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"

#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sys/stat.h>

using namespace KSAudiodClientTestSupport;
using platform::foundation::Dictionary;
namespace mach = platform::mach;

namespace {

constexpr const char* kAddress = "graph:stalled";

std::shared_ptr<HDXGraphReceiverServer> receiverServer(const std::shared_ptr<HDXGraphRegistry>& registry, const std::string& address,
    std::function<void()> onBuffer)
{
    HDXGraphReceiverCallbacks callbacks;
    callbacks.senderConfigOverride = [] { return Dictionary {}; };
    callbacks.senderConfigOverrideSignature = [] { return std::string("none"); };
    callbacks.processSenderIOBuffer
        = [onBuffer](const std::shared_ptr<HDXAudioBuffer>&, HDXGraphSenderID) { onBuffer(); };
    std::weak_ptr<HDXGraphRegistry> weak = registry;
    callbacks.checkInServerPort = [weak](mach::PortName port, const std::string& at) {
        if (auto self = weak.lock())
            self->checkInRegistryPort(port, at);
    };
    return HDXGraphReceiverServer::create("r-" + address, address, HDXDispatchQueue::initWithName("receiver"), &callbacks);
}

bool exists(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// A receiver that takes its first buffer and then stalls until "<report>.release"
// exists; after each buffer "<report>" holds how many reached it.
int stalledReceiverRole(const std::string& report)
{
    auto registry = HDXGraphRegistry::create(KSAudiodClient::create());
    std::atomic<int> received {0};
    auto server = receiverServer(registry, kAddress, [&] {
        std::ofstream(report, std::ios::trunc) << ++received;
        for (int waited = 0; received == 1 && waited < 20000 && !exists(report + ".release"); waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    registry->registerReceiver(server);
    RemoteTestSupport::signalReady();
    for (int waited = 0; waited < 30000 && !exists(report + ".done"); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    registry->unregisterReceiver(server);
    return 0;
}

const RemoteTestSupport::Roles kRoles = {{"stalled-receiver", stalledReceiverRole}};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

void drain(const std::shared_ptr<HDXGraphRegistry>& registry)
{
    registry->queue()->dispatchSync([] { });
}

int reported(const std::string& report)
{
    int count = 0;
    std::ifstream(report) >> count;
    return count;
}

class HDXGraphTransportAcrossProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)kRolesInstalled;
        m_daemon = std::make_unique<DaemonProcess>();
        ASSERT_TRUE(m_daemon->ready());
        m_feedingClient = KSAudiodClient::create();
        m_feeding = HDXGraphRegistry::create(m_feedingClient);
    }
    void TearDown() override
    {
        // Without the daemon nothing signals a registry any more; once the
        // work it queued has run and the last reference has gone, no queue
        // of theirs runs while the process exits.
        m_daemon.reset();
        std::vector<std::weak_ptr<HDXGraphRegistry>> registries;
        for (auto* registry : {&m_serving, &m_feeding}) {
            if (*registry) {
                drain(*registry);
                registries.push_back(*registry);
                registry->reset();
            }
        }
        m_servingClient.reset();
        m_feedingClient.reset();
        EXPECT_TRUE(eventually([&] {
            return std::all_of(registries.begin(), registries.end(), [](const auto& registry) { return registry.expired(); });
        }));
    }

    std::shared_ptr<HDXGraphReceiverClient> mirrorAt(const std::string& address, const std::vector<std::shared_ptr<HDXGraphRegistry>>& others = {})
    {
        std::shared_ptr<HDXGraphReceiverClient> found;
        (void)eventually([&] {
            m_feedingClient->_audiodStatusDidChange();
            for (const auto& registry : others)
                drain(registry);
            m_feeding->clientRegistryDidUpdate();
            drain(m_feeding);
            found = nullptr;
            for (const auto& mirror : m_feeding->receiversWithClass<HDXGraphReceiverClient>())
                if (mirror->address() == address && mach::isValidName(mirror->serverPort()))
                    found = mirror;
            return found != nullptr;
        });
        return found;
    }

    RemoteTestSupport::Directory m_directory;
    std::unique_ptr<DaemonProcess> m_daemon;
    std::shared_ptr<KSAudiodClient> m_feedingClient;
    std::shared_ptr<HDXGraphRegistry> m_feeding;
    std::shared_ptr<KSAudiodClient> m_servingClient;
    std::shared_ptr<HDXGraphRegistry> m_serving;
};

TEST_F(HDXGraphTransportAcrossProcesses, AFullReceiverInAnotherProcessMakesTheSenderCountEveryDrop)
{
    const std::string report = m_directory.path() + "/received";
    RemoteTestSupport::Peer receiver("stalled-receiver", report);
    ASSERT_TRUE(receiver.ready());
    auto mirror = mirrorAt(kAddress);
    ASSERT_TRUE(mirror);

    auto buffer = HDXAudioBuffer::create(2, 64, 48000, true, true);
    mirror->processSenderIOBuffer(buffer, 1);
    ASSERT_TRUE(eventually([&] { return reported(report) == 1; })) << "the receiver holds its first buffer";
    ZLLogCapture capture;
    constexpr int kBurst = 1100;
    for (int i = 0; i < kBurst; ++i)
        mirror->processSenderIOBuffer(buffer, 1);
    const int dropped = int(mirror->droppedBufferCount());
    EXPECT_GE(dropped, kBurst - 64) << "only a queue's worth fits behind a stalled receiver";
    EXPECT_TRUE(capture.contains("Receiver behind, dropped 1 buffers ["));
    EXPECT_TRUE(capture.contains("Receiver behind, dropped 1001 buffers ["));

    // Every buffer was either delivered or counted as dropped.
    std::ofstream(report + ".release") << "go";
    EXPECT_TRUE(eventually([&] { return reported(report) == 1 + kBurst - dropped; }));
    std::ofstream(report + ".done") << "done";
}

TEST_F(HDXGraphTransportAcrossProcesses, AMirrorComesBackWhenTheDaemonRestarts)
{
    m_servingClient = KSAudiodClient::create();
    m_serving = HDXGraphRegistry::create(m_servingClient);
    auto& serving = m_serving;
    auto& servingClient = m_servingClient;
    // Shared with the receiver's callback, which its queue may still run after the test body.
    auto buffers = std::make_shared<std::atomic<int>>(0);
    auto server = receiverServer(serving, "graph:mix", [buffers] { ++*buffers; });
    serving->registerReceiver(server);
    auto before = mirrorAt("graph:mix", {serving});
    ASSERT_TRUE(before);

    // A new daemon process knows nothing of this process's endpoints until both registries find it.
    m_daemon->kill();
    m_daemon = std::make_unique<DaemonProcess>();
    ASSERT_TRUE(m_daemon->ready());
    std::shared_ptr<HDXGraphReceiverClient> mirror;
    EXPECT_TRUE(eventually([&] {
        servingClient->_audiodStatusDidChange();
        drain(serving);
        mirror = mirrorAt("graph:mix", {serving});
        // The mirror of the old daemon's time went with it; this one was made from the new daemon's states.
        return mirror && mirror != before && servingClient->processID() == m_daemon->pid()
            && m_feedingClient->processID() == m_daemon->pid();
    }, 10000ms));
    ASSERT_TRUE(mirror);
    mirror->processSenderIOBuffer(HDXAudioBuffer::create(2, 64, 48000, true, true), 1);
    EXPECT_TRUE(eventually([&] { return *buffers == 1; }));
    serving->unregisterReceiver(server);
}

} // namespace
