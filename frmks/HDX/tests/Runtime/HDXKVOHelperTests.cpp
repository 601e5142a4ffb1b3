// HDXKVOHelperTests: one announcement per real change, on the main thread, with collapsed passes.
#include "HDXKVOHelper.h"

#include <atomic>
#include <map>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

using platform::dispatch::Queue;
using platform::observation::AnyValue;
using platform::observation::Observable;
using platform::testing::World;

namespace {

// A model following the helper's contract for two keys; `live` is what the
// model really holds, `published` what observers last heard.
class Speaker : public Observable {
public:
    // The class name is set before the keys are added, and `LoudSpeaker` repeats that order for
    // its own key. The key order test at the end depends on each key being registered under the
    // class that added it.
    Speaker()
    {
        setRegisteringClass("Speaker");
        for (const char* key : {"name", "volume"})
            addKey(key);
    }
    void addKey(const std::string& key)
    {
        registerKey(key, [this, key] {
            std::lock_guard lock(mutex);
            // While an update is in progress the public getter answers from `published`, otherwise
            // from `live`. Without this switch an observer reading the key during the will-change
            // call would already see the new value. `helper` is null until `makeSpeaker` sets it,
            // and until then `live` is returned.
            return helper && helper->isUpdateInProgress() ? published[key] : live[key];
        });
        // The `_kvo_` twin of a key gives access to the published value: its getter returns
        // `published[key]` and its setter replaces it.
        registerKey("_kvo_" + key,
            [this, key] {
                std::lock_guard lock(mutex);
                // Counting the reads of the twin key lets a test tell how many passes looked at
                // the key, even when a pass announced nothing.
                ++publishedReads[key];
                return published[key];
            },
            [this, key](const AnyValue& value) {
                std::lock_guard lock(mutex);
                published[key] = value;
                return true;
            },
            false);
    }
    void setLive(const std::string& key, AnyValue value)
    {
        std::lock_guard lock(mutex);
        live[key] = std::move(value);
    }
    int reads(const std::string& key)
    {
        std::lock_guard lock(mutex);
        return publishedReads[key];
    }

    // Set after construction, because `create` is given the shared pointer to the finished
    // speaker.
    std::shared_ptr<HDXKVOHelper> helper;
    std::mutex mutex;
    std::map<std::string, AnyValue> live;       // Guarded by mutex.
    std::map<std::string, AnyValue> published;  // Guarded by mutex.
    std::map<std::string, int> publishedReads;  // Guarded by mutex.
};

// The base constructor runs first, so "name" and "volume" are already registered under "Speaker"
// when the class name changes and "boost" is added.
class LoudSpeaker : public Speaker {
public:
    LoudSpeaker()
    {
        setRegisteringClass("LoudSpeaker");
        addKey("boost");
    }
};

std::shared_ptr<Speaker> makeSpeaker()
{
    auto speaker = std::make_shared<Speaker>();
    speaker->helper = HDXKVOHelper::create(speaker);
    return speaker;
}

struct Heard {
    std::string key;
    AnyValue oldValue;
    AnyValue newValue;
    bool onMain;
};

// The observer keeps a reference to `heard`, so the vector must outlive the returned observation.
// Callers declare the vector first, which makes the token go away before it.
std::shared_ptr<Observable::Observation> listen(Speaker& speaker, const std::string& key, std::vector<Heard>& heard)
{
    return speaker.observe(key, Observable::Old | Observable::New, [&heard](const Observable::Change& change) {
        heard.push_back({change.key, change.oldValue, change.newValue, platform::dispatch::isMainThread()});
    });
}

} // namespace

TEST(HDXKVOHelper, AnnouncesOnlyRealChanges)
{
    struct Row {
        const char* name;
        // A default-constructed `AnyValue()` stands for an absent value in `before` and `after`.
        AnyValue before;
        AnyValue after;
        bool announced;
    };
    const Row rows[] = {
        {"equal values", AnyValue("Speakers"), AnyValue("Speakers"), false},
        {"a new value", AnyValue("Speakers"), AnyValue("Headphones"), true},
        {"present to absent", AnyValue("Speakers"), AnyValue(), true},
        {"absent to present", AnyValue(), AnyValue("Speakers"), true},
        {"absent to absent", AnyValue(), AnyValue(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World world;
        auto speaker = makeSpeaker();
        speaker->setLive("name", row.before);
        // Publishes `before` ahead of the observer's registration. Otherwise the update under test
        // would start from an absent published value, and the row "equal values" would hear a
        // change.
        speaker->helper->updateAllValues();
        std::vector<Heard> heard;
        auto token = listen(*speaker, "name", heard);
        speaker->setLive("name", row.after);
        speaker->helper->updateValueForKey("name");
        // The second request finds the published value equal to the live one, so even a row with a
        // real change must be heard just once.
        speaker->helper->updateValueForKey("name");
        ASSERT_EQ(heard.size(), row.announced ? 1u : 0u);
        if (row.announced) {
            EXPECT_EQ(heard[0].oldValue, row.before);
            EXPECT_EQ(heard[0].newValue, row.after);
        }
    }
}

TEST(HDXKVOHelper, GetterAnswersThePublishedValueDuringWillChange)
{
    World world;
    auto speaker = makeSpeaker();
    speaker->setLive("volume", 0.5f);
    speaker->helper->updateAllValues();
    speaker->setLive("volume", 0.8f);
    std::vector<std::string> seen;
    auto token = speaker->observe("volume", Observable::Prior, [&](const Observable::Change& change) {
        // Reads the public getter from inside the notification. At the prior call `published`
        // still holds 0.5; at the second call it has been replaced, so the answer is 0.8.
        AnyValue now = speaker->valueForKey("volume");
        // Any value other than 0.5 is labelled "new", so the pair "will old", "did new" shows both
        // the values and their order.
        seen.push_back(std::string(change.isPrior ? "will " : "did ") + (now == AnyValue(0.5f) ? "old" : "new"));
    });
    speaker->helper->updateValueForKey("volume");
    EXPECT_EQ(seen, (std::vector<std::string>{"will old", "did new"}));
    EXPECT_FALSE(speaker->helper->isUpdateInProgress());
}

TEST(HDXKVOHelper, BackgroundRequestsCollapseIntoOneFollowUpPassOnMain)
{
    World world;
    auto speaker = makeSpeaker();
    std::vector<Heard> heard;
    auto nameToken = listen(*speaker, "name", heard);
    auto volumeToken = listen(*speaker, "volume", heard);
    speaker->setLive("name", AnyValue("Desk"));
    speaker->setLive("volume", 0.3f);
    // Joined before the main queue runs anything.
    platform::dispatch::Thread::start("test.hal", [&] {
        speaker->helper->updateValueForKey("name");
        speaker->helper->updateValueForKey("volume");
        speaker->helper->updateValueForKey("name");
    })->join();
    // The thread has finished its three requests, yet nobody has been told: the announcements wait
    // for the main queue, which first runs in `runUntilIdle` below.
    EXPECT_TRUE(heard.empty());
    world.runUntilIdle();
    // The first request's pass reads "name" only; the follow-up pass reads every key.
    EXPECT_EQ(speaker->reads("name"), 2);
    // Three requests lead to two passes. "volume" is not read by the first one, so a count of 1
    // shows that the second and third requests shared a single follow-up.
    EXPECT_EQ(speaker->reads("volume"), 1);
    // "name" is read twice but announced once, because the follow-up pass finds its published
    // value already up to date.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].key, "name");
    EXPECT_EQ(heard[1].key, "volume");
    EXPECT_TRUE(heard[0].onMain && heard[1].onMain);
}

TEST(HDXKVOHelper, RequestFromADidChangeCallbackQueuesAFullPassInsteadOfNesting)
{
    World world;
    auto speaker = makeSpeaker();
    std::vector<Heard> heard;
    bool volumeHeardInside = false;
    auto volumeToken = listen(*speaker, "volume", heard);
    auto nameToken = speaker->observe("name", Observable::New, [&](const Observable::Change&) {
        speaker->setLive("volume", 0.9f);
        // This request arrives while the update of "name" is still notifying. A nested update
        // would fill `heard` before the next line and set `volumeHeardInside`.
        speaker->helper->updateValueForKey("volume");
        volumeHeardInside = !heard.empty();
    });
    speaker->setLive("name", AnyValue("Office"));
    speaker->helper->updateValueForKey("name");
    EXPECT_FALSE(volumeHeardInside);
    // Still empty after the outer update has returned: the follow-up pass runs from the main queue
    // and not at the end of the call.
    EXPECT_TRUE(heard.empty());
    world.runUntilIdle();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].newValue, AnyValue(0.9f));
}

TEST(HDXKVOHelper, HelperOfAGoneObjectIgnoresRequests)
{
    World world;
    auto speaker = makeSpeaker();
    // The local copy keeps the helper alive once the speaker is gone. The speaker's own pointer is
    // reset as well, so that the test alone holds the helper.
    auto helper = speaker->helper;
    speaker->helper.reset();
    speaker.reset();
    helper->updateAllValues();
    // The request above came from the test's thread; this one comes from another thread, and the
    // main queue is then drained so that work it may have queued runs too.
    platform::dispatch::Thread::start("test.late", [&] { helper->updateValueForKey("name"); })->join();
    world.runUntilIdle();
    EXPECT_FALSE(helper->isUpdateInProgress());
}

TEST(HDXKVOHelper, SubclassKeysComeFirstThenTheSuperclasses)
{
    auto speaker = std::make_shared<LoudSpeaker>();
    // The helper is not stored in the speaker here, since the test asks only for the key list and
    // never updates a value.
    auto helper = HDXKVOHelper::create(speaker);
    EXPECT_EQ(helper->observableKeys(), (std::vector<std::string>{"boost", "name", "volume"}));
}
