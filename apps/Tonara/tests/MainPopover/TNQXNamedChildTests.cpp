// TNQXNamedChildTests: a name whose subview is of another class falls through to the sublayer of that name,
// then to the next name, and with no match a fresh instance outside the hierarchy comes back.
#include "TNQXNamedChild.h"

#include <gtest/gtest.h>

#include "QXDrawView.h"
#include "platform/Dispatch/testing/World.h"

namespace {

std::shared_ptr<QXView> named(std::shared_ptr<QXView> view, const std::string& name)
{
    view->setVlName(name);
    return view;
}

} // namespace

TEST(TNQXNamedChild, TheFirstNameOfTheClassWinsElseAFreshInstance)
{
    platform::testing::World world;
    auto meter = std::make_shared<QXDrawView>(CGRectMake(0, 0, 100, 20));
    meter->addSubview(named(std::make_shared<QXView>(CGRectZero), "fill"));
    auto clip = named(std::make_shared<QXDrawView>(CGRectZero), "clip");
    meter->addSubview(clip);

    EXPECT_EQ(TNQXNamedChild::find<QXDrawView>(*meter, {"fill", "clip"}), clip)
        << "\"fill\" is a plain view, not a drawing view: the next name";
    const auto fresh = TNQXNamedChild::find<QXDrawView>(*meter, {"fill", "disabled"});
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, clip);
    EXPECT_FALSE(fresh->superview()) << "made fresh, outside the hierarchy";

    // A drawing view whose layer hangs under the meter's layer by the name "fill".
    meter->adoptBackingLayer();
    auto layered = std::make_shared<QXDrawView>(CGRectZero);
    layered->adoptBackingLayer();
    layered->layer()->setName("fill");
    meter->layer()->addSublayer(layered->layer());
    EXPECT_EQ(TNQXNamedChild::find<QXDrawView>(*meter, {"fill", "clip"}), layered)
        << "the subview named \"fill\" is of another class: the sublayer of that name";
}
