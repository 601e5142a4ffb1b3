// TNAudioSourceScenarioTests: whole passes of the process manager over the owner lookups that read the process tree.
#include "TNAudioSourceOwners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "HDXProcessManager.h"
#include "HDXProcessSource.h"
#include "MWApplicationReference+Display.h"
#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"
#include "TNAudioProcessManager.h"
#include "MWApplicationReference+WindowsIcon.h"
#include "PEFixture.h"
#include "TNWindowsExecutableIcon.h"
#include "TemporaryTree.h"
#include "frmks/HDX/tests/Processes/ProcessTestWorld.h"

using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;
using platform::foundation::URL;
using platform::system::RunningApplication;

namespace {

// Drives a simulated audio system, process table and workspace through complete update passes and
// checks which sources the process manager ends up with. A scenario fills SourceWorld with process
// rows, listed applications and audio objects, advances the clock, then reads the manager's set or
// searches the debugger's lines. Order matters: a row has to exist before its audio object, and
// results are read only after time has been advanced. One scenario swaps the scripted process
// table for the kernel's answers and runs real child processes.
RunningApplication application(int32_t pid, std::string bundleID, std::string bundlePath, std::string executable, std::string name)
{
    RunningApplication app;
    app.pid = pid;
    app.bundleIdentifier = std::move(bundleID);
    // An empty path leaves bundleURL unset, which is how a program known to the workspace by its
    // executable alone is described. The identifier above is assigned even when it is empty.
    if (!bundlePath.empty())
        app.bundleURL = URL::fileURL(bundlePath);
    app.executableURL = URL::fileURL(executable);
    app.localizedName = std::move(name);
    return app;
}

// The simulated audio system with a process manager on the process-tree owner lookups.
class SourceWorld : public ProcessTestWorld {
public:
    SourceWorld()
    {
        // The debugger is shared by the whole test program, so lines of an earlier scenario would
        // otherwise satisfy hasLine here.
        debugger()->clearLines();
        owners = std::make_shared<TNAudioSourceOwners>();
        TNAudioProcess::setDisplayNameProvider([](MWApplicationReference& reference) { return tnDisplayName(reference); });
        processes = HDXProcessManager::create(nullptr);
        // The manager is built over both the owner lookups and the device library's process
        // manager, so both are created before it and the destructor lets it go before `processes`.
        manager = TNAudioProcessManager::create(owners, processes);
        TNAudioProcessManager::setShared(manager);
        // Lets the work started by creating the managers run before a scenario adds its first
        // process.
        world.advance(200ms);
    }
    ~SourceWorld()
    {
        // Settled first, so the manager goes on the main thread with nothing of it in flight.
        world.runUntilIdle();
        // The shared pointer is cleared before the member, so that reset() below gives up the last
        // reference this fixture has arranged.
        TNAudioProcessManager::setShared(nullptr);
        manager.reset();
        world.runUntilIdle();
        // The empty block is there for the wait: dispatchSync returns once it has run, after the
        // work queued ahead of it on the source's queue. Only then is the process manager
        // released.
        processes->source()->queue()->dispatchSync([] { });
        processes.reset();
        world.runUntilIdle();
    }

    static std::shared_ptr<MWLogDebugger> debugger() { return MWDebugCenter::sharedCenter()->debuggerNamed(TNAudioDebuggerName); }
    // Matches any part of any line logged since the world was built. Lines are not cleared between
    // steps, so a match does not tell which step logged it.
    static bool hasLine(const std::string& text)
    {
        auto lines = debugger()->lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // A process of the table that plays to the speakers.
    void playing(int32_t pid, const std::string& name, const std::string& executable, int32_t parent = 1,
        std::optional<int32_t> group = std::nullopt, std::string bundleID = "")
    {
        // The row comes first because audio() needs it to be complete. The bundle identifier goes
        // to the audio object alone; neither the row nor the workspace learns it from here.
        process(pid, name, executable, parent, group);
        audio(pid, bundleID);
    }
    // The simulated audio system's process object for a pid whose row is in
    // the table already: the device library's queues may read the row as
    // soon as the object exists, so it must be complete by then.
    void audio(int32_t pid, std::string bundleID = "")
    {
        platform::coreaudio::ProcessDescription description;
        description.pid = pid;
        description.bundleID = std::move(bundleID);
        // An output device together with runningOutput is what makes the process count as playing
        // in these scenarios; a process with only a table row never gets a source of its own.
        description.outputDeviceUIDs = {kSpeakersUID};
        description.runningOutput = true;
        // Kept so that stop() can find the object by pid. One pid has one entry, so a second
        // audio() call for it would replace the first object's ID.
        objects[pid] = hal->addProcess(description);
    }
    // Adds a row without any audio object, for hosts, launchers and processes that need an
    // argument area before they play.
    void process(int32_t pid, const std::string& name, const std::string& executable, int32_t parent = 1,
        std::optional<int32_t> group = std::nullopt, int64_t started = 1000, std::optional<std::string> argumentArea = std::nullopt)
    {
        platform::system::ProcessInfoTable::Row row;
        row.pid = pid;
        row.commandName = name;
        row.executablePath = executable;
        row.parentPID = parent;
        row.processGroupID = group;
        row.startTime = std::chrono::system_clock::time_point(std::chrono::seconds(started));
        row.argumentArea = std::move(argumentArea);
        table->add(row);
    }
    void listApplications(std::vector<RunningApplication> applications)
    {
        workspace->setApplications(std::move(applications));
        // The new list is followed by a snapshot refresh and a second of time, so the manager has
        // already acted on it when this returns. Scenarios check names right after the call
        // without advancing again.
        HDXRefreshApplicationSnapshot();
        world.advance(1s);
    }
    void stop(int32_t pid)
    {
        // at() throws for a pid that never went through audio(), so only playing processes can be
        // stopped. The object goes before the row, the reverse of the order in which playing()
        // adds them, so no object is left without its row.
        hal->removeProcess(objects.at(pid));
        table->remove(pid);
    }
    TNAudioProcessSet sources() const { return manager->processes(); }
    // Returns null when no source has the name, so callers assert on the names or the pointer
    // before using it. With two sources of one name it gives whichever the set holds first.
    TNAudioProcessPtr sourceNamed(const std::string& name) const
    {
        for (const auto& source : sources())
            if (source->name() == name)
                return source;
        return nullptr;
    }
    // Sorted, because the set's own order says nothing about names. Duplicates stay in the list,
    // so comparing it with an expected list checks the number of sources as well.
    std::vector<std::string> names() const
    {
        std::vector<std::string> list;
        for (const auto& source : sources())
            list.push_back(source->name());
        std::sort(list.begin(), list.end());
        return list;
    }

    std::shared_ptr<TNAudioSourceOwners> owners;
    std::shared_ptr<HDXProcessManager> processes;
    std::shared_ptr<TNAudioProcessManager> manager;
    std::map<int32_t, AudioObjectID> objects;
};

const std::string kFoo = "/Apps/Foo.app";
// Built from kFoo, which therefore has to stay above it: constants of one file are initialized in
// the order they are written.
const std::string kFooMain = kFoo + "/Contents/MacOS/Foo";
// The helper is a bundle nested inside Foo.app, so its path runs through the host's bundle.
const std::string kFooHelper = kFoo + "/Contents/Frameworks/Foo Helper.app/Contents/MacOS/Foo Helper";

} // namespace

// Foo itself is never given an audio object. The one source named Foo can therefore come only from
// the helper's playback.
TEST(TNAudioSourceScenario, AHelperIsChargedToItsHostApplication)
{
    SourceWorld world;
    world.process(90, "launcher", "/usr/libexec/launcher");
    world.process(100, "Foo", kFooMain);
    world.listApplications({application(100, "com.example.foo", kFoo, kFooMain, "Foo")});
    // Neither the parent nor the group of 101 leads to 100; in this data the helper is tied to Foo
    // by its path inside Foo.app.
    world.playing(101, "Foo Helper", kFooHelper, 90, 90);   // Started by a launcher, in its group.
    world.world.advance(1s);
    // An assertion, since sourceNamed would return null without this source and the next lines
    // dereference it.
    ASSERT_EQ(world.names(), std::vector<std::string> {"Foo"});
    auto source = world.sourceNamed("Foo");
    EXPECT_EQ(source->appRef()->bundleID(), "com.example.foo");
    auto references = source->hdxReferences();
    EXPECT_NE(std::find_if(references.begin(), references.end(), [](const HDXProcessReference& r) { return r.processID() && r.processID()->intValue() == 101; }),
        references.end())
        << "the helper's process is the source's";
    EXPECT_TRUE(SourceWorld::hasLine("parent mapping Foo Helper(101) -> Foo(100)"));

    // Only the helper ends. Host 100 keeps its row and its place in the workspace's list, which
    // shows that a running host alone does not keep a source alive.
    world.stop(101);
    world.world.advance(1s);
    EXPECT_TRUE(world.names().empty()) << "a source whose last process ended goes";
}

TEST(TNAudioSourceScenario, AHelperWaitsForItsHostAndIsMappedAgainJustAfterFiveSeconds)
{
    SourceWorld world;
    world.process(100, "Foo", kFooMain);   // Running, not yet listed.
    // Taken before the helper plays, so that the upper bound below covers the first pass too,
    // while waitBegan starts at the logged line.
    const auto start = MonotonicClock::now();
    world.playing(101, "Foo Helper", kFooHelper, 100, 100);
    ASSERT_TRUE(world.world.advanceUntil([] { return SourceWorld::hasLine("Foo Helper(101) waiting for host app Foo(100) to be running"); }, 1s));
    const auto waitBegan = MonotonicClock::now();
    EXPECT_TRUE(world.names().empty()) << "held back while it waits";
    // The 10 s limit only keeps a failing run from going on; the two checks that follow set the
    // real bounds.
    ASSERT_TRUE(world.world.advanceUntil([] { return SourceWorld::hasLine("Foo Helper(101) stopped waiting for host app Foo(100)"); }, 10s));
    EXPECT_GE(MonotonicClock::now() - waitBegan, 5100ms) << "the full update 5.1 s after the wait began";
    // Leaves 600 ms beyond the 5.1 s for the pass that starts the wait and the one that ends it.
    EXPECT_LE(MonotonicClock::now() - start, 5700ms);
    // Then the helper is its own owner: an executable in a bundle without an identifier, which is no source.
    EXPECT_TRUE(SourceWorld::hasLine("skipping bundled process without bundleID pid=101"));
    EXPECT_TRUE(world.names().empty());
}

TEST(TNAudioSourceScenario, AListedHostTakesAWaitingHelperAtOnce)
{
    SourceWorld world;
    world.process(100, "Foo", kFooMain);
    world.playing(101, "Foo Helper", kFooHelper, 100, 100);
    world.world.advance(1s);
    EXPECT_TRUE(world.names().empty());
    // The list arrives 1 s into the wait and the call advances 1 s more. The source is thus there
    // after about 2 s, long before the 5.1 s update could have produced it.
    world.listApplications({application(100, "com.example.foo", kFoo, kFooMain, "Foo")});
    EXPECT_EQ(world.names(), std::vector<std::string> {"Foo"});
}

// Five processes play and one becomes a source. The others are the test's own pid, two system
// executables, and a program inside a .app for which nobody supplied an identifier.
TEST(TNAudioSourceScenario, TheFactoryRefusesWhatMayNotBeASource)
{
    SourceWorld world;
    world.playing(platform::system::ProcessInfoTable::kScriptedOwnPID, "self", "/proc/self/exe");
    world.playing(201, "screencaptureui", "/usr/libexec/screencaptureui");
    world.playing(204, "coreaudiod", "/usr/sbin/coreaudiod");
    world.playing(202, "Bundled", "/Apps/Bundled.app/Contents/MacOS/Bundled");
    world.playing(203, "tool", "/usr/bin/tool");
    world.world.advance(1s);
    EXPECT_EQ(world.names(), std::vector<std::string> {"tool"});
    EXPECT_TRUE(SourceWorld::hasLine("TNAudioProcessManager: skipping bundled process without bundleID pid=202 path=/Apps/Bundled.app/Contents/MacOS/Bundled"));
    EXPECT_TRUE(SourceWorld::hasLine("TNAudioProcessManager: skipped pid=202 HDX snapshot=unlisted NSWorkspace=unlisted"));
    // The identity is the pid and the start time joined by "@": 203 and the row's default of 1000
    // seconds.
    EXPECT_TRUE(SourceWorld::hasLine("TNAudioProcess: init name=tool pid=203@1000.000000"));
}

TEST(TNAudioSourceScenario, AProcessTheDeviceLibrarysPolicyIgnoresIsNoSource)
{
    SourceWorld world;
    // Policies found by bundle identifier and by name, and one whose "ignore" is false.
    world.playing(210, "remote", "/usr/libexec/remote", 1, std::nullopt, "com.apple.mediaremoted");
    // This process has no identifier anywhere, so its policy can only be found by name. The one
    // above is the opposite case: its name and path say just "remote", and the identifier comes
    // from the audio object.
    world.playing(211, "cloudphotod", "/usr/libexec/cloudphotod");
    world.playing(212, "player", "/usr/bin/player", 1, std::nullopt, "com.barebones.bbedit");
    world.world.advance(1s);
    // The player is checked as well. Had no policy been found for it, its becoming a source would
    // prove nothing about a policy whose "ignore" is false.
    for (int32_t pid : {210, 211, 212}) {
        SCOPED_TRACE(pid);
        auto process = world.processes->processWithPID(pid);
        ASSERT_TRUE(process);
        ASSERT_TRUE(process->policy()) << "every one has a policy of the library";
    }
    EXPECT_EQ(world.names(), std::vector<std::string> {"player"});
    // The log is searched besides the set, which also rules out a source that was made and then
    // dropped before the names were read.
    EXPECT_FALSE(SourceWorld::hasLine("init name=remote"));
    EXPECT_FALSE(SourceWorld::hasLine("init name=cloudphotod"));
}

// All three processes run the same wine64 executable. Only the argument area of 301 shows that it
// stands for a Windows program.
TEST(TNAudioSourceScenario, AWindowsProgramIsKeptApartFromItsLayer)
{
    sourcestesting::TemporaryTree tree;
    // The link plays the part of drive C in the prefix: "c:" under dosdevices leads to the drive_c
    // folder.
    tree.link("prefix/dosdevices/c:", tree.folder("drive_c"));
    SourceWorld world;
    const std::string wine = "/Apps/Wine.app/Contents/Resources/wine/bin/wine64";
    world.process(300, "wine64", wine);
    world.listApplications({application(300, "org.winehq.wine", "/Apps/Wine.app", wine, "Wine")});
    // Added with process() and audio() separately, because playing() takes no argument area and
    // the area must be in the row before the audio object appears.
    world.process(301, "GAME.EXE", wine, 300, 300, 1000,
        platform::system::ProcessInfo::makeArgumentArea(wine, {"wine", "C:\\Games\\GAME.EXE"}, {"WINEPREFIX=" + tree.path("prefix")}));
    world.audio(301);
    world.playing(302, "wineserver", wine, 300, 300);
    world.world.advance(1s);
    // The source's name drops the extension, while processName below still gives "GAME.EXE".
    EXPECT_EQ(world.names(), (std::vector<std::string> {"GAME", "Wine"}));
    auto game = world.sourceNamed("GAME");
    auto layer = world.sourceNamed("Wine");
    ASSERT_TRUE(game && layer);
    EXPECT_FALSE(game->appRef()->bundleID()) << "a Windows program has no bundle identifier";
    EXPECT_EQ(processName(*game->appRef()), "GAME.EXE");
    // "C:\Games\GAME.EXE" becomes the prefix's "c:" link followed by "/Games/GAME.EXE". The link
    // is kept in the path instead of being replaced by its target, and the file need not exist:
    // only the drive folder was created.
    EXPECT_EQ(game->appRef()->path(), tree.path("prefix/dosdevices/c:") + "/Games/GAME.EXE");
    auto pids = [](const TNAudioProcessPtr& source) {
        std::vector<int32_t> list;
        // References without a pid are left out, but one whose number cannot be read is listed as
        // 0, so it would fail the comparison instead of disappearing.
        for (const auto& reference : source->hdxReferences())
            if (auto pid = reference.processID())
                list.push_back(pid->intValue().value_or(0));
        return list;
    };
    EXPECT_EQ(pids(game), std::vector<int32_t> {301});
    // Process 300 has no audio object and so is absent even from the layer's own source;
    // wineserver is the one that plays.
    EXPECT_EQ(pids(layer), std::vector<int32_t> {302}) << "the layer keeps its own processes only";
}

// The helpers have parent 1, no group in their rows and a path outside Safari.app, so the process
// tree offers no way from them to 400. They still come out as two sources, one for each process,
// both carrying Safari's identity.
TEST(TNAudioSourceScenario, TwoMembersOfAGroupShareItsPriorityApplication)
{
    SourceWorld world;
    const std::string safari = "/Apps/Safari.app";
    const std::string gpu = "/System/WebKit.GPU.xpc";
    world.process(400, "Safari", safari + "/Contents/MacOS/Safari");
    world.process(401, "GPU", gpu + "/Contents/MacOS/GPU");
    world.process(402, "GPU", gpu + "/Contents/MacOS/GPU");
    // The applications are listed before the helpers play: a source made before
    // the list arrives would be charged to the helper itself.
    world.listApplications({
        application(400, "com.apple.Safari", safari, safari + "/Contents/MacOS/Safari", "Safari"),
        application(401, "com.apple.WebKit.GPU", gpu, gpu + "/Contents/MacOS/GPU", "GPU"),
        application(402, "com.apple.WebKit.GPU", gpu, gpu + "/Contents/MacOS/GPU", "GPU"),
    });
    world.audio(401, "com.apple.WebKit.GPU");
    world.audio(402, "com.apple.WebKit.GPU");
    world.world.advance(1s);
    auto sources = world.sources();
    ASSERT_EQ(sources.size(), 2u);
    for (const auto& source : sources) {
        EXPECT_EQ(source->appRef()->bundleID(), "com.apple.Safari");
        EXPECT_EQ(source->appRef()->customName(), "com.apple.Safari");
    }
}

TEST(TNAudioSourceScenario, AnUnchangedSetOfProcessesBuildsNothingNew)
{
    SourceWorld world;
    world.playing(500, "tool", "/usr/bin/tool");
    world.world.advance(1s);
    // Holding the set keeps the source alive, so a newly built one could not turn up at the same
    // address and pass for it in the comparisons below.
    auto before = world.sources();
    ASSERT_EQ(before.size(), 1u);
    // The first update is an ordinary one and the second, with true, a full rebuild. Both have to
    // give back the very same object.
    world.manager->scheduleUpdate(false, 0);
    world.world.advance(1s);
    EXPECT_EQ(world.sources(), before);
    world.manager->scheduleUpdate(true, 0);
    world.world.advance(1s);
    EXPECT_EQ(world.sources(), before) << "a full rebuild keeps the source of an identity";
}

// The workspace may list a player by its executable before the audio system has told its application identifier:
// the source made then gives way to the identifier's once the snapshot has it, and nothing is left of it.
TEST(TNAudioSourceScenario, AProcessListedBeforeItsIdentifierGetsTheIdentifiersSourceOnceItIsKnown)
{
    SourceWorld world;
    const std::string player = "/opt/example/bin/player";
    world.process(400, "player", player);
    world.listApplications({application(400, "", "", player, "player")});
    world.audio(400, "org.example.late");
    world.world.advance(1s);
    ASSERT_EQ(world.sources().size(), 1u);
    // The pointer is held here so that the source can still be examined after the manager has
    // replaced it.
    const TNAudioProcessPtr unidentified = *world.sources().begin();
    ASSERT_FALSE(unidentified->appRef()->bundleID());
    // Needed for the later checks: that the old source is inactive means something only if it was
    // active before.
    ASSERT_TRUE(unidentified->isActive());

    const std::vector<RunningApplication> identified {application(400, "org.example.late", "", player, "Late Player")};
    // Pid, start time and executable stay the same and only the identifier is new, so the
    // replacement comes from the identity becoming known and not from another process.
    world.listApplications(identified);
    ASSERT_EQ(world.sources().size(), 1u) << "one source for the process";
    const TNAudioProcessPtr source = *world.sources().begin();
    EXPECT_NE(source.get(), unidentified.get());
    EXPECT_EQ(source->appRef()->bundleID(), "org.example.late");
    EXPECT_TRUE(source->isRunning());
    EXPECT_TRUE(source->isActive()) << "the process's activity is the new source's";
    EXPECT_FALSE(unidentified->isRunningOrRecentlyActive()) << "not kept as a process that ended would be";
    EXPECT_FALSE(unidentified->isActive());
    EXPECT_TRUE(unidentified->activeDevices().empty());
    auto process = world.processes->processWithPID(400);
    ASSERT_TRUE(process);
    // Looks from the process to its sources, the opposite direction to sources(): the old source
    // must be gone from this lookup too.
    EXPECT_EQ(world.manager->process(process), TNAudioProcessSet {source}) << "the process is the new source's alone";
    EXPECT_TRUE(SourceWorld::hasLine("-replaced pid=400@1000.000000"));

    // Made with its identifier, the source stays through later builds, and after the grace of an ended one.
    world.listApplications({application(400, "org.example.late", "", player, "Late Player"), application(401, "", "", "/usr/bin/tool", "tool")});
    // The application 401 listed above has neither a row nor an audio object. It changes the list
    // without adding a source, so the rebuild runs on changed input.
    world.manager->scheduleUpdate(true, 0);
    world.world.advance(61s);
    EXPECT_EQ(world.sources(), TNAudioProcessSet {source});
    EXPECT_FALSE(unidentified->isRunningOrRecentlyActive());
}

namespace {

// A copy of /bin/sleep at `path` (the kernel then reports that path as the
// executable), run with its own process group; killed and reaped when it goes.
class BundledChild {
public:
    explicit BundledChild(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        // A copy is used because the path is what matters: the owner lookups see the bundle in the
        // executable path the kernel reports.
        std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing);
        std::string program = path.string();
        // posix_spawn takes mutable strings, hence the local copy of the path. The argument 30
        // makes the child sleep for 30 seconds, longer than the scenario needs it.
        char* argv[] = {program.data(), const_cast<char*>("30"), nullptr};
        char* envp[] = {nullptr};
        EXPECT_EQ(posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp), 0);
        // Until the kernel shows the new program, bounded on real time.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Right after the spawn the child may still show the test's own executable. The shared
        // ProcessInfo has to be the kernel's by now; with a scripted table the path would never
        // match and the loop would run to its deadline.
        while (platform::system::ProcessInfo::shared()->executablePath(m_pid) != program && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    ~BundledChild()
    {
        kill(m_pid, SIGKILL);
        // Reaped after the kill, since an ended child keeps its entry in the process table until
        // its parent waits for it.
        waitpid(m_pid, nullptr, 0);
    }
    int32_t pid() const { return m_pid; }

private:
    pid_t m_pid = 0;
};

} // namespace

TEST(TNAudioSourceScenario, RealProcessesAreChargedThroughTheProcFileSystem)
{
    sourcestesting::TemporaryTree tree;
    SourceWorld world;
    // After SourceWorld, whose set-up works with the scripted table, and before the children,
    // whose constructor polls the kernel through this object.
    platform::system::ProcessInfo::setShared(nullptr);   // The kernel's own answers from here on.
    std::string foo = tree.path("Foo.app");
    BundledChild host(foo + "/Contents/MacOS/Foo");
    // Both children are started by the test process, so the helper's parent is not the host; its
    // path inside Foo.app is the link. Declared after the world, they are ended before it is torn
    // down.
    BundledChild helper(foo + "/Contents/Frameworks/Foo Helper.app/Contents/MacOS/Foo Helper");
    world.listApplications({application(host.pid(), "com.example.foo", foo, foo + "/Contents/MacOS/Foo", "Foo")});
    world.audio(helper.pid());
    world.world.advance(1s);
    ASSERT_EQ(world.names(), std::vector<std::string> {"Foo"});
    // Asks the owner lookup directly as well, because the source's name alone would not show which
    // pid the helper was charged to.
    auto identity = world.owners->owningApplication(*world.manager, helper.pid());
    EXPECT_EQ(identity.pid, host.pid());
    EXPECT_FALSE(identity.isGone());
}

TEST(TNAudioSourceScenario, AWindowsProgramShowsTheIconOfItsExecutable)
{
    sourcestesting::TemporaryTree tree;
    pefixture::Options options;
    options.groups = {{1, {{32, 32, 1}}}};
    options.images = {{1, pefixture::bitmapImage(40, 9)}};
    std::vector<uint8_t> pe = pefixture::build(options);
    tree.file("drive_c/Games/X.EXE", pe);
    tree.link("prefix/dosdevices/c:", tree.path("drive_c"));
    // The expected path goes through the prefix's link, not through drive_c, although both lead to
    // the same file.
    const std::string resolved = tree.path("prefix/dosdevices/c:") + "/Games/X.EXE";

    SourceWorld world;
    const std::string wine = "/Apps/Wine.app/Contents/Resources/wine/bin/wine64";
    world.process(300, "wine64", wine);
    world.listApplications({application(300, "org.winehq.wine", "/Apps/Wine.app", wine, "Wine")});
    // HOME stands before WINEPREFIX in the environment, so the prefix has to be found past an
    // unrelated variable.
    world.process(301, "X.EXE", wine, 300, 300, 1000,
        platform::system::ProcessInfo::makeArgumentArea(wine, {"wine", "C:\\Games\\X.EXE"}, {"HOME=/x", "WINEPREFIX=" + tree.path("prefix")}));
    world.audio(301);
    world.world.advance(1s);
    auto game = world.sourceNamed("X");
    ASSERT_TRUE(game);
    EXPECT_EQ(cachedWindowsIconPath(*game->appRef()), resolved) << "kept by the factory";
    auto icon = tnDisplayIcon(game->appRef(), 32);
    ASSERT_TRUE(icon && icon->data);
    // The bytes are the whole icon taken from the executable; asking for size 32 does not
    // re-encode them.
    EXPECT_EQ(*icon->data, *TNWindowsExecutableIcon::icoData(pe));

    // A reference of the same program that never had the path finds it through the source's process.
    auto same = MWApplicationReference::initWithFileRef(nullptr, std::nullopt, std::string("X.EXE"));
    // Another size is asked for here, yet the bytes must equal those of the 32 request.
    auto found = windowsExecutableIcon(same, 16);
    ASSERT_TRUE(found && found->data);
    EXPECT_EQ(*found->data, *icon->data);
    // The lookup also stores the path it found on the reference, which had none before.
    EXPECT_EQ(cachedWindowsIconPath(*same), resolved);
}
