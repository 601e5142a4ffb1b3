// RLYManagerTests: the reported-latency table, writes and their notices per setting, the update pass, refused latencies and two processes sharing the settings.
#include "RLYManager.h"

#include "ConnectionsTestWorld.h"

#include "RLYDeviceIdentity.h"
#include "RLYNetworkDevice.h"
#include "RLYUserDefaults.h"

#include "platform/CoreAudio/CoreAudioTypes.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Notify/DistributedNotificationCenter.h"
#include "platform/Observation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <thread>

#include <unistd.h>

using namespace connections_test;
using platform::notify::DistributedNotificationCenter;
using platform::observation::Notification;
using platform::observation::NotificationCenter;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string networkUID(const std::string& suffix)
{
    return std::string(RLYDeviceUIDPrefix) + suffix;
}

std::shared_ptr<HDXVirtualDeviceConfig> configFor(const std::string& uid)
{
    auto config = HDXVirtualDeviceConfig::create();
    config->setDeviceUID(uid);
    config->setName(uid);
    return config;
}

// Counts the manager's local notices of each kind, with the manager as object.
class LocalNotices {
public:
    // The observers keep references to this object's counters, so it must stay where it was built;
    // a copy's observers would go on counting into the original.
    explicit LocalNotices(const RLYManager& manager)
        : m_configuration(observe(RLYConfigurationDidChange, manager, m_configurations))
        , m_override(observe(RLYDeviceOverrideDidChange, manager, m_overrides))
    {
    }
    int configurations() const { return m_configurations; }
    int overrides() const { return m_overrides; }

private:
    static std::shared_ptr<NotificationCenter::Observer> observe(const char* name, const RLYManager& manager, int& count)
    {
        return NotificationCenter::defaultCenter().addObserver(name, &manager, nullptr, [&count](const Notification&) { ++count; });
    }
    // Declared before the observers, so both counters are zero before a notice can reach them.
    int m_configurations = 0;
    int m_overrides = 0;
    std::shared_ptr<NotificationCenter::Observer> m_configuration;
    std::shared_ptr<NotificationCenter::Observer> m_override;
};

// A manager over the test's daemon and suite whose distributed posts are recorded, not sent.
class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = RLYUserDefaults::initWithSuiteName(std::string(RLYUserDefaultsSuiteName));
        ASSERT_TRUE(defaults);
    }
    std::shared_ptr<RLYManager> makeManager()
    {
        RLYManager::Environment environment;
        // A plain pointer: the fixture keeps ownership, so a manager must not be used after the
        // fixture's defaults are gone.
        environment.defaults = defaults.get();
        environment.host = test.host;
        // The hook checks the name of each distributed post and sorts it by its immediate flag
        // into one of two counters. It captures the fixture, which must therefore outlive the
        // manager.
        environment.postDistributed = [this](std::string_view name, bool immediately) {
            EXPECT_EQ(name, RLYConfigurationDidChange);
            (immediately ? immediatePosts : posts)++;
        };
        auto manager = RLYManager::create(environment);
        // Runs what the creation left queued, so that it is not counted against a test's first
        // write.
        test.world.runUntilIdle();
        return manager;
    }
    // A connected network device whose virtual device the daemon holds (or not).
    std::shared_ptr<HDXDevice> addReceiver(const std::string& suffix, double latency, bool held = true)
    {
        auto device = RLYCreateDevice("Receiver " + suffix, networkUID(suffix), false);
        EXPECT_TRUE(device);
        setAirplayLatency(*device, latency);
        test.host->connected.insert(device);
        // Without this entry the device is connected but unknown to the daemon, the case the
        // update pass has to skip.
        if (held)
            test.host->configs[networkUID(suffix)] = configFor(networkUID(suffix));
        return device;
    }
    double reported(const std::string& suffix)
    {
        // at() throws for a UID the host does not hold, whereas operator[] would add an empty
        // entry and so change what the daemon holds.
        return test.host->configs.at(networkUID(suffix))->reportedLatency(kAudioObjectPropertyScopeOutput);
    }

    ConnectionsTestWorld test;
    std::unique_ptr<RLYUserDefaults> defaults;
    int posts = 0;
    int immediatePosts = 0;
};

} // namespace

TEST(RLYManagerReportedLatency, AddsTheChunkSplitAtTheTapsLargestFrameCount)
{
    // With 8192 frames the sum is 8192/44100 (0.18576) + 1024/44100 (0.02322) + 0.092, about
    // 0.30098, plus the 2.0 of latency. The comparison is exact, so even a change in the order of
    // the additions can fail here.
    EXPECT_EQ(RLYManager::reportedLatency(2.0, 0.0, 8192), 2.3009795918367346);
    EXPECT_EQ(RLYManager::reportedLatency(0.0, 0.0, 8192), 0.30097959183673473);

    // Head and tail always add up to the chunk: whatever the split, the sum is the whole chunk's time.
    struct Row {
        uint32_t chunk;
        double latency;
        double graph;
    };
    const Row rows[] = {{1024, 2.0, 0.0}, {4096, 2.0, 0.0}, {8192, 2.0, 0.25}, {4097, 0.5, 0.1}, {0, 0.0, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chunk);
        // The divisors are doubles to avoid integer division, which would turn 1024/44100 into 0.
        // The row with a zero chunk still expects about 0.1152 s from the two fixed terms.
        double expected = row.chunk / 44100.0 + row.latency + 1024 / 44100.0 + 0.092 + row.graph;
        EXPECT_NEAR(RLYManager::reportedLatency(row.latency, row.graph, row.chunk), expected, 1e-12);
    }
    // The formula passes NaN on; replacing it with the cap is left to the update pass, tested
    // further down.
    EXPECT_TRUE(std::isnan(RLYManager::reportedLatency(kNaN, 0.0, 8192)));
}

TEST_F(ManagerTest, WritesReachTheStoreAndPostOnlyWhatChanged)
{
    auto manager = makeManager();
    addReceiver("AA", 0.0);
    struct Row {
        const char* what;
        std::function<void()> write;
        int posts;     // distributed, after the write
        int updates;   // of the receiver's virtual device
    };
    // The rows build on each other: 0.0 is unchanged only while the default stands, and the NaN
    // must follow 0.5 for the check after the loop to show that 0.5 survived. A changed latency
    // costs one update and one post, while a changed legacy flag only posts.
    const Row rows[] = {
        {"graph latency unchanged", [&] { manager->setGraphLatency(0.0); }, 0, 0},
        {"graph latency changed", [&] { manager->setGraphLatency(0.5); }, 1, 1},
        {"graph latency NaN", [&] { manager->setGraphLatency(kNaN); }, 0, 0},
        {"render latency infinite", [&] { manager->setRenderLatency(kInfinity); }, 0, 0},
        {"render latency changed", [&] { manager->setRenderLatency(1.0); }, 1, 1},
        {"chunk size 4096", [&] { manager->setRenderChunkSize(4096); }, 0, 0},
        {"chunk size 8192 again", [&] { manager->setRenderChunkSize(8192); }, 0, 0},
        {"legacy flag unchanged", [&] { manager->setLegacyAirPlay(false); }, 0, 0},
        {"legacy flag changed", [&] { manager->setLegacyAirPlay(true); }, 1, 0},
        {"grouped legacy flag changed", [&] { manager->setLegacyGroupedAirPlay(true); }, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        posts = 0;
        test.host->calls.clear();
        row.write();
        // Notices and updates may still be queued when the write returns, so they are counted only
        // after the queue is empty.
        test.world.runUntilIdle();
        EXPECT_EQ(posts, row.posts);
        EXPECT_EQ(test.host->count("update " + networkUID("AA")), size_t(row.updates));
    }
    EXPECT_EQ(manager->graphLatency(), 0.5) << "the refused NaN kept the value before it";
    EXPECT_EQ(manager->renderLatency(), 1.0);
    EXPECT_EQ(manager->renderChunkSize(), 8192u);
    EXPECT_EQ(defaults->graphLatency(), 0.5);
    EXPECT_EQ(defaults->renderLatency(), 1.0);
    EXPECT_TRUE(defaults->legacyAirPlay());
    EXPECT_TRUE(defaults->legacyGroupedAirPlay());
    // That is 0.5 + 0.30098, about 0.80098; with the render latency of 1.0 mixed in it would be
    // 1.80098.
    EXPECT_EQ(reported("AA"), RLYManager::reportedLatency(0.0, 0.5, 8192)) << "the receiver's own latency, not the render latency";
    EXPECT_EQ(immediatePosts, 0);
}

TEST_F(ManagerTest, UpdatePassSkipsADeviceTheDaemonLostAndPostsOnceAtTheEnd)
{
    auto manager = makeManager();
    addReceiver("01", 0.0);
    addReceiver("02", 0.0, false);   // the daemon holds no configuration for it
    addReceiver("03", 1.5);
    addReceiver("04", 3.0);          // over the cap
    addReceiver("05", kNaN);         // not a number: counts as the cap
    // Its UID lacks the prefix that networkUID() adds, which makes it the one ordinary device
    // among the network ones.
    auto other = RLYCreateDevice("Speakers", "BuiltInSpeakers", false);
    test.host->connected.insert(other);

    manager->setGraphLatency(0.25);
    test.world.runUntilIdle();

    EXPECT_EQ(posts, 1);
    // The graph latency is added to each receiver's own: 0.0 gives about 0.55098 and 1.5 gives
    // about 2.05098, both under the cap of 2.8.
    EXPECT_EQ(reported("01"), RLYManager::reportedLatency(0.0, 0.25, 8192));
    EXPECT_EQ(reported("03"), RLYManager::reportedLatency(1.5, 0.25, 8192));
    // The formula would give about 3.55098 here. NaN needs its own handling, because a comparison
    // of NaN with the cap is false and would let it through.
    EXPECT_EQ(reported("04"), 2.8);
    EXPECT_EQ(reported("05"), 2.8);
    for (const char* suffix : {"01", "03", "04", "05"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(test.host->count("update " + networkUID(suffix)), 1u);
    }
    EXPECT_EQ(test.host->count("update " + networkUID("02")), 0u);
    EXPECT_EQ(test.host->count("query BuiltInSpeakers"), 0u) << "only network devices are asked for";

    // A failed update is no end of the pass either.
    test.host->calls.clear();
    posts = 0;
    test.host->connected.clear();
    // The queue is not drained before the check, so the pass has to post before this call returns.
    manager->updateReportedLatencies();
    EXPECT_EQ(posts, 1) << "with no network device the pass only posts";
    EXPECT_TRUE(test.host->calls.empty());
}

TEST_F(ManagerTest, ReReadsTakeOtherWritersValuesButNeverANonFiniteLatency)
{
    auto manager = makeManager();
    addReceiver("AA", 0.0);
    LocalNotices local(*manager);
    int willChange = 0;
    auto sink = manager->objectWillChange().sink([&](const platform::combine::Void&) { ++willChange; });

    // Another writer of the suite, as another process is.
    auto other = RLYUserDefaults::initWithSuiteName(std::string(RLYUserDefaultsSuiteName));
    other->setGraphLatency(0.75);
    // The write arrives through the queue. Once the cached value has changed, the queue is drained
    // again so that the update pass is finished as well.
    test.world.runUntil([&] { return manager->graphLatency() == 0.75; });
    test.world.runUntilIdle();
    EXPECT_GE(willChange, 1);
    EXPECT_EQ(local.configurations(), 1);
    EXPECT_EQ(posts, 1) << "the update pass announces it once";
    EXPECT_EQ(reported("AA"), RLYManager::reportedLatency(0.0, 0.75, 8192));

    // A NaN in the store would never equal the cached value: every re-read would update and post again.
    posts = 0;
    test.host->calls.clear();
    // Written by key straight into the suite, past the manager's setters, which refuse such
    // values; this way the store really holds them when the manager reads again.
    ASSERT_TRUE(other->suite()->setObject("graphLatency", platform::foundation::Value(kNaN)));
    ASSERT_TRUE(other->suite()->setObject("_renderLatency", platform::foundation::Value(kInfinity)));
    test.world.runUntilIdle();
    for (int pass = 0; pass < 3; ++pass)
        manager->reloadFromDefaults();
    test.world.runUntilIdle();
    EXPECT_EQ(manager->graphLatency(), 0.75);
    // This test never set the render latency, so 2.0 is the value the manager started with, kept
    // in place of the infinity.
    EXPECT_EQ(manager->renderLatency(), 2.0);
    EXPECT_EQ(posts, 0);
    // The counter was not cleared, so the 1 is still the notice for 0.75.
    EXPECT_EQ(local.configurations(), 1);
    EXPECT_TRUE(test.host->calls.empty());
}

TEST_F(ManagerTest, ResetAnnouncesItselfAndThePassesItCauses)
{
    auto manager = makeManager();
    addReceiver("AA", 0.0);
    // Both settings are moved off their defaults first, so that the reset has one latency and one
    // flag to put back.
    manager->setGraphLatency(0.5);
    manager->setLegacyAirPlay(true);
    test.world.runUntilIdle();
    posts = 0;
    LocalNotices local(*manager);

    manager->resetDefaults();
    test.world.runUntilIdle();
    EXPECT_EQ(manager->graphLatency(), 0.0);
    EXPECT_FALSE(manager->legacyAirPlay());
    // Its own notice, the update pass for the graph latency, the legacy flag's notice.
    EXPECT_EQ(posts, 3);
    // The three distributed posts come with a single local notice.
    EXPECT_EQ(local.configurations(), 1);
    // Same as reportedLatency(0.0, 0.0, 8192): nothing of the earlier 0.5 is left on the device.
    EXPECT_EQ(reported("AA"), 0.30097959183673473);

    posts = 0;
    manager->resetDefaults();
    test.world.runUntilIdle();
    EXPECT_EQ(posts, 1) << "a reset that changes nothing only announces itself";
}

TEST_F(ManagerTest, OverrideNoticesFromTheBusArePostedLocallyAndTheBroadcastIsImmediate)
{
    auto manager = makeManager();
    LocalNotices local(*manager);

    // The fixture's hook accepts RLYConfigurationDidChange alone, so the broadcast goes out under
    // that name too and is told apart by its immediate flag.
    manager->broadcastDeviceOverrideChanged();
    EXPECT_EQ(immediatePosts, 1);
    EXPECT_EQ(posts, 0);

    ASSERT_TRUE(DistributedNotificationCenter::defaultCenter().post(RLYDeviceOverrideDidChange, std::string("elsewhere"), std::nullopt));
    test.world.runUntil([&] { return local.overrides() == 1; });
    // An override notice must not pass for a change of settings.
    EXPECT_EQ(local.configurations(), 0);
}

namespace {

// Another process's manager over the same suite and bus, with one receiver:
// its exit status is 10 times its update passes plus its local notices,
// counted until the bus has been quiet for a while.
int settingsPeer(const std::string& settingsDirectory)
{
    // Set before the suite is opened below, so that both processes work on the same store.
    platform::defaults::UserDefaults::setDirectory(settingsDirectory);
    auto description = platform::coreaudio::AudioWorldReader::read(R"({"devices": []})");
    platform::coreaudio::HAL::setCurrent(platform::coreaudio::HAL::create(description.value()).value());
    auto host = std::make_shared<TestHost>();
    auto device = RLYCreateDevice("Receiver", networkUID("PEER"), false);
    // 99 and 98 mark failures of the peer itself, far from the 11 expected of a good run.
    if (!device)
        return 99;
    host->connected.insert(device);
    host->configs[networkUID("PEER")] = configFor(networkUID("PEER"));
    auto defaults = RLYUserDefaults::initWithSuiteName(std::string(RLYUserDefaultsSuiteName));
    RLYManager::Environment environment;
    environment.defaults = defaults.get();
    environment.host = host;
    auto manager = RLYManager::create(environment);
    int local = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(RLYConfigurationDidChange, manager.get(), nullptr,
        [&](const Notification&) { ++local; });
    // Signalled only when the manager, its receiver and the observer are in place; the parent
    // writes after this, so its notice finds all of them ready.
    RemoteTestSupport::signalReady();

    auto& loop = platform::dispatch::RunLoop::main();
    // Two limits end the loop: 8 s in all, or 1.5 s without a new host call once there has been
    // one. A call at 1.0 s lets it end soon after 2.5 s, which leaves time for a mistaken second
    // pass to show.
    auto quietSince = std::chrono::steady_clock::now();
    const auto end = quietSince + std::chrono::seconds(8);
    size_t seen = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Runs what is ready without blocking; the short sleep at the end of each round keeps the
        // loop from spinning.
        while (loop.runReady(platform::dispatch::RunLoop::kDefaultMode)) { }
        if (host->calls.size() != seen) {
            seen = host->calls.size();
            quietSince = std::chrono::steady_clock::now();
        }
        if (seen && std::chrono::steady_clock::now() - quietSince > std::chrono::milliseconds(1500))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (manager->graphLatency() != 0.5)
        return 98;
    // One pass and one notice give 11; a second pass would give 21, a second notice 12.
    return int(host->count("update " + networkUID("PEER"))) * 10 + local;
}

} // namespace

// The other process's side, started by the test below: it needs what the
// test executable sets up before its tests run, so it runs as a test of its own.
TEST(RLYManagerPeer, OtherProcessSide)
{
    // Both variables are set by the parent test, so an ordinary run of the executable skips this
    // one.
    const char* settings = std::getenv(RemoteTestSupport::kNameVariable);
    if (!std::getenv(RemoteTestSupport::kRoleVariable) || !settings)
        GTEST_SKIP() << "only in the other process";
    // _exit() does not flush stdio buffers, so pending output would be lost without this.
    std::fflush(stdout);
    // Leaves at once, without destructors or the test framework's own exit code, so the parent
    // receives the tally unchanged.
    _exit(settingsPeer(settings));
}

TEST(RLYManagerAcrossProcesses, AGraphLatencyWrittenInOneIsTakenOnceByTheOther)
{
    // Declared before the peer, so that reverse destruction ends the peer object before either
    // directory.
    RemoteTestSupport::Directory bus;
    platform::defaults::testing::ScratchDirectory settings;
    // Starts this same executable again with a filter that picks only the peer's test, and hands
    // it its role and the settings directory through the environment.
    RemoteTestSupport::Peer peer("/proc/self/exe", {"--gtest_filter=RLYManagerPeer.*"},
        {std::string(RemoteTestSupport::kRoleVariable) + "=settings", std::string(RemoteTestSupport::kNameVariable) + "=" + settings.path().string()});
    ASSERT_TRUE(peer.ready());

    auto defaults = RLYUserDefaults::initWithSuiteName(std::string(RLYUserDefaultsSuiteName));
    RLYManager::Environment environment;
    environment.defaults = defaults.get();
    environment.host = std::make_shared<TestHost>();
    int posts = 0;
    // Counts like the fixture's hook but also sends the notice on, since here the other process
    // has to receive it.
    environment.postDistributed = [&](std::string_view name, bool) {
        ++posts;
        DistributedNotificationCenter::defaultCenter().post(name, std::nullopt, std::nullopt);
    };
    auto manager = RLYManager::create(environment);
    manager->setGraphLatency(0.5);

    // Serve our own main queue while the peer answers, so the notices it posts back reach us too.
    int status = -1;
    // Tells the loop below that the peer has ended. The status itself is a plain int, read only
    // after the join.
    std::atomic<bool> ended {false};
    // Waiting for the peer blocks, so it has a thread of its own while this one serves the queue.
    std::thread waiter([&] {
        status = peer.wait();
        ended = true;
    });
    auto& loop = platform::dispatch::RunLoop::main();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < until && !ended) {
        while (loop.runReady(platform::dispatch::RunLoop::kDefaultMode)) { }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // If the loop gave up after its 6 s, this still waits for the peer, whose own loop stops after
    // 8 s.
    waiter.join();
    // Delivers notices that came in during the join, so that a post they wrongly cause is counted
    // below.
    while (loop.runReady(platform::dispatch::RunLoop::kDefaultMode)) { }
    EXPECT_EQ(status, 11) << "one update pass and one local notice in the other process";
    EXPECT_EQ(posts, 1) << "the other process's notice changes nothing here";
}
