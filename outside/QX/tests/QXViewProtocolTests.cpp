// QXViewProtocolTests: views placed by their flex layout, animated placements gliding through motions unless
// animations are off for the view, its parent or its window, hiding that fades and leaves the layout,
// painters cached per style, painter glides, and the bindings' calls by name.
#include "QXView.h"

#include <chrono>

#include "platform/AppKit/Screen.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/Foundation/Check.h"
#include "platform/System/WindowServerScene.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXModelTree.h"
#include "QXMotion.h"
#include "QXPainter.h"
#include "QXWindow.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::observation::AnyValue;

namespace {

// Builds views from markup and checks them against the flex layout, motions, painters and model
// bindings. The row fixture places a (10 by 20) and b (30 by 10) in a 100 by 20 root. Its tests
// change a size, a flag or the children, call layoutInBounds() for the change to reach the frames,
// and step the clock to see a glide begin and end. The painter and binding tests build their own
// views. The constant is one 60 Hz frame, rounded up from 16666.7 microseconds so that a step
// covers a whole frame.
constexpr auto kFrame = std::chrono::microseconds(16667);

class Switches : public QXModelTree {
public:
    Switches()
    {
        setRegisteringClass("Switches");
        registerKey(
            "isOn", [this] { return AnyValue(m_on); },
            [this](const AnyValue& value) {
                const auto* on = value.get<bool>();
                // A value that is not a bool is refused and the state kept.
                if (!on)
                    return false;
                m_on = *on;
                return true;
            });
        // Registered without a setter, so it can be read through a binding but not written.
        registerKey("title", [] { return AnyValue(std::string("Output")); });
    }
    bool m_on = false;
};

std::shared_ptr<QXView> viewFrom(Dictionary info)
{
    auto made = vlObjectFromInfo<QXView>(QXInfo::infoWithDictionary(Value(std::move(info))), "QXView");
    // Markup that makes no view stops here, before value() is taken from a failed result.
    platform::check(made.ok(), "a view from markup");
    return made.value();
}

Value sized(double width, double height)
{
    return Value(Dictionary {{"sizex", width}, {"sizey", height}});
}

// A row of two fixed-size views, a and b, with the main screen at 60 Hz on the virtual clock.
class Row : public ::testing::Test {
protected:
    Row()
    {
        auto scene = platform::system::WindowServerScene::read(
            R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1, "maximumFramesPerSecond": 60}]})");
        platform::check(scene.ok(), "scene");
        platform::appkit::Screen::setScene(
            std::make_shared<platform::system::WindowServerScene>(scene.value()));
        // With y growing downwards, the views' frames match the layout's own coordinates.
        root->setFlipped(true);
        root->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 100, 20));
    }
    ~Row() override
    {
        // Motions are cancelled and one more frame is run before the screen is taken away.
        // motionIfExists() keeps this from creating motions for children that never moved.
        for (const auto& child : root->vlChildren())
            if (auto* motion = child->vlHelper().motionIfExists())
                motion->cancel();
        world.advance(kFrame);
        // The scene is set for the whole process, so it must not stay behind for the next test.
        platform::appkit::Screen::setScene(nullptr);
    }
    std::shared_ptr<QXView> child(const char* name) { return vlSubviewWithName(*root, name); }

    // Declared before root, so the clock outlives the views and their motions.
    platform::testing::World world;
    std::shared_ptr<QXView> root = viewFrom(Dictionary {{"qxFlex", Dictionary {{"flow", "left"}}},
        {"qxChildren",
            Array {Value(Dictionary {{"qxViewName", "a"}, {"qxFlex", sized(10, 20)}}),
                Value(Dictionary {{"qxViewName", "b"}, {"qxFlex", sized(30, 10)}})}}});
};

} // namespace

TEST_F(Row, FlexFramesReachTheViewsInTheirSuperviewsCoordinates)
{
    EXPECT_TRUE(CGRectEqualToRect(child("a")->frame(), CGRectMake(0, 0, 10, 20)));
    // b begins where a's width of 10 ends, and is centred in the height: (20 - 10) / 2 = 5.
    EXPECT_TRUE(CGRectEqualToRect(child("b")->frame(), CGRectMake(10, 5, 30, 10)));
    EXPECT_TRUE(CGRectEqualToRect(child("b")->vlFrame(), CGRectMake(10, 5, 30, 10)));
    // Under a superview whose y grows upwards the same place is measured from the bottom.
    root->setFlipped(false);
    auto top = child("b")->vlFlexLayout()->style();
    // Aligns b with the top edge, giving y = 0 in the layout instead of the centre.
    top.align[int(QXFlexAxis::Vertical)] = -1;
    child("b")->vlFlexLayout()->setStyle(top);
    root->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 100, 40));
    EXPECT_TRUE(CGRectEqualToRect(child("b")->vlFrame(), CGRectMake(10, 0, 30, 10)));
    // Measured from the bottom of the 40 high bounds: 40 - 0 - 10 = 30, while vlFrame() still
    // counts from the top.
    EXPECT_TRUE(CGRectEqualToRect(child("b")->frame(), CGRectMake(10, 30, 30, 10)));
    // Laying out does not fill in the specified size; it reads -1 by -1 until it is published.
    EXPECT_TRUE(CGSizeEqualToSize(child("a")->vlSpecifiedSize(), CGSizeMake(-1, -1)));
    child("a")->vlFlexLayout()->publishSpecifiedSize();
    EXPECT_TRUE(CGSizeEqualToSize(child("a")->vlSpecifiedSize(), CGSizeMake(10, 20)));
}

TEST_F(Row, AnAnimatedNextLayoutGlidesUnlessAnimationsAreOffForTheViewItsParentOrItsWindow)
{
    enum class Off { Nowhere, View, Parent, Window };
    struct Case {
        const char* name;
        Off off;
        bool glides;
    };
    const Case cases[] = {
        {"animations on", Off::Nowhere, true},
        {"off for the view", Off::View, false},
        {"off for its parent", Off::Parent, false},
        {"off for its window", Off::Window, false},
    };
    // The width of a, which is also b's x. It grows by 20 in each case, so b always has somewhere
    // to go: 10 to 30, then 50, 70 and 90.
    double width = 10;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto window = platform::appkit::Window::create<QXWindow>(CGRectMake(0, 0, 100, 20));
        window->setContentView(root);
        // All three flags are set in every case, to true or false, so one case's setting does not
        // carry over to the next.
        window->setViewAnimationsDisabled(row.off == Off::Window);
        root->vlHelper().setAnimDisabled(row.off == Off::Parent);
        child("b")->vlHelper().setAnimDisabled(row.off == Off::View);
        // Any one of the three flags is enough to turn animation off for b.
        EXPECT_EQ(child("b")->vlHelper().animEffectivelyDisabled(), !row.glides);

        width += 20;
        child("a")->vlFlexLayout()->setMeasuredLength(QXFlexAxis::Horizontal, width);
        // Asked for in every case, so a jump comes from the disabling flag and not from a layout
        // that was never animated.
        root->vlFlexLayout()->setAnimateNextLayout(true);
        root->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 100, 20));
        const double before = width - 20;
        if (row.glides) {
            // An animated layout leaves the view where it was; movement starts with the next
            // frame.
            EXPECT_EQ(child("b")->frame().origin.x, before);
            world.advance(kFrame);
            EXPECT_GT(child("b")->frame().origin.x, before);
            EXPECT_LT(child("b")->frame().origin.x, width);
            world.advance(1s);
        }
        // Both ways end at the same place. Where animation is off the clock has not moved, so b
        // must have jumped there during the layout.
        EXPECT_EQ(child("b")->frame().origin.x, width);
        // Accepts either no motion at all or one that has stopped.
        EXPECT_FALSE(
            child("b")->vlHelper().motionIfExists() && child("b")->vlHelper().motionIfExists()->moving());
        // Takes root out of this window before the next case puts it into a new one.
        window->setContentView(platform::appkit::View::create());
    }
}

TEST_F(Row, PushingTheFlagFinishesTheGlidesBelow)
{
    child("a")->vlFlexLayout()->setMeasuredLength(QXFlexAxis::Horizontal, 50);
    root->vlFlexLayout()->setAnimateNextLayout(true);
    root->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 100, 20));
    ASSERT_TRUE(child("b")->vlHelper().motion().moving());
    root->vlHelper().setAnimDisabled(true);
    // Carries the parent's flag down to children whose glides are already under way.
    root->vlHelper().pushEffectiveAnimDisabled();
    EXPECT_FALSE(child("b")->vlHelper().motion().moving());
    // The glide is finished, not abandoned: b stands at its target of 50 although the clock never
    // moved.
    EXPECT_EQ(child("b")->frame().origin.x, 50);
}

TEST_F(Row, AViewHiddenLeavesTheLayoutAtOnceAndFadesFirstWhenAnimated)
{
    auto a = child("a");
    a->vlSetHidden(true, true);
    // The runtime's flag and the layout's change at once, while the view's own isHidden() waits
    // for the fade to end.
    EXPECT_TRUE(a->vlIsHidden());
    EXPECT_TRUE(a->vlFlexLayout()->isHidden());
    EXPECT_FALSE(a->isHidden()); // Still fading.
    root->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 100, 20));
    // b already takes a's place at 0 while a is still fading.
    EXPECT_EQ(child("b")->frame().origin.x, 0);
    world.advance(kFrame);
    EXPECT_LT(a->alphaValue(), 1);
    world.advance(1s);
    EXPECT_TRUE(a->isHidden());
    EXPECT_EQ(a->alphaValue(), 1); // Ready to be shown again.

    a->vlSetHidden(false, true);
    // Showing works the other way round: the view is unhidden first, then its alpha rises from 0.
    EXPECT_FALSE(a->isHidden());
    EXPECT_FALSE(a->vlFlexLayout()->isHidden());
    world.advance(kFrame);
    EXPECT_GT(a->alphaValue(), 0);
    EXPECT_LT(a->alphaValue(), 1);
    world.advance(1s);
    EXPECT_EQ(a->alphaValue(), 1);

    // Without animation, at once; a fade under way is cut short.
    a->vlSetHidden(true, true);
    world.advance(kFrame);
    // Hidden is already the requested state, yet the call must still end the fade and hide the
    // view now.
    a->vlSetHidden(true, false);
    EXPECT_TRUE(a->isHidden());
    // The alpha is restored here too; otherwise the view would come back half faded.
    EXPECT_EQ(a->alphaValue(), 1);
}

TEST_F(Row, ChildrenSetAgainLeaveTheLayoutWithTheirViews)
{
    root->vlSetChildren(QXChildren {child("b")}, false);
    EXPECT_EQ(root->subviews().size(), 1u);
    // The view and its layout node are kept in separate lists, and both must lose a.
    ASSERT_EQ(root->vlFlexLayout()->children().size(), 1u);
    root->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 100, 20));
    // With a's node gone, its width of 10 no longer pushes b along.
    EXPECT_EQ(child("b")->frame().origin.x, 0);
}

TEST(QXElementPainters, PaintersAreCachedPerStyleAndMadeAgainWhenForced)
{
    auto view = viewFrom(Dictionary {
        {"qxBackPainter",
            Dictionary {{"qxFillColor", "#ff0000"}, {"pressed", Dictionary {{"qxFillColor", "#00ff00"}}}}},
        {"qxExtraPainter", Dictionary {{"qxStrokeWidth", 2}}}, {"qxDenyHitTest", 7}});
    auto& element = view->vlHelper();
    // The 7 given in the markup reads back as 2, so the number is not kept as written.
    EXPECT_EQ(element.denyHitTest(), 2);
    const auto& painters = element.cachedPainters();
    ASSERT_EQ(painters.size(), 2u);
    // Copied out of the map, since the calls below change what the cache holds.
    auto back = painters.at("qxBackPainter");
    EXPECT_EQ(element.cachedPainters().at("qxBackPainter"), back); // The same while nothing changed.
    element.setPressed(true);
    auto pressed = element.cachedPainters().at("qxBackPainter");
    EXPECT_NE(pressed, back);
    ASSERT_TRUE(pressed->fillColor);
    // Full green shows that the nested "pressed" entry replaced the red fill of the normal style.
    EXPECT_EQ(pressed->fillColor->green, 1);
    element.setForceFullUpdate(true);
    // The style is still the pressed one, so the force alone causes the new painter.
    EXPECT_NE(element.cachedPainters().at("qxBackPainter"), pressed);
    element.setPainterList({"qxExtraPainter"});
    // The list limits which painters are made: the back painter is still in the markup but is left
    // out.
    EXPECT_EQ(element.cachedPainters().size(), 1u);
}

TEST(QXElementPainters, PainterValuesGlideOverTheGlideTimeOrSnap)
{
    platform::testing::World world;
    auto view = viewFrom(Dictionary {{"qxBackPainter", Dictionary {{"qxGlideTime", 0.2}}}});
    auto& element = view->vlHelper();
    // A painter has no glide value until one is given.
    EXPECT_FALSE(element.glideValueForPainterKey("qxBackPainter"));
    // Gives the glide a starting point, so that 100 ms of the 200 ms glide lands on 0.5.
    element.snapGlideValue(0, "qxBackPainter");
    element.glideValue(1, "qxBackPainter");
    world.advance(100ms);
    EXPECT_NEAR(*element.glideValueForPainterKey("qxBackPainter"), 0.5, 1e-6);
    // Halfway back covers half the distance in half the time.
    element.glideValue(0.25, "qxBackPainter");
    // The glide time belongs to a full span of 1. From 0.5 to 0.25 is a quarter of that, so it
    // takes 0.25 × 200 = 50 ms.
    world.advance(50ms);
    EXPECT_NEAR(*element.glideValueForPainterKey("qxBackPainter"), 0.25, 1e-6);
    element.snapGlideValue(1, "qxBackPainter");
    EXPECT_EQ(*element.glideValueForPainterKey("qxBackPainter"), 1);
    element.setAnimDisabled(true);
    element.glideValue(0, "qxBackPainter");
    // Read without moving the clock: with animation off, a glide lands at once.
    EXPECT_EQ(*element.glideValueForPainterKey("qxBackPainter"), 0);
    // A painter without a glide time snaps too.
    element.setAnimDisabled(false);
    element.glideValue(1, "qxForePainter");
    EXPECT_EQ(*element.glideValueForPainterKey("qxForePainter"), 1);
    world.advance(100ms);
}

TEST(QXElementBindings, ValuesAreBoundReadAndWrittenByName)
{
    auto view = std::make_shared<QXView>();
    auto model = std::make_shared<Switches>();
    auto& element = view->vlHelper();
    vlAttachViewsToModel(*view, model);
    EXPECT_TRUE(element.boolValueForName("on", true)); // Unbound: the default.
    // With nothing bound to the name there is nowhere to write, and the call reports that.
    EXPECT_FALSE(element.setValue(Value(true), "on"));
    element.loadKeyPath("isOn", "on");
    // The default passed is the opposite of the model's value, so the answer must come from the
    // model; the later read does the same with false.
    EXPECT_FALSE(element.boolValueForName("on", true));
    EXPECT_TRUE(element.setValue(Value(true), "on"));
    EXPECT_TRUE(model->m_on);
    EXPECT_TRUE(element.boolValueForName("on", false));
    element.loadKeyPath("missing", "caption");
    EXPECT_TRUE(element.boolValueForName("caption", true)); // Nothing there: the default.
    // Loading the same name again replaces its earlier path.
    element.loadKeyPath("title", "caption");
    EXPECT_FALSE(element.setValue(Value("Input"), "caption")); // Read-only.
    element.loadKeyPath("", "on");
    EXPECT_FALSE(element.setValue(Value(false), "on"));
    // Still true from the earlier write: the refused one did not reach the model.
    EXPECT_TRUE(model->m_on);
}

TEST_F(Row, AViewThatGoesTakesItsNodeOutOfTheLayout)
{
    // Taken out behind the runtime's back, then let go: its node must not place it.
    child("a")->removeFromSuperview();
    // child() gave a temporary pointer, so once the superview let go, a was destroyed at the end
    // of that statement, and its node must have left the layout with it.
    ASSERT_EQ(root->vlFlexLayout()->children().size(), 1u);
    root->vlFlexLayout()->layoutInBounds(CGRectMake(0, 0, 100, 30));
    // b moves up to 0, as nothing is left in front of it.
    EXPECT_EQ(child("b")->frame().origin.x, 0);
}
