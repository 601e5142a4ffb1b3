// DeviceMutationCoordinatorTests: creations and deletions against a daemon whose devices come and go on the virtual clock.
#include "DeviceMutationCoordinator.h"

#include "ConnectionsTestWorld.h"
#include "Relaydock/tests/Connections/DeviceMutationOutcome.h"

#include "ZLLogCapture.h"

#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Task.h"

#include <gtest/gtest.h>

using namespace connections_test;
using namespace platform::concurrency;
using device_mutation_test::create;

namespace {

constexpr const char* kUID = "com.velmora.Relaydock::AA";

std::shared_ptr<HDXVirtualDeviceConfig> configFor(const std::string& uid)
{
    auto config = HDXVirtualDeviceConfig::create();
    config->setDeviceUID(uid);
    config->setName("Kitchen");
    return config;
}

// The UID is taken by value because the coroutine runs on after the call that started it; a
// reference to the caller's temporary string would dangle.
Async<void> deleteUID(DeviceMutationCoordinator* coordinator, std::string uid)
{
    co_await coordinator->deleteDevice(uid);
}

class CoordinatorTest : public ::testing::Test {
protected:
    // The task writes through `outcome` when it ends, so the string must outlive the task.
    Task<void> startCreation(std::shared_ptr<HDXVirtualDeviceConfig> config, std::string* outcome)
    {
        return runDetached(kUtilityPriority, create, &coordinator, std::move(config), outcome);
    }
    // Runs `task` to its end on the virtual clock; the time it took.
    platform::dispatch::Duration finish(const Task<void>& task)
    {
        auto start = test.world.now();
        // Sixty virtual seconds is a ceiling well above the creation deadline: a task that never
        // ends fails here instead of hanging the run.
        EXPECT_TRUE(test.world.advanceUntil([&] { return task.isFinished(); }, std::chrono::seconds(60)));
        return test.world.now() - start;
    }

    // Declared before the coordinator, whose initialiser reads test.host.
    ConnectionsTestWorld test;
    DeviceMutationCoordinator coordinator {test.host};
};

} // namespace

TEST_F(CoordinatorTest, CreationWaitsForTheDeviceUpToItsDeadline)
{
    struct Row {
        const char* what;
        platform::dispatch::Duration appearAfter;
        const char* outcome;
    };
    // The wait sees the system's list only at its checks. A device listed at 9850 ms is still
    // found by one, while at 9950 ms no check is left before the deadline, so it counts as timed
    // out although it showed in time.
    const Row rows[] = {
        {"listed at the first check", 0ms, "created"},
        {"listed after a few polls", 350ms, "created"},
        {"listed before the last check ahead of the deadline", 9850ms, "created"},
        {"listed between the last check and the deadline", 9950ms, "timedOutCreatingDevice"},
        {"listed after the deadline", 10050ms, "timedOutCreatingDevice"},
        {"never listed", std::chrono::hours(1), "timedOutCreatingDevice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test.host->forget();
        {
            std::lock_guard hold(test.host->lock);
            test.host->appearAfter = row.appearAfter;
        }
        std::string outcome;
        ZLLogCapture log;
        auto took = finish(startCreation(configFor(kUID), &outcome));
        EXPECT_EQ(outcome, row.outcome);
        EXPECT_TRUE(log.contains("[Relaydock] Waiting for device com.velmora.Relaydock::AA to be created...\n"));
        // A created device is noticed at most one poll step after it shows; the extra 1ms lets the
        // strict comparison accept exactly one full step.
        if (std::string(row.outcome) == "created")
            EXPECT_LT(took, row.appearAfter + DeviceMutationCoordinator::creationPollStep + 1ms);
        else
            EXPECT_LT(took, DeviceMutationCoordinator::creationPatience + DeviceMutationCoordinator::creationPollStep);
        // Comparing the whole list fixes the order as well: the UID is queried before the
        // creation, and the rebuild follows it.
        EXPECT_EQ(test.host->callsSoFar(),
            (std::vector<std::string> {"allow " + std::string(kUID), "query " + std::string(kUID), "create " + std::string(kUID), "rebuild"}))
            << "a timed-out device is not deleted again";
        // Two hours outlast the one-hour row, whose listing would otherwise fire while a later row
        // waits for the same UID.
        test.world.advance(std::chrono::hours(2));   // a late listing, before the next row
    }
}

TEST_F(CoordinatorTest, RefusedCreationsPassTheDaemonsTextOn)
{
    test.host->refuseCreation = "UID already exists";
    std::string outcome;
    ZLLogCapture log;
    auto took = finish(startCreation(configFor(kUID), &outcome));
    EXPECT_EQ(outcome, "refused: UID already exists");
    // Zero time on the virtual clock means that the refusal ended the task before its first pause.
    EXPECT_EQ(took, platform::dispatch::Duration::zero());
    EXPECT_FALSE(log.contains("Waiting for device"));
    EXPECT_EQ(test.host->count("rebuild"), 0u);
}

TEST_F(CoordinatorTest, CancellingTheWaitIsACancellationNotATimeOut)
{
    test.host->appearAfter = std::chrono::hours(1);
    std::string outcome;
    auto task = startCreation(configFor(kUID), &outcome);
    // Two seconds put the task in the middle of its wait, so the cancellation meets a device
    // already requested but not yet listed.
    test.world.advance(std::chrono::seconds(2));
    ASSERT_FALSE(task.isFinished());
    task.cancel();
    auto took = finish(task);
    EXPECT_EQ(outcome, "cancelled");
    EXPECT_LT(took, DeviceMutationCoordinator::creationPollStep + 1ms);
    std::lock_guard hold(test.host->lock);
    EXPECT_EQ(test.host->configs.count(kUID), 1u) << "the device stays as created";
}

TEST_F(CoordinatorTest, AUIDInUseIsDeletedAndWaitedForBeforeTheNewDevice)
{
    {
        // The daemon's holding and the system's listing are separate states; an existing device
        // needs both.
        std::lock_guard hold(test.host->lock);
        test.host->configs[kUID] = configFor(kUID);
        test.host->listedBySystem.insert(kUID);
        test.host->leaveAfter = 600ms;
    }
    std::string outcome;
    auto took = finish(startCreation(configFor(kUID), &outcome));
    EXPECT_EQ(outcome, "created");
    EXPECT_GE(took, 600ms) << "the old device left the system first";
    // One snapshot serves both searches, because iterators from two separate results could not be
    // compared.
    auto calls = test.host->callsSoFar();
    EXPECT_EQ(test.host->count("delete " + std::string(kUID)), 1u) << "no request once the daemon dropped it";
    auto deleted = std::find(calls.begin(), calls.end(), "delete " + std::string(kUID));
    auto created = std::find(calls.begin(), calls.end(), "create " + std::string(kUID));
    EXPECT_LT(deleted, created);
}

TEST_F(CoordinatorTest, DeletionWaitsForTheSystemWithoutAskingTheDaemonAgain)
{
    struct Row {
        const char* what;
        bool heldByDaemon;
        platform::dispatch::Duration systemDropsAfter;   // zero: never listed
        size_t requests;
        bool timedOut;
    };
    const Row rows[] = {
        {"unknown to both", false, 0ms, 0, false},
        {"only the system still lists it", false, 1100ms, 0, false},
        {"held and listed", true, 650ms, 1, false},
        {"the system never drops it", false, std::chrono::hours(1), 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        test.host->forget();
        {
            std::lock_guard hold(test.host->lock);
            test.host->leaveAfter = std::chrono::hours(2);   // only the row's own drop counts
            if (row.heldByDaemon)
                test.host->configs[kUID] = configFor(kUID);
            if (row.systemDropsAfter > 0ms)
                test.host->listedBySystem.insert(kUID);
        }
        // Scheduled before the deletion starts, so the time measured below runs from the same
        // moment as the drop.
        if (row.systemDropsAfter > 0ms) {
            // The callback owns a share of the host and takes the lock itself, since it runs
            // later, outside the block above.
            platform::dispatch::Queue::main()->after(row.systemDropsAfter, [host = test.host] {
                std::lock_guard hold(host->lock);
                host->listedBySystem.erase(kUID);
            });
        }
        ZLLogCapture log;
        auto task = runDetached(kUtilityPriority, deleteUID, &coordinator, std::string(kUID));
        auto took = finish(task);
        EXPECT_EQ(test.host->count("delete " + std::string(kUID)), row.requests);
        EXPECT_EQ(log.contains("[Relaydock] Timed out waiting for virtual device com.velmora.Relaydock::AA to be destroyed\n"),
            row.timedOut);
        if (row.timedOut)
            EXPECT_LT(took, DeviceMutationCoordinator::deletionPatience + DeviceMutationCoordinator::deletionPollStep);
        else
            EXPECT_LE(took, row.systemDropsAfter + DeviceMutationCoordinator::deletionPollStep);
        // Three hours cover both the one-hour drop and the two-hour leaveAfter.
        test.world.advance(std::chrono::hours(3));   // the drops scheduled for later, before the next row
    }
}

TEST_F(CoordinatorTest, ACancelledDeletionStillPausesBetweenItsPasses)
{
    {
        std::lock_guard hold(test.host->lock);
        test.host->listedBySystem.insert(kUID);
    }
    auto task = runDetached(kUtilityPriority, deleteUID, &coordinator, std::string(kUID));
    // Cancelled before the clock moves, so every pause of the deletion runs in a cancelled task.
    // The device never leaves, which makes the loop use its whole patience.
    task.cancel();
    auto took = finish(task);
    // Unlike a creation, a deletion is not cut short by cancellation.
    EXPECT_GE(took, DeviceMutationCoordinator::deletionPatience);
    EXPECT_LE(test.host->count("query " + std::string(kUID)), 42u) << "one pass per step, not a spin";
}

TEST_F(CoordinatorTest, OverlappingCreationsUnderOneUIDEachDeleteWhatIsThereFirst)
{
    {
        std::lock_guard hold(test.host->lock);
        test.host->appearAfter = 500ms;
        test.host->leaveAfter = 200ms;
    }
    std::string first, second;
    auto a = startCreation(configFor(kUID), &first);
    // The second creation starts only once the first has made its device. Started earlier, it
    // could query before there was anything to delete, and the single delete expected below would
    // not be certain.
    test.world.runUntil([&] { return test.host->count("create " + std::string(kUID)) == 1; });
    auto b = startCreation(configFor(kUID), &second);
    finish(a);
    finish(b);
    EXPECT_EQ(first, "created");
    EXPECT_EQ(second, "created");
    EXPECT_EQ(test.host->count("create " + std::string(kUID)), 2u);
    EXPECT_EQ(test.host->count("delete " + std::string(kUID)), 1u) << "the second removed the first's device";
    std::lock_guard hold(test.host->lock);
    // Both tasks report success, yet one configuration remains, because the second replaced the
    // first's under the same UID.
    EXPECT_EQ(test.host->configs.size(), 1u);
}
