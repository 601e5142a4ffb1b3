// QXFocusGlowRenderer: the render decision, the queued renders, the appear spring and the splash hold of a focus glow.
#include "QXFocusGlowRenderer.h"

#include <cmath>
#include <utility>

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewShadow.h"
#include "platform/Dispatch/Queue.h"
#include "platform/CoreImage/FilterContext.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/SpringAnimation.h"

#include "AppActivity.h"
#include "QXAnimationDriver.h"
#include "QXView.h"

#include "FocusRingBlurDriver.h"
#include "QXFocusGlowGeometry.h"
#include "QXFocusGlowInk.h"
#include "QXFocusGlowSourceCapture.h"

using platform::appkit::Appearance;
using platform::appkit::View;
using platform::dispatch::Queue;
using platform::graphics::Bitmap;
using platform::graphics::Color;
using platform::graphics::ColorSpace;

namespace {

// Both sides must be positive: captureSource divides by the width to get the capture's scale.
bool hasArea(CGSize size)
{
    return size.width > 0 && size.height > 0;
}

// A view without an effective appearance counts as light.
bool isDarkAppearance(const View& view)
{
    const auto look = view.effectiveAppearance();
    if (!look)
        return false;
    const auto match = look->bestMatchFromAppearancesWithNames(
        {platform::appkit::kAppearanceNameDarkAqua, platform::appkit::kAppearanceNameAqua});
    return match == platform::appkit::kAppearanceNameDarkAqua;
}

// The same spring the blur follows frame by frame (QXFocusGlowGeometry::appearProgress).
constexpr double kAppearStiffness = 380;
// Has to agree with the constants in appearProgress: 32 / (2 * 1) is its decay of 16, and sqrt(380
// - 16 * 16) its frequency. Changing one place alone lets blur and opacity drift apart.
constexpr double kAppearDamping = 32;
constexpr double kAppearMass = 1;

// How far the shadows below the source are taken off: the source and two levels of subviews.
constexpr int kShadowDepth = 2;

} // namespace

std::shared_ptr<QXFocusGlowRenderer> QXFocusGlowRenderer::create(QXFocusGlowRingAccess& ring)
{
    return std::make_shared<QXFocusGlowRenderer>(PassKey(), ring);
}

QXFocusGlowRenderer::QXFocusGlowRenderer(PassKey, QXFocusGlowRingAccess& ring)
    : m_ring(ring)
    , m_blurDriver(std::make_shared<FocusRingBlurDriver>())
{
}

QXFocusGlowRenderer::~QXFocusGlowRenderer() = default;

const std::shared_ptr<Queue>& QXFocusGlowRenderer::glowQueue()
{
    // Never destroyed: its thread may still be rendering while the process exits.
    static const auto& queue = *new const std::shared_ptr<Queue>(
        Queue::createSerial(kGlowQueueLabel, platform::dispatch::QoS::UserInteractive));
    return queue;
}

const std::shared_ptr<platform::filters::FilterContext>& QXFocusGlowRenderer::glowContext()
{
    static const auto& context = *new const std::shared_ptr<platform::filters::FilterContext>(
        platform::filters::FilterContext::create());
    return context;
}

// MARK: Capture

std::optional<QXFocusGlowCapture> QXFocusGlowRenderer::captureSource(View& source)
{
    const CGSize size = source.bounds().size;
    if (!hasArea(size))
        return std::nullopt;
    const bool dark = isDarkAppearance(source);
    // The kept capture serves while size and lightness match, so the frames of an appear animation
    // share one bitmap. A change in what the source draws at the same size goes unnoticed until
    // clearCapture or forgetRenders.
    if (!m_cachedCapture || m_cachedCapture->dark != dark || !CGSizeEqualToSize(m_cachedCapture->bounds, size)) {
        auto image = QXFocusGlowSourceCapture::renderSourceImage(source);
        if (!image)
            return std::nullopt;
        // An image 200 pixels wide for 100 points gives scale 2. The ink box starts empty because
        // a box found in the previous image would not fit this one.
        m_cachedCapture = QXFocusGlowCapture{image, size, image->width() / size.width, dark, std::nullopt};
    }
    return m_cachedCapture;
}

std::optional<CGSize> QXFocusGlowRenderer::capturedBoundsSize() const
{
    if (!m_cachedCapture)
        return std::nullopt;
    return m_cachedCapture->bounds;
}

// Runs on each renderGlow that has a source with area, so it adds to the list instead of
// rebuilding it: only views that have a shadow at that moment are recorded.
void QXFocusGlowRenderer::hideSourceShadows(View& source)
{
    for (const auto& hidden : m_hiddenSourceShadows) {
        auto view = hidden.view.lock();
        if (!view || (view.get() != &source && !view->isDescendantOf(source))) {
            restoreSourceShadows();
            // The loop must end here: restoreSourceShadows has just cleared the vector it walks.
            break;
        }
    }
    auto collect = [this](auto& self, View& view, int depth) -> void {
        if (auto shadow = platform::appkit::shadow(view)) {
            m_hiddenSourceShadows.push_back({view.weak_from_this(), *shadow});
            platform::appkit::setShadow(view, std::nullopt);
        }
        if (depth < kShadowDepth)
            for (const auto& subview : view.subviews())
                self(self, *subview, depth + 1);
    };
    // The source is depth 0, so the walk reaches its subviews (1) and their subviews (2) and goes
    // no deeper.
    collect(collect, source, 0);
}

void QXFocusGlowRenderer::restoreSourceShadows()
{
    // Goes from oldest to newest, so a view recorded twice ends with the shadow it had last. Views
    // that are gone are passed over.
    for (const auto& hidden : m_hiddenSourceShadows)
        if (auto view = hidden.view.lock())
            platform::appkit::setShadow(*view, hidden.shadow);
    m_hiddenSourceShadows.clear();
}

// MARK: The render decision

void QXFocusGlowRenderer::renderGlow(bool live)
{
    auto source = m_ring.glowSource();
    if (!source || !hasArea(source->bounds().size)) {
        // A render still running was for a shape that is gone: it must not bring the glow back.
        dropPendingRenders();
        setOverlayContents(nullptr);
        return;
    }
    auto overlay = m_ring.glowOverlay();
    overlay->setWantsLayer(true);
    // Comes before the capture, so a new capture is taken with the shadows already off.
    hideSourceShadows(*source);
    auto capture = captureSource(*source);
    if (!capture) {
        dropPendingRenders();
        setOverlayContents(nullptr);
        return;
    }

    // A colour that has no Display P3 form (a pattern) is drawn as it is.
    const Color accent = AppActivity::shared()->currentAccentColor();
    QXFocusGlowRequest request{*capture, QXFocusGlowGeometry::blurRadius(m_appearProgress),
                               accent.converted(ColorSpace::DisplayP3).value_or(accent)};

    const double now = CACurrentMediaTime();
    // The first render, or the first after forgetRenders, has no earlier size and so does not
    // count as a resize. Each further change pushes the end of the window out again.
    if (m_glowSourceSize && !CGSizeEqualToSize(*m_glowSourceSize, capture->bounds))
        m_resizingUntil = now + kResizeSettle;
    m_glowSourceSize = capture->bounds;

    const auto& layer = overlay->layer();
    // Without an image to stretch, even a live frame falls through to the synchronous render, so
    // the overlay does not wait empty for the queue.
    if ((now < m_resizingUntil || live) && layer && layer->contents()) {
        // The shown image stretches to the new size through its centre pixel until the new one is ready.
        const CGFloat scale = capture->scale;
        // Works out the coming image's size ahead of its render: 200 pixels at scale 2 become 200
        // + 2 * 20 * 2 = 280, which is 140 points.
        m_glowPointSize = CGSizeMake(std::ceil(capture->image->width() + 2 * kGlowPadding * scale) / scale,
                                     std::ceil(capture->image->height() + 2 * kGlowPadding * scale) / scale);
        m_ring.layoutGlow(m_glowPointSize);
        submitGlowRender(std::move(request));
        return;
    }

    // Has to precede the new image: a render still on the queue carries the old generation and can
    // no longer replace it.
    dropPendingRenders();
    if (auto image = renderGlowImage(request)) {
        applyGlowImage(*image, capture->dark);
        m_glowPointSize = CGSizeMake(image->image->width() / image->scale, image->image->height() / image->scale);
        m_ring.layoutGlow(m_glowPointSize);
    } else {
        setOverlayContents(nullptr);
    }
}

// A render already running is not interrupted. It comes back with an outdated generation and
// finishGlowRender discards its image. The busy flag stays set until then, so a request made
// meanwhile waits its turn.
void QXFocusGlowRenderer::dropPendingRenders()
{
    ++m_glowGeneration;
    m_queuedGlowRender.reset();
}

void QXFocusGlowRenderer::forgetRenders()
{
    // The generation and the busy flag are not reset here, since a render may still be on its way
    // back and relies on both.
    m_cachedCapture.reset();
    dropPendingRenders();
    m_glowSourceSize.reset();
    m_resizingUntil = 0;
}

void QXFocusGlowRenderer::submitGlowRender(QXFocusGlowRequest request)
{
    // If A is running and B then C arrive, C replaces B and B is never rendered. A slow render
    // therefore skips frames instead of building up a backlog.
    if (m_glowRenderBusy) {
        m_queuedGlowRender = std::move(request);
        return;
    }
    m_glowRenderBusy = true;
    // The generation is the one at submission, to be compared when the result returns. The block
    // holds the request by value and the renderer weakly, so it reads no member from the glow
    // queue.
    glowQueue()->async([weak = weak_from_this(), generation = m_glowGeneration, request = std::move(request)] {
        auto image = renderGlowImage(request);
        // The ring may be gone by the time the main queue gets to it.
        Queue::main()->async([weak, generation, image = std::move(image), dark = request.capture.dark]() mutable {
            if (auto self = weak.lock())
                self->finishGlowRender(generation, std::move(image), dark);
        });
    });
}

void QXFocusGlowRenderer::finishGlowRender(uint64_t generation, std::optional<QXFocusGlowImage> image, bool dark)
{
    // Cleared for a stale or failed result too. Otherwise the submit below would only queue the
    // request again, and nothing would render from then on.
    m_glowRenderBusy = false;
    // Submitting does not raise the generation, so successive live frames all pass this test. Only
    // dropPendingRenders makes a result stale.
    if (generation == m_glowGeneration && image && m_ring.isShowingGlow())
        applyGlowImage(*image, dark);
    if (m_queuedGlowRender) {
        auto next = std::move(*m_queuedGlowRender);
        // Moving out of an optional leaves it engaged, so it is emptied before the next submit.
        m_queuedGlowRender.reset();
        submitGlowRender(std::move(next));
    }
}

void QXFocusGlowRenderer::applyGlowImage(const QXFocusGlowImage& image, bool dark)
{
    const auto& layer = m_ring.glowOverlay()->layer();
    if (!layer)
        return;
    layer->setContentsScale(image.scale);
    layer->setContentsGravity(platform::quartz::ContentsGravity::Resize);
    // Stretching repeats only the centre pixel, so the halo's edges keep their width at any size.
    layer->setContentsCenter(QXFocusGlowGeometry::centreSlice(image.image->width(), image.image->height()));
    layer->setContents(image.image);
    layer->setShadowColor(dark ? Color::black() : Color::white());
    layer->setShadowOpacity(0.5);
    layer->setShadowRadius(3);
    layer->setShadowOffset(CGSizeMake(0, 0));
}

void QXFocusGlowRenderer::setOverlayContents(std::shared_ptr<const Bitmap> contents)
{
    if (const auto& layer = m_ring.glowOverlay()->layer())
        layer->setContents(std::move(contents));
}

// MARK: Appearing

void QXFocusGlowRenderer::startAppearAnimation(double elapsed)
{
    m_appearTempo = 1;
    // Dates the start back so that stepAppear carries on from `elapsed`. At 0.1 seconds the
    // progress is about 0.65 and the blur about 5.45 points.
    m_appearStart = QXAnimationDriver::now() - m_appearTempo * elapsed;
    m_appearProgress = QXFocusGlowGeometry::appearProgress(elapsed);
    m_ring.installGlowViews();
    // Not live, so the first image is rendered here on the main thread before the fade is added.
    renderGlow(false);

    auto overlay = m_ring.glowOverlay();
    const auto& layer = overlay->layer();
    if (layer)
        layer->removeAllAnimations();
    overlay->setAlphaValue(0);
    if (layer) {
        auto fade = platform::quartz::SpringAnimation::animationWithKeyPath("opacity");
        fade->setStiffness(kAppearStiffness);
        fade->setDamping(kAppearDamping);
        fade->setMass(kAppearMass);
        fade->setFromValue(0.0);
        fade->setToValue(double(kGlowOpacity));
        fade->setFillMode(platform::quartz::FillMode::Forwards);
        // The finished fade stays on the layer holding kGlowOpacity, the same value the overlay's
        // alpha gets below. Code that hides the glow later has to remove the animation as well as
        // set the alpha.
        fade->setRemovedOnCompletion(false);
        // The inverse of the division by m_appearTempo in stepAppear, which keeps fade and blur at
        // one pace.
        fade->setSpeed(1 / m_appearTempo);
        layer->addAnimation(fade, "opacity");
    }
    overlay->setAlphaValue(kGlowOpacity);
    m_blurDriver->setOwner(shared_from_this());
    QXAnimationDriver::driver()->startAnimatingObject(m_blurDriver);
}

bool QXFocusGlowRenderer::stepAppear(bool stop)
{
    // Ends at rest without rendering: the overlay keeps the image it has.
    if (stop || !m_ring.isShowingGlow()) {
        m_appearProgress = 1;
        return true;
    }
    const double t = (QXAnimationDriver::now() - m_appearStart) / m_appearTempo;
    m_appearProgress = QXFocusGlowGeometry::appearProgress(t);
    m_ring.installGlowViews();
    renderGlow(true);
    // The spring overshoots and the clamp turns that into exactly 1, so the blur is done at the
    // first crossing, about 0.23 seconds in. The request for this frame already has the resting
    // blur of 3 points.
    if (m_appearProgress >= 1) {
        m_appearProgress = 1;
        return true;
    }
    return false;
}

void QXFocusGlowRenderer::stopAppear()
{
    QXAnimationDriver::driver()->stopAnimatingObject(m_blurDriver.get());
    m_blurDriver->setOwner(nullptr);
    // Later renders outside an appear animation read this and use the resting blur.
    m_appearProgress = 1;
}

bool QXFocusGlowRenderer::isDrivingAppear() const
{
    return m_blurDriver->owner() && QXAnimationDriver::driver()->isAnimatingObject(m_blurDriver.get());
}

// MARK: Splashes

void QXFocusGlowRenderer::holdForSplash()
{
    QXAnimationDriver::driver()->stopAnimatingObject(m_blurDriver.get());
    m_blurDriver->setOwner(nullptr);
    // Progress 0 gives the widest blur, 10 points, so the image prepared here matches the first
    // moment of an appear.
    m_appearProgress = 0;
    m_ring.installGlowViews();
    renderGlow(false);
    auto overlay = m_ring.glowOverlay();
    // An earlier fade holds its end value on the layer and would keep the glow visible despite the
    // zero alpha.
    if (const auto& layer = overlay->layer())
        layer->removeAllAnimations();
    overlay->setAlphaValue(0);
}

void QXFocusGlowRenderer::endSplashHold(const void* splash, const BounceFactory& bounce, double elapsed)
{
    if (!m_ring.isGlowHeldBy(splash))
        return;
    // Released even if the glow turns out not to be showing, so that the hold does not outlive its
    // splash.
    m_ring.clearSplashHold();
    if (!m_ring.isShowingGlow())
        return;
    if (!m_ring.glowAnimationsAllowed()) {
        m_appearProgress = 1;
        m_ring.installGlowViews();
        renderGlow(false);
        m_ring.glowOverlay()->setAlphaValue(kGlowOpacity);
        return;
    }
    // Has to come before the bounce is added, because it removes all animations from the layer.
    startAppearAnimation(elapsed);
    auto overlay = m_ring.glowOverlay();
    const auto& layer = overlay->layer();
    if (!bounce || !layer)
        return;
    CGSize size = layer->bounds().size;
    const CGPoint anchor = layer->anchorPoint();
    // The way from the anchor point to the layer's centre: a 140 by 60 layer anchored at (0, 0)
    // gives (70, 30), one anchored in its middle gives zero.
    CGPoint offset = CGPointMake(size.width * (0.5 - anchor.x), size.height * (0.5 - anchor.y));
    auto source = m_ring.glowSource();
    if (auto ink = sourceInkRect(); ink && overlay->superview() && source) {
        // A view's layer lies in the view's own space here (its frame at the view's origin), not in the superview's:
        // the centre is measured where the layer's position is.
        const CGRect rect = source->convertRectToView(*ink, overlay.get());
        // Sized by the ink and not the bounds, with the halo's room on both sides: ink of 100 by
        // 30 points gives 140 by 70.
        size = CGSizeMake(rect.size.width + 2 * kGlowPadding, rect.size.height + 2 * kGlowPadding);
        const CGPoint centre = overlay->convertPointToLayer(CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)));
        const CGPoint position = layer->position();
        offset = CGPointMake(centre.x - position.x, centre.y - position.y);
    }
    if (auto animation = bounce(size, offset))
        layer->addAnimation(animation, kSplashBounceKey);
}

std::optional<QXFocusGlowRenderer::CurrentGlowImage> QXFocusGlowRenderer::currentGlowImage(const View& view)
{
    if (!m_ring.isShowingGlow() || m_ring.glowHeldForSplash())
        return std::nullopt;
    auto overlay = m_ring.glowOverlay();
    if (!overlay->superview() || overlay->isHidden() || !overlay->layer() || !overlay->layer()->contents())
        return std::nullopt;
    return CurrentGlowImage{overlay->layer()->contents(), overlay->convertRectToView(overlay->bounds(), &view)};
}

std::optional<CGRect> QXFocusGlowRenderer::sourceInkRect()
{
    auto source = m_ring.glowSource();
    // Called for its effect as well: it refreshes m_cachedCapture, so the ink below is measured in
    // an image of the present size.
    if (!source || !captureSource(*source))
        return std::nullopt;
    // Stored in the kept capture, not in the copy captureSource returns, so the pixels are scanned
    // once per capture.
    if (!m_cachedCapture->ink)
        m_cachedCapture->ink = QXFocusGlowInk::inkRect(*m_cachedCapture->image, source->isFlipped(), source->bounds());
    return m_cachedCapture->ink;
}

bool QXFocusGlowRenderer::showsTabFocus()
{
    if (!m_ring.isShowingGlow() || !m_ring.glowDrawsForFirstResponder() || m_ring.glowNotificationFocused())
        return false;
    for (auto view = m_ring.glowSource(); view; view = view->superview()) {
        auto* markupView = dynamic_cast<const QXView*>(view.get());
        // A QXView answers through vlIsHidden alone; its isHidden is not consulted.
        if (markupView ? markupView->vlIsHidden() : view->isHidden())
            return false;
    }
    return true;
}
