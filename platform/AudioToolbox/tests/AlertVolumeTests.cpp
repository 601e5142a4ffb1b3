// AlertVolumeTests: the alert volume read and written as a 4-byte float without a specifier, the calls' refusals, scripted failures, and the notice each write sends, here and to another process.
#include "platform/AudioToolbox/AudioServices.h"

#include "platform/AudioToolbox/AudioComponent.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Mach/tests/RemoteTestSupport.h"
#include "platform/Notify/DistributedNotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::audiotoolbox::AudioServicesTesting;
using platform::dispatch::Queue;
using platform::notify::DistributedNotification;
using platform::notify::DistributedNotificationCenter;

namespace {

// Hands the status back untouched, so a caller can check both the answer and whether a refused
// read left `volume` as it was.
OSStatus readVolume(Float32& volume)
{
    // The size goes both ways: it goes in as the room available and comes back as the bytes
    // written, so every call starts from a fresh local.
    UInt32 size = sizeof volume;
    return AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, &size, &volume);
}

OSStatus writeVolume(Float32 volume)
{
    // The parameter is a copy, so its address is good for the length of the call. Setting takes
    // the size by value, where reading takes a pointer to it.
    return AudioServicesSetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, sizeof volume, &volume);
}

// It must differ from the alert-volume name: markers land in the same list as the alert notices,
// and only the name keeps them out of the count.
constexpr const char* kMarker = "tonara.test.alert-volume.marker";

// Keeps the names of the notices that arrive, in their order (one serial
// queue hears them all), and lets a test wait for them, boundedly.
class Notices {
public:
    Notices()
    {
        // Neither of the two filters is given, so the alert notices and the markers of drain()
        // reach the same handler; a filter on the alert's name would make drain() time out. The
        // handler holds the shared state and not `this`, so a notice still being delivered while
        // the object goes away finds a living mutex and list.
        m_token = DistributedNotificationCenter::defaultCenter().addObserver(std::nullopt, std::nullopt,
            Queue::createSerial("alert-volume-notices"), [state = m_state](const DistributedNotification& notice) {
                // The name is added under the mutex the waiters check under, so none of them can
                // miss it between testing its condition and going to sleep.
                std::lock_guard lock(state->mutex);
                state->names.push_back(notice.name);
                state->changed.notify_all();
            });
    }
    // Tests ask this first: without a registration, every later wait would run to its time limit
    // and blame the wrong thing.
    bool observing() const { return m_token != nullptr; }
    // True once `count` alert-volume notices arrived.
    bool waitFor(size_t count, std::chrono::milliseconds patience = 5000ms)
    {
        // The count runs from construction and not from the last wait: waitFor(2) after waitFor(1)
        // needs one more notice, and returns at once if it is already there. When patience runs
        // out the result is false, so a lost notice fails the test instead of hanging it.
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, patience, [&] { return alertNotices(*m_state) >= count; });
    }
    // Sends a notice of another name and waits for it: whatever was sent before it has arrived then.
    bool drain()
    {
        // A test cannot wait for something not to happen. The serial queue hears notices in order,
        // so once this marker is in the list, an alert notice sent before it is there too.
        if (!DistributedNotificationCenter::defaultCenter().post(kMarker, std::nullopt, std::nullopt))
            return false;
        // Counting the markers keeps a second drain() from being satisfied by the first one's
        // marker. The handler never touches this number, so it needs no lock.
        ++m_markersSent;
        std::unique_lock lock(m_state->mutex);
        return m_state->changed.wait_for(lock, 5000ms,
            [&] { return size_t(std::count(m_state->names.begin(), m_state->names.end(), kMarker)) >= m_markersSent; });
    }
    size_t count()
    {
        // This is a snapshot. It proves that no further notice was sent only when drain() has run
        // just before.
        std::lock_guard lock(m_state->mutex);
        return alertNotices(*m_state);
    }

private:
    // Shared by the test's thread and the handler on its queue; the list is read and changed only
    // with the mutex held.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> names;
    };
    // The caller must hold the state's mutex. Locking it here would deadlock, because waitFor()
    // calls this from its wait condition with the lock already taken.
    static size_t alertNotices(const State& state)
    {
        return size_t(std::count(state.names.begin(), state.names.end(), kAlertVolumeChangedNotification));
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
    std::shared_ptr<void> m_token;
    size_t m_markersSent = 0;
};

// A peer that waits for one alert-volume notice after saying it listens.
int awaitNotice(const std::string&)
{
    // The result tells the parent what happened: 0 for a notice heard, 1 for none in time, 2 for
    // no registration.
    Notices notices;
    if (!notices.observing())
        return 2;
    // Readiness is signalled only after the observer is registered. The other way round, the
    // parent could write before anyone listens and the notice would be lost.
    RemoteTestSupport::signalReady();
    return notices.waitFor(1) ? 0 : 1;
}

// The key must equal the role name the test passes to its Peer.
const RemoteTestSupport::Roles kRoles = {{"await-alert-volume", awaitNotice}};
// Runs while globals are initialized, before main, so a process started as a peer takes its role
// before the tests begin. It has to stand below kRoles, since globals of one source file are
// initialized in the order they are defined.
const int kRolesInstalled = RemoteTestSupport::runRoleIfAsked(kRoles);

// The volume and the scripted failures outlive a single test, so both are reset on each side of
// it: no test sees another's leftovers or leaves its own.
class AlertVolumeTest : public ::testing::Test {
protected:
    void SetUp() override { AudioServicesTesting::reset(); }
    void TearDown() override { AudioServicesTesting::reset(); }
    RemoteTestSupport::Directory m_directory;
};

} // namespace

TEST_F(AlertVolumeTest, ReadsWhatWasWrittenClampedToItsRange)
{
    // Starts at 0, so finding 1 shows that the read really stored a value.
    Float32 volume = 0;
    ASSERT_EQ(readVolume(volume), kAudioServicesNoError);
    EXPECT_EQ(volume, 1.0f) << "full as a process starts";
    struct Row {
        const char* name;
        Float32 written;
        Float32 read;
    };
    // Values out of range are accepted and clamped, not refused: 1.5 and infinity read back as 1,
    // -0.25 as 0. Only something that is not a number is refused, as the next test checks.
    const Row rows[] = {
        {"a fraction", 0.607f, 0.607f},
        {"silence", 0, 0},
        {"full", 1, 1},
        {"above full", 1.5f, 1},
        {"below silence", -0.25f, 0},
        {"infinite", INFINITY, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(writeVolume(row.written), kAudioServicesNoError);
        // No clamped volume can be -1, so the value of the row before cannot pass for this one's.
        volume = -1;
        // Larger than the float on purpose, so the check below can see it lowered to 4.
        UInt32 size = 64;
        ASSERT_EQ(AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, &size, &volume), kAudioServicesNoError);
        EXPECT_EQ(size, sizeof(Float32)) << "the size written is given back";
        EXPECT_EQ(volume, row.read);
    }
}

TEST_F(AlertVolumeTest, RefusesMalformedCallsAndChangesNothing)
{
    // The value every refused call must leave in place; the writes below carry 0.25, so one that
    // slipped through would show.
    ASSERT_EQ(writeVolume(0.5f), kAudioServicesNoError);
    Float32 value = 0.25f;
    Float32 out = -1;
    UInt32 small = 2;
    UInt32 room = sizeof out;
    const UInt32 specifier = 7;
    // A callable for each row lets reads and writes with quite different arguments share one table
    // and one set of checks.
    struct Row {
        const char* name;
        std::function<OSStatus()> call;
        OSStatus status;
    };
    const Row rows[] = {
        {"another property read", [&] { return AudioServicesGetProperty(kFourCC("xxxx"), 0, nullptr, &room, &out); }, kAudioServicesUnsupportedPropertyError},
        {"another property written", [&] { return AudioServicesSetProperty(kFourCC("xxxx"), 0, nullptr, sizeof value, &value); }, kAudioServicesUnsupportedPropertyError},
        {"read with a specifier", [&] { return AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, sizeof specifier, &specifier, &room, &out); }, kAudioServicesBadSpecifierSizeError},
        {"written with a specifier", [&] { return AudioServicesSetProperty(kAudioServicesPropertySystemAlertVolume, sizeof specifier, &specifier, sizeof value, &value); }, kAudioServicesBadSpecifierSizeError},
        {"read into too little room", [&] { return AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, &small, &out); }, kAudioServicesBadPropertySizeError},
        {"written from a double's size", [&] { double wide = 0.25; return AudioServicesSetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, sizeof wide, &wide); }, kAudioServicesBadPropertySizeError},
        {"read with no size", [&] { return AudioServicesGetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, nullptr, &out); }, kAudio_ParamError},
        {"written from nothing", [&] { return AudioServicesSetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, sizeof value, nullptr); }, kAudio_ParamError},
        {"written not a number", [&] { Float32 nan = NAN; return AudioServicesSetProperty(kAudioServicesPropertySystemAlertVolume, 0, nullptr, sizeof nan, &nan); }, kAudio_ParamError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), row.status);
        // All rows share `out`, and -1 lies outside the volume's range, so a single refused read
        // that stored something would be seen here.
        EXPECT_EQ(out, -1.0f) << "nothing read out";
        Float32 volume = 0;
        ASSERT_EQ(readVolume(volume), kAudioServicesNoError);
        EXPECT_EQ(volume, 0.5f);
    }
}

TEST_F(AlertVolumeTest, ScriptedFailuresAnswerTheirStatusAndLeaveValueAndOutputAlone)
{
    Notices notices;
    ASSERT_TRUE(notices.observing());
    ASSERT_EQ(writeVolume(0.5f), kAudioServicesNoError);
    // Waiting for this notice first fixes the starting count at one, so the totals below are
    // exact.
    ASSERT_TRUE(notices.waitFor(1));

    AudioServicesTesting::scriptGetFailure(kAudioServicesSystemSoundUnspecifiedError);
    // Differs from the stored 0.5, so a failed read that still copied the value out would show.
    Float32 volume = 1;
    EXPECT_EQ(readVolume(volume), kAudioServicesSystemSoundUnspecifiedError);
    EXPECT_EQ(volume, 1.0f) << "a failed read leaves the caller's start value";
    EXPECT_EQ(writeVolume(0.25f), kAudioServicesNoError) << "writing still works";
    // Reads are still scripted to fail, so the notice is the only sign here that the write went
    // through.
    ASSERT_TRUE(notices.waitFor(2));
    AudioServicesTesting::scriptGetFailure(std::nullopt);
    ASSERT_EQ(readVolume(volume), kAudioServicesNoError);
    EXPECT_EQ(volume, 0.25f);

    AudioServicesTesting::scriptSetFailure(kAudioServicesUnsupportedPropertyError);
    EXPECT_EQ(writeVolume(0.75f), kAudioServicesUnsupportedPropertyError);
    ASSERT_EQ(readVolume(volume), kAudioServicesNoError) << "reading still works";
    EXPECT_EQ(volume, 0.25f) << "a failed write stores nothing";
    AudioServicesTesting::scriptSetFailure(std::nullopt);
    // The marker is posted after the failed write, so a notice from that write would be in the
    // list by now.
    ASSERT_TRUE(notices.drain());
    // The two are those of the writes of 0.5 and 0.25.
    EXPECT_EQ(notices.count(), 2u) << "a failed write sends no notice";
    ASSERT_EQ(writeVolume(0.75f), kAudioServicesNoError);
    ASSERT_TRUE(notices.waitFor(3));
}

TEST_F(AlertVolumeTest, AnotherProcessHearsEachWrite)
{
    RemoteTestSupport::Peer listener("await-alert-volume", "");
    ASSERT_TRUE(listener.ready()) << "the other process listens";
    // Written only once the listener has said it is registered; its exit status below is what
    // awaitNotice returned.
    ASSERT_EQ(writeVolume(0.4f), kAudioServicesNoError);
    EXPECT_EQ(listener.wait(), 0) << "the other process saw the notice";
}
