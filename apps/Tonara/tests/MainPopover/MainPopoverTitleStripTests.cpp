// MainPopoverTitleStripTests: the title strip of the main popover over the real content and the real main model, as
// presses reach it through the window's view tree: where no control sits a press finds the strip, which drags the
// window, and one on a control does not; a double click switches the width; a press drags a detached popover only.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/AppKit/Screen.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "AppActivity.h"
#include "ModelsList.h"
#include "PopoverContentTesting.h"
#include "RealMainModelOnAScreen.h"
#include "QXBuilderActionButtonView.h"
#include "QXInfo.h"
#include "QXPopover.h"
#include "QXView.h"
#include "TNQXMainModel.h"
#include "TNQXMainPopoverController.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPopoverContentPictures.h"
#include "TNScrollView.h"
#include "TNWindowExchanges.h"
#include "WindowMode.h"
#include "apps/Tonara/tests/MainModel/MainModelTesting.h"

using namespace mainmodeltesting;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;

namespace {

// Shows the main popover below a button in a menu bar window, then sends mouse events to it and
// reads the outcome from the window and the main model. The fixture builds the model, the
// controller and the menu bar in that order, and takes them down popover first. The tests find
// views by walking the content view's tree, turn their bounds into window coordinates and press at
// points worked out from them. Model, controller and popover are shared by the steps of a test, so
// later presses start from the state that earlier ones left.
class TitleStrip : public MainModelTest {
protected:
    TitleStrip()
    {
        model = popover_content::startRealMainModelOnAScreen();
        controller = TNQXMainPopoverController::make(popover_content::compiledContent(), model, TNQXPopoverContentPictures::bodySize());
        controller->install();
        // Attached below a status item's button on the menu bar, as the application shows it.
        menuBar = platform::appkit::Window::create(CGRectMake(0, 875, 1440, 25), platform::appkit::kWindowStyleMaskBorderless);
        auto button = std::make_shared<View>(CGRectMake(1200, 2, 30, 21));
        menuBar->contentView()->addSubview(button);
        menuBar->orderFront();
        // Converting to a null view gives window coordinates. The rectangle is then passed on with
        // height 0, so the popover attaches to a line along the button's minimum y, 30 points
        // wide, and not to the button's whole face.
        const CGRect edge = button->convertRectToView(button->bounds(), nullptr);
        controller->popover()->attachToRect(button, CGRectMake(edge.origin.x, edge.origin.y, edge.size.width, 0));
        system.world.runUntilIdle();
        // The drag test relies on starting attached: its first press expects no drag, which would
        // not hold for a popover already torn off.
        platform::check(controller->popover()->isVisible() && !controller->popover()->isTornOff(), "attached and shown");
    }
    ~TitleStrip() override
    {
        // The popover closes before the window that holds the button it is attached to, and the
        // loop runs until idle so that work queued by closing is done before the model is ended.
        controller->popover()->close();
        menuBar->close();
        system.world.runUntilIdle();
        popover_content::endRealMainModelOnAScreen();
    }

    TNQXMainPopoverWindow& window() const { return *controller->popover(); }

    // The first view, depth first, that `matches`.
    std::shared_ptr<View> find(const std::function<bool(const View&)>& matches) const
    {
        std::shared_ptr<View> found;
        std::function<void(View&)> visit = [&](View& view) {
            // A hidden view ends the walk of its whole branch, so controls inside it are not found
            // even if they are not hidden themselves. Once something is found, the remaining calls
            // return at once.
            if (found || view.isHidden())
                return;
            // A view is tested before its subviews, so an enclosing view wins over a matching one
            // inside it.
            if (matches(view)) {
                found = view.shared_from_this();
                return;
            }
            for (const auto& subview : view.subviews())
                visit(*subview);
        };
        visit(*window().contentView());
        platform::check(found != nullptr, "a view of the title bar");
        return found;
    }
    static std::optional<std::string> infoString(const View& view, const char* key)
    {
        // A view that is no QXView, one without info, a missing key and a value that is no string
        // all give nullopt. In titled() nullopt equals no title, not even an empty one.
        const auto* markup = dynamic_cast<const QXView*>(&view);
        const auto* value = markup && markup->vlInfo() ? markup->vlInfo()->objectForKey(key) : nullptr;
        return value && value->string() ? std::optional(*value->string()) : std::nullopt;
    }
    std::shared_ptr<View> titled(const std::string& title) const
    {
        return find([&](const View& view) { return infoString(view, "axTitle") == title; });
    }
    // The strip: the window-moving area behind the title bar, the topmost of the popover's double-click areas.
    std::shared_ptr<View> strip() const
    {
        // The double-click action alone would not single out the strip, so the area must also let
        // a press move the window. Among several such areas the tree's order decides, not their
        // position on screen.
        return find([](const View& view) {
            const auto* area = dynamic_cast<const QXBuilderActionButtonView*>(&view);
            return area && area->vlInfo() && area->vlInfo()->objectForKey("qxBuilderDoubleClickAction") && area->mouseDownCanMoveWindow();
        });
    }
    // Mouse events and the test points use these same window coordinates, so rectangles of views
    // at different depths can be compared directly.
    static CGRect inWindow(const View& view) { return view.convertRectToView(view.bounds(), nullptr); }
    static CGPoint centre(const View& view)
    {
        const CGRect rect = inWindow(view);
        return CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect));
    }
    std::shared_ptr<View> hitAt(CGPoint point) const { return View::hitTestHook()(*window().contentView(), point); }

    void press(CGPoint point, int clickCount)
    {
        // The down and the up carry the same click count. A double click is therefore press(point,
        // 1) followed by press(point, 2), and the up ends whatever the down began.
        Event down = Event::mouseEvent(EventType::LeftMouseDown, point, 0, 0, window().windowNumber(), clickCount, 1);
        window().sendEvent(down);
        window().sendEvent(Event::mouseEvent(EventType::LeftMouseUp, point, 0, 0, window().windowNumber(), clickCount, 0));
    }

    std::shared_ptr<TNQXMainModel> model;
    std::shared_ptr<TNQXMainPopoverController> controller;
    std::shared_ptr<platform::appkit::Window> menuBar;
};

} // namespace

TEST_F(TitleStrip, APressWhereNoControlSitsFindsTheDragHandleAndOneOnAControlDoesNot)
{
    const auto area = strip();
    const CGRect stripRect = inWindow(*area);
    const auto widthToggle = titled("Window Size");
    const auto devices = titled("Audio Devices Window");
    const CGRect controls = inWindow(*widthToggle);
    // The two answers are kept apart because they can differ: over the title the window may be
    // dragged, yet the view hit there is not the strip.
    struct Case {
        const char* name;
        CGPoint at;
        bool handle;
        bool reachesStrip;
    };
    const Case cases[] = {
        {"between the toggles and the title", CGPointMake(CGRectGetMaxX(controls) + 10, CGRectGetMidY(controls)), true, true},
        {"below the controls, in the strip's inset", CGPointMake(CGRectGetMidX(stripRect), CGRectGetMinY(stripRect) + 4), true, true},
        {"the title, which is no control", centre(*find([](const View& view) { return view.className() == "TNQXLabelView"; })), true,
            false},
        {"the pin toggle", centre(*titled("Pin popover")), false, false},
        {"the width toggle", centre(*widthToggle), false, false},
        {"the devices button", centre(*devices), false, false},
        {"the options gear", centre(*titled("Options menu")), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A point off the strip would make the next two checks meaningless, so the test stops
        // here.
        ASSERT_TRUE(CGRectContainsPoint(stripRect, c.at)) << "on the strip";
        EXPECT_EQ(TNWindowExchanges::isOverDragHandle(window(), c.at), c.handle);
        // This compares the identity of the view hit, so another view with the same look or
        // behaviour does not count as the strip.
        EXPECT_EQ(hitAt(c.at) == area, c.reachesStrip) << "the outline drawn over the content and the empty stacks let it through";
    }
}

TEST_F(TitleStrip, ADoubleClickSwitchesTheWidthAndAPressDragsTheWindowOnlyOnceDetached)
{
    // The point is worked out once and used again after the width has changed, so it has to lie on
    // free strip in both widths.
    const CGPoint empty = CGPointMake(CGRectGetMidX(inWindow(*strip())), CGRectGetMinY(inWindow(*strip())) + 4);
    press(empty, 1);
    EXPECT_EQ(window().windowDragsPerformed(), 0) << "an attached popover stays at its status item";
    press(empty, 2);
    EXPECT_TRUE(model->windowExpanded()) << "the second click of a pair switches the width";
    system.world.runUntilIdle();

    // Pinning is what detaches the popover here. The same press that left the drag count at 0 now
    // raises it to 1, and the following press with click count 2 leaves it at 1.
    window().setState(QXPopover::kStatePinned);
    press(empty, 1);
    EXPECT_EQ(window().windowDragsPerformed(), 1) << "a detached popover follows the pointer from the press";
    EXPECT_FALSE(window().windowIsDragging()) << "the drag ended with the press";
    press(empty, 2);
    EXPECT_FALSE(model->windowExpanded()) << "and back";
    EXPECT_EQ(window().windowDragsPerformed(), 1) << "the second click of a pair does not drag";
}

// A section's header band opens and closes its section on a double click where no control of the header sits, as a
// person's presses reach it through the header's accessibility host.
TEST_F(TitleStrip, ADoubleClickOnASectionsHeaderWhereNoControlSitsOpensOrClosesThatSection)
{
    struct Case {
        const char* header;
        const char* flag;
    };
    const Case cases[] = {
        {"systemSourceHeader", "systemExpanded"},
        {"applicationsSourceHeader", "applicationsExpanded"},
        // The Excluded section's header lies under the footer at this body's size.
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const auto header = TNQXSubviewWithName(*window().contentView(), c.header);
        ASSERT_TRUE(header);
        const CGRect band = inWindow(*header);
        // Past the header's own controls at its leading edge, below its title's line.
        const CGPoint empty = CGPointMake(CGRectGetMidX(band), CGRectGetMinY(band) + 2);
        // The flag is read by key, as a pointer to the value. A value that is no bool counts as
        // false.
        const auto flag = [&] {
            const auto value = model->valueForKey(c.flag);
            return value.get<bool>() && *value.get<bool>();
        };
        const bool before = flag();
        // If both presses toggled the section, the flag would be back at its start and the check
        // below would fail. So this also shows that the pair toggles it once.
        press(empty, 1);
        press(empty, 2);
        system.world.runUntilIdle();
        EXPECT_NE(flag(), before) << "the pair's second click toggles the section";
        // The second pair uses the point taken before the section changed, so the header's free
        // band must still be there after its section opens or closes.
        press(empty, 1);
        press(empty, 2);
        system.world.runUntilIdle();
        EXPECT_EQ(flag(), before) << "and back";
    }
}
