// QXCaarAssetTests: assets refused for what cannot play, their trees frozen so the time offset alone picks the frame,
// and the archive painter finding its asset by name.
#include "QXCaarAsset.h"

#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"

#include "QXCaarPainter.h"
#include "QXClasses.h"

#include <gtest/gtest.h>

using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// One layer with two tracks over two seconds. Key times are fractions of the duration, so the
// opacity's 0.5 falls at one second: it fades out by then and is back at the end, while the scale
// grows evenly from 0.5 to 1.5.
std::shared_ptr<const QXCaarAsset> growingDot(const std::string& name)
{
    return QXCaarAsset::create(name, CGSizeMake(20, 20), 2.0, {{"dot", CGRectMake(5, 5, 10, 10)}},
        {{"dot", "transform.scale", {0.5, 1.5}, {0, 1}}, {"dot", "opacity", {1, 0, 1}, {0, 0.5, 1}}});
}

} // namespace

TEST(QXCaarAsset, AnAssetIsRefusedForABadDurationSizeOrTrack)
{
    using Layers = std::vector<QXCaarAsset::LayerSpec>;
    using Tracks = std::vector<QXCaarAsset::Keyframes>;
    struct Row {
        const char* name;
        CGSize size;
        double duration;
        Tracks tracks;
    };
    // The NaN row needs its own place: every ordered comparison with NaN is false, so a test for
    // "zero or less" alone would let it through.
    const Row rows[] = {
        {"no duration", {10, 10}, 0, {}},
        {"a duration that is not a number", {10, 10}, std::nan(""), {}},
        {"no size", {0, 10}, 1, {}},
        {"a track of a layer the asset lacks", {10, 10}, 1, {{"other", "opacity", {1}, {}}}},
        {"a key path that is not animated", {10, 10}, 1, {{"a", "bounds", {1}, {}}}},
        {"a track without values", {10, 10}, 1, {{"a", "opacity", {}, {}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The asset's only layer is "a", so a track for "other" has nothing to animate.
        EXPECT_FALSE(QXCaarAsset::create("bad", row.size, row.duration, Layers{{"a"}}, row.tracks));
    }
    // The same layer and size with a proper track are accepted, so the refusals above come from
    // what each row got wrong.
    EXPECT_TRUE(QXCaarAsset::create("good", {10, 10}, 1, Layers{{"a"}}, Tracks{{"a", "transform.scale", {0.5, 1}, {0, 1}}}));
}

TEST(QXCaarAsset, ATreeShowsTheFrameItsTimeOffsetChoosesWhateverTheClockSays)
{
    auto asset = growingDot("grow");
    ASSERT_TRUE(asset);
    auto tree = asset->makeLayerTree();
    ASSERT_EQ(tree->sublayers().size(), 1u);
    EXPECT_EQ(tree->speed(), 0) << "frozen";
    EXPECT_DOUBLE_EQ(tree->timeOffset(), 2.0) << "at the final frame until told otherwise";
    const auto& dot = tree->sublayers()[0];
    struct Row {
        double offset;
        double scale;
        double opacity;
    };
    // At 1.5 of 2 seconds the fraction is 0.75: the scale is 0.5 + 0.75 = 1.25, and the opacity is
    // halfway from 0 back to 1.
    for (const Row& row : {Row{kCoreAnimBeginTimeAtZero, 0.5, 1}, Row{1.0, 1.0, 0}, Row{1.5, 1.25, 0.5}, Row{2.0, 1.5, 1}}) {
        SCOPED_TRACE(row.offset);
        tree->setTimeOffset(row.offset);
        // With a speed of zero the clock drops out of the layer's local time, so two distant media
        // times must show the same frame.
        for (double mediaTime : {0.0, 100.0}) {
            const auto presented = dot->presentation(mediaTime);
            EXPECT_NEAR(presented.transform.m11, row.scale, 1e-9);
            EXPECT_NEAR(presented.opacity, row.opacity, 1e-9);
        }
    }
    // Callers set the time offset on their own tree, so sharing one would move another caller's
    // frame.
    EXPECT_NE(asset->makeLayerTree(), tree) << "a new tree for every caller";
}

TEST(QXCaarAsset, ThePainterFindsItsAssetByNameAndTakesItsDurationUnlessTold)
{
    // The painter looks its asset up by name, so the asset is registered before any painter is
    // made.
    QXCaarAsset::registerAsset(growingDot("grow"));
    QXRegisterPainterClasses();
    // Reads the painter from an info under a key, as markup would. Null means either that reading
    // failed or that the painter was of another class.
    auto painterFor = [](Dictionary dictionary) {
        dictionary.set("nsClass", Value(QXClass("QXCaarPainter")));
        auto holder = QXInfo::infoWithDictionary(Value(Dictionary{{"qxCaarPainter", Value(std::move(dictionary))}}));
        auto painter = QXPainter::painterForKey(*holder, "qxCaarPainter");
        return painter.ok() ? std::dynamic_pointer_cast<QXCaarPainter>(painter.value()) : nullptr;
    };
    auto own = painterFor(Dictionary{{"qxAsset", "grow"}});
    ASSERT_TRUE(own);
    EXPECT_EQ(own->caarAsset, QXCaarAsset::assetNamed("grow"));
    EXPECT_DOUBLE_EQ(own->assetDuration, 2.0);
    auto told = painterFor(Dictionary{{"qxAsset", "grow"}, {"qxAssetDuration", 0.5}});
    ASSERT_TRUE(told);
    EXPECT_DOUBLE_EQ(told->assetDuration, 0.5);
    // An unknown name is not an error: the painter is still made, with no asset and a duration of
    // zero.
    auto missing = painterFor(Dictionary{{"qxAsset", "none"}});
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->caarAsset);
    EXPECT_DOUBLE_EQ(missing->assetDuration, 0);
    // The names are registered for the whole process, so they are cleared for the tests that
    // follow.
    QXCaarAsset::removeAllAssetsForTesting();
}
