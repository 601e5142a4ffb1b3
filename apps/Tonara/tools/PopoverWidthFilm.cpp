// PopoverWidthFilm: the fixture, the printed animations and the frames of the film strip.
#include "PopoverWidthFilm.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/WindowDrawing.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/Dispatch/testing/World.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"

#include "TNQXPopoverWidthTransition.h"

namespace {

// Tries the known kinds in turn and falls back to a fixed phrase for any other. A plain number 430
// prints as 430.00, and a point as (10.0, 20.0). Text longer than the buffer is cut by snprintf,
// not written past its end.
std::string filmValue(const platform::quartz::AnimationValue& value)
{
    char text[96];
    if (const auto* number = std::get_if<double>(&value))
        std::snprintf(text, sizeof text, "%.2f", *number);
    else if (const auto* point = std::get_if<CGPoint>(&value))
        std::snprintf(text, sizeof text, "(%.1f, %.1f)", point->x, point->y);
    else if (const auto* rect = std::get_if<CGRect>(&value))
        std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f, %.1f)", rect->origin.x, rect->origin.y, rect->size.width, rect->size.height);
    else if (const auto* size = std::get_if<CGSize>(&value))
        std::snprintf(text, sizeof text, "%.1f × %.1f", size->width, size->height);
    else
        std::snprintf(text, sizeof text, "a value");
    return text;
}

// Prints one line for a basic or a keyframe animation and nothing for other kinds. An unset end of
// a basic animation is told as "now". The strings filmValue returns are temporaries that live
// until the print call ends, so their c_str() pointers hold that long.
void tellAnimation(std::FILE* out, const platform::quartz::Layer& layer, const std::string& key, const platform::quartz::LayerAnimation& animation)
{
    const std::string name = layer.name().empty() ? "a layer" : layer.name();
    if (const auto* basic = dynamic_cast<const platform::quartz::BasicAnimation*>(&animation)) {
        std::fprintf(out, "animation %s %s %s from %s to %s, %.3f s\n", name.c_str(), key.c_str(), basic->keyPath().c_str(),
            basic->fromValue() ? filmValue(*basic->fromValue()).c_str() : "now", basic->toValue() ? filmValue(*basic->toValue()).c_str() : "now",
            basic->activeDuration());
    } else if (const auto* frames = dynamic_cast<const platform::quartz::KeyframeAnimation*>(&animation)) {
        // The empty check guards front() and back(), which are undefined on an empty list.
        std::fprintf(out, "animation %s %s %s through %zu keyframes from %s to %s, %.3f s\n", name.c_str(), key.c_str(),
            frames->keyPath().c_str(), frames->values().size(), frames->values().empty() ? "-" : filmValue(frames->values().front()).c_str(),
            frames->values().empty() ? "-" : filmValue(frames->values().back()).c_str(), frames->activeDuration());
    }
}

// The backing layer has to be adopted before its name, colour and corner can be set. The name is
// also what tellAnimation prints, so it identifies the part in the output.
std::shared_ptr<platform::appkit::View> filmPart(const char* name, CGRect frame, platform::graphics::Color colour)
{
    auto view = platform::appkit::View::create(frame);
    view->setFlipped(true);
    view->adoptBackingLayer();
    view->layer()->setName(name);
    view->layer()->setBackgroundColor(colour);
    view->layer()->setCornerRadius(4);
    return view;
}

} // namespace

// Lays out the compact fixture, changes it to the wide layout between making and running the
// transition, then steps the virtual clock and stacks one picture for each moment.
std::optional<platform::graphics::Bitmap> playPopoverWidthFilm(int frames, std::FILE* out)
{
    using platform::graphics::Color;
    // Declared first and so destroyed last: the virtual clock outlives the window, the views and
    // the transition made under it.
    platform::testing::World world;
    auto window = platform::appkit::Window::create(CGRectMake(200, 200, 430, 170));
    auto content = filmPart("content", CGRectMake(0, 0, 430, 170), Color {0.97, 0.97, 0.98, 1});
    window->setContentView(content);
    content->setFrame(CGRectMake(0, 0, 430, 170));
    auto header = filmPart("header", CGRectMake(10, 10, 410, 30), Color {0.25, 0.45, 0.85, 1});
    auto badge = filmPart("badge", CGRectMake(370, 50, 50, 20), Color {0.95, 0.55, 0.15, 1});
    auto compactOnly = filmPart("compactOnly", CGRectMake(250, 80, 110, 20), Color {0.85, 0.25, 0.25, 1});
    auto expandedOnly = filmPart("expandedOnly", CGRectMake(380, 80, 230, 20), Color {0.25, 0.7, 0.35, 1});
    auto row = filmPart("row", CGRectMake(10, 110, 410, 50), Color {0.6, 0.6, 0.65, 1});
    expandedOnly->setHidden(true);
    for (const auto& part : {header, badge, compactOnly, expandedOnly, row})
        content->addSubview(part);

    // The watcher is set on the class, not on one transition, and holds the caller's stream. It is
    // in place before the transition is made and cleared once run() returns, so later transitions
    // do not print there.
    TNQXPopoverWidthTransition::setAnimationWatcher(
        [out](const platform::quartz::Layer& layer, const std::string& key, const platform::quartz::LayerAnimation& animation) {
            tellAnimation(out, layer, key, animation);
        });
    // Made while the compact frames are still in place, and run only after the changes below.
    // Moving a frame change above this line would take it out of the change being filmed.
    auto transition = TNQXPopoverWidthTransition::make(window);
    // The rows as the wider popover lays them out.
    content->setFrame(CGRectMake(0, 0, 696, 170));
    header->setFrame(CGRectMake(10, 10, 676, 30));
    // The badge keeps its width and its gap of 10 to the trailing edge: 370 + 50 is 420 of 430,
    // and 636 + 50 is 686 of 696.
    badge->setFrame(CGRectMake(636, 50, 50, 20));
    compactOnly->setHidden(true);
    expandedOnly->setHidden(false);
    row->setFrame(CGRectMake(10, 110, 676, 50));
    transition->run(696, 170);
    TNQXPopoverWidthTransition::setAnimationWatcher(nullptr);
    const double duration = transition->spring().duration;
    std::fprintf(out, "spring settles in %.3f s; %d frames\n", duration, frames);

    std::optional<platform::graphics::Bitmap> strip;
    // Read after run(), so the strip takes its width from the window's new frame. With a frame 170
    // high, 8 frames make a strip 1360 high.
    const CGRect shown = window->frame();
    auto made = platform::graphics::Bitmap::create(int(shown.size.width), int(shown.size.height) * frames);
    if (!made.ok())
        return std::nullopt;
    strip.emplace(std::move(*made));
    double at = 0;
    for (int frame = 0; frame < frames; ++frame) {
        // Dividing by one less than the count puts the first frame at 0 and the last at the full
        // duration; a single frame would divide by zero. With 8 frames over 0.7 s the moments lie
        // 0.1 s apart.
        const double moment = duration * frame / (frames - 1);
        // The clock moves by steps, so it is given the difference from the previous moment, not
        // the moment itself.
        world.advance(std::chrono::duration_cast<platform::dispatch::Duration>(std::chrono::duration<double>(moment - at)));
        at = moment;
        auto picture = platform::appkit::pictureOfWindow(*window, Color {1, 1, 1, 1});
        platform::graphics::CairoDrawingContext context(*strip, 1);
        context.drawImage(picture, CGRectMake(0, shown.size.height * frame, shown.size.width, shown.size.height));
    }
    // Goes a little past the last frame, which lies right at the spring's duration, before asking
    // whether the transition has finished.
    world.advance(std::chrono::milliseconds(100));
    std::fprintf(out, "finished: %s, stand-ins left %zu\n", transition->isFinished() ? "yes" : "no", transition->standIns().size());
    // The window closes and the remaining work runs while the virtual clock still exists.
    window->close();
    world.runUntilIdle();
    return strip;
}
