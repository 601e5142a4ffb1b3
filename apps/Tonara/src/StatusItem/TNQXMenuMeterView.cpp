/*
 * Shows a level strip in two parts: drawRect() paints the still track and hatch, while two layers
 * carry the moving fill. Model and window can arrive in either order, so both arrivals and later
 * model changes lead to attachToMeter(), which subscribes to the meter's mixes or detaches. A mix
 * runs refreshFromMeter(), which compares the new level with decayedLevel(), the computed state of
 * the running fall, and calls showLevel() when they differ enough. showLevel() starts the
 * animation and records its level and hold time together, because decayedLevel() must describe the
 * same fall the layer is playing.
 */
#include "TNQXMenuMeterView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/ColorCatalog.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/SystemAccent.h"
#include "platform/AppKit/SystemColors.h"
#include "platform/CoreGraphics/DrawingContext.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Transaction.h"

#include "QXElement.h"
#include "StatusItemReplicantUpdater.h"
#include "TNMeter.h"
#include "TNQXMenuMeterModel.h"
#include "TNQXModelChangeObserver.h"

using platform::graphics::Color;
using platform::quartz::BasicAnimation;
using platform::quartz::FillMode;
using platform::quartz::Layer;
using platform::quartz::TimingFunction;
using platform::quartz::Transaction;

namespace {

// The platform's layer redraw policy that follows setNeedsDisplay().
constexpr int64_t kMenuMeterRedrawOnSetNeedsDisplay = 1;

// Changes made inside it take effect at once: no implicit animation of position, bounds, colour or contents.
template<typename Change>
void withoutImplicitAnimations(Change change)
{
    Transaction::begin();
    Transaction::setDisableActions(true);
    change();
    Transaction::commit();
}

Color menuMeterFillColor()
{
    if (auto named = platform::appkit::ColorCatalog::colorNamed("menuMeterFill"))
        return named->resolved();
    return platform::appkit::SystemAccent::effectiveAccentColor();
}

} // namespace

std::shared_ptr<TNQXMenuMeterView> TNQXMenuMeterView::create(CGRect frame)
{
    auto view = std::make_shared<TNQXMenuMeterView>(frame);
    view->adoptBackingLayer();
    // A model change redraws the static track: the layer follows setNeedsDisplay.
    view->setLayerContentsRedrawPolicy(kMenuMeterRedrawOnSetNeedsDisplay);
    return view;
}

// With the anchor at its corner, the fill's position is that corner, so changing position.y alone
// slides it along the track, and the track's mask clips whatever leaves it. The track layer joins
// the backing layer later, in followModelInWindow().
TNQXMenuMeterView::TNQXMenuMeterView(CGRect frame)
    : QXDrawView(frame)
    , m_trackLayer(Layer::create())
    , m_fillLayer(Layer::create())
{
    setWantsLayer(true);
    m_trackLayer->setCornerRadius(kCornerRadius);
    m_trackLayer->setMasksToBounds(true);
    m_fillLayer->setAnchorPoint(CGPointMake(0, 0));
    m_trackLayer->addSublayer(m_fillLayer);
}

// The model's meter can outlive the view, so its rate is set to 0 here. The model is reached
// through the weak m_lastModel; if it went first, there is nothing to stop.
TNQXMenuMeterView::~TNQXMenuMeterView()
{
    if (auto model = m_lastModel.lock()) {
        if (const std::shared_ptr<TNMeter>& meter = model->meter())
            meter->setFps(0);
    }
}

// Looked up afresh on each call, so a replaced model is picked up. Null without a companion or
// when its model is of another class.
std::shared_ptr<TNQXMenuMeterModel> TNQXMenuMeterView::menuMeterModel() const
{
    auto* helper = vlHelperMaybe(const_cast<TNQXMenuMeterView&>(*this));
    return helper ? std::dynamic_pointer_cast<TNQXMenuMeterModel>(helper->model()) : nullptr;
}

CGRect TNQXMenuMeterView::trackRect() const
{
    const CGRect box = bounds();
    return CGRectMake(box.origin.x + kTrackInset, box.origin.y, kTrackWidth, box.size.height);
}

double TNQXMenuMeterView::trackHeight() const
{
    return trackRect().size.height;
}

// A 4 by 16 track gives int(20 * 0.25) + 3 = 8 lines.
int TNQXMenuMeterView::hatchLineCount(CGSize size)
{
    return int((size.height + size.width) * 0.25) + 3;
}

// Being muted does not count here: a muted source's strip stays attached to its meter.
bool TNQXMenuMeterView::drawsLevels() const
{
    const std::shared_ptr<TNQXMenuMeterModel> model = menuMeterModel();
    return window() && model && model->meterVisible() && !model->meterDrawDisabled();
}

// Mirrors the animation of showLevel() in numbers. A level of 0.9 held until second 10 is still
// 0.9 at second 9, about 0.6 at second 11 and 0 from about second 13 on.
double TNQXMenuMeterView::decayedLevel(double time) const
{
    return std::max(0.0, m_levelStart - kFallPerSecond * std::max(0.0, time - m_levelHoldUntil));
}

void TNQXMenuMeterView::vlDidAttachToModel()
{
    QXDrawView::vlDidAttachToModel();
    // A model that comes after the window is followed as one that was there.
    followModelInWindow();
}

void TNQXMenuMeterView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    followModelInWindow();
}

void TNQXMenuMeterView::followModelInWindow()
{
    // The old observer goes first, so outside a window or without a model none is left.
    m_modelObserver.reset();
    const std::shared_ptr<TNQXMenuMeterModel> model = menuMeterModel();
    if (model && window()) {
        m_lastModel = model;
        std::weak_ptr<TNQXMenuMeterView> weak = std::static_pointer_cast<TNQXMenuMeterView>(shared_from_this());
        m_modelObserver = TNQXModelChangeObserver::create(model, [weak] {
            if (auto self = weak.lock()) {
                self->setNeedsDisplay(true);
                self->attachToMeter();
            }
        });
    }
    // A view constructed directly, without create(), has not been given its backing layer by then.
    if (!layer()) {
        adoptBackingLayer();
        setLayerContentsRedrawPolicy(kMenuMeterRedrawOnSetNeedsDisplay);
    }
    if (const std::shared_ptr<Layer>& own = layer(); own && m_trackLayer->superlayer() != own)
        own->addSublayer(m_trackLayer);
    attachToMeter();
    setNeedsDisplay(true);
}

// The fill keeps its origin while its size changes; showLevel() then places it for the new height.
// The hold time of 0 passed there starts the fall at once.
void TNQXMenuMeterView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    const CGRect track = trackRect();
    withoutImplicitAnimations([&] {
        m_trackLayer->setFrame(track);
        const CGPoint origin = m_fillLayer->frame().origin;
        m_fillLayer->setFrame(CGRectMake(origin.x, origin.y, kTrackWidth, track.size.height));
    });
    // The fall goes on from where it is, measured against the new height.
    showLevel(decayedLevel(CACurrentMediaTime()), 0);
}

void TNQXMenuMeterView::attachToMeter()
{
    const std::shared_ptr<TNQXMenuMeterModel> model = menuMeterModel();
    if (model)
        m_lastModel = model;
    const std::shared_ptr<TNMeter> meter = model ? model->meter() : nullptr;
    // Past this test the model is not null, since drawsLevels() requires one.
    if (!drawsLevels() || !meter) {
        detach();
        return;
    }
    // A muted source's meter stays stopped: the model stopped it, and the strip shows what was last delivered.
    if (meter->fps() == 0 && !model->iconMuted())
        meter->setFps(TNQXMenuMeterModel::kMeterFps);
    // Model changes come here often, so an unchanged meter keeps its subscription. The sink holds
    // the view weakly because the view owns the subscription.
    if (m_subscribedMeter.lock() != meter) {
        m_subscribedMeter = meter;
        std::weak_ptr<TNQXMenuMeterView> weak = std::static_pointer_cast<TNQXMenuMeterView>(shared_from_this());
        m_mixSubscription = meter->didMix().sink([weak](const platform::combine::Void&) {
            if (auto self = weak.lock())
                self->refreshFromMeter();
        });
    }
    refreshFromMeter();
}

void TNQXMenuMeterView::detach()
{
    m_mixSubscription = {};
    m_subscribedMeter.reset();
    // Skipped when the strip is already at 0, which spares the layer work.
    if (m_levelStart > 0 || m_modelLevel > 0)
        showLevel(0, 0);
}

void TNQXMenuMeterView::refreshFromMeter()
{
    const std::shared_ptr<TNMeter> meter = m_subscribedMeter.lock();
    // A view not yet laid out has height 0, which would make the half-point threshold below a
    // division by zero.
    const double height = trackHeight();
    if (!meter || height == 0)
        return;
    const double level = std::clamp(double(std::max(meter->peakStereoMax(), meter->rmsStereoMax())), 0.0, 1.0);
    const double holdUntil = meter->holdUntil();
    const double shown = decayedLevel(CACurrentMediaTime());
    const double halfPoint = 0.5 / height;
    // On a 16-point track half a point is 0.03125: with 0.50 showing, 0.52 is ignored and 0.55 is
    // pushed. A new hold time is pushed even at an equal level, since the fall has to wait anew.
    // The last case pushes 0 once after a finished fall, because m_modelLevel still holds the
    // level last pushed.
    if (holdUntil != m_drawnHoldUntil || std::abs(level - shown) > halfPoint)
        showLevel(level, holdUntil);
    else if (platform::appkit::Screen::screens().size() > 1 && std::abs(m_modelLevel - shown) > halfPoint)
        showLevel(shown, holdUntil);
    else if (shown == 0 && m_modelLevel > 0)
        showLevel(0, 0);
}

void TNQXMenuMeterView::showLevel(double level, double holdUntil)
{
    const double height = trackHeight();
    const double now = CACurrentMediaTime();
    withoutImplicitAnimations([&] {
        // The previous fall must go even when the level is 0, as it would otherwise keep
        // overriding the position set next. At 0 the fill lies just past the track's end and is
        // clipped.
        m_fillLayer->removeAnimationForKey(kDecayAnimationKey);
        m_fillLayer->setPosition(CGPointMake(0, (1 - level) * height));
        if (level > 0) {
            auto fall = BasicAnimation::animationWithKeyPath("position.y");
            fall->setFromValue((1 - level) * height);
            fall->setToValue(height);
            // The constant speed sets the duration: a level of 0.6 takes about 2 seconds to reach
            // the bottom.
            fall->setDuration(level / kFallPerSecond);
            fall->setTimingFunction(TimingFunction::linear());
            // A begin time is read in the layer's own time, hence the conversion; the rest of the
            // hold is added. A hold time already past adds 0.
            fall->setBeginTime(m_fillLayer->convertTime(now, nullptr) + std::max(0.0, holdUntil - now));
            // Filling both ways shows the full level during the hold and keeps the fill at the
            // bottom afterwards. Without it and the next line, the fill would jump back up to the
            // layer's position once the fall ended.
            fall->setFillMode(FillMode::Both);
            fall->setRemovedOnCompletion(false);
            m_fillLayer->addAnimation(fall, kDecayAnimationKey);
        }
    });
    m_levelStart = level;
    // A hold time in the past is raised to now, so decayedLevel() counts the fall from this push.
    // m_drawnHoldUntil keeps the meter's own value for comparison at the next mix.
    m_levelHoldUntil = std::max(now, holdUntil);
    m_drawnHoldUntil = holdUntil;
    // A new hold time at the same level leaves the replicants alone.
    if (level != m_modelLevel) {
        m_modelLevel = level;
        invalidateReplicants(*this);
    }
}

void TNQXMenuMeterView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    QXDrawView::drawRect(context, dirty);
    const std::shared_ptr<TNQXMenuMeterModel> model = menuMeterModel();
    if (!model || !model->meterVisible())
        return;
    const Color fill = menuMeterFillColor();
    const CGRect track = trackRect();
    context.save();
    context.setFillColor(fill.withAlpha(fill.alpha * 0.25));
    context.beginPath();
    context.addRoundedRect(track, kCornerRadius);
    context.fillPath();
    context.restore();

    const bool disabled = model->meterDrawDisabled();
    // The moving fill takes its colour here, at full strength over the quarter-strength track, so
    // a changed colour reaches it with the next redraw.
    withoutImplicitAnimations([&] {
        m_fillLayer->setBackgroundColor(fill);
        m_trackLayer->setHidden(disabled);
    });
    if (!disabled)
        return;
    context.save();
    context.beginPath();
    context.addRoundedRect(track, kCornerRadius);
    context.clipToPath();
    const double left = CGRectGetMinX(track);
    const double top = CGRectGetMaxY(track);
    context.beginPath();
    // Each line joins two points 4 * i from the track's corner, one along each edge, giving
    // parallel diagonals 4 points apart. On a 4 by 16 track, i = 5 reaches the opposite corner (4
    // + 16 = 20); the clip drops what lies outside.
    for (int i = 0, count = hatchLineCount(track.size); i < count; ++i) {
        context.moveTo(CGPointMake(left + 4 * i, top));
        context.lineTo(CGPointMake(left, top - 4 * i));
    }
    context.setLineWidth(1);
    const Color hatch = platform::appkit::SystemColors::secondaryLabelColor().resolved();
    context.setStrokeColor(hatch.withAlpha(hatch.alpha * 0.3));
    context.strokePath();
    context.restore();
}
