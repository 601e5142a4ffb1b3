// TNAudioSourceFactoryTests: what becomes a source, under which application reference and name.
#include "TNAudioSourceFactory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "CPKAudioSourceMenu.h"
#include "HDXProcessReferenceWith.h"
#include "MWApplicationReference+WindowsIcon.h"
#include "OwnerTestWorld.h"
#include "TNAudioPolicy.h"
#include "TemporaryTree.h"

using namespace sourcestesting;

namespace {

class FactoryWorld : public OwnerTestWorld {
public:
    using OwnerTestWorld::OwnerTestWorld;

    TNAudioProcessPtr source(int32_t pid, std::vector<HDXProcessReference> references = {})
    {
        return factory.source(identity(pid), references, parents, {}, sources, sourcesByIdentity, replaced, *processes);
    }

    TNAudioSourceFactory factory {store, mapping};
    std::shared_ptr<HDXProcessManager> processes = HDXProcessManager::create(nullptr);
    TNAudioSourceFactory::SourceMap sources;
    TNAudioSourceFactory::SourcesByIdentity sourcesByIdentity;
    TNAudioProcessSet replaced;
};

} // namespace

TEST(TNAudioSourceFactory, NamesEachKindOfSource)
{
    TemporaryTree tree;
    tree.folder("drive_c/Tools");
    tree.link("prefix/dosdevices/c:", tree.path("drive_c"));
    const std::string wine = "/Apps/Wine.app/Contents/Resources/wine/bin/wine64";
    auto wineArea = [&](const std::string& program) {
        return platform::system::ProcessInfo::makeArgumentArea(wine, {"wine", program}, {"WINEPREFIX=" + tree.path("prefix")});
    };
    TNAudioPolicy::addAppGroup("special:SpokenContent", {"com.example.spoken-helper"});
    FactoryWorld world(
        {
            {10, "game", "/Games/game"},
            {11, "wine64", wine, 1, std::nullopt, std::nullopt, 1000, wineArea("C:\\Tools\\Tool.exe")},
            {12, "wine64", wine},
            {13, "tool", "/usr/bin/tool"},
            {14, "speaker", "/usr/libexec/speaker"},
        },
        {
            snapshot(10, "com.example.game", "/Games/Game.app", "/Games/game", "Game"),
            snapshot(11, "org.winehq.wine", "/Apps/Wine.app", wine, "Wine"),
            snapshot(12, "org.winehq.wine", "/Apps/Wine.app", wine, "Wine"),
            snapshot(13, std::nullopt, std::nullopt, "/usr/bin/tool", "Tool"),
            snapshot(14, "com.example.spoken-helper", std::nullopt, "/usr/libexec/speaker", "Speaker"),
        });
    world.store.updateIdentities();
    struct Row {
        const char* name;
        int32_t pid;
        std::vector<HDXProcessReference> references;
        std::optional<std::string> bundleID;
        std::optional<std::string> customName;
        std::optional<std::string> processName;
    };
    std::vector<Row> rows = {
        {"a reference named like a Windows program, in capitals and with no bundle identifier", 10,
            {HDXProcessReferenceWith(std::nullopt, "GAME.EXE", false)}, std::nullopt, "GAME.EXE", "GAME.EXE"},
        {"a program of a layer by its executable's last component", 11, {}, std::nullopt, "Tool.exe", "Tool.exe"},
        {"a program of a layer whose arguments name none by its process name", 12, {}, std::nullopt, "wine64", "wine64"},
        {"an application by its localized name", 13, {}, std::nullopt, "Tool", "tool"},
        {"a group member whose group is a special source by the menu's reference", 14, {},
            CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppSpokenContent)->bundleID(), std::string(CPKSpecialAppSpokenContent),
            "speaker"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto source = world.source(row.pid, row.references);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->appRef()->bundleID(), row.bundleID);
        EXPECT_EQ(source->appRef()->customName(), row.customName);
        EXPECT_EQ(processName(*source->appRef()), row.processName);
    }
    EXPECT_EQ(cachedWindowsIconPath(*world.sources.at(world.identity(11))->appRef()), tree.path("prefix/dosdevices/c:") + "/Tools/Tool.exe");
}

TEST(TNAudioSourceFactory, ASecondCallGivesTheSameSourceWithTheNewReferences)
{
    FactoryWorld world({{13, "tool", "/usr/bin/tool"}}, {snapshot(13, "com.example.tool", std::nullopt, "/usr/bin/tool", "Tool")});
    auto first = HDXProcessReferenceWith("com.example.tool", "one", false);
    auto second = HDXProcessReferenceWith("com.example.tool", "two", false);
    auto source = world.source(13, {first});
    ASSERT_TRUE(source);
    EXPECT_EQ(world.source(13, {second}), source);
    EXPECT_TRUE(source->matchesAllReferences({first, second}));
    EXPECT_EQ(world.sourcesByIdentity.at(world.identity(13)), TNAudioProcessSet {source});
}

// A source made before the snapshot told the process's identifier is made again once it does, the first handed
// back as replaced; one made with what the snapshot said stays, whatever the snapshot says later.
TEST(TNAudioSourceFactory, ASourceMadeBeforeItsIdentifierWasKnownIsMadeAgainOnceOnly)
{
    const std::string player = "/opt/example/bin/player";
    using Snapshots = std::vector<RunningApplicationSnapshot>;
    struct Row {
        const char* what;
        Snapshots before;
        Snapshots after;
        std::optional<std::string> made;   // The bundle identifier of the source made again; nothing: the same source.
    };
    const Row rows[] = {
        {"not yet listed, then with its identifier", {}, {snapshot(30, "org.example.late", std::nullopt, player)}, "org.example.late"},
        {"listed without, then with its identifier", {snapshot(30, std::nullopt, std::nullopt, player, "player")},
            {snapshot(30, "org.example.late", std::nullopt, player)}, "org.example.late"},
        {"listed without an identifier twice", {snapshot(30, std::nullopt, std::nullopt, player, "player")},
            {snapshot(30, std::nullopt, std::nullopt, player, "player")}, std::nullopt},
        {"not yet listed, then listed without", {}, {snapshot(30, std::nullopt, std::nullopt, player, "player")}, std::nullopt},
        {"listed with its identifier, then with another", {snapshot(30, "org.example.first", std::nullopt, player)},
            {snapshot(30, "org.example.second", std::nullopt, player)}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FactoryWorld world({{30, "player", player}}, row.before);
        world.store.updateIdentities();
        const TNAudioProcessPtr first = world.source(30);
        ASSERT_TRUE(first);
        world.store.store(row.after);
        world.store.updateIdentities();
        const TNAudioProcessPtr second = world.source(30);
        ASSERT_TRUE(second);
        EXPECT_EQ(world.source(30), second) << "made again once only";
        EXPECT_EQ(world.sourcesByIdentity.at(world.identity(30)), TNAudioProcessSet {second});
        if (!row.made) {
            EXPECT_EQ(second, first);
            EXPECT_TRUE(world.replaced.empty());
            continue;
        }
        EXPECT_NE(second.get(), first.get());
        EXPECT_EQ(second->appRef()->bundleID(), row.made);
        EXPECT_FALSE(second->usesUnbundledReferences());
        EXPECT_EQ(world.replaced, TNAudioProcessSet {first});
    }
}

TEST(TNAudioSourceFactory, RefusesWhatMayNotBeASourceAndLeavesNoTrace)
{
    const int32_t self = platform::system::ProcessInfoTable::kScriptedOwnPID;
    FactoryWorld world(
        {
            {20, "screencaptureui", "/usr/libexec/screencaptureui"},
            {21, "Bundled", "/Apps/Bundled.app/Contents/MacOS/Bundled"},
            {22, "player", "/usr/bin/player"},
            {self, "self", "/proc/self/exe"},
        },
        {snapshot(22, "com.velmora.Tonara", std::nullopt, "/usr/bin/player", "Player")});
    world.store.updateIdentities();
    for (int32_t pid : {20, 21, 22, self}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(world.source(pid));
    }
    EXPECT_TRUE(world.sources.empty());
    EXPECT_TRUE(world.sourcesByIdentity.empty());
}

TEST(TNAudioSourceFactory, RefusesTheApplicationThatOwnsThisProgram)
{
    const std::string host = "/Apps/Host.app";
    const int32_t self = platform::system::ProcessInfoTable::kScriptedOwnPID;
    struct Row {
        const char* name;
        std::optional<int32_t> guardian;   // Of this program.
        bool made;
    };
    const Row rows[] = {
        {"the application this program works for", 30, false},
        {"the same application when this program is its own", std::nullopt, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FactoryWorld world({{30, "Host", host + "/Contents/MacOS/Host"}, {self, "self", "/usr/bin/self", 1, std::nullopt, row.guardian}},
            {snapshot(30, "com.example.host", host, host + "/Contents/MacOS/Host", "Host")});
        world.store.updateIdentities();
        ASSERT_EQ(world.owner(self).identity.pid, row.guardian.value_or(self));
        EXPECT_EQ(world.source(30) != nullptr, row.made);
        EXPECT_EQ(world.sources.size(), row.made ? 1u : 0u);
    }
}
