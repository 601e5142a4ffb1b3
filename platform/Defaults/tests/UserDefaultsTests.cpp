// Tests of the file-backed user-defaults suites: values, atomic shared writes, change notices within and across processes.
#include "platform/Defaults/UserDefaults.h"
#include "platform/Defaults/StandardDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/Defaults/testing/ChildTests.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Date.h"

namespace {

using platform::defaults::registerDefaults;
using platform::defaults::resetRegisteredDefaults;
using platform::defaults::standardUserDefaults;
using platform::defaults::standardUserDefaultsHook;
using platform::defaults::UserDefaults;
using platform::defaults::testing::runChildTests;
using platform::defaults::testing::ScratchDirectory;
using platform::dispatch::Queue;
using platform::foundation::Array;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;

constexpr const char* kChildDirectoryVariable = "TONARA_DEFAULTS_TEST_DIR";

// Values that arrive on an observer's queue, waited for in real time: the
// notices of other processes are real events.
class Received {
public:
    UserDefaults::Callback callback()
    {
        return [this](const Value* value) {
            std::lock_guard lock(m_mutex);
            m_values.push_back(value ? std::optional<Value>(*value) : std::nullopt);
            m_changed.notify_all();
        };
    }
    bool waitForCount(size_t count, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_values.size() >= count; });
    }
    std::vector<std::optional<Value>> values()
    {
        std::lock_guard lock(m_mutex);
        return m_values;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::optional<Value>> m_values;
};

TEST(UserDefaults, KeepsEveryPropertyListKindAcrossReopening)
{
    ScratchDirectory scratch;
    Dictionary nested{{"a", 1}, {"b", Array{Value(true), Value(2.5)}}};
    struct Case {
        const char* key;
        Value value;
    };
    const std::vector<Case> cases = {
        {"flag", Value(true)},
        {"integer", Value(-42)},
        {"real", Value(1.0)},
        {"text", Value("{\"uid\":\"x\"}")},
        {"data", Value(Data(std::vector<uint8_t>{0, 1, 255}))},
        {"array", Value(Array{Value("x"), Value(3)})},
        {"dictionary", Value(nested)},
    };
    {
        auto suite = UserDefaults::suite("com.example.kinds");
        for (const auto& c : cases)
            ASSERT_TRUE(suite->setObject(c.key, c.value).ok()) << c.key;
    }
    auto reopened = UserDefaults::suite("com.example.kinds");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto value = reopened->objectForKey(c.key);
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(value->isIdenticalTo(c.value) || *value == c.value) << value->description();
        EXPECT_EQ(value->kind(), c.value.kind());
    }
    EXPECT_EQ(reopened->dictionaryRepresentation().size(), cases.size());
    ASSERT_TRUE(reopened->removeObject("flag").ok());
    EXPECT_FALSE(reopened->objectForKey("flag").has_value());
    EXPECT_TRUE(reopened->removeObject("never-written").ok());
}

TEST(UserDefaults, ValuesThatAreNoPropertyListAreRefusedAndLoseNothing)
{
    ScratchDirectory scratch;
    auto suite = UserDefaults::suite("com.example.refusal");
    ASSERT_TRUE(suite->setObject("kept", Value(1)).ok());
    EXPECT_FALSE(suite->setObject("bad", Value(nullptr)).ok());
    EXPECT_EQ(suite->objectForKey("kept"), std::optional<Value>(Value(1)));
    EXPECT_FALSE(suite->objectForKey("bad").has_value());
}

TEST(UserDefaults, RegisteredValuesAnswerOnlyForKeysASuiteLacksAndAreNeverWritten)
{
    ScratchDirectory scratch;
    auto suite = UserDefaults::suite("com.example.registered");
    ASSERT_TRUE(suite->setObject("stored", Value("file")).ok());
    registerDefaults(Dictionary {{"stored", Value("registered")}, {"flag", Value(true)}});
    registerDefaults(Dictionary {{"flag", Value(false)}});
    EXPECT_EQ(suite->objectForKey("stored"), std::optional<Value>(Value("file")));
    EXPECT_EQ(suite->objectForKey("flag"), std::optional<Value>(Value(false))) << "the later registration holds";
    EXPECT_EQ(UserDefaults::suite("com.example.other")->objectForKey("flag"), std::optional<Value>(Value(false)));
    EXPECT_FALSE(suite->dictionaryRepresentation().contains("flag"));
    ASSERT_TRUE(suite->removeObject("stored").ok());
    EXPECT_EQ(suite->objectForKey("stored"), std::optional<Value>(Value("registered")));
    resetRegisteredDefaults();
    EXPECT_FALSE(suite->objectForKey("flag").has_value());
}

TEST(UserDefaults, TheStandardDefaultsAreTheProcesssSuiteUntilTheirMemberIsReplaced)
{
    ScratchDirectory scratch;
    auto own = standardUserDefaults();
    ASSERT_TRUE(own);
    EXPECT_EQ(own, standardUserDefaults());
    auto client = UserDefaults::suite("com.example.client");
    ASSERT_TRUE(standardUserDefaultsHook().install("test", [&](const auto&) { return client; }));
    EXPECT_EQ(standardUserDefaults(), client);
    ASSERT_TRUE(standardUserDefaults()->setObject("written", Value(1)).ok());
    EXPECT_EQ(client->objectForKey("written"), std::optional<Value>(Value(1)));
    EXPECT_FALSE(own->objectForKey("written").has_value());
    standardUserDefaultsHook().restore("test");
    EXPECT_EQ(standardUserDefaults(), own);
}

// What is not the suite's own file as it should be is refused, and the file
// that holds it is left as it was: a broken settings file, and a link
// planted at the lock's name, which is not followed to a file elsewhere.
TEST(UserDefaults, ABrokenFileOrALinkAtTheLocksNameIsRefusedAndNothingIsOverwritten)
{
    struct Row {
        const char* what;
        const char* link;     // A name in the folder that links to `planted`, or none.
        const char* planted;  // The file whose text must stay.
        bool readsEmpty;
    };
    const Row rows[] = {
        {"a broken file", nullptr, "com.example.broken.plist", true},
        {"a link at the lock's name", "com.example.broken.plist.lock", "elsewhere", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchDirectory scratch;
        std::filesystem::path planted = scratch.path() / row.planted;
        std::ofstream(planted) << "<plist><dict><key>a</key>";
        if (row.link)
            std::filesystem::create_symlink(planted, scratch.path() / row.link);
        auto suite = UserDefaults::suite("com.example.broken");
        if (row.readsEmpty) {
            EXPECT_TRUE(suite->dictionaryRepresentation().empty());
        }
        EXPECT_FALSE(suite->setObject("a", Value(1)).ok());
        std::ifstream in(planted);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "<plist><dict><key>a</key>");
    }
}

TEST(UserDefaults, ConcurrentWritersOfDifferentKeysLoseNothing)
{
    ScratchDirectory scratch;
    constexpr int kWrites = 40;
    // Two objects of one file would be one object in a process; separate
    // directories cannot share a file, so the writers share the suite object
    // and rely on the file lock and the read-modify-write under it.
    auto suite = UserDefaults::suite("com.example.concurrent");
    auto writer = [&](const std::string& prefix) {
        for (int i = 0; i < kWrites; ++i)
            ASSERT_TRUE(suite->setObject(prefix + std::to_string(i), Value(i)).ok());
    };
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    first.join();
    second.join();
    EXPECT_EQ(suite->dictionaryRepresentation().size(), size_t(2 * kWrites));
}

TEST(UserDefaults, UpdatesBuildOnTheValueInTheFile)
{
    ScratchDirectory scratch;
    constexpr int kIncrements = 25;
    auto suite = UserDefaults::suite("com.example.counter");
    auto increment = [&] {
        for (int i = 0; i < kIncrements; ++i) {
            ASSERT_TRUE(suite->updateObject("count", [](const Value* current) {
                return Value(current ? current->integerValue().value_or(0) + 1 : 1);
            }).ok());
        }
    };
    std::thread first(increment);
    std::thread second(increment);
    first.join();
    second.join();
    EXPECT_EQ(suite->objectForKey("count"), std::optional<Value>(Value(2 * kIncrements)));
    ASSERT_TRUE(suite->updateObject("count", [](const Value*) { return std::nullopt; }).ok());
    EXPECT_FALSE(suite->objectForKey("count").has_value());
}

TEST(UserDefaults, ObserversHearEachChangeOfTheirKeyOnTheirQueue)
{
    ScratchDirectory scratch;
    platform::testing::World world;
    auto suite = UserDefaults::suite("com.example.observed");
    std::vector<std::optional<Value>> seen;
    bool onMain = true;
    auto token = suite->observe("watched", Queue::main(), [&](const Value* value) {
        onMain = onMain && Queue::main()->isCurrent();
        seen.push_back(value ? std::optional<Value>(*value) : std::nullopt);
    });

    ASSERT_TRUE(suite->setObject("watched", Value(1)).ok());
    ASSERT_TRUE(suite->setObject("watched", Value(1)).ok());    // Same value: no notice.
    ASSERT_TRUE(suite->setObject("other", Value(5)).ok());      // Other key: no notice.
    ASSERT_TRUE(suite->setObject("watched", Value("two")).ok());
    ASSERT_TRUE(suite->removeObject("watched").ok());
    world.runUntilIdle();

    const std::vector<std::optional<Value>> expected = {Value(1), Value("two"), std::nullopt};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(onMain);

    token.reset();
    ASSERT_TRUE(suite->setObject("watched", Value(3)).ok());
    world.runUntilIdle();
    EXPECT_EQ(seen.size(), expected.size());
}

// Opening, reading and observing a suite leave the disk as it was (a tool that only looks makes no empty settings
// folder); a writer that makes the folders later is still heard, however many of them it has to make.
TEST(UserDefaults, OnlyAWriteMakesTheFolderAndAFolderMadeLaterIsWatched)
{
    ScratchDirectory scratch;
    const std::filesystem::path folder = scratch.path() / "not" / "yet" / "there";
    auto suite = UserDefaults::suite("com.example.later", folder);
    EXPECT_EQ(suite->objectForKey("key"), std::nullopt);
    Received heard;
    auto token = suite->observe("key", Queue::createSerial("test.defaults.later"), heard.callback());
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "not")) << "made by opening the suite";

    // Another writer, as another process would write: the folders, then the file by rename.
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "com.example.later.plist.new") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>key</key><string>from elsewhere</string></dict></plist>
)";
    std::filesystem::rename(folder / "com.example.later.plist.new", folder / "com.example.later.plist");
    ASSERT_TRUE(heard.waitForCount(1));
    EXPECT_EQ(heard.values().front(), std::optional<Value>(Value("from elsewhere")));

    auto other = UserDefaults::suite("com.example.first-write", scratch.path() / "written");
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "written"));
    ASSERT_TRUE(other->setObject("key", Value(1)).ok());
    EXPECT_TRUE(std::filesystem::exists(scratch.path() / "written" / "com.example.first-write.plist"));
}

// Callers ask for the suite each time they read a key and let go of it at once: the suite stays the one object, not
// a fresh file, watch and queue per read, and an observer whose suite nobody holds still hears another writer. A
// change of directory lets the suites of the one before go.
TEST(UserDefaults, ASuiteNobodyHoldsStaysOpenAndHeardUntilTheDirectoryChanges)
{
    {
        ScratchDirectory scratch;
        const std::weak_ptr<UserDefaults> first = UserDefaults::suite("com.example.asked-often");
        EXPECT_EQ(UserDefaults::suite("com.example.asked-often"), first.lock()) << "a suite asked for again is the one made first";
        Received heard;
        auto token = UserDefaults::suite("com.example.asked-often")->observe("key", Queue::createSerial("test.defaults.unheld"), heard.callback());

        // Another writer, as another process would write: the file by rename.
        const std::filesystem::path file = scratch.path() / "com.example.asked-often.plist";
        std::ofstream(file.string() + ".new") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>key</key><string>from elsewhere</string></dict></plist>
)";
        std::filesystem::rename(file.string() + ".new", file);
        ASSERT_TRUE(heard.waitForCount(1));
        EXPECT_EQ(heard.values().front(), std::optional<Value>(Value("from elsewhere")));
    }
    std::weak_ptr<UserDefaults> before;
    {
        // A folder nothing is written to, so that no change being read holds the suite a moment longer.
        ScratchDirectory scratch;
        before = UserDefaults::suite("com.example.asked-often");
        EXPECT_FALSE(before.expired());
    }
    EXPECT_TRUE(before.expired()) << "kept after its directory was left";
}

TEST(UserDefaults, TwoProcessesEachSeeTheOthersChange)
{
    ScratchDirectory scratch;
    auto suite = UserDefaults::suite("com.example.shared");
    auto queue = Queue::createSerial("test.defaults.parent");
    Received fromChild;
    auto token = suite->observe("child", queue, fromChild.callback());
    ASSERT_TRUE(suite->setObject("parent", Value(1)).ok());

    // The child waits to hear "parent" (already there, or written again
    // below), answers with "child" and then waits for "parent" = 2.
    std::thread child([&] {
        EXPECT_EQ(runChildTests("UserDefaultsChild.*", kChildDirectoryVariable, scratch.path(), std::chrono::seconds(25)), 0);
    });
    ASSERT_TRUE(fromChild.waitForCount(1));
    EXPECT_EQ(fromChild.values().front(), std::optional<Value>(Value("hello")));
    EXPECT_EQ(suite->objectForKey("child"), std::optional<Value>(Value("hello")));
    ASSERT_TRUE(suite->setObject("parent", Value(2)).ok());
    child.join();
    EXPECT_EQ(suite->objectForKey("child-saw"), std::optional<Value>(Value(2)));
}

// The child half of the test above; it runs only when that test starts it.
TEST(UserDefaultsChild, DISABLED_AnswersTheParent)
{
    const char* directory = std::getenv(kChildDirectoryVariable);
    if (!directory)
        GTEST_SKIP() << "started only by the two-process test";
    UserDefaults::setDirectory(std::filesystem::path(directory));
    auto suite = UserDefaults::suite("com.example.shared");
    auto queue = Queue::createSerial("test.defaults.child");
    Received fromParent;
    auto token = suite->observe("parent", queue, fromParent.callback());
    EXPECT_EQ(suite->objectForKey("parent"), std::optional<Value>(Value(1)));
    ASSERT_TRUE(suite->setObject("child", Value("hello")).ok());
    ASSERT_TRUE(fromParent.waitForCount(1));
    EXPECT_EQ(fromParent.values().front(), std::optional<Value>(Value(2)));
    ASSERT_TRUE(suite->setObject("child-saw", *fromParent.values().front()).ok());
}

} // namespace
