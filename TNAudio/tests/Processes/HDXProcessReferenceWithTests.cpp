// HDXProcessReferenceWithTests: one shared reference per triple, the text rule, the key's equality and hash, device references by side.
#include "HDXProcessReferenceWith.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HDXDevice+TNAudioReference.h"
#include "frmks/HDX/tests/Processes/ProcessTestWorld.h"

namespace {

using Text = std::optional<std::string>;

} // namespace

// Pins down how references are made, shared and written as text. A process reference is asked for
// by an optional bundle identifier, an optional process name and a flag, and equal triples must
// give one shared object, also across threads. The string form sorts its text into one of the two
// fields and must end at that same object. The key type is checked apart from the sharing, by
// equality and hash. Device references follow the opposite rule: asking twice gives two objects,
// so they are compared by their text.
TEST(HDXProcessReferenceWith, TheSameTripleGivesTheSameObjectAndAnyOtherAnother)
{
    auto cached = HDXProcessReferenceWith(std::string("com.example.cache"), std::nullopt, false);
    EXPECT_TRUE(cached.isSameObject(HDXProcessReferenceWith(std::string("com.example.cache"), std::nullopt, false)));
    struct Row {
        const char* name;
        Text bundleID;
        Text processName;
        bool hierarchal;
    };
    // Each row changes the cached triple in one respect. The last one holds the rule that is
    // easiest to lose: an empty name is a value of its own, so it must not be folded into the
    // absent name.
    const Row others[] = {
        {"the flag set", std::string("com.example.cache"), std::nullopt, true},
        {"a name as well", std::string("com.example.cache"), std::string("cache"), false},
        {"the text as a name instead", std::nullopt, std::string("com.example.cache"), false},
        {"an empty name is present, not absent", std::string("com.example.cache"), std::string(""), false},
    };
    for (const Row& row : others) {
        SCOPED_TRACE(row.name);
        auto other = HDXProcessReferenceWith(row.bundleID, row.processName, row.hierarchal);
        EXPECT_FALSE(other.isSameObject(cached));
        // Asking again must find the object again, which shows that these triples are shared too
        // and did not merely get a fresh object that differs from the cached one.
        EXPECT_TRUE(other.isSameObject(HDXProcessReferenceWith(row.bundleID, row.processName, row.hierarchal)));
    }
}

TEST(HDXProcessReferenceWith, ConcurrentFirstAsksShareOneObject)
{
    // All eight slots exist before the threads start, so the vector never grows under them and
    // each thread writes its own element without a lock. The placeholder has another triple, so a
    // single slot left unwritten would not match the rest.
    std::vector<HDXProcessReference> made(8, HDXProcessReferenceWith(std::nullopt, std::string("placeholder"), false));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < made.size(); ++i)
        threads.emplace_back([&made, i] { made[i] = HDXProcessReferenceWith(std::string("com.example.race"), std::string("r"), true); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& reference : made)
        EXPECT_TRUE(reference.isSameObject(made.front()));
}

TEST(HDXProcessReferenceWith, AttributesCarryWhatIsPresentAndAlwaysTheFlag)
{
    struct Row {
        Text bundleID;
        Text processName;
        bool hierarchal;
        std::string text;
    };
    // The comparison is on exact text, so the order bid, h, n counts. An absent field is left out,
    // an empty one is written as "", and the flag is written even when it is false.
    const Row rows[] = {
        {std::string("com.example.a"), std::nullopt, false, R"({"bid":"com.example.a","h":false})"},
        {std::nullopt, std::string("a"), true, R"({"h":true,"n":"a"})"},
        {std::string("com.example.a"), std::string("a"), true, R"({"bid":"com.example.a","h":true,"n":"a"})"},
        {std::nullopt, std::nullopt, false, R"({"h":false})"},
        {std::string(""), std::nullopt, true, R"({"bid":"","h":true})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(HDXProcessReferenceWith(row.bundleID, row.processName, row.hierarchal).string(), row.text);
    }
}

TEST(HDXProcessReferenceWith, ATextWithADotAnywhereIsABundleIdentifier)
{
    struct Row {
        std::string text;
        Text bundleID;
        Text processName;
    };
    // One dot in any position is enough, so "trailing." and ".leading" go to the bundle
    // identifier. The empty text has no dot and becomes a present but empty process name, not an
    // absent one.
    const Row rows[] = {
        {"Safari", std::nullopt, std::string("Safari")},
        {"com.apple.Safari", std::string("com.apple.Safari"), std::nullopt},
        {"trailing.", std::string("trailing."), std::nullopt},
        {".leading", std::string(".leading"), std::nullopt},
        {"", std::nullopt, std::string("")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto reference = HDXProcessReferenceWithString(row.text, true);
        EXPECT_TRUE(reference.isSameObject(HDXProcessReferenceWith(row.bundleID, row.processName, true)));
    }
}

TEST(HDXProcessReferenceWith, KeysEqualAndHashAlikeExactlyWhenAllThreeAgree)
{
    using Key = HDXProcessReferenceHash;
    Key::Hasher hasher;
    const Key key{std::string("ab"), std::nullopt, true};
    EXPECT_EQ(key, (Key{std::string("ab"), std::nullopt, true}));
    EXPECT_EQ(hasher(key), hasher(Key{std::string("ab"), std::nullopt, true}));
    // The first three join to the text "ab", just as the key does, and differ only in which field
    // holds what. The fourth differs in the flag alone.
    const Key unequal[] = {
        {std::nullopt, std::string("ab"), true},
        {std::string("a"), std::string("b"), true},
        {std::string("ab"), std::string(""), true},
        {std::string("ab"), std::nullopt, false},
        {std::nullopt, std::nullopt, true},
    };
    for (const Key& other : unequal) {
        SCOPED_TRACE(other.bundleID.value_or("(none)") + " / " + other.processName.value_or("(none)"));
        EXPECT_NE(key, other);
        // Presence bytes keep these apart; a hash that only joined the texts would not.
        EXPECT_NE(hasher(key), hasher(other));
    }
}

TEST(HDXDeviceReferenceOnDemand, CarriesTheSideTheFlagAndTheUIDOnly)
{
    ProcessTestWorld world;
    auto speakers = world.speakers();
    auto microphone = world.microphone();
    // The rows below dereference both devices, so a missing one has to end the test here.
    ASSERT_TRUE(speakers && microphone);
    struct Row {
        std::shared_ptr<HDXDevice> device;
        bool onDemand;
        std::string text;
    };
    const Row rows[] = {
        {speakers, true, R"({"i":false,"od":true,"uid":")" + std::string(ProcessTestWorld::kSpeakersUID) + R"("})"},
        {speakers, false, R"({"i":false,"od":false,"uid":")" + std::string(ProcessTestWorld::kSpeakersUID) + R"("})"},
        {microphone, true, R"({"i":true,"od":true,"uid":")" + std::string(ProcessTestWorld::kMicrophoneUID) + R"("})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        HDXDeviceReference reference = HDXReference(*row.device, row.onDemand);
        EXPECT_EQ(reference.string(), row.text);
        EXPECT_EQ(reference.isOnDemand(), row.onDemand);
    }
    EXPECT_FALSE(HDXReference(*speakers, true).isSameObject(HDXReference(*speakers, true))) << "a new reference each time";
}
