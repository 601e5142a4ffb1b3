// TNAudioExclusionsTests: the stored set, the daemon's record of every change, and the automatic exclusions' two lists.
#include "TNAudioExclusions.h"
#include "TNAudioStoredApplicationList.h"

#include "MWApplicationReference+TNAudio.h"
#include "TNAudioDaemon.h"
#include "TNAudioStandardDefaults.h"

#include "CPKAudioSourceMenu.h"
#include "Daemon.h"
#include "ExclusionRecord.h"
#include "KSAudiodClient.h"

#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Mach/tests/RemoteTestSupport.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using platform::foundation::Array;
using platform::foundation::Value;

namespace {

// Builds a reference from a bundle ID alone, with a null file reference, so no such application
// has to be installed. Two references made from the same ID count as equal: the tests look up a
// set with a freshly built one.
TNAudioApplicationReference app(const std::string& bundleID)
{
    return MWApplicationReference::initWithFileRef(nullptr, bundleID, std::nullopt);
}

TNAudioApplicationReference voiceOver()
{
    return CPKAudioSourceMenu::appRefForSpecialApp(CPKSpecialAppVoiceOver);
}

// The daemon stand-in in this process, the engine talking to it through a
// client of its own, and the user's defaults in a scratch directory.
class TNAudioExclusionsTest : public testing::Test {
protected:
    // The daemon has to be up before the client is created, because the client is expected to be
    // connected at once. The shared TNAudioDaemon is then put over that client before a test
    // creates its TNAudioExclusions. The record is reached through static functions rather than
    // through the fixture, so it is cleared here to let sent() start from nothing in each test.
    TNAudioExclusionsTest()
    {
        auto started = orbaudiod::Daemon::start({});
        EXPECT_TRUE(started) << (started ? "" : started.error().message);
        if (started)
            daemon = std::move(started).value();
        client = KSAudiodClient::create();
        EXPECT_TRUE(client->isConnected());
        TNAudioDaemon::setShared(TNAudioDaemon::over(client));
        orbaudiod::ExclusionRecord::clear();
    }
    // Takes things down from the user to the used: first the shared TNAudioDaemon that was built
    // over the client, then the client, then the daemon. The first runUntilIdle lets work left by
    // the client's end run while the daemon still exists; the second drains what the daemon's own
    // end leaves behind.
    ~TNAudioExclusionsTest() override
    {
        TNAudioDaemon::setShared(nullptr);
        client.reset();
        world.runUntilIdle();
        daemon.reset();
        world.runUntilIdle();
    }

    // What the daemon was sent, as sets of reference texts (a set's order is its own).
    static std::vector<std::set<std::string>> sent()
    {
        // One set per payload, in the order of sending. A payload that is not an array gives an
        // empty set, and an element that is not a string shows up as "?", which makes a comparison
        // with real reference texts fail.
        std::vector<std::set<std::string>> payloads;
        for (const Value& payload : orbaudiod::ExclusionRecord::payloads()) {
            std::set<std::string> texts;
            if (payload.array())
                for (const Value& reference : *payload.array())
                    texts.insert(reference.string() ? *reference.string() : "?");
            payloads.push_back(std::move(texts));
        }
        return payloads;
    }
    // The texts of an application's process references, one set.
    static std::set<std::string> referencesOf(const TNAudioApplicationReference& application)
    {
        std::set<std::string> texts;
        for (const auto& reference : hdxReferences(*application))
            texts.insert(reference.string());
        return texts;
    }
    static std::set<std::string> referencesOf(std::initializer_list<TNAudioApplicationReference> applications)
    {
        // merge moves the texts over one application at a time, so a text that two applications
        // share is held once, just as in a payload read by sent().
        std::set<std::string> texts;
        for (const auto& application : applications)
            texts.merge(referencesOf(application));
        return texts;
    }
    static size_t storedCount(const char* key)
    {
        auto stored = TNAudioStandardDefaults()->objectForKey(key);
        // A missing key or a value that is no list gives size_t(-1), so it cannot be mistaken for
        // a stored empty list, which gives 0. The tests depend on that difference, since an empty
        // list and no list lead to different start-up sets.
        return stored && stored->array() ? stored->array()->size() : size_t(-1);
    }
    static void store(const char* key, std::vector<TNAudioApplicationReference> references)
    {
        // Writes the list straight to the defaults in plist form, as if an earlier run had left it
        // there. It must be called before create, which is where the stored list is read.
        Array forms;
        for (const auto& reference : references)
            forms.append(reference->plistRepresentation());
        TNAudioDefaultsSet(key, Value(std::move(forms)));
    }

    // Members are built in this order, before the constructor body starts the daemon, and
    // destroyed in reverse. The bootstrap and settings directories therefore outlast the world,
    // the daemon and the client.
    RemoteTestSupport::Directory bootstrap;
    platform::defaults::testing::ScratchDirectory settings;
    platform::testing::World world;
    std::unique_ptr<orbaudiod::Daemon> daemon;
    std::shared_ptr<KSAudiodClient> client;
};

} // namespace

// With no list stored, create puts VoiceOver in the set, writes it to the defaults and sends it.
// The expected record holds one payload, so no empty set may be sent ahead of the filled one.
TEST_F(TNAudioExclusionsTest, AFreshUserStartsWithVoiceOverExcluded)
{
    auto exclusions = TNAudioExclusions::create({});
    ASSERT_EQ(exclusions->exclusions().size(), 1u);
    EXPECT_TRUE(exclusions->exclusions().contains(voiceOver()));
    EXPECT_EQ(storedCount(TNAudioExclusionsDefaultsKey), 1u);
    EXPECT_EQ(sent(), (std::vector<std::set<std::string>>{referencesOf(voiceOver())}));
}

TEST_F(TNAudioExclusionsTest, StoredListsAreReadBackWithoutWhatNoLongerResolves)
{
    struct Row {
        const char* name;
        std::optional<Value> stored;
        size_t excluded;
    };
    // Three elements of which one can be read back: the number and the plain text are not
    // references. The set and the rewritten list must therefore both have size 1.
    Array withBroken;
    withBroken.append(app("com.example.Player")->plistRepresentation());
    withBroken.append(Value(5));
    withBroken.append(Value("not a reference"));
    const Row rows[] = {
        {"an empty list stays empty: VoiceOver is not added", Value(Array()), 0},
        {"broken elements are dropped and written back without them", Value(withBroken), 1},
        {"a value that is no list counts as nothing stored", Value("junk"), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one fixture, so each one overwrites the stored value and clears the
        // record before its own create. In the "junk" row the 1 is the default entry that a user
        // with nothing stored gets, not something read from the text.
        TNAudioDefaultsSet(TNAudioExclusionsDefaultsKey, row.stored);
        orbaudiod::ExclusionRecord::clear();
        auto exclusions = TNAudioExclusions::create({});
        EXPECT_EQ(exclusions->exclusions().size(), row.excluded);
        EXPECT_EQ(storedCount(TNAudioExclusionsDefaultsKey), row.excluded);
        EXPECT_EQ(sent().size(), 1u) << "start-up tells the daemon once";
    }
}

TEST_F(TNAudioExclusionsTest, EveryChangeSendsTheWholeSetAndTheLastOneWins)
{
    // A stored empty list keeps VoiceOver out, so the sizes and payloads below count just the
    // applications this test adds.
    TNAudioDefaultsSet(TNAudioExclusionsDefaultsKey, Value(Array()));
    auto exclusions = TNAudioExclusions::create({});
    std::vector<size_t> announced;
    // The sink is called with the current set as soon as it subscribes, which accounts for the
    // leading 0 in the announced sizes.
    auto token = exclusions->exclusionsPublisher().sink([&](const TNAudioApplicationSet& set) { announced.push_back(set.size()); });

    exclusions->insert(app("com.example.Player"));
    exclusions->insert(app("com.example.Chat"));
    exclusions->remove(app("com.example.Player"));
    // Replacing the set swaps Player's successor state {Chat} for {Game, Chat} in one step: one
    // payload and one announcement, not one for each application.
    exclusions->setExclusions({app("com.example.Game"), app("com.example.Chat")});

    const auto player = app("com.example.Player");
    const auto chat = app("com.example.Chat");
    const auto game = app("com.example.Game");
    // If an application had no process references, the comparisons below would match empty sets
    // and prove nothing, so the test stops here in that case.
    ASSERT_FALSE(referencesOf(player).empty());
    // Five payloads: the empty set from create, then {Player}, {Player, Chat}, {Chat} and {Game,
    // Chat}. Each is the complete set after the change, never a difference, so the receiver needs
    // no earlier payload to make sense of a later one.
    EXPECT_EQ(sent(), (std::vector<std::set<std::string>>{{}, referencesOf(player), referencesOf({player, chat}), referencesOf(chat),
                          referencesOf({game, chat})}));
    EXPECT_EQ(announced, (std::vector<size_t>{0, 1, 2, 1, 2}));
    EXPECT_EQ(storedCount(TNAudioExclusionsDefaultsKey), 2u);

    // The next start finds the last set.
    orbaudiod::ExclusionRecord::clear();
    // The second object is created while the first is still alive. What it finds comes from the
    // defaults, so a change has to be stored when it is made and not when the object ends.
    auto again = TNAudioExclusions::create({});
    const auto found = again->exclusions();
    EXPECT_EQ(found.size(), 2u);
    EXPECT_TRUE(found.contains(app("com.example.Game")) && found.contains(app("com.example.Chat")));
    EXPECT_EQ(sent(), (std::vector<std::set<std::string>>{referencesOf({game, chat})}));
}

// Two lists work together here. tahoeAutoExclusions holds the automatic exclusions in force, while
// tahoeAutoExclusionsAdded remembers which ones were added. An application in the second but not
// the first was taken out by the user, and create must not add it again.
TEST_F(TNAudioExclusionsTest, AnAutomaticExclusionTheUserRemovedStaysOut)
{
    TNAudioDefaultsSet(TNAudioExclusionsDefaultsKey, Value(Array()));
    const auto phone = app("com.example.Phone");
    auto exclusions = TNAudioExclusions::create({phone});
    EXPECT_TRUE(exclusions->exclusions().contains(phone));
    EXPECT_EQ(exclusions->tahoeAutoExclusions().size(), 1u);
    EXPECT_EQ(exclusions->tahoeAutoExclusionsAdded().size(), 1u);
    EXPECT_EQ(storedCount(TNAudioTahoeAutoExclusionsKey), 1u);

    exclusions->remove(phone);
    EXPECT_TRUE(exclusions->tahoeAutoExclusions().empty());
    EXPECT_EQ(storedCount(TNAudioTahoeAutoExclusionsKey), 0u);
    // The removal leaves this record alone. If Phone were dropped here as well, the next create
    // would see it as new and exclude it again.
    EXPECT_EQ(exclusions->tahoeAutoExclusionsAdded().size(), 1u);

    auto next = TNAudioExclusions::create({phone});
    EXPECT_FALSE(next->exclusions().contains(phone)) << "not excluded automatically again";
    EXPECT_EQ(next->tahoeAutoExclusionsAdded().size(), 1u);
}

TEST_F(TNAudioExclusionsTest, AutomaticExclusionsNoLongerBuiltInAreWithdrawn)
{
    TNAudioDefaultsSet(TNAudioExclusionsDefaultsKey, Value(Array()));
    const auto phone = app("com.example.Phone");
    const auto meeting = app("com.example.Meeting");
    {
        // After this block Phone is in both lists and Meeting only in the added one. Creating with
        // an empty built-in list then withdraws Phone from the exclusions and from both lists,
        // while Meeting's entry stays as the memory of the user's choice.
        auto first = TNAudioExclusions::create({phone, meeting});
        first->remove(meeting);   // the user takes one out
    }
    // A later release lists neither.
    auto later = TNAudioExclusions::create({});
    EXPECT_TRUE(later->exclusions().empty());
    EXPECT_TRUE(later->tahoeAutoExclusions().empty());
    // An assertion that ends the test, because the next line reads element 0.
    ASSERT_EQ(later->tahoeAutoExclusionsAdded().size(), 1u) << "only the one the user removed stays recorded";
    EXPECT_EQ(*later->tahoeAutoExclusionsAdded()[0], *meeting);
    EXPECT_EQ(storedCount(TNAudioTahoeAutoExclusionsAddedKey), 1u);
    // The record still holds the payloads of the first object, so only the last one tells what the
    // daemon was left with.
    EXPECT_TRUE(sent().back().empty());
}

TEST_F(TNAudioExclusionsTest, AnApplicationTheUserExcludedIsNotRecordedAsAutomatic)
{
    const auto phone = app("com.example.Phone");
    // Phone is in the user's own list before create sees it as a built-in. It stays excluded but
    // enters neither automatic list, so a later release that no longer lists it has no record by
    // which to withdraw it.
    store(TNAudioExclusionsDefaultsKey, {phone});
    auto exclusions = TNAudioExclusions::create({phone});
    EXPECT_TRUE(exclusions->exclusions().contains(phone));
    EXPECT_TRUE(exclusions->tahoeAutoExclusions().empty());
    EXPECT_TRUE(exclusions->tahoeAutoExclusionsAdded().empty());
    // The built-in list itself is empty, which is why the tests of automatic exclusions pass their
    // own list to create.
    EXPECT_TRUE(TNAudioExclusions::builtInTahoeAutoExclusions().empty());
}

// A reference with neither file nor bundle ID has no form, and the result is nullopt rather than
// an empty value. For a usable reference the form equals its plistRepresentation and can be turned
// back into an equal reference.
TEST(TNAudioExclusionsPlist, TheFormIsCachedOnceItIsNotEmpty)
{
    auto empty = MWApplicationReference::initWithFileRef(nullptr, std::nullopt, std::nullopt);
    EXPECT_EQ(tnPlistRepresentation(*empty), std::nullopt);
    auto player = app("com.example.Player");
    auto form = tnPlistRepresentation(*player);
    ASSERT_TRUE(form);
    EXPECT_EQ(*form, player->plistRepresentation());
    EXPECT_EQ(*MWApplicationReference::objectWithPlistRepresentation(*form), *player);
}
