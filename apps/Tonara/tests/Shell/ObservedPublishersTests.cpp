// ObservedPublishersTests: a property's values from observation tracking: at once, then on the main thread, folded,
// once per change inside a batch of model edits, and nothing after cancellation or the root's end; focus requests too.
#include "ObservedPublishers.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ObservedValue.h"
#include "QXModelBatch.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Dispatch/testing/World.h"

namespace {

// Subscribes to publishers that turn tracked properties into streams of values, and checks when
// each value arrives. Subscribing reads the property and sends it at once. A change uses up the
// tracking, and a re-read on the main thread, or at the end of a QXModelBatch, sends the new value
// and arms again. Main-thread work waits in the World until runUntilIdle(), so a test can look at
// the state before and after it. Reads are counted beside values because a needless re-read need
// not show in the values.
class Model {
public:
    platform::observation::ObservationRegistrar registrar;
    ObservedValue<double> level{registrar, "level", 1.0};
    ObservedValue<bool> on{registrar, "on", false};
};

// A bridge over the model's level that counts its reads and records what it sends and where.
class BridgeTest : public ::testing::Test {
protected:
    void subscribe()
    {
        // The subscription lasts as long as the token, so it is kept in the fixture and not in a
        // local.
        token = observedDoublePublisher(
            [this](Model& observed) {
                ++reads;
                return observed.level.get();
            },
            model)
                    .sink([this](const double& value) {
                        values.push_back(value);
                        onMainThread.push_back(platform::dispatch::isMainThread());
                    });
    }

    // Declared first and so destroyed last, after the token and the model.
    platform::testing::World world;
    std::shared_ptr<Model> model = std::make_shared<Model>();
    platform::combine::AnyCancellable token;
    int reads = 0;
    std::vector<double> values;
    std::vector<bool> onMainThread;
};

TEST_F(BridgeTest, SendsTheCurrentValueAtOnceAndLaterValuesOnTheMainThread)
{
    subscribe();
    EXPECT_EQ(values, std::vector<double>{1.0});
    // The join ends the change before the next check, so an empty result there is no accident of
    // timing.
    std::thread([&] { model->level.set(0.5); }).join();
    EXPECT_EQ(values.size(), 1u) << "nothing on the changing thread";
    world.runUntilIdle();
    EXPECT_EQ(values, (std::vector<double>{1.0, 0.5}));
    EXPECT_EQ(onMainThread, (std::vector<bool>{true, true}));
    model->level.set(0.25);
    world.runUntilIdle();
    EXPECT_EQ(values, (std::vector<double>{1.0, 0.5, 0.25})) << "armed again after each change";
}

TEST_F(BridgeTest, FoldsChangesBeforeTheReReadIntoOne)
{
    subscribe();
    // The 0.2 uses up the one arming, and 0.3 and 0.4 find nothing armed. The re-read then sees
    // only the latest value, 0.4.
    for (double level : {0.2, 0.3, 0.4})
        model->level.set(level);
    world.runUntilIdle();
    EXPECT_EQ(values, (std::vector<double>{1.0, 0.4}));
}

TEST_F(BridgeTest, ArmsOnceForAChangeInsideABatch)
{
    subscribe();
    const int readsBefore = reads;
    QXModelBatch::perform([&] {
        model->level.set(0.5);
        EXPECT_EQ(values.size(), 1u) << "nothing while the batch runs";
    });
    EXPECT_EQ(values, (std::vector<double>{1.0, 0.5})) << "the batch's end re-armed";
    world.runUntilIdle();
    EXPECT_EQ(values, (std::vector<double>{1.0, 0.5})) << "the main-actor task found its generation stale";
    // The one extra read is the batch's own; a second would mean the queued task had read and
    // armed again.
    EXPECT_EQ(reads, readsBefore + 1);
    model->level.set(0.75);
    world.runUntilIdle();
    EXPECT_EQ(values, (std::vector<double>{1.0, 0.5, 0.75})) << "one arming, still live";
}

TEST_F(BridgeTest, SendsNothingAndArmsNothingAfterCancellation)
{
    subscribe();
    // Leaves a re-read queued, so the cancellation has pending work to stop.
    model->level.set(0.5);
    token.cancel();
    const int readsAtCancel = reads;
    world.runUntilIdle();
    // Would set off any tracking still armed and so raise the read count.
    model->level.set(0.25);
    world.runUntilIdle();
    EXPECT_EQ(values, std::vector<double>{1.0});
    EXPECT_EQ(reads, readsAtCancel) << "the pending arming stopped, and no tracking was left armed";
}

TEST_F(BridgeTest, SendsNothingOnceTheRootIsGone)
{
    subscribe();
    std::weak_ptr<Model> weak = model;
    model->level.set(0.5);
    model.reset();
    // Checked while the re-read is still queued, so the pending work may not keep the model alive
    // either.
    EXPECT_TRUE(weak.expired()) << "the bridge holds the root weakly";
    world.runUntilIdle();
    EXPECT_EQ(values, std::vector<double>{1.0});
}

TEST_F(BridgeTest, BooleansTravelTheSameWay)
{
    std::vector<bool> seen;
    auto flags = observedBoolPublisher([](Model& observed) { return observed.on.get(); }, model).sink([&](const bool& on) {
        seen.push_back(on);
    });
    model->on.set(true);
    world.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST(FocusRequestBridge, SendsNoneAtOnceThenEachRequestAndItsClearing)
{
    platform::testing::World world;
    auto focus = FocusedNotification::make();
    std::vector<std::optional<FocusedNotification::FocusRequest>> seen;
    auto requests = observedFocusRequestPublisher([](FocusedNotification& observed) { return observed.request(); }, focus)
                        .sink([&](const std::optional<FocusedNotification::FocusRequest>& request) { seen.push_back(request); });
    focus->focus("BTOutputOnly", std::nullopt);
    // A run after each change keeps them apart; without it the two requests and the clearing would
    // fold into a single final none.
    world.runUntilIdle();
    focus->focus("BTOutputOnly", std::nullopt);
    world.runUntilIdle();
    focus->setRequest(std::nullopt);
    world.runUntilIdle();
    const std::vector<std::optional<FocusedNotification::FocusRequest>> expected{
        std::nullopt, FocusedNotification::FocusRequest{"BTOutputOnly", std::nullopt, 1},
        FocusedNotification::FocusRequest{"BTOutputOnly", std::nullopt, 2}, std::nullopt};
    EXPECT_EQ(seen, expected);
}

} // namespace
