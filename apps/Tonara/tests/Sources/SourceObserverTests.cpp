// SourceObserverTests: volume, mute and device-selection changes as redraws and commits, on the virtual clock.
#include <thread>

#include <gtest/gtest.h>

#include "HDXDevice.h"
#include "QXModelBatch.h"
#include "SourceTesting.h"
#include "platform/Observation/NotificationCenter.h"

using namespace sourcetesting;
using namespace std::chrono_literals;

namespace {

// A source with the base observers, as every real source has them.
class ObservedSource : public TNModelSource {
public:
    std::string className() const override { return "ObservedSource"; }
    bool shouldEnableMeter() const override { return true; }
    bool shouldEnableCaptureWithDevice(const std::shared_ptr<HDXDevice>&) const override { return true; }
};

// Used by the two tests that decode a stored volume and then follow the pending task that would
// apply it.
class ObservedDeviceSource : public ObservedSource {
public:
    bool isDeviceSource() const override { return true; }
};


// Gives each test sources with the real observers and one recorder that hears them all, which is
// why counts are asked for by source address. The recorder belongs to the fixture, so it outlives
// the sources a test holds in local variables.
class ObserverTest : public SourceTest {
protected:
    template<typename T = ObservedSource>
    std::shared_ptr<T> make()
    {
        auto source = std::make_shared<T>();
        // A selection of the source's own, so that choosing devices in a test does not alter the
        // shared system controllers.
        source->setDeviceSelection(DeviceSelectionController::create(std::make_shared<DeviceList>(false), false, nullptr));
        source->addChangeObserver(recorder);
        source->addCommitObserver(recorder);
        // Set-up work may still be queued with the observers attached. It is run first and the
        // records are cleared after it, so a test counts only what it causes itself.
        world.runUntilIdle();
        recorder.changes.clear();
        recorder.commits.clear();
        return source;
    }

    Recorder recorder;
};

TEST_F(ObserverTest, ADraggedVolumeRedrawsEveryTimeAndCommitsOncePerHundredMilliseconds)
{
    auto source = make();
    // Twenty different values, 0.025 to 0.5, spread over 20 x 4 = 80 ms. They all fall within the
    // 100 ms window that the first one opens.
    for (int step = 1; step <= 20; ++step) {
        source->volumeController()->setVolume(step / 40.0);
        world.advance(4ms);
    }
    EXPECT_EQ(recorder.changesOf(source.get()), 20);
    EXPECT_EQ(recorder.commitsOf(source.get()), 1) << "the first value commits at once, the others wait";
    // Takes the clock from 80 to 180 ms, past the end of the window, where the 19 waiting changes
    // become one commit.
    world.advance(100ms);
    EXPECT_EQ(recorder.commitsOf(source.get()), 2) << "the window's changes commit once when it ends";
    // A further window's length without new values must not commit again.
    world.advance(100ms);
    EXPECT_EQ(recorder.commitsOf(source.get()), 2);
    source->volumeController()->setVolume(0.9);
    world.runUntilIdle();
    EXPECT_EQ(recorder.commitsOf(source.get()), 3) << "a change after the window commits again at once";
}

TEST_F(ObserverTest, VolumesSetInABatchCommitWhenTheBatchEnds)
{
    auto first = make();
    auto second = make();
    // Starts at a value that no count can have, so a batch body that never ran would fail the
    // check for zero.
    int commitsDuringBatch = -1;
    QXModelBatch::perform([&] {
        first->volumeController()->setVolume(0.2);
        second->volumeController()->setVolume(0.3);
        first->volumeController()->setVolume(0.4);
        // Read inside the batch, since the commits may be delivered as soon as it ends.
        commitsDuringBatch = static_cast<int>(recorder.commits.size());
    });
    EXPECT_EQ(commitsDuringBatch, 0);
    world.runUntilIdle();
    EXPECT_EQ(recorder.commitsOf(first.get()), 1) << "the batch delivers a model's queued commits together";
    EXPECT_EQ(recorder.commitsOf(second.get()), 1);
    // Twice the throttle's window, so a commit still waiting there would show up as a third.
    world.advance(200ms);
    EXPECT_EQ(recorder.commits.size(), 2u) << "nothing went through the throttle";
}

TEST_F(ObserverTest, MuteCommitsAtOnceAfterTheBadgeIsRefreshed)
{
    auto source = make();
    source->setEffects({effect(kEqualizer10NodeUID)});
    world.runUntilIdle();
    recorder.commits.clear();
    // Each value differs from the one before, so each is a real change and must give a commit of
    // its own, unlike volume changes, which the throttle merges.
    for (bool muted : {true, false, true}) {
        source->volumeController()->setMuted(muted);
        world.runUntilIdle();
        EXPECT_EQ(recorder.commits.back(), source.get());
    }
    EXPECT_EQ(recorder.commitsOf(source.get()), 3);
}

TEST_F(ObserverTest, AUserVolumeStopsAPendingTaskFromApplyingTheStoredVolume)
{
    auto source = make<ObservedDeviceSource>();
    // Decoding leaves the stored 0.3 pending for a task instead of applying it at once.
    ASSERT_TRUE(source->decode({{"volume", platform::foundation::Value(0.3)}}, {LoadContext::load()}));
    ASSERT_TRUE(source->volumeUpdatePending);
    source->volumeController()->setUserSetVolume(0.8);
    world.runUntilIdle();
    EXPECT_FALSE(source->volumeUpdatePending);
    // Long enough for a task still waiting to run. If it did, the volume would fall from 0.8 back
    // to 0.3.
    world.advance(3s);
    EXPECT_EQ(source->volumeController()->volume(), 0.8);
}

TEST_F(ObserverTest, ANewSelectedDeviceCancelsThePendingTaskCommitsAndIsWatched)
{
    auto a = std::make_shared<FakeDevice>();
    auto b = std::make_shared<FakeDevice>();
    auto c = std::make_shared<FakeDevice>();
    auto source = make<ObservedDeviceSource>();
    ASSERT_TRUE(source->decode({{"volume", platform::foundation::Value(0.3)}}, {LoadContext::load()}));
    ASSERT_TRUE(source->deviceSelectionTask());
    // Drops whatever decoding recorded, so that the count below belongs to the device change
    // alone.
    recorder.commits.clear();

    source->deviceSelection()->setSelectedDevices({a});
    // Checked without running the queue: the task is cancelled and the commit made within the call
    // itself.
    EXPECT_FALSE(source->deviceSelectionTask()) << "cancelled and cleared";
    EXPECT_EQ(recorder.commitsOf(source.get()), 1);
    source->deviceSelection()->setSelectedDevices({a});
    EXPECT_EQ(recorder.commitsOf(source.get()), 1) << "the same device object again does nothing";
    world.advance(3s);
    // 1.0 is the volume the controller had before. The stored 0.3 would show here if the task had
    // still run.
    EXPECT_EQ(source->volumeController()->volume(), 1.0) << "the cancelled task applied nothing";

    source->deviceSelection()->setSelectedDevices({b});
    source->deviceSelection()->setSelectedDevices({c});
    world.runUntilIdle();
    for (const auto& device : {a, b, c}) {
        recorder.changes.clear();
        // Flips the flag so that the value really changes. The records are cleared for each
        // device, so each one must cause its own redraw.
        device->setActive(!device->active);
        EXPECT_EQ(recorder.changesOf(source.get()), 1) << "every selected device stays watched until the next set-up";
    }
    // A new set-up drops the watches gathered so far, so the first device, no longer selected, is
    // not heard below.
    source->setupObservers();
    recorder.changes.clear();
    a->setActive(!a->active);
    EXPECT_EQ(recorder.changesOf(source.get()), 0);
}

TEST_F(ObserverTest, IconChangesRedrawOnlyForTheShownDevice)
{
    auto shown = std::make_shared<FakeDevice>();
    auto other = std::make_shared<FakeDevice>();
    auto source = make();
    source->deviceSelection()->setSelectedDevices({shown});
    world.runUntilIdle();
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    recorder.changes.clear();
    // Neither another device nor a post without a device may redraw. The matching post below
    // counts without the queue being run, so a zero here does not just mean a late delivery.
    center.post({"TNDeviceIconDidChange", other, {}});
    center.post({"TNDeviceIconDidChange", nullptr, {}});
    EXPECT_EQ(recorder.changesOf(source.get()), 0);
    center.post({"TNDeviceIconDidChange", shown, {}});
    EXPECT_EQ(recorder.changesOf(source.get()), 1);
}

TEST_F(ObserverTest, TheSelectedDevicesAlertsRedrawOnTheMainQueue)
{
    auto first = std::make_shared<FakeDevice>();
    auto second = std::make_shared<FakeDevice>();
    auto source = make();
    source->deviceSelection()->setSelectedDevices({first});
    world.runUntilIdle();
    // A lower bound, since other parts of the device change may redraw as well.
    EXPECT_GE(recorder.changesOf(source.get()), 3) << "a new device redraws its alerts";
    recorder.changes.clear();
    // The thread is joined in the same statement, so the announcement is complete before the check
    // and only its delivery is outstanding.
    std::thread([&] { first->announceMute(); }).join();
    EXPECT_EQ(recorder.changesOf(source.get()), 0) << "nothing reaches the source off the main queue";
    world.runUntilIdle();
    EXPECT_EQ(recorder.changesOf(source.get()), 1);

    source->deviceSelection()->setSelectedDevices({second});
    world.runUntilIdle();
    // Cleared after the queue has run, so the redraws caused by selecting the second device are
    // not taken for an alert of the first.
    recorder.changes.clear();
    first->announceMute();
    world.runUntilIdle();
    EXPECT_EQ(recorder.changesOf(source.get()), 0) << "the earlier device's alerts are no longer watched";
}

TEST_F(ObserverTest, ValuesFromAnotherThreadArriveOnTheMainQueueAndNeverReachAGoneSource)
{
    auto kept = make();
    auto gone = make();
    // The thread works on these controllers and never on the sources. They also outlive the
    // released source, so its published values still have an owner.
    std::shared_ptr<VolumeController> keptController = kept->volumeController();
    std::shared_ptr<VolumeController> goneController = gone->volumeController();
    // Kept only to look up counts. It is not dereferenced once the source is gone.
    const QXModelBase* goneAddress = gone.get();
    std::thread([&] {
        keptController->setVolume(0.5);
        keptController->setMuted(true);
        goneController->setVolume(0.5);
        goneController->setMuted(true);
    }).join();
    EXPECT_TRUE(recorder.changes.empty()) << "observers hear nothing from the publishing thread";
    EXPECT_TRUE(recorder.commits.empty());
    gone.reset();
    // Runs the queued deliveries and goes past the 100 ms window, so a throttled commit would be
    // counted too.
    world.advance(200ms);
    // Volume and mute together redraw once, but each commits by its own path, which makes two
    // commits.
    EXPECT_EQ(recorder.changesOf(kept.get()), 1);
    EXPECT_EQ(recorder.commitsOf(kept.get()), 2) << "the volume's and the mute's";
    EXPECT_EQ(recorder.changesOf(goneAddress), 0);
    EXPECT_EQ(recorder.commitsOf(goneAddress), 0);
}

} // namespace
