// TNAudioRunningApplicationStoreTests: snapshots of the running applications, their identities, bundles and process references.
#include "TNAudioRunningApplicationStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "HDXProcessReferenceWith.h"
#include "OwnerTestWorld.h"
#include "ProcessIdentity+Kernel.h"
#include "TemporaryTree.h"

using platform::foundation::URL;
using platform::system::RunningApplication;
using namespace sourcestesting;

namespace {

RunningApplication app(int32_t pid, std::string bundleID, std::optional<std::string> executable, std::string name = "App",
    std::optional<std::string> bundle = std::nullopt)
{
    RunningApplication application;
    application.pid = pid;
    application.bundleIdentifier = std::move(bundleID);
    if (executable)
        application.executableURL = URL::fileURL(*executable);
    if (bundle)
        application.bundleURL = URL::fileURL(*bundle);
    application.localizedName = std::move(name);
    return application;
}

std::vector<uint8_t> infoPlist(const std::string& identifier)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
        + identifier + "</string></dict></plist>\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(TNAudioRunningApplicationStore, SnapshotsTheListedApplications)
{
    TemporaryTree tree;
    std::string service = tree.path("Foo.app/Contents/XPCServices/Render.xpc");
    tree.file("Foo.app/Contents/XPCServices/Render.xpc/Contents/Info.plist", infoPlist("com.example.render"));
    tree.file("Other.app/Contents/Info.plist", infoPlist("com.example.other"));
    OwnerTestWorld world({{20, "Render", service + "/Contents/MacOS/Render"}, {21, "Other", tree.path("Other.app/Contents/MacOS/Other")}}, {});

    auto snapshots = world.store.makeSnapshots({
        app(10, "com.example.player", "/Apps/Player.app/Contents/MacOS/Player", "  Player ", "/Apps/Player.app"),
        app(11, "com.example.blank", "/Apps/Blank.app/Contents/MacOS/Blank", " \t\n\x01"),
        app(12, "com.example.noexe", std::nullopt),
        app(platform::system::ProcessInfoTable::kScriptedOwnPID, "com.example.self", "/proc/self/exe"),
        app(13, "com.apple.WebKit.WebContent", "/x/WebContent"),
        app(20, "", service + "/Contents/MacOS/Render", "Render"),
        app(21, "", tree.path("Other.app/Contents/MacOS/Other"), "Other"),
    });
    std::vector<RunningApplicationSnapshot> expected = {
        {10, "com.example.player", "  Player ", "/Apps/Player.app", "/Apps/Player.app/Contents/MacOS/Player", false},
        {11, "com.example.blank", std::nullopt, std::nullopt, "/Apps/Blank.app/Contents/MacOS/Blank", false},
        {20, "com.example.render", "Render", service, service + "/Contents/MacOS/Render", true},
        {21, std::nullopt, "Other", std::nullopt, tree.path("Other.app/Contents/MacOS/Other"), false},
    };
    EXPECT_EQ(snapshots, expected);
}

TEST(TNAudioRunningApplicationStore, ReadsTheBundleOfAnIdentifierlessApplicationOncePerIdentity)
{
    TemporaryTree tree;
    std::string service = tree.path("Render.xpc");
    std::string executable = service + "/Contents/MacOS/Render";
    tree.file("Render.xpc/Contents/Info.plist", infoPlist("com.example.first"));
    OwnerTestWorld world({{20, "Render", executable}}, {});
    auto list = std::vector {app(20, "", executable, "Render")};
    ASSERT_EQ(world.store.makeSnapshots(list).at(0).bundleID, "com.example.first");
    tree.file("Render.xpc/Contents/Info.plist", infoPlist("com.example.second"));
    EXPECT_EQ(world.store.makeSnapshots(list).at(0).bundleID, "com.example.first") << "the same process";
    world.add({20, "Render", executable, 1, std::nullopt, std::nullopt, 7000});
    EXPECT_EQ(world.store.makeSnapshots(list).at(0).bundleID, "com.example.second") << "a new process with the pid";
}

TEST(TNAudioRunningApplicationStore, StoresByPIDByIdentifierAndByIdentity)
{
    OwnerTestWorld world({{10, "A", "/a"}, {11, "B", "/b"}, {12, "C", "/c"}}, {});
    RunningApplicationSnapshot first = snapshot(10, "com.example.same", "/A.app", "/a");
    RunningApplicationSnapshot second = snapshot(11, "com.example.same", "/B.app", "/b");
    RunningApplicationSnapshot fromExecutable = snapshot(12, "com.example.same", "/C.xpc", "/c");
    fromExecutable.bundlePathFromExecutable = true;
    RunningApplicationSnapshot gone = snapshot(13, "com.example.gone", std::nullopt, "/d");

    world.store.store({first, second, gone});
    EXPECT_EQ(world.store.snapshotByBundleID().at("com.example.same"), first) << "the first of an identifier stays";
    world.store.store({first, fromExecutable, second});
    EXPECT_EQ(world.store.snapshotByBundleID().at("com.example.same"), fromExecutable) << "unless a later one was found from its executable";

    world.store.store({first, gone});
    EXPECT_TRUE(world.store.identityByPID().empty()) << "identities are read when first needed";
    world.store.updateIdentities();
    EXPECT_EQ(world.store.identityByPID().size(), 1u) << "an ended process has no identity";
    ASSERT_TRUE(world.store.snapshot(world.identity(10)));
    EXPECT_EQ(*world.store.snapshot(world.identity(10)), first);
    EXPECT_EQ(world.store.bundlePathsByPID(), (std::map<int32_t, std::optional<std::string>> {{10, "/A.app"}}));
}

TEST(TNAudioRunningApplicationStore, AReusedPIDIsANewIdentity)
{
    OwnerTestWorld world({{10, "A", "/a"}}, {});
    auto before = processIdentity(10);
    ASSERT_TRUE(before);
    EXPECT_TRUE(isAlive(*before));
    world.add({10, "A", "/a", 1, std::nullopt, std::nullopt, 9000});
    auto after = processIdentity(10);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
    EXPECT_FALSE(isAlive(*before));
    world.remove(10);
    EXPECT_FALSE(processIdentity(10));
}

TEST(TNAudioRunningApplicationStore, GivesEachApplicationItsProcessReference)
{
    OwnerTestWorld world({{30, "kernelname", "/usr/bin/tool"}}, {});
    auto pidOnly = [](int32_t pid) {
        platform::foundation::Dictionary attributes;
        attributes.set(std::string(HDXProcessPIDKey), pid);
        attributes.set(std::string(HDXProcessHierarchalKey), false);
        return HDXProcessReference::initWithAttributes(std::move(attributes));
    };
    struct Row {
        const char* name;
        RunningApplicationSnapshot snapshot;
        HDXProcessReference expected;
    };
    const Row rows[] = {
        {"an application by identifier and name, with its helpers", snapshot(1, "com.example.app", "/A.app", "/A.app/Contents/MacOS/A", "A"),
            HDXProcessReferenceWith("com.example.app", "A", true)},
        {"the Steam client alone", snapshot(1, "com.valvesoftware.steam", "/S.app", "/S.app/Contents/MacOS/s", "Steam"),
            HDXProcessReferenceWith("com.valvesoftware.steam", "Steam", false)},
        {"Steam's streaming client alone", snapshot(1, "com.valvesoftware.steam.streamingclient", std::nullopt, "/x", "S"),
            HDXProcessReferenceWith("com.valvesoftware.steam.streamingclient", "S", false)},
        {"Steam's helper alone", snapshot(1, "com.valvesoftware.steam.helper", std::nullopt, "/x", "H"),
            HDXProcessReferenceWith("com.valvesoftware.steam.helper", "H", false)},
        {"anything named Steam Helper alone", snapshot(1, "com.example.other", std::nullopt, "/x", "Steam Helper"),
            HDXProcessReferenceWith("com.example.other", "Steam Helper", false)},
        {"a Windows program by its name alone", snapshot(1, "com.example.app", std::nullopt, "/x/Game.exe", "Game.exe"),
            HDXProcessReferenceWith(std::nullopt, "Game.exe", false)},
        {"a bundled executable without identifier, with its helpers", snapshot(1, std::nullopt, std::nullopt, "/B.xpc/Contents/MacOS/B", "B"),
            HDXProcessReferenceWith(std::nullopt, "B", true)},
        {"a bare executable by its pid alone", snapshot(30, std::nullopt, std::nullopt, "/usr/bin/tool", "tool"), pidOnly(30)},
        {"the kernel's name without a localized one", snapshot(30, "com.example.tool", std::nullopt, "/usr/bin/tool"),
            HDXProcessReferenceWith("com.example.tool", "kernelname", true)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TNAudioRunningApplicationStore::processReference(row.snapshot), row.expected);
    }
}
