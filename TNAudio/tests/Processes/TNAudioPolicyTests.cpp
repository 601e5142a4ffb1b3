// TNAudioPolicyTests: the naming, grouping and dot rules, the special sources by release, and the Wine check.
#include "TNAudioPolicy.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "CPKAudioSourceMenu.h"
#include "HDXProcessReferenceWith.h"
#include "TNAudioResources.h"
#include "platform/System/OperatingSystemVersion.h"

namespace fs = std::filesystem;
using platform::system::OperatingSystemVersion;

namespace {

// Checks the tables and rules of TNAudioPolicy by calling its static functions directly, without a
// simulated audio system. Tests that need real files use this fixture, which makes a new directory
// under /tmp for each test and deletes it afterwards. Some policy state outlives a test: added
// groups, the special-source table and the remembered Wine answers belong to the whole program.
// That is why the tests use identifiers and bundle paths of their own, and why the
// release-dependent table is examined in child processes.
class ScratchDirectory : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tnaudio-policy-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override
    {
        // The override is static and would outlast the test, leaving later tests looking for
        // resources in a deleted directory.
        TNAudioResources::setApplicationDirectory(std::nullopt);
        fs::remove_all(m_root);
    }
    void makeExecutable(const fs::path& file)
    {
        fs::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the contents are written
        // before the permissions change.
        std::ofstream(file) << "#!/bin/sh\n";
        // Includes the execute bit, which the Wine check needs to see on the wrapper's binary.
        fs::permissions(file, fs::perms::owner_all);
    }
    fs::path m_root;
};

// Lets the row tables write nullptr for an absent value. The test for null comes first because
// building a std::string from a null pointer is undefined.
std::optional<std::string> text(const char* value)
{
    return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

TEST(TNAudioPolicy, TheShippedResourceAndTheCompiledInTables)
{
    EXPECT_TRUE(TNAudioPolicy::ignoredBundleIDs().count("com.apple.WebKit.WebContent"));
    EXPECT_EQ(TNAudioPolicy::ignoredBundleIDs().size(), 6u);
    EXPECT_FALSE(TNAudioPolicy::ignoredApps().empty());
    EXPECT_TRUE(TNAudioPolicy::neverCapture().count("coreaudiod"));
    EXPECT_EQ(TNAudioPolicy::windowsCompatibilityHostBundleIDs().front(), "org.winehq.wine");
    EXPECT_EQ(TNAudioPolicy::SpecialSourceNameMap().at(std::string(CPKSpecialAppAirPlay)), "AirPlay Receiver");
    EXPECT_EQ(TNAudioPolicy::hiddenApps(), std::vector<std::string>{"/Applications/Home.app"});
    EXPECT_FALSE(TNAudioPolicy::defaultApps().empty());
}

TEST(TNAudioPolicy, NeverCaptureEntriesAreNamesWithoutADotAndBundleIdentifiersWithOne)
{
    const auto& references = TNAudioPolicy::neverCaptureRefs();
    EXPECT_TRUE(references.count(HDXProcessReferenceWith(std::nullopt, std::string("coreaudiod"), true)));
    EXPECT_TRUE(references.count(HDXProcessReferenceWith(std::string("ORB.driver"), std::nullopt, true)))
        << "one dot is enough for a bundle identifier here";
    // Equal sizes show that no two entries fell together into one reference and that none was
    // dropped.
    EXPECT_EQ(references.size(), TNAudioPolicy::neverCapture().size());
}

TEST(TNAudioPolicy, GroupPriorityAndReferences)
{
    TNAudioPolicy::addAppGroup("group.a", {"com.example.a", "Helper.A", "com.example.a.helper", "coreaudiod"});
    TNAudioPolicy::addAppGroup("group.never", {"coreaudiod"});
    struct Row {
        const char* identifier;
        const char* priority;
    };
    // A member and the group's own identifier lead to the same priority bundle identifier. An
    // identifier that belongs to no group gives none.
    const Row rows[] = {{"Helper.A", "com.example.a"}, {"group.a", "com.example.a"}, {"unknown.thing", nullptr}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(TNAudioPolicy::priorityBundleIDForGroup(row.identifier), text(row.priority));
    }
    // The dot rule here is stricter than for never-capture entries: "Helper.A" has one dot and
    // stays a process name, while "com.example.a" has two and is a bundle identifier. The
    // references keep the order in which the members were added.
    auto references = TNAudioPolicy::referencesForGroup("group.a");
    ASSERT_TRUE(references);
    EXPECT_EQ(*references, (std::vector<HDXProcessReference>{
        HDXProcessReferenceWith(std::string("com.example.a"), std::nullopt, true),
        HDXProcessReferenceWith(std::nullopt, std::string("Helper.A"), true),  // Two pieces: a process name.
        HDXProcessReferenceWith(std::string("com.example.a.helper"), std::nullopt, true),
    })) << "the never-captured member is left out";
    auto never = TNAudioPolicy::referencesForGroup("group.never");
    ASSERT_TRUE(never) << "a group of never-captured members gives an empty list, not none";
    EXPECT_TRUE(never->empty());
    EXPECT_FALSE(TNAudioPolicy::referencesForGroup("unknown.thing"));
    EXPECT_EQ(TNAudioPolicy::appGroupByBundleID().at("Helper.A"), "group.a");
}

TEST(TNAudioPolicy, TheSharedUUIDBelongsToControlCenterFromRelease27)
{
    struct Row {
        const char* version;
        std::string_view owner;
        std::string_view other;
    };
    const Row rows[] = {{"26.2", CPKSpecialAppAirPlay, CPKSpecialAppControlCenter},
        {"27.0", CPKSpecialAppControlCenter, CPKSpecialAppAirPlay}};
    // EXPECT_EXIT runs its block in a child process, so each release gets its own table and the
    // version set there never reaches the other tests. The version has to be set before the child
    // asks for the table. The child exits with 0 only if the expected owner has the UUID, the
    // other application is absent and there are six entries.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        // The table is made once per process.
        EXPECT_EXIT(
            {
                OperatingSystemVersion::setCurrent(OperatingSystemVersion::fromString(row.version));
                const auto& sources = TNAudioPolicy::specialSources();
                auto owner = sources.find(std::string(row.owner));
                bool right = owner != sources.end() && owner->second == "25A44F4F-F504-476E-98B2-6F778445C479"
                    && !sources.count(std::string(row.other)) && sources.size() == 6;
                std::exit(right ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(TNAudioPolicy, WindowsProgramNames)
{
    struct Row {
        const char* name;
        const char* bundleID;
        const char* processName;
        const char* path;
        const char* expected;
    };
    // The result is the process name as given, never the file name: "game" at "/games/Game.EXE"
    // gives "game". Without a process name there is no result, whatever the path says. The suffix
    // counts in either case, and a compatibility host's bundle identifier is enough even though
    // its path does not exist.
    const Row rows[] = {
        {"no process name", "com.codeweavers.CrossOver", nullptr, "/x/Game.exe", nullptr},
        {"a compatibility host, path unseen", "com.codeweavers.CrossOver", "wineserver", "/no/such/App.app/x", "wineserver"},
        {"an .exe name in capitals", nullptr, "GAME.EXE", nullptr, "GAME.EXE"},
        {"no path", nullptr, "game", nullptr, nullptr},
        {"an .exe path", nullptr, "game", "/games/Game.EXE", "game"},
        {"a plain bundle", nullptr, "game", "/no/such/Plain.app/Contents/MacOS/game", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TNAudioPolicy::windowsProcessName(text(row.bundleID), text(row.processName), text(row.path)), text(row.expected));
    }
    EXPECT_FALSE(TNAudioPolicy::isWindowsExecutable(std::nullopt));
    EXPECT_TRUE(TNAudioPolicy::isWindowsExecutable(std::string("Setup.Exe")));
}

TEST_F(ScratchDirectory, TheWineCheckFindsTheWrapperAndAsksTheFilesOnce)
{
    fs::path bundle = m_root / "Game.app";
    makeExecutable(bundle / "Contents/Resources/wine/bin/wine64");
    // This executable is never created. The bundle path is worked out from the text alone, and the
    // check then looks for the wrapper inside that bundle.
    std::string executable = (bundle / "Contents/MacOS/Game").string();
    EXPECT_EQ(TNAudioPolicy::enclosingAppBundlePath(executable), bundle.string());
    EXPECT_TRUE(TNAudioPolicy::appBundleContainsWine(executable));
    fs::remove_all(bundle);
    EXPECT_TRUE(TNAudioPolicy::appBundleContainsWine(executable)) << "the second call touches no file";
    EXPECT_FALSE(TNAudioPolicy::appBundleContainsWine((m_root / "bin/tool").string())) << "no .app component";

    // Another bundle, so the answer remembered for Game.app cannot serve here. The wine file
    // exists but has no execute permission, which is not enough.
    fs::path plain = m_root / "Plain.APP";
    fs::create_directories(plain / "Contents/Resources/wine/bin");
    std::ofstream(plain / "Contents/Resources/wine/bin/wine") << "not executable";
    EXPECT_FALSE(TNAudioPolicy::appBundleContainsWine((plain / "Contents/MacOS/x").string()));
}

TEST_F(ScratchDirectory, DefaultAppsIsEmptyWhenMissingOrMalformed)
{
    TNAudioResources::setApplicationDirectory(m_root.string());
    EXPECT_TRUE(TNAudioPolicy::defaultApps().empty());
    // One element that is not a string empties the whole list; the valid "a" beside it is not
    // kept.
    std::ofstream(m_root / "DefaultApps.plist") << "<plist version=\"1.0\"><array><string>a</string><integer>1</integer></array></plist>";
    EXPECT_TRUE(TNAudioPolicy::defaultApps().empty());
    // The same path now holds a valid list and the answer changes, so the file must be read again
    // and an earlier empty result must not be kept.
    std::ofstream(m_root / "DefaultApps.plist") << "<plist version=\"1.0\"><array><string>a</string><string>b</string></array></plist>";
    EXPECT_EQ(TNAudioPolicy::defaultApps(), (std::vector<std::string>{"a", "b"}));
}
