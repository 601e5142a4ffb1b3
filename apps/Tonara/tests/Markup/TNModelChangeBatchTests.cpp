// TNModelChangeBatchTests: the application's batches: writes, deferred actions and deliveries, the driver found by
// name, the drop told on the debug log, and change observers.
#include "TNModelChangeBatch.h"

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Observation/NotificationCenter.h"

#include "MWDebugCenter.h"
#include "MarkupActsTesting.h"
#include "QXChangeDriver.h"
#include "QXModelBatch.h"
#include "QXModelUpdating.h"
#include "TNAudioDebugLog.h"
#include "TNQXModelChangeObserver.h"

using platform::observation::NotificationCenter;
using platform::runtime::ClassRegistry;
using platform::runtime::RuntimeClass;
using platform::runtime::RuntimeObject;

namespace {

// Whether the debug log is on is settled at its first line, for the process.
const bool kDebuggerActive = [] {
    // Runs during static initialisation, before gtest starts a test. The lambda returns a value
    // just so that the call can sit in an initialiser.
    MWDebugCenter::sharedCenter()->setDebuggerState(TNAudioDebuggerName, MWDebuggerState::Active);
    return true;
}();

// The level starts at 1.0, which the tests rely on: setting 1.0 first is no change. The model
// passes itself to set() so that a real change is announced on it.
struct Volume : acts_testing::SourceModel {
    QXModelUpdating<double> level{1.0};
    void setLevel(double value) { level.set(value, *this); }
};

// Logs the batch's delivery notices beside what the body and the actions log.
struct Deliveries {
    // The log is captured by reference and must outlive this struct, so the tests declare it
    // first. Asking for the driver here makes it before a batch runs, and before a test swaps the
    // class registered under its name.
    explicit Deliveries(std::vector<std::string>& log)
        : token(NotificationCenter::defaultCenter().addObserver(QXChangeDeliveryNotification, nullptr, nullptr,
              [&log](const auto&) { log.push_back("delivery"); }))
    {
        (void)QXChangeDriver::driver();
    }
    std::shared_ptr<NotificationCenter::Observer> token;
};

// Filters by text because the debugger's log is shared by the process and may hold unrelated
// lines.
std::vector<std::string> droppedLines()
{
    std::vector<std::string> found;
    for (const auto& line : MWDebugCenter::sharedCenter()->debuggerNamed(TNAudioDebuggerName)->lines())
        if (line.find("Model change batch dropped") != std::string::npos)
            found.push_back(line);
    return found;
}

} // namespace

TEST(TNModelChangeBatch, OnlyARealChangeOfAWrappedValueIsAnnounced)
{
    platform::testing::World world;
    auto volume = std::make_shared<Volume>();
    int changes = 0;
    auto observer = TNQXModelChangeObserver::create(volume, [&] { ++changes; });
    // Equal to the starting level, so the observer stays quiet; 0.5 below is the first real
    // change.
    volume->setLevel(1.0);
    EXPECT_EQ(changes, 0);
    volume->setLevel(0.5);
    EXPECT_EQ(changes, 1);
}

TEST(TNModelChangeBatch, WhatTheBodyDoesDecidesTheActionsAndNotices)
{
    struct Row {
        const char* name;
        bool change;
        bool action;
        bool nested;
        std::vector<std::string> log;
    };
    // The logs fix the order: the batch's body finishes first, then deferred actions run, then
    // observers hear the change, then the delivery notice goes out. In the nested row "inner
    // returned" comes before "action", which shows that the inner batch left its work to the outer
    // one.
    const Row rows[] = {
        {"an empty batch posts nothing", false, false, false, {"body"}},
        {"the action runs, then one delivery", true, true, false, {"body", "action", "heard", "delivery"}},
        {"a change alone is delivered once", true, false, false, {"body", "heard", "delivery"}},
        {"a nested batch drains nothing itself", true, true, true, {"inner returned", "body", "action", "heard", "delivery"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        std::vector<std::string> log;
        Deliveries deliveries(log);
        auto volume = std::make_shared<Volume>();
        auto observer = TNQXModelChangeObserver::create(volume, [&] { log.push_back("heard"); });
        auto body = [&] {
            if (row.change)
                volume->setLevel(0.25);
            if (row.action) {
                // Accepted because a batch is open at this point; the same call outside a batch
                // returns false.
                EXPECT_TRUE(deferModelChangeAction([&] { log.push_back("action"); }));
            }
        };
        TNPerformModelChangeBatch([&] {
            if (row.nested) {
                TNPerformModelChangeBatch(body);
                log.push_back("inner returned");
            } else {
                body();
            }
            // Logged last in the outer body, so an action or notice that ran early would appear
            // ahead of it.
            log.push_back("body");
        });
        // Read straight after the call, without advancing the world: the batch drains before it
        // returns.
        EXPECT_EQ(log, row.log);
        EXPECT_FALSE(QXModelBatch::isHeld());
    }
    // The batches above have put the hooks in place, so a further install reports that it did
    // nothing.
    EXPECT_TRUE(modelFlushHooksInstalled());
    EXPECT_FALSE(installModelFlushHooks());
}

TEST(TNModelChangeBatch, ActionsBeyondTheLastPassAreDroppedAndToldOnce)
{
    platform::testing::World world;
    // The log outlives a test, so earlier lines go first or the count of dropped batches below
    // would include them.
    MWDebugCenter::sharedCenter()->debuggerNamed(TNAudioDebuggerName)->clearLines();
    int run = 0;
    // The action queues copies of itself through a reference to this variable, so the variable has
    // to stay alive until the batch has ended.
    std::function<void()> action = [&] {
        ++run;
        // Two more each time: the queue outgrows the passes.
        (void)deferModelChangeAction(action);
        (void)deferModelChangeAction(action);
    };
    TNPerformModelChangeBatch([&] { EXPECT_TRUE(deferModelChangeAction(action)); });
    // 1 + 2 + 4 + ... over 16 passes; the 17th pass's 65536 actions never run.
    EXPECT_EQ(run, (1 << 16) - 1);
    // Pass n runs 2 to the power n - 1 actions, so sixteen passes run 65535 and leave 65536
    // queued. They must be reported in a single line carrying the count, not one line for each
    // action.
    auto lines = droppedLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("dropped 65536 deferred actions"), std::string::npos) << lines[0];
    // Nothing was kept for the next batch, and a batch that drops nothing says nothing.
    TNPerformModelChangeBatch([] { });
    EXPECT_EQ(run, (1 << 16) - 1);
    EXPECT_EQ(droppedLines().size(), 1u);
    // No batch is open here, so the action is refused rather than kept for a later one.
    EXPECT_FALSE(deferModelChangeAction([] { }));
}

TEST(TNModelChangeBatch, ADriverThatCannotBeFoundPostsNoDeliveryNotice)
{
    // The driver lists itself once it is made.
    (void)QXChangeDriver::driver();
    // Kept so that the real class can be put back after each row.
    auto registered = ClassRegistry::lookUpClass("QXChangeDriver");
    ASSERT_NE(registered, nullptr);
    struct Row {
        const char* name;
        std::function<std::shared_ptr<RuntimeClass>()> replacement;   // None: no class at all.
    };
    // The rows fail at successive steps of finding the driver: no class; a class that has the
    // driver message but not the NSObject protocol; the protocol without the message; and both,
    // but with a null answer.
    const Row rows[] = {
        {"no class of that name", [] { return nullptr; }},
        {"a class of another kind", [] {
             auto cls = std::make_shared<RuntimeClass>("QXChangeDriver");
             cls->addClassMethod("driver", [] { return std::make_shared<RuntimeObject>(nullptr); });
             return cls;
         }},
        {"a class without the driver message", [] {
             auto cls = std::make_shared<RuntimeClass>("QXChangeDriver");
             cls->addProtocol("NSObject");
             return cls;
         }},
        {"a driver message answering nothing", [] {
             auto cls = std::make_shared<RuntimeClass>("QXChangeDriver");
             cls->addProtocol("NSObject");
             cls->addClassMethod("driver", [] { return std::shared_ptr<RuntimeObject>(); });
             return cls;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::World world;
        std::vector<std::string> log;
        // Must come before the swap below, since its constructor makes the real driver, which
        // lists itself in the registry when made.
        Deliveries deliveries(log);
        // A null replacement stands for the missing class, so the name is taken out of the
        // registry instead of being given to another class.
        if (auto cls = row.replacement())
            ClassRegistry::registerClass(cls);
        else
            ClassRegistry::unregisterClass("QXChangeDriver");
        auto volume = std::make_shared<Volume>();
        auto observer = TNQXModelChangeObserver::create(volume, [&] { log.push_back("heard"); });
        TNPerformModelChangeBatch([&] {
            volume->setLevel(0.75);
            EXPECT_TRUE(deferModelChangeAction([&] { log.push_back("action"); }));
        });
        // Put back before the checks, so the next row and later tests find the real driver
        // whatever the checks say.
        ClassRegistry::registerClass(registered);
        // The batch still ends, and what it held reaches the observer when it does.
        EXPECT_EQ(log, (std::vector<std::string>{"action", "heard"}));
        EXPECT_FALSE(QXModelBatch::isHeld());
    }
}

TEST(TNQXModelChangeObserver, CancellingStopsTheHandlerAndIsHarmlessOnceTheModelWent)
{
    platform::testing::World world;
    auto volume = std::make_shared<Volume>();
    int heard = 0;
    auto observer = TNQXModelChangeObserver::create(volume, [&] { ++heard; });
    volume->setLevel(0.5);
    // After the cancel the observer lets go of the model too, so model() answers null although the
    // test still holds the volume.
    observer->cancel();
    volume->setLevel(0.25);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(observer->model(), nullptr);

    // The second observer takes the other order: the test drops its model first, then cancels,
    // then destroys the observer. Neither of the last two steps may depend on the model still
    // being there.
    auto kept = TNQXModelChangeObserver::create(volume, [&] { ++heard; });
    volume.reset();
    kept->cancel();
    kept.reset();
    // Without a model there is nothing to observe, so callers get null and must check for it.
    EXPECT_EQ(TNQXModelChangeObserver::create(nullptr, [] { }), nullptr);
}

TEST(TNQXModelChangeObserver, AHandlerThatDropsItsObserverFinishes)
{
    platform::testing::World world;
    auto volume = std::make_shared<Volume>();
    std::shared_ptr<TNQXModelChangeObserver> observer;
    int heard = 0;
    // The reset releases the test's reference to the observer from inside its own handler. The
    // count is raised afterwards on purpose, because it goes through the lambda's captures, which
    // must stay valid until the handler returns.
    observer = TNQXModelChangeObserver::create(volume, [&] {
        observer.reset();
        ++heard;
    });
    volume->setLevel(0.5);
    // The observer went during the first change, so this one is not counted.
    volume->setLevel(0.25);
    EXPECT_EQ(heard, 1);
}
