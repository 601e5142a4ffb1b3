// HDXDevice+TNAudioObserversTests: changes seen on a HAL property or a key path re-announced on the main queue around the caller's closure.
#include "HDXDevice+TNAudioObservers.h"

#include <gtest/gtest.h>

#include "frmks/HDX/tests/Devices/DeviceTestWorld.h"
#include "platform/Dispatch/Queue.h"

using devices_test::DeviceTestWorld;
using platform::dispatch::Queue;
using platform::observation::Observable;

namespace {

// What observers of the announced key and the closure saw, in order, and whether all of it ran on the main queue.
struct Announcements {
    std::vector<std::string> order;
    bool allOnMain = true;

    // allOnMain is sticky: one call off the main queue leaves it false for good. There is no lock,
    // so calls are expected one at a time.
    void note(std::string what)
    {
        allOnMain = allOnMain && Queue::main()->isCurrent();
        order.push_back(std::move(what));
    }
    std::function<void()> closure()
    {
        // The closure holds a bare pointer to this object, which must therefore stay in place for
        // as long as an observer can still call it.
        return [this] { note("closure"); };
    }
    std::shared_ptr<Observable::Observation> watch(HDXDevice& device, const std::string& key)
    {
        // With Prior, one change arrives twice, before and after, and isPrior tells the two apart.
        return device.observe(key, Observable::Prior | Observable::New,
            [this](const Observable::Change& change) { note(change.isPrior ? "will" : "did"); });
    }
};

// The closure sits between the two notices, so whatever it alters is covered by the announcement.
const std::vector<std::string> kOneAnnouncement {"will", "closure", "did"};

} // namespace

// The HAL reports a change of one property, the listening mode, and observers of another key,
// "latency", hear about it.
TEST(DeviceObservers, AHALPropertyChangeIsAnnouncedAroundTheClosureOnTheMainQueue)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    ASSERT_TRUE(speakers);
    Announcements seen;
    auto watching = seen.watch(*speakers, "latency");
    auto token = installObserver(speakers, HDXPropertyAddress::listeningMode(), "latency", seen.closure());
    world.world.runUntilIdle();
    seen.order.clear(); // the connection's own value

    world.hal->propertiesChanged(world.id("Speakers"), {HDXPropertyAddress::listeningMode().address()});
    world.world.runUntilIdle();
    EXPECT_EQ(seen.order, kOneAnnouncement);
    EXPECT_TRUE(seen.allOnMain);

    token.cancel();
    // The same report as before the cancel: the list stays at three entries instead of growing to
    // six.
    world.hal->propertiesChanged(world.id("Speakers"), {HDXPropertyAddress::listeningMode().address()});
    world.world.runUntilIdle();
    EXPECT_EQ(seen.order, kOneAnnouncement) << "a cancelled observer announces nothing";
}

// Nothing is noted until the main queue runs, and then the first announcement comes without any
// change having been made.
TEST(DeviceObservers, AKeyPathObserverRunsOnceAtOnceAndAgainForEachChange)
{
    DeviceTestWorld world;
    auto speakers = world.device("Speakers", false);
    ASSERT_TRUE(speakers);
    Announcements seen;
    auto watching = seen.watch(*speakers, "preferredStereoChannels");
    auto token = installObserver(speakers, "channelCount", "preferredStereoChannels", seen.closure());
    EXPECT_TRUE(seen.order.empty()) << "delivered on the main queue, not inside the call";
    world.world.runUntilIdle();
    EXPECT_EQ(seen.order, kOneAnnouncement) << "the current value, before any change";

    // A will/did pair counts as a change even though no value is altered, so three more entries
    // follow the first three.
    speakers->willChangeValueForKey("channelCount");
    speakers->didChangeValueForKey("channelCount");
    world.world.runUntilIdle();
    std::vector<std::string> twice = kOneAnnouncement;
    twice.insert(twice.end(), kOneAnnouncement.begin(), kOneAnnouncement.end());
    EXPECT_EQ(seen.order, twice);
    EXPECT_TRUE(seen.allOnMain);
}
