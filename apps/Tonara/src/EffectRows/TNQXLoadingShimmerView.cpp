// TNQXLoadingShimmerView: the gradient mask started, swept, faded and removed by the loading flag.
#include "TNQXLoadingShimmerView.h"

#include <limits>

#include "platform/AppKit/Appearance.h"
#include "platform/QuartzCore/AnimationGroup.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXClasses.h"
#include "TNAnimationStatus.h"

using platform::foundation::Value;
using platform::graphics::Color;
using platform::quartz::AnimationColors;
using platform::quartz::BasicAnimation;
using platform::quartz::TimingFunction;
using platform::quartz::Transaction;

namespace {

// The band is three evenly spread stops, so its brightest point lies halfway between the
// gradient's start and end points.
constexpr double kPeakAlpha = 0.95;
// Where each pass ends, in the layer's unit coordinates. The start at x 1.2 and the end at 1.8 put
// the peak at 1.5, past the right edge, so the visible part shows only the base alpha when the
// sweep jumps back to the left.
constexpr CGPoint kSweepStart {1.2, 0.5};
constexpr CGPoint kSweepEnd {1.8, 0.5};

Color shimmerBlack(double alpha)
{
    return Color {0, 0, 0, alpha};
}

// The mask that shows the content fully.
AnimationColors clearShimmerColors()
{
    return {shimmerBlack(1), shimmerBlack(1), shimmerBlack(1)};
}

// Without `to` the animation ends at the colours the layer itself holds, so the caller has to set
// those first. The fade-in relies on this; the fade-out names its end.
std::shared_ptr<BasicAnimation> shimmerFade(AnimationColors from, std::optional<AnimationColors> to)
{
    auto fade = BasicAnimation::animationWithKeyPath("colors");
    fade->setFromValue(std::move(from));
    if (to)
        fade->setToValue(std::move(*to));
    fade->setDuration(TNQXLoadingShimmerView::kFadeSeconds);
    fade->setTimingFunction(TimingFunction::easeInEaseOut());
    return fade;
}

std::shared_ptr<BasicAnimation> shimmerPointMove(const char* keyPath, CGPoint from, CGPoint to)
{
    auto move = BasicAnimation::animationWithKeyPath(keyPath);
    move->setFromValue(from);
    move->setToValue(to);
    move->setDuration(TNQXLoadingShimmerView::kSweepSeconds);
    return move;
}

} // namespace

bool TNQXLoadingShimmerView::vlSetViewValue(const std::optional<Value>& value)
{
    QXDrawView::vlSetViewValue(value);
    const bool loading = value && (value->isNumber() || value->isBoolean()) && value->boolValue().value_or(false);
    // start() strips the mask's animations, so acting on an unchanged value would throw a running
    // sweep back to its beginning.
    if (loading != m_loading) {
        // Set before start() or stop() runs, because the fade-out's completion reads it to decide
        // whether the mask may go.
        m_loading = loading;
        if (m_loading)
            start();
        else
            stop();
    }
    return false;
}

void TNQXLoadingShimmerView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    if (!m_shimmer)
        return;
    // With implicit animations on, the mask would glide to the new size and trail the content it
    // covers.
    Transaction::begin();
    Transaction::setDisableActions(true);
    m_shimmer->setFrame(bounds());
    Transaction::commit();
}

void TNQXLoadingShimmerView::viewDidChangeEffectiveAppearance()
{
    QXDrawView::viewDidChangeEffectiveAppearance();
    // A mask that is fading out has m_loading false and already holds the clear colours; giving it
    // the dimmed ones here would undo the fade.
    if (!m_loading || !m_shimmer)
        return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    m_shimmer->setColors(shimmerColors());
    Transaction::commit();
}

// A mask that was set outside a window lacks only its sweep, so it gets that without a fade-in.
// Looking for kSweepKey first leaves a sweep that is still attached undisturbed.
void TNQXLoadingShimmerView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // A view whose layer came with the window starts now.
    if (m_loading && !m_shimmer && layer())
        start();
    else if (m_loading && m_shimmer && window() && animates() && !m_shimmer->animationForKey(kSweepKey))
        addSweep();
}

double TNQXLoadingShimmerView::baseAlpha() const
{
    const auto appearance = effectiveAppearance();
    const auto match = appearance ? appearance->bestMatchFromAppearancesWithNames(
                                        {platform::appkit::kAppearanceNameAqua, platform::appkit::kAppearanceNameDarkAqua})
                                  : std::nullopt;
    // A missing appearance or no match falls to the light value, 0.55.
    return match == std::optional<std::string>(platform::appkit::kAppearanceNameDarkAqua) ? 0.3 : 0.55;
}

std::vector<Color> TNQXLoadingShimmerView::shimmerColors() const
{
    const Color base = shimmerBlack(baseAlpha());
    return {base, animates() ? shimmerBlack(kPeakAlpha) : base, base};
}

bool TNQXLoadingShimmerView::animates() const
{
    return TNAnimationStatus::gateIsOpen();
}

void TNQXLoadingShimmerView::start()
{
    // The mask needs the layer the view is backed by; markup only asks for one.
    if (!layer())
        adoptBackingLayer();
    const auto& viewLayer = layer();
    // m_loading stays true here, so viewDidMoveToWindow() tries again once there is a layer.
    if (!viewLayer)
        return;
    // A restart during the fade-out finds the old mask still here and uses it again.
    if (!m_shimmer)
        m_shimmer = platform::quartz::GradientLayer::create();
    Transaction::begin();
    Transaction::setDisableActions(true);
    m_shimmer->setFrame(bounds());
    // On a restart this drops the unfinished fade-out and the old sweep. The completion of that
    // fade finds m_loading true and leaves the mask in place.
    m_shimmer->removeAllAnimations();
    m_shimmer->setColors(shimmerColors());
    viewLayer->setMask(m_shimmer);
    Transaction::commit();
    // The colours above have to be set by now, since the fade-in ends at whatever the layer holds.
    if (window() && animates()) {
        m_shimmer->addAnimation(shimmerFade(clearShimmerColors(), std::nullopt), kFadeKey);
        addSweep();
    }
}

void TNQXLoadingShimmerView::addSweep()
{
    m_shimmer->setStartPoint(kSweepStart);
    m_shimmer->setEndPoint(kSweepEnd);
    auto sweep = platform::quartz::AnimationGroup::animation();
    sweep->setAnimations({shimmerPointMove("startPoint", {-0.3, 0.5}, kSweepStart),
        shimmerPointMove("endPoint", {0.3, 0.5}, kSweepEnd)});
    // The group repeats as a whole, so the two points start each pass together.
    sweep->setDuration(kSweepSeconds);
    sweep->setRepeatCount(std::numeric_limits<double>::infinity());
    m_shimmer->addAnimation(sweep, kSweepKey);
}

void TNQXLoadingShimmerView::stop()
{
    if (!m_shimmer)
        return;
    // With nothing on screen or the gate closed there is no fade to wait for.
    if (!window() || !animates()) {
        removeShimmer();
        return;
    }
    // Held weakly so that a pending fade does not keep a discarded view alive.
    std::weak_ptr<View> weakSelf = shared_from_this();
    // The completion covers animations added after it is set, so it comes with the opening of the
    // transaction, ahead of the fade.
    Transaction::begin(std::nullopt, [weakSelf] {
        auto self = std::static_pointer_cast<TNQXLoadingShimmerView>(weakSelf.lock());
        if (self && !self->m_loading)
            self->removeShimmer();
    });
    // Starting from the colours on screen avoids a jump when loading ends partway through the
    // fade-in, so they are read before setColors() below. The shared key makes this fade replace
    // that one, while the sweep runs on beneath it.
    m_shimmer->addAnimation(shimmerFade(m_shimmer->presentedColors(), clearShimmerColors()), kFadeKey);
    // The layer holds the clear colours itself, so the content stays fully visible between the end
    // of the fade and the mask's removal.
    m_shimmer->setColors(clearShimmerColors());
    Transaction::commit();
}

void TNQXLoadingShimmerView::removeShimmer()
{
    Transaction::begin();
    Transaction::setDisableActions(true);
    if (m_shimmer)
        m_shimmer->removeAllAnimations();
    // Only this view's own mask is taken off; another one set on the layer meanwhile stays. The
    // comparison needs m_shimmer, so it is released last.
    if (const auto& viewLayer = layer(); viewLayer && viewLayer->mask() == m_shimmer)
        viewLayer->setMask(nullptr);
    Transaction::commit();
    m_shimmer.reset();
}

QXMarkupNode loadingShimmer(const QXMarkupNode& node, std::string_view loadingKey)
{
    return node.wrapped(QXClass("TNQXLoadingShimmerView"), "loadingShimmer", {})
        .valueKey(Value(std::string(loadingKey)))
        .attribute("qxWantsLayer", true);
}
