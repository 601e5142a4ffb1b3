// QXMarkupTransitionGhost: the snapshot's drawing, the sweep with its early cut for a fade, the per-frame path and the end.
#include "QXMarkupTransitionGhost.h"

#include <algorithm>
#include <cmath>

#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXMarkupSpringSampling.h"
#include "QXMarkupTransition.h"
#include "TNSweeps.h"

using platform::appkit::View;
using platform::quartz::AnimationValue;
using platform::quartz::Transaction;

namespace {

// Plays a snapshot of a removed view out of its container. A progress runs from 0 (start offset,
// full size, start alpha) to 1 (end offset, end scale, and alpha 0 when fading). startSweep()
// samples the whole spring ahead and gives it to the layer as keyframes; startFrames() lets the
// animation driver step it through animateFrame(). The ghost must be in its container first,
// because the sweep converts its offsets through the superview and the frame path ends at once
// without one. Both paths finish by marking the ghost finished and taking it out of its superview.
constexpr QXMarkupSpringRest kGhostRest {0.01, 0.002};
// The spring moves on by this fixed step per driver call; the frame time passed in is not used.
constexpr double kFrame = 1.0 / 60;
// Below this opacity a ghost that still moves out is gone to the eye.
constexpr double kInvisible = 0.005;

CGFloat clamp01(CGFloat value)
{
    // An underdamped spring can overshoot: at progress 1.03, 1 − p is −0.03, which has to become
    // alpha 0.
    return std::clamp<CGFloat>(value, 0, 1);
}

} // namespace

QXMarkupTransitionGhost::QXMarkupTransitionGhost(CGRect frame)
    : View(frame)
{
    setWantsLayer(true);
    setLayerContentsRedrawPolicy(1);
    // The frame is worked out from restFrame, so a resize of the container must not shift it as
    // well.
    setAutoresizingMask(platform::appkit::kViewNotSizable);
}

std::shared_ptr<QXMarkupTransitionGhost> QXMarkupTransitionGhost::create(Removal removal)
{
    auto ghost = std::make_shared<QXMarkupTransitionGhost>(removal.restFrame);
    // From here the parameter is moved from; the alpha below must be read from the member.
    ghost->m_removal = std::move(removal);
    ghost->setAlphaValue(ghost->m_removal.startAlpha);
    return ghost;
}

std::shared_ptr<View> QXMarkupTransitionGhost::hitTest(CGPoint)
{
    return nullptr;
}

void QXMarkupTransitionGhost::drawRect(platform::graphics::DrawingContext& context, CGRect) const
{
    // Drawn to fill the bounds, so the smaller frames of the per-frame path scale the picture
    // down.
    if (m_removal.image)
        context.drawImage(*m_removal.image, bounds(), platform::graphics::CompositeOperation::SourceOver, 1);
}

bool QXMarkupTransitionGhost::startSweep()
{
    const auto& layer = this->layer();
    // Leaves before anything has changed, so the caller can still choose startFrames().
    if (!layer || !TNViewIsOnScreenForAnimation(*this))
        return false;
    const double rate = QXMarkupSweepFrameRate(*this);
    TNSweepPath path {CACurrentMediaTime(), 1 / rate, QXMarkupSampleSpring(m_removal.spring, 0, 0, 1, rate, kGhostRest)};
    if (m_removal.fades) {
        auto& samples = path.samples;
        for (size_t i = 1; i < samples.size(); ++i) {
            // Cuts the path at the first sample too faint to see, keeping that sample as the end.
            // With a start alpha of 0.5 that is the first progress above 0.99. A sample on its way
            // back does not count.
            if ((1 - samples[i]) * m_removal.startAlpha < kInvisible && samples[i] >= samples[i - 1]) {
                samples.resize(i + 1);
                break;
            }
        }
    }
    m_sweeping = true;
    auto superview = this->superview();
    const CGSize so = QXMarkupTransition::offsetInLayer(m_removal.startOffset, superview.get());
    const CGSize eo = QXMarkupTransition::offsetInLayer(m_removal.endOffset, superview.get());
    const CGRect b = bounds();
    const CGFloat midX = CGRectGetMidX(b), midY = CGRectGetMidY(b);
    // Scales about the middle, then adds the offset. With a width of 100, an end scale of 0.5 and
    // no offset, the left edge goes 0, −50, −25, 25. The floor of 0.001 keeps an overshooting
    // shrink to nothing from turning negative and mirroring the picture.
    auto transformAt = [&](CGFloat p) {
        const CGFloat s = std::max<CGFloat>(0.001, (m_removal.endScale - 1) * p + 1);
        CGAffineTransform t = CGAffineTransformMakeTranslation(-midX, -midY);
        t = CGAffineTransformConcat(t, CGAffineTransformMakeScale(s, s));
        return CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(
            midX + so.width + (eo.width - so.width) * p, midY + so.height + (eo.height - so.height) * p));
    };
    auto alphaAt = [&](CGFloat p) { return m_removal.fades ? m_removal.startAlpha * clamp01(1 - p) : m_removal.startAlpha; };

    const CGFloat end = path.samples.back();
    // The model takes the end state at once, without implicit animations. Otherwise the ghost
    // would flash back to its start between the end of the keyframes and its removal.
    Transaction::begin();
    Transaction::setDisableActions(true);
    setAlphaValue(alphaAt(end));
    layer->setTransform(CATransform3DMakeAffineTransform(transformAt(end)));
    Transaction::commit();

    // This outer transaction encloses both animations, so its completion runs after the two have
    // ended. It holds the ghost weakly and does not prolong its life.
    Transaction::begin(std::nullopt, [weak = std::weak_ptr(std::static_pointer_cast<QXMarkupTransitionGhost>(shared_from_this()))] {
        if (auto self = weak.lock()) {
            self->m_running = false;
            self->m_sweeping = false;
            self->m_finished = true;
            self->removeFromSuperview();
        }
    });
    {
        std::vector<AnimationValue> transforms;
        for (CGFloat p : path.samples)
            transforms.emplace_back(CATransform3DMakeAffineTransform(transformAt(p)));
        Transaction::begin();
        layer->addAnimation(TNSweepKeyframeAnimation("transform", std::move(transforms), path, *layer), TNTransformSweepKey);
        Transaction::commit();
    }
    if (m_removal.fades) {
        std::vector<AnimationValue> opacities;
        for (CGFloat p : path.samples)
            opacities.emplace_back(double(alphaAt(p)));
        Transaction::begin();
        layer->addAnimation(TNSweepKeyframeAnimation("opacity", std::move(opacities), path, *layer), TNOpacitySweepKey);
        Transaction::commit();
    }
    Transaction::commit();
    return true;
}

// Works with the frame in container coordinates, so the offsets need no conversion to the layer's.
// For a 100 × 40 rest frame at the origin, end scale 0.5, end offset (20, 0) and progress 0.5, the
// size is 75 × 30 and the origin (22.5, 5).
void QXMarkupTransitionGhost::applyProgress()
{
    const CGFloat p = m_progress;
    setAlphaValue(m_removal.fades ? m_removal.startAlpha * clamp01(1 - p) : m_removal.startAlpha);
    const CGFloat s = std::max<CGFloat>(0.001, (m_removal.endScale - 1) * p + 1);
    const CGFloat dx = m_removal.startOffset.width + (m_removal.endOffset.width - m_removal.startOffset.width) * p;
    const CGFloat dy = m_removal.startOffset.height + (m_removal.endOffset.height - m_removal.startOffset.height) * p;
    const CGRect rest = m_removal.restFrame;
    const CGSize size = CGSizeMake(rest.size.width * s, rest.size.height * s);
    const CGRect frame = CGRectMake(CGRectGetMidX(rest) + dx - size.width / 2, CGRectGetMidY(rest) + dy - size.height / 2,
        size.width, size.height);
    // A plain move keeps the drawn contents; another size needs the image drawn again.
    if (!CGSizeEqualToSize(size, this->frame().size))
        setNeedsDisplay(true);
    if (!CGRectEqualToRect(frame, this->frame()))
        setFrame(frame);
}

void QXMarkupTransitionGhost::startFrames()
{
    // Puts the ghost at its start before the driver's first step.
    applyProgress();
    m_running = true;
    QXAnimationDriver::driver()->startAnimatingObject(std::static_pointer_cast<QXMarkupTransitionGhost>(shared_from_this()));
}

void QXMarkupTransitionGhost::finish()
{
    auto self = shared_from_this();   // The container may hold the last reference.
    if (m_running)
        QXAnimationDriver::driver()->stopAnimatingObject(this);
    m_running = false;
    m_sweeping = false;
    m_finished = true;
    removeFromSuperview();
}

bool QXMarkupTransitionGhost::animateFrame(double, bool shouldStop)
{
    if (shouldStop || !superview() || !window()) {
        // Cleared first so that finish() does not ask the driver to stop this target during the
        // driver's own call.
        m_running = false;
        finish();
        return true;
    }
    double x = m_progress, v = m_velocity;
    QXMarkupStepSpring(m_removal.spring, x, v, 1, kFrame);
    m_progress = x;
    m_velocity = v;
    applyProgress();
    // Reads the alpha that applyProgress() has just set. With a negative velocity the spring is
    // coming back from an overshoot and could make the ghost visible again, so it goes on.
    const bool invisible = m_removal.fades && alphaValue() < kInvisible && v >= 0;
    if (invisible || (std::abs(1 - x) < 0.002 && std::abs(v) < 0.01)) {
        m_running = false;
        finish();
        return true;
    }
    return false;
}
