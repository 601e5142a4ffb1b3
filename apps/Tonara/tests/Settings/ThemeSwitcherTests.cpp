// The theme switcher: its buttons choose the theme centre's theme and follow it, and it hands the keyboard to its
// first button that can take it, or refuses the keyboard when none can.
#include "TNQXThemeSwitcherView.h"

#include <gtest/gtest.h>

#include "MWAppThemeCenter.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/testing/ScratchDirectory.h"
#include "platform/Dispatch/testing/World.h"

namespace {

using platform::appkit::ControlState;

class ThemeSwitcher : public ::testing::Test {
protected:
    // The switcher is put in a window first, because the keyboard test asks that window for its
    // first responder. The fatal assertion stops a test from going on to index buttons after a
    // failed set-up.
    void SetUp() override
    {
        window->contentView()->addSubview(switcher);
        ASSERT_TRUE(switcher->vlSetInfo(nullptr));
    }
    // The theme centre is shared, so a theme left chosen would reach the next test, and the first
    // check below expects Auto to be on.
    void TearDown() override { MWAppThemeCenter::sharedCenter().setCurrentTheme(0); }

    // Each button's title with "*" while it is on.
    std::vector<std::string> faces() const
    {
        // The buttons are read afresh at each call, so one comparison shows both which button is
        // on and that the others are off.
        std::vector<std::string> shown;
        for (const auto& button : switcher->buttons())
            shown.push_back(button->title() + (button->state() == ControlState::On ? "*" : ""));
        return shown;
    }

    platform::testing::World world;
    platform::defaults::testing::ScratchDirectory defaults;
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 400, 200));
    std::shared_ptr<TNQXThemeSwitcherView> switcher = std::make_shared<TNQXThemeSwitcherView>(CGRectMake(0, 0, 260, 81));
};

TEST_F(ThemeSwitcher, AButtonChoosesItsThemeAndTheButtonsFollowAThemeChosenElsewhere)
{
    EXPECT_EQ(faces(), (std::vector<std::string> {"Auto*", "Light", "Dark"}));
    switcher->buttons()[2]->performClick();
    EXPECT_EQ(MWAppThemeCenter::sharedCenter().currentTheme(), MWAppThemeDark);
    EXPECT_EQ(faces(), (std::vector<std::string> {"Auto", "Light", "Dark*"})) << "a click leaves one button on";
    // A plain toggle would turn Dark off on this second click and leave no button on.
    switcher->buttons()[2]->performClick();
    EXPECT_EQ(faces(), (std::vector<std::string> {"Auto", "Light", "Dark*"})) << "clicking the chosen one keeps it";

    // This change comes from the centre and not from a button. The faces are read after the queued
    // work has run.
    MWAppThemeCenter::sharedCenter().setCurrentTheme(MWAppThemeLight);
    world.runUntilIdle();
    EXPECT_EQ(faces(), (std::vector<std::string> {"Auto", "Light*", "Dark"}));
    // The second button starts 16 points beyond the first one's width.
    EXPECT_EQ(switcher->buttons()[1]->frame().origin.x, switcher->buttons()[0]->frame().size.width + 16) << "side by side";
}

TEST_F(ThemeSwitcher, TheKeyboardGoesToTheFirstButtonThatCanTakeItAndNoneMeansTheSwitcherRefusesIt)
{
    EXPECT_TRUE(switcher->acceptsFirstResponder());
    switcher->moveFirstResponderToAnchor();
    EXPECT_EQ(window->firstResponder(), switcher->buttons()[0]);

    // The anchor is worked out from the buttons' present state: once the first refuses focus, the
    // second is the answer without any call to refresh the switcher.
    switcher->buttons()[0]->setTakesKeyboardFocus(false);
    EXPECT_EQ(switcher->anchor(), switcher->buttons()[1]);
    for (const auto& button : switcher->buttons())
        button->setTakesKeyboardFocus(false);
    // With no button left the anchor is null, and the switcher's own acceptance follows from that.
    EXPECT_FALSE(switcher->anchor());
    EXPECT_FALSE(switcher->acceptsFirstResponder());
}

} // namespace
