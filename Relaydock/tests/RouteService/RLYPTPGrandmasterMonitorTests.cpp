// RLYPTPGrandmasterMonitorTests: the grandmaster monitor over the time-synchronisation stand-in opened from below a
// scratch system root: one ERROR line and no handler call when the framework, a function or the clock is missing;
// changes reported on the queue with the identity read at start as the first old one, a repeat reported once;
// changes as receivers with their own clock priorities join and quit; and nothing reaching a monitor that has ended.
#include "RLYPTPGrandmasterMonitor.h"

#include "ZLDebug.h"
#include "ZLLogCapture.h"

#include "outside/TimeSync/TimeSyncDomain.h"
#include "outside/netreceiver/testing/NetReceiverProcess.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/System/SystemRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Change = std::pair<uint64_t, uint64_t>;

class GrandmasterMonitorTest : public ::testing::Test {
protected:
    GrandmasterMonitorTest()
    {
        ZLSetLog(ZLLogLevelDebug);
        std::string pattern = (std::filesystem::temp_directory_path() / "grandmaster-root.XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_root = pattern;
        platform::system::SystemRoot::setCurrent(m_root.string());
        m_domain = (m_root / "domain").string();
        ::setenv("TONARA_TIMESYNC_DOMAIN", m_domain.c_str(), 1);
        RLYPTPGrandmasterMonitor::forgetTimeSync();
    }
    ~GrandmasterMonitorTest() override
    {
        world.runUntilIdle();
        RLYPTPGrandmasterMonitor::forgetTimeSync();
        ::unsetenv("TONARA_TIMESYNC_DOMAIN");
        platform::system::SystemRoot::setCurrent(std::nullopt);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    void install(const char* object)
    {
        const auto framework = m_root / std::string(RLYPTPGrandmasterMonitor::kFrameworkPath).substr(1);
        std::filesystem::create_directories(framework.parent_path());
        std::filesystem::copy_file(object, framework, std::filesystem::copy_options::overwrite_existing);
    }

    void addMember(uint64_t identity, unsigned priority, int64_t pid)
    {
        ASSERT_TRUE(timesync_domain::changeDomainFile(m_domain, -1, timesync_domain::Member {identity, priority, pid}));
    }

    std::unique_ptr<RLYPTPGrandmasterMonitor> makeMonitor()
    {
        return std::make_unique<RLYPTPGrandmasterMonitor>(platform::dispatch::Queue::main(), [this](uint64_t old, uint64_t now) {
            EXPECT_TRUE(platform::dispatch::Queue::main()->isCurrent());
            std::lock_guard lock(m_lock);
            m_changes.emplace_back(old, now);
        });
    }

    std::vector<Change> changes()
    {
        std::lock_guard lock(m_lock);
        return m_changes;
    }

    // Reports as the framework would, on a thread of its own.
    static int reportFromAnotherThread(uint64_t identity)
    {
        void* framework = dlopen(platform::system::SystemRoot::path(RLYPTPGrandmasterMonitor::kFrameworkPath).c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(framework, nullptr);
        if (!framework)
            return 0;
        auto report = reinterpret_cast<int (*)(uint64_t)>(dlsym(framework, "TimeSyncTestingReportGrandmaster"));
        int called = 0;
        std::thread([&] { called = report(identity); }).join();
        dlclose(framework);
        return called;
    }

    // Real events: the domain file changes in other processes.
    void awaitChanges(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        world.runUntil([&] { return changes().size() >= count || std::chrono::steady_clock::now() > deadline; });
    }

    static size_t errorLines(const ZLLogCapture& capture)
    {
        size_t errors = 0;
        for (const auto& record : capture.records())
            errors += record.level == ZLLogLevelError;
        return errors;
    }

    platform::testing::World world;
    std::string m_domain;

private:
    std::filesystem::path m_root;
    std::mutex m_lock;
    std::vector<Change> m_changes;   // Guarded by m_lock.
};

} // namespace

TEST_F(GrandmasterMonitorTest, WithoutTheFrameworkAFunctionOrAClockItLogsOneErrorAndStaysInert)
{
    struct Case {
        const char* name;
        const char* object;   // Installed at the framework's path, when given.
        bool domain;
    };
    const Case cases[] = {
        {"no framework", nullptr, true},
        {"no change callback function", RLY_TIMESYNC_OBJECT_WITHOUT_CALLBACK, true},
        {"no clock to be made", RLY_TIMESYNC_OBJECT, false},
    };
    addMember(0x1111, 1, getpid());
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        RLYPTPGrandmasterMonitor::forgetTimeSync();
        if (test.object)
            install(test.object);
        if (!test.domain)
            ::unsetenv("TONARA_TIMESYNC_DOMAIN");
        ZLLogCapture capture;
        auto monitor = makeMonitor();
        EXPECT_FALSE(monitor->isWatching());
        EXPECT_EQ(monitor->grandmaster(), 0u);
        ASSERT_EQ(capture.texts().size(), 1u);
        EXPECT_EQ(capture.records()[0].level, ZLLogLevelError);
        EXPECT_NE(capture.texts()[0].find("RLYPTPGrandmasterMonitor: TimeSync clock unavailable"), std::string::npos);
        if (test.object && std::string(test.object) == RLY_TIMESYNC_OBJECT) {
            EXPECT_EQ(reportFromAnotherThread(0x2222), 0);
        }
        world.runUntilIdle();
        monitor.reset();
        world.runUntilIdle();
        EXPECT_TRUE(changes().empty());
        EXPECT_EQ(errorLines(capture), 1u);
        ::setenv("TONARA_TIMESYNC_DOMAIN", m_domain.c_str(), 1);
    }
}

TEST_F(GrandmasterMonitorTest, ReportsChangesOnItsQueueFromTheIdentityReadAtStartAndEachRepeatOnce)
{
    install(RLY_TIMESYNC_OBJECT);
    addMember(0x00a1b2c3d4e5f601, 10, getpid());
    ZLLogCapture capture;
    auto monitor = makeMonitor();
    ASSERT_TRUE(monitor->isWatching());
    EXPECT_EQ(monitor->grandmaster(), 0x00a1b2c3d4e5f601u);
    EXPECT_TRUE(capture.contains("RLYPTPGrandmasterMonitor: grandmaster 0x00a1b2c3d4e5f601"));

    // The identity it read is no change; a new one is, once however often it comes.
    EXPECT_EQ(reportFromAnotherThread(0x00a1b2c3d4e5f601), 1);
    world.runUntilIdle();
    EXPECT_TRUE(changes().empty());
    EXPECT_EQ(reportFromAnotherThread(0x42), 1);
    EXPECT_EQ(reportFromAnotherThread(0x42), 1);
    EXPECT_TRUE(changes().empty());   // Nothing before the queue runs.
    world.runUntilIdle();
    EXPECT_EQ(changes(), (std::vector<Change> {{0x00a1b2c3d4e5f601, 0x42}}));
    EXPECT_TRUE(capture.contains("RLYPTPGrandmasterMonitor: grandmaster changed 0x00a1b2c3d4e5f601 -> 0x0000000000000042"));
    EXPECT_EQ(reportFromAnotherThread(0x00a1b2c3d4e5f601), 1);
    world.runUntilIdle();
    EXPECT_EQ(changes(), (std::vector<Change> {{0x00a1b2c3d4e5f601, 0x42}, {0x42, 0x00a1b2c3d4e5f601}}));
    EXPECT_EQ(monitor->grandmaster(), 0x00a1b2c3d4e5f601u);
    EXPECT_EQ(errorLines(capture), 0u);
}

TEST_F(GrandmasterMonitorTest, ChangesAsABetterReceiverJoinsAndTheLeadingOneQuits)
{
    install(RLY_TIMESYNC_OBJECT);
    auto domain = [&](const char* identity, const char* priority) {
        return std::vector<std::string> {"--clock-domain", m_domain, "--clock-identity", identity, "--clock-priority", priority};
    };
    netreceiver::testing::NetReceiverProcess first(domain("0x10", "20"));
    ASSERT_TRUE(first.ready());
    auto monitor = makeMonitor();
    ASSERT_EQ(monitor->grandmaster(), 0x10u);

    // A worse clock changes nothing; a better one leads; when it quits the best of the rest leads again.
    netreceiver::testing::NetReceiverProcess worse(domain("0x05", "30"));
    ASSERT_TRUE(worse.ready());
    auto better = std::make_unique<netreceiver::testing::NetReceiverProcess>(domain("0x20", "5"));
    ASSERT_TRUE(better->ready());
    awaitChanges(1);
    EXPECT_EQ(changes(), (std::vector<Change> {{0x10, 0x20}}));
    EXPECT_EQ(better->stop(), 0);
    awaitChanges(2);
    EXPECT_EQ(changes(), (std::vector<Change> {{0x10, 0x20}, {0x20, 0x10}}));
    EXPECT_EQ(first.stop(), 0);
    awaitChanges(3);
    EXPECT_EQ(changes().back(), (Change {0x10, 0x05}));
    EXPECT_EQ(worse.stop(), 0);
    awaitChanges(4);
    EXPECT_EQ(changes().back(), (Change {0x05, 0}));
    monitor.reset();
}

TEST_F(GrandmasterMonitorTest, NothingReachesAMonitorThatHasEnded)
{
    install(RLY_TIMESYNC_OBJECT);
    addMember(0x77, 1, getpid());
    // A change handed to the queue before the end does nothing after it.
    auto monitor = makeMonitor();
    EXPECT_EQ(reportFromAnotherThread(0x88), 1);
    monitor.reset();
    world.runUntilIdle();
    EXPECT_TRUE(changes().empty());
    // Its callback is gone: the framework has nothing to call.
    EXPECT_EQ(reportFromAnotherThread(0x99), 0);

    // Monitors ending while the framework reports from another thread: the context is never a monitor that is gone.
    void* framework = dlopen(platform::system::SystemRoot::path(RLYPTPGrandmasterMonitor::kFrameworkPath).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(framework, nullptr);
    auto report = reinterpret_cast<int (*)(uint64_t)>(dlsym(framework, "TimeSyncTestingReportGrandmaster"));
    std::atomic<bool> stop = false;
    std::thread reporter([&] {
        for (uint64_t identity = 1; !stop; ++identity)
            report(identity);
    });
    for (int round = 0; round < 50; ++round)
        makeMonitor().reset();
    stop = true;
    reporter.join();
    dlclose(framework);
    world.runUntilIdle();
    EXPECT_TRUE(changes().empty());
}
