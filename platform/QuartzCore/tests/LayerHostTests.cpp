// LayerHostTests: context ids, who may host a context, a layer host drawing the hosted tree, and layers' masks,
// contents placement and z order drawn to pixels.
#include "platform/QuartzCore/Context.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/LayerHost.h"

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"

#include <gtest/gtest.h>

#include <set>
#include <unistd.h>

using namespace platform::quartz;
using namespace platform::graphics;

namespace {

// Each call draws into a new bitmap, so nothing from an earlier row or picture can show in the
// next one.
Bitmap render(const Layer& layer, int width, int height)
{
    auto bitmap = Bitmap::create(width, height);
    platform::check(bitmap.ok(), "test bitmap");
    CairoDrawingContext context(*bitmap);
    layer.render(context);
    return std::move(bitmap).value();
}

// The layer has a background and nothing else, so the pixels it covers have exactly the given
// colour.
std::shared_ptr<Layer> filled(CGRect frame, Color color)
{
    auto layer = Layer::create();
    layer->setFrame(frame);
    layer->setBackgroundColor(color);
    return layer;
}

constexpr Color kRed{1, 0, 0, 1};
constexpr Color kBlue{0, 0, 1, 1};
// The same red as kRed in the bitmap's terms: a component of 1 is stored as the byte 255.
constexpr Pixel kRedPixel{255, 0, 0, 255};

} // namespace

TEST(Context, IdsAreNonZeroAndNeverReusedAndOnlyLiveContextsAreFound)
{
    platform::testing::World world;
    std::set<uint32_t> seen;
    uint32_t gone = 0;
    {
        // The context dies at the end of this block while its number lives on in gone, ready for
        // the lookup below and for the check that later ids differ.
        auto first = Context::create();
        gone = first->contextId();
        seen.insert(gone);
    }
    auto second = Context::create(Layer::create());
    auto third = Context::create();
    // The insertion reports true for a number not yet in the set, so the two live contexts differ
    // from the dead one and from each other.
    EXPECT_TRUE(seen.insert(second->contextId()).second);
    EXPECT_TRUE(seen.insert(third->contextId()).second);
    EXPECT_FALSE(seen.contains(0u));
    EXPECT_EQ(Context::withId(gone), nullptr) << "a dead context's id names nothing";
    EXPECT_EQ(Context::withId(0), nullptr);
    EXPECT_EQ(Context::withId(second->contextId()), second);
    const auto all = Context::allContexts();
    // The list covers the whole process, so the test looks at its end, where the newest contexts
    // come in the order they were made, and not at its total size.
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2], second);
    EXPECT_EQ(all.back(), third);
}

// The guest's tree is never added to the host's tree. The id is the one link between them, looked
// up when the host draws.
TEST(LayerHost, DrawsTheHostedTreeScaledToItsBoundsOnlyForAHostTheContextAdmits)
{
    platform::testing::World world;
    auto guestRoot = Layer::create();
    guestRoot->setFrame(CGRectMake(0, 0, 20, 20));
    guestRoot->addSublayer(filled(CGRectMake(0, 0, 10, 20), kRed));
    auto context = Context::create(guestRoot);

    auto root = Layer::create();
    root->setFrame(CGRectMake(0, 0, 60, 60));
    auto host = LayerHost::create();
    // The 20 × 20 guest is drawn at twice its size into this frame, so its red half covers x 10…30
    // and its empty half 30…50. Pixel 25 would be clear without the scaling, because the red would
    // end at 20.
    host->setFrame(CGRectMake(10, 10, 40, 40));
    root->addSublayer(host);
    EXPECT_EQ(host->className(), "CALayerHost");

    struct Row {
        const char* what;
        uint32_t contextId;
        std::optional<pid_t> restrictedTo;
        bool shows;
    };
    // An id that leads nowhere and a refused process have the same outcome: the host draws nothing
    // and raises no error.
    const Row rows[] = {
        {"no id", 0, std::nullopt, false},
        {"an id no context has", context->contextId() + 1000, std::nullopt, false},
        {"the context, unrestricted", context->contextId(), std::nullopt, true},
        {"restricted to this process", context->contextId(), ::getpid(), true},
        {"restricted to another process", context->contextId(), ::getpid() + 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Host and context are shared by the rows, so each row sets both the id and the
        // restriction and takes nothing over from the row before.
        host->setContextId(row.contextId);
        context->setRestrictedHostProcessId(row.restrictedTo);
        Bitmap picture = render(*root, 60, 60);
        EXPECT_EQ(picture.pixel(25, 30) == kRedPixel, row.shows) << "the guest's left half, doubled, covers 10…30";
        EXPECT_EQ(picture.pixel(40, 30).alpha, 0);
    }
}

// Whether the class exists is state of the whole process, not of one host. It has to be offered
// again before the test ends, or later tests would get no host from create. The checks in between
// are EXPECTs, which let the test run on to that call even when they fail.
TEST(LayerHost, TheClassIsThereUnlessWithdrawnAndNoneIsMadeWhileItIsMissing)
{
    EXPECT_TRUE(LayerHost::classExists());
    LayerHost::withdrawClass();
    EXPECT_FALSE(LayerHost::classExists());
    EXPECT_EQ(LayerHost::create(), nullptr);
    LayerHost::offerClass();
    EXPECT_TRUE(LayerHost::classExists());
    EXPECT_NE(LayerHost::create(), nullptr);
}

// The shown part is given in the guest's coordinates and mapped onto the host's full bounds, with
// separate factors for width and height. A 10 × 20 part in a 40 × 40 host is stretched four times
// across and twice down.
TEST(LayerHost, AShownPartOfTheTreeFillsTheHostStretchedOrTrimmed)
{
    platform::testing::World world;
    auto guestRoot = Layer::create();
    guestRoot->setFrame(CGRectMake(0, 0, 20, 20));
    guestRoot->addSublayer(filled(CGRectMake(0, 0, 10, 20), kRed));
    auto context = Context::create(guestRoot);
    auto root = Layer::create();
    root->setFrame(CGRectMake(0, 0, 60, 60));
    auto host = LayerHost::create();
    host->setFrame(CGRectMake(10, 10, 40, 40));
    host->setContextId(context->contextId());
    root->addSublayer(host);

    struct Row {
        const char* what;
        std::optional<CGRect> part;
        bool leftRed;
        bool rightRed;
    };
    // The part from x = 5 to 15 has red up to 10, half its width, so the host is red from 10 to
    // 30: pixel 15 is red and pixel 45 is not. Without a part, pixel 45 falls at 17.5 in the
    // guest, in its empty half.
    const Row rows[] = {
        {"the whole tree", std::nullopt, true, false},
        {"its red left half, stretched over the host", CGRectMake(0, 0, 10, 20), true, true},
        {"its empty right half", CGRectMake(10, 0, 10, 20), false, false},
        {"a quarter from the red edge, trimmed", CGRectMake(5, 0, 10, 20), true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        host->setShownPart(row.part);
        Bitmap picture = render(*root, 60, 60);
        EXPECT_EQ(picture.pixel(15, 30) == kRedPixel, row.leftRed);
        EXPECT_EQ(picture.pixel(45, 30) == kRedPixel, row.rightRed);
    }
}

// The host lies inside the very tree it shows, so drawing it leads back to itself. Without a limit
// on the depth, render would call itself until the stack ran out; coming back at all is what
// counts here.
TEST(LayerHost, AContextHostingItselfDrawsAFewLevelsDeepAndStops)
{
    platform::testing::World world;
    auto root = Layer::create();
    root->setFrame(CGRectMake(0, 0, 40, 40));
    auto context = Context::create(root);
    auto host = LayerHost::create();
    host->setFrame(CGRectMake(0, 0, 40, 40));
    host->setContextId(context->contextId());
    root->addSublayer(host);
    (void)render(*root, 40, 40);   // Returns.
}

TEST(Layer, MasksContentsPlacementAndZOrder)
{
    platform::testing::World world;
    auto root = Layer::create();
    root->setFrame(CGRectMake(0, 0, 40, 40));
    auto clip = Layer::create();
    clip->setFrame(CGRectMake(0, 0, 20, 20));
    // The red layer is twice as wide and high as its superlayer, so (30, 30) lies inside the one
    // and outside the other.
    clip->addSublayer(filled(CGRectMake(0, 0, 40, 40), kRed));
    root->addSublayer(clip);
    EXPECT_EQ(render(*root, 40, 40).pixel(30, 30), kRedPixel) << "unmasked, a sublayer draws past its superlayer";
    clip->setMasksToBounds(true);
    EXPECT_EQ(render(*root, 40, 40).pixel(30, 30).alpha, 0);
    EXPECT_EQ(render(*root, 40, 40).pixel(10, 10), kRedPixel);

    auto under = filled(CGRectMake(0, 0, 40, 40), kBlue);
    // A z position below the other sublayer's puts this layer first in the drawing order, though
    // it comes last in the order of adding. The red square is then painted over it.
    under->setZPosition(-1);
    root->addSublayer(under);
    EXPECT_EQ(render(*root, 40, 40).pixel(10, 10), kRedPixel) << "added last, but drawn first by its z position";

    // A 2 × 1 picture (red, blue) at scale 1 in a 40 × 40 layer.
    auto picture = std::make_shared<Bitmap>(Bitmap::create(2, 1).value());
    auto* pixels = reinterpret_cast<uint32_t*>(picture->mutableData());
    // Each 32-bit value holds alpha, red, green and blue from the highest byte to the lowest:
    // opaque red, then opaque blue.
    pixels[0] = 0xFFFF0000;
    pixels[1] = 0xFF0000FF;
    // The values above were written straight into memory, past any drawing call, so the bitmap has
    // to be told that its pixels changed.
    picture->didWritePixels();
    auto image = Layer::create();
    image->setFrame(CGRectMake(0, 0, 40, 40));
    image->setContents(picture);
    struct Row {
        const char* what;
        ContentsGravity gravity;
        int x, y;
        bool drawn;
    };
    // Fitting takes the smaller of 40 / 2 and 40 / 1, so the picture becomes 40 × 20 and covers
    // rows 10…30: row 2 is empty and row 20 is not. Filling takes the larger factor, 40, and the
    // 80 × 40 result runs past both sides. Centred at its own size it covers about x 19…21, far
    // from x = 5.
    const Row rows[] = {
        {"stretched over the layer", ContentsGravity::Resize, 5, 2, true},
        {"centred at its own size: nothing away from the centre", ContentsGravity::Center, 5, 20, false},
        {"fitted whole: a 40 × 20 band across the middle", ContentsGravity::ResizeAspect, 5, 2, false},
        {"fitted whole, inside the band", ContentsGravity::ResizeAspect, 5, 20, true},
        {"filled: 80 × 40, covering the layer", ContentsGravity::ResizeAspectFill, 5, 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        image->setContentsGravity(row.gravity);
        EXPECT_EQ(render(*image, 40, 40).pixel(row.x, row.y).alpha != 0, row.drawn);
    }
    // The scale says how many pixels of the contents make one point, so zero would leave them
    // without a size.
    image->setContentsScale(0);
    EXPECT_EQ(image->contentsScale(), 1) << "a scale that is not positive is refused";
}
