// StatusButtonTests: an item made in order, its place in the bar stored and remembered, a drag out of the bar, its
// release, the copies' visibility decided once per burst of changes, and no animations behind a closed gate.
#include "StatusButton.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/AppKit/StatusItemReplicants.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Defaults/UserDefaults.h"

#include "MWVoiceOver.h"
#include "QXElement.h"
#include "QXView.h"
#include "StatusItemReplicantOverrides.h"
#include "StatusItemReplicantUpdater.h"
#include "StatusItemTesting.h"
#include "TNApplicationMarkup.h"
#include "TNStatusBarButton.h"

using namespace platform::appkit;
using namespace status_item_testing;
using namespace std::chrono_literals;
using platform::foundation::Value;

namespace {

// The keys come from StatusButton itself, so the tests read and write the places the button uses
// without spelling out the key's form.
const std::string kMainKey = StatusButton::preferredPositionKey(TNMainStatusItemAutosaveName);
const std::string kMeterKey = StatusButton::preferredPositionKey("TNMeterItem");

// A world with the application's markup, empty standard defaults of its own and the given screens.
struct ButtonWorld : StatusItemWorld {
    explicit ButtonWorld(int screens = 1) : StatusItemWorld(false, screens)
    {
        // A function's static is initialised once, so the first world of the process installs the
        // markup and later ones skip it.
        static const bool installed = [] {
            TNInstallApplicationMarkup();
            return true;
        }();
        (void)installed;
        // A place stored by an earlier test would decide where the next item stands, so both keys
        // are cleared before any button is made.
        auto defaults = platform::defaults::standardUserDefaults();
        for (const std::string& key : {kMainKey, kMeterKey})
            (void)defaults->removeObject(key);
    }
};

// The default name belongs to kMeterKey, so stored(kMeterKey) reads the place of a button made
// without arguments. The content is a lone spacer whatever width it is offered.
std::shared_ptr<StatusButton> makeButton(const std::string& name = "TNMeterItem", bool allowsRemoval = true,
    std::function<void(bool)> onVisibility = [](bool) {})
{
    return StatusButton::create(true, allowsRemoval, std::move(onVisibility), name, {},
        [](CGFloat) { return std::vector<QXMarkupNode> {QXMarkupNode::spacer()}; });
}

// Empty when nothing is stored, which the tests tell apart from a stored 0.
std::optional<double> stored(const std::string& key)
{
    auto value = platform::defaults::standardUserDefaults()->objectForKey(key);
    return value ? value->doubleValue() : std::nullopt;
}

TEST(StatusButton, MakesItsItemInOrder)
{
    // The world is declared before the button here and in the tests below. Locals are destroyed in
    // reverse order, so the button goes while its world still stands.
    ButtonWorld world;
    auto button = makeButton();
    StatusItem& item = *button->statusItem();
    EXPECT_EQ(item.length(), kVariableStatusItemLength);
    EXPECT_EQ(item.button()->className(), "TNStatusBarButton");
    EXPECT_EQ(item.button()->target(), button->interaction());
    EXPECT_TRUE(button->interaction()->reclaimsActivationOnPress());
    EXPECT_EQ(item.autosaveName(), "TNMeterItem");
    EXPECT_EQ(item.behavior(), kStatusItemBehaviorRemovalAllowed);
    EXPECT_TRUE(item.isVisible());
    EXPECT_EQ(TNStatusBarButton::replicantUpdater(*item.button()), button->replicantUpdater());
    ASSERT_NE(button->contentView(), nullptr);
    EXPECT_EQ(button->contentView()->superview(), item.button());
    // The item is as wide as its content and follows it into the bar.
    EXPECT_EQ(item.button()->frame().size.width, StatusButton::kContentWidth);
    EXPECT_EQ(item.buttonFrameOnScreen()->size.width, StatusButton::kContentWidth);
    // The reported width is 0 without a padding and 4 with a padding of 8. The padding is set on
    // the system's one status bar, so it is cleared again at the end.
    EXPECT_EQ(StatusButton::statusItemContentWidthForReport(), 0);
    StatusBar::systemStatusBar().setContentPadding(8);
    EXPECT_EQ(StatusButton::statusItemContentWidthForReport(), 4);
    StatusBar::systemStatusBar().setContentPadding(std::nullopt);
}

// Places are counted from the screen's right edge, so a larger number is further left. A new item
// goes 20 beyond the main one, 150 + 20 = 170; where the main item has no usable number it gets
// 20, and a place of its own, 64, is left as it is.
TEST(StatusButton, ANewItemIsPlacedLeftOfTheMainOne)
{
    struct Row {
        const char* name;
        std::optional<Value> main;
        std::optional<Value> own;
        double expected;
    };
    const Row rows[] = {
        {"main item at 150", Value(150.0), std::nullopt, 170},
        {"nothing stored", std::nullopt, std::nullopt, 20},
        {"main item's value not a number", Value("far left"), std::nullopt, 20},
        {"a place of its own", Value(150.0), Value(64.0), 64},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new world for each row clears both keys, so the place worked out in one row does not
        // pass for a stored one in the next.
        ButtonWorld world;
        auto defaults = platform::defaults::standardUserDefaults();
        (void)defaults->setObject(kMainKey, row.main);
        (void)defaults->setObject(kMeterKey, row.own);
        StatusButton::initializePositionWithAutoSaveName("TNMeterItem");
        EXPECT_EQ(stored(kMeterKey), row.expected);
    }
}

TEST(StatusButton, TheStoredPlaceDecidesWhereTheItemStands)
{
    ButtonWorld world;
    (void)platform::defaults::standardUserDefaults()->setObject(kMeterKey, Value(300.0));
    // The place has to be stored before this line, since the item takes it up as it is made.
    auto button = makeButton();
    // 300 points from the screen's right edge to the item's centre.
    EXPECT_EQ(CGRectGetMidX(*button->statusItem()->buttonFrameOnScreen()), 1440 - 300);
    // A negative offset is stored as 0. The item's centre does not go to the screen's edge at
    // 1440, though: the item ends at 1180.
    button->storePreferredPosition(-40);
    EXPECT_EQ(stored(kMeterKey), 0);
    EXPECT_EQ(CGRectGetMaxX(*button->statusItem()->buttonFrameOnScreen()), 1180) << "whole, where the bar's items end";
    EXPECT_EQ(button->statusItem()->autosaveName(), "TNMeterItem");
}

TEST(StatusButton, DraggedOutOfTheBarItIsRemovedAndItsOffsetRemembered)
{
    ButtonWorld world;
    (void)platform::defaults::standardUserDefaults()->setObject(kMeterKey, Value(300.0));
    std::vector<bool> heard;
    auto button = makeButton("TNMeterItem", true, [&](bool visible) { heard.push_back(visible); });
    auto window = button->statusItem()->button()->window();
    // The window's origin is its left edge while the offset is measured to its centre, hence the
    // half width. The centre lands at 1440 - 226 = 1214, so 226 must replace the stored 300 on
    // removal.
    window->setFrameOrigin(CGPointMake(1440 - 226 - StatusButton::kContentWidth / 2, 876));   // the user moved it
    ASSERT_TRUE(button->statusItem()->removeByUser());
    // The handler hears true when the item is made and false when it is dragged out, once each.
    EXPECT_EQ(heard, (std::vector<bool> {true, false}));
    EXPECT_EQ(stored(kMeterKey), 226);
    EXPECT_EQ(button->statusItem()->button()->window(), nullptr);
    // Made with removal not allowed, so the same gesture is refused.
    EXPECT_FALSE(makeButton("TNMainAppMenuIcon", false)->statusItem()->removeByUser());
}

TEST(StatusButton, ReleasingForgetsThePlaceOnlyOfAnItemTheUserRemoved)
{
    // The world starts with the key cleared, so a place found after the release was written during
    // the button's life. It survives for an item still in the bar and is dropped for one the user
    // took out.
    for (bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed by the user" : "still in the bar");
        ButtonWorld world;
        auto button = makeButton();
        // The test keeps its own reference to the item, which lets it look at what the button's
        // release left behind: no name, no content, no window.
        auto item = button->statusItem();
        if (removed)
            item->removeByUser();
        button.reset();
        EXPECT_EQ(stored(kMeterKey).has_value(), !removed);
        EXPECT_EQ(item->autosaveName(), "");
        EXPECT_EQ(item->button()->subviews().size(), 0u);
        EXPECT_EQ(item->button()->window(), nullptr);
    }
}

TEST(StatusButton, ABurstOfChangesDecidesTheCopiesOnce)
{
    ButtonWorld world(2);
    // The replicant overrides go in before the button is made, and the queue is drained below, so
    // the first decision is over before the counts are reset.
    vlDoSwizzleReplicants();
    auto button = makeButton();
    world.world.runUntilIdle();
    ASSERT_TRUE(button->replicantsVisible());   // two screens
    StatusItemReplicants::resetCounts();
    auto window = button->statusItem()->button()->window();
    // Parked left of every screen by a menu-bar manager, then back, then screens change: all within 100 ms.
    window->setFrameOrigin(CGPointMake(-5000, 876));
    world.world.advance(40ms);
    window->setOcclusionState(0);
    window->setFrameOrigin(CGPointMake(1000, 876));
    world.world.advance(40ms);
    Screen::setScene(scene(2));
    world.world.advance(99ms);
    // The clock stands 40 + 40 + 99 = 179 ms after the first move and 99 ms after the last change.
    // The copies have not been hidden for the moment the item was parked, nor refreshed.
    EXPECT_TRUE(button->replicantsVisible());
    EXPECT_EQ(StatusItemReplicants::updateCount(), 0);

    // This time the item stays parked. At 99 ms the copies are still shown, and the last
    // millisecond completes the 100 ms after which they are hidden.
    window->setFrameOrigin(CGPointMake(-5000, 876));
    world.world.advance(99ms);
    EXPECT_TRUE(button->replicantsVisible());
    world.world.advance(1ms);
    EXPECT_FALSE(button->replicantsVisible());
    EXPECT_FALSE(button->replicantUpdater()->isVisible());
    window->setFrameOrigin(CGPointMake(1000, 876));
    world.world.advance(100ms);
    EXPECT_TRUE(button->replicantsVisible());
    // The count was reset before the burst, so the one update belongs to the return to the bar;
    // the burst and the hiding added none.
    EXPECT_EQ(StatusItemReplicants::updateCount(), 1);   // made visible: refreshed at once
}

// Each blocker is set alone in a row, which shows that either of them closes the gate by itself.
TEST(StatusButton, NoAnimationsWhileTheGateIsClosed)
{
    struct Row {
        const char* name;
        bool reduceMotion;
        bool voiceOver;
        bool disabled;
    };
    const Row rows[] = {
        {"nothing in the way", false, false, false},
        {"Reduce Motion", true, false, true},
        {"VoiceOver", false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ButtonWorld world;
        // Both settings are in place before the button is made, so the check sees the content as
        // it starts out.
        Workspace::shared().postAccessibilityDisplayOptions(false, row.reduceMotion);
        MWSetVoiceOverActive(row.voiceOver);
        auto button = makeButton();
        QXElement* element = vlElement(*button->contentView());
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->animDisabled(), row.disabled);
        // Both are settings of the whole process, so they are put back for the next row and the
        // next test.
        Workspace::shared().postAccessibilityDisplayOptions(false, false);
        MWSetVoiceOverActive(false);
    }
}

} // namespace
