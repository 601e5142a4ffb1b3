// TNAudioProcessManagerTests: coalescing timelines, the applying step's rules, lookups, and the process list following the simulated audio system.
#include "TNAudioProcessManager.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "HDXProcess.h"
#include "HDXProcessManager.h"
#include "HDXProcessState.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Foundation/Dictionary.h"
#include "ProcessManagerTestWorld.h"

using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;
using platform::dispatch::Queue;
using platform::dispatch::durationFromSeconds;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {


// Tests the process manager in two ways. Some tests hand a built UpdateResult to applyUpdate,
// which shows the applying step's rules by themselves. Others change the simulated audio system
// and let the virtual clock run, which takes a change through the notifier, the coalesced request
// and the owner lookups to the published list. Sources for the first kind are made here, with the
// bundle identifier serving as the name too. The fixture places steps at offsets in seconds, and a
// recorder collects what subscribers receive. The manager's internal maps are touched under its
// update lock.
TNAudioProcessPtr source(const char* bundleID)
{
    return TNAudioProcess::create(MWApplicationReference::initWithFileRef(nullptr, std::string(bundleID), std::string(bundleID)),
        std::nullopt, false);
}

// Searches the lines kept since the world was built, because its constructor clears those of the
// start-up.
bool hasLine(const std::string& text)
{
    auto lines = ProcessManagerTestWorld::debugger()->lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Collects what the manager publishes and announces.
struct Announcements {
    // A new subscriber to the publisher is first given the current list; dropFirst skips that, so
    // published counts changes made after this point. Both sinks capture this object's address, so
    // it must not be copied or moved while subscribed.
    explicit Announcements(TNAudioProcessManager& manager)
    {
        manager.processesPublisher().dropFirst().sink([this](const TNAudioProcessSet& set) { published.push_back(set); }).store(tokens);
        manager.processesBecameActive().sink([this](const TNAudioProcessSet& set) { becameActive.push_back(set); }).store(tokens);
    }
    std::vector<TNAudioProcessSet> published;
    std::vector<TNAudioProcessSet> becameActive;
    // Holds the subscriptions open. Declared last, it is destroyed first, so the sinks are
    // cancelled before the vectors they write to go away.
    std::vector<platform::combine::AnyCancellable> tokens;
};

class ManagerOnTheClock : public testing::Test {
protected:
    // Advances by what is left until the offset, counted from m_start and not from the previous
    // call: at(1) followed by at(62) moves the clock by 61 s. Offsets in a test therefore have to
    // increase.
    void at(double offset) { m_world.world.advance(m_start + durationFromSeconds(offset) - MonotonicClock::now()); }
    std::vector<double> builds() const { return m_world.buildTimes(m_start); }

    // Members are initialised in this order, and it matters: the reference below binds to this
    // world's manager, and m_start is read after the world's constructor has let the start-up pass
    // run.
    ProcessManagerTestWorld m_world;
    TNAudioProcessManager& manager = *m_world.manager;
    platform::dispatch::TimePoint m_start = MonotonicClock::now();
};

} // namespace

TEST_F(ManagerOnTheClock, RequestsCoalesceIntoOneGatheringStep)
{
    struct Request {
        double at;
        bool full;
        double delay;
    };
    struct Build {
        double at;
        bool full;
    };
    struct Row {
        const char* name;
        std::vector<Request> requests;
        std::vector<Build> builds;
    };
    std::vector<Request> tenBursts;
    for (int index = 0; index < 10; ++index)
        tenBursts.push_back({index * 0.05, false, 0.1});
    // An ordinary request moves the pending step to its own time plus its delay, but no later than
    // 0.5 s after the first request. The ten requests come at 0 to 0.45 s, so the last would put
    // the step at 0.55 s, and the limit runs it at 0.5 s. In the full rebuild row the requests at
    // 0, 0.05 and 0.1 s push the step to 0.2 s, and the flag of the first survives the two later
    // ones.
    const Row rows[] = {
        {"one request waits its delay", {{0, false, 0.1}}, {{0.1, false}}},
        {"ten requests 0.05 s apart run once, 0.5 s after the first", tenBursts, {{0.5, false}}},
        {"a request without delay runs the pending step at once", {{0, false, 0.1}, {0.05, false, 0}}, {{0.05, false}}},
        {"a full rebuild is kept through later ordinary requests", {{0, true, 0.1}, {0.05, false, 0.1}, {0.1, false, 0.1}}, {{0.2, true}}},
        {"the latest time restarts after a step", {{0, false, 0.1}, {0.3, false, 0.1}, {0.35, false, 0.1}}, {{0.1, false}, {0.45, false}}},
        {"the flag belongs to the step that consumed it", {{0, true, 0}, {0.1, false, 0}}, {{0, true}, {0.1, false}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_world.lookups->clearBuilds();
        // Taken anew for each row, since the virtual clock runs on. The rows also share one
        // manager, so a full-rebuild flag left over from one row would show up in the next.
        auto start = MonotonicClock::now();
        for (const Request& request : row.requests) {
            Queue::main()->after(durationFromSeconds(request.at), [this, request] { manager.scheduleUpdate(request.full, request.delay); });
        }
        // Well past the latest expected step at 0.5 s, so an extra step would be caught by the
        // count below.
        m_world.world.advance(2s);
        auto made = m_world.lookups->builds();
        ASSERT_EQ(made.size(), row.builds.size());
        for (size_t index = 0; index < made.size(); ++index) {
            EXPECT_NEAR(std::chrono::duration<double>(made[index].at - start).count(), row.builds[index].at, 1e-6);
            EXPECT_EQ(made[index].fullRebuild, row.builds[index].full);
        }
    }
}

TEST_F(ManagerOnTheClock, ANewlyPlayingProcessIsGatheredAtOnceAndOtherChangesAfterTheirDelay)
{
    // The device library tells this notifier and the manager's in the same main-queue turn.
    std::vector<platform::dispatch::TimePoint> reports;
    // The shared pointer is itself the token that removes the notifier at the end. The block
    // writes to a local vector, so it must be unregistered before the test returns.
    auto notifier = std::make_shared<const HDXProcessManager::NotifierBlock>(
        [&](const HDXProcessSet&, const HDXProcessSet&, const HDXProcessSet&) { reports.push_back(MonotonicClock::now()); });
    m_world.processes->addProcessNotifier(Queue::main(), notifier);
    m_world.world.runUntilIdle();
    reports.clear();
    m_world.lookups->clearBuilds();

    struct Row {
        const char* name;
        std::function<void()> change;
        double delay;
    };
    // Set by the first row and used by the other two, so the rows depend on their order. The
    // second row turns the input on as well, which gives the library something to report about a
    // process that is already playing.
    AudioObjectID process = 0;
    const Row rows[] = {
        {"starts playing",
            [&] { process = m_world.addAudioProcess(700, "player", "com.example.player", {"Microphone"}, {"Speakers"}, false, true); }, 0},
        {"already playing, reported again", [&] { m_world.hal->setProcessRunning(process, true, true); }, 0.1},
        {"stops", [&] { m_world.hal->setProcessRunning(process, false, false); }, 0.1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reports.clear();
        m_world.lookups->clearBuilds();
        row.change();
        m_world.world.advance(1s);
        ASSERT_FALSE(reports.empty());
        auto made = m_world.lookups->builds();
        ASSERT_FALSE(made.empty());
        // Measured from the first report and not from the change itself, because the device
        // library may take time of its own before it tells anyone.
        EXPECT_NEAR(std::chrono::duration<double>(made.front().at - reports.front()).count(), row.delay, 1e-6);
    }
    m_world.processes->removeProcessNotifier(notifier);
}

TEST_F(ManagerOnTheClock, HoggingKeepsTheLastPairAndIsClearedWhenItEnds)
{
    auto speakers = m_world.speakers();
    auto microphone = m_world.microphone();
    auto a = source("com.a");
    auto b = source("com.b");
    TNAudioProcessManager::UpdateResult first;
    first.updated = {a, b};
    // Source a appears twice, and the pairs are applied in order, so the microphone replaces the
    // speakers. That is why the assignments are a list and their order counts.
    first.hoggingAssignments = {{a, speakers}, {a, microphone}, {b, speakers}};
    first.unmixableAssignments = {{b, microphone}};
    manager.applyUpdate(first);
    EXPECT_EQ(a->hoggingDevice(), microphone);
    EXPECT_EQ(b->hoggingDevice(), speakers);
    EXPECT_EQ(b->unmixableDevice(), microphone);

    // Leaving a source out is what clears it: a has no hogging pair and b no unmixable pair in
    // this pass, so both go back to null, while b keeps the speakers because its pair is repeated.
    TNAudioProcessManager::UpdateResult second;
    second.updated = {a, b};
    second.hoggingAssignments = {{b, speakers}};
    manager.applyUpdate(second);
    EXPECT_EQ(a->hoggingDevice(), nullptr);
    EXPECT_EQ(b->hoggingDevice(), speakers);
    EXPECT_EQ(b->unmixableDevice(), nullptr);
}

TEST_F(ManagerOnTheClock, PublishesOnlyChangesAndAnnouncesOnlyNewlyActiveSources)
{
    Announcements heard(manager);
    auto a = source("com.a");
    auto b = source("com.b");
    struct Step {
        const char* name;
        TNAudioProcessSet updated;
        std::map<TNAudioProcessPtr, bool> active;
        size_t published;
        std::vector<TNAudioProcessSet> becameActive;
    };
    // The expected values are running totals over all steps, so the second step repeats the
    // numbers of the first. The third changes who is playing but not which sources exist, so there
    // is an announcement without a new published list.
    const Step steps[] = {
        {"two sources appear, one playing", {a, b}, {{a, true}, {b, false}}, 1, {{a}}},
        {"the same again: nothing", {a, b}, {{a, true}, {b, false}}, 1, {{a}}},
        {"the other starts playing: announced, not published", {a, b}, {{a, true}, {b, true}}, 1, {{a}, {b}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        TNAudioProcessManager::UpdateResult result;
        result.updated = step.updated;
        result.activeMap = step.active;
        manager.applyUpdate(result);
        EXPECT_EQ(heard.published.size(), step.published);
        EXPECT_EQ(heard.becameActive, step.becameActive);
    }
    EXPECT_EQ(manager.processes(), TNAudioProcessSet({a, b}));
    EXPECT_TRUE(hasLine("TNAudioProcessManager: new=["));

    // A source that plays but is not published is not announced.
    auto stray = source("com.stray");
    TNAudioProcessManager::UpdateResult result;
    result.activeMap = {{stray, true}};
    manager.applyUpdate(result);
    EXPECT_EQ(heard.becameActive.size(), 2u);
}

TEST_F(ManagerOnTheClock, OfTheSourcesThatStartPlayingOnlyThePublishedOnesAreAnnounced)
{
    Announcements heard(manager);
    auto kept = source("com.kept");
    auto leaving = source("com.leaving");
    auto stray = source("com.stray");
    TNAudioProcessManager::UpdateResult before;
    // No active map here, so both sources are published while silent and the next pass is the one
    // in which they start.
    before.updated = {kept, leaving};
    manager.applyUpdate(before);
    ASSERT_EQ(manager.processes(), TNAudioProcessSet({kept, leaving}));
    // All three start playing in one pass in which one of them leaves and one was never published.
    TNAudioProcessManager::UpdateResult pass;
    pass.updated = {kept};
    pass.removed = {leaving};
    pass.activeMap = {{kept, true}, {leaving, true}, {stray, true}};
    manager.applyUpdate(pass);
    EXPECT_EQ(manager.processes(), TNAudioProcessSet({kept}));
    EXPECT_TRUE(stray->isActive()) << "the stray source did start playing";
    // The announcement is judged against the list as it stands after the removals of the same
    // pass. Three sources start, {kept} is what remains published, and so kept alone is announced.
    EXPECT_EQ(heard.becameActive, std::vector<TNAudioProcessSet>({{kept}}));
}

TEST_F(ManagerOnTheClock, UnlistedOutputOnANewDeviceCountsAsStartingOnlyAfterItsFirstSecond)
{
    // A manager of its own: the source's follow-ups reach the shared one, whose
    // passes would otherwise find this made-up source without processes.
    auto isolated = TNAudioProcessManager::create(m_world.lookups, m_world.processes);
    // Lets this manager's own start-up pass finish before the clock's origin is taken again.
    m_world.world.advance(200ms);
    m_start = MonotonicClock::now();
    // Hides the fixture's member of the same name, so the rest of the test works on the isolated
    // manager.
    auto& manager = *isolated;
    Announcements heard(manager);
    auto a = source("com.a");
    auto speakers = m_world.speakers();
    auto microphone = m_world.microphone();
    // The source is made and marked at the same virtual instant as m_start, so the offsets below
    // are also its age.
    a->updateUnlistedOutput(true);
    struct Step {
        const char* name;
        double at;
        HDXDeviceSet devices;
        size_t announcements;
    };
    // The active map stays empty, so an announcement can come from the devices alone. At 0.5 s the
    // speakers are new but the source is within its first second; at 1.5 s it is old enough but
    // the speakers are known; at 2 s the microphone is both new and late enough.
    const Step steps[] = {
        {"within the first second", 0.5, {speakers}, 0},
        {"the same device later", 1.5, {speakers}, 0},
        {"a new device after the first second", 2.0, {speakers, microphone}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        at(step.at);
        TNAudioProcessManager::UpdateResult result;
        result.updated = {a};
        result.activeDevicesMap = {{a, step.devices}};
        manager.applyUpdate(result);
        EXPECT_EQ(heard.becameActive.size(), step.announcements);
    }
    // Anything the isolated manager still has queued runs now, before the local pointer releases
    // it.
    m_world.world.runUntilIdle();
}

TEST_F(ManagerOnTheClock, EndedSourcesStayDeadWhileRecentlyActive)
{
    auto a = source("com.a");
    // An identity made up for the test. The maps are filled by hand because no simulated process
    // stands behind this source.
    ProcessIdentity owner{800, 5, 0};
    {
        // The lock guards the state maps. The block ends before applyUpdate is called, so the lock
        // is not held across that call.
        std::lock_guard lock(manager.updateLock());
        manager.state().PIDToTNAudioProcessMap[owner] = {a};
        manager.state().parentPIDMap[ProcessIdentity{801, 6, 0}] = owner;
        manager.state().parentPIDMap[owner] = owner;
    }
    TNAudioProcessManager::UpdateResult playing;
    playing.updated = {a};
    playing.activeMap = {{a, true}};
    manager.applyUpdate(playing);
    ASSERT_TRUE(a->isActive());

    at(1);
    TNAudioProcessManager::UpdateResult gone;
    gone.removed = {a};
    manager.applyUpdate(gone);
    EXPECT_TRUE(manager.processes().empty());
    EXPECT_FALSE(a->isRunning());
    // Ending a source also stops it, so it counts as recently active from this moment. That keeps
    // it among the dead sources below instead of letting it go at once.
    EXPECT_FALSE(a->isActive());
    EXPECT_TRUE(a->recentlyActive());
    EXPECT_TRUE(hasLine(":com.a-terminated"));
    {
        std::lock_guard lock(manager.updateLock());
        EXPECT_FALSE(manager.state().PIDToTNAudioProcessMap.count(owner));
        EXPECT_FALSE(manager.state().parentPIDMap.count(owner));
        EXPECT_TRUE(manager.state().parentPIDMap.count(ProcessIdentity{801, 6, 0})) << "only the owner's own entry goes";
        EXPECT_TRUE(manager.state().deadProcesses.count(a));
    }
    // The stop asked for a pass 60 s later, which lets the dead source go.
    at(62);
    std::lock_guard lock(manager.updateLock());
    EXPECT_FALSE(a->recentlyActive());
    EXPECT_FALSE(manager.state().deadProcesses.count(a));
}

TEST_F(ManagerOnTheClock, LookupsLeaveOutExemptAndOwnProcessesAndFollowOwners)
{
    m_world.addAudioProcess(900, "host", "com.example.host", {}, {"Speakers"}, false, true);
    m_world.addAudioProcess(901, "helper", "", {}, {"Speakers"}, false, true);
    m_world.addAudioProcess(902, "orbaudiod", "com.velmora.orbaudiod", {}, {"Speakers"}, false, true);
    m_world.addAudioProcess(platform::system::ProcessInfo::shared()->ownPID(), "self", "", {}, {"Speakers"}, false, true);
    // Scripted before the clock moves, so the helper is already charged to the host when the
    // processes are first gathered and never gets a source of its own.
    m_world.lookups->setOwner(901, 900);
    m_world.world.advance(1s);
    auto processes = m_world.processes;
    auto sources = manager.processes();
    // Four processes play, yet one source results: the helper joins the host, and the exempt
    // process and this program are left out.
    ASSERT_EQ(sources.size(), 1u);
    auto host = *sources.begin();
    EXPECT_EQ(host->name(), "host");
    struct Row {
        const char* name;
        int32_t pid;
        TNAudioProcessSet expected;
    };
    const Row rows[] = {
        {"the owner", 900, {host}},
        {"its helper", 901, {host}},
        {"an exempt process", 902, {}},
        {"this program", platform::system::ProcessInfo::shared()->ownPID(), {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto process = processes->processWithPID(row.pid);
        // The device library does know the process, so an empty set below comes from the manager's
        // rules and not from a missing process.
        ASSERT_TRUE(process);
        EXPECT_EQ(manager.process(process), row.expected);
    }
    EXPECT_TRUE(host->isActive());
    EXPECT_EQ(host->activeDevices(), HDXDeviceSet({m_world.speakers()}));

    // Processes the library stopped: their pid is gone (-1), which this script
    // still charges to the host, so only the rule for virtual processes tells them apart.
    m_world.lookups->setStartTime(-1, 1000);
    m_world.lookups->setOwner(-1, 900);
    // Builds a process from an archived state, without the simulated system. The two kinds differ
    // in the "v" entry alone, so a different result has to come from that flag.
    auto made = [](bool isVirtual) {
        const Value archive(Dictionary {
            {"ref", R"({"h":false,"pid":900})"}, {"pid", 900}, {"n", "host"}, {"bid", "com.example.host"}, {"v", isVirtual}});
        auto state = HDXProcessState::initWithArchive(&archive);
        EXPECT_TRUE(state.ok());
        return HDXProcess::initWithState(state.value());
    };
    struct Stopped {
        const char* name;
        bool isVirtual;
        bool running;
        TNAudioProcessSet expected;
    };
    // Both terminated processes lead to the host through the scripted owner. The ordinary one is
    // still given to it, while the virtual one gets an empty set because it no longer runs.
    const Stopped stopped[] = {
        {"a running virtual process", true, true, {host}},
        {"a virtual process that is not running", true, false, {}},
        {"an ordinary process that is not running", false, false, {host}},
    };
    for (const Stopped& row : stopped) {
        SCOPED_TRACE(row.name);
        auto process = made(row.isVirtual);
        if (!row.running)
            process->terminate();
        EXPECT_EQ(manager.process(process), row.expected);
    }
    // The application as the source names it: the same references.
    auto application = MWApplicationReference::initWithFileRef(nullptr, std::string("com.example.host"), std::string("host"));
    EXPECT_EQ(manager.process(*application), host);
    auto other = MWApplicationReference::initWithFileRef(nullptr, std::string("com.example.other"), std::nullopt);
    EXPECT_EQ(manager.process(*other), nullptr);
    // All four processes were set playing to the speakers, and the exempt one and this program are
    // not counted.
    EXPECT_EQ(activeTNAudioProcesses(*m_world.speakers()).size(), 2u) << "the host and its helper, each listed";
    EXPECT_TRUE(host->isProcessActive(m_world.speakers()));
    EXPECT_FALSE(host->isProcessActive(m_world.microphone()));
}

TEST(TNAudioProcessManager, KnowsNoRunningApplicationBeforeItsFirstPass)
{
    ProcessManagerTestWorld world;
    world.setRunningApplications({{950, "com.example.app"}});
    world.world.advance(1s);
    EXPECT_TRUE(world.manager->hasRunningApplication("com.example.app"));
    // Shares the device library's manager with the world, which already knows the application. The
    // clock does not move before the question, so the new manager's first pass has not run and it
    // must answer no.
    auto fresh = TNAudioProcessManager::create(std::make_shared<TNAudioScriptedOwnerLookups>(), world.processes);
    EXPECT_FALSE(fresh->hasRunningApplication("com.example.app"));
    // Its start-up's request settles first, so the manager goes here, on the main thread.
    world.world.runUntilIdle();
    fresh.reset();
    world.world.runUntilIdle();
}

// An application starts playing, stops, and quits; the published list follows each step.
TEST(TNAudioProcessManager, FollowsAnApplicationOfTheSimulatedAudioSystem)
{
    ProcessManagerTestWorld world;
    auto& manager = *world.manager;
    // Declared after the world, so its subscriptions are cancelled before the world takes the
    // manager down.
    Announcements heard(manager);
    world.setRunningApplications({{1200, "com.example.music"}});
    AudioObjectID process = world.addAudioProcess(1200, "Music", "com.example.music", {}, {"Speakers"}, false, true);
    world.world.advance(1s);
    ASSERT_EQ(manager.processes().size(), 1u);
    auto music = *manager.processes().begin();
    EXPECT_EQ(music->name(), "Music");
    EXPECT_TRUE(music->isActive());
    EXPECT_EQ(music->activeDevices(), HDXDeviceSet({world.speakers()}));
    EXPECT_EQ(heard.becameActive, std::vector<TNAudioProcessSet>({{music}}));
    EXPECT_TRUE(manager.hasRunningApplication("com.example.music"));

    world.hal->setProcessRunning(process, false, false);
    world.world.advance(1s);
    // Stopping ends the activity but not the source: it stays published, with no active devices,
    // and the speakers are remembered as recently used.
    EXPECT_EQ(manager.processes(), TNAudioProcessSet({music})) << "still running, no longer playing";
    EXPECT_FALSE(music->isActive());
    EXPECT_TRUE(music->recentlyActive());
    EXPECT_TRUE(music->activeDevices().empty());
    EXPECT_TRUE(music->wasActiveRecently(world.speakers()));

    world.hal->setProcessRunning(process, false, true);
    world.world.advance(1s);
    EXPECT_TRUE(music->isActive());
    // The first start and this restart. A source that has been silent is announced again even
    // though the published list never changed.
    EXPECT_EQ(heard.becameActive.size(), 2u);

    world.hal->removeProcess(process);
    world.world.advance(1s);
    EXPECT_TRUE(manager.processes().empty());
    EXPECT_FALSE(music->isRunning());
    EXPECT_FALSE(music->isActive());
    // With the second advanced above, 62 s have passed since the process was removed, enough for
    // the pass that releases dead sources 60 s after the stop.
    world.world.advance(61s);
    // Declared last, so it is released before the world's destructor takes the manager down.
    std::lock_guard lock(manager.updateLock());
    EXPECT_TRUE(manager.state().deadProcesses.empty());
}
