// RunningApplicationSnapshotTests: equality field by field, and a hash that agrees with it and tells an absent text from an empty one.
#include "RunningApplicationSnapshot.h"

#include <gtest/gtest.h>

#include <unordered_set>

TEST(RunningApplicationSnapshot, EqualSnapshotsHashAlikeAndEachFieldTellsThemApart)
{
    const RunningApplicationSnapshot base{501, "com.example.player", "Player", "/Applications/Player.app",
        "/Applications/Player.app/Contents/MacOS/Player", false};
    EXPECT_EQ(base, RunningApplicationSnapshot(base));
    EXPECT_EQ(base.hash(), RunningApplicationSnapshot(base).hash());
    struct Row { const char* name; void (*change)(RunningApplicationSnapshot&); };
    const Row rows[] = {
        {"pid", [](RunningApplicationSnapshot& s) { s.pid = 502; }},
        {"bundle identifier absent", [](RunningApplicationSnapshot& s) { s.bundleID.reset(); }},
        {"bundle identifier empty", [](RunningApplicationSnapshot& s) { s.bundleID = ""; }},
        {"name absent", [](RunningApplicationSnapshot& s) { s.localizedName.reset(); }},
        {"bundle path", [](RunningApplicationSnapshot& s) { s.bundlePath = "/Other.app"; }},
        {"executable", [](RunningApplicationSnapshot& s) { s.executablePath = "/usr/bin/player"; }},
        {"found from the executable", [](RunningApplicationSnapshot& s) { s.bundlePathFromExecutable = true; }},
    };
    std::unordered_set<RunningApplicationSnapshot> seen{base};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto changed = base;
        row.change(changed);
        EXPECT_NE(changed, base);
        EXPECT_NE(changed.hash(), base.hash());
        EXPECT_TRUE(seen.insert(changed).second);
    }
    RunningApplicationSnapshot absent = base;
    absent.localizedName.reset();
    RunningApplicationSnapshot empty = base;
    empty.localizedName = "";
    EXPECT_NE(absent.hash(), empty.hash());
}
