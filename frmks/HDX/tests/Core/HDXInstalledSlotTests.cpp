// HDXInstalledSlotTests: replacement hands the old object back, and a default is made only while nothing is
// installed.
#include "HDXInstalledSlot.h"

#include <gtest/gtest.h>

namespace {

TEST(HDXInstalledSlot, ExchangeHandsBackTheReplacedObjectWhichLivesOnForItsReaders)
{
    HDXInstalledSlot<int> slot(std::make_shared<int>(1));
    auto reader = slot.get();
    // A weak pointer doesn't keep the object alive, so its expiry at the end shows that the slot
    // kept no hidden owner.
    std::weak_ptr<int> first = reader;

    auto previous = slot.exchange(std::make_shared<int>(2));
    ASSERT_EQ(previous, reader);
    // From here the reader alone owns the first object, so reading 1 below depends on its share.
    previous.reset();
    EXPECT_EQ(*slot.get(), 2);
    EXPECT_EQ(*reader, 1);

    reader.reset();
    EXPECT_TRUE(first.expired());
}

TEST(HDXInstalledSlot, GetOrInstallMakesTheDefaultOnceAndNeverOverAnInstalledObject)
{
    HDXInstalledSlot<int> slot;
    int made = 0;
    auto make = [&] {
        ++made;
        return std::make_shared<int>(7);
    };
    auto first = slot.getOrInstall(make);
    auto second = slot.getOrInstall(make);
    EXPECT_EQ(first, second);
    EXPECT_EQ(made, 1);

    (void)slot.exchange(std::make_shared<int>(8));
    EXPECT_EQ(*slot.getOrInstall(make), 8);
    EXPECT_EQ(made, 1);

    (void)slot.exchange(nullptr);
    // Exchanging in nullptr emptied the slot, so make runs a second time and gives 7, not the 8
    // installed before.
    EXPECT_EQ(*slot.getOrInstall(make), 7);
    EXPECT_EQ(made, 2);
}

} // namespace
