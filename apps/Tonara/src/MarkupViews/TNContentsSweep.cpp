// TNContentsSweep: the path's distinct pictures rendered at the window's scale, and the two keyframe animations that play them.
#include "TNContentsSweep.h"

#include <cmath>
#include <vector>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Bitmap.h"
#include "platform/CoreGraphics/CairoDrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"

#include "TNSweeps.h"

using platform::graphics::Bitmap;
using platform::quartz::AnimationValue;
using platform::quartz::KeyframeAnimation;

// Plays a view's drawing along a sampled path from bitmaps made in advance. begin() stores the
// path and asks for display, and the next tick() hands it to install(), which picks the distinct
// frames, draws them and adds the animations. m_path is the state the methods share: set while a
// sweep waits or runs, empty when idle, with m_fresh marking the wait. Each way install() can fail
// ends in cancel(), so a sweep is either wholly in place or gone.
TNContentsSweep::TNContentsSweep(std::weak_ptr<platform::appkit::View> view, Key key, Render render)
    : m_view(std::move(view)), m_key(std::move(key)), m_render(std::move(render))
{
}

void TNContentsSweep::begin(TNSweepPath path)
{
    if (!path.hasDuration()) {
        cancel();
        return;
    }
    m_path = std::move(path);
    m_fresh = true;
    if (auto view = m_view.lock())
        view->setNeedsDisplay(true);
}

void TNContentsSweep::tick()
{
    if (m_rendering || !m_path)
        return;
    const double now = CACurrentMediaTime();
    if (m_fresh) {
        m_fresh = false;
        // A copy, because install() takes a reference and may reset or replace m_path while it
        // works. A fresh path is started at now instead of its own start, so the wait for the
        // drawing pass skips no frames.
        const TNSweepPath path = *m_path;
        install(path, now);
        return;
    }
    if (now < m_path->endTime()) {
        const TNSweepPath rest = m_path->resampled(now);
        install(rest, rest.start);
        return;
    }
    // Spent: the finished animations leave the layers by themselves.
    m_path.reset();
}

void TNContentsSweep::cancel()
{
    // The layers are the ones remembered at install time, not the view's present ones, so the
    // animations are found even after the view has changed its layer. A layer that has since gone
    // is passed over.
    m_path.reset();
    m_fresh = false;
    if (auto layer = m_animatedLayer.lock())
        layer->removeAnimationForKey(TNContentsSweepKey);
    if (auto layer = m_hiddenLayer.lock())
        layer->removeAnimationForKey(TNContentsSweepHideKey);
    m_animatedLayer.reset();
    m_hiddenLayer.reset();
}

std::optional<CGFloat> TNContentsSweep::value(double time) const
{
    if (!m_path)
        return std::nullopt;
    if (m_fresh) {
        if (m_path->samples.empty())
            return std::nullopt;
        return m_path->samples.front();
    }
    if (m_path->hasDuration() && time < m_path->endTime())
        return m_path->value(time);
    return std::nullopt;
}

std::optional<CGFloat> TNContentsSweep::velocity(double time) const
{
    if (!m_path)
        return std::nullopt;
    // A waiting path is not yet placed on the clock, so `time` means nothing to it and the slope
    // at its own start is given.
    if (m_fresh)
        return m_path->slope(m_path->start);
    if (!m_path->hasDuration() || time >= m_path->endTime())
        return std::nullopt;
    return m_path->slope(time);
}

void TNContentsSweep::install(const TNSweepPath& path, double start)
{
    auto view = m_view.lock();
    auto layer = view ? view->layer() : nullptr;
    auto window = view ? view->window() : nullptr;
    TNSweepPath placed{start, path.step, path.samples};
    if (!layer || !window || !placed.hasDuration()) {
        cancel();
        return;
    }
    const double scale = window->backingScaleFactor();
    const CGRect bounds = view->bounds();
    const size_t count = placed.samples.size();

    // The starts of runs of equal pictures, among the samples but the last.
    std::vector<size_t> kept;
    size_t end = count - 1;
    if (m_key) {
        std::vector<platform::foundation::Value> keys;
        keys.reserve(count);
        for (CGFloat sample : placed.samples)
            keys.push_back(m_key(sample));
        // Each sample is compared with its neighbour only, so a picture that comes back later gets
        // a frame again. Keys A A B B C C keep indices 0, 2 and 4; the run at 4 equals the last
        // sample, so it is dropped and `end` becomes 4, leaving frames 0 and 2.
        for (size_t i = 0; i + 1 < count; ++i) {
            if (i == 0 || !(keys[i] == keys[i - 1]))
                kept.push_back(i);
        }
        // A last run that already looks like the end is left to the view's own drawing.
        if (!kept.empty() && keys[kept.back()] == keys[count - 1]) {
            end = kept.back();
            kept.pop_back();
        }
    } else {
        for (size_t i = 0; i + 1 < count; ++i)
            kept.push_back(i);
    }
    // Reached when all the keys are equal. From here on `end` is at least 1, which the division
    // for the key times relies on.
    if (kept.empty()) {
        cancel();
        return;
    }

    // Four bytes per pixel, counted in doubles so that the product cannot overflow. A view of 100
    // by 50 points at scale 2 takes 80,000 bytes a frame, so 419 frames fit. Passing this check
    // also keeps both sides small enough for the int casts below.
    const double pixelWidth = std::ceil(bounds.size.width * scale), pixelHeight = std::ceil(bounds.size.height * scale);
    if (!std::isfinite(pixelWidth) || !std::isfinite(pixelHeight) || pixelWidth < 1 || pixelHeight < 1
        || pixelWidth * pixelHeight * double(kept.size()) * 4 > kMaxFrameBytes) {
        cancel();
        return;
    }

    std::vector<AnimationValue> images;
    m_rendering = true;
    auto renderFrames = [&] {
        for (size_t index : kept) {
            auto bitmap = Bitmap::create(int(pixelWidth), int(pixelHeight));
            if (!bitmap.ok())
                break;
            {
                // The inner block ends the context before its bitmap is moved into the frozen
                // image.
                platform::graphics::CairoDrawingContext context(*bitmap);
                // Views draw from their top left, y downwards, whatever their flipping (as
                // drawRect does), so flipped and unflipped views alike come out upright.
                context.scale(scale, scale);
                // Bounds need not begin at zero: with an origin of (10, 0) at scale 2, x = 10
                // lands on pixel 0 and x = 11 on pixel 2.
                context.translate(-bounds.origin.x, -bounds.origin.y);
                platform::graphics::GraphicsContext::Scope current(platform::graphics::GraphicsContext::borrowing(&context));
                m_render(placed.samples[index]);
            }
            images.emplace_back(Bitmap::freeze(std::move(*bitmap)));
        }
    };
    if (auto appearance = view->effectiveAppearance())
        appearance->performAsCurrentDrawingAppearance(renderFrames);
    else
        renderFrames();
    m_rendering = false;
    // A bitmap that could not be made breaks the loop early, which shows here as a short count.
    if (images.size() < kept.size()) {
        cancel();
        return;
    }

    auto contents = KeyframeAnimation::animationWithKeyPath("contents");
    std::vector<double> keyTimes;
    for (size_t index : kept)
        keyTimes.push_back(double(index) / double(end));
    // Discrete mode needs one more key time than values, the last closing the final frame. Frames
    // 0 and 2 with `end` 4 give 0, 0.5 and 1.
    keyTimes.push_back(1);
    contents->setValues(std::move(images));
    contents->setKeyTimes(std::move(keyTimes));
    contents->setCalculationMode(platform::quartz::CalculationMode::Discrete);
    contents->setDuration(double(end) * placed.step);
    contents->setBeginTime(layer->convertTime(start, nullptr));
    contents->setFillMode(platform::quartz::FillMode::Backwards);
    // On the same layer the new animation replaces the old under its key; only a different layer
    // has to be cleared by hand.
    if (auto previous = m_animatedLayer.lock(); previous && previous != layer)
        previous->removeAnimationForKey(TNContentsSweepKey);
    layer->addAnimation(contents, TNContentsSweepKey);
    m_animatedLayer = layer;

    auto contentLayer = TNSweepContentLayer(*view);
    if (auto previous = m_hiddenLayer.lock(); previous && previous != contentLayer)
        previous->removeAnimationForKey(TNContentsSweepHideKey);
    if (contentLayer) {
        // Only an animation hides the sublayer. Its own opacity stays as it was and shows again
        // once the animation is over.
        auto hide = KeyframeAnimation::animationWithKeyPath("opacity");
        hide->setValues({0.0, 0.0});
        hide->setDuration(contents->duration());
        hide->setBeginTime(contentLayer->convertTime(start, nullptr));
        hide->setFillMode(platform::quartz::FillMode::Backwards);
        contentLayer->addAnimation(hide, TNContentsSweepHideKey);
    }
    m_hiddenLayer = contentLayer;
    // Stored last, placed on the clock and with its trimmed tail, so value() and velocity() follow
    // the same start as the layers.
    m_path = placed;
}
