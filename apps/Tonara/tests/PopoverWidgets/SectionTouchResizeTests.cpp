// SectionTouchResizeTests: from system 27 on the stack's pan recogniser of one direct touch resizes the sections
// through the controller as the mouse does (travel rounded halves away from zero, a tap at each limit passed or left,
// the end reported once); it takes touches only within a usable handle's touch area, cancels a resize that cannot
// begin, has the recognisers inside the sections wait for it, and below system 27 it is not installed.
#include "TNQXSectionStackLayoutView.h"

#include <gtest/gtest.h>

#include "platform/AppKit/PanGestureRecognizer.h"
#include "platform/System/OperatingSystemVersion.h"

#include "SectionHandlesTesting.h"

using namespace popoverwidgets;
using platform::appkit::GestureRecognizer;
using platform::appkit::Touch;
using platform::appkit::TouchEvent;
using platform::system::OperatingSystemVersion;
using Call = TNQXMainPopoverController::SectionResizeCall;

namespace {

// The system version from the fixture's start to its end.
class SystemVersion {
public:
    explicit SystemVersion(int major) { OperatingSystemVersion::setCurrent(OperatingSystemVersion {major, 0, 0}); }
    ~SystemVersion() { OperatingSystemVersion::setCurrent(std::nullopt); }
};

class Touching : public ::testing::Test {
protected:
    // A finger's phase at `inWindow`, delivered to the view under it.
    void touch(platform::appkit::View& under, CGPoint inWindow, uint32_t phase, bool direct = true)
    {
        GestureRecognizer::deliverTouches(under, TouchEvent {{Touch {1, inWindow, direct, phase}}});
    }
    CGPoint handleMiddle() const
    {
        const CGRect bounds = scene.handle->bounds();
        return scene.handle->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr);
    }
    // Down on the handle, then moved `down` points below where it came down, in steps.
    void dragBy(const std::vector<CGFloat>& downs)
    {
        const CGPoint start = handleMiddle();
        touch(*scene.handle, start, platform::appkit::kTouchPhaseBegan);
        for (const CGFloat down : downs)
            touch(*scene.handle, CGPointMake(start.x, start.y - down), platform::appkit::kTouchPhaseMoved);
    }
    void lift() { touch(*scene.handle, handleMiddle(), platform::appkit::kTouchPhaseEnded); }
    std::shared_ptr<GestureRecognizer> recognizer() const
    {
        const auto& recognizers = scene.stack->gestureRecognizers();
        return recognizers.empty() ? nullptr : recognizers.front();
    }

    SystemVersion version {27};
    SectionHandles scene;
};

} // namespace

TEST(SectionTouchResize, NoRecogniserIsInstalledBelowSystem27)
{
    SystemVersion version(26);
    SectionHandles scene;
    EXPECT_TRUE(scene.stack->gestureRecognizers().empty());
    EXPECT_FALSE(scene.stack->touchResizeDelegate());
}

TEST_F(Touching, OneRecogniserOfOneDirectTouchWithoutMouseButtonsIsInstalledOnce)
{
    ASSERT_EQ(scene.stack->gestureRecognizers().size(), 1u);
    auto pan = std::dynamic_pointer_cast<platform::appkit::PanGestureRecognizer>(recognizer());
    ASSERT_TRUE(pan);
    EXPECT_EQ(pan->buttonMask(), 0u);
    EXPECT_EQ(pan->allowedTouchTypes(), uint32_t(platform::appkit::kTouchTypeMaskDirect));
    EXPECT_EQ(pan->valueForKey(platform::appkit::PanGestureRecognizer::kMaximumNumberOfTouchesKey), 1);
    EXPECT_EQ(pan->delegate(), scene.stack->touchResizeDelegate());

    auto superview = scene.stack->superview();
    scene.stack->removeFromSuperview();
    superview->addSubview(scene.stack);
    EXPECT_EQ(scene.stack->gestureRecognizers().size(), 1u) << "once per view";
}

TEST_F(Touching, AFingerResizesTheSectionsAsTheMouseDoes)
{
    auto& controller = *scene.controller;
    dragBy({2.5, -2.5, 7, -3});
    EXPECT_EQ(callsOf(controller, Call::Kind::Begin), 1u);
    EXPECT_EQ(scene.stack->touchResizeHandle(), scene.handle);
    EXPECT_TRUE(scene.handle->isDragging());
    // The pan begins at its first move, so the travel counts from there: -5, 4.5 and -5.5 points.
    EXPECT_EQ(updateDeltas(controller), (std::vector<CGFloat> {-5, 5, -6}));
    lift();
    EXPECT_EQ(callsOf(controller, Call::Kind::End), 1u);
    EXPECT_FALSE(scene.handle->isDragging());
    EXPECT_FALSE(scene.stack->touchResizeHandle());
    EXPECT_EQ(scene.cursor(), "arrow");
}

TEST_F(Touching, EachPassingOfALimitTapsOnce)
{
    // The stand-in list is 100 high, 40 to 200; the pan's travel counts from its first move (10 down).
    dragBy({10, 60, 122, 130, 60, 0});
    EXPECT_EQ(updateDeltas(*scene.controller),
        (std::vector<CGFloat> {50, 112, 120, 50, -10}));
    EXPECT_EQ(scene.haptics(), 2u) << "past the largest height and back";
    lift();
}

TEST_F(Touching, OnlyTouchesWithinAUsableHandlesTouchAreaAreTaken)
{
    auto& controller = *scene.controller;
    auto system = vlSubviewWithName(*scene.popover->payloadView(), "system");
    ASSERT_TRUE(system);
    const CGPoint middle = handleMiddle();
    struct Case {
        const char* name;
        CGFloat above;   // points above the handle's middle, in window coordinates (y up)
        bool direct;
        bool taken;
    };
    const Case cases[] = {
        {"12 above the handle's top edge", 17, true, true},
        {"beyond the touch area", 19, true, false},
        {"indirect", 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller.clearSectionResizeCalls();
        const CGPoint at = CGPointMake(middle.x, middle.y + c.above);
        touch(c.above > 5 ? *system : *scene.handle, at, platform::appkit::kTouchPhaseBegan, c.direct);
        touch(c.above > 5 ? *system : *scene.handle, CGPointMake(at.x, at.y - 4), platform::appkit::kTouchPhaseMoved, c.direct);
        EXPECT_EQ(callsOf(controller, Call::Kind::Begin), c.taken ? 1u : 0u);
        touch(c.above > 5 ? *system : *scene.handle, at, platform::appkit::kTouchPhaseEnded, c.direct);
    }
    SectionHandleActivity::active()[0] = false;
    controller.clearSectionResizeCalls();
    dragBy({5});
    lift();
    EXPECT_EQ(callsOf(controller, Call::Kind::Begin), 0u) << "an inactive handle";
}

TEST_F(Touching, AResizeThatCannotBeginIsCancelled)
{
    auto& controller = *scene.controller;
    controller.sectionList(TNQXSectionResizePair::BelowSystem).canBegin = false;
    dragBy({5, 20});
    EXPECT_EQ(callsOf(controller, Call::Kind::Begin), 1u);
    EXPECT_TRUE(updateDeltas(controller).empty());
    EXPECT_FALSE(scene.handle->isDragging());
    EXPECT_EQ(recognizer()->state(), platform::appkit::GestureRecognizerState::Possible) << "cancelled and reset";
    lift();
    EXPECT_EQ(callsOf(controller, Call::Kind::End), 0u);
}

TEST_F(Touching, RecognisersInsideTheSectionsWaitForTheResize)
{
    auto* delegate = const_cast<SectionTouchResizeDelegate*>(scene.stack->touchResizeDelegate());
    ASSERT_TRUE(delegate);
    auto inside = std::make_shared<platform::appkit::PanGestureRecognizer>();
    vlSubviewWithName(*scene.popover->payloadView(), "system")->addGestureRecognizer(inside);
    auto onStack = std::make_shared<platform::appkit::PanGestureRecognizer>();
    scene.stack->addGestureRecognizer(onStack);
    auto loose = std::make_shared<platform::appkit::PanGestureRecognizer>();
    EXPECT_TRUE(delegate->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*recognizer(), *inside));
    EXPECT_FALSE(delegate->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*recognizer(), *onStack));
    EXPECT_FALSE(delegate->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*recognizer(), *loose)) << "no view";
}
