// QXModelBatchTests: held delivery, deferred actions in passes, nesting and the pass limit.
#include "QXModelBatch.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Observation/NotificationCenter.h"

#include "QXChangeDriver.h"
#include "QXTestModels.h"

using platform::observation::NotificationCenter;
using qxtest::Node;
using qxtest::Recorder;

namespace {

// Logs each delivery notice the batch posts. Observers of a notice hear it in the order they came, and
// the driver comes first, so a delivery's observers are logged before its notice is.
struct DeliveryCounter {
    explicit DeliveryCounter(std::vector<std::string>& log)
        : driver(QXChangeDriver::driver()),
          token(NotificationCenter::defaultCenter().addObserver(QXChangeDeliveryNotification, nullptr, nullptr,
              [&log](const auto&) { log.push_back("delivery"); }))
    {
    }
    std::shared_ptr<QXChangeDriver> driver;
    std::shared_ptr<NotificationCenter::Observer> token;
};

} // namespace

TEST(QXModelBatch, DeferredActionsRunBeforeTheHeldNoticesAreDelivered)
{
    platform::testing::World world;
    std::vector<std::string> log;
    DeliveryCounter counter(log);
    auto model = Node::make("m");
    Recorder observer("o", log);
    model->addChangeObserver(observer);
    model->addCommitObserver(observer);
    QXModelBatch::perform([&] {
        model->modelChanged();
        model->modelChanged();  // Held once.
        model->commitModel();
        EXPECT_TRUE(QXModelBatch::defer([&] { log.push_back("action"); }));
        log.push_back("body ends");
    });
    EXPECT_EQ(log, (std::vector<std::string>{"body ends", "action", "o change m", "o commit m", "delivery"}));
    EXPECT_FALSE(QXModelBatch::isHeld());
}

TEST(QXModelBatch, WhatABatchDoesDecidesItsPassesAndNotices)
{
    struct Row {
        const char* name;
        bool postsChange;
        int actions;         // Deferred by the body; each defers one more until `chain` actions have run.
        int chain;
        int deliveries;
        int actionsRun;
    };
    const Row rows[] = {
        {"nothing at all", false, 0, 0, 0, 0},
        {"one change, no action", true, 0, 0, 1, 0},
        {"one action, no change", false, 1, 1, 0, 1},
        {"an action that always defers another: sixteen passes", false, 1, 1000, 0, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        std::vector<std::string> log;
        DeliveryCounter counter(log);
        auto model = Node::make("m");
        int run = 0;
        std::function<void()> action = [&] {
            ++run;
            if (run < row.chain) {
                EXPECT_TRUE(QXModelBatch::defer(action));
            }
        };
        QXModelBatch::perform([&] {
            if (row.postsChange)
                model->modelChanged();
            for (int i = 0; i < row.actions; ++i)
                EXPECT_TRUE(QXModelBatch::defer(action));
        });
        EXPECT_EQ(std::count(log.begin(), log.end(), "delivery"), row.deliveries);
        EXPECT_EQ(run, row.actionsRun);
        // What was left beyond the last pass is gone, not kept for the next batch.
        QXModelBatch::perform([] { });
        EXPECT_EQ(run, row.actionsRun);
    }
}

TEST(QXModelBatch, ANestedBatchJoinsTheOuterOne)
{
    platform::testing::World world;
    std::vector<std::string> log;
    DeliveryCounter counter(log);
    auto model = Node::make("m");
    Recorder observer("o", log);
    model->addChangeObserver(observer);
    QXModelBatch::perform([&] {
        QXModelBatch::perform([&] {
            model->modelChanged();
            EXPECT_TRUE(QXModelBatch::defer([&] { log.push_back("inner action"); }));
        });
        log.push_back("inner batch returned");
    });
    EXPECT_EQ(log, (std::vector<std::string>{"inner batch returned", "inner action", "o change m", "delivery"}));
}

TEST(QXModelBatch, ObserversDeliveredToMayPostAgainForTheNextPass)
{
    platform::testing::World world;
    std::vector<std::string> log;
    DeliveryCounter counter(log);
    auto first = Node::make("first");
    auto second = Node::make("second");
    // Hearing of the first model, it changes the second one, which is held for the next pass.
    struct Chained : QXModelObserver {
        std::shared_ptr<Node> next;
        std::vector<std::string>* log;
        void modelDidChange(QXModelBase& model) override
        {
            log->push_back("heard " + model.uid());
            if (next)
                next->modelChanged();
        }
    } chained, last;
    chained.next = second;
    chained.log = &log;
    last.log = &log;
    first->addChangeObserver(chained);
    second->addChangeObserver(last);
    QXModelBatch::perform([&] { first->modelChanged(); });
    EXPECT_EQ(log, (std::vector<std::string>{"heard first", "delivery", "heard second", "delivery"}));
}

TEST(QXModelBatch, DeferringOutsideABatchOrOffTheMainThreadKeepsNothing)
{
    platform::testing::World world;
    int runs = 0;
    EXPECT_FALSE(QXModelBatch::defer([&] { ++runs; }));
    QXModelBatch::perform([&] {
        bool deferredElsewhere = true;
        std::thread([&] { deferredElsewhere = QXModelBatch::defer([&] { ++runs; }); }).join();
        EXPECT_FALSE(deferredElsewhere);
    });
    EXPECT_EQ(runs, 0);
}

TEST(QXChangeDriver, IsFoundByNameAndDeliversWhenTheNoticeIsPosted)
{
    platform::testing::World world;
    std::vector<std::string> log;
    auto model = Node::make("m");
    Recorder observer("o", log);
    model->addChangeObserver(observer);
    QXModelBatch::perform([&] {
        model->modelChanged();
        EXPECT_TRUE(log.empty());
        // What code that found the driver by name does.
        auto cls = platform::runtime::ClassRegistry::lookUpClass("QXChangeDriver");
        ASSERT_NE(cls, nullptr);
        auto driver = cls->sendClassMessage("driver");
        ASSERT_NE(driver, nullptr);
        NotificationCenter::defaultCenter().post(QXChangeDeliveryNotification, driver);
        EXPECT_EQ(log, (std::vector<std::string>{"o change m"}));
    });
    EXPECT_EQ(log.size(), 1u);
}
