// TNQXCaarLayerTests: an archive layer resting at its asset's final frame, replaying a later asset from its start on
// the animation driver's frames, the final frame at once when animation is reduced, and nothing for empty bounds.
#include "TNQXCaarLayer.h"

#include <cstdio>

#include "platform/AppKit/Workspace.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/System/testing/ProgramRun.h"

#include "MWVoiceOver.h"
#include "QXCaarPainter.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "TNAnimationStatus.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;

namespace {

// A square whose opacity rises from 0 to 1 over the asset's second.
std::shared_ptr<const QXCaarAsset> fadeIn(const std::string& name)
{
    // The opacity keeps step with the asset's time, so the tests can read the replay's position
    // off the dot: 0.25 s in, it is 0.25.
    return QXCaarAsset::create(name, CGSizeMake(22, 22), 1.0,
        {{"dot", CGRectMake(6, 6, 10, 10), platform::graphics::Color::sRGB(0, 0.5, 1), 5, 1}},
        {{"dot", "opacity", {0, 1}, {0, 1}}});
}

Dictionary hostInfo(const std::string& asset)
{
    // The dictionary looks the painter's class up by name, so the classes have to be registered
    // first.
    QXRegisterPainterClasses();
    return Dictionary{{"qxCaarPainter", Dictionary{{"nsClass", Value(QXClass("QXCaarPainter"))}, {"qxAsset", asset},
                                            {"qxAssetDuration", 1.0}}}};
}

class ArchiveLayer : public ViewMotionTest {
protected:
    ArchiveLayer()
    {
        // The host's info refers to an asset only by its name, so both are registered before a
        // layer is asked to show one.
        QXCaarAsset::registerAsset(fadeIn("first"));
        QXCaarAsset::registerAsset(fadeIn("second"));
        makeLayer();
    }
    // Replaces both the host and the layer, which gives a test a layer that has shown no asset
    // yet.
    void makeLayer()
    {
        host = markupView(hostInfo("first"));
        layer = TNQXCaarLayer::create();
        layer->setFrame(CGRectMake(0, 0, 22, 22));
        layer->setHostView(host);
    }
    ~ArchiveLayer() override
    {
        // These three settings belong to the whole process and not to the fixture, so they are put
        // back here even when a test stopped halfway.
        QXAnimationDriver::driver()->setUseLowAnimation(false);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        MWSetVoiceOverActive(false);
        // Two seconds outlast the one-second asset, so a replay still under way ends before the
        // assets are removed.
        world.advance(2s);
        QXCaarAsset::removeAllAssetsForTesting();
    }

    void showAsset(const std::string& name)
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(host->vlSetInfo(QXInfo::infoWithDictionary(Value(hostInfo(name)))).ok());
        layer->setNeedsDisplay();
        layer->displayIfNeeded();
    }
    // The position within the asset, in seconds: 0 is its start and 1.0 its final frame. It throws
    // if no archive has been installed yet.
    double timeOffset() const { return layer->sublayers().at(0)->timeOffset(); }
    // The archive's dot as the layer presents it now.
    double dotOpacity() const
    {
        const auto& dot = layer->sublayers().at(0)->sublayers().at(0);
        return dot->presentation(CACurrentMediaTime()).opacity;
    }
    // A start time of zero stands for no replay.
    bool replaying() const { return layer->replayStartTime() != 0; }

    std::shared_ptr<QXDrawView> host;
    std::shared_ptr<TNQXCaarLayer> layer;
};

} // namespace

TEST_F(ArchiveLayer, TheFirstAssetRestsAtItsFinalFrameAndALaterOneReplaysFromItsStart)
{
    layer->displayIfNeeded();
    ASSERT_EQ(layer->sublayers().size(), 1u);
    EXPECT_EQ(layer->installedAsset()->name(), "first");
    EXPECT_TRUE(layer->hasShownAsset());
    EXPECT_FALSE(replaying()) << "the first asset a layer shows is never replayed";
    EXPECT_DOUBLE_EQ(timeOffset(), 1.0);
    EXPECT_DOUBLE_EQ(dotOpacity(), 1.0);
    EXPECT_EQ(QXCaarLayer::autoresizingMask(*layer->sublayers()[0]), 0) << "display takes the mask off";

    showAsset("first");
    EXPECT_FALSE(replaying()) << "the same asset again";

    showAsset("second");
    EXPECT_EQ(layer->installedAsset()->name(), "second");
    EXPECT_TRUE(replaying());
    EXPECT_TRUE(host->vlHelper().animating());
    EXPECT_NEAR(dotOpacity(), 0, 1e-9) << "from the start";

    // The frames mark the layer, and the layer tree's commit displays it: no one else needs to.
    world.advance(250ms);
    // The offset moves only when a frame comes, so it can trail the clock; 0.02 s is a little more
    // than one frame at 60 Hz.
    EXPECT_NEAR(timeOffset(), 0.25, 0.02);
    EXPECT_NEAR(dotOpacity(), 0.25, 0.02);

    // 1.05 s in all, just past the asset's one second. The offset then rests at exactly 1.0 and
    // does not run on with the clock.
    world.advance(800ms);
    EXPECT_FALSE(replaying()) << "the duration has passed";
    EXPECT_FALSE(host->vlHelper().animating());
    EXPECT_DOUBLE_EQ(timeOffset(), 1.0);
    world.advance(100ms);
    EXPECT_FALSE(QXAnimationDriver::driver()->isRunning()) << "the frames have stopped";
}

TEST_F(ArchiveLayer, ReducedAnimationShowsANewAssetsFinalFrameAtOnce)
{
    struct Row {
        const char* name;
        std::function<void()> reduce;
    };
    const Row rows[] = {
        {"low animation", [] { QXAnimationDriver::driver()->setUseLowAnimation(true); }},
        {"Reduce Motion", [] { platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, true); }},
        {"VoiceOver", [] { MWSetVoiceOverActive(true); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        makeLayer();
        // The first asset has to be shown before animation is reduced. Otherwise "second" would be
        // the layer's first asset, which is never replayed anyway, and the row would prove
        // nothing.
        showAsset("first");
        row.reduce();
        showAsset("second");
        EXPECT_FALSE(replaying());
        EXPECT_FALSE(host->vlHelper().animating());
        EXPECT_DOUBLE_EQ(timeOffset(), 1.0);
        EXPECT_DOUBLE_EQ(dotOpacity(), 1.0);
        // Each row turns on one setting, but all three are cleared, so no row inherits another's.
        QXAnimationDriver::driver()->setUseLowAnimation(false);
        platform::appkit::Workspace::shared().postAccessibilityDisplayOptions(false, false);
        MWSetVoiceOverActive(false);
    }
}

TEST_F(ArchiveLayer, EmptyBoundsNeitherDisplayNorLayOut)
{
    layer->setFrame(CGRectZero);
    layer->setNeedsDisplay();
    layer->displayIfNeeded();
    EXPECT_TRUE(layer->sublayers().empty()) << "no display: nothing installed";
    EXPECT_FALSE(layer->hasShownAsset());

    auto loose = platform::quartz::Layer::create();
    loose->setFrame(CGRectMake(0, 0, 4, 4));
    QXCaarLayer::setAutoresizingMask(*loose, QXCaarLayer::kLayerWidthSizable);
    layer->addSublayer(loose);
    // Called directly, so the result does not hang on a commit. With empty bounds the sublayer
    // keeps its 4 by 4 frame.
    layer->layoutSublayers();
    EXPECT_TRUE(CGRectEqualToRect(loose->frame(), CGRectMake(0, 0, 4, 4)));

    layer->setFrame(CGRectMake(0, 0, 22, 22));
    EXPECT_TRUE(layer->needsDisplay()) << "a new size displays again";
    layer->layoutSublayers();
    // Only the width flag is set, yet the sublayer is expected to take the whole bounds, height
    // included.
    EXPECT_TRUE(CGRectEqualToRect(loose->frame(), CGRectMake(0, 0, 22, 22)));
}

TEST(ArchiveLayerDeathTest, DecodingFromAnArchiveIsAProgrammingFault)
{
    // The message is matched as a regular expression, so its parentheses are escaped to be taken
    // literally.
    EXPECT_DEATH(TNQXCaarLayer::createWithCoder(), "init\\(coder:\\) has not been implemented");
}

// Run by the test below in a process of its own, launched with animations off.
TEST_F(ArchiveLayer, DISABLED_ReportsANewAssetWithAnimationsOff)
{
    layer->displayIfNeeded();
    showAsset("second");
    // This line is all that the launching test learns from here. With %g an offset of 1.0 prints
    // as 1, so the format and the text searched for below must change together.
    std::printf("disabled %d replaying %d offset %g\n", int(TNAnimationStatus::disabledByLaunch()), int(replaying()), timeOffset());
}

TEST(ArchiveLayerWithAnimationsOff, ShowsANewAssetsFinalFrameAtOnce)
{
    platform::system::testing::ProgramRun run;
    // The launch argument holds for a whole process, so this same program is started again with
    // it. The filter picks the one test above, and the second flag lets it run despite its
    // DISABLED_ prefix.
    run.arguments = {"--gtest_filter=ArchiveLayer.DISABLED_ReportsANewAssetWithAnimationsOff", "--gtest_also_run_disabled_tests",
        "--disable-animations"};
    const auto result = platform::system::testing::runProgram("/proc/self/exe", run);
    ASSERT_EQ(result.status, 0) << result.errors;
    // The status alone is not enough, since a filter that matches no test can also end with 0; the
    // printed line shows that the test really ran.
    EXPECT_NE(result.output.find("disabled 1 replaying 0 offset 1\n"), std::string::npos) << result.output;
}
