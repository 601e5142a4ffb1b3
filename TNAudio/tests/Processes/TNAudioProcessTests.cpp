// TNAudioProcessTests: a source's activity states, device grace, unlisted output and references, on the virtual clock.
#include "TNAudioProcess.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "HDXProcessReference+CustomHash.h"
#include "ProcessManagerTestWorld.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Foundation/Dictionary.h"

using namespace std::chrono_literals;
using platform::dispatch::MonotonicClock;
using platform::dispatch::durationFromSeconds;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// Passes no reference list at all (std::nullopt), unlike the reference tests further down, which
// hand create an explicit vector. Giving std::nullopt as the bundle identifier makes a source
// known by its name alone.
TNAudioProcessPtr player(std::optional<std::string> bundleID = std::string("com.example.player"), bool unbundled = false)
{
    auto reference = MWApplicationReference::initWithFileRef(nullptr, std::move(bundleID), std::string("Player"));
    return TNAudioProcess::create(reference, std::nullopt, unbundled);
}

HDXProcessReference reference(std::initializer_list<std::pair<std::string_view, Value>> attributes)
{
    // Each value keeps the type it was given, so a process id arrives as a number and a flag as a
    // boolean. An empty list makes a reference without attributes, which one row below relies on.
    Dictionary dictionary;
    for (const auto& [key, value] : attributes)
        dictionary.set(Value(key), value);
    return HDXProcessReference::initWithAttributes(std::move(dictionary));
}

bool hasLine(const std::string& text)
{
    // Matches any part of a line, so callers need not know what the source's description puts
    // before the text they look for.
    auto lines = ProcessManagerTestWorld::debugger()->lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class SourceOnTheClock : public testing::Test {
protected:
    // Moves the clock to `seconds` after the test's start.
    void at(double seconds)
    {
        // The target is absolute, so tests can state times as seconds since the start: at(1)
        // followed by at(3.999) advances by 2.999 s. Repeating a time advances by nothing. Times
        // have to be given in rising order, since an earlier one would ask for a negative advance.
        auto target = m_start + durationFromSeconds(seconds);
        m_world.world.advance(target - MonotonicClock::now());
    }
    std::vector<double> builds() const { return m_world.buildTimes(m_start); }

    ProcessManagerTestWorld m_world;
    // Has to stay below m_world: members are initialised in the order they are declared, so the
    // start is read once the world exists. at() and builds() both count from it.
    platform::dispatch::TimePoint m_start = MonotonicClock::now();
};

} // namespace

TEST_F(SourceOnTheClock, ANewSourceRunsAndHasNotPlayed)
{
    auto source = player();
    EXPECT_TRUE(source->isRunning());
    EXPECT_FALSE(source->isActive());
    EXPECT_FALSE(source->recentlyActive());
    EXPECT_TRUE(source->activeDevices().empty());
    // A source that never played has no last time to subtract, so its answer must be larger than
    // any real window. The loose bound accepts any such huge value, infinity included.
    EXPECT_GT(source->timeSinceActive(), 1e300);
    EXPECT_EQ(source->name(), "Player");
    // Compares just the last seven characters, the length of ":Player", and leaves what precedes
    // the name unchecked.
    EXPECT_EQ(source->description().substr(source->description().size() - 7), ":Player");
}

TEST_F(SourceOnTheClock, ActivityMovesThroughActiveRecentlyActiveAndInactive)
{
    // The first three values after the name are inputs; returns, active and recently are what must
    // come out. returns is true just for a change from not active to active, not for every report
    // of playing.
    struct Step {
        const char* name;
        double at;
        bool running;
        bool argument;
        bool returns, active, recently;
    };
    // The rows share one source and build on each other, so their order matters. Having stopped at
    // 10, the source is still recent at 69.9 (59.9 s) and no longer at 70, so the 60 s limit
    // itself is already outside.
    const Step steps[] = {
        {"starts playing", 0, true, true, true, true, true},
        {"still playing: not newly active", 0, true, true, false, true, true},
        {"stops", 10, true, false, false, false, true},
        {"59.9 s later still recent", 69.9, true, false, false, false, true},
        {"60 s later inactive", 70, true, false, false, false, false},
        {"plays again", 71, true, true, true, true, true},
        {"reported active while not running: ignored, and stops", 72, false, true, false, false, true},
    };
    auto source = player();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        at(step.at);
        // Running is set before the update because updateActive judges its argument against it: in
        // the last row active=true arrives for a source that has just stopped running and has to
        // count as a stop.
        source->setIsRunning(step.running);
        EXPECT_EQ(source->updateActive(step.argument), step.returns);
        EXPECT_EQ(source->isActive(), step.active);
        EXPECT_EQ(source->recentlyActive(), step.recently);
    }
    EXPECT_TRUE(hasLine("-ignoring active=true for non-running process"));
    EXPECT_TRUE(hasLine(":Player-active=true"));
    EXPECT_EQ(source->timeSinceActive(), 0.0);
    // Each stop asks for an update 60 s later (plus the request's own 0.1 s).
    at(140);
    // The stops at 10 and 72 give 10 + 60 + 0.1 = 70.1 and 72 + 60 + 0.1 = 132.1. Exactly two
    // builds also means that starting to play, and reporting inactive again at 69.9 and 70, ask
    // for none.
    std::vector<double> expected = {70.1, 132.1};
    auto times = builds();
    ASSERT_EQ(times.size(), expected.size());
    for (size_t index = 0; index < times.size(); ++index)
        EXPECT_NEAR(times[index], expected[index], 1e-6);
    // Counted from the stop at 72, not from the start at 71: 140 - 72 = 68.
    EXPECT_NEAR(source->timeSinceActive(), 68.0, 1e-6);
}

TEST_F(SourceOnTheClock, ALeftDeviceCountsAsPlayedForTheGraceThenAnUpdateFollows)
{
    auto speakers = m_world.speakers();
    auto source = player();
    source->updateActiveDevices({speakers});
    EXPECT_TRUE(source->wasActiveRecently(speakers));
    at(1);
    source->updateActiveDevices({});
    // The list of active devices empties at once; the grace lives solely in wasActiveRecently.
    EXPECT_TRUE(source->activeDevices().empty());
    struct Check {
        const char* name;
        double at;
        bool recently;
        size_t builds;
    };
    // The device leaves at 1 and the grace lasts 3 s, so 3.999 is inside and 4.0 is outside. The
    // build comes at 1 + 3.1 + 0.1 = 4.2, after the grace has run out, so that pass already sees
    // the device as no longer played.
    const Check checks[] = {
        {"just before the grace ends", 3.999, true, 0},
        {"the grace has passed", 4.0, false, 0},
        {"the follow-up has not come yet", 4.199, false, 0},
        {"3.1 s after leaving, plus the request's 0.1 s", 4.2, false, 1},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.name);
        at(check.at);
        EXPECT_EQ(source->wasActiveRecently(speakers), check.recently);
        EXPECT_EQ(builds().size(), check.builds);
    }
    EXPECT_FALSE(source->wasActiveRecently(m_world.microphone()));
}

TEST_F(SourceOnTheClock, UnlistedOutputCountsAfterItsFirstSecond)
{
    auto source = player();
    EXPECT_FALSE(source->updateUnlistedOutput(true));
    at(0.999);
    EXPECT_FALSE(source->playsOnUnlistedOutput());
    // Reporting the output again must not restart the second. Were it counted from 0.999, the
    // check at 1.0 would still be false.
    EXPECT_FALSE(source->updateUnlistedOutput(true));
    at(1.0);
    // Turns true with no report in between, so the answer follows the clock and not the last
    // return value of updateUnlistedOutput.
    EXPECT_TRUE(source->playsOnUnlistedOutput());
    at(1.2);
    // An assertion, since the next line reads the first element. One build for two reports shows
    // that the repeated report asks for no second follow-up; at 1.2 it comes after the second has
    // passed, when the output already counts.
    ASSERT_EQ(builds().size(), 1u);
    EXPECT_NEAR(builds()[0], 1.2, 1e-6);
    EXPECT_TRUE(source->updateUnlistedOutput(true));
    // Ending takes effect at once: there is no grace here as there is for a device that was left.
    EXPECT_FALSE(source->updateUnlistedOutput(false));
    EXPECT_FALSE(source->playsOnUnlistedOutput());
}

TEST_F(SourceOnTheClock, PlayedSinceTheSystemOutputChangedOnlyWhenPlayedAfterIt)
{
    auto speakers = m_world.speakers();
    auto microphone = m_world.microphone();
    auto source = player();
    source->updateActiveDevices({speakers});
    at(1);
    // The date belongs to the class, so it applies to both sources in this test and outlives them.
    TNAudioProcess::setSystemOutputChangeDate(MonotonicClock::now());
    at(2);
    source->updateActiveDevices({microphone});
    // The speakers were reported at 0 and dropped at 2, on either side of the change at 1. The
    // report decides here, whereas the grace for a left device runs from its leaving.
    EXPECT_FALSE(source->hasPlayedSinceSystemOutputChange(speakers)) << "last played before the change";
    EXPECT_TRUE(source->hasPlayedSinceSystemOutputChange(microphone));
    auto other = player();
    EXPECT_FALSE(other->hasPlayedSinceSystemOutputChange(speakers)) << "never played";
    // Puts the shared date back to the earliest time point, so that the change at 1 does not reach
    // into later tests.
    TNAudioProcess::setSystemOutputChangeDate(platform::dispatch::TimePoint::min());
}

TEST(TNAudioProcessReferences, ObservedReferencesAreOneWhenOnlyTheirPathDiffers)
{
    struct Row {
        const char* name;
        std::vector<HDXProcessReference> observed;
        size_t kept;
    };
    // Two references count as one when everything but the path agrees. An attribute that one has
    // and the other lacks is a difference too, as the last row shows.
    const Row rows[] = {
        {"only the path differs", {reference({{"bid", Value("com.a")}, {"h", Value(true)}}),
                                      reference({{"bid", Value("com.a")}, {"h", Value(true)}, {"path", Value("/Apps/A")}})}, 1},
        {"the process id differs", {reference({{"bid", Value("com.a")}, {"pid", Value(40)}}),
                                       reference({{"bid", Value("com.a")}, {"pid", Value(41)}})}, 2},
        {"the flag differs", {reference({{"n", Value("a")}, {"h", Value(true)}}), reference({{"n", Value("a")}, {"h", Value(false)}})}, 2},
        {"a name against none", {reference({{"n", Value("a")}}), reference({})}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With references given, the source's own list is exactly them.
        auto source = TNAudioProcess::create(MWApplicationReference::initWithFileRef(nullptr, std::string("com.a"), std::nullopt),
            std::vector<HDXProcessReference>{}, false);
        {
            // The caller holds the source's lock while adding, and the scope releases it before
            // the list is read back.
            std::lock_guard lock(source->lock());
            source->addObservedReferences(row.observed);
            // The second round offers the same references again and must add nothing: where two
            // are kept, four were offered.
            source->addObservedReferences(row.observed);
        }
        EXPECT_EQ(source->hdxReferences().size(), row.kept);
    }
    // References that compare equal have to hash equally, or a hashed container could keep both.
    // The path therefore stays out of the hash as it stays out of the comparison.
    EXPECT_EQ(customHash(reference({{"bid", Value("com.a")}})), customHash(reference({{"bid", Value("com.a")}, {"path", Value("/x")}})));
}

TEST(TNAudioProcessReferences, UnbundledSourcesKnowTheirProcessesByPidAlone)
{
    // A bundle identifier is present, so it is the flag alone that makes this source unbundled.
    auto source = player(std::string("com.example.player"), true);
    {
        std::lock_guard lock(source->lock());
        // Five go in and two remain. The two with pid 500 become one once all but the pid is
        // dropped, 501 stays, and pid 1 and the reference without a pid are left out.
        source->replaceObservedReferences({
            reference({{"bid", Value("com.example.player")}, {"pid", Value(500)}, {"h", Value(true)}}),
            reference({{"n", Value("player")}, {"pid", Value(500)}}),
            reference({{"pid", Value(501)}}),
            reference({{"pid", Value(1)}}),
            reference({{"n", Value("no pid")}}),
        });
    }
    auto references = source->hdxReferences();
    ASSERT_EQ(references.size(), 2u);
    for (size_t index = 0; index < references.size(); ++index) {
        SCOPED_TRACE(index);
        // The order of first appearance is kept, 500 before 501.
        EXPECT_EQ(references[index].processID()->intValue(), index == 0 ? 500 : 501);
        // The first reference came in with this flag true, so the value is set to false and not
        // carried over.
        EXPECT_EQ(references[index].hierarchal()->boolValue(), false);
        EXPECT_FALSE(references[index].bundleID());
        EXPECT_FALSE(references[index].name());
    }
    // Without a bundle identifier a source is unbundled whatever it is told.
    EXPECT_TRUE(player(std::nullopt, false)->usesUnbundledReferences());
    EXPECT_FALSE(player()->usesUnbundledReferences());
}

TEST(TNAudioProcessReferences, MatchingNeedsEveryGivenReference)
{
    auto a = reference({{"bid", Value("com.a")}, {"h", Value(true)}});
    auto b = reference({{"n", Value("b")}});
    auto c = reference({{"n", Value("c")}});
    // a belongs to the list given at creation and b is added as observed below, so a match on both
    // has to search the two lists together. c is never given to the source.
    auto source = TNAudioProcess::create(MWApplicationReference::initWithFileRef(nullptr, std::string("com.a"), std::nullopt),
        std::vector<HDXProcessReference>{a}, false);
    {
        std::lock_guard lock(source->lock());
        source->addObservedReferences({b});
    }
    auto bare = TNAudioProcess::create(MWApplicationReference::initWithFileRef(nullptr, std::string("com.z"), std::nullopt),
        std::vector<HDXProcessReference>{}, false);
    struct Row {
        const char* name;
        TNAudioProcessPtr source;
        std::vector<HDXProcessReference> given;
        bool matches;
    };
    // One missing reference is enough to fail, even beside one that is present. With nothing given
    // there is nothing to miss, so even the source without references matches.
    const Row rows[] = {
        {"nothing given", source, {}, true},
        {"a base and an observed reference", source, {a, b}, true},
        {"one it lacks", source, {a, c}, false},
        {"a source without references, nothing given", bare, {}, true},
        {"a source without references", bare, {a}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.source->matchesAllReferences(row.given), row.matches);
    }
}
