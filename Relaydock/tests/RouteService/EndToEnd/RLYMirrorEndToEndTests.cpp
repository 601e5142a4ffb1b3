// RLYMirrorEndToEndTests: a tone an application plays into a receiver's virtual device, carried by a graph the daemon
// runs to the real route service's mirror device and played by a receiver process whose clock runs 200 ppm fast.
//
// Four processes: this one, standing for the application (its graph control registers the graph, its route process
// link starts the service), the daemon, the route service, and the receiver. Real time throughout: every wait has a
// deadline and ends on what it waits for. $TONARA_MIRROR_RUN_SECONDS lengthens the steady part (bench/mirror-minute.sh
// runs it for a minute) and the receiver's report is printed at the end; $TONARA_MIRROR_LOG names a file for every line
// the processes logged.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "HDXDeviceOverrides.h"
#include "platform/Foundation/SanitizedBuild.h"
#include "HDXDeviceReference.h"
#include "HDXSource.h"
#include "RLYMirrorGraph.h"
#include "RLYRouteService.h"
#include "WLGraph.h"
#include "WLGraphComponent.h"
#include "WLGraphConfig.h"
#include "WLIONodes.h"
#include "WLRemoteGraph.h"
#include "frmks/Kestrel2/tests/KSAudiodClientTestSupport.h"
#include "outside/netreceiver/testing/NetReceiverProcess.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/testing/DeviceListening.h"
#include "platform/CoreAudio/testing/SharedAudioSystem.h"
#include "platform/Defaults/UserDefaults.h"
#include "tracebuffer.h"

// The link's fixture, launching the real program in place of the stand-in.
#define RLY_STUB_ROUTE_SERVICE RLY_STAGED_ROUTE_SERVICE
#include "../../RouteProcess/RouteProcessTestSupport.h"

using namespace platform::concurrency;
using namespace std::chrono_literals;
using platform::coreaudio::testing::SharedAudioSystem;
using route_process_test::failureOf;
using route_process_test::launchOf;
using route_process_test::waitOf;

namespace {

constexpr double kToneFrequency = 1000;
constexpr double kToneLevel = -6;
constexpr double kRate = 44100;
// The network output sends 200 ms ahead of the receiver's play position, a packet of 441 frames at a time: the
// receiver's buffer target is that lead and half a packet.
constexpr double kReceiverTargetSeconds = 0.2 + 441.0 / 2 / 44100;
constexpr double kReceiverPPM = 200;
// How far the receiver's buffer may stray from its target: a few milliseconds, more where a sanitizer slows the
// route service's sending thread. How steep the first correction's window may measure the fall: its first measurement
// comes whenever the feeding thread ran, which a sanitizer delays by several milliseconds more.
#if TONARA_THREAD_SANITIZED || TONARA_ADDRESS_SANITIZED
constexpr double kReceiverTolerance = 0.025;
constexpr double kFirstWindowSlopeBound = 5 * kReceiverPPM * 1e-6;
#else
constexpr double kReceiverTolerance = 0.005;
constexpr double kFirstWindowSlopeBound = 2 * kReceiverPPM * 1e-6;
#endif

// The receiver's virtual device, which the application's player plays to, is in the shared world from its start; the
// daemon's graph captures the player there. The route service's session runs on the speakers.
std::string worldText(const std::string& virtualDeviceUID)
{
    return R"({
  "devices": [
    {"uid": "Speakers", "name": "Speakers", "transport": "bltn", "sampleRate": 44100, "sampleRates": [44100, 48000],
     "bufferFrameSize": 512, "output": {"streams": [{"channels": 2}]}},
    {"uid": ")" + virtualDeviceUID + R"(", "name": "Kitchen", "transport": "virt", "sampleRate": 44100,
     "sampleRates": [44100, 48000], "bufferFrameSize": 512, "output": {"streams": [{"channels": 2}]}}
  ],
  "processes": [
    {"pid": 501, "bundleID": "com.example.player", "output": [")" + virtualDeviceUID + R"("], "runningOutput": true,
     "signal": {"kind": "tone", "frequency": 1000, "level": -6}}
  ],
  "defaults": {"output": "Speakers"}
})";
}

// A value "name=NUMBER" of a log line.
std::optional<double> field(const std::string& line, const std::string& name)
{
    const auto at = line.find(" " + name + "=");
    if (at == std::string::npos)
        return std::nullopt;
    const char* begin = line.data() + at + name.size() + 2;
    double value = 0;
    const auto [end, error] = std::from_chars(begin, line.data() + line.size(), value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// The lines every process of the test logs, from a trace ring of the test's own that the children inherit.
class LogRing {
public:
    LogRing()
        : m_name("mirror" + std::to_string(::getpid()))
    {
        m_ring = tracebuffer_create(m_name.c_str(), 4 << 20, false, true);
        ::setenv("HDX_LOG_RING", m_name.c_str(), 1);
    }
    ~LogRing()
    {
        // Everything the processes logged, for a run that needs looking into.
        if (const char* path = std::getenv("TONARA_MIRROR_LOG")) {
            (void)lines("");
            std::ofstream out(path);
            for (const auto& line : m_lines)
                out << line << "\n";
        }
        ::setenv("HDX_LOG_RING", "off", 1);
        if (m_ring)
            tracebuffer_destroy(m_ring);
    }
    bool ready() const { return m_ring != nullptr; }
    // Reads what came since the last call; answers the lines that contain `text` among everything read so far.
    std::vector<std::string> lines(const std::string& text)
    {
        while (m_ring && tracebuffer_read(m_ring, [&](const char* bytes, size_t length, bool) { m_lines.emplace_back(bytes, length); })) { }
        std::vector<std::string> found;
        for (const auto& line : m_lines) {
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        }
        return found;
    }

private:
    std::string m_name;
    tracebuffer_t m_ring = nullptr;
    std::vector<std::string> m_lines;
};

// The receiver's buffer over a stretch: the mean of the 100 ms samples it took in between two reports.
double meanFillSeconds(const netreceiver::Statistics& from, const netreceiver::Statistics& to)
{
    const double samples = double(to.fillSamples) - double(from.fillSamples);
    if (samples <= 0)
        return 0;
    const double sum = double(to.fillMean) * double(to.fillSamples) - double(from.fillMean) * double(from.fillSamples);
    return sum / samples / kRate;
}

std::string report(const netreceiver::Statistics& s)
{
    char text[512];
    std::snprintf(text, sizeof text,
        "receiver: packets=%llu gaps=%llu late=%llu dropped=%llu bad=%llu underruns=%llu played=%llu "
        "fill min=%.1f ms max=%.1f ms mean=%.1f ms (%llu samples) level=%.2f dB frequency=%.2f Hz",
        (unsigned long long)s.packets, (unsigned long long)s.gaps, (unsigned long long)s.late, (unsigned long long)s.dropped,
        (unsigned long long)s.bad, (unsigned long long)s.underruns, (unsigned long long)s.played, double(s.fillMin) * 1000 / kRate,
        double(s.fillMax) * 1000 / kRate, double(s.fillMean) * 1000 / kRate, (unsigned long long)s.fillSamples, s.level,
        s.frequency);
    return text;
}

// Real time, polling: for waits on other processes, which no virtual clock can move.
bool within(std::chrono::seconds patience, const std::function<bool()>& predicate)
{
    return KSAudiodClientTestSupport::eventually(predicate, std::chrono::duration_cast<std::chrono::milliseconds>(patience));
}

// The driver, a process of its own standing for the application's graph control: it registers the graph that
// captures the player on the receiver's virtual device and sends it to the mirror graph's receiver in the route
// service, runs that device, and keeps its connection (the daemon drops a client's graphs with it) until the test ends it. Its name is
// the device's UID and the receiver's address, a line apart.
int mirrorDriverRole(const std::string& name)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const auto newline = name.find('\n');
    if (newline == std::string::npos)
        return 2;
    const std::string uid = name.substr(0, newline);
    const std::string address = name.substr(newline + 1);
    WLRemoteGraph::registerClass();
    const WLGraphConfig graphConfig(512, kRate, 2, "mirror-source", [&] {
        HDXSource source;
        source.setUID("player");
        source.setExclusive(false);   // the processes listed, not every other one
        source.setDeviceReference(*HDXDeviceReference::initWithString(R"({"uid":")" + uid + R"(","i":false})"));
        platform::foundation::Array references;
        references.append(platform::foundation::Value(R"({"bid":"com.example.player"})"));
        const platform::foundation::Value list(references);
        source.setProcessReferences(&list);
        source.setMutingMode(HDXMutingModeCapturing);
        return Chain({WLGraphComponent(std::make_shared<WLSourceNode>(source)).id("source"),
            WLGraphComponent(std::make_shared<WLSenderNode>(address)).id("send")});
    });
    auto graph = WLRemoteGraph::initWithGraph(WLGraph::createFromConfig(graphConfig));
    auto client = KSAudiodClient::create();
    if (!graph || !client->isConnected())
        return 3;
    if (auto created = client->createGraph(graph.get()); !created) {
        std::fprintf(stderr, "mirror driver: %s\n", created.error().message.c_str());
        return 4;
    }
    // What the application plays sounds only on a device that runs, as the system runs the one an application plays to.
    const AudioObjectID virtualDevice = platform::coreaudio::testing::deviceNamed(uid);
    if (virtualDevice == 0 || platform::coreaudio::HALBackend::current()->startIO(virtualDevice, nullptr) != kAudioHardwareNoError)
        return 5;
    RemoteTestSupport::signalReady();
    for (;;)
        ::pause();
}

const RemoteTestSupport::Roles kRoles = {{"mirror-driver", mirrorDriverRole}};
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

class MirrorEndToEnd : public route_process_test::RouteProcessTest {
protected:
    // The service reads the device's overrides from the settings folder it finds through $XDG_CONFIG_HOME: the test's own.
    MirrorEndToEnd()
    {
        std::filesystem::create_directories(config + "/tonara");
        std::filesystem::create_directory_symlink(settings.path(), config + "/tonara/defaults");
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::filesystem::create_directories(receivers);
        ::setenv("TONARA_RECEIVER_WORLD", receivers.c_str(), 1);
        ::unsetenv(RLYPickerOutcomeVariable);
        WLRemoteGraph::registerClass();
    }
    ~MirrorEndToEnd() override
    {
        ::unsetenv("TONARA_RECEIVER_WORLD");
        ::unsetenv("XDG_CONFIG_HOME");
    }

    std::shared_ptr<RLYRouteProcess> launched()
    {
        auto process = RLYRouteProcess::create(
            device, [](int32_t) -> Async<void> { co_return; },
            [](RLYServiceToAppMessage) -> Async<std::optional<std::string>> { co_return std::nullopt; });
        auto launch = runTask(launchOf, process);
        link(process, launch);
        EXPECT_EQ(failureOf(launch), "none");
        return process;
    }

    const std::string config = bootstrap.path() + "/config";
    const std::string receivers = bootstrap.path() + "/receivers";
};

TEST_F(MirrorEndToEnd, AToneReachesAFastReceiverInTimeAndTheReceiverQuittingEndsTheServiceWithTwo)
{
    const char* lengthened = std::getenv("TONARA_MIRROR_RUN_SECONDS");
    const auto steady = std::chrono::seconds(lengthened ? std::max(5, std::atoi(lengthened)) : 5);

    LogRing log;
    ASSERT_TRUE(log.ready());
    // The shared audio system and its daemon, then the receiver: each child inherits the world, the ring and the folder.
    SharedAudioSystem audio(bootstrap.path(), worldText(*device->deviceUID()), "org.tonara.audio-system.mirror-end-to-end",
        SharedAudioSystem::Ending::WithTheTest);
    KSAudiodClientTestSupport::DaemonProcess daemon;
    ASSERT_TRUE(daemon.ready());
    netreceiver::testing::NetReceiverProcess receiver({"--name", "Kitchen", "--announce", receivers, "--txt",
        "deviceid=AA:BB:CC:DD:EE:FF", "--ppm", "200", "--lifetime", std::to_string(steady.count() + 120)});
    ASSERT_TRUE(receiver.ready());

    (void)kRolesInstalled;
    RemoteTestSupport::Peer driver("mirror-driver", *device->deviceUID() + "\n" + RLYMirrorGraph::receiverAddress(*device, false));
    ASSERT_TRUE(driver.ready(10s)) << "the driver registers its graph with the daemon";

    // As discovery leaves the receiver: the service name the picker lists, and the MAC.
    device->setOverride(platform::foundation::Value("AA:BB:CC:DD:EE:FF"), RLYDeviceID);
    device->setOverride(platform::foundation::Value("Kitchen"), RLYServiceName);
    ASSERT_TRUE(platform::defaults::UserDefaults::suite(std::string(HDXDeviceOverridesSuiteName))->synchronize());
    auto process = launched();
    auto wait = runTask(waitOf, process, 120.0);
    world.runUntil([&] { return wait.isFinished(); });
    ASSERT_EQ(failureOf(wait), "none") << "the service connects the receiver through its picker";

    // The tone at the receiver: its level and frequency over the last second it played.
    std::optional<netreceiver::Statistics> heard;
    ASSERT_TRUE(within(30s, [&] {
        heard = receiver.statistics();
        return heard && std::fabs(heard->level - kToneLevel) < 0.5 && std::fabs(heard->frequency - kToneFrequency) < 2;
    })) << (heard ? report(*heard) : "the receiver does not answer");

    // The first correction comes after 10 s of settling and a 15 s window: the receiver's clock takes 200 ppm more than
    // the graph gives, so the buffered time falls below its target and the ratio asked for is above 1. The window
    // begins at one measurement of its own, taken whenever the feeding thread ran: its fall of 3 ms in 15 s is within
    // what a loaded machine delays that thread by, so its slope is only known to be small (under 0.4 ms a second
    // either way, 1 ms under a sanitizer), and the first step, which allows for that slope, is only known to be one step at most. The ratio's
    // way to about 1.0002 takes a minute (bench/Relaydock/mirror-minute.sh).
    std::vector<std::string> corrections;
    EXPECT_TRUE(within(60s, [&] { return !(corrections = log.lines("HDX drift correction")).empty(); }))
        << "no drift correction from the route service";
    if (!corrections.empty()) {
        const auto slope = field(corrections.front(), "rawSlope");
        const auto desired = field(corrections.front(), "desiredRatio");
        const auto ratio = field(corrections.front(), "ratio");
        ASSERT_TRUE(slope && desired && ratio) << corrections.front();
        EXPECT_LT(std::fabs(*slope), kFirstWindowSlopeBound) << corrections.front();
        // Never below 1 for a receiver that takes more than it is given; exactly 1 when a loaded machine's delay of
        // the window's first measurement hid the fall within the controller's dead band.
        EXPECT_GE(*desired, 1.0) << "the buffered time fell below its target: " << corrections.front();
        EXPECT_LE(std::fabs(*ratio - 1), 0.0001 + 1e-9) << "one step at most: " << corrections.front();
    }

    // The receiver's buffer stays at its target while the tone plays on: over the whole stretch within the
    // tolerance, and second by second within twice it (one second's mean moves with when the sending thread ran).
    auto before = receiver.statistics();
    ASSERT_TRUE(before);
    const auto first = before;
    const auto end = std::chrono::steady_clock::now() + steady;
    while (std::chrono::steady_clock::now() < end) {
        // A second of the receiver's own: ten more of its 100 ms samples.
        std::optional<netreceiver::Statistics> now;
        ASSERT_TRUE(within(3s, [&] { return (now = receiver.statistics()) && now->fillSamples >= before->fillSamples + 10; }));
        EXPECT_NEAR(meanFillSeconds(*before, *now), kReceiverTargetSeconds, 2 * kReceiverTolerance) << report(*now);
        EXPECT_NEAR(now->level, kToneLevel, 0.5) << report(*now);
        before = now;
    }
    EXPECT_NEAR(meanFillSeconds(*first, *before), kReceiverTargetSeconds, kReceiverTolerance) << report(*before);
    std::printf("%s\n", report(*before).c_str());
    for (const auto& line : log.lines("HDX drift correction"))
        std::printf("correction: %s\n", line.substr(line.find("rawSlope=")).c_str());

    // The receiver quits: the system drops the route, the service ends with 2, and a wait begun now hears it at once.
    receiver.stop();
    ASSERT_TRUE(process->routeProcess()->waitForExit(20s));
    world.runUntilIdle();
    EXPECT_EQ(RLYRouteProcessExitCode(*process->routeProcess()), RLYTargetDisconnectedExitCode);
    auto after = runTask(waitOf, process, 120.0);
    world.runUntil([&] { return after.isFinished(); });
    EXPECT_EQ(failureOf(after), RLYRouteProcessError::terminated(RLYTargetDisconnectedExitCode).what());

    driver.kill();
}

} // namespace
