// HDXDeallocNotifierTests: firing with the target's end, cancelling with the notifier's.
#include "HDXDeallocNotifier.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "ZLDebug.h"
#include "ZLLogCapture.h"

namespace {

// The base class gives the target the associated objects a notifier attaches to, and the
// description is what the dealloc log prints between its brackets.
struct Target : platform::observation::AssociatedObjects {
    std::string description() const { return "<Target>"; }
};

} // namespace

TEST(HDXDeallocNotifier, FiresOnceWithTheObjectWhenTheTargetGoes)
{
    struct Row {
        const char* name;
        bool keepObject;
    };
    for (const Row& row : {Row{"object alive", true}, Row{"object gone", false}}) {
        SCOPED_TRACE(row.name);
        auto target = std::make_shared<Target>();
        auto object = std::make_shared<int>(7);
        std::vector<std::shared_ptr<void>> calls;
        auto notifier = HDXDeallocNotifier::create(target, object, [&](const std::shared_ptr<void>& got) {
            calls.push_back(got);
        });
        // Shows that the target has really ended, so neither the notifier nor the callback keeps
        // it alive.
        std::weak_ptr<Target> weakTarget = target;
        if (!row.keepObject)
            object.reset();
        target.reset();
        ASSERT_EQ(calls.size(), 1u);
        // The notifier doesn't own the object. Once the test drops its own reference the callback
        // still fires, but receives null, so callbacks have to expect that.
        EXPECT_EQ(calls[0], row.keepObject ? std::shared_ptr<void>(object) : nullptr);
        EXPECT_EQ(notifier->target(), nullptr);
        EXPECT_TRUE(weakTarget.expired());
    }
}

TEST(HDXDeallocNotifier, ReleasingTheNotifierFirstCancels)
{
    auto target = std::make_shared<Target>();
    int calls = 0;
    auto notifier = HDXDeallocNotifier::create(target, nullptr, [&](const std::shared_ptr<void>&) { ++calls; });
    // Held weakly, so the test can see whether the target still keeps the meta notifier after its
    // owner has gone.
    auto meta = std::weak_ptr<KSMetaDeallocNotifier>(notifier->meta());
    notifier.reset();
    EXPECT_TRUE(meta.expired());  // Detached from the target at once.
    target.reset();
    EXPECT_EQ(calls, 0);
}

TEST(HDXDeallocNotifier, TwoNotifiersOnOneTargetBothFire)
{
    auto target = std::make_shared<Target>();
    auto first = std::make_shared<int>(1);
    auto second = std::make_shared<int>(2);
    std::vector<int> seen;
    // Both notifiers are kept in variables, since releasing one cancels it. The cast back to int
    // is valid because both objects were created as int, and they outlive the target.
    auto a = HDXDeallocNotifier::create(target, first, [&](const std::shared_ptr<void>& o) { seen.push_back(*static_cast<int*>(o.get())); });
    auto b = HDXDeallocNotifier::create(target, second, [&](const std::shared_ptr<void>& o) { seen.push_back(*static_cast<int*>(o.get())); });
    target.reset();
    // The order in which notifiers on one target fire is left open, so the values are sorted
    // before comparing.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(HDXDeallocNotifier, DeallocLogKeepsItsNotifierUntilTheReceiverGoes)
{
    // Has to exist before the target ends, because the record is written at that moment.
    ZLLogCapture capture;
    auto target = std::make_shared<Target>();
    hdx_deallocLog(target, ZLLogLevelError);
    // Nothing else holds the notifier, yet it must survive until the target ends.
    EXPECT_TRUE(capture.records().empty());
    target.reset();
    auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, ZLLogLevelError);
    // 18 is the length of the expected text; whatever follows it in the record is not compared.
    EXPECT_EQ(records[0].text.substr(0, 18), "Dealloc [<Target>]");
}
