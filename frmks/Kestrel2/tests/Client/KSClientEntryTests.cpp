// KSClientEntryTests: registry entries from archives and from the running application, their identity, and a list of them read whole or not at all.
#include "KSClientEntry.h"
#include "KSAudiodClientRequest.h"
#include "KSAudiodProcess.h"

#include "platform/Foundation/Array.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

TEST(KSClientEntry, OneArchiveThatIsNoEntrySpoilsTheWholeListOfAffectedClients)
{
    Dictionary other = validArchive();
    other.set("bundleID", "com.velmora.relay");
    other.set("path", "/Applications/Relay.app");
    Dictionary nameless = validArchive();
    nameless.set("name", 3);
    struct Row {
        const char* what;
        std::vector<Value> archives;
        std::vector<std::string> bundleIDs;   // in order
        const char* error;                    // nullptr: the list reads
    };
    const Row rows[] = {
        {"good entries, in the reply's order", {Value(other), Value(validArchive())}, {"com.velmora.relay", "com.velmora.tonara"}, nullptr},
        {"none", {}, {}, nullptr},
        {"a bad one between good ones", {Value(validArchive()), Value(nameless), Value(other)}, {}, "name not valid"},
        {"a bad one last", {Value(validArchive()), Value("not a dictionary")}, {}, "archive not valid"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        platform::foundation::Array archives;
        for (const Value& archive : row.archives)
            archives.append(archive);
        auto entries = KSClientEntriesFromArchives(archives);
        if (row.error) {
            ASSERT_FALSE(entries);
            EXPECT_EQ(entries.error().message, row.error);
            continue;
        }
        ASSERT_TRUE(entries);
        std::vector<std::string> bundleIDs;
        for (const KSClientEntry& entry : entries.value())
            bundleIDs.push_back(entry.bundleID());
        EXPECT_EQ(bundleIDs, row.bundleIDs);
    }
}
