// HDXLeakTrackerTests: the weak registry lists live objects by address and describes them, sorted without regard to case.
#include "HDXLeakTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>

// At global scope, so that their demangled names are short.
struct LeakDescribed {
    std::string text;
    std::string description() const { return text; }
};

struct LeakNamed {
    const char* className() const { return "NamedObject"; }
    std::string description() const { return "named"; }
};

struct LeakPlain {
    int value = 0;
};

namespace {

bool byAddress(const std::shared_ptr<const void>& a, const std::shared_ptr<const void>& b)
{
    return std::less<const void*>()(a.get(), b.get());
}

} // namespace

TEST(HDXLeakTracker, ListsOnlyObjectsStillAliveByAddress)
{
    auto first = std::make_shared<LeakDescribed>(LeakDescribed{"first"});
    auto second = std::make_shared<LeakPlain>();
    auto third = std::make_shared<LeakNamed>();
    HDXLeakTracker::addObject(first);
    HDXLeakTracker::addObject(second);
    HDXLeakTracker::addObject(third);
    HDXLeakTracker::addObject(first);
    HDXLeakTracker::addObject(std::shared_ptr<LeakPlain>());
    auto objects = HDXLeakTracker::allObjects();
    EXPECT_EQ(objects.size(), 3u) << "a second registration and null add nothing";
    EXPECT_TRUE(std::is_sorted(objects.begin(), objects.end(), byAddress));
    objects.clear();

    const void* freedAddress = second.get();
    second.reset();
    objects = HDXLeakTracker::allObjects();
    EXPECT_EQ(objects.size(), 2u);
    EXPECT_TRUE(std::none_of(objects.begin(), objects.end(), [&](const auto& o) { return o.get() == freedAddress; }))
        << "the registry does not keep a freed object";
    objects.clear();
    EXPECT_EQ(first.use_count(), 1) << "nor does it keep a live one";

    // A new object, perhaps at the freed address, is not taken for the old one.
    auto reborn = std::make_shared<LeakPlain>();
    HDXLeakTracker::addObject(reborn);
    EXPECT_EQ(HDXLeakTracker::allObjects().size(), 3u);
}

TEST(HDXLeakTracker, DescribesEachLiveObjectSortedWithoutRegardToCase)
{
    auto upper = std::make_shared<LeakDescribed>(LeakDescribed{"Banana"});
    auto lower = std::make_shared<LeakDescribed>(LeakDescribed{"apple"});
    auto named = std::make_shared<LeakNamed>();
    auto plain = std::make_shared<LeakPlain>();
    HDXLeakTracker::addObject(upper);
    HDXLeakTracker::addObject(named);
    HDXLeakTracker::addObject(lower);
    HDXLeakTracker::addObject(plain);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(plain.get()));
    EXPECT_EQ(HDXLeakTracker::allObjectDescriptions(), std::vector<std::string>({
        "LeakDescribed::apple",
        "LeakDescribed::Banana",
        std::string("LeakPlain::<LeakPlain: ") + address + ">",
        "NamedObject::named",
    })) << "own class names and descriptions where the object has them";
    upper.reset();
    EXPECT_EQ(HDXLeakTracker::allObjectDescriptions().size(), 3u);
}

TEST(HDXLeakTracker, TakesObjectsFromManyThreadsWhileListing)
{
    constexpr int kThreads = 4;
    constexpr int kObjects = 200;
    std::vector<std::shared_ptr<LeakDescribed>> kept(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&kept, thread] {
            for (int index = 0; index < kObjects; ++index) {
                auto object = std::make_shared<LeakDescribed>(LeakDescribed{std::to_string(index)});
                HDXLeakTracker::addObject(object);
                if (index == kObjects - 1)
                    kept[thread] = object; // The others die at once.
            }
        });
    }
    for (int pass = 0; pass < 50; ++pass)
        (void)HDXLeakTracker::allObjectDescriptions();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(HDXLeakTracker::allObjectDescriptions(), std::vector<std::string>(kThreads, "LeakDescribed::199"));
}
