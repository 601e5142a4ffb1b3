// Tests of the Audio Devices window's input level bar: its segments and split point by width and level, which device
// it meters (and which stop it), a meter kept for the device already metered, the 1/30 s timer on the virtual clock
// stopping while the window is covered, the lit count following a fed meter; and the link painter's seven dots.
#include "TNQXDeviceLevelMeterView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "DeviceLevelMeters.h"
#include "DeviceSettingsTesting.h"
#include "HDXDevice+TNDeviceControl.h"
#include "HDXDevice+TNDeviceNames.h"
#include "QXMaxVolumeLinkPainter.h"
#include "QXView.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/Layer.h"

namespace {

using Geometry = TNQXDeviceLevelMeterView::Geometry;

// Thirty segments with gaps of 4 share the width, so a segment is (width - 116) / 30 wide and
// never less than 1. For 266 that is 150 / 30 = 5, and the pitch adds the gap to make 9.
TEST(DeviceLevelMeterGeometry, SegmentsFillTheWidthFrom146AndAreCutOffBelowIt)
{
    const struct {
        double width;
        double segment;
        double pitch;
    } cases[] = {
        {146, 1, 5},    // 30 × 1 + 29 × 4: exactly the width
        {266, 5, 9},    // the window's bar
        {176, 2, 6},
        {100, 1, 5},    // narrower: the segments keep 1 and those past 100 are cut off
        {0, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const Geometry bar = TNQXDeviceLevelMeterView::geometry(c.width);
        EXPECT_DOUBLE_EQ(bar.segmentWidth, c.segment);
        EXPECT_DOUBLE_EQ(bar.pitch, c.pitch);
        // Below 146 the thirty segments still need 146, so the last one ends past the edge and
        // this sum does not hold.
        if (c.width >= 146) {
            EXPECT_DOUBLE_EQ(29 * bar.pitch + bar.segmentWidth, c.width) << "the last segment ends at the edge";
        }
    }
}

TEST(DeviceLevelMeterGeometry, TheLevelLightsSegmentsRoundedUpAndTheSplitSitsInTheGapAfterTheLast)
{
    // The lit count is level × 30 rounded up and kept within 0 to 30: 0.51 gives 15.3 and so 16,
    // and the faintest level lights one. The float 0.6f lies slightly above 0.6, so its product in
    // double precision would exceed 18 and round up to 19; the row for 18 guards against that.
    const struct {
        bool active;
        float level;
        int lit;
    } levels[] = {{true, 0, 0}, {true, 0.001f, 1}, {true, 0.5f, 15}, {true, 0.51f, 16}, {true, 0.6f, 18}, {true, 1, 30}, {true, 1.7f, 30},
        {true, -0.2f, 0}, {false, 0.8f, 0}};
    for (const auto& c : levels)
        EXPECT_EQ(TNQXDeviceLevelMeterView::litSegments(c.active, c.level), c.lit) << c.level << (c.active ? "" : " inactive");

    // At 266 the pitch is 9 and the split lies 2 into the gap after the last lit segment: 15 × 9 -
    // 2 = 133. For 30 lit that would be 268, so the split is held to the width, and with none lit
    // it is 0.
    const Geometry bar = TNQXDeviceLevelMeterView::geometry(266);
    const struct {
        int lit;
        double width;
        double split;
    } splits[] = {{0, 266, 0}, {1, 266, 7}, {15, 266, 133}, {30, 266, 266}, {30, 200, 200}};
    for (const auto& c : splits)
        EXPECT_DOUBLE_EQ(bar.splitPoint(c.lit, c.width), c.split) << c.lit << " in " << c.width;
}

// Puts a real view in a small window and attaches it to the fixture's model, while the meters come
// from a fed source that the tests set by hand. The view is 266 wide, which gives segments of 5 at
// a pitch of 9. The member initializers run before the constructor's body, so the fed source is
// installed before the window and view exist. The destructor takes the view out first, while that
// source is still there to get its meter back.
class DeviceLevelMeter : public devicesettings_testing::DeviceSettingsTest {
protected:
    DeviceLevelMeter()
    {
        TNQXRegisterDeviceLevelMeterView();
        window->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
        vlAttachViewsToModel(*view, model);
        window->contentView()->addSubview(view);
        world.runUntilIdle();
    }
    ~DeviceLevelMeter() override
    {
        view->removeFromSuperview();
        window->close();
        world.runUntilIdle();
    }

    // Null means that no meter is out for this device, which is how the tests see that one was
    // handed back.
    std::shared_ptr<FedDeviceLevelMeters::Meter> fedMeter(const std::shared_ptr<HDXDevice>& device) const
    {
        return fed->meterFor(device->reference().string());
    }
    // The extra millisecond carries the clock just past the last tick wanted: one frame advances
    // 34333 µs against an interval of 33333 µs. It adds up over repeated calls, but a handful
    // stays far short of a further frame.
    void advanceFrames(int frames) { world.advance(std::chrono::microseconds(frames * 1'000'000 / 30 + 1000)); }

    const std::shared_ptr<FedDeviceLevelMeters> fed = FedDeviceLevelMeters::install();
    const std::shared_ptr<platform::appkit::Window> window = platform::appkit::Window::create(CGRectMake(0, 0, 300, 40));
    const std::shared_ptr<TNQXDeviceLevelMeterView> view = std::make_shared<TNQXDeviceLevelMeterView>(CGRectMake(0, 0, 266, 20));
};

// Starts from a metered microphone, makes it unfit in one way at a time and restores it. Each time
// the meter, the timer and the lit bar must all go together.
TEST_F(DeviceLevelMeter, OnlyAConnectedShownInputThatIsNotOutputOnlyIsMetered)
{
    select(mic);
    ASSERT_TRUE(view->isMetering());
    EXPECT_EQ(view->meterAddress(), mic->reference().string());
    EXPECT_TRUE(fedMeter(mic));

    // Each makes the shown microphone, or the shown device, one that is not metered, then puts it back.
    const struct {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo;
    } stopping[] = {
        {"an output", [this] { select(speakers, TNDeviceDetailPane::output); }, [this] { select(mic); }},
        {"an input set to output only", [this] { setOutputOnly(*mic, true); }, [this] { setOutputOnly(*mic, false); }},
        {"a hidden input", [this] { setHiddenFromUI(*mic, true); }, [this] { setHiddenFromUI(*mic, false); }},
    };
    for (const auto& c : stopping) {
        SCOPED_TRACE(c.what);
        c.make();
        // The settings are changed on the device itself, so the model is told to look again; the
        // view then catches up while the queue runs.
        model->modelChanged();
        world.runUntilIdle();
        EXPECT_FALSE(TNQXDeviceLevelMeterView::canMeter(*model->selectedMeterDevice()));
        EXPECT_FALSE(view->isMetering());
        EXPECT_FALSE(view->timerRunning());
        EXPECT_EQ(view->shownSegments(), 0) << "the bar is emptied";
        EXPECT_EQ(fedMeter(mic), nullptr) << "the microphone's meter was handed back";
        c.undo();
        model->modelChanged();
        world.runUntilIdle();
        // An ASSERT, since the next case proves nothing unless the microphone is metered again
        // when it starts.
        ASSERT_TRUE(view->isMetering());
        ASSERT_EQ(view->meterAddress(), mic->reference().string());
    }

    // A microphone that goes away is metered no more.
    select(bare, TNDeviceDetailPane::input);
    ASSERT_EQ(view->meterAddress(), bare->reference().string());
    ASSERT_TRUE(devices.hal->removeDevice(devices.id("Bare")));
    // Lets the removal be delivered before the model is refreshed, so the refresh already sees the
    // device as gone.
    world.runUntilIdle();
    model->modelChanged();
    world.runUntilIdle();
    EXPECT_FALSE(TNQXDeviceLevelMeterView::canMeter(*bare));
    // Only asks that the address is no longer the removed device's, which leaves open what the
    // selection moves to.
    EXPECT_NE(view->meterAddress(), bare->reference().string());
    EXPECT_EQ(fedMeter(bare), nullptr);
}

TEST_F(DeviceLevelMeter, ReselectingTheMeteredDeviceKeepsItsMeter)
{
    select(mic);
    const auto first = view->meter();
    ASSERT_TRUE(first);
    // Read after the first selection, so that any further meter, even one made and dropped at
    // once, would raise the count.
    const int made = fed->madeCount();
    model->modelChanged();
    select(mic);
    EXPECT_EQ(view->meter(), first);
    EXPECT_EQ(fed->madeCount(), made);
    EXPECT_EQ(fed->handedBackCount(), 0);

    select(bare);
    EXPECT_NE(view->meter(), first);
    EXPECT_EQ(fed->handedBackCount(), 1) << "a new device's meter replaces the old one";
}

TEST_F(DeviceLevelMeter, TheBarFollowsTheMeterEachFrameAndTheTimerStopsWhileTheWindowIsCovered)
{
    select(mic);
    ASSERT_TRUE(view->timerRunning());
    // Integer division gives 33333 µs for the interval and 8333 µs for the tolerance, a quarter of
    // a frame.
    EXPECT_EQ(view->timer()->interval(), std::chrono::microseconds(1'000'000 / 30));
    EXPECT_EQ(view->timer()->tolerance(), std::chrono::microseconds(1'000'000 / 120));
    const auto meter = fedMeter(mic);
    ASSERT_TRUE(meter);

    const double width = view->bounds().size.width;
    const Geometry bar = TNQXDeviceLevelMeterView::geometry(width);
    // These levels light 15, 1, 30 and 0 segments, so each step changes the count and a frame that
    // failed to update the bar would show.
    for (const float level : {0.5f, 0.001f, 1.0f, 0.0f}) {
        SCOPED_TRACE(level);
        meter->level = level;
        advanceFrames(1);
        const int lit = TNQXDeviceLevelMeterView::litSegments(true, level);
        EXPECT_EQ(view->shownSegments(), lit);
        const double split = bar.splitPoint(lit, width);
        EXPECT_DOUBLE_EQ(view->litClip()->frame().size.width, split);
        EXPECT_DOUBLE_EQ(view->unlitClip()->frame().origin.x, split);
        EXPECT_DOUBLE_EQ(view->unlitClip()->frame().size.width, width - split);
        // The strip lies inside the clip, so its offset has to cancel the clip's: at 15 lit the
        // clip starts at 133 and the strip is at -133 within it.
        EXPECT_DOUBLE_EQ(view->unlitStrip()->position().x, -split) << "the unlit strip stays put under its moving clip";
    }
    meter->level = 0.5f;
    // The level stays at 0.5, so the empty bar can only come from the inactive state.
    meter->isActive = false;
    advanceFrames(1);
    EXPECT_EQ(view->shownSegments(), 0) << "an inactive meter lights nothing";
    // Active again at level 0.5 while the bar still shows 0. A frame that ran while the window is
    // covered would therefore light 15 segments and give itself away.
    meter->isActive = true;

    window->setOcclusionState(0);
    world.runUntilIdle();
    EXPECT_FALSE(view->timerRunning()) << "covered";
    advanceFrames(3);
    EXPECT_EQ(view->shownSegments(), 0) << "no frame while covered";
    EXPECT_TRUE(view->isMetering()) << "the meter is kept";

    window->setOcclusionState(platform::appkit::kWindowOcclusionStateVisible);
    world.runUntilIdle();
    EXPECT_TRUE(view->timerRunning()) << "uncovered";
    // No frame time has been advanced since uncovering, only the queue run, so the 15 come from
    // the update at the timer's start and not from a tick.
    EXPECT_EQ(view->shownSegments(), 15) << "updated as the timer starts";
}

// The fixture's device stays selected throughout, so it is leaving the window alone that ends the
// metering.
TEST_F(DeviceLevelMeter, LeavingTheWindowHandsTheMeterBack)
{
    select(mic);
    ASSERT_TRUE(view->isMetering());
    view->removeFromSuperview();
    world.runUntilIdle();
    EXPECT_FALSE(view->isMetering());
    EXPECT_FALSE(view->timerRunning());
    EXPECT_EQ(fed->handedBackCount(), 1);
    EXPECT_EQ(fedMeter(mic), nullptr);
}

// Counts separate dots down one pixel column by their upper edges. Any alpha above zero is ink, so
// faint edge pixels count and dots that touch would merge into one: a column of clear, ink, ink,
// clear, ink gives 2.
int inkedRuns(const platform::graphics::Bitmap& bitmap, int x)
{
    int runs = 0;
    bool inside = false;
    for (int y = 0; y < bitmap.height(); ++y) {
        const bool inked = bitmap.pixel(x, y).alpha > 0;
        runs += inked && !inside;
        inside = inked;
    }
    return runs;
}

// Both taller rectangles give seven dots although one is 26 high and the other 40, so the number
// does not grow with the height. One 1 wide or 1 high gets none.
TEST(QXMaxVolumeLinkPainter, SevenDotsInATallRectangleAndNothingInANarrowOne)
{
    const struct {
        CGRect rect;
        int dots;
    } cases[] = {{CGRectMake(2, 2, 2, 26), 7}, {CGRectMake(0, 2, 6, 40), 7}, {CGRectMake(2, 2, 1, 26), 0}, {CGRectMake(2, 2, 2, 1), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.size.width << " × " << c.rect.size.height);
        auto bitmap = platform::graphics::Bitmap::create(8, 48);
        ASSERT_TRUE(bitmap.ok());
        {
            // The scope makes the bitmap's context the current one for the painter and ends before
            // the pixels are read.
            platform::graphics::GraphicsContext::Scope scope(platform::graphics::GraphicsContext::withBitmap(*bitmap));
            QXMaxVolumeLinkPainter().drawInRect(c.rect, std::nullopt);
        }
        const int column = int(CGRectGetMidX(c.rect));
        EXPECT_EQ(inkedRuns(*bitmap, column), c.dots);
        if (c.dots) {
            // In both drawn cases the middle is at x = 3, so the dots cover 2 to 4 and column 1
            // must stay clear.
            EXPECT_EQ(inkedRuns(*bitmap, column - 2), 0) << "the dots are 2 wide, 1 each side of the middle";
        }
    }
}

} // namespace
