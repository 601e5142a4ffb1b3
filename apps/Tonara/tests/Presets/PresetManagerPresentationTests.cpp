// PresetManagerPresentationTests: one preset manager per group, presented for one effect at a time, on the virtual clock.
#include "TNPresetManagerPresentation.h"

#include <chrono>

#include "PresetsTesting.h"
#include "TNPresetGroup.h"

using namespace presetstest;
using namespace std::chrono_literals;

namespace {

// Checks how a group passes its one preset manager between effects and when each presentation
// callback runs. The fixture supplies a new group, two fake effects that count takeovers and a
// Counter for the group's changes. A request to an idle group runs its callback at once; one made
// while the sheet is open closes it and starts a wait, which world.advance steps through on the
// virtual clock.
class FakeEffect : public TNPresetManagerOwner {
public:
    void presetManagerTakenOver() override { ++takenOver; }
    int takenOver = 0;
};

class PresetManagerPresentation : public PresetTest {
public:
    void SetUp() override
    {
        PresetTest::SetUp();
        group = TNPresetGroup::make();
        group->addChangeObserver(changes);
    }
    std::function<void()> counting(int& presented)
    {
        // Captures the counter by reference, so the caller's variable must outlive any callback
        // still waiting.
        return [&presented] { ++presented; };
    }

    std::shared_ptr<TNPresetGroup> group;
    std::shared_ptr<FakeEffect> a = std::make_shared<FakeEffect>();
    std::shared_ptr<FakeEffect> b = std::make_shared<FakeEffect>();
    Counter changes;
};

} // namespace

TEST_F(PresetManagerPresentation, ARequestWhileIdlePresentsAtOnce)
{
    int presented = 0;
    group->presentPresetManager(a, counting(presented));
    EXPECT_EQ(presented, 1);
    EXPECT_TRUE(group->sheetPresented());
    EXPECT_EQ(group->presetManagerOwner(), a);
    EXPECT_FALSE(group->hasPendingPresentation());
    EXPECT_EQ(changes.changes, 1);
    // Moves the clock well past any wait to show that no second presentation was scheduled.
    world.advance(1s);
    EXPECT_EQ(presented, 1);
}

TEST_F(PresetManagerPresentation, AnotherEffectsRequestClosesTheFirstAndPresentsAfterTheWait)
{
    int presentedA = 0;
    int presentedB = 0;
    group->presentPresetManager(a, counting(presentedA));
    ASSERT_EQ(presentedA, 1);

    // Even the owner's own second request closes the sheet and waits.
    group->presentPresetManager(a, counting(presentedA));
    EXPECT_FALSE(group->sheetPresented()) << "the sheet closes at once";
    EXPECT_TRUE(group->hasPendingPresentation());
    world.advance(50ms);
    // Made 50 ms into A's wait, this request replaces it and starts a full wait of its own.
    group->presentPresetManager(b, counting(presentedB));
    EXPECT_EQ(a->takenOver, 1) << "A's row is told that its manager closed";
    EXPECT_EQ(group->presetManagerOwner(), b);

    // The clock now stands at 100 ms, when A's wait would have ended. B's began at 50 ms and lasts
    // 100, so nothing shows at 149 ms and the sheet opens at 150.
    world.advance(50ms);
    EXPECT_FALSE(group->sheetPresented()) << "A's wait was cancelled";
    EXPECT_EQ(presentedA, 1);
    world.advance(49ms);
    EXPECT_FALSE(group->sheetPresented());
    world.advance(1ms);
    EXPECT_TRUE(group->sheetPresented());
    EXPECT_EQ(presentedB, 1);
    EXPECT_EQ(presentedA, 1);
    EXPECT_FALSE(group->hasPendingPresentation());
    EXPECT_EQ(b->takenOver, 0);
}

TEST_F(PresetManagerPresentation, WhatEndsTheWaitPresentsNothing)
{
    struct Row {
        const char* name;
        std::function<void(PresetManagerPresentation&)> during;
    };
    // The second row drops the fixture's pointer to B, so the wait ends with its effect gone.
    const Row rows[] = {
        {"the owner dismisses", [](PresetManagerPresentation& test) { test.group->dismissPresetManager(*test.b); }},
        {"the effect goes", [](PresetManagerPresentation& test) { test.b.reset(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made anew for each row, because the row before may have left B empty or the group in
        // use.
        group = TNPresetGroup::make();
        a = std::make_shared<FakeEffect>();
        b = std::make_shared<FakeEffect>();
        int presented = 0;
        group->presentPresetManager(a, [] { });
        group->presentPresetManager(b, counting(presented));
        ASSERT_TRUE(group->hasPendingPresentation());
        row.during(*this);
        world.advance(1s);
        EXPECT_EQ(presented, 0);
        EXPECT_FALSE(group->sheetPresented());
    }
}

TEST_F(PresetManagerPresentation, OnlyTheOwnerDismisses)
{
    group->presentPresetManager(a, [] { });
    // B does not own the manager, so its call has no effect.
    group->dismissPresetManager(*b);
    EXPECT_TRUE(group->sheetPresented());
    EXPECT_EQ(group->presetManagerOwner(), a);

    group->dismissPresetManager(*a);
    EXPECT_FALSE(group->sheetPresented());
    EXPECT_FALSE(group->presetManagerOwner());
    int presented = 0;
    group->presentPresetManager(b, counting(presented));
    EXPECT_EQ(presented, 1) << "idle again: at once";
    // Closing one's own manager is not a takeover, so A is not notified.
    EXPECT_EQ(a->takenOver, 0);
}
