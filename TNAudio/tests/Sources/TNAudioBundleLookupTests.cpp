// TNAudioBundleLookupTests: bundles around executables, their identifiers and display names.
#include "TNAudioBundleLookup.h"

#include <gtest/gtest.h>

#include "TemporaryTree.h"

using namespace sourcestesting;

namespace {

std::vector<uint8_t> plist(const std::string& entries)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>\n";
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string key(const std::string& name, const std::string& value)
{
    return "<key>" + name + "</key><string>" + value + "</string>";
}

} // namespace

TEST(TNAudioBundleLookup, FindsNonApplicationBundlesAroundExecutables)
{
    TemporaryTree tree;
    tree.file("Foo.app/Contents/XPCServices/Render.xpc/Contents/Info.plist", plist(key("CFBundleIdentifier", "com.example.render")));
    tree.file("Foo.app/Contents/Info.plist", plist(key("CFBundleIdentifier", "com.example.foo")));
    tree.file("Blank.bundle/Contents/Info.plist", plist(key("CFBundleIdentifier", "")));
    tree.file("Broken.bundle/Contents/Info.plist", {'x'});
    struct Row {
        const char* name;
        std::string executable;
        std::optional<std::string> bundleID;
    };
    const Row rows[] = {
        {"an XPC service", tree.path("Foo.app/Contents/XPCServices/Render.xpc/Contents/MacOS/Render"), "com.example.render"},
        {"an application is not looked up this way", tree.path("Foo.app/Contents/MacOS/Foo"), std::nullopt},
        {"an empty identifier", tree.path("Blank.bundle/Contents/MacOS/Blank"), std::nullopt},
        {"an unreadable information list", tree.path("Broken.bundle/Contents/MacOS/Broken"), std::nullopt},
        {"not in Contents/MacOS", tree.path("Foo.app/Contents/XPCServices/Render.xpc/Render"), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto bundle = TNAudioBundleLookup::bundleOfExecutable(row.executable);
        EXPECT_EQ(bundle ? std::optional(bundle->bundleID) : std::nullopt, row.bundleID);
        auto triple = TNAudioBundleLookup::bundleInfo(std::nullopt, "/given", row.executable);
        EXPECT_EQ(triple.bundlePathFromExecutable, row.bundleID.has_value());
        EXPECT_EQ(triple.bundleID, row.bundleID);
    }
    EXPECT_EQ(TNAudioBundleLookup::bundleInfo("com.example.given", "/given", tree.path("Foo.app/Contents/XPCServices/Render.xpc/Contents/MacOS/Render")),
        (TNAudioBundleTriple {"com.example.given", "/given", false}));
}

TEST(TNAudioBundleLookup, NamesABundleByItsDisplayNameThenItsName)
{
    TemporaryTree tree;
    struct Row {
        const char* name;
        std::string entries;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"the display name as it is", key("CFBundleDisplayName", " Render ") + key("CFBundleName", "R"), " Render "},
        {"a blank display name gives way", key("CFBundleDisplayName", " \t") + key("CFBundleName", " R "), " R "},
        {"the name even when empty", key("CFBundleName", ""), ""},
        {"neither", key("CFBundleIdentifier", "x"), std::nullopt},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bundle = "B" + std::to_string(index++) + ".xpc";
        tree.file(bundle + "/Contents/Info.plist", plist(row.entries));
        EXPECT_EQ(TNAudioBundleLookup::bundleDisplayName(tree.path(bundle)), row.expected);
    }
    EXPECT_FALSE(TNAudioBundleLookup::bundleDisplayName(tree.path("missing.xpc")));
}

TEST(TNAudioBundleLookup, TellsBundledExecutables)
{
    struct Row {
        const char* path;
        bool bundled;
    };
    const Row rows[] = {
        {"/A.app/Contents/MacOS/A", true},
        {"/S.xpc/Contents/MacOS/S", true},
        {"/A.app/A", true},
        {"/A.APP/A", false},
        {"/usr/bin/tool", false},
        {"/A.app/Contents/Resources/tool", false},
        {"", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(TNAudioBundleLookup::isBundledExecutable(row.path), row.bundled);
    }
}
