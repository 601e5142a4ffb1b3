// KSAudiodClientRequestsTests: every request family answered by the daemon stand-in running as a second process.
#include "KSAudiodClient.h"
#include "KSAudiodClientRequest.h"
#include "KSAudiodClientTestSupport.h"
#include "KSAudiodProcess.h"

#include "HDXGraphConfig.h"
#include "HDXProcessState.h"
#include "HDXVirtualDeviceConfig.h"
#include "ZLLogCapture.h"

#include "platform/Foundation/Array.h"
#include "platform/Foundation/Set.h"
#include "platform/Mach/Mach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <atomic>

#ifdef KESTREL2_TEST_ORBAUDIOD

using namespace KSAudiodClientTestSupport;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// A concrete graph description, as the graph framework registers one.
class MixGraphConfig : public HDXGraphConfig {
public:
    static const Class& mixClass()
    {
        static const Class made {"TestMixGraph", &HDXGraphConfig::configClass(), [] { return std::make_shared<MixGraphConfig>(); }};
        return made;
    }
    const Class& instanceClass() const override { return mixClass(); }
    Dictionary archive() const override
    {
        Dictionary archive = HDXGraphConfig::archive();
        archive.set("class", mixClass().name);
        return archive;
    }
};

std::shared_ptr<MixGraphConfig> mixGraph(const std::string& uid, const std::string& name)
{
    auto config = std::make_shared<MixGraphConfig>();
    Value archive(Dictionary {{"managed", true}, {"name", name}, {"started", false}, {"uid", uid}});
    EXPECT_TRUE(config->initWithArchive(&archive));
    return config;
}

class KSAudiodClientAgainstTheDaemonProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_daemon.ready());
        m_client = KSAudiodClient::create();
        ASSERT_TRUE(m_client->isConnected());
        ASSERT_EQ(m_client->processID(), m_daemon.pid());
    }

    RemoteTestSupport::Directory m_directory;
    DaemonProcess m_daemon {"13.1.5"};
    std::shared_ptr<KSAudiodClient> m_client;
};

} // namespace

TEST_F(KSAudiodClientAgainstTheDaemonProcess, GraphsAreKeptByUIDAndComeBackAsTheirClass)
{
    HDXGraphConfig::registerClass(MixGraphConfig::mixClass());
    auto graph = mixGraph("G1", "Mix");
    ASSERT_TRUE(m_client->createGraph(graph.get()));
    auto again = m_client->createGraph(graph.get());
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message, "UID already exists") << "the daemon's own text, passed on";
    EXPECT_EQ(m_client->graphUIDs(), std::vector<std::string> {"G1"});

    graph->setName(Value("Renamed"));
    ASSERT_TRUE(m_client->updateGraph(graph.get()));
    std::string uid = "G1";
    auto found = m_client->graphForUID(&uid);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(&found.value()->instanceClass(), &MixGraphConfig::mixClass());
    EXPECT_EQ(found.value()->name(), "Renamed");

    ASSERT_TRUE(m_client->deleteGraph(&uid));
    ZLLogCapture log;
    auto gone = m_client->graphForUID(&uid);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "graph not found");
    EXPECT_FALSE(log.contains("graphForUID:")) << "an unknown graph is an answer, not logged";

    struct Row {
        const char* what;
        platform::Result<void> result;
        const char* error;
    };
    const Row rows[] = {
        {"create without a configuration", m_client->createGraph(nullptr), "config not valid"},
        {"update without a configuration", m_client->updateGraph(nullptr), "config not valid"},
        {"delete without a UID", m_client->deleteGraph(nullptr), "UID not valid"},
        {"update of an unknown graph", m_client->updateGraph(mixGraph("G9", "None").get()), "graph not found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_FALSE(row.result);
        EXPECT_EQ(row.result.error().message, row.error);
    }
    EXPECT_TRUE(log.contains("updateGraph: graph not found\n"));
}

TEST_F(KSAudiodClientAgainstTheDaemonProcess, VirtualDevicesAndTheirVersion)
{
    auto config = HDXVirtualDeviceConfig::create();
    config->setName("Stream Mix");
    auto created = m_client->createVirtualDevice(config.get());
    ASSERT_TRUE(created) << created.error().message;
    EXPECT_LE(created.value().size(), 2u);
    EXPECT_EQ(m_client->virtualDeviceUIDs(), std::vector<std::string> {config->deviceUID()});
    EXPECT_TRUE(m_client->wirefoldDeviceUIDs().empty());

    auto found = m_client->virtualDeviceForUID(config->deviceUID());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name(), "Stream Mix");
    EXPECT_EQ(found->signature(), config->signature());

    auto twice = m_client->createVirtualDevice(config.get());
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().message, "UID already exists");
    ASSERT_TRUE(m_client->deleteVirtualDevice(&config->deviceUID()));
    ZLLogCapture log;
    auto gone = m_client->fetchVirtualDevice(&config->deviceUID());
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "device not found");
    EXPECT_FALSE(log.contains("virtualDeviceForUID:"));

    EXPECT_EQ(m_client->wirefoldDeviceVersion(), 0u);
    m_client->setWirefoldDeviceVersion(12);
    EXPECT_EQ(m_client->wirefoldDeviceVersion(), 12u);
    auto refused = m_client->setWirefoldDeviceVersion(Value("12"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Wirefold version not valid");
}

TEST_F(KSAudiodClientAgainstTheDaemonProcess, AVirtualDeviceComesBackWholeAndItsRequestsAreRefusedOnRequest)
{
    auto config = HDXVirtualDeviceConfig::create();
    config->setName("Stream Mix");
    config->setHidden(true);
    config->setReportedLatency(0.25, kAudioObjectPropertyScopeInput);
    config->setReportedLatency(0.5, kAudioObjectPropertyScopeOutput);
    const Value icon(platform::foundation::Data(std::vector<uint8_t> {0x89, 'P', 'N', 'G'}));
    config->setIcon(&icon);
    config->setLatencyMode(HDXVirtualDeviceLatencyModeLow);
    config->setSampleRate(96000);
    HDXPlayer player;
    player.setUID("monitor");
    player.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":"Speakers","i":false})"));
    config->addPlayer(player);
    HDXSource source;
    source.setUID("microphone");
    source.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":"Microphone","i":true})"));
    config->addSource(source);
    ASSERT_TRUE(m_client->createVirtualDevice(config.get()));

    auto found = m_client->fetchVirtualDevice(&config->deviceUID());
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found.value()->archive(), config->archive()) << "the configuration comes back whole";
    EXPECT_TRUE(found.value()->isHidden());
    EXPECT_EQ(found.value()->reportedLatency(kAudioObjectPropertyScopeInput), 0.25);
    EXPECT_EQ(found.value()->reportedLatency(kAudioObjectPropertyScopeOutput), 0.5);
    EXPECT_EQ(found.value()->icon(), config->icon());
    EXPECT_EQ(found.value()->latencyMode(), HDXVirtualDeviceLatencyModeLow);
    EXPECT_EQ(found.value()->sampleRate(), 96000.0);
    ASSERT_EQ(found.value()->players().size(), 1u);
    EXPECT_EQ(found.value()->players()[0].uid(), "monitor");
    ASSERT_EQ(found.value()->sources().size(), 1u);
    EXPECT_EQ(found.value()->sources()[0].uid(), "microphone");

    // Refusals on request, each of the next request only, with the daemon's text as it stands.
    auto other = HDXVirtualDeviceConfig::create();
    other->setName("Other");
    struct Row {
        const char* what;
        Dictionary command;
        std::function<platform::Result<void>()> request;
        const char* error;
    };
    const Row rows[] = {
        {"a creation, with the text given", Dictionary {{"command", "refuseNextDevice"}, {"message", "out of devices"}},
            [&] { return KSAudiodSucceeded(m_client->createVirtualDevice(other.get())); }, "out of devices"},
        {"an update, with the daemon's usual text", Dictionary {{"command", "refuseNextDevice"}, {"request", "update"}},
            [&] { return m_client->updateVirtualDevice(config.get()); }, "UID already exists"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(m_client->control(row.command), Dictionary {});
        auto refused = row.request();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, row.error);
        EXPECT_EQ(refused.error().domain, "HDXErrorDomain");
        EXPECT_TRUE(row.request()) << "only the next one is refused";
    }
    for (const char* request : {"delete", ""}) {
        SCOPED_TRACE(request);
        Dictionary reply = m_client->control(Dictionary {{"command", "refuseNextDevice"}, {"request", request}});
        ASSERT_TRUE(reply.find("error") && reply.find("error")->error());
        EXPECT_EQ(reply.find("error")->error()->message(), "command not valid");
    }
    ASSERT_TRUE(m_client->deleteVirtualDevice(&config->deviceUID()));
    ASSERT_TRUE(m_client->deleteVirtualDevice(&other->deviceUID()));
}

TEST_F(KSAudiodClientAgainstTheDaemonProcess, ProcessStatesComeFromTheSimulatedAudioSystem)
{
    auto states = m_client->processStates();
    ASSERT_TRUE(states) << states.error().message;
    std::vector<int32_t> pids;
    for (const auto& state : states.value())
        pids.push_back(state->processID());
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<int32_t> {4101, 4102, 4103, 4104})) << "the default world's processes";

    platform::mach::PortName port = platform::mach::MACH_PORT_NULL;
    ASSERT_EQ(platform::mach::allocate(platform::mach::Right::Receive, &port), platform::mach::KERN_SUCCESS);
    EXPECT_TRUE(m_client->registerProcessNotifier(port));
    auto refused = m_client->registerProcessNotifier(platform::mach::MACH_PORT_NULL);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "notifier port not valid");

    // Leaving a process out of monitoring drops it from the states, and says so on the port.
    m_client->excludeProcessesFromMonitoring(Value(Array {Value(R"({"h":true,"pid":4101})")}));
    alignas(8) uint8_t buffer[64];
    EXPECT_EQ(platform::mach::receive(reinterpret_cast<platform::mach::MessageHeader*>(buffer), sizeof buffer, port,
                  std::chrono::nanoseconds(std::chrono::seconds(5))),
        platform::mach::MACH_MSG_SUCCESS);
    EXPECT_EQ(m_client->currentProcessStates().size(), 3u);

    ZLLogCapture log;
    m_client->excludeProcessesFromMonitoring(Value(platform::foundation::Set {}));
    EXPECT_TRUE(log.contains("excludeProcessesFromMonitoring: process references not valid\n"));
    EXPECT_EQ(m_client->currentProcessStates().size(), 3u) << "nothing was sent";
    (void)platform::mach::modRefs(port, platform::mach::Right::Receive, -1);
}

TEST_F(KSAudiodClientAgainstTheDaemonProcess, AccessIsAnsweredOnceAndTheStatusFollows)
{
    EXPECT_EQ(m_client->getAuthorizationStatus("capture").value(), Value("HDXAuthorizationStatusUnknown"));
    auto refused = m_client->getAuthorizationStatus("camera");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "service not valid");

    std::atomic<int> calls {0};
    std::atomic<bool> granted {false};
    ASSERT_TRUE(m_client->requestAccess("capture", [&](bool answer) {
        granted = answer;
        ++calls;
    }));
    ASSERT_TRUE(eventually([&] { return calls.load() > 0; }));
    EXPECT_TRUE(granted);
    EXPECT_FALSE(eventually([&] { return calls.load() > 1; }, 200ms)) << "answered exactly once";
    EXPECT_EQ(m_client->getAuthorizationStatus("capture").value(), Value("HDXAuthorizationStatusAuthorized"));
}

TEST_F(KSAudiodClientAgainstTheDaemonProcess, ClientRegistryKeepsThisApplicationsPolicy)
{
    EXPECT_EQ(m_client->installPolicy(), "device") << "no entry yet";
    KSAudiodSetMainBundle({"com.velmora.tonara", "Tonara", "/Applications/Tonara.app"});
    m_client->setInstallPolicy("application");
    EXPECT_EQ(m_client->installPolicy(), "device") << "the policy belongs to the identifier the client connected with";

    // A client that connects with its identifier reads its own entry.
    auto named = KSAudiodClient::create();
    EXPECT_EQ(named->installPolicy(), "application");
    EXPECT_EQ(named->warnAboutClientNamesForAction(2), std::vector<std::string> {"Tonara"});
    EXPECT_EQ(named->warnAboutClientURLsForAction(0), std::vector<std::string> {"file:///Applications/Tonara.app/"});
    ZLLogCapture log;
    for (KSInstallerAction action : {5, -1}) {
        SCOPED_TRACE(action);
        EXPECT_TRUE(named->warnAboutClientsForAction(action).empty());
    }
    EXPECT_TRUE(log.contains("warnAboutClientsForAction: action not valid\n"));
    named->removeClientRegistry();
    EXPECT_EQ(named->installPolicy(), "device");

    // A path that is no URL as it stands comes back percent-encoded.
    KSAudiodSetMainBundle({"com.velmora.tonara", "Tonara", "/Applications/Tonara 2 #beta%.app"});
    auto spaced = KSAudiodClient::create();
    spaced->setInstallPolicy("application");
    EXPECT_EQ(spaced->warnAboutClientURLsForAction(0), std::vector<std::string> {"file:///Applications/Tonara%202%20%23beta%25.app/"});
    spaced->removeClientRegistry();
    KSAudiodSetMainBundle({});
}

TEST_F(KSAudiodClientAgainstTheDaemonProcess, ControlHandsBackTheDaemonsWholeReply)
{
    EXPECT_EQ(m_client->control(Dictionary {{"command", "setClientVersion"}, {"version", int32_t(1)}}), Dictionary {});
    Dictionary reply = m_client->control(Dictionary {{"command", "explode"}});
    const Value* error = reply.find("error");
    ASSERT_TRUE(error && error->error()) << "the daemon's error stays inside the reply";
    EXPECT_EQ(error->error()->message(), "command not valid");
}

TEST(KSAudiodClientAndTheDaemonProcess, ReconnectsToARestartedDaemonAndCreatesItsLinksAgain)
{
    RemoteTestSupport::Directory directory;
    auto daemon = std::make_unique<DaemonProcess>("13.1.5");
    ASSERT_TRUE(daemon->ready());
    auto client = KSAudiodClient::create();
    ASSERT_EQ(client->processID(), daemon->pid());
    auto meter = std::make_shared<FakeLink>();
    auto capture = std::make_shared<FakeLink>();
    client->addMeter("M", meter);
    client->addCapture("C", capture);

    daemon->kill();
    // The client reads as disconnected before it has told each capture, so wait for both.
    ASSERT_TRUE(eventually([&] { return !client->isConnected() && capture->disconnects.load() > 0; }));
    EXPECT_EQ(capture->disconnects, 1);

    // The new daemon says it restarted; the client connects to it then.
    auto restarted = std::make_unique<DaemonProcess>("13.2.0");
    ASSERT_TRUE(restarted->ready());
    ASSERT_TRUE(eventually([&] { return meter->reconnects.load() == 1; }));
    EXPECT_EQ(client->processID(), restarted->pid());
    EXPECT_EQ(client->version(), "13.2.0");
    EXPECT_EQ(capture->reconnects, 0);
}

TEST(KSAudiodClientAndTheDaemonProcess, RestartBringsADaemonWithANewProcess)
{
    RemoteTestSupport::Directory directory;
    DaemonProcess daemon("13.1.5");
    ASSERT_TRUE(daemon.ready());
    auto client = KSAudiodClient::create();
    pid_t before = client->processID();
    Reaper reaper;
    auto restarted = client->restart();
    if (client->processID() > 0 && client->processID() != before)
        reaper.add(client->processID());
    ASSERT_TRUE(restarted) << restarted.error().message;
    EXPECT_NE(client->processID(), before);
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(client->version(), "13.1.5") << "the successor runs with the same arguments";
}

#endif
