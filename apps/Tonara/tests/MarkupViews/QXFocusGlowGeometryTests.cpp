// QXFocusGlowGeometryTests: the part of a window a focus glow may show in, around scroll views and clipping hosts,
// and the spring of its appear.
#include "QXFocusGlowGeometry.h"

#include <cmath>

#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/View.h"

#include "QXFocusGlowClippingHost.h"

#include <gtest/gtest.h>

using platform::appkit::ClipView;
using platform::appkit::View;

namespace {

class ClippingHostView : public View, public QXFocusGlowClippingHost {
public:
    using View::View;
};

void expectRect(CGRect actual, CGRect expected)
{
    EXPECT_DOUBLE_EQ(actual.origin.x, expected.origin.x);
    EXPECT_DOUBLE_EQ(actual.origin.y, expected.origin.y);
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width);
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height);
}

// A 400 x 300 container holding a 200 x 100 scroll area at (50, 50), whose
// document (200 x 1000) holds a 100 x 30 source at (20, 20); the host, when
// asked for, sits between the container and the scroll area.
struct Scene {
    explicit Scene(bool withHost)
    {
        std::shared_ptr<View> parent = container;
        if (withHost) {
            host = std::make_shared<ClippingHostView>(CGRectMake(40, 40, 300, 200));
            container->addSubview(host);
            clip->setFrame(CGRectMake(10, 10, 200, 100));
            parent = host;
        }
        parent->addSubview(clip);
        clip->setDocumentView(document);
        document->addSubview(source);
    }
    std::shared_ptr<View> container = View::create(CGRectMake(0, 0, 400, 300));
    std::shared_ptr<View> host;
    std::shared_ptr<ClipView> clip = ClipView::create(CGRectMake(50, 50, 200, 100));
    std::shared_ptr<View> document = View::create(CGRectMake(0, 0, 200, 1000));
    std::shared_ptr<View> source = View::create(CGRectMake(20, 20, 100, 30));
};

TEST(QXFocusGlowGeometry, VisibleRectCutsOnlyAtEdgesTheSourceCrosses)
{
    struct Case {
        const char* name;
        bool withHost;
        CGPoint scrolledTo;
        CGRect expected;
    };
    const Case cases[] = {
        // Wholly inside the scroll area: the glow spills over its edges.
        {"inside", false, {0, 0}, CGRectMake(0, 0, 400, 300)},
        // Scrolled 10 points past the lower edge: cut there, free elsewhere.
        {"crossing", false, {0, 30}, CGRectMake(0, 50, 400, 250)},
        // Under half a point past the edge counts as resting on it.
        {"within tolerance", false, {0, 20.4}, CGRectMake(0, 0, 400, 300)},
        {"just past tolerance", false, {0, 20.6}, CGRectMake(0, 50, 400, 250)},
        // Crossing the upper edge cuts the top instead.
        {"crossing the top", false, {0, -60}, CGRectMake(0, 0, 400, 150)},
        // Out of sight: nothing shows, though the source still exists.
        {"scrolled out", false, {0, 500}, CGRectZero},
        // A clipping host bounds the glow even where the source lies inside.
        {"host", true, {0, 0}, CGRectMake(40, 40, 300, 200)},
        {"host and crossing", true, {0, 30}, CGRectMake(40, 50, 300, 190)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(c.withHost);
        scene.clip->setBounds(CGRectMake(c.scrolledTo.x, c.scrolledTo.y, 200, 100));
        expectRect(QXFocusGlowGeometry::visibleGlowRect(scene.source.get(), nullptr, *scene.container), c.expected);
    }
}

TEST(QXFocusGlowGeometry, SourceOutsideTheHostShowsNothing)
{
    Scene scene(true);
    scene.source->setFrame(CGRectMake(20, 20, 100, 30));
    scene.host->setFrame(CGRectMake(200, 200, 50, 50));
    scene.clip->setFrame(CGRectMake(-200, -200, 200, 100));
    expectRect(QXFocusGlowGeometry::visibleGlowRect(scene.source.get(), nullptr, *scene.container), CGRectZero);
}

TEST(QXFocusGlowGeometry, LooseSourceIsClippedWhereItsRingSits)
{
    Scene scene(true);
    auto ring = View::create(CGRectMake(0, 0, 10, 10));
    scene.document->addSubview(ring);
    auto loose = View::create(CGRectMake(0, 0, 100, 30));
    EXPECT_EQ(QXFocusGlowGeometry::clippingHostAncestor(loose.get(), ring.get()), scene.host);
    const auto clips = QXFocusGlowGeometry::enclosingClipViews(loose.get(), ring.get());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips.front(), scene.clip);
    EXPECT_EQ(QXFocusGlowGeometry::clippingHostAncestor(loose.get(), nullptr), nullptr);
}

TEST(QXFocusGlowGeometry, NestedClipViewsListInnermostFirst)
{
    Scene scene(false);
    auto inner = ClipView::create(CGRectMake(0, 0, 150, 60));
    scene.document->addSubview(inner);
    auto deep = View::create(CGRectMake(0, 0, 20, 20));
    inner->setDocumentView(View::create(CGRectMake(0, 0, 150, 600)));
    inner->documentView()->addSubview(deep);
    const auto clips = QXFocusGlowGeometry::enclosingClipViews(deep.get(), nullptr);
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0], inner);
    EXPECT_EQ(clips[1], scene.clip);
}

TEST(QXFocusGlowGeometry, GlowFrameIsCentredOnTheSource)
{
    expectRect(QXFocusGlowGeometry::centredGlowFrame(CGRectMake(10, 20, 100, 30), CGSizeMake(140, 70)),
               CGRectMake(-10, 0, 140, 70));
}

// The closed form against the spring integrated step by step: a wrong
// constant shows as a different curve, not just a different number.
TEST(QXFocusGlowGeometry, AppearFollowsTheSpringAndRestsAtOne)
{
    double x = 0, v = 0;
    const double dt = 1e-5;
    double t = 0;
    for (double sample : {0.0, 0.02, 0.05, 0.1, 0.2, 0.3, 0.5}) {
        while (t < sample - dt / 2) {
            const double a = -380 * (x - 1) - 32 * v;
            v += a * dt;
            x += v * dt;
            t += dt;
        }
        SCOPED_TRACE(sample);
        EXPECT_NEAR(QXFocusGlowGeometry::appearProgress(sample), std::clamp(x, 0.0, 1.0), 2e-4);
    }
    EXPECT_DOUBLE_EQ(QXFocusGlowGeometry::appearProgress(0), 0);
    EXPECT_DOUBLE_EQ(QXFocusGlowGeometry::appearProgress(-1), 0);
    // The spring overshoots before it settles; the glow never does.
    for (int ms = 0; ms <= 2000; ++ms) {
        const CGFloat p = QXFocusGlowGeometry::appearProgress(ms / 1000.0);
        ASSERT_GE(p, 0);
        ASSERT_LE(p, 1);
    }
    EXPECT_NEAR(QXFocusGlowGeometry::appearProgress(1), 1, 1e-6);
}

TEST(QXFocusGlowGeometry, BlurShrinksFromTenToThreePoints)
{
    EXPECT_DOUBLE_EQ(QXFocusGlowGeometry::blurRadius(0), 10);
    EXPECT_DOUBLE_EQ(QXFocusGlowGeometry::blurRadius(0.5), 6.5);
    EXPECT_DOUBLE_EQ(QXFocusGlowGeometry::blurRadius(1), 3);
}

TEST(QXFocusGlowGeometry, CentreSliceIsOnePixel)
{
    expectRect(QXFocusGlowGeometry::centreSlice(200, 100), CGRectMake(0.5, 0.5, 1.0 / 200, 1.0 / 100));
    expectRect(QXFocusGlowGeometry::centreSlice(0, 0), CGRectMake(0.5, 0.5, 1, 1));
}

} // namespace
