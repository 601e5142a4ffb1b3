// QXFocusRingHooksTests: the focus-ring hooks installed once after the modifier run time, a mask change reaching the
// ring that owns the view (not from a view marked ignored, nor while a capture runs), an archive layer's display
// reaching its ring, and a painter marked ignored drawn on screen but not into a capture.
#include "platform/AppKit/ViewFocusRing.h"

#include "FocusRingTesting.h"
#include "LayerPaintingFixtures.h"
#include "QXFocusGlowSourceCapture.h"
#include "QXCaarLayer.h"
#include "QXDrawView.h"
#include "QXFocusRingHooks.h"
#include "QXInfo.h"
#include "QXMarkupFocusRingCapture.h"
#include "QXMarkupModifierRuntime.h"
#include "QXPainter.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace focusring_testing;
using platform::appkit::View;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

std::shared_ptr<QXInfo> infoOf(Dictionary dictionary)
{
    return QXInfo::infoWithDictionary(Value(std::move(dictionary)));
}

// A source whose ring always shows, with a markup view inside it.
struct HookScene : FocusScene {
    HookScene()
    {
        QXRegisterFocusRingView();
        QXMarkupFocusRingView::applyFocusRingOptions(
            *source, *infoOf(Dictionary {{"qxDrawsFocusRing", true}, {"qxAlwaysDrawsFocusRing", true}}));
        ring = QXMarkupFocusRingView::associatedRing(*source);
        source->addSubview(inner);
        window->makeFirstResponder(source);
        ring->refreshFocus();
        world.advance(50ms);
    }
    size_t recaptures() const { return RecordingRenderers::of(*ring).count("clear capture"); }

    std::shared_ptr<QXMarkupFocusRingView> ring;
    std::shared_ptr<QXDrawView> inner = std::make_shared<QXDrawView>(CGRectMake(0, 0, 20, 20));
};

// The platform layer's display, as the commit sends it.
platform::quartz::Layer& asLayer(QXCaarLayer& layer)
{
    return layer;
}

} // namespace

TEST(QXFocusRingHooks, InstalledOnceAfterTheModifierRunTime)
{
    QXRegisterFocusRingView();
    installFocusRingHooks();
    installFocusRingHooks();
    EXPECT_TRUE(markupModifierRuntimeInstalled());
    EXPECT_EQ(focusRingHooksInstallCount(), 1);
    EXPECT_TRUE(platform::appkit::noteFocusRingMaskChangedHook().isInstalled("qx_focusRing_noteFocusRingMaskChanged"));
    EXPECT_TRUE(QXCaarLayer::displaySlot().isInstalled("qx_focusRing_display"));
    const size_t installed = QXCaarLayer::displaySlot().installCount();
    setFocusRingHooksInstaller(&QXFocusRingHooks::install);   // handed in again: nothing twice
    EXPECT_EQ(QXCaarLayer::displaySlot().installCount(), installed);
}

TEST(QXFocusRingHooks, AMaskChangeRecapturesUnlessMarkedIgnoredOrCapturing)
{
    HookScene scene;
    ASSERT_TRUE(scene.ring->showingGlow());
    const size_t before = scene.recaptures();

    platform::appkit::noteFocusRingMaskChanged(*scene.inner);
    scene.world.advance(50ms);
    EXPECT_EQ(scene.recaptures(), before + 1) << "a view inside the source reaches its ring";

    {
        QXMarkupFocusRingCapture::Scope capturing;
        platform::appkit::noteFocusRingMaskChanged(*scene.inner);
    }
    scene.world.advance(50ms);
    EXPECT_EQ(scene.recaptures(), before + 1) << "not while a capture runs";

    ASSERT_TRUE(scene.inner->vlSetInfo(infoOf(Dictionary {{"qxFocusRingIgnored", true}})));
    platform::appkit::noteFocusRingMaskChanged(*scene.inner);
    scene.world.advance(50ms);
    EXPECT_EQ(scene.recaptures(), before + 1) << "a view marked ignored changes its mask unseen";
    EXPECT_TRUE(scene.ring->showingGlow());
}

TEST(QXFocusRingHooks, AMaskChangeOfARingThatNoLongerShowsHidesIt)
{
    HookScene scene;
    ASSERT_TRUE(scene.ring->showingGlow());
    scene.ring->setAlwaysDrawsFocusRing(false);   // nothing else asks for the glow
    platform::appkit::noteFocusRingMaskChanged(*scene.inner);
    EXPECT_FALSE(scene.ring->showingGlow());
}

TEST(QXFocusRingHooks, AnArchiveLayersDisplayReachesItsRing)
{
    HookScene scene;
    const size_t before = scene.recaptures();
    auto layer = QXCaarLayer::create();
    layer->setHostView(scene.inner);
    asLayer(*layer).display();
    scene.world.advance(50ms);
    EXPECT_EQ(scene.recaptures(), before + 1);

    auto loose = QXCaarLayer::create();
    asLayer(*loose).display();   // no host: nobody to tell
    {
        QXMarkupFocusRingCapture::Scope capturing;
        asLayer(*layer).display();
    }
    scene.world.advance(50ms);
    EXPECT_EQ(scene.recaptures(), before + 1) << "a display during a capture tells nobody";
}

TEST(QXFocusRingHooks, APainterMarkedIgnoredDrawsOnScreenButNotIntoACapture)
{
    using platform::graphics::Pixel;
    constexpr Pixel kRed{255, 0, 0, 255};
    constexpr Pixel kBlue{0, 0, 255, 255};
    QXRegisterFocusRingView();
    installFocusRingHooks();
    platform::testing::World world;
    // A plain source drawn only by its subviews, so the capture takes its cached display: a marked painter on
    // the left half, a plain one on the right.
    auto view = View::create(CGRectMake(0, 0, 40, 20));
    view->addSubview(layerpainting::makeView<QXView>("QXDrawView",
        Dictionary {{"qxBackPainter", Value(Dictionary {{"qxFillColor", Value("#FF0000")}, {"qxFocusRingIgnored", true}})}},
        CGRectMake(0, 0, 20, 20)));
    view->addSubview(layerpainting::makeView<QXView>("QXDrawView",
        Dictionary {{"qxBackPainter", Value(Dictionary {{"qxFillColor", Value("#0000FF")}})}}, CGRectMake(20, 0, 20, 20)));

    auto screen = view->cacheDisplayInRect(view->bounds(), 2);
    ASSERT_TRUE(screen.ok());
    EXPECT_EQ(screen.value().pixel(10, 20), kRed) << "on screen the marked painter draws";
    EXPECT_EQ(screen.value().pixel(60, 20), kBlue);

    auto captured = QXFocusGlowSourceCapture::renderSourceImage(*view);
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->pixel(10, 20).alpha, 0) << "the capture leaves the marked painter out";
    EXPECT_EQ(captured->pixel(60, 20), kBlue);

    // A copy keeps the mark; a later info without it draws in captures again.
    auto painter = QXPainter::painterWithInfo(infoOf(Dictionary {{"qxFocusRingIgnored", true}})).value();
    EXPECT_TRUE(QXFocusRingHooks::isIgnored(*painter->copy()));
    ASSERT_TRUE(painter->vlSetInfo(infoOf(Dictionary {{"qxFillColor", Value("#FF0000")}})));
    EXPECT_FALSE(QXFocusRingHooks::isIgnored(*painter));
}
