// HDXProcessManagerTests: states folded into long-lived processes, notifiers and observers, display names, lookups and their retry.
#include "HDXProcessManager.h"

#include "FakeProcessStateProvider.h"
#include "HDXProcessSource.h"
#include "HDXProcessState.h"
#include "ProcessTestWorld.h"
#include "platform/CoreAudio/HALBackend.h"
#include "platform/CoreAudio/HALListenerRegistry.h"
#include "platform/Dispatch/Queue.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Feeds process states to an HDXProcessManager and checks what it makes of them: its process sets,
// the objects in them, and what notifiers and observers are told. In the tests built on
// RemoteManager, states go into a fake daemon, a change signal wakes the manager's source, and
// settling the source's queue lets the result be read. Other tests create the manager without a
// provider and add audio processes to the simulated system instead. Reading before the queue has
// settled would race the update.
struct Delivery {
    HDXProcessSet added, terminated, updated;
};

// A manager fed by a scripted daemon.
struct RemoteManager {
    // Status and states are set before the manager is created, so its first pass already finds
    // them. After the settle, a test can look up the initial processes at once.
    explicit RemoteManager(ProcessTestWorld& world, HDXProcessStates initial = {}) : world(world)
    {
        daemon->setStatus(true, "12.5.0", 400);
        daemon->setStates(std::move(initial));
        manager = HDXProcessManager::create(daemon);
        world.settle(manager->source()->queue());
    }
    // The states replace the whole earlier set. A process left out of the new one counts as ended,
    // so each test must repeat those that are to go on.
    void publish(HDXProcessStates states)
    {
        daemon->setStates(std::move(states));
        EXPECT_TRUE(daemon->signalChange());
        world.settle(manager->source()->queue());
    }
    // Registers a notifier without a queue that keeps every delivery.
    HDXProcessManager::Notifier record(std::vector<Delivery>& deliveries)
    {
        auto block = std::make_shared<const HDXProcessManager::NotifierBlock>(
            [&deliveries](const HDXProcessSet& added, const HDXProcessSet& terminated, const HDXProcessSet& updated) {
                // The sets are copied, so a test can compare them after the manager has moved on.
                // The vector is held by reference and must live as long as deliveries can come.
                deliveries.push_back({added, terminated, updated});
            });
        // With no queue the block runs directly. Processes already known are delivered during this
        // call, which is why tests find one delivery right after it.
        manager->addProcessNotifier(nullptr, block);
        // The caller needs this same pointer to remove the notifier again or to register it a
        // second time.
        return block;
    }
    std::shared_ptr<HDXProcess> process(int32_t pid) const { return manager->processWithPID(pid); }

    ProcessTestWorld& world;
    std::shared_ptr<FakeProcessStateProvider> daemon = std::make_shared<FakeProcessStateProvider>();
    std::shared_ptr<HDXProcessManager> manager;
};

// Builds a state that is both active and tied to the speakers. Once published, the process also
// shows up in the device's own set of active processes, which lets tests check that side too.
std::shared_ptr<HDXProcessState> onSpeakers(ProcessTestWorld& world, int32_t pid, std::string name)
{
    auto state = ProcessTestWorld::state(pid, std::move(name));
    state->setActive(true);
    state->setActiveDevices({world.speakers()});
    return state;
}

// Builds a reference from one chosen key plus "h", for lookups by something other than a pid.
HDXProcessReference reference(const char* key, platform::foundation::Value value)
{
    return HDXProcessReference::initWithAttributes({{key, value}, {"h", true}});
}

} // namespace

// Checks that the manager's getters agree with the moment of the notification. A callback that
// reads the set itself must see the old members in the prior call and the new ones in the call
// that follows.
TEST(HDXProcessManager, ObserversReadTheOldProcessSetsBeforeAChangeAndTheNewOnesAfter)
{
    ProcessTestWorld world;
    RemoteManager remote(world, {ProcessTestWorld::state(501, "Player"), ProcessTestWorld::state(502, "orbaudiod", "com.velmora.orbaudiod")});
    auto player = remote.process(501);
    auto daemonProcess = remote.process(502);
    ASSERT_TRUE(player && daemonProcess);
    struct Row {
        const char* key;
        // A function and not a stored set, because the value has to be read inside the callback.
        std::function<HDXProcessSet()> read;
        HDXProcessSet before, after;
    };
    const Row rows[] = {
        {"runningProcesses", [&] { return remote.manager->runningProcesses(); }, {player, daemonProcess}, {player}},
        {"exemptProcesses", [&] { return remote.manager->exemptProcesses(); }, {daemonProcess}, {}},
    };
    // Sized up front, so each callback can append to its own slot by index.
    std::vector<std::vector<std::pair<bool, HDXProcessSet>>> read(std::size(rows));
    // Holds the observations until the publish below has been checked.
    std::vector<std::shared_ptr<platform::observation::Observable::Observation>> observations;
    for (size_t index = 0; index < std::size(rows); ++index) {
        // Prior asks for an extra call ahead of the change. One change therefore gives two
        // entries, first with isPrior true, then false.
        observations.push_back(remote.manager->observe(rows[index].key,
            platform::observation::Observable::New | platform::observation::Observable::Prior,
            [&, index](const platform::observation::Observable::Change& change) {
                read[index].emplace_back(change.isPrior, rows[index].read());
            }));
    }
    // Leaving out 502 alters both sets at once, since it is the exempt process as well as a
    // running one. One publish thus serves both rows.
    remote.publish({ProcessTestWorld::state(501, "Player")});
    for (size_t index = 0; index < std::size(rows); ++index) {
        SCOPED_TRACE(rows[index].key);
        EXPECT_EQ(read[index], (std::vector<std::pair<bool, HDXProcessSet>>{{true, rows[index].before}, {false, rows[index].after}}));
    }
}

// Follows two processes through start, no change, end and return. The HDXProcess objects taken at
// the top are compared by pointer throughout, so an update that replaced an object would fail
// here.
TEST(HDXProcessManager, FoldsEachSetOfStatesIntoLongLivedProcesses)
{
    ProcessTestWorld world;
    RemoteManager remote(world, {ProcessTestWorld::state(501, "Player"), ProcessTestWorld::state(502, "orbaudiod", "com.velmora.orbaudiod")});
    auto player = remote.process(501);
    auto daemonProcess = remote.process(502);
    ASSERT_TRUE(player && daemonProcess);
    EXPECT_EQ(remote.manager->runningProcesses(), HDXProcessSet({player, daemonProcess}));
    EXPECT_EQ(remote.manager->exemptProcesses(), HDXProcessSet({daemonProcess}));
    int published = 0;
    // Options 0 ask for neither a prior nor an initial call, so the counter rises by one for each
    // change of the set.
    auto observation = remote.manager->observe("runningProcesses", 0, [&](const auto&) { ++published; });

    std::vector<Delivery> deliveries;
    remote.record(deliveries);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].added, HDXProcessSet({player, daemonProcess}));
    EXPECT_TRUE(deliveries[0].terminated.empty());
    // On registration the processes already running are reported both as added and as updated, so
    // a notifier that handles only updates misses none of them.
    EXPECT_EQ(deliveries[0].updated, HDXProcessSet({player, daemonProcess}));

    struct Step {
        const char* name;
        // Each step builds new state objects. "nothing changes" passes fresh objects with the same
        // content, so the silence it expects cannot come from comparing pointers.
        std::function<HDXProcessStates()> states;
        std::function<HDXProcessSet()> added, terminated, updated;
        // False means that no delivery comes, not that one comes with three empty sets.
        bool tells;
        int announcements;   // Observers hear of a change of membership only.
    };
    auto none = [] { return HDXProcessSet(); };
    // In the first step the player only becomes active: notifiers hear of it, but membership stays
    // the same and observers do not. In the last step the ended daemon is listed as updated as
    // well as terminated.
    const Step steps[] = {
        {"the player starts", [&] { return HDXProcessStates {onSpeakers(world, 501, "Player"), ProcessTestWorld::state(502, "orbaudiod", "com.velmora.orbaudiod")}; },
            none, none, [&] { return HDXProcessSet({player}); }, true, 0},
        {"nothing changes", [&] { return HDXProcessStates {onSpeakers(world, 501, "Player"), ProcessTestWorld::state(502, "orbaudiod", "com.velmora.orbaudiod")}; },
            none, none, none, false, 0},
        {"the daemon goes", [&] { return HDXProcessStates {onSpeakers(world, 501, "Player")}; },
            none, [&] { return HDXProcessSet({daemonProcess}); }, [&] { return HDXProcessSet({daemonProcess}); }, true, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Both records are cleared before each publish, so the counts below belong to this step
        // alone.
        deliveries.clear();
        published = 0;
        remote.publish(step.states());
        EXPECT_EQ(published, step.announcements);
        if (!step.tells) {
            EXPECT_TRUE(deliveries.empty());
            continue;
        }
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].added, step.added());
        EXPECT_EQ(deliveries[0].terminated, step.terminated());
        EXPECT_EQ(deliveries[0].updated, step.updated());
    }
    // The player has gone through three publishes and is still the object fetched at the start,
    // now active and listed by the speakers.
    EXPECT_EQ(remote.process(501), player);
    EXPECT_TRUE(player->isActive());
    EXPECT_TRUE(world.speakers()->activeProcesses().contains(player));
    // A caller may hold a process past its end. The object stays usable but gives up its pid, so
    // -1 cannot be mistaken for a later process that is given 502.
    EXPECT_EQ(daemonProcess->processID(), -1);
    EXPECT_FALSE(daemonProcess->isRunning());
    EXPECT_TRUE(remote.manager->exemptProcesses().empty());
    EXPECT_EQ(remote.manager->processWithPID(502), nullptr);

    // A process that comes back is a new object; the terminated one stays terminated.
    deliveries.clear();
    // Pid 502 comes back with the same name and bundle identifier, yet the manager must not revive
    // the old object.
    remote.publish({onSpeakers(world, 501, "Player"), ProcessTestWorld::state(502, "orbaudiod", "com.velmora.orbaudiod")});
    auto returned = remote.process(502);
    ASSERT_TRUE(returned);
    EXPECT_NE(returned, daemonProcess);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].added, HDXProcessSet({returned}));
    EXPECT_EQ(remote.manager->exemptProcesses(), HDXProcessSet({returned}));
}

// Sends an idle and an active state for pid 501 in one set. They must fold into one object, or the
// one that was not kept would stay on the speakers after the process ended.
TEST(HDXProcessManager, OneReferenceTwiceInASetIsOneProcess)
{
    ProcessTestWorld world;
    RemoteManager remote(world);
    remote.publish({ProcessTestWorld::state(501, "Player"), onSpeakers(world, 501, "Player")});
    ASSERT_EQ(remote.manager->runningProcesses().size(), 1u);
    auto player = remote.process(501);
    remote.publish({});
    EXPECT_TRUE(remote.manager->runningProcesses().empty());
    EXPECT_FALSE(player->isRunning());
    EXPECT_TRUE(world.speakers()->activeProcesses().empty()) << "a second object for the reference outlived the process";
}

// Covers the life of a notifier: registered twice, delivered on a queue, removed, and run beside
// one that throws.
TEST(HDXProcessManager, NotifiersAreRegisteredOnceAndToldOnTheirQueue)
{
    ProcessTestWorld world;
    RemoteManager remote(world, {ProcessTestWorld::state(501, "Player")});
    std::vector<Delivery> direct;
    auto block = remote.record(direct);
    // The same pointer again must neither add a second entry nor repeat the first delivery, so the
    // count stays at 1.
    remote.manager->addProcessNotifier(nullptr, block);
    EXPECT_EQ(direct.size(), 1u) << "registering the same block again delivered";

    std::vector<Delivery> onMain;
    auto queued = std::make_shared<const HDXProcessManager::NotifierBlock>(
        [&](const HDXProcessSet& added, const HDXProcessSet& terminated, const HDXProcessSet& updated) {
            EXPECT_TRUE(platform::dispatch::Queue::main()->isCurrent());
            onMain.push_back({added, terminated, updated});
        });
    remote.manager->addProcessNotifier(platform::dispatch::Queue::main(), queued);
    // With a queue given, even the first delivery is only queued. It arrives when the main loop is
    // served below.
    EXPECT_TRUE(onMain.empty());
    world.world.runUntilIdle();
    EXPECT_EQ(onMain.size(), 1u);

    // After removal, the end of 501 reaches only the queued notifier: direct stays at 1 while
    // onMain goes from 1 to 2.
    remote.manager->removeProcessNotifier(block);
    remote.publish({});
    EXPECT_EQ(direct.size(), 1u);
    ASSERT_EQ(onMain.size(), 2u);
    EXPECT_EQ(onMain[1].terminated.size(), 1u);

    // A notifier that throws is logged and does not stop the others.
    auto throwing = std::make_shared<const HDXProcessManager::NotifierBlock>(
        [](const HDXProcessSet&, const HDXProcessSet&, const HDXProcessSet&) { throw std::runtime_error("notifier failed"); });
    remote.manager->addProcessNotifier(nullptr, throwing);
    // The start of 503 is the third delivery for onMain. It must arrive although the throwing
    // notifier is told of the same change.
    remote.publish({ProcessTestWorld::state(503, "Recorder")});
    EXPECT_EQ(onMain.size(), 3u);
}

// The pid is added to a name only while another running process shares it. The suffix therefore
// depends on the whole set and can change for a process whose own state did not.
TEST(HDXProcessManager, DisplayNamesTellSameNamedProcessesApart)
{
    ProcessTestWorld world;
    RemoteManager remote(world, {ProcessTestWorld::state(311, "Browser Helper"), ProcessTestWorld::state(420, "Browser Helper"),
                                    ProcessTestWorld::state(500, "Mail")});
    auto first = remote.process(311);
    auto second = remote.process(420);
    EXPECT_EQ(first->displayName(), "Browser Helper (311)");
    EXPECT_EQ(second->displayName(), "Browser Helper (420)");
    EXPECT_EQ(remote.process(500)->displayName(), "Mail");

    std::vector<Delivery> deliveries;
    remote.record(deliveries);
    // Drops the delivery made on registration, so only the publish below is counted.
    deliveries.clear();
    remote.publish({ProcessTestWorld::state(420, "Browser Helper"), ProcessTestWorld::state(500, "Mail")});
    EXPECT_EQ(second->displayName(), "Browser Helper");
    ASSERT_EQ(deliveries.size(), 1u);
    // Pid 420 counts as updated though its state is the same, because it lost its suffix when 311
    // ended. Pid 311 is in the set because ended processes count as updated too.
    EXPECT_EQ(deliveries[0].updated, HDXProcessSet({first, second}));
}

// Looks up the same three processes by each kind of key. The table supplies what the states leave
// out, namely that the helper's parent is the browser.
TEST(HDXProcessManager, FindsProcessesByPIDNameBundleAndReference)
{
    ProcessTestWorld world;
    world.addTableProcess(300, "Browser");
    world.addTableProcess(601, "Browser Helper", 300);
    world.addTableProcess(700, "Mail");
    world.setRunningApplications({{300, "com.example.browser"}, {700, "com.example.mail"}});
    RemoteManager remote(world, {ProcessTestWorld::state(300, "Browser", "com.example.browser"), ProcessTestWorld::state(601, "Browser Helper"),
                                    ProcessTestWorld::state(700, "Mail", "com.example.mail")});
    auto browser = remote.process(300);
    auto helper = remote.process(601);
    auto mail = remote.process(700);
    ASSERT_TRUE(browser && helper && mail);

    const std::string browserID = "com.example.browser";
    const std::string mailName = "Mail";
    const std::string empty;
    // The helper's state carries no bundle identifier. It is found because its parent, 300, has
    // the one asked for.
    EXPECT_EQ(remote.manager->processesWithBundleID(&browserID), HDXProcessSet({browser, helper}));
    EXPECT_EQ(remote.manager->processesWithName(&mailName), HDXProcessSet({mail}));
    // An empty name and a null one both match nothing; neither works as a wildcard.
    EXPECT_TRUE(remote.manager->processesWithName(&empty).empty());
    EXPECT_TRUE(remote.manager->processesWithName(nullptr).empty());
    EXPECT_TRUE(remote.manager->processesWithReference(nullptr).empty());

    // Dereferencing is fine here because a positive pid gives a reference.
    auto stored = *HDXProcessReference::initWithProcessID(601);
    EXPECT_EQ(remote.manager->processWithReference(&stored), helper);
    auto byBundle = reference("bid", "com.example.mail");
    EXPECT_EQ(remote.manager->processWithReference(&byBundle), mail);
    EXPECT_EQ(remote.manager->processWithReference(nullptr), nullptr);

    // Pid 601 leaves the published states but stays in the process table, so the two lookups below
    // show that only processes the manager still holds are returned.
    remote.publish({ProcessTestWorld::state(300, "Browser", "com.example.browser")});
    EXPECT_EQ(remote.manager->processWithPID(601), nullptr);
    EXPECT_EQ(remote.manager->processWithReference(&stored), nullptr);
}

namespace {

// The kernel's table, with a hook that runs once at the first parent lookup
// of one pid: the moment a lookup by reference tests that process.
class HookedProcessInfo : public platform::system::ProcessInfoTable {
public:
    std::optional<pid_t> parentPID(pid_t pid) const override
    {
        if (pid == hookedPID && hook) {
            // The hook is moved out and cleared before it runs, because it starts an update that
            // may ask for the same parent again; it would otherwise run a second time from inside
            // itself.
            auto run = std::move(hook);
            hook = nullptr;
            run();
        }
        return ProcessInfoTable::parentPID(pid);
    }
    pid_t hookedPID = 0;
    // Mutable because the lookup that uses it up is a const override.
    mutable std::function<void()> hook;
};

} // namespace

// Forces an update into the middle of a lookup. The lookup must notice that the set has changed
// and start over, or it would answer from the set that held 601 alone.
TEST(HDXProcessManager, ALookupThatRacesAnUpdateLooksAgain)
{
    ProcessTestWorld world;
    auto info = std::make_shared<HookedProcessInfo>();
    // Installed before the manager exists, so that its parent lookups go through the hooked table.
    platform::system::ProcessInfo::setShared(info);
    info->add({300, "Browser", std::nullopt, 1, std::nullopt});
    info->add({601, "Helper", std::nullopt, 300, std::nullopt});
    info->add({602, "Helper", std::nullopt, 300, std::nullopt});
    world.setRunningApplications({{300, "com.example.browser"}});
    // Only 601 is an audio process at first. Pid 602 is already in the table but unknown to the
    // manager until the hook adds it.
    world.hal->addProcess({.pid = 601});
    auto manager = HDXProcessManager::create(nullptr);
    world.settle(manager->source()->queue());
    ASSERT_TRUE(manager->processWithPID(601));

    // While the lookup tests 601, a second helper starts and the update
    // finishes before the lookup compares the generation.
    info->hookedPID = 601;
    // The three calls depend on their order: add the process, let the notification reach the
    // source's queue, then wait on that queue with an empty block until the update ahead of it is
    // done.
    info->hook = [&] {
        world.hal->addProcess({.pid = 602});
        platform::coreaudio::HALBackend::current()->settleNotifications();
        manager->source()->queue()->dispatchSync([] { });
    };
    const std::string browserID = "com.example.browser";
    HDXProcessSet found = manager->processesWithBundleID(&browserID);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(found.contains(manager->processWithPID(602)));
    world.settle(manager->source()->queue());
}

// Shows that the first caller of the shared manager need not wait: the audio process added
// beforehand can be looked up without settling the queue.
TEST(HDXProcessManager, TheSharedManagerHoldsTheFirstPassWhenFirstReturned)
{
    ProcessTestWorld world;
    // Made here, on this world, whatever an earlier test of this program made;
    // forgotten at the end, so its source follows no later test's provider.
    HDXProcessManager::resetSharedProcessManager();
    world.addAudioProcess(501, "Player", "com.example.player", {}, {ProcessTestWorld::kSpeakersUID}, false, true);
    auto manager = HDXProcessManager::sharedProcessManager();
    auto player = manager->processWithPID(501);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->name(), "Player");
    EXPECT_EQ(player->activeDevices(), HDXDeviceSet({world.speakers()}));
    EXPECT_EQ(HDXProcessManager::sharedProcessManager(), manager);
    // Pending work is finished and the local pointers are dropped before the reset, so this test
    // does not keep the old manager alive beyond it.
    world.settle(manager->source()->queue());
    player.reset();
    manager.reset();
    HDXProcessManager::resetSharedProcessManager();
}

// The middle block throws between two that record a number. The order {1, 2} shows that the
// exception neither stops the queue nor disturbs its order.
TEST(HDXProcessManager, DispatchAsyncRunsInOrderAndSurvivesAThrow)
{
    ProcessTestWorld world;
    std::vector<int> order;
    HDXProcessManager::dispatch_async([&] { order.push_back(1); });
    HDXProcessManager::dispatch_async([] { throw std::runtime_error("failed"); });
    HDXProcessManager::dispatch_async([&] { order.push_back(2); });
    // Runs the blocks while order still exists, since two of them hold it by reference.
    world.world.runUntilIdle();
    EXPECT_EQ(order, std::vector<int>({1, 2}));
}
