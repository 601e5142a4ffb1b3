// TNAudioHostAppMappingTests: host paths of helpers, and who owns a process in each kind of process tree.
#include "TNAudioHostAppMapping.h"

#include <gtest/gtest.h>

#include "MWDebugCenter.h"
#include "TNAudioDebugLog.h"
#include "OwnerTestWorld.h"
#include "platform/Dispatch/testing/World.h"

using namespace sourcestesting;

TEST(TNAudioHelperHostAppPath, FindsTheOutermostApplicationOfAHelper)
{
    struct Row {
        const char* path;
        std::optional<std::string> host;
    };
    const Row rows[] = {
        {"/Applications/Foo.app/Contents/MacOS/Foo", std::nullopt},
        {"/Applications/Foo.app/Contents/Frameworks/Foo Helper.app/Contents/MacOS/Foo Helper", "/Applications/Foo.app"},
        {"/Applications/Foo.app/Contents/XPCServices/Bar.xpc/Contents/MacOS/Bar", "/Applications/Foo.app"},
        {"/Applications/Foo.app/Contents/PlugIns/Baz.appex/Contents/MacOS/Baz", "/Applications/Foo.app"},
        {"/Applications/FOO.APP/Contents/PlugIns/Baz.APPEX/Contents/MacOS/Baz", "/Applications/FOO.APP"},
        {"/Applications/./Foo.app/Contents/../Contents/XPCServices/Bar.xpc/Bar", "/Applications/Foo.app"},
        {"/Applications/Foo.app/Contents/Applications/Bar.app/Contents/MacOS/Bar", std::nullopt},
        {"/Applications/Foo.app/Resources/Bar.app/Contents/MacOS/Bar", std::nullopt},
        {"/Applications/Foo.app/contents/XPCServices/Bar.xpc/Bar", std::nullopt},
        {"/Applications/Foo.app", std::nullopt},
        {"/usr/bin/helper", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(TNAudioHelperHostAppPath(row.path), row.host);
    }
}

TEST(TNAudioHostAppMapping, ChargesEachKindOfProcessToItsOwner)
{
    const std::string foo = "/Apps/Foo.app";
    const std::string fooHelper = foo + "/Contents/Frameworks/Foo Helper.app/Contents/MacOS/Foo Helper";
    const std::string wine = "/Apps/Wine.app/Contents/Resources/wine/bin/wine64";
    OwnerTestWorld world(
        {
            {100, "Foo", foo + "/Contents/MacOS/Foo"},
            {90, "launcher", "/usr/libexec/launcher"},
            {101, "Foo Helper", fooHelper, 90, 90},                   // Started by a launcher, in its group.
            {102, "Bar", "/usr/bin/bar", 1, std::nullopt, 100},       // Foo is its guardian.
            {103, "worker", "/usr/bin/worker", 1, 100},               // In Foo's process group.
            {104, "child", "/usr/bin/child", 105},                    // Its parent's parent is Foo.
            {105, "shell", "/bin/sh", 100},
            {200, "steam_osx", "/Apps/Steam.app/Contents/MacOS/steam_osx"},
            {201, "game", "/Steam/steamapps/common/Game/game", 200, 200},
            {202, "Steam Helper", "/Apps/Steam.app/Contents/Frameworks/Steam Helper.app/Contents/MacOS/Steam Helper", 200, 200},
            {300, "wine64", wine},
            {301, "GAME.EXE", wine, 300, 300},                        // Run by the layer, in its group.
            {302, "TOOL.EXE", wine, 100, 100},                        // Started by Foo, in its group.
            {400, "lonely", "/usr/bin/lonely", 1},
        },
        {
            snapshot(100, "com.example.foo", foo, foo + "/Contents/MacOS/Foo"),
            snapshot(200, "com.valvesoftware.steam", "/Apps/Steam.app", "/Apps/Steam.app/Contents/MacOS/steam_osx"),
            snapshot(202, "com.valvesoftware.steam.helper", std::nullopt, "/Apps/Steam.app/Contents/Frameworks/x"),
            snapshot(300, "org.winehq.wine", "/Apps/Wine.app", wine),
        });
    struct Row {
        const char* name;
        int32_t pid;
        int32_t owner;
    };
    const Row rows[] = {
        {"a helper by its host application's bundle", 101, 100},
        {"a process by its guardian", 102, 100},
        {"a process by its group leader", 103, 100},
        {"a process by the first running application among its parents", 104, 100},
        {"a running application owns itself", 100, 100},
        {"a game started by its store owns itself", 201, 201},
        {"the store's helper keeps its group leader", 202, 200},
        {"a Windows program run by its layer owns itself", 301, 301},
        {"a Windows program started by an application belongs to it", 302, 100},
        {"a process without any owner owns itself", 400, 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto owner = world.owner(row.pid);
        EXPECT_EQ(owner, (TNAudioHostAppMapping::Owner {world.identity(row.owner), false}));
        EXPECT_EQ(world.parents.at(world.identity(row.pid)), world.identity(row.owner)) << "the decision is kept";
    }
    EXPECT_EQ(world.owner(999), (TNAudioHostAppMapping::Owner {{999, 0, 0}, false})) << "a process that is gone";
    EXPECT_FALSE(world.parents.count({999, 0, 0}));
    EXPECT_EQ(world.waitsBegun, 0);
}

TEST(TNAudioHostAppMapping, AHelperWhoseGuardianIsNoApplicationGoesToTheOutermostThatIs)
{
    OwnerTestWorld world(
        {
            {10, "Host", "/Apps/Host.app/Contents/MacOS/Host"},
            {11, "middle", "/usr/bin/middle", 1, std::nullopt, 10},
            {12, "helper", "/usr/bin/helper", 1, std::nullopt, 11},
        },
        {snapshot(10, "com.example.host", "/Apps/Host.app", "/Apps/Host.app/Contents/MacOS/Host")});
    EXPECT_EQ(world.owner(12).identity, world.identity(10));
}

TEST(TNAudioHostAppMapping, AnOwnerBelowTwoIsReplacedWithItsOwnStartTime)
{
    // Pid 1 is a listed application and leads the helper's group: the owner
    // falls back to the helper, which must keep the helper's own start time,
    // or the kept decision would never be alive again.
    OwnerTestWorld world({{1, "init", "/sbin/init", 0, std::nullopt, std::nullopt, 10}, {50, "daemon", "/usr/bin/daemon", 1, 1, std::nullopt, 2000}},
        {snapshot(1, "org.example.init", std::nullopt, "/sbin/init")});
    auto owner = world.owner(50);
    EXPECT_EQ(owner.identity, world.identity(50, 2000));
    TNAudioHostAppMapping::pruneParentPIDMap(world.parents);
    EXPECT_EQ(world.parents.size(), 1u) << "the kept decision stays alive";
}

TEST(TNAudioHostAppMapping, ForgetsDecisionsOfEndedOrReusedProcesses)
{
    OwnerTestWorld world({{10, "Host", "/Apps/Host.app/Contents/MacOS/Host"}, {11, "worker", "/usr/bin/worker", 10, 10}},
        {snapshot(10, "com.example.host", "/Apps/Host.app", "/Apps/Host.app/Contents/MacOS/Host")});
    world.owner(11);
    world.owner(10);
    ASSERT_EQ(world.parents.size(), 2u);
    world.add({11, "worker", "/usr/bin/worker", 10, 10, std::nullopt, 5000});   // The pid is reused.
    TNAudioHostAppMapping::pruneParentPIDMap(world.parents);
    EXPECT_EQ(world.parents.size(), 1u);
    world.remove(10);
    TNAudioHostAppMapping::pruneParentPIDMap(world.parents);
    EXPECT_TRUE(world.parents.empty());
}

TEST(TNAudioHostAppMapping, AHelperWaitsForItsHostApplicationAtMostFiveSeconds)
{
    platform::testing::World clock;
    auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed(TNAudioDebuggerName);
    debugger->clearLines();
    const std::string foo = "/Apps/Foo.app";
    OwnerTestWorld world(
        {
            {100, "Foo", foo + "/Contents/MacOS/Foo"},   // Started, not yet listed.
            {101, "Foo Helper", foo + "/Contents/Frameworks/Foo Helper.app/Contents/MacOS/Foo Helper", 100, 100},
        },
        {});
    auto waiting = TNAudioHostAppMapping::Owner {world.identity(101), true};
    EXPECT_EQ(world.owner(101), waiting);
    EXPECT_EQ(world.waitsBegun, 1);
    clock.advance(std::chrono::milliseconds(4999));
    EXPECT_EQ(world.owner(101), waiting);
    EXPECT_EQ(world.waitsBegun, 1) << "one recheck per wait";
    EXPECT_TRUE(world.parents.empty()) << "nothing is decided while waiting";
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(world.owner(101), (TNAudioHostAppMapping::Owner {world.identity(101), false}));
    EXPECT_EQ(world.parents.at(world.identity(101)), world.identity(101));
    auto lines = debugger->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TNAudioProcessManager: Foo Helper(101) waiting for host app Foo(100) to be running"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "TNAudioProcessManager: Foo Helper(101) stopped waiting for host app Foo(100)"),
        lines.end());
}

TEST(TNAudioHostAppMapping, AListedHostEndsTheWaitAtOnce)
{
    platform::testing::World clock;
    const std::string foo = "/Apps/Foo.app";
    OwnerTestWorld world(
        {
            {100, "Foo", foo + "/Contents/MacOS/Foo"},
            {101, "Foo Helper", foo + "/Contents/Frameworks/Foo Helper.app/Contents/MacOS/Foo Helper", 100, 100},
        },
        {});
    EXPECT_TRUE(world.owner(101).waitingForHostApp);
    world.store.store({snapshot(100, "com.example.foo", foo, foo + "/Contents/MacOS/Foo")});
    EXPECT_EQ(world.owner(101), (TNAudioHostAppMapping::Owner {world.identity(100), false}));
    EXPECT_TRUE(world.mapping.hostAppWaits().starts.empty());
}
