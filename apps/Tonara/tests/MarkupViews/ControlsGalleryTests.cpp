// ControlsGalleryTests: the markup's controls in one picture: a switch's knob gliding from off to on as the frames its
// sweep rendered ahead, a knob cut out of its track over a striped backdrop, and a row of segments with one selected.
#include "TNQXSegmentButtonView.h"
#include "TNQXSwitchView.h"

#include <cstdlib>
#include <filesystem>

#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"

#include "QXClasses.h"
#include "QXElement.h"
#include "QXPainter.h"
#include "TNContentsSweep.h"
#include "TNQXInnerShadowPainter.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;
using namespace platform::graphics;

namespace {

constexpr double kScale = 2;
constexpr int kMargin = 8;
constexpr CGFloat kSwitchWidth = 44;
constexpr CGFloat kSwitchHeight = 24;

Dictionary knob(bool punchesOut)
{
    return Dictionary{{"nsClass", Value(QXClass("TNQXSwitchKnobPainter"))}, {"qxFillColor", "#FFFFFF"},
        {"qxFrameColor", "#D1D1D6"}, {"qxStrokeWidth", 1}, {"qxCornerRadius", 10},
        {"qxPositionSize", Dictionary{{"w", 20}, {"h", 20}}},
        {"qxPositionInsets", Dictionary{{"l", 2}, {"t", 2}, {"r", 2}, {"b", 2}}}, {"qxGlideTime", 0.15},
        {"tnPunchOut", punchesOut}};
}

Dictionary track()
{
    return Dictionary{{"qxFillColor", "#34C759"}, {"qxCornerRadius", 12}};
}

// A label face for a segment: a white rounded plate under the title while selected.
Dictionary segmentFace(const char* title, bool selected)
{
    Dictionary face{{"qxForePainter", Dictionary{{"nsClass", Value(QXClass("QXStringPainter"))}, {"qxString", title},
        {"qxFontSize", 12}, {"qxFontColor", "#1C1C1E"}, {"qxHAlign", 0.5}, {"qxVAlign", 0.5}}}};
    if (selected)
        face.set("qxBackPainter", Value(Dictionary{{"qxFillColor", "#FFFFFF"}, {"qxCornerRadius", 6},
            {"qxInsets", Dictionary{{"l", 2}, {"t", 2}, {"r", 2}, {"b", 2}}}}));
    return face;
}

void fillRect(DrawingContext& context, CGRect rect, Color color)
{
    context.setFillColor(color);
    context.beginPath();
    context.addRect(rect);
    context.fillPath();
}

class ControlsGallery : public ViewMotionTest {
protected:
    ControlsGallery()
    {
        TNQXRegisterControlViews();
        TNQXRegisterMarkupViewPainters();
    }
};

} // namespace

TEST_F(ControlsGallery, ASwitchsGlideFramesAPunchedKnobAndASegmentRowAreAPicture)
{
    auto scene = platform::system::WindowServerScene::read(R"({"screens": [{"frame": [0, 0, 800, 600], "displayID": 1,
        "backingScaleFactor": 2, "maximumFramesPerSecond": 60}]})");
    ASSERT_TRUE(scene.ok());
    platform::appkit::Screen::setScene(std::make_shared<platform::system::WindowServerScene>(scene.value()));
    auto window = shownWindow(CGRectMake(100, 100, 400, 200));
    ASSERT_EQ(window->backingScaleFactor(), kScale);

    // The glide: every frame of the sweep, as the layer will play them.
    auto toggle = markupView<TNQXSwitchView>(
        Dictionary{{"qxBackPainter", track()}, {"qxForePainter", knob(false)}},
        CGRectMake(10, 10, kSwitchWidth, kSwitchHeight));
    window->contentView()->addSubview(toggle);
    toggle->adoptBackingLayer();
    toggle->vlSetViewValue(Value(false));
    toggle->vlSetViewValue(Value(true));
    toggle->displayLayer();
    auto contents = std::dynamic_pointer_cast<const platform::quartz::KeyframeAnimation>(
        toggle->layer()->animationForKey(TNContentsSweepKey));
    ASSERT_TRUE(contents);
    std::vector<std::shared_ptr<const Bitmap>> frames;
    for (const auto& value : contents->values())
        frames.push_back(std::get<std::shared_ptr<const Bitmap>>(value));
    ASSERT_EQ(frames.size(), 9u) << "0.15 s at 60 Hz: nine frames before the last sample";
    const int frameWidth = frames.front()->width();
    const int frameHeight = frames.front()->height();
    EXPECT_EQ(frameWidth, int(kSwitchWidth * kScale));
    // The knob moves right frame by frame: its white centre column leaves the left.
    const int knobY = frameHeight / 2;
    EXPECT_EQ(frames.front()->pixel(int(12 * kScale), knobY).red, 255);
    EXPECT_LT(frames.back()->pixel(int(12 * kScale), knobY).red, 100);

    // The end the glide comes to, as the switch draws it.
    auto end = Bitmap::create(frameWidth, frameHeight);
    ASSERT_TRUE(end.ok());
    {
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*end, kScale));
        toggle->renderSwitchFrame(1);
    }
    frames.push_back(std::make_shared<const Bitmap>(std::move(*end)));

    // The knob cut out of the track, over stripes that show through.
    auto punchedKnob = QXPainter::painterWithInfo(QXInfo::infoWithDictionary(Value(knob(true))));
    auto trackPainter = QXPainter::painterWithInfo(QXInfo::infoWithDictionary(Value(track())));
    ASSERT_TRUE(punchedKnob.ok() && trackPainter.ok());
    auto punched = Bitmap::create(frameWidth, frameHeight);
    ASSERT_TRUE(punched.ok());
    {
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*punched, kScale));
        trackPainter.value()->drawInRect(CGRectMake(0, 0, kSwitchWidth, kSwitchHeight), Value(1.0));
        punchedKnob.value()->drawInRect(CGRectMake(0, 0, kSwitchWidth, kSwitchHeight), Value(1.0));
    }
    EXPECT_EQ(punched->pixel(int(32 * kScale), knobY).alpha, 0);

    // The segment row: three segments, the middle one selected.
    auto row = markupView<QXDrawView>(Dictionary{{"qxBackPainter", Dictionary{{"qxFillColor", "#E5E5EA"}, {"qxCornerRadius", 8}}}},
        CGRectMake(10, 60, 180, 28));
    window->contentView()->addSubview(row);
    const char* titles[] = {"Left", "Both", "Right"};
    std::vector<std::shared_ptr<TNQXSegmentButtonView>> segments;
    for (int i = 0; i < 3; ++i) {
        auto segment = markupView<TNQXSegmentButtonView>({}, CGRectMake(60.0 * i, 0, 60, 28));
        segment->setState(i == 1 ? 1 : 0);
        row->addSubview(segment);
        auto face = markupView<QXDrawView>(segmentFace(titles[i], i == 1), CGRectMake(0, 0, 60, 28));
        segment->addSubview(face);
        segments.push_back(segment);
    }
    EXPECT_FALSE(segments[0]->canBecomeKeyView());
    EXPECT_TRUE(segments[1]->canBecomeKeyView());
    auto rowPicture = row->cacheDisplayInRect(row->bounds(), kScale);
    ASSERT_TRUE(rowPicture.ok());
    EXPECT_EQ(rowPicture->pixel(int(64 * kScale), int(6 * kScale)).red, 255) << "the selected plate";
    EXPECT_LT(rowPicture->pixel(int(4 * kScale), int(6 * kScale)).red, 240) << "the track around the others";

    const int columns = int(frames.size());
    const int width = kMargin + columns * (frameWidth + kMargin);
    const int height = kMargin + 2 * (frameHeight + kMargin) + rowPicture->height() + kMargin;
    auto picture = Bitmap::create(width, height);
    ASSERT_TRUE(picture.ok());
    {
        CairoDrawingContext context(*picture);
        fillRect(context, CGRectMake(0, 0, width, height), Color{1, 1, 1, 1});
        for (size_t i = 0; i < frames.size(); ++i)
            context.drawImage(*frames[i],
                CGRectMake(kMargin + double(i) * (frameWidth + kMargin), kMargin, frameWidth, frameHeight));
        const double punchedY = 2 * kMargin + frameHeight;
        for (int stripe = 0; stripe < frameWidth; stripe += 8)
            fillRect(context, CGRectMake(kMargin + stripe, punchedY, 4, frameHeight), Color{0.85, 0.2, 0.2, 1});
        context.drawImage(*punched, CGRectMake(kMargin, punchedY, frameWidth, frameHeight));
        context.drawImage(*rowPicture,
            CGRectMake(kMargin, punchedY + frameHeight + kMargin, rowPicture->width(), rowPicture->height()));
    }
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "controls-gallery.png"));
    }
    window->close();
}
