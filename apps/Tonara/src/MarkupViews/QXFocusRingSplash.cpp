// QXFocusRingSplash: starting over the container, the ghost, the landing and the ripple tick by tick, finishing, and
// the bounce the landing ring's glow makes.
#include "QXFocusRingSplash.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/KeyframeAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/ShapeLayer.h"
#include "platform/QuartzCore/Transaction.h"
#include "platform/QuartzCore/Transform3D.h"

#include "AppActivity.h"
#include "QXFocusGlowRenderer.h"
#include "QXFocusRingTabNavigation.h"
#include "QXMarkupFocusRingView.h"
#include "TNAnimationStatus.h"
#include "TNQXShapeMask.h"
#include "TNRunEnvironment.h"

using platform::appkit::View;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::GraphicsContext;
using platform::quartz::Layer;

namespace {

// The layer's contents are set, never drawn, as the platform's "never" redraw policy.
constexpr int64_t kRedrawNever = 0;
constexpr CGFloat kHaloShadowOpacity = 0.5;
constexpr CGFloat kHaloShadowRadius = 3;
// The ripple's inset runs from 3 to 3 - 13 = -10 points: it starts just inside the source's
// outline and ends ten points outside.
constexpr CGFloat kRippleStartInset = 3;
constexpr CGFloat kRippleGrowth = 13;
constexpr CGFloat kRippleBaseBlur = 3;
// Added to the base blur in proportion to time, so the blur goes from 3 to 5 points.
constexpr CGFloat kRippleBlurGrowth = 2;
constexpr CGFloat kRippleMaskMargin = 2;
// An upper limit: rippleImage() takes half the shorter side when that is less, so a ripple 30
// points high has corners of 15.
constexpr CGFloat kRippleCornerRadius = 22;
constexpr CGFloat kRippleOpacity = 0.7;
constexpr CGFloat kScaleWithoutWindow = 2;
// The bounce: the step response of an underdamped spring that starts 20 points in.
constexpr double kBounceDepth = 20;
// Decay and frequency are rates per second of the bounce's untempoed time, as bounceAnimation()
// multiplies them by seconds.
constexpr double kBounceDecay = 8.665333230753449;
constexpr double kBounceFrequency = 21.09293720656277;
// The sine's weight equals decay divided by frequency, 8.6653 / 21.0929 = 0.4108, which makes the
// starting speed zero. Changing either rate means working this out again.
constexpr double kBouncePhase = 0.41081681256119;
// Small rings would otherwise turn inside out: 10 points wide and 20 points in gives 1 - 2 = -1,
// which is held at 0.2.
constexpr double kBounceScaleFloor = 0.2;

// Without an appearance or a match the answer is false, so the halo is then white.
bool isDark(const View& view)
{
    const auto look = view.effectiveAppearance();
    const auto match = look ? look->bestMatchFromAppearancesWithNames(
                                  {platform::appkit::kAppearanceNameDarkAqua, platform::appkit::kAppearanceNameAqua})
                            : std::nullopt;
    return match == platform::appkit::kAppearanceNameDarkAqua;
}

// Two views that are both without a window compare equal too.
bool sameWindow(const View& a, const View& b)
{
    return a.window() == b.window();
}

// With no offset the shadow spreads evenly around the contents, setting glow and ripple off from
// what lies behind. A view without a layer is left alone.
void setUpHaloLayer(View& view, const Color& halo)
{
    const auto& layer = view.layer();
    if (!layer)
        return;
    layer->setContentsGravity(platform::quartz::ContentsGravity::Resize);
    layer->setShadowColor(halo);
    layer->setShadowOpacity(kHaloShadowOpacity);
    layer->setShadowRadius(kHaloShadowRadius);
    layer->setShadowOffset(CGSizeMake(0, 0));
}

} // namespace

// The order counts: the backing layer must exist before it can be set up, and its pending display
// is used up before begin() or tick() gives it contents. Masking is off so the halo's shadow can
// reach past the frame.
std::shared_ptr<QXFocusRingSplash::OverlayView> QXFocusRingSplash::OverlayView::create()
{
    auto view = std::make_shared<OverlayView>();
    view->adoptBackingLayer();
    view->setLayerContentsRedrawPolicy(kRedrawNever);
    if (const auto& backing = view->layer()) {
        backing->setMasksToBounds(false);
        // The first display a backing layer is marked for would draw the plain view over the contents set later.
        backing->displayIfNeeded();
    }
    return view;
}

bool QXFocusRingSplash::animates()
{
    return TNAnimationStatus::gateIsOpen() && !isRunningForPreviews();
}

bool QXFocusRingSplash::isEnabled()
{
    return QXFocusRingTabNavigation::active() && animates();
}

// The drain is the leaving ring's glow, its frame in the container's coordinates. It has to be
// taken while that ring still has a glow image; without one the splash runs with no ghost.
std::optional<QXFocusRingSplash::Drain> QXFocusRingSplash::makeDrain(QXMarkupFocusRingView& ring, const View& container)
{
    auto source = ring.resolvedSource();
    if (!source || !sameWindow(*source, container))
        return std::nullopt;
    auto glow = ring.renderer().currentGlowImage(container);
    if (!glow || !glow->image)
        return std::nullopt;
    return Drain{glow->image, glow->rect};
}

// begin() is called here and not in the constructor because it uses shared_from_this(), which
// needs an owning shared_ptr. The splash returned may already be finished if its first tick
// aborted.
std::shared_ptr<QXFocusRingSplash> QXFocusRingSplash::create(std::optional<Drain> drain,
    const std::shared_ptr<QXMarkupFocusRingView>& target, const std::shared_ptr<View>& container, bool forNotification)
{
    if (!target || !container)
        return nullptr;
    auto source = target->resolvedSource();
    if (!source || !sameWindow(*source, *container))
        return nullptr;
    auto splash = std::make_shared<QXFocusRingSplash>(PassKey(), std::move(drain), target, container, forNotification);
    splash->begin();
    return splash;
}

// The landing time is read from the member m_drain, since the parameter has been moved from by
// then. Without a drain it is 0, so the ring lands in the first tick.
QXFocusRingSplash::QXFocusRingSplash(PassKey, std::optional<Drain> drain,
    const std::shared_ptr<QXMarkupFocusRingView>& target, const std::shared_ptr<View>& container, bool forNotification)
    : m_forNotification(forNotification)
    , m_drain(std::move(drain))
    , m_target(target)
    , m_container(container)
    , m_overlay(OverlayView::create())
    , m_ghostView(OverlayView::create())
    , m_rippleView(OverlayView::create())
    , m_start(QXAnimationDriver::now())
    , m_landAt(m_drain ? kLandWithDrain : 0)
{
}

QXFocusRingSplash::~QXFocusRingSplash() = default;

// The ring is put on hold before any view is added, so its own glow waits for the landing. Both
// weak pointers lock here because create() still holds the ring and the container.
void QXFocusRingSplash::begin()
{
    auto ring = m_target.lock();
    auto container = m_container.lock();
    ring->setSplashHold(shared_from_this());
    if (ring->showingGlow())
        ring->renderer().holdForSplash();

    // The overlay takes over the container's flip and bounds before any frame is converted into
    // it; set later, those frames would be worked out against the wrong geometry.
    m_overlay->setFlipped(container->isFlipped());
    m_overlay->setFrame(container->bounds());
    container->addSubview(m_overlay);
    // In a popover the overlay must not paint past the rounded shape. A container that can sync
    // its mask does so itself; otherwise the background's path is applied.
    if (auto* shaped = dynamic_cast<TNQXPopoverMaskSyncing*>(container.get()))
        shaped->syncPopoverMask(*m_overlay);
    else if (auto background = QXMarkupFocusRingView::popoverBackgroundShape(*container))
        TNQXApplyShapeMask(*m_overlay, background->path(), background);

    // Every layer change of a splash shows at once: an implicit fade would lag the timeline.
    platform::quartz::Transaction::begin();
    platform::quartz::Transaction::setDisableActions(true);
    const Color halo = isDark(*container) ? Color::black() : Color::white();
    for (const auto& view : {m_ghostView, m_rippleView}) {
        m_overlay->addSubview(view);
        setUpHaloLayer(*view, halo);
    }
    if (m_drain) {
        if (const auto& layer = m_ghostView->layer()) {
            layer->setContents(m_drain->image);
            const CGFloat width = std::max<CGFloat>(1, m_drain->frame.size.width);
            // Pixels divided by points: an image 240 pixels wide over a frame of 120 gives 2. The
            // width is held to at least 1, so an empty frame does not divide by zero.
            layer->setContentsScale(m_drain->image ? CGFloat(m_drain->image->width()) / width : 1);
            layer->setOpacity(kGhostOpacity);
        }
        m_ghostView->setFrame(m_overlay->convertRectFromView(m_drain->frame, container.get()));
    }
    // The ripple stays invisible until tick() draws its first image, after the landing and the
    // delay.
    if (const auto& layer = m_rippleView->layer())
        layer->setOpacity(0);
    platform::quartz::Transaction::commit();
    // The first tick runs at once, so the opening state needs no wait for the driver. When it
    // reports the end, the splash is not handed to the driver at all.
    if (!tick())
        QXAnimationDriver::driver()->startAnimatingObject(shared_from_this());
}

// A splash goes on only while its overlay is still in the container and source and container share
// a window. After that it needs tab focus or a scroll revealing the ring, or, for a notification,
// a glowing ring that is still notification focused.
bool QXFocusRingSplash::shouldAbort(const QXMarkupFocusRingView& ring, const View& container) const
{
    if (m_overlay->superview().get() != &container)
        return true;
    auto source = ring.resolvedSource();
    if (!source || !sameWindow(*source, container))
        return true;
    auto& mutableRing = const_cast<QXMarkupFocusRingView&>(ring);
    if (mutableRing.renderer().showsTabFocus() || ring.revealingScroll())
        return false;
    return !(m_forNotification && ring.showingGlow() && ring.notificationFocused());
}

// True means the splash is over. Progress comes from the time since the start, not from a count of
// ticks, so dropped frames shorten nothing and delay nothing.
bool QXFocusRingSplash::tick()
{
    if (m_finished)
        return true;
    auto ring = m_target.lock();
    auto container = m_container.lock();
    if (!ring || !container || shouldAbort(*ring, *container)) {
        finish();
        return true;
    }
    const double t = QXAnimationDriver::now() - m_start;

    if (m_drain) {
        platform::quartz::Transaction::begin();
        platform::quartz::Transaction::setDisableActions(true);
        // Clamped to 0 to 1 over the tempo-scaled fade. The opacity falls with its square, slowly
        // at first: halfway through, 1 - 0.25 leaves 75 percent of the ghost's opacity.
        const double q = std::clamp(t / (kGhostFade * m_tempo), 0.0, 1.0);
        // The frame is converted anew at every tick, so the ghost follows if the overlay and the
        // container move against each other.
        m_ghostView->setFrame(m_overlay->convertRectFromView(m_drain->frame, container.get()));
        if (const auto& layer = m_ghostView->layer())
            layer->setOpacity((1 - q * q) * kGhostOpacity);
        if (q >= 1)
            m_ghostView->setHidden(true);
        platform::quartz::Transaction::commit();
    }

    // This stands before the end test below, so even a single late tick past the whole timeline
    // still lands the ring with its bounce.
    if (!m_landed && t >= m_landAt) {
        m_landed = true;
        // The tempo is copied so that the closure neither refers to the splash nor keeps it alive.
        const double tempo = m_tempo;
        ring->renderer().endSplashHold(this,
            [tempo](CGSize size, CGPoint offset) -> std::shared_ptr<const platform::quartz::LayerAnimation> {
                return bounceAnimation(size, offset, tempo);
            },
            kHoldElapsed);
    }

    // Negative until the delay after the landing has passed, and then nothing is drawn; 1 is the
    // end of the ripple and of the splash.
    const double u = (t - m_landAt - kRippleDelay * m_tempo) / (kRippleDuration * m_tempo);
    if (u >= 1) {
        finish();
        return true;
    }
    if (u > 0) {
        // The growth slows towards the end: at u = 0.5, e is 1 - 0.125 = 0.875, so the inset is
        // already 3 - 11.375 = -8.375.
        const double e = 1 - std::pow(1 - u, 3);
        auto source = ring->resolvedSource();
        const auto ink = ring->renderer().sourceInkRect();
        // The drawn part of the source is preferred to its bounds, so the ripple hugs the visible
        // shape. The source cannot be null here, as shouldAbort() has just checked it.
        const CGRect around = source->convertRectToView(ink ? *ink : source->bounds(), container.get());
        const CGFloat inset = kRippleStartInset - kRippleGrowth * e;
        drawRipple(CGRectInset(around, inset, inset), kRippleBaseBlur + kRippleBlurGrowth * u, *container);
        platform::quartz::Transaction::begin();
        platform::quartz::Transaction::setDisableActions(true);
        // The fade is quadratic: at u = 0.5 the opacity is 0.25 * 0.7 = 0.175.
        if (const auto& layer = m_rippleView->layer())
            layer->setOpacity((1 - u) * (1 - u) * kRippleOpacity);
        platform::quartz::Transaction::commit();
    }
    return false;
}

// A filled rounded rectangle serves as if it were a captured source, and the glow renderer makes
// the halo from it. The glow therefore has the same look as a ring's.
std::optional<QXFocusRingSplash::Ripple> QXFocusRingSplash::rippleImage(CGRect ripple, CGFloat blurRadius,
                                                                         const View& container)
{
    const CGRect bounds = CGRectIntegral(CGRectInset(ripple, -kRippleMaskMargin, -kRippleMaskMargin));
    auto window = container.window();
    const CGFloat scale = window ? window->backingScaleFactor() : kScaleWithoutWindow;
    const double width = std::ceil(bounds.size.width * scale);
    const double height = std::ceil(bounds.size.height * scale);
    // Written as a negated test so that a NaN size fails too. The check precedes the casts to int.
    if (!(width >= 1) || !(height >= 1) || width > Bitmap::kMaxSide || height > Bitmap::kMaxSide)
        return std::nullopt;
    auto bitmap = Bitmap::create(int(width), int(height));
    if (!bitmap.ok())
        return std::nullopt;
    {
        auto context = GraphicsContext::withBitmap(bitmap.value(), scale);
        if (auto* drawing = context ? context->drawingContext() : nullptr) {
            // The bitmap starts at the origin of the rounded-out bounds, so the ripple is moved by
            // that origin to keep its fractional place.
            const CGRect shape = CGRectOffset(ripple, -bounds.origin.x, -bounds.origin.y);
            const CGFloat radius =
                std::min<CGFloat>(kRippleCornerRadius, std::min(shape.size.width, shape.size.height) / 2);
            drawing->setFillColor(Color::white());
            drawing->beginPath();
            drawing->addRoundedRect(shape, std::max<CGFloat>(0, radius));
            drawing->fillPath();
        }
    }
    QXFocusGlowCapture mask{Bitmap::freeze(std::move(bitmap.value())), bounds.size, scale, false, std::nullopt};
    const Color accent = AppActivity::shared()->currentAccentColor();
    // An accent that cannot be converted to Display P3 is used as it is.
    auto glow = QXFocusGlowRenderer::renderGlowImage(QXFocusGlowRequest{
        std::move(mask), blurRadius, accent.converted(platform::graphics::ColorSpace::DisplayP3).value_or(accent)});
    if (!glow || !glow->image)
        return std::nullopt;
    // The bounds are those of the mask, without the renderer's padding; drawRipple() adds that
    // when it places the image.
    return Ripple{glow->image, glow->scale, bounds};
}

void QXFocusRingSplash::drawRipple(CGRect ripple, CGFloat blurRadius, const View& container)
{
    auto drawn = rippleImage(ripple, blurRadius, container);
    // When no image can be made, the previous one stays with its frame, and the animation goes on.
    if (!drawn)
        return;
    m_rippleScale = drawn->scale;
    platform::quartz::Transaction::begin();
    platform::quartz::Transaction::setDisableActions(true);
    const CGFloat pad = QXFocusGlowRenderer::kGlowPadding;
    // The renderer pads the image by kGlowPadding on every side. Without the same outset here, the
    // glow would be squeezed into the smaller mask frame.
    m_rippleView->setFrame(m_overlay->convertRectFromView(CGRectInset(drawn->bounds, -pad, -pad), &container));
    if (const auto& layer = m_rippleView->layer()) {
        layer->setContentsScale(drawn->scale);
        layer->setContents(drawn->image);
    }
    platform::quartz::Transaction::commit();
}

// Every ending comes through here, whether the ripple ran out, the splash aborted, or it was
// cancelled. The flag goes up before the other calls, so a call coming back in returns at once.
void QXFocusRingSplash::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_overlay->removeFromSuperview();
    // The hold is ended with no bounce. For a splash that stops before landing, this is what
    // releases the ring; after a landing it is called again.
    if (auto ring = m_target.lock())
        ring->renderer().endSplashHold(this, nullptr, kHoldElapsed);
}

// tick() tells its caller about the end by returning true, but a cancel comes from outside the
// driver, so the splash has to be taken off it explicitly.
void QXFocusRingSplash::cancel()
{
    finish();
    QXAnimationDriver::driver()->stopAnimatingObject(this);
}

// The frame value passed in is not used, since tick() reads the clock itself. A stop request still
// goes through finish(), which removes the overlay and ends the hold.
bool QXFocusRingSplash::animateFrame(double, bool shouldStop)
{
    if (shouldStop) {
        finish();
        return true;
    }
    return tick();
}

std::shared_ptr<platform::quartz::KeyframeAnimation> QXFocusRingSplash::bounceAnimation(CGSize size, CGPoint offset,
                                                                                        double tempo)
{
    std::vector<platform::quartz::AnimationValue> values;
    std::vector<double> keyTimes;
    const int last = kBounceKeyframes - 1;
    for (int k = 0; k <= last; ++k) {
        // This runs from 0 to 1 inclusive and needs at least two keyframes, as one would make the
        // divisor zero.
        const double fraction = double(k) / last;
        const double tau = fraction * kBounceDuration;
        // At time zero g is 20, then it swings through zero to both sides with shrinking depth. A
        // negative g gives a scale above 1, the overshoot.
        const double g = kBounceDepth * std::exp(-kBounceDecay * tau)
            * (std::cos(kBounceFrequency * tau) + kBouncePhase * std::sin(kBounceFrequency * tau));
        // The depth is in points, so small rings squash more: 100 points wide starts at 1 - 20 /
        // 100 = 0.8, 200 wide at 0.9.
        const double sx = std::max(kBounceScaleFloor, 1 - g / std::max<double>(1, size.width));
        const double sy = std::max(kBounceScaleFloor, 1 - g / std::max<double>(1, size.height));
        // Scaled and moved back by what the scale took from the centre: the layer squashes about the ring's centre.
        CATransform3D squash;
        squash.m11 = sx;
        squash.m22 = sy;
        // With sx 0.8 and a centre at 50, scaling moves it to 40 and this adds 0.2 * 50 = 10, so
        // it stays at 50.
        squash.m41 = (1 - sx) * offset.x;
        squash.m42 = (1 - sy) * offset.y;
        values.emplace_back(squash);
        keyTimes.push_back(fraction);
    }
    auto animation = platform::quartz::KeyframeAnimation::animationWithKeyPath("transform");
    animation->setValues(std::move(values));
    animation->setKeyTimes(std::move(keyTimes));
    animation->setCalculationMode(platform::quartz::CalculationMode::Linear);
    // Key times are fractions of the duration, so the tempo stretches the whole bounce without
    // changing its shape.
    animation->setDuration(tempo * kBounceDuration);
    return animation;
}
