// TNQXSourceMeterView: the visibility gate, the running counts, the level and clip animations and the ring.
#include "TNQXSourceMeterView.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/QuartzCore/BasicAnimation.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/QuartzCore/MediaTime.h"
#include "platform/QuartzCore/Transaction.h"

#include "ModifierFlagMonitor.h"
#include "QXElement.h"
#include "TNAppModelSource.h"
#include "TNAudioTapActivityTracker.h"
#include "TNMeter.h"
#include "TNModelSource+RowCommands.h"
#include "TNModelSource+RowMeter.h"
#include "TNModelSource.h"
#include "TNQXMarkupPopoverWindow.h"
#include "TNQXMeterDisabledView.h"
#include "TNQXNamedChild.h"

using platform::quartz::BasicAnimation;
using platform::quartz::FillMode;
using platform::quartz::Layer;
using platform::quartz::TimingFunction;
using platform::quartz::Transaction;

namespace {

// The "fade" key serves both the clip light's mask and the ring's layer. They are separate layers,
// so removing one never touches the other.
constexpr const char* kLevelAnimationKey = "decay";
constexpr const char* kFadeAnimationKey = "fade";
constexpr double kClipThreshold = 0.01;
constexpr double kRingGlideCeiling = 0.9;
constexpr double kRingGlideSeconds = 1.0;
constexpr double kSlowRingGlideSeconds = 4.0;

// By source identity; main thread only.
std::unordered_map<const TNModelSource*, int>& runningMeterViewCounts()
{
    // Keyed by bare address. An entry cannot outlive its source, because each view that adds to a
    // count also holds the source in m_runningModel until it takes its share back.
    static std::unordered_map<const TNModelSource*, int> counts;
    return counts;
}

std::shared_ptr<Layer> makeMask(double opacity)
{
    // An opaque layer that reveals whatever lies under it. With the anchor at (0, 0) its position
    // is its corner, so a position.y equal to the fill's height puts the whole mask beyond the
    // fill. The level mask stays opaque and moves; the clip mask stays put and changes opacity.
    auto mask = Layer::create();
    mask->setBackgroundColor(platform::graphics::Color::black());
    mask->setAnchorPoint(CGPointMake(0, 0));
    mask->setOpacity(opacity);
    // The popover's width change animates every layer; these follow the meter alone.
    mask->setValueForKey("tnSkipsWidthTransition", platform::foundation::Value(true));
    return mask;
}

// The source's own meter, or none while it has only the shared inactive one, which other owners hold too.
std::shared_ptr<TNMeter> ownMeter(const TNModelSource& source)
{
    std::shared_ptr<TNMeter> meter = rowMeter(source);
    return meter == TNMeter::inactiveMeter() ? nullptr : meter;
}

bool shiftAloneHeld()
{
    // Only these four modifiers are compared, so Caps Lock does not matter, while Shift with
    // Option gives false.
    constexpr uint64_t modifiers = ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kControlKeyMask
        | ModifierFlagMonitor::kOptionKeyMask | ModifierFlagMonitor::kCommandKeyMask;
    return (ModifierFlagMonitor::shared().modifiersPressed.get() & modifiers) == ModifierFlagMonitor::kShiftKeyMask;
}

// A linear animation of `keyPath` from `from` to `to` over `duration`, held at its start until `hold` (media time).
std::shared_ptr<BasicAnimation> heldLinearAnimation(
    const char* keyPath, double from, double to, double duration, const Layer& layer, double now, double hold)
{
    auto animation = BasicAnimation::animationWithKeyPath(keyPath);
    animation->setFromValue(from);
    animation->setToValue(to);
    animation->setDuration(duration);
    animation->setTimingFunction(TimingFunction::linear());
    // The start is given in the layer's own time, plus whatever is left of the hold. With now at
    // 100.0 and hold at 100.5 it begins half a second on; a hold already past adds nothing, so it
    // begins at once.
    animation->setBeginTime(layer.convertTime(now, nullptr) + std::max(0.0, hold - now));
    // Until it begins it shows its start, so the full level stays for the hold.
    animation->setFillMode(FillMode::Backwards);
    return animation;
}

} // namespace

TNQXSourceMeterView::TNQXSourceMeterView(CGRect frame) : QXDrawView(frame), m_levelMask(makeMask(1)), m_clipMask(makeMask(0)) { }

TNQXSourceMeterView::~TNQXSourceMeterView()
{
    // The count has to be given back here. The table would otherwise keep this view's share, and
    // the source's meter could not be brought to 0 fps by the views that remain.
    removeWindowObservers();
    releaseRunningModel();
}

std::shared_ptr<TNQXSourceMeterView> TNQXSourceMeterView::self()
{
    // Works only while a shared_ptr owns the view, so it must not be called from the constructor
    // or the destructor.
    return std::static_pointer_cast<TNQXSourceMeterView>(shared_from_this());
}

std::shared_ptr<QXView> TNQXSourceMeterView::fill() const
{
    // Looked up on first use and then kept, as for the other three children. The named children
    // must therefore be in place before the first call, since a later one is not searched for
    // again.
    if (!m_fill)
        m_fill = TNQXNamedChild::find<QXDrawView>(const_cast<TNQXSourceMeterView&>(*this), {"fill"});
    return m_fill;
}

std::shared_ptr<QXView> TNQXSourceMeterView::clip() const
{
    if (!m_clip)
        m_clip = TNQXNamedChild::find<QXDrawView>(const_cast<TNQXSourceMeterView&>(*this), {"clip"});
    return m_clip;
}

std::shared_ptr<TNQXMeterDisabledView> TNQXSourceMeterView::disabled() const
{
    if (!m_disabled)
        m_disabled = TNQXNamedChild::find<TNQXMeterDisabledView>(const_cast<TNQXSourceMeterView&>(*this), {"disabled"});
    return m_disabled;
}

std::shared_ptr<QXView> TNQXSourceMeterView::activityRing() const
{
    if (!m_activityRing)
        m_activityRing = TNQXNamedChild::find<QXDrawView>(const_cast<TNQXSourceMeterView&>(*this), {"activityRing"});
    return m_activityRing;
}

platform::Result<void> TNQXSourceMeterView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto base = QXDrawView::vlSetInfo(info);
    setClipsToBounds(false);
    // The masks and the ring's animation need real layers, so these children get theirs before
    // anything below asks for layer().
    for (const std::shared_ptr<QXView>& child : {fill(), clip(), activityRing()})
        child->adoptBackingLayer();
    if (const auto& layer = fill()->layer()) {
        layer->setMask(m_levelMask);
        layer->setMasksToBounds(true);
    }
    if (const auto& layer = clip()->layer())
        layer->setMask(m_clipMask);
    disabled()->setShowsHatch(false);
    activityRing()->setAlphaValue(0);
    // Set before the refresh: until then refreshMetering only stops, and setRingOpacity ignores
    // its target.
    m_configured = true;
    refreshMetering();
    return base;
}

void TNQXSourceMeterView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    // The observers are tied to one window, so they are replaced on every move, before the refresh
    // judges the new window. Leaving a window ends in stopMetering, because canBeSeen is then
    // false.
    observeWindow();
    refreshMetering();
}

void TNQXSourceMeterView::viewDidHide()
{
    QXDrawView::viewDidHide();
    refreshMetering();
}

void TNQXSourceMeterView::viewDidUnhide()
{
    QXDrawView::viewDidUnhide();
    refreshMetering();
}

void TNQXSourceMeterView::vlDidAttachToModel()
{
    QXDrawView::vlDidAttachToModel();
    refreshMetering();
}

bool TNQXSourceMeterView::vlUpdateCustom()
{
    const bool changed = QXDrawView::vlUpdateCustom();
    refreshMetering();
    return changed;
}

bool TNQXSourceMeterView::canBeSeen() const
{
    const std::shared_ptr<platform::appkit::Window> shownIn = window();
    if (!shownIn)
        return false;
    // The shown flag counts only for a markup popover window. Any other window is judged by its
    // occlusion state alone.
    if (auto* popover = dynamic_cast<const TNQXMarkupPopoverWindow*>(shownIn.get()); popover && !popover->isShown())
        return false;
    if ((shownIn->occlusionState() & platform::appkit::kWindowOcclusionStateVisible) == 0)
        return false;
    return !isHiddenOrHasHiddenAncestor();
}

// The one place where metering starts, changes or stops. Every view callback, window notification
// and tap change ends here, so it must be cheap to repeat: each step compares what is wanted with
// what was last bound or drawn and acts only on a difference.
void TNQXSourceMeterView::refreshMetering()
{
    if (!m_configured || !canBeSeen()) {
        stopMetering();
        return;
    }
    QXElement* element = vlHelperMaybe(*this);
    std::shared_ptr<TNModelSource> model = element ? std::dynamic_pointer_cast<TNModelSource>(element->model()) : nullptr;
    if (!model) {
        stopMetering();
        return;
    }
    // Counted before anything is bound. If the row was recycled for another source, this also
    // gives back the count of the old one.
    retainRunningModel(model);
    // Held weakly, so a source that has gone compares unequal and the new one is subscribed to.
    // The first value is dropped because the rest of this pass already reads the current state;
    // later ones run the whole refresh again.
    if (m_subscribedModel.lock() != model) {
        m_subscribedModel = model;
        std::weak_ptr<TNQXSourceMeterView> weak = self();
        m_tapSubscription = model->tapActivity()
                                ->isActivePublisher()
                                .dropFirst()
                                .receiveOn(platform::dispatch::Queue::main())
                                .sink([weak](bool) {
                                    // The view owns the subscription, so a strong capture here
                                    // would keep the view alive through itself.
                                    if (auto view = weak.lock())
                                        view->refreshMetering();
                                });
    }
    syncActivityRing(*model);
    const bool drawDisabled = meterDrawDisabled(*model);
    // Preparing is done once for each name and uid. stopMetering empties both, and an empty
    // optional equals no string, so each restart prepares again. Otherwise only the rate is set,
    // and only on the source's own meter, as the shared inactive one belongs to others too.
    if (m_preparedName == model->name() && m_preparedUID == model->uid()) {
        if (std::shared_ptr<TNMeter> meter = ownMeter(*model))
            meter->setFps(drawDisabled ? 0 : kRunningFps);
    } else {
        m_preparedName = model->name();
        m_preparedUID = model->uid();
        prepareMeter(*model);
    }
    // Read after the preparation, so that the subscription follows the meter the source has by
    // then.
    std::shared_ptr<TNMeter> meter = rowMeter(*model);
    if (m_subscribedMeter.lock() != meter) {
        m_subscribedMeter = meter;
        std::weak_ptr<TNQXSourceMeterView> weak = self();
        // Not sent on again: the meter delivers on the main thread, where the layers are.
        m_mixSubscription = meter->didMix().sink([weak](const platform::combine::Void&) {
            if (auto view = weak.lock())
                view->drawFromMeter();
        });
    }
    // Empty after a stop, so the first pass of each run applies the hatch and the fill's alpha
    // whatever they were.
    if (m_drawnDisabled != drawDisabled) {
        std::shared_ptr<TNQXMeterDisabledView> hatch = disabled();
        if (hatch->showsHatch() != drawDisabled)
            hatch->setShowsHatch(drawDisabled);
        fill()->setAlphaValue(drawDisabled ? 0 : 1);
        if (drawDisabled)
            drawClip(0, 0);
        m_drawnDisabled = drawDisabled;
    }
    drawFromMeter();
}

void TNQXSourceMeterView::stopMetering()
{
    // The subscriptions go first, so that no delivery can draw again after the level, the clip
    // light and the ring are cleared. The optionals are emptied to make the next start prepare and
    // draw afresh.
    m_mixSubscription.cancel();
    m_subscribedMeter.reset();
    m_tapSubscription.cancel();
    m_subscribedModel.reset();
    m_ringSubscription.cancel();
    m_subscribedTracker.reset();
    setRingOpacity(0, false);
    releaseRunningModel();
    m_preparedName.reset();
    m_preparedUID.reset();
    m_drawnDisabled.reset();
    if (m_levelStart > 0)
        drawLevel(0, 0);
    drawClip(0, 0);
}

void TNQXSourceMeterView::retainRunningModel(const std::shared_ptr<TNModelSource>& model)
{
    // Repeated refreshes for one source return here, so a view counts at most once.
    if (m_runningModel == model)
        return;
    releaseRunningModel();
    m_runningModel = model;
    ++runningMeterViewCounts()[model.get()];
}

void TNQXSourceMeterView::releaseRunningModel()
{
    // The member is cleared before anything else, so isRunning() is already false when the meter
    // is slowed, while the local pointer keeps the source alive to the end.
    std::shared_ptr<TNModelSource> model = std::move(m_runningModel);
    m_runningModel.reset();
    if (!model)
        return;
    auto& counts = runningMeterViewCounts();
    auto entry = counts.find(model.get());
    // With two views on one source, the first to stop takes the count from 2 to 1 and the meter
    // runs on; the second erases the entry and sets the meter to 0 fps.
    if (entry != counts.end() && entry->second >= 2) {
        --entry->second;
        return;
    }
    if (entry != counts.end())
        counts.erase(entry);
    if (std::shared_ptr<TNMeter> meter = ownMeter(*model))
        meter->setFps(0);
}

int TNQXSourceMeterView::runningViewCount(const TNModelSource& source)
{
    auto& counts = runningMeterViewCounts();
    // Uses find, since operator[] would add a zero entry for a source nobody counts.
    auto entry = counts.find(&source);
    return entry == counts.end() ? 0 : entry->second;
}

void TNQXSourceMeterView::removeWindowObservers()
{
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    for (const auto& observer : m_windowObservers)
        centre.removeObserver(observer);
    m_windowObservers.clear();
}

void TNQXSourceMeterView::observeWindow()
{
    removeWindowObservers();
    const std::shared_ptr<platform::appkit::Window> shownIn = window();
    if (!shownIn)
        return;
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    std::weak_ptr<TNQXSourceMeterView> weak = self();
    const auto refresh = [weak](const platform::observation::Notification&) {
        if (auto view = weak.lock())
            view->refreshMetering();
    };
    // Both are limited to this window. The popover's own notification is needed as well because
    // canBeSeen reads isShown() apart from the occlusion state.
    for (const char* name : {platform::appkit::kWindowDidChangeOcclusionStateNotification,
             TNQXMarkupPopoverShownDidChangeNotification})
        m_windowObservers.push_back(centre.addObserver(name, shownIn.get(), platform::dispatch::Queue::main(), refresh));
}

void TNQXSourceMeterView::drawFromMeter()
{
    std::shared_ptr<TNMeter> meter = m_subscribedMeter.lock();
    // An empty m_drawnDisabled means that no refresh has finished setting up the current run, so
    // nothing is drawn yet.
    if (!m_drawnDisabled || *m_drawnDisabled || !meter)
        return;
    const CGSize size = fill()->bounds().size;
    // Also guards the division by the height below; written this way it turns away a NaN as well.
    if (!(size.height > 0))
        return;
    const double now = CACurrentMediaTime();
    // Each read of a maximum lets the meter decay up to now first.
    const double level = std::clamp(double(std::max(meter->rmsStereoMax(), meter->peakStereoMax())), 0.0, 1.0);
    const double hold = meter->holdUntil();
    // Works out what the running animation shows now, without asking the layer. A start of 0.8
    // whose hold ended one second ago gives 0.5, so a delivery of 0.5 with the same hold and size
    // leaves the animation alone.
    const double shown = std::max(0.0, m_levelStart - kLevelDecayPerSecond * std::max(0.0, now - m_levelHoldUntil));
    const bool resized = !m_maskSize || m_maskSize->width != size.width || m_maskSize->height != size.height;
    // Half a point of bar length is the least change a person could see.
    if (resized || hold != m_drawnHoldUntil || std::abs(level - shown) > 0.5 / size.height)
        drawLevel(level, hold);
    // Doubled, so a clip value of 0.5 or more lights the band fully.
    const double clipValue = std::clamp(2 * double(meter->clipStereoMax()), 0.0, 1.0);
    drawClip(clipValue, hold);
}

void TNQXSourceMeterView::drawLevel(double level, double hold)
{
    const CGSize size = fill()->bounds().size;
    const double now = CACurrentMediaTime();
    Transaction::begin();
    // Without this, Core Animation would add its own animations to the changes of frame and
    // position.
    Transaction::setDisableActions(true);
    if (!m_maskSize || m_maskSize->width != size.width || m_maskSize->height != size.height) {
        m_levelMask->setFrame(CGRectMake(m_levelMask->frame().origin.x, m_levelMask->frame().origin.y, size.width, size.height));
        m_maskSize = size;
    }
    m_levelMask->removeAnimationForKey(kLevelAnimationKey);
    // Wholly below the fill: nothing of it shows until an animation moves the mask up.
    m_levelMask->setPosition(CGPointMake(0, size.height));
    // The bar is the part of the fill still covered by the mask. At level 0.75 and height 40 the
    // mask moves from y = 10 to y = 40 in 2.5 seconds, so a bar of 30 points shrinks to nothing.
    if (level > 0)
        m_levelMask->addAnimation(heldLinearAnimation("position.y", (1 - level) * size.height, size.height,
                                      level / kLevelDecayPerSecond, *m_levelMask, now, hold),
            kLevelAnimationKey);
    Transaction::commit();
    m_levelStart = level;
    // The time the fall really begins, used to work out the level shown. The hold as delivered is
    // kept separately, because drawFromMeter compares the next hold with that, and a past hold
    // would never match the adjusted time.
    m_levelHoldUntil = std::max(now, hold);
    m_drawnHoldUntil = hold;
}

void TNQXSourceMeterView::drawClip(double value, double hold)
{
    const double width = clip()->bounds().size.width;
    const double now = CACurrentMediaTime();
    const double shown = std::max(0.0, m_clipOpacityStart - kClipDecayPerSecond * std::max(0.0, now - m_clipHoldUntil));
    // The fade in progress is kept only if the width and hold match those recorded and the value
    // is within the threshold of what should be showing.
    if (m_clipMaskWidth == width && m_clipHoldUntil == hold && std::abs(value - shown) <= kClipThreshold)
        return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    if (m_clipMaskWidth != width) {
        m_clipMask->setFrame(CGRectMake(0, 0, width, kClipBandHeight));
        m_clipMask->setPosition(CGPointMake(0, 0));
        m_clipMaskWidth = width;
    }
    m_clipMask->removeAnimationForKey(kFadeAnimationKey);
    // Zero is where the light rests, so it stays dark once the fade is done. A value of 0.6 fades
    // over one second.
    m_clipMask->setOpacity(0);
    if (value > 0)
        m_clipMask->addAnimation(
            heldLinearAnimation("opacity", double(float(value)), 0.0, value / kClipDecayPerSecond, *m_clipMask, now, hold),
            kFadeAnimationKey);
    Transaction::commit();
    m_clipOpacityStart = value;
    m_clipHoldUntil = std::max(now, hold);
}

void TNQXSourceMeterView::syncActivityRing(TNModelSource& model)
{
    auto* application = dynamic_cast<TNAppModelSource*>(&model);
    if (application && application->shouldEnableMeter()) {
        // The same tracker keeps its subscription, and any glide under way goes on. A new one
        // shows its present opacity at once, and only the values after it glide.
        const std::shared_ptr<TNAudioTapActivityTracker>& tracker = model.tapActivity();
        if (!tracker || tracker == m_subscribedTracker.lock())
            return;
        m_subscribedTracker = tracker;
        setRingOpacity(tracker->recentActivityRingOpacity(), false);
        std::weak_ptr<TNQXSourceMeterView> weak = self();
        m_ringSubscription = tracker->recentActivityRingOpacityPublisher()
                                 .dropFirst()
                                 .receiveOn(platform::dispatch::Queue::main())
                                 .sink([weak](double opacity) {
                                     if (auto view = weak.lock())
                                         view->setRingOpacity(opacity, true);
                                 });
        return;
    }
    m_ringSubscription.cancel();
    m_subscribedTracker.reset();
    const std::shared_ptr<QXView> ring = activityRing();
    // The ring belongs only to application sources with metering enabled. For the rest a ring left
    // over from the row's previous source goes out at once, its glide removed too.
    if (m_ringOpacity != 0 && m_configured && ring->layer()) {
        m_ringOpacity = 0;
        ring->setAlphaValue(0);
        ring->layer()->removeAnimationForKey(kFadeAnimationKey);
    }
}

void TNQXSourceMeterView::setRingOpacity(double target, bool animated)
{
    const std::shared_ptr<QXView> ring = activityRing();
    const std::shared_ptr<Layer>& layer = ring->layer();
    if (target == m_ringOpacity || !m_configured || !layer)
        return;
    // Read before the alpha changes and the old glide is removed, so that a new glide starts from
    // the opacity on screen instead of jumping to the last target.
    std::shared_ptr<Layer> presented = layer->presentationLayer();
    const double start = presented ? presented->opacity() : m_ringOpacity;
    m_ringOpacity = target;
    ring->setAlphaValue(target);
    layer->removeAnimationForKey(kFadeAnimationKey);
    // A rise past the glide's ceiling is fresh activity: it shows at once.
    if (!animated || target > kRingGlideCeiling || !window())
        return;
    auto glide = BasicAnimation::animationWithKeyPath("opacity");
    glide->setFromValue(start);
    glide->setToValue(target);
    glide->setTimingFunction(TimingFunction::linear());
    // The time is the same however far the ring has to go; holding Shift alone makes it four times
    // as long.
    glide->setDuration(shiftAloneHeld() ? kSlowRingGlideSeconds : kRingGlideSeconds);
    layer->addAnimation(glide, kFadeAnimationKey);
}
