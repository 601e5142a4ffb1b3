// Tests of per-device overrides: entries and owners in the shared suite, entry choice, announcements within and across processes, factory reset.
#include "HDXDeviceOverrides.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/Defaults/testing/ChildTests.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Semaphore.h"

using platform::defaults::UserDefaults;
using platform::defaults::testing::runChildTests;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::Observable;

namespace {

// Carries the parent's scratch directory to the child process, so that both work on the same suite
// files.
constexpr const char* kChildDirectoryVariable = "HDX_OVERRIDES_TEST_DIR";
// Only a failing wait lasts this long; the waits below return as soon as their condition holds.
constexpr std::chrono::seconds kRealTimeLimit{20};

// The main bundle identifier is static state that decides which owner is recorded with a write. It
// is set for the length of a test and cleared afterwards, so a test may change it midway without
// restoring it.
class ScratchSuite {
public:
    ScratchSuite() { HDXDeviceOverrides::setMainBundleIdentifier("com.example.app"); }
    ~ScratchSuite() { HDXDeviceOverrides::setMainBundleIdentifier(std::nullopt); }
    const std::filesystem::path& path() const { return m_directory.path(); }
    std::shared_ptr<UserDefaults> suite() const { return UserDefaults::suite(std::string(HDXDeviceOverridesSuiteName)); }
    Dictionary entry(const std::string& key) const
    {
        auto value = suite()->objectForKey(key);
        // A missing entry and one that is not a dictionary both come back as an empty dictionary,
        // so "does not contain" checks hold for an absent entry as well.
        return value && value->dictionary() ? *value->dictionary() : Dictionary();
    }

private:
    platform::defaults::testing::ScratchDirectory m_directory;
};

HDXDeviceReference speakers()
{
    return HDXDeviceReference::initWithAttributes(Dictionary{{"uid", Value("Speakers")}, {"i", Value(false)}});
}

// Two of these differ only in their UID. That makes them separate units of one model, which the
// choice of entry treats differently from unrelated devices.
HDXDeviceReference usbUnit(const char* uid)
{
    return HDXDeviceReference::initWithAttributes(Dictionary{{"uid", Value(uid)}, {"i", Value(false)}, {"m", Value("Maker")},
        {"md", Value("Model")}, {"n", Value("Interface")}, {"gid", Value("Maker:Model")}, {"t", Value("usb ")}});
}

// Changes announced by a store, waited for in real time where they come from
// the suite. An announcement may still run on the notification queue when its
// observation ends: the handlers share what they fill, and the observations
// end before the rest goes.
class Announcements {
public:
    void observe(HDXDeviceOverrides& store, const std::string& key)
    {
        // The handler captures the shared state and a copy of the key, not `this`, so it stays
        // valid if it runs while this object is being destroyed.
        m_tokens.push_back(store.observe(key, Observable::New, [state = m_state, key](const Observable::Change& change) {
            std::lock_guard lock(state->mutex);
            const Value* value = change.newValue.get<Value>();
            // A change without a new value is recorded as an empty optional, which keeps a removal
            // apart from a stored value.
            state->seen.emplace_back(key, value ? std::optional<Value>(*value) : std::nullopt);
            state->changed.notify_all();
        }));
    }
    bool waitForCount(size_t count)
    {
        std::unique_lock lock(m_state->mutex);
        // Succeeds at once if enough changes have already arrived, and also if there are more than
        // asked for. A test that needs the exact number has to check the size afterwards.
        return m_state->changed.wait_for(lock, kRealTimeLimit, [&] { return m_state->seen.size() >= count; });
    }
    std::vector<std::pair<std::string, std::optional<Value>>> seen()
    {
        // Returns a copy made under the lock, since a handler may append on another thread while
        // the caller reads.
        std::lock_guard lock(m_state->mutex);
        return m_state->seen;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::pair<std::string, std::optional<Value>>> seen;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    // Declared after `m_state` and so destroyed before it.
    std::vector<std::shared_ptr<Observable::Observation>> m_tokens;
};

// Runs everything queued on the stores' notification queue so far.
void drainNotifications()
{
    HDXDeviceOverrides::notificationQueue()->sync([] { });
}

// A change made through the suite file reaches a store only when its file
// notice arrives, which no queue of ours can wait for: look again until
// `condition` holds or the real-time limit passes.
template<typename Condition>
bool eventually(Condition condition)
{
    // The steady clock is used because a change of the system time does not shorten or stretch the
    // limit.
    const auto until = std::chrono::steady_clock::now() + kRealTimeLimit;
    while (!condition() && std::chrono::steady_clock::now() < until) {
        drainNotifications();
        std::this_thread::yield();
    }
    // Tested once more after the loop, so a change that arrives just as time runs out still
    // counts.
    return condition();
}

TEST(HDXDeviceOverrides, WritesKeepTheirOwnerAndEmptyEntriesLeave)
{
    ScratchSuite scratch;
    auto store = HDXDeviceOverrides::initWithDeviceReference(speakers());
    // With nothing stored, the key is the text of the reference itself.
    EXPECT_EQ(store->key(), speakers().string());

    store->setObject(Value("Desk"), "name_override");
    Dictionary entry = scratch.entry(store->key());
    EXPECT_EQ(*entry.find("name_override"), Value("Desk"));
    // The owner is kept in the same entry, under the override's key with "[owner]" added.
    EXPECT_EQ(*entry.find("name_override[owner]"), Value("com.example.app"));

    // Without a bundle identifier a write leaves no owner, and takes away the old one.
    HDXDeviceOverrides::setMainBundleIdentifier(std::nullopt);
    store->setObject(Value("Couch"), "name_override");
    entry = scratch.entry(store->key());
    EXPECT_EQ(*entry.find("name_override"), Value("Couch"));
    EXPECT_FALSE(entry.contains("name_override[owner]"));

    store->setObject(std::nullopt, "name_override");
    // Removing the last override takes the whole entry out of the suite instead of leaving an
    // empty dictionary behind.
    EXPECT_FALSE(scratch.suite()->objectForKey(store->key()).has_value());
    EXPECT_FALSE(store->objectForKey("name_override").has_value());

    // A write under an empty key is dropped: the suite, emptied by the removal above, has to stay
    // empty.
    store->setObject(Value(1), "");
    EXPECT_TRUE(scratch.suite()->dictionaryRepresentation().empty());
}

TEST(HDXDeviceOverrides, OwnerKeysCannotBeWrittenAsOverrides)
{
    ScratchSuite scratch;
    auto store = HDXDeviceOverrides::initWithDeviceReference(speakers());
    store->setObject(Value("Desk"), "name_override");
    const struct {
        const char* name;
        std::optional<Value> value;
    } rows[] = {
        {"a value", Value("com.intruder.app")},
        {"a removal", std::nullopt},
    };
    // The stored owner must survive both an overwrite and a removal, and the attempt must not
    // create an owner for the owner key. Reading the key through the store remains allowed.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        store->setObject(row.value, "name_override[owner]");
        Dictionary entry = scratch.entry(store->key());
        EXPECT_EQ(*entry.find("name_override[owner]"), Value("com.example.app")) << "the writer's record stands";
        EXPECT_FALSE(entry.contains("name_override[owner][owner]"));
        EXPECT_EQ(store->objectForKey("name_override[owner]"), std::optional(Value("com.example.app")));
    }
}

TEST(HDXDeviceOverrides, TheEntryIsChosenByEqualityThenByKind)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Value>> suite;
        HDXDeviceReference reference;
        std::string chosen;
        std::optional<Value> name_override;
    };
    // The same reference as `speakers()` with different spacing. Entries are matched by what the
    // key means, not by its text, and the store then keeps the key as it is spelled in the suite.
    const std::string spaced = "{ \"i\": false, \"uid\": \"Speakers\" }";
    const Value stored(Dictionary{{"name_override", Value("Stored")}});
    // USB-2 falls back to the entry of USB-1 when it has none of its own. In the third case USB-2
    // has an entry, though an empty one, and that one wins: nothing is filled in from the other
    // unit, so the override reads as absent.
    const Case cases[] = {
        {"equal reference in other spacing", {{spaced, stored}}, speakers(), spaced, Value("Stored")},
        {"a second unit of the model", {{usbUnit("USB-1").string(), stored}}, usbUnit("USB-2"), usbUnit("USB-1").string(),
            Value("Stored")},
        {"equal wins over generic", {{usbUnit("USB-1").string(), stored}, {usbUnit("USB-2").string(), Value(Dictionary{})}},
            usbUnit("USB-2"), usbUnit("USB-2").string(), std::nullopt},
        {"braces that are no reference", {{"{not json}", stored}}, speakers(), speakers().string(), std::nullopt},
        {"a value that is no dictionary", {{speakers().string(), Value("x")}}, speakers(), speakers().string(), std::nullopt},
        {"nothing stored", {}, speakers(), speakers().string(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchSuite scratch;
        // The entries have to be in the suite before the store is created, because the checks look
        // at the key chosen from them.
        for (const auto& [key, value] : c.suite)
            ASSERT_TRUE(scratch.suite()->setObject(key, value).ok());
        auto store = HDXDeviceOverrides::initWithDeviceReference(c.reference);
        EXPECT_EQ(store->key(), c.chosen);
        EXPECT_EQ(store->objectForKey("name_override"), c.name_override);
    }
}

TEST(HDXDeviceOverrides, TypedReadersAnswerOnlyTheirKind)
{
    ScratchSuite scratch;
    auto store = HDXDeviceOverrides::initWithDeviceReference(speakers());
    store->setObject(Value(Array{Value(1), Value(2.5)}), "pair");
    store->setObject(Value(Array{Value(1), Value("two")}), "mixed");
    store->setObject(Value(Array{}), "empty");
    store->setObject(Value(true), "hv");
    store->setObject(Value("text"), "label");
    // The second argument is the required length, so 2 accepts the pair and 3 rejects it. Without
    // it the length is free, even zero, but one element that is not a number rejects the whole
    // array.
    EXPECT_TRUE(store->numberArrayForKey("pair", 2).has_value());
    EXPECT_FALSE(store->numberArrayForKey("pair", 3).has_value());
    EXPECT_FALSE(store->numberArrayForKey("mixed").has_value());
    EXPECT_TRUE(store->numberArrayForKey("empty").has_value());
    EXPECT_EQ(store->boolForKey("hv"), std::optional<Value>(Value(true)));
    // A reader does not convert: text is not read as a boolean, nor a boolean as text. A value of
    // the wrong kind reads like a missing one.
    EXPECT_FALSE(store->boolForKey("label").has_value());
    EXPECT_EQ(store->stringForKey("label"), std::optional<std::string>("text"));
    EXPECT_FALSE(store->stringForKey("hv").has_value());
    EXPECT_FALSE(store->doubleForKey("missing").has_value());
    EXPECT_EQ(std::string(store->valueForKey("label").get<Value>() ? "present" : "absent"), "present");
}

TEST(HDXDeviceOverrides, ChangesAreAnnouncedOnceWhoeverWritesThem)
{
    ScratchSuite scratch;
    auto first = HDXDeviceOverrides::initWithDeviceReference(speakers());
    auto second = HDXDeviceOverrides::initWithDeviceReference(speakers());
    Announcements heard;
    heard.observe(*first, "name_override");
    heard.observe(*first, "name_override[owner]");

    first->setObject(Value("Desk"), "name_override");   // Announced by the store itself.
    drainNotifications();                                // Its own change comes back unchanged.
    // Both keys are observed, yet the store's own write gives one announcement, for the override
    // and not for its owner key.
    ASSERT_EQ(heard.seen().size(), 1u);

    // The identifier is shared by both stores, so changing it here makes the next write count as
    // another application's. The owner then differs as well as the value, and the first store
    // hears two more changes: 1 + 2 = 3.
    HDXDeviceOverrides::setMainBundleIdentifier("com.example.other");
    second->setObject(Value("Couch"), "name_override");  // Reaches the first store through the suite.
    ASSERT_TRUE(heard.waitForCount(3));
    // The wait above also passes with more than three changes, so the queue is emptied before the
    // exact count is checked.
    drainNotifications();
    auto seen = heard.seen();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(std::string("name_override"), std::optional<Value>(Value("Desk"))));
    // Compared as a set, because the order in which the two keys of one write are announced is not
    // part of the contract.
    std::set<std::string> keys{seen[1].first, seen[2].first};
    EXPECT_EQ(keys, (std::set<std::string>{"name_override", "name_override[owner]"}));
    EXPECT_EQ(first->objectForKey("name_override"), std::optional<Value>(Value("Couch")));

    // The whole entry removed elsewhere: the cache empties without a word.
    EXPECT_EQ(HDXDeviceOverrides::removeOverridesForDeviceUIDs({"Speakers"}), 1u);
    EXPECT_TRUE(eventually([&] { return !first->objectForKey("name_override").has_value(); }));
    // Still three: neither the removed override nor its owner key was announced.
    EXPECT_EQ(heard.seen().size(), 3u);
}

// A store that writes before the notice of another writer's key has reached
// it must not wipe that key out of the suite.
TEST(HDXDeviceOverrides, AWriteDoesNotLoseAKeyWhoseNoticeIsStillOnItsWay)
{
    ScratchSuite scratch;
    auto first = HDXDeviceOverrides::initWithDeviceReference(speakers());
    auto second = HDXDeviceOverrides::initWithDeviceReference(speakers());
    auto held = std::make_shared<platform::dispatch::Semaphore>(0);
    // Blocks the notification queue, so neither store can learn of the other's write until the
    // semaphore is signalled. The lambda shares ownership of the semaphore and keeps it alive
    // while the queue waits on it.
    HDXDeviceOverrides::notificationQueue()->async([held] { held->wait(); });   // Notices wait behind this.

    first->setObject(Value(0.5), "volume_override");
    second->setObject(Value(true), "mute_override");
    // Read straight from the suite while both caches are out of date. Had the second write stored
    // its own cached entry whole, "volume_override" would be gone.
    Dictionary entry = scratch.entry(first->key());
    // A missing key is replaced by an empty value, so a lost override fails the comparison instead
    // of dereferencing null.
    EXPECT_EQ(entry.find("volume_override") ? *entry.find("volume_override") : Value(), Value(0.5));
    EXPECT_EQ(entry.find("mute_override") ? *entry.find("mute_override") : Value(), Value(true));

    // Must come before the drain, which waits for the queue and would otherwise never return.
    held->signal();
    drainNotifications();
    EXPECT_EQ(first->objectForKey("mute_override"), std::optional<Value>(Value(true)));
    EXPECT_EQ(second->objectForKey("volume_override"), std::optional<Value>(Value(0.5)));
}

TEST(HDXDeviceOverrides, FactoryResetRemovesOnlyWhatThisApplicationOwns)
{
    ScratchSuite scratch;
    auto suite = scratch.suite();
    // One entry with three kinds of override: owned by this application, owned by another, and
    // without an owner. Only the first may go, together with its owner key.
    ASSERT_TRUE(suite->setObject(speakers().string(), Value(Dictionary{
        {"mine", Value(1)}, {"mine[owner]", Value("com.example.app")},
        {"theirs", Value(2)}, {"theirs[owner]", Value("com.example.other")},
        {"nobodys", Value(3)},
    })).ok());
    ASSERT_TRUE(suite->setObject("{not a reference}", Value(Dictionary{{"mine", Value(1)}, {"mine[owner]", Value("com.example.app")}})).ok());
    // The contents match the entry above, but the key is not in braces. That alone keeps it out of
    // the reset.
    ASSERT_TRUE(suite->setObject("NSGlobalThing", Value(Dictionary{{"mine", Value(1)}, {"mine[owner]", Value("com.example.app")}})).ok());

    HDXDeviceOverrides::performFactoryReset();

    Dictionary entry = scratch.entry(speakers().string());
    EXPECT_FALSE(entry.contains("mine"));
    EXPECT_FALSE(entry.contains("mine[owner]"));
    EXPECT_TRUE(entry.contains("theirs"));
    EXPECT_TRUE(entry.contains("theirs[owner]"));
    EXPECT_TRUE(entry.contains("nobodys"));
    EXPECT_FALSE(suite->objectForKey("{not a reference}").has_value());   // Emptied, so removed.
    EXPECT_TRUE(suite->objectForKey("NSGlobalThing").has_value());        // Not an entry at all.

    // Without a bundle identifier nothing is anyone's to reset.
    HDXDeviceOverrides::setMainBundleIdentifier(std::nullopt);
    ASSERT_TRUE(suite->setObject(speakers().string(), Value(Dictionary{{"mine", Value(1)}, {"mine[owner]", Value("")}})).ok());
    HDXDeviceOverrides::performFactoryReset();
    EXPECT_TRUE(scratch.entry(speakers().string()).contains("mine"));
}

TEST(HDXDeviceOverrides, StoredDeviceUIDsAndRemoval)
{
    ScratchSuite scratch;
    auto suite = scratch.suite();
    const Value some(Dictionary{{"k", Value(1)}});
    ASSERT_TRUE(suite->setObject(speakers().string(), some).ok());
    ASSERT_TRUE(suite->setObject(usbUnit("USB-1").string(), some).ok());
    ASSERT_TRUE(suite->setObject(HDXDeviceReference::initWithVirtualDefaultOutputDevice().string(), some).ok());
    ASSERT_TRUE(suite->setObject("{broken}", some).ok());
    // The entry for the virtual default output and the one with a broken key are both stored, but
    // neither adds a UID to the set.
    EXPECT_EQ(HDXDeviceOverrides::storedDeviceUIDs(), (std::set<std::string>{"Speakers", "USB-1"}));
    // An empty set means remove nothing, not remove everything.
    EXPECT_EQ(HDXDeviceOverrides::removeOverridesForDeviceUIDs({}), 0u);
    // The result counts what was removed, so the unknown UID adds nothing and is no error.
    EXPECT_EQ(HDXDeviceOverrides::removeOverridesForDeviceUIDs({"USB-1", "Nowhere"}), 1u);
    EXPECT_EQ(HDXDeviceOverrides::storedDeviceUIDs(), (std::set<std::string>{"Speakers"}));
}

TEST(HDXDeviceOverrides, TwoProcessesEachSeeTheOthersChange)
{
    ScratchSuite scratch;
    auto store = HDXDeviceOverrides::initWithDeviceReference(speakers());
    Announcements heard;
    heard.observe(*store, "volume_override");
    // Stored before the child starts, so that the child finds it at once. It is not the observed
    // key, hence no announcement.
    store->setObject(Value(0.25), "mute_override");
    ASSERT_EQ(heard.seen().size(), 0u);

    // The child sees "mute_override", writes "volume_override" and waits for "name_override".
    std::thread child([&] { EXPECT_EQ(runChildTests("HDXDeviceOverridesChild.*", kChildDirectoryVariable, scratch.path(), kRealTimeLimit), 0); });
    ASSERT_TRUE(heard.waitForCount(1));
    EXPECT_EQ(heard.seen().front().second, std::optional<Value>(Value(0.75)));
    // The owner is the identifier set in the child, which shows that the write came from the other
    // process.
    EXPECT_EQ(store->objectForKey("volume_override[owner]"), std::optional<Value>(Value("com.example.child")));
    // The child is waiting for this key and does not finish without it, so the write has to come
    // before the join.
    store->setObject(Value("Desk"), "name_override");
    child.join();
    // The child's last write may still be on its way when the child has exited.
    EXPECT_TRUE(eventually([&] { return store->objectForKey("child-saw").has_value(); }));
    EXPECT_EQ(store->objectForKey("child-saw"), std::optional<Value>(Value("Desk")));
}

// The DISABLED_ prefix keeps this half out of ordinary runs. If disabled tests are run by hand,
// the missing environment variable makes it skip.
TEST(HDXDeviceOverridesChild, DISABLED_AnswersTheParent)
{
    const char* directory = std::getenv(kChildDirectoryVariable);
    if (!directory)
        GTEST_SKIP() << "started only by the two-process test";
    // Points this process at the parent's directory before the store is created, so that the store
    // reads the parent's suite.
    UserDefaults::setDirectory(std::filesystem::path(directory));
    HDXDeviceOverrides::setMainBundleIdentifier("com.example.child");
    auto store = HDXDeviceOverrides::initWithDeviceReference(speakers());
    Announcements heard;
    // Observing starts before "volume_override" is written. The parent writes "name_override" only
    // after hearing of that write, so its answer cannot come before the observation.
    heard.observe(*store, "name_override");
    EXPECT_EQ(store->objectForKey("mute_override"), std::optional<Value>(Value(0.25)));
    store->setObject(Value(0.75), "volume_override");
    ASSERT_TRUE(heard.waitForCount(1));
    // A removal would be recorded without a value, and the next line dereferences it.
    ASSERT_TRUE(heard.seen().front().second.has_value());
    // Writes back the value it was told of, not a constant, so the parent can check that its own
    // change arrived intact.
    store->setObject(*heard.seen().front().second, "child-saw");
}

} // namespace
