// KSClientEntryTests: registry entries from archives and from the running application, and their identity.
#include "KSClientEntry.h"
#include "KSAudiodProcess.h"

#include <gtest/gtest.h>

#include <functional>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

Dictionary validArchive()
{
    return Dictionary {{"bundleID", "com.velmora.tonara"}, {"name", "Tonara"}, {"path", "/Applications/Tonara.app"},
        {"policy", "application"}};
}

} // namespace

TEST(KSClientEntry, ReadsArchivesInOrderAndNamesTheFirstBadField)
{
    struct Row {
        const char* what;
        std::function<void(Dictionary&)> change;
        const char* error;   // nullptr: it reads
        const char* policy;
    };
    const Row rows[] = {
        {"a whole entry", [](Dictionary&) { }, nullptr, "application"},
        {"no policy reads as device", [](Dictionary& a) { a.remove("policy"); }, nullptr, "device"},
        {"an unknown policy", [](Dictionary& a) { a.set("policy", "always"); }, "policy not valid", nullptr},
        {"a name that is a number", [](Dictionary& a) { a.set("name", 3); }, "name not valid", nullptr},
        {"an empty bundle identifier, a bad path too",
            [](Dictionary& a) {
                a.set("bundleID", "");
                a.set("path", 1);
            },
            "bundle ID not valid", nullptr},
        {"no path", [](Dictionary& a) { a.remove("path"); }, "path not valid", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Dictionary archive = validArchive();
        row.change(archive);
        Value value(archive);
        auto entry = KSClientEntry::initWithArchive(&value);
        if (row.error) {
            ASSERT_FALSE(entry);
            EXPECT_EQ(entry.error().message, row.error);
            continue;
        }
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->policy(), row.policy);
    }
    Value notADictionary("entry");
    EXPECT_EQ(KSClientEntry::initWithArchive(&notADictionary).error().message, "archive not valid");
}

TEST(KSClientEntry, IdentityIsTheDescription)
{
    Value archive(validArchive());
    auto entry = KSClientEntry::initWithArchive(&archive).value();
    EXPECT_EQ(entry.description(), "Tonara (com.velmora.tonara), application, /Applications/Tonara.app");
    EXPECT_EQ(entry.archive(), validArchive());
    KSClientEntry moved = entry;
    moved.setPath("/Users/me/Applications/Tonara.app");
    EXPECT_FALSE(moved == entry) << "entries that differ only in path are not equal";
    moved.setPath(entry.path());
    EXPECT_TRUE(moved == entry);
    EXPECT_EQ(moved.hash(), entry.hash());
}

TEST(KSClientEntry, TheRunningApplicationNeedsABundleToHaveAnEntry)
{
    KSAudiodSetMainBundle({});
    EXPECT_FALSE(KSClientEntry::initWithPolicy("device")) << "a plain command-line tool has none";
    KSAudiodSetMainBundle({"com.velmora.tonara", "Tonara", "/Applications/Tonara.app"});
    auto entry = KSClientEntry::initWithPolicy("sometimes");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->policy(), "device") << "an invalid policy becomes the default";
    EXPECT_EQ(entry->bundleID(), "com.velmora.tonara");
    KSAudiodSetMainBundle({});
}
