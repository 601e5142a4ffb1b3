// FocusGlowGalleryTests: a row of controls with the focus glow appearing on one, drawn early, midway and at rest,
// and a glow cut at a scroll view's edge, in one picture (saved where TONARA_PICTURE_DIR says).
#include "QXMarkupFocusRingView.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/Font.h"
#include "platform/Dispatch/testing/World.h"

#include "QXFocusGlowRenderer.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using platform::appkit::View;
using platform::appkit::Window;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::DrawingContext;
using platform::graphics::Pixel;

namespace {

constexpr CGFloat kWidth = 360;
constexpr CGFloat kRowHeight = 80;
constexpr CGFloat kScrollPanelHeight = 150;

// A push button that takes the keyboard focus: a rounded face, a hairline frame and a title.
class ButtonView : public View {
public:
    ButtonView(CGRect frame, std::string title) : View(frame), m_title(std::move(title)) { }
    bool acceptsFirstResponder() const override { return true; }
    void drawRect(DrawingContext& context, CGRect) const override
    {
        const CGRect face = CGRectInset(bounds(), 0.5, 0.5);
        context.setFillColor(Color::white());
        context.setStrokeColor(Color::black(0.25));
        context.setLineWidth(1);
        context.beginPath();
        context.addRoundedRect(face, 6);
        context.fillPath();
        context.beginPath();
        context.addRoundedRect(face, 6);
        context.strokePath();
        context.setFillColor(Color::black(0.85));
        const auto font = platform::graphics::Font::system(12);
        const CGSize size = context.measureText(m_title, font);
        context.drawText(m_title, font,
            CGRectMake((bounds().size.width - size.width) / 2, (bounds().size.height - size.height) / 2, size.width + 1,
                size.height));
    }

private:
    std::string m_title;
};

class Backdrop : public View {
public:
    Backdrop(CGRect frame, CGFloat white = 0.93) : View(frame), m_white(white) { }
    void drawRect(DrawingContext& context, CGRect) const override
    {
        context.setFillColor(Color::grey(m_white));
        context.beginPath();
        context.addRect(bounds());
        context.fillPath();
    }

private:
    CGFloat m_white;
};

// A key window of an active application showing `content`.
std::shared_ptr<Window> keyWindow(CGRect frame, const std::shared_ptr<View>& content)
{
    auto window = Window::create(frame);
    window->setContentView(content);
    window->makeKeyAndOrderFront();
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    return window;
}

// The ring of `source`, lit because the source is its window's first responder and the ring draws always.
std::shared_ptr<QXMarkupFocusRingView> lightRing(Window& window, View& source)
{
    auto ring = QXMarkupFocusRingView::create();
    ring->bindSource(source.shared_from_this());
    ring->setAlwaysDrawsFocusRing(true);
    window.makeFirstResponder(source.shared_from_this());
    ring->refreshFocus();
    return ring;
}

// The window's content as drawn on screen (its title bar left out), clipping views cutting what lies in them.
Bitmap picture(const Window& window)
{
    const CGRect content = window.contentRectForFrameRect(window.frame());
    auto bitmap = Bitmap::create(int(content.size.width), int(content.size.height)).value();
    {
        platform::graphics::CairoDrawingContext context(bitmap, 1);
        platform::appkit::drawWindow(window, context, content);
    }
    return bitmap;
}

// How far the glow reaches: the most opaque accent-coloured pixel (blue well above red) in `rect`.
int glowStrength(const Bitmap& bitmap, CGRect rect)
{
    int strongest = 0;
    for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
        for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x) {
            const Pixel p = bitmap.pixel(x, y);
            strongest = std::max(strongest, int(p.blue) - int(p.red));
        }
    return strongest;
}

} // namespace

TEST(FocusGlowGallery, ARowOfControlsWithTheGlowAppearingAndOneCutAtAScrollViewsEdge)
{
    platform::testing::World world;

    // The row: three buttons, the middle one focused. Drawn three times as its glow appears.
    auto row = std::make_shared<Backdrop>(CGRectMake(0, 0, kWidth, kRowHeight));
    std::vector<std::shared_ptr<ButtonView>> buttons;
    for (int index = 0; index < 3; ++index) {
        buttons.push_back(std::make_shared<ButtonView>(CGRectMake(30 + index * 110, 26, 90, 28),
            std::vector<std::string>{"Mute", "Boost", "Reset"}[index]));
        row->addSubview(buttons.back());
    }
    auto rowWindow = keyWindow(CGRectMake(0, 0, kWidth, kRowHeight), row);
    auto ring = lightRing(*rowWindow, *buttons[1]);
    ASSERT_TRUE(ring->showingGlow());
    const auto start = ring->renderer().appearProgress();
    EXPECT_LT(start, 0.05) << "the glow starts its appear";

    std::vector<Bitmap> stages;
    std::vector<int> strength;
    // Near the focused button's left edge, outside it; and the same by the first button.
    const CGRect beside = CGRectMake(140 - 8, 26, 6, 28), elsewhere = CGRectMake(30 - 8, 26, 6, 28);
    // Drawn 30 ms in, 80 ms in and at rest; each time the render of that moment is let finish first.
    for (auto step : {30ms, 50ms, 520ms}) {
        world.advance(step);
        world.runUntilIdle();
        stages.push_back(picture(*rowWindow));
        strength.push_back(glowStrength(stages.back(), beside));
        EXPECT_EQ(glowStrength(stages.back(), elsewhere), 0) << "no glow by the unfocused buttons";
    }
    EXPECT_DOUBLE_EQ(ring->renderer().appearProgress(), 1);
    // Fading in, the glow is fainter early than midway and at rest (where its narrower blur keeps it closer).
    EXPECT_GT(strength[0], 0);
    EXPECT_LT(strength[0], strength[1]);
    EXPECT_LT(strength[0], strength[2]);

    // The scroll view: a button scrolled partly under its top edge.
    auto panel = std::make_shared<Backdrop>(CGRectMake(0, 0, kWidth, kScrollPanelHeight));
    auto scroll = platform::appkit::ScrollView::create(CGRectMake(60, 20, 240, 100));
    auto document = std::make_shared<Backdrop>(CGRectMake(0, 0, 240, 400), 1.0);
    scroll->setDocumentView(document);
    panel->addSubview(scroll);
    auto scrolled = std::make_shared<ButtonView>(CGRectMake(70, 86, 100, 28), "Half hidden");
    document->addSubview(scrolled);
    document->addSubview(std::make_shared<ButtonView>(CGRectMake(70, 40, 100, 28), "Below"));
    auto scrollWindow = keyWindow(CGRectMake(0, 400, kWidth, kScrollPanelHeight), panel);
    auto scrolledRing = lightRing(*scrollWindow, *scrolled);
    world.advance(600ms);
    world.runUntilIdle();
    auto cut = picture(*scrollWindow);
    // The button spans 86...114 of a document showing 0...100: its top 14 points sit above the scroll view's top
    // edge, 30 points from the window's top; its left edge lies inside the scroll view, so the glow spills there.
    EXPECT_EQ(glowStrength(cut, CGRectMake(130 - 10, 12, 100, 6)), 0) << "nothing above the scroll view's top edge";
    EXPECT_GT(glowStrength(cut, CGRectMake(60 + 70 - 8, 32, 6, 10)), 0) << "the glow by the button's left edge";

    const int gap = 8;
    auto strip = Bitmap::create(int(kWidth), int(3 * kRowHeight + kScrollPanelHeight + 3 * gap));
    ASSERT_TRUE(strip.ok());
    {
        platform::graphics::CairoDrawingContext context(*strip);
        context.setFillColor(Color::white());
        context.beginPath();
        context.addRect(CGRectMake(0, 0, strip->width(), strip->height()));
        context.fillPath();
        CGFloat y = 0;
        for (const auto& stage : stages) {
            context.drawImage(stage, CGRectMake(0, y, stage.width(), stage.height()));
            y += stage.height() + gap;
        }
        context.drawImage(cut, CGRectMake(0, y, cut.width(), cut.height()));
    }
    if (const char* keep = std::getenv("TONARA_PICTURE_DIR")) {
        ASSERT_TRUE(strip->writePNG(std::filesystem::path(keep) / "focus-glow.png"));
    }
}
