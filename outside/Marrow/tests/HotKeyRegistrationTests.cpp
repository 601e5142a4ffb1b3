// HotKeyRegistrationTests: what a system hot key takes from the registrar and gives back, one holder per
// combination, refusals, and presses that find the holder on their main-queue turn or nothing.
#include "MWHotKey2.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/Dispatch/testing/World.h"

namespace {

// Tests how MWHotKey2 objects take combinations from a registrar, give them back and answer
// presses. A recording registrar stands in for the system: it logs each take and release, can be
// told to refuse, and simulates presses. A press only queues work on the main queue, so the tests
// run the World until idle before they look for its effect.
constexpr uint64_t kCommand = 0x100000;

// Dereferences the result unchecked, so the key code must be one that the factory accepts.
MWHotKeyCombo combo(uint16_t keyCode)
{
    return *MWHotKeyCombo::initWithKeyCode(keyCode, kCommand);
}

class HotKeyRegistration : public ::testing::Test {
protected:
    HotKeyRegistration()
    {
        registrar = std::make_shared<MWRecordingHotKeyRegistrar>();
        MWHotKeyRegistrar::setCurrent(registrar);
    }
    ~HotKeyRegistration() override
    {
        // Lets queued presses finish while this registrar is still the current one. The hot keys
        // local to a test have already ended by then.
        world.runUntilIdle();
        MWHotKeyRegistrar::setCurrent(nullptr);
    }

    platform::testing::World world;
    std::shared_ptr<MWRecordingHotKeyRegistrar> registrar;
};

using Event = MWRecordingHotKeyRegistrar::Event;

} // namespace

TEST_F(HotKeyRegistration, AGivenCombinationIsTakenAnotherReleasesItAndNoneGivesItBack)
{
    MWHotKey2 key;
    key.setHotKeyCombo(combo(1));
    EXPECT_TRUE(key.isRegistered());
    EXPECT_EQ(MWHotKeyRegistrar::holder(combo(1)), &key);
    key.setHotKeyCombo(combo(2));
    key.setHotKeyCombo(std::nullopt);
    EXPECT_FALSE(key.isRegistered());
    EXPECT_EQ(MWHotKeyRegistrar::holder(combo(2)), nullptr);
    // The release of the first combination comes before the taking of the second, so the key never
    // holds two at once.
    EXPECT_EQ(registrar->events(), (std::vector<Event>{{true, combo(1)}, {false, combo(1)}, {true, combo(2)}, {false, combo(2)}}));
    // The nullopt counts as given too: combination 1, combination 2, then none.
    EXPECT_EQ(key.givenCombos().size(), 3u);
}

TEST_F(HotKeyRegistration, OneHolderPerCombinationAndARefusedOneIsNotHeld)
{
    MWHotKey2 first;
    MWHotKey2 second;
    first.setHotKeyCombo(combo(1));
    second.setHotKeyCombo(combo(1));
    EXPECT_TRUE(first.isRegistered());
    EXPECT_FALSE(second.isRegistered()) << "the system gives a combination to one taker";
    EXPECT_EQ(second.hotKeyCombo(), combo(1)) << "what it was given is kept";

    registrar->refuse(combo(9));
    MWHotKey2 refused;
    refused.setHotKeyCombo(combo(9));
    EXPECT_FALSE(refused.isRegistered());
    EXPECT_EQ(MWHotKeyRegistrar::holder(combo(9)), nullptr);
    {
        MWHotKey2 gone;
        gone.setHotKeyCombo(combo(3));
    }
    EXPECT_EQ(MWHotKeyRegistrar::holder(combo(3)), nullptr) << "a hot key that ends gives its combination back";
    // The refused combination left no release behind, and the last event belongs to the key that
    // went out of scope.
    EXPECT_EQ(registrar->events().back(), (Event{false, combo(3)}));
}

TEST_F(HotKeyRegistration, APressRunsTheHoldersBlockOnALaterTurnOnlyIfItStillHoldsIt)
{
    int runs = 0;
    MWHotKey2 key([&] { ++runs; });
    key.setHotKeyCombo(combo(1));
    EXPECT_TRUE(registrar->press(combo(1)));
    EXPECT_EQ(runs, 0) << "not inside the press";
    world.runUntilIdle();
    EXPECT_EQ(runs, 1);

    // The press is accepted because the key is still the holder now. Holding is checked again on
    // the queued turn, and by then the combination has been released.
    EXPECT_TRUE(registrar->press(combo(1)));
    key.setHotKeyCombo(std::nullopt);
    world.runUntilIdle();
    EXPECT_EQ(runs, 1) << "released before its turn";
    EXPECT_FALSE(registrar->press(combo(1)));
}
