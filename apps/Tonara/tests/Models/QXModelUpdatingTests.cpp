// QXModelUpdatingTests: which writes announce a change, by kind of value and by thread.
#include "QXModelUpdating.h"

#include <atomic>
#include <limits>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/testing/World.h"

using platform::testing::World;

namespace {

// All the box needs of its owner is modelChanged(), and counting the calls shows whether a write
// was announced.
struct Owner {
    int changes = 0;
    void modelChanged() { ++changes; }
};

// An image: equal when it shows the same thing, whichever object it is.
struct Image {
    std::string name;
    // Two separate objects with the same name are equal here, so a box that compared the pointers
    // would announce a change that nobody can see.
    bool isEqual(const Image& other) const { return name == other.name; }
};

// Has nothing to compare, so two hot keys differ by their address alone.
struct HotKey { };

// A hot key in use: equal when the same owner hot key is in use for an equal reason.
struct HotKeyInUse {
    std::shared_ptr<HotKey> owner;
    std::string reason;
    bool operator==(const HotKeyInUse& other) const { return owner == other.owner && reason == other.reason; }
};

// The changes announced by writing `second` after `first` into a box that started at `first`.
template<typename V>
int changesOfSecondWrite(V first, V second)
{
    // The starting value is given without an owner and cannot be announced, so the count is that
    // of the one write: 0 or 1.
    Owner owner;
    QXModelUpdating<V> box(first);
    box.set(second, owner);
    return owner.changes;
}

} // namespace

// The rows run through the kinds of value a model property holds: plain values, optionals, shared
// objects and containers of these. Containers compare their elements by the same rule as a single
// value, so an array of equal but distinct images is unchanged.
TEST(QXModelUpdating, AnnouncesOnlyARealChangeByTheEqualityOfItsKind)
{
    World world;
    // Not equal to itself, so writing it over itself counts as a change, and the same holds inside
    // an optional.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto image = std::make_shared<Image>(Image{"speaker"});
    auto sameImage = std::make_shared<Image>(Image{"speaker"});
    auto otherImage = std::make_shared<Image>(Image{"mic"});
    auto hotKey = std::make_shared<HotKey>();
    auto otherHotKey = std::make_shared<HotKey>();
    // Here "changes" is what was measured and "expected" what it should be. The measuring is done
    // while the table is built, and the loop below just compares.
    struct Row {
        const char* name;
        int changes;
        int expected;
    };
    const Row rows[] = {
        {"the same string", changesOfSecondWrite<std::string>("Output", "Output"), 0},
        {"another string", changesOfSecondWrite<std::string>("Output", "Input"), 1},
        {"the same boolean", changesOfSecondWrite(true, true), 0},
        {"an equal real", changesOfSecondWrite(0.5, 0.5), 0},
        {"another real", changesOfSecondWrite(0.5, 0.25), 1},
        {"NaN over NaN", changesOfSecondWrite(nan, nan), 1},
        {"a number over NaN", changesOfSecondWrite(nan, 1.0), 1},
        {"none over none", changesOfSecondWrite<std::optional<double>>(std::nullopt, std::nullopt), 0},
        {"none over a value", changesOfSecondWrite<std::optional<double>>(3.0, std::nullopt), 1},
        {"an equal optional real", changesOfSecondWrite<std::optional<double>>(3.0, 3.0), 0},
        {"optional NaN over NaN", changesOfSecondWrite<std::optional<double>>(nan, nan), 1},
        {"an equal but distinct image", changesOfSecondWrite(image, sameImage), 0},
        {"another image", changesOfSecondWrite(image, otherImage), 1},
        {"no image over no image", changesOfSecondWrite<std::shared_ptr<Image>>(nullptr, nullptr), 0},
        {"no image over an image", changesOfSecondWrite<std::shared_ptr<Image>>(image, nullptr), 1},
        {"a hot key in use for the same owner and reason",
            changesOfSecondWrite<std::optional<HotKeyInUse>>(HotKeyInUse{hotKey, "volume up"}, HotKeyInUse{hotKey, "volume up"}), 0},
        {"the same reason but another owner",
            changesOfSecondWrite<std::optional<HotKeyInUse>>(HotKeyInUse{hotKey, "volume up"}, HotKeyInUse{otherHotKey, "volume up"}), 1},
        {"arrays of equal images", changesOfSecondWrite(std::vector{image, otherImage}, std::vector{sameImage, otherImage}), 0},
        {"arrays in another order", changesOfSecondWrite(std::vector{image, otherImage}, std::vector{otherImage, image}), 1},
        {"arrays of other lengths", changesOfSecondWrite(std::vector{image}, std::vector{image, image}), 1},
        {"equal sets", changesOfSecondWrite(std::set<std::string>{"a", "b"}, std::set<std::string>{"b", "a"}), 0},
        {"hot keys by type, equal", changesOfSecondWrite(std::map<int, std::shared_ptr<Image>>{{1, image}},
                                        std::map<int, std::shared_ptr<Image>>{{1, sameImage}}), 0},
        {"hot keys by type, under another type", changesOfSecondWrite(std::map<int, std::shared_ptr<Image>>{{1, image}},
                                                     std::map<int, std::shared_ptr<Image>>{{2, image}}), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.changes, row.expected);
    }
}

// The result of set() tells whether the value changed. The first write replaces "Output" and the
// second finds "Speakers" already there, so one call reaches the owner.
TEST(QXModelUpdating, StoresEveryWriteAndAnnouncesOnlyTheFirstOfTwoEqualOnes)
{
    World world;
    Owner owner;
    QXModelUpdating<std::string> name("Output");
    EXPECT_TRUE(name.set("Speakers", owner));
    EXPECT_FALSE(name.set("Speakers", owner));
    EXPECT_EQ(name.get(), "Speakers");
    EXPECT_EQ(owner.changes, 1);
}

// The thread decides about the announcement alone: the value is stored and set() still answers
// true, but the owner's count stays 0.
TEST(QXModelUpdating, AWriteOffTheMainThreadStoresButAnnouncesNothing)
{
    World world;
    Owner owner;
    QXModelUpdating<double> position(-1.0);
    auto queue = platform::dispatch::Queue::createSerial("models.setter-test");
    // Atomic because both threads use it. It is set after "changed", so once the main thread has
    // seen it, the plain flag can be read as well.
    std::atomic<bool> done = false;
    bool changed = false;
    // The block refers to local variables of the test, so the test must not return before the
    // block is over.
    queue->async([&] {
        changed = position.set(4.0, owner);
        done = true;
    });
    // The main thread reads meanwhile: the box keeps the two apart.
    while (!done)
        (void)position.get();
    // The queue is serial, so this empty block runs after the write's block has fully ended, not
    // merely after it has set "done".
    queue->sync([] { });
    EXPECT_TRUE(changed);
    EXPECT_EQ(position.get(), 4.0);
    EXPECT_EQ(owner.changes, 0);
}
