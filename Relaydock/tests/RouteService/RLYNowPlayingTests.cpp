// RLYNowPlayingTests: the adapter's events merged and republished once per burst, the playback state the route's
// activity and the 120 s rules give on the virtual clock, the derived keys and progress, the source's playing flag,
// and the one pause for exempt processes after a disconnect.
#include "RLYNowPlaying.h"

#include "PWHelper.h"
#include "PWScriptedPlayer.h"

#include "HDXDevice.h"
#include "HDXDeviceReference.h"
#include "HDXProcess.h"
#include "HDXProcessReference.h"
#include "HDXProcessState.h"
#include "ZLLogCapture.h"

#include "platform/Concurrency/Task.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Data.h"
#include "platform/MediaPlayer/NowPlayingInfoCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::mediaplayer::NowPlayingInfo;
using platform::mediaplayer::NowPlayingInfoCenter;
using platform::mediaplayer::PlaybackState;
namespace mp = platform::mediaplayer;

namespace {

// An output device whose active processes are whatever processes the test makes playing on it.
class PlayingDevice : public HDXDevice {
public:
    // The base constructor runs first, so the reference can only be put in place in the body,
    // before anyone holds the device.
    PlayingDevice() : HDXDevice(PassKey(), false)
    {
        m_reference = HDXDeviceReference::initWithAttributes(
            Dictionary {{"uid", Value("com.velmora.Relaydock::AA:BB")}, {"i", Value(false)}});
    }
    // Tests build the device through here, because the helper is made in a second step once the
    // object is owned by a shared_ptr. A bare make_shared would skip that step.
    static std::shared_ptr<PlayingDevice> create()
    {
        auto made = std::make_shared<PlayingDevice>();
        made->makeKVOHelper();   // processes announce themselves on it
        return made;
    }
};

// The flag goes in as an integer, not a Bool. That is enough for the shown state, but it leaves
// isSourcePlaying at none, so tests of that flag build their own payload.
Dictionary playing(int64_t flag, const std::string& title)
{
    return Dictionary {{kPWPlaying, Value(flag)}, {kPWTitle, Value(title)}};
}

// Gives null both for a key that is absent and for one holding something other than a Value, such
// as artwork. The pointer reaches into `info`, so it must not outlive that map; calls made
// straight on the centre's information use it within the same expression.
const Value* shownValue(const NowPlayingInfo& info, const char* key)
{
    auto found = info.find(key);
    return found == info.end() ? nullptr : std::get_if<Value>(&found->second);
}

class NowPlayingTest : public ::testing::Test {
protected:
    NowPlayingTest()
    {
        // The scripted player and the default centre are shared by all tests in the process. They
        // are cleared before the follower is created, so that its first update finds nothing left
        // by an earlier test.
        PWScriptedPlayer::reset();
        center().reset();
        follower = RLYNowPlaying::create();
        // One second outlasts the 300 ms of quiet that a publication waits for.
        world.advance(1s);   // the update made at creation is published
        center().reset();
    }
    ~NowPlayingTest() override
    {
        // The follower goes first, then the work it left queued is run while the world still
        // exists. The shared player and centre are cleared last, so nothing from that work stays
        // behind.
        follower.reset();
        world.runUntilIdle();
        PWScriptedPlayer::reset();
        center().reset();
    }

    static NowPlayingInfoCenter& center() { return NowPlayingInfoCenter::defaultCenter(); }
    // Whether the centre was told anything since the last look, and forget it.
    size_t publishes()
    {
        // Counts since the last reset, so a second call with nothing in between gives 0.
        size_t count = center().infoChanges().size();
        center().reset();
        return count;
    }
    // The player's item becomes `payload`, and it tells of it.
    void post(const Dictionary& payload)
    {
        // The stored item is changed before the event goes out, so a follower that asks the player
        // while handling the event finds the same item. Running until idle delivers the event but
        // does not move the virtual clock: the publication still needs an advance.
        PWScriptedPlayer::setNowPlayingInfo(payload);
        PWScriptedPlayer::post(payload);
        world.runUntilIdle();
    }
    void setActive(bool active)
    {
        // The activity is set before the update, so the update works with the new value.
        follower->setActive(active);
        follower->updateNowPlaying();
    }
    // The state and whether information (more than the always-set keys) is shown, once published.
    void expectShown(PlaybackState state, bool withTitle, const char* title = nullptr)
    {
        const auto info = center().nowPlayingInfo();
        EXPECT_EQ(center().playbackState(), state);
        // The title stands for "information is there", since the playing payload always carries
        // one and it is not among the keys shown without information.
        const Value* shown = shownValue(info, mp::kMediaItemPropertyTitle);
        EXPECT_EQ(shown != nullptr, withTitle);
        // A title is compared only when one is shown, so a table of cases can pass the same title
        // for rows that expect none.
        if (title && shown) {
            EXPECT_EQ(*shown, Value(title));
        }
    }

    // Declared before the follower, so it is built before it and destroyed after it.
    platform::testing::World world;
    std::shared_ptr<RLYNowPlaying> follower;
};

// Each event restarts the 300 ms wait. The events come at 0, 100 and 300 ms, so nothing is out at
// 599 ms and the publication comes at 600 ms. A wait counted from the first event would already
// have published at 300 ms.
TEST_F(NowPlayingTest, ABurstOfEventsPublishesOnceWithTheLastState)
{
    setActive(true);
    // The update made by setActive is published and forgotten here, so the counts below belong to
    // the burst alone.
    world.advance(1s);
    center().reset();

    post(playing(1, "One"));
    world.advance(100ms);
    post(playing(1, "Two"));
    world.advance(200ms);
    post(playing(0, "Three"));
    world.advance(299ms);
    EXPECT_EQ(publishes(), 0u);
    world.advance(1ms);
    // An active route shows playing at rate 1 even when the source stopped.
    expectShown(PlaybackState::Playing, true, "Three");
    EXPECT_EQ(*shownValue(center().nowPlayingInfo(), mp::kNowPlayingInfoPropertyPlaybackRate), Value(1.0));
    EXPECT_EQ(publishes(), 1u);
    world.advance(10s);
    EXPECT_EQ(publishes(), 0u);
}

TEST_F(NowPlayingTest, TheShownStateFollowsTheRouteAndTheTwoMinuteRules)
{
    struct Step {
        enum Kind { Post, Active, Advance } kind;
        int64_t value = 0;   // the playing flag, the route's activity, or seconds
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        PlaybackState state;
        bool withTitle;
    };
    // The two minutes run from the moment the source stopped, not from the route going inactive.
    // With the closing half second, "two minutes on" looks 10 + 111 + 0.5 = 121.5 s after the stop
    // and finds Stopped, while "just under" looks at 119.5 s and finds Paused. In the last row the
    // stop is 10 + 120 + 1 + 1 + 0.5 = 132.5 s back, so recent activity does not keep it paused,
    // yet the last event leaves a title.
    const Case cases[] = {
        {"never active, source playing", {{Step::Post, 1}, {Step::Post, 1}}, PlaybackState::Stopped, false},
        {"active, source not playing", {{Step::Active, 1}, {Step::Post, 0}}, PlaybackState::Playing, true},
        {"stopped while active, still active", {{Step::Active, 1}, {Step::Post, 1}, {Step::Post, 0}}, PlaybackState::Playing, true},
        // Going inactive empties the information; only the always-set keys are shown, as paused.
        {"stopped while active, then inactive", {{Step::Active, 1}, {Step::Post, 1}, {Step::Post, 0}, {Step::Advance, 10}, {Step::Active, 0}},
            PlaybackState::Paused, false},
        {"an event after going inactive puts information back",
            {{Step::Active, 1}, {Step::Post, 1}, {Step::Post, 0}, {Step::Active, 0}, {Step::Advance, 10}, {Step::Post, 0}},
            PlaybackState::Paused, true},
        // The re-check two minutes after the pause needs no event.
        {"stopped while active, inactive, two minutes on",
            {{Step::Active, 1}, {Step::Post, 1}, {Step::Post, 0}, {Step::Advance, 10}, {Step::Active, 0}, {Step::Advance, 111}},
            PlaybackState::Stopped, false},
        {"just under two minutes on", {{Step::Active, 1}, {Step::Post, 1}, {Step::Post, 0}, {Step::Active, 0}, {Step::Advance, 119}},
            PlaybackState::Paused, false},
        // Recently active with the source playing, but the pause lies long back.
        {"paused long ago, active lately", {{Step::Active, 1}, {Step::Post, 1}, {Step::Post, 0}, {Step::Advance, 10},
            {Step::Post, 1}, {Step::Advance, 120}, {Step::Post, 1}, {Step::Advance, 1}, {Step::Active, 0}, {Step::Advance, 1}, {Step::Post, 1}},
            PlaybackState::Stopped, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PWScriptedPlayer::reset();
        // A new follower for each case keeps the stop time and activity of the case before out of
        // this one.
        follower = RLYNowPlaying::create();
        world.advance(1s);
        for (const auto& step : c.steps) {
            switch (step.kind) {
            case Step::Post:
                post(playing(step.value, "Song"));
                break;
            case Step::Active:
                setActive(step.value != 0);
                break;
            case Step::Advance:
                world.advance(std::chrono::seconds(step.value));
                break;
            }
        }
        // Long enough for the 300 ms wait to end, short enough to keep the 119 s case below 120 s.
        world.advance(500ms);
        expectShown(c.state, c.withTitle, "Song");
    }
}

TEST_F(NowPlayingTest, TheSystemKeysAreDerivedFromTheAdaptersWithAProgressThatNeverDividesByZero)
{
    struct Case {
        const char* name;
        std::optional<Value> elapsed;
        std::optional<Value> duration;
        double progress;
    };
    // Progress is elapsed time over duration, with the duration held to at least 0.1: 2.5 / 0.1 =
    // 25 and 1 / 0.1 = 10. A missing or integer duration falls to the same floor, so the integer
    // 100 gives 10 and not 0.01. Missing elapsed time counts as 0.
    const Case cases[] = {
        {"halfway", Value(60.0), Value(120.0), 0.5},
        {"a duration of 0", Value(2.5), Value(0.0), 25.0},
        {"a duration below a tenth", Value(1.0), Value(0.05), 10.0},
        {"no duration", Value(1.0), std::nullopt, 10.0},
        {"an integer duration counts as none", Value(1.0), Value(int64_t(100)), 10.0},
        {"no elapsed time", std::nullopt, Value(100.0), 0.0},
    };
    setActive(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Dictionary payload {{kPWPlaying, Value(int64_t(1))}, {kPWAlbum, Value("Album")}, {kPWArtist, Value("Artist")},
            {kPWTitle, Value("Title")}, {kPWPlaybackRate, Value(0.5)}, {kPWUniqueIdentifier, Value(int64_t(42))}};
        // Left out entirely when the case has none, since an absent key is what is being tested.
        if (c.elapsed)
            payload.set(Value(kPWElapsedTime), *c.elapsed);
        if (c.duration)
            payload.set(Value(kPWDuration), *c.duration);
        // Each case starts from what the adapter reports now.
        PWScriptedPlayer::setNowPlayingInfo(payload);
        // A full update, not an event: events are merged over what is there, and the duration of
        // an earlier case would then still show in "no duration".
        follower->updateNowPlaying();
        world.advance(1s);
        const auto& info = follower->info();
        EXPECT_EQ(*shownValue(info, mp::kNowPlayingInfoPropertyPlaybackProgress), Value(c.progress));
        EXPECT_EQ(*shownValue(info, mp::kMediaItemPropertyAlbumTitle), Value("Album"));
        EXPECT_EQ(*shownValue(info, mp::kMediaItemPropertyAlbumArtist), Value("Artist"));
        EXPECT_EQ(*shownValue(info, mp::kMediaItemPropertyTitle), Value("Title"));
        EXPECT_EQ(*shownValue(info, mp::kNowPlayingInfoPropertyPlaybackRate), Value(0.5));
        EXPECT_EQ(*shownValue(info, mp::kMediaItemPropertyPersistentID), Value(int64_t(42)));
        // This key and the media type are not in the payload; the follower adds them itself.
        EXPECT_EQ(*shownValue(info, mp::kNowPlayingInfoPropertyDefaultPlaybackRate), Value(1.0));
        EXPECT_EQ(*shownValue(info, mp::kMediaItemPropertyMediaType), Value(uint64_t(255)));
        // The integer duration is still passed on under the system key, although the progress
        // ignores it.
        EXPECT_EQ(shownValue(info, mp::kMediaItemPropertyPlaybackDuration) != nullptr, c.duration.has_value());
        EXPECT_EQ(shownValue(info, mp::kNowPlayingInfoPropertyElapsedPlaybackTime) != nullptr, c.elapsed.has_value());
        // The centre shows the active route at rate 1; the merged information keeps the adapter's rate.
        EXPECT_EQ(*shownValue(center().nowPlayingInfo(), mp::kNowPlayingInfoPropertyPlaybackRate), Value(1.0));
    }
}

TEST_F(NowPlayingTest, ArtworkIsOfferedAtFiveHundredPointsAndItsBytesAreNeverLogged)
{
    setActive(true);
    ZLLogCapture capture;
    const platform::foundation::Data bytes(std::vector<uint8_t> {0x89, 'P', 'N', 'G', 1, 2, 3});
    post(Dictionary {{kPWTitle, Value("Cover")}, {kPWArtworkData, Value(bytes)}});
    world.advance(1s);
    auto info = center().nowPlayingInfo();
    auto artwork = info.find(mp::kMediaItemPropertyArtwork);
    ASSERT_NE(artwork, info.end());
    // Artwork is held as its own type beside Value, so shownValue would give null for it.
    const auto* image = std::get_if<mp::MediaItemArtwork>(&artwork->second);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bounds(), (CGSize {500, 500}));
    // The image hands back the bytes it was given with the size asked for; nothing is scaled.
    EXPECT_EQ(image->imageWithSize({64, 64}), (mp::ArtworkImage {Value(bytes), {64, 64}}));
    EXPECT_TRUE(capture.contains("===== Now Playing Info Updated ====="));
    EXPECT_TRUE(capture.contains("MPMediaItemPropertyTitle: Cover"));
    EXPECT_FALSE(capture.contains("artworkData"));

    // Without image bytes the artwork stays as it was.
    post(Dictionary {{kPWArtworkData, Value(platform::foundation::Data())}});
    // Looks at the follower's merged information, which takes in an event at once, while the
    // centre would still be waiting for the quiet time.
    EXPECT_NE(follower->info().find(mp::kMediaItemPropertyArtwork), follower->info().end());
}

TEST_F(NowPlayingTest, TheSourcesPlayingFlagIsNoneUntilABoolComesAndAnnouncesOnlyChanges)
{
    std::vector<std::optional<bool>> heard;
    // Subscribing delivers the present value at once, hence the first none. The token is declared
    // after `heard`, so the subscription ends before the vector its closure writes to.
    auto token = follower->isSourcePlaying.publisher().sink([&](const std::optional<bool>& value) { heard.push_back(value); });
    ASSERT_EQ(heard, (std::vector<std::optional<bool>> {std::nullopt}));

    post(playing(1, "Integer flag"));   // a number is no Bool
    // Three malformed events: a payload of the wrong type, a flag under another key, and nothing
    // at all. None may set the flag or disturb the title merged before them.
    PWScriptedPlayer::postEvent(Dictionary {{kPWPayload, Value("not a dictionary")}});
    PWScriptedPlayer::postEvent(Dictionary {{"other", Value(Dictionary {{kPWPlaying, Value(true)}})}});
    PWScriptedPlayer::postEvent(Dictionary {});
    world.runUntilIdle();
    EXPECT_EQ(follower->isSourcePlaying.get(), std::nullopt);
    EXPECT_EQ(shownValue(follower->info(), mp::kMediaItemPropertyTitle)->description(), "Integer flag");

    // Five events give three announcements, because the second true and the second false repeat
    // the value already held.
    for (bool flag : {true, true, false, false, true})
        post(Dictionary {{kPWPlaying, Value(flag)}});
    EXPECT_EQ(heard, (std::vector<std::optional<bool>> {std::nullopt, true, false, true}));
}

TEST_F(NowPlayingTest, AfterADisconnectOnlyExemptProcessesStillPlayingGetOnePause)
{
    auto device = PlayingDevice::create();
    std::vector<std::shared_ptr<HDXProcess>> processes;
    std::vector<std::shared_ptr<HDXProcessState>> states;
    // The state is filled in completely before the process is made from it, since that is when the
    // process shows up among the device's active ones. Both vectors grow together, so one index
    // finds a process and its state.
    auto play = [&](int32_t pid, const std::string& name, const std::string& bundleID) {
        auto state = HDXProcessState::initWithReference(*HDXProcessReference::initWithProcessID(pid));
        state->setProcessID(pid);
        state->setName(name);
        state->setBundleID(bundleID);
        state->setActive(true);
        state->setActiveDevices({device});
        processes.push_back(HDXProcess::initWithState(state));
        states.push_back(state);
    };
    // Runs one pause to its end on the virtual clock and returns the lines logged during that run.
    // The task holds references to locals here, so it has to finish before this returns.
    auto pauseOnce = [&] {
        ZLLogCapture capture;
        auto task = platform::concurrency::runDetached([&]() -> platform::concurrency::Async<void> {
            co_await follower->pausePlayingApps(device);
        });
        world.runUntil([&] { return task.isFinished(); });
        return capture.texts();
    };

    // An ordinary player is not exempt: it is playing on the device, yet no command is sent and
    // nothing is logged.
    play(501, "Player", "com.example.player");
    ASSERT_EQ(device->activeProcesses().size(), 1u);
    EXPECT_TRUE(pauseOnce().empty());
    EXPECT_TRUE(PWScriptedPlayer::sentCommands().empty());

    // Exempt by its name, as the bundle ID is empty; the next one is exempt by its bundle ID under
    // an ordinary name.
    play(502, "hlxagent", "");
    play(503, "Mixer", "com.velmora.orbaudiod");
    auto lines = pauseOnce();
    // Two exempt processes still get a single command. The list covers both runs, so this also
    // shows that the first sent none.
    EXPECT_EQ(PWScriptedPlayer::sentCommands(), std::vector<int> {kPWCommandPause});
    // An ASSERT, because the next line dereferences the search result and needs a match to exist.
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& line) { return line.find("Sending pause signal") != std::string::npos; }), 1);
    const auto line = *std::find_if(lines.begin(), lines.end(), [](const auto& text) { return text.find("Sending pause signal") != std::string::npos; });
    // Three processes are playing, but the count and the names cover the two exempt ones.
    EXPECT_NE(line.find("Sending pause signal to 2 playing app(s) after route disconnect: "), std::string::npos) << line;
    EXPECT_NE(line.find(processes[1]->displayName()), std::string::npos) << line;
    EXPECT_NE(line.find(processes[2]->displayName()), std::string::npos) << line;
    EXPECT_EQ(line.find(processes[0]->displayName()), std::string::npos) << line;

    // The processes stop playing, so the device and they let go of each other.
    for (size_t index = 0; index < processes.size(); ++index) {
        states[index]->setActive(false);
        states[index]->setActiveDevices({});
        // Hands the cleared state to the process, which then leaves the device's list; both
        // setters must come before it.
        processes[index]->updateWithState(states[index]);
    }
    EXPECT_TRUE(device->activeProcesses().empty());
}

} // namespace
