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
    // The pan begins at its first move, so the travel counts from there: -5, 4.5 and -5.5 points, and the lists of
    // 160 and 150 trade them.
    dragBy({2.5, -2.5, 7, -3});
    EXPECT_EQ(controller.sectionResizeUnderWay(), TNQXSectionResizePair::BelowSystem);
    EXPECT_EQ(scene.stack->touchResizeHandle(), scene.handle);
    EXPECT_TRUE(scene.handle->isDragging());
    EXPECT_EQ(scene.preferredHeights(), (std::array<CGFloat, 2> {154, 156})) << "the last step, -6 from the start";
    lift();
    EXPECT_FALSE(controller.sectionResizeUnderWay());
    EXPECT_EQ(scene.model->stored[0], 194) << "stored at the end, with the header";
    EXPECT_FALSE(scene.handle->isDragging());
    EXPECT_FALSE(scene.stack->touchResizeHandle());
    EXPECT_EQ(scene.cursor(), "arrow");
}

TEST_F(Touching, EachPassingOfALimitTapsOnce)
{
    // The system list of 160 stops at its 120; the pan's travel counts from its first move (10 down): -50, -61, -70,
    // -40 and -10 points.
    dragBy({10, -40, -51, -60, -30, 0});
    EXPECT_EQ(scene.preferredHeights(), (std::array<CGFloat, 2> {150, 160}));
    EXPECT_EQ(scene.haptics(), 2u) << "past the smallest height and back";
    lift();
}

TEST_F(Touching, OnlyTouchesWithinAUsableHandlesTouchAreaAreTaken)
{
    auto& controller = *scene.controller;
    auto system = vlSubviewWithName(*scene.popover->payloadView(), "systemSourceList");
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
        const CGPoint at = CGPointMake(middle.x, middle.y + c.above);
        touch(c.above > 5 ? *system : *scene.handle, at, platform::appkit::kTouchPhaseBegan, c.direct);
        touch(c.above > 5 ? *system : *scene.handle, CGPointMake(at.x, at.y - 4), platform::appkit::kTouchPhaseMoved, c.direct);
        EXPECT_EQ(controller.sectionResizeUnderWay().has_value(), c.taken);
        touch(c.above > 5 ? *system : *scene.handle, at, platform::appkit::kTouchPhaseEnded, c.direct);
    }
    SectionHandleActivity::active()[0] = false;
    dragBy({5});
    EXPECT_FALSE(controller.sectionResizeUnderWay()) << "an inactive handle";
    lift();
}

TEST_F(Touching, AResizeThatCannotBeginIsCancelled)
{
    auto& controller = *scene.controller;
    // A resize of the whole window under way: no handle may begin.
    scene.popover->startLiveResize();
    dragBy({5, 20});
    EXPECT_FALSE(controller.sectionResizeUnderWay());
    EXPECT_EQ(scene.preferredHeights(), (std::array<CGFloat, 2> {160, 150})) << "nothing moved";
    EXPECT_FALSE(scene.handle->isDragging());
    EXPECT_EQ(recognizer()->state(), platform::appkit::GestureRecognizerState::Possible) << "cancelled and reset";
    lift();
    scene.popover->endLiveResize();
    EXPECT_EQ(scene.model->stored[0], 200) << "nothing stored";
}

TEST_F(Touching, RecognisersInsideTheSectionsWaitForTheResize)
{
    auto* delegate = const_cast<SectionTouchResizeDelegate*>(scene.stack->touchResizeDelegate());
    ASSERT_TRUE(delegate);
    auto inside = std::make_shared<platform::appkit::PanGestureRecognizer>();
    scene.system->addGestureRecognizer(inside);
    auto onStack = std::make_shared<platform::appkit::PanGestureRecognizer>();
    scene.stack->addGestureRecognizer(onStack);
    auto loose = std::make_shared<platform::appkit::PanGestureRecognizer>();
    EXPECT_TRUE(delegate->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*recognizer(), *inside));
    EXPECT_FALSE(delegate->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*recognizer(), *onStack));
    EXPECT_FALSE(delegate->gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(*recognizer(), *loose)) << "no view";
}
