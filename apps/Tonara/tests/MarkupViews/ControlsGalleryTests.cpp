// ControlsGalleryTests: the markup's controls in one picture: a switch's knob gliding from off to on as the frames its
// sweep rendered ahead, a knob cut out of its track over a striped backdrop, a row of segments with one selected, a
// symbol upright, mirrored both ways and filled when on, and a replaced symbol before and after.
#include "QXSymbolReplacementView.h"
#include "TNQXFilledWhenOnSymbolPainter.h"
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
#include "QXMarkupPainter.h"
#include "QXModelTree.h"
#include "QXPainter.h"
#include "TNContentsSweep.h"
#include "TNQXInnerShadowPainter.h"
#include "ViewMotionTesting.h"

using namespace viewmotion;
using namespace platform::graphics;

namespace {

// Has to match the backing scale of the scene set up in the test, since pixel positions are worked
// out as points times this.
constexpr double kScale = 2;
// Measured in pixels of the finished picture, not in points.
constexpr int kMargin = 8;
constexpr CGFloat kSwitchWidth = 44;
constexpr CGFloat kSwitchHeight = 24;

// In the 44 by 24 switch, the 20 point knob with its 2 point insets spans x 2 to 22 when off and
// 22 to 42 when on. Its centre therefore moves from 12 to 32, the two columns the test samples.
Dictionary knob(bool punchesOut)
{
    return Dictionary{{"nsClass", Value(QXClass("TNQXSwitchKnobPainter"))}, {"qxFillColor", "#FFFFFF"},
        {"qxFrameColor", "#D1D1D6"}, {"qxStrokeWidth", 1}, {"qxCornerRadius", 10},
        {"qxPositionSize", Dictionary{{"w", 20}, {"h", 20}}},
        {"qxPositionInsets", Dictionary{{"l", 2}, {"t", 2}, {"r", 2}, {"b", 2}}}, {"qxGlideTime", 0.15},
        {"tnPunchOut", punchesOut}};
}

// The radius is half the switch's height, which makes the ends fully round.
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

// Starts a new path each time, so rectangles filled earlier are not painted again in the new
// colour.
void fillRect(DrawingContext& context, CGRect rect, Color color)
{
    context.setFillColor(color);
    context.beginPath();
    context.addRect(rect);
    context.fillPath();
}


constexpr CGFloat kSymbolTile = 32;

// A symbol painter of `className` (or the dictionary's own class) drawn into a tile of its own.
Bitmap symbolTile(const char* className, Dictionary painter, std::optional<Value> value)
{
    // A null name leaves the dictionary as it came, for painters that already carry what they need
    // to be made.
    if (className)
        painter.set("nsClass", Value(QXClass(className)));
    // Making a painter can fail, or succeed with nothing in it, so both are checked before use.
    auto made = QXPainter::painterWithInfo(QXInfo::infoWithDictionary(Value(std::move(painter))));
    platform::check(made.ok() && made.value(), "a gallery symbol painter");
    auto tile = Bitmap::create(int(kSymbolTile * kScale), int(kSymbolTile * kScale));
    platform::check(tile.ok(), "a gallery symbol tile");
    {
        // Painters draw into the current graphics context. The scope makes the tile current at two
        // pixels per point and ends before the tile is moved out.
        GraphicsContext::Scope scope(GraphicsContext::withBitmap(*tile, kScale));
        // A margin of 4 points on each side leaves a 24 point square for the symbol in its 32
        // point tile.
        made.value()->drawInRect(CGRectMake(4, 4, kSymbolTile - 8, kSymbolTile - 8), value);
    }
    return std::move(tile).value();
}

// The checkmark (lopsided both ways) upright, mirrored left to right and upside down about its ink, then the
// speaker filled when on, off and on.
std::vector<Bitmap> symbolTiles()
{
    // The painters are looked up by class name, so they are registered before the first tile asks
    // for one.
    TNQXRegisterSymbolPainters();
    const Dictionary check{{"qxSymbolName", "checkmark"}, {"qxTintColor", "#0A84FF"},
        {"qxEdgeInsets", Dictionary{{"b", 6}}}};
    const Dictionary speaker{{"qxSymbolName", "speaker.wave.2.fill"}, {"qxTintColor", "#FF9F0A"}, {"qxFontSize", 20}};
    // The test reads the tiles by position: 0 upright, 1 mirrored left to right, 2 upside down, 3
    // off, 4 on. A new tile belongs at the end.
    std::vector<Bitmap> tiles;
    tiles.push_back(symbolTile("QXSystemSymbolPainter", check, std::nullopt));
    tiles.push_back(symbolTile("TNQXHorizontalFlipSymbolPainter", check, std::nullopt));
    tiles.push_back(symbolTile("TNQXVerticalFlipSymbolPainter", check, std::nullopt));
    const auto filled = QXMarkupPainter::filledWhenOnSymbol(speaker, 6, 0.8);
    tiles.push_back(symbolTile(nullptr, filled, Value(false)));
    tiles.push_back(symbolTile(nullptr, filled, Value(true)));
    return tiles;
}

class MuteRow : public QXModelTree {
public:
    // The getter reads the member when asked, so it gives the current state. It captures this, so
    // a row must not be copied or moved to another address.
    MuteRow() { registerKey("muted", [this] { return platform::observation::AnyValue(m_muted); }); }
    void setMuted(bool muted)
    {
        // Stored before the announcement, so that whoever reads the key in response sees the new
        // value. Setting the same value again is announced as well.
        m_muted = muted;
        modelChanged();
    }

private:
    bool m_muted = false;
};

class ControlsGallery : public ViewMotionTest {
protected:
    // Registration happens in the constructor, before the test body makes views and painters by
    // class name.
    ControlsGallery()
    {
        TNQXRegisterControlViews();
        TNQXRegisterMarkupViewPainters();
    }
};

} // namespace

TEST_F(ControlsGallery, ASwitchsGlideFramesAPunchedKnobAndASegmentRowAreAPicture)
{
    // The screen's scale and refresh rate decide the size and number of the sweep's frames, so the
    // scene is set before the window is made.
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
    // The first value gives the switch its resting place, the second starts the glide from there.
    // Both come after the view is in the window and has its layer; displayLayer then renders the
    // frames and puts the animation on the layer.
    toggle->vlSetViewValue(Value(false));
    toggle->vlSetViewValue(Value(true));
    toggle->displayLayer();
    auto contents = std::dynamic_pointer_cast<const platform::quartz::KeyframeAnimation>(
        toggle->layer()->animationForKey(TNContentsSweepKey));
    ASSERT_TRUE(contents);
    std::vector<std::shared_ptr<const Bitmap>> frames;
    // The values must be bitmaps: asking for another kind makes std::get throw.
    for (const auto& value : contents->values())
        frames.push_back(std::get<std::shared_ptr<const Bitmap>>(value));
    ASSERT_EQ(frames.size(), 9u) << "0.15 s at 60 Hz: nine frames before the last sample";
    const int frameWidth = frames.front()->width();
    const int frameHeight = frames.front()->height();
    EXPECT_EQ(frameWidth, int(kSwitchWidth * kScale));
    // The knob moves right frame by frame: its white centre column leaves the left.
    const int knobY = frameHeight / 2;
    // Column 12 is the knob's centre while off, so the first frame shows white, red 255. By the
    // last frame the knob has moved on and the track #34C759 shows there, whose red is 0x34, or
    // 52, well below 100.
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
        // The track goes down first, because the knob cuts its hole out of what is already drawn;
        // in the other order the track would cover the hole. A value of 1 puts the knob at the on
        // side, centred on column 32, where the alpha is checked.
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
        // The segment's state and its face are set separately from the same test on i, so a change
        // to which one is selected has to reach both.
        segment->setState(i == 1 ? 1 : 0);
        row->addSubview(segment);
        auto face = markupView<QXDrawView>(segmentFace(titles[i], i == 1), CGRectMake(0, 0, 60, 28));
        segment->addSubview(face);
        segments.push_back(segment);
    }
    // Keyboard focus goes to the selected segment; an unselected one refuses it.
    EXPECT_FALSE(segments[0]->canBecomeKeyView());
    EXPECT_TRUE(segments[1]->canBecomeKeyView());
    auto rowPicture = row->cacheDisplayInRect(row->bounds(), kScale);
    ASSERT_TRUE(rowPicture.ok());
    // The middle segment starts at x 60 and its plate at 62, so (64, 6) lies on white just inside
    // the rounded corner. The point (4, 6) in the first segment shows the row's #E5E5EA, whose red
    // is 229.
    EXPECT_EQ(rowPicture->pixel(int(64 * kScale), int(6 * kScale)).red, 255) << "the selected plate";
    EXPECT_LT(rowPicture->pixel(int(4 * kScale), int(6 * kScale)).red, 240) << "the track around the others";

    // The symbols: upright, mirrored, and filled when on.
    const std::vector<Bitmap> symbols = symbolTiles();
    const int symbolSide = symbols.front().width();
    int mirroredPixels = 0;
    // Compares the upright tile with the one mirrored left to right. More than 50 differing pixels
    // out of 64 by 64 is asked for, so a handful of stray edge pixels does not pass as a mirror
    // image.
    for (int y = 0; y < symbolSide; ++y)
        for (int x = 0; x < symbolSide; ++x)
            mirroredPixels += !(symbols[0].pixel(x, y) == symbols[1].pixel(x, y));
    EXPECT_GT(mirroredPixels, 50) << "the mirror shows";
    // Six points in from the corner is just inside the drawn area, which starts at 4: empty while
    // off, covered by the square while on.
    EXPECT_EQ(symbols[3].pixel(int(6 * kScale), int(6 * kScale)).alpha, 0) << "off: no square";
    EXPECT_EQ(symbols[4].pixel(int(6 * kScale), int(6 * kScale)).alpha, 255) << "on: the square";

    // A mute glyph replaced: before and after the model's change, with the transition it asked for.
    auto mute = std::make_shared<MuteRow>();
    auto glyph = markupView<QXSymbolReplacementView>(
        Dictionary{{"qxValueKey", "muted"}, {"qxSymbolReplacementOn", "speaker.fill"},
            {"qxSymbolReplacementOff", "speaker.wave.3.fill"}, {"qxSymbolReplacementPointSize", 20},
            {"qxSymbolReplacementColor", "#1C1C1E"}},
        CGRectMake(10, 100, kSymbolTile, kSymbolTile));
    window->contentView()->addSubview(glyph);
    // Attached before the first picture, so the glyph starts from the model's unmuted state, the
    // wave symbol.
    vlAttachViewsToModel(*glyph, mute);
    // The image view draws through its layer, which displays when the layer tree next commits.
    world.runUntilIdle();
    auto before = glyph->cacheDisplayInRect(glyph->bounds(), kScale);
    // The change reaches the glyph through the model's announcement; the loop then has to run once
    // more before the new symbol is in the picture.
    mute->setMuted(true);
    world.runUntilIdle();
    auto after = glyph->cacheDisplayInRect(glyph->bounds(), kScale);
    ASSERT_TRUE(before.ok() && after.ok());
    // One transition for the one change: showing the first symbol on attaching must not count as a
    // replacement.
    ASSERT_EQ(glyph->imageView()->symbolTransitions().size(), 1u) << "swapped with the replace transition";
    int changedPixels = 0;
    for (int y = 0; y < before->height(); ++y)
        for (int x = 0; x < before->width(); ++x)
            changedPixels += !(before->pixel(x, y) == after->pixel(x, y));
    EXPECT_GT(changedPixels, 50) << "the new glyph shows at once";

    // Sizes from here on are in pixels. Ten columns of 88 with margins of 8 give a width of 968;
    // two switch rows of 48, the 56 high segment row and two symbol rows of 64 give a height of
    // 328.
    const int columns = int(frames.size());
    const int width = kMargin + columns * (frameWidth + kMargin);
    const int height = kMargin + 2 * (frameHeight + kMargin) + rowPicture->height() + kMargin + 2 * (symbolSide + kMargin);
    auto picture = Bitmap::create(width, height);
    ASSERT_TRUE(picture.ok());
    {
        CairoDrawingContext context(*picture);
        // The white ground covers the whole picture first, since later drawings have transparent
        // parts.
        fillRect(context, CGRectMake(0, 0, width, height), Color{1, 1, 1, 1});
        for (size_t i = 0; i < frames.size(); ++i)
            context.drawImage(*frames[i],
                CGRectMake(kMargin + double(i) * (frameWidth + kMargin), kMargin, frameWidth, frameHeight));
        const double punchedY = 2 * kMargin + frameHeight;
        // Stripes 4 pixels wide repeat every 8 and are painted before the punched switch, so they
        // show through its hole.
        for (int stripe = 0; stripe < frameWidth; stripe += 8)
            fillRect(context, CGRectMake(kMargin + stripe, punchedY, 4, frameHeight), Color{0.85, 0.2, 0.2, 1});
        context.drawImage(*punched, CGRectMake(kMargin, punchedY, frameWidth, frameHeight));
        context.drawImage(*rowPicture,
            CGRectMake(kMargin, punchedY + frameHeight + kMargin, rowPicture->width(), rowPicture->height()));
        // Each row starts where the last one ended plus a margin: the punched switch at 64, the
        // segments at 120, the symbols at 184 and the replaced glyph at 256. A row added here
        // needs the same space added to the height above.
        const double symbolsY = punchedY + frameHeight + kMargin + rowPicture->height() + kMargin;
        for (size_t i = 0; i < symbols.size(); ++i)
            context.drawImage(symbols[i], CGRectMake(kMargin + double(i) * (symbolSide + kMargin), symbolsY, symbolSide, symbolSide));
        const double replacedY = symbolsY + symbolSide + kMargin;
        context.drawImage(*before, CGRectMake(kMargin, replacedY, before->width(), before->height()));
        context.drawImage(*after, CGRectMake(2 * kMargin + before->width(), replacedY, after->width(), after->height()));
    }
    // The picture is saved just when the variable names a directory, so an ordinary run leaves no
    // file behind.
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(picture->writePNG(std::filesystem::path(keep) / "controls-gallery.png"));
    }
    window->close();
}
