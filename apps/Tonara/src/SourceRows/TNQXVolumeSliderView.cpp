// TNQXVolumeSliderView: the boost range, the limit on every path and its mark, the fade glide and the
// adjusting flag.
#include "TNQXVolumeSliderView.h"

#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

#include "QXAnimationDriver.h"
#include "QXElement.h"
#include "QXEventHook.h"
#include "QXInfo.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "QXPainter.h"
#include "TNAnimationStatus.h"
#include "TNVolumeFade.h"
#include "VolumeEnvironment.h"

using platform::appkit::Event;

namespace {

// Extends the slider with a range top and a volume limit taken from the model, and with a knob
// that glides along while the volume fades. Model updates enter through `vlUpdateCustom` and
// `vlSetViewValue`; pointer, detent and accessibility values pass through the same `limitedValue`.
// During a glide the base slider already holds the final value, and only the drawn knob lags
// behind, moved each frame by `stepAudioFade`. User input ends the glide before the base class
// handles it. A flag shared through `VolumeEnvironment` marks the time in which the user is
// adjusting.
constexpr const char* kKnobPainter = "qxKnobPainter";
constexpr const char* kLimitPainter = "qxLimitPainter";
// How wide the painter's mark of the limit is drawn, centred on the limit's place on the track.
constexpr double kLimitMarkWidth = 2;

// Empty for a missing value or one that is not a number, so callers can tell "no number" from 0.
std::optional<double> numberOf(const std::optional<platform::foundation::Value>& value)
{
    if (!value || !value->isNumber())
        return std::nullopt;
    return value->doubleValue();
}

void setAdjusting(bool adjusting)
{
    VolumeEnvironment::shared().volumeSliderInteractionActive = adjusting;
}

// Cleared on a later turn, so that the change the gesture itself causes still counts as the slider's.
void clearAdjustingOnNextTurn()
{
    platform::dispatch::Queue::main()->async([] { setAdjusting(false); });
}

bool userIsDragging()
{
    auto hook = QXEventHook::registeredHook();
    return hook && hook->isDirectValueManipulation();
}

} // namespace

// What the frame driver calls each frame of a glide; it holds the slider weakly, so that a slider going away
// ends its glide.
class TNQXSliderAudioFadeDriver : public QXAnimationTarget {
public:
    // The slider owns this driver, so a strong pointer back would keep both alive for good.
    explicit TNQXSliderAudioFadeDriver(std::weak_ptr<TNQXVolumeSliderView> owner)
        : m_owner(std::move(owner))
    {
    }
    bool animateFrame(double frameTime, bool shouldStop) override
    {
        (void)frameTime;
        // True ends the animation, either because the slider is gone or because the glide is done.
        // The frame time is not used: `stepAudioFade` reads `QXAnimationDriver::now()`, the clock
        // the glide was set up with.
        auto owner = m_owner.lock();
        return !owner || owner->stepAudioFade(shouldStop);
    }

private:
    std::weak_ptr<TNQXVolumeSliderView> m_owner;
};

// Exponential approach from `from` to `to`. From 1 to 0, the value is about 0.37 after one time
// constant and 0.14 after two. It never quite arrives, which is why `stepAudioFade` needs a
// tolerance. A start still in the future counts as no time elapsed and gives `from`.
float TNQXVolumeSliderView::AudioFade::valueAt(double now) const
{
    const double elapsed = std::max(now - start, 0.0);
    const float decay = static_cast<float>(std::exp(-elapsed / timeConstant));
    return to + (from - to) * decay;
}

TNQXVolumeSliderView::TNQXVolumeSliderView(CGRect frame)
    : TNQXSlider(frame)
{
    // The knob painter's name is also the key under which `updateRangeMax` reads and snaps the
    // knob's glide.
    vlHelper().setPainterList({"qxBackPainter", "qxTrackPainter", "qxDetentPainter", kKnobPainter, "qxForePainter",
        "qxExtraPainter", kLimitPainter});
}

TNQXVolumeSliderView::~TNQXVolumeSliderView()
{
    // An event monitor stays installed until it is removed, so it must not be left behind when the
    // view goes.
    if (mouseUpMonitor)
        Event::removeMonitor(mouseUpMonitor);
    if (m_audioFade && m_audioFadeDriver)
        QXAnimationDriver::driver()->stopAnimatingObject(m_audioFadeDriver.get());
}

// The one rule for values: not a number or too low becomes the range's bottom, then the top and
// the limit cap it. A limit below the bottom counts as the bottom, so the result stays in the
// range. In 0 to 2 with limit 1.5, 1.8 gives 1.5; with limit −1, everything gives 0.
double TNQXVolumeSliderView::limitedValue(double value) const
{
    double limited = std::isnan(value) || value < rangeMin() ? rangeMin() : value;
    limited = std::min(limited, rangeMax());
    if (m_volumeLimit) {
        const double limit = rangeMin() <= *m_volumeLimit ? *m_volumeLimit : rangeMin();
        limited = std::min(limited, limit);
    }
    return limited;
}

platform::Result<void> TNQXVolumeSliderView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto base = TNQXSlider::vlSetInfo(info); !base)
        return base;
    m_followsAudioFade = info->boolForKey("qxFollowsAudioFade", false);
    return {};
}

void TNQXVolumeSliderView::vlDidAttachToModel()
{
    TNQXSlider::vlDidAttachToModel();
    QXElement& helper = vlHelper();
    const auto& info = helper.info();
    if (!info)
        return;
    // Binds each key path under the name that `updateLimit` and `updateRangeMax` look up. A key
    // missing from the info stays unbound, and those methods then see no limit and leave the range
    // alone.
    for (const auto& [infoKey, valueName] : {std::pair {"qxVolumeLimitKey", "volumeLimit"},
             std::pair {"qxVolumeRangeMaxKey", "volumeRangeMax"}}) {
        const auto* keyPath = info->objectForKey(infoKey);
        if (keyPath && keyPath->string())
            helper.loadKeyPath(*keyPath->string(), valueName);
    }
}

bool TNQXVolumeSliderView::vlUpdateCustom()
{
    // The range goes first, because the limit check below holds the knob through `limitedValue`,
    // which reads the range.
    updateRangeMax();
    if (updateLimit()) {
        vlSetNeedsDisplay();
        // The knob drops to a lowered limit.
        if (knobValue() != limitedValue(knobValue()))
            vlSetViewValue(Value(knobValue()));
    }
    return TNQXSlider::vlUpdateCustom();
}

void TNQXVolumeSliderView::updateRangeMax()
{
    QXElement& helper = vlHelper();
    if (!helper.hasBinding("volumeRangeMax"))
        return;
    const std::optional<double> top = numberOf(helper.boundValue("volumeRangeMax"));
    // Written as a negated comparison so that a top that is not a number is refused too. An
    // unchanged top stops here, so the knob is not moved again on every update.
    if (!top || !(*top > rangeMin()) || *top == rangeMax())
        return;
    // The knob leaves from where it is drawn, not from where the new range would put it.
    const std::optional<double> shownFraction = helper.glideValueForPainterKey(kKnobPainter);
    // The order matters: the drawn fraction is read before the range changes and put back after
    // it, and only then does the knob move to its new place.
    setRange(rangeMin(), *top);
    if (shownFraction)
        helper.snapGlideValue(*shownFraction, kKnobPainter);
    vlSetNeedsDisplay();
    // Takes the model's value afresh, because the old top may have cut it: 1.2 was held at 1 in a
    // range up to 1 and can show as 1.2 once the top is 2, if no limit is lower.
    vlSetViewValue(helper.boundValue("value"));
    const bool animated
        = !helper.forcingFullUpdate() && !helper.animEffectivelyDisabled() && TNAnimationStatus::gateIsOpen();
    showKnobAtValue(knobValue(), animated);
}

bool TNQXVolumeSliderView::updateLimit()
{
    QXElement& helper = vlHelper();
    std::optional<float> limit;
    if (helper.hasBinding("volumeLimit")) {
        if (auto number = numberOf(helper.boundValue("volumeLimit")))
            limit = static_cast<float>(*number);
    }
    // Both sides are floats, so the same bound number compares equal each time; true is returned
    // only for a real change, including a limit appearing or going away.
    if (limit == m_volumeLimit)
        return false;
    m_volumeLimit = limit;
    return true;
}

bool TNQXVolumeSliderView::setViewValueUnanimated(const std::optional<Value>& value)
{
    QXElement& helper = vlHelper();
    // The earlier setting is put back rather than cleared, so a caller that had already disabled
    // animation keeps it disabled.
    const bool wasDisabled = helper.animDisabled();
    helper.setAnimDisabled(true);
    const bool changed = TNQXSlider::vlSetViewValue(value);
    helper.setAnimDisabled(wasDisabled);
    return changed;
}

// Limits the value, then picks one of three ways to show it: a jump when the row now stands for
// another source, the base slider's own handling, or a glide alongside a running fade. A value
// that is not a number is passed on unchanged.
bool TNQXVolumeSliderView::vlSetViewValue(const std::optional<Value>& value)
{
    std::optional<Value> limited = value;
    if (auto number = numberOf(value))
        limited = Value(limitedValue(static_cast<float>(*number)));

    QXElement& helper = vlHelper();
    const auto& model = helper.baseModel();
    const auto* fading = dynamic_cast<const TNVolumeFadeProviding*>(model.get());
    const VolumeOwner owner {model.get(), fading ? fading->volumeIdentity() : std::nullopt};
    if (m_shownVolumeOwner != owner) {
        // Read before the owner is overwritten. The first owner ever seen is no change of source,
        // so it goes on to the normal path.
        const bool known = m_shownVolumeOwner.has_value();
        m_shownVolumeOwner = owner;
        // A row reused for another source jumps to that source's volume.
        if (known) {
            stopAudioFade();
            return setViewValueUnanimated(limited);
        }
    }

    const std::optional<TNVolumeFade> fade = fading ? fading->runningVolumeFade() : std::nullopt;
    if (!m_followsAudioFade || !fade || !TNAnimationStatus::gateIsOpen() || userIsDragging()) {
        stopAudioFade();
        return TNQXSlider::vlSetViewValue(limited);
    }
    const double now = QXAnimationDriver::now();
    // Taken before the new value is set, since `knobValue()` changes with it. In mid-glide
    // `knobValue()` is already the old target, so the drawn place has to come from the curve.
    const float shownNow = m_audioFade ? m_audioFade->valueAt(now) : static_cast<float>(knobValue());
    // When the base reports no change, a running glide keeps its course.
    if (!setViewValueUnanimated(limited))
        return false;
    const bool wasGliding = m_audioFade.has_value();
    // The target is what the slider really took, after limiting. A fade of 1 s gives a time
    // constant of about 0.64 s, so after that second about 21 % of the way is left and the glide
    // runs on a little past the fade.
    m_audioFade = AudioFade {shownNow, static_cast<float>(knobValue()), fade->start,
        fade->duration * 2 / std::numbers::pi};
    // A running glide is only given a new course; its driver is already started.
    if (!wasGliding)
        QXAnimationDriver::driver()->startAnimatingObject(audioFadeDriver());
    // Puts the knob back on the curve at once, as setting the value unanimated has moved it to the
    // target.
    stepAudioFade(false);
    return true;
}

std::shared_ptr<TNQXSliderAudioFadeDriver> TNQXVolumeSliderView::audioFadeDriver()
{
    if (!m_audioFadeDriver) {
        // `shared_from_this` needs the slider to be held by a shared pointer. The driver is made
        // once and reused, so starting and stopping name the same object.
        auto self = std::dynamic_pointer_cast<TNQXVolumeSliderView>(shared_from_this());
        platform::check(self != nullptr, "a volume slider glides only while it is shared");
        m_audioFadeDriver = std::make_shared<TNQXSliderAudioFadeDriver>(self);
    }
    return m_audioFadeDriver;
}

bool TNQXVolumeSliderView::stepAudioFade(bool finishNow)
{
    if (!m_audioFade)
        return true;
    float shown = m_audioFade->valueAt(QXAnimationDriver::now());
    bool done = finishNow;
    if (!finishNow) {
        const double span = rangeMax() - rangeMin();
        // Wide ranges use a share of the span as the tolerance, narrow ones a fixed floor.
        const double tolerance = span >= kNarrowSpan ? span * kGlideEndFraction : kGlideEndFloor;
        done = std::abs(shown - m_audioFade->to) <= tolerance;
    }
    if (done) {
        // Lands exactly on the target, without the remainder the tolerance allows.
        shown = m_audioFade->to;
        m_audioFade.reset();
    }
    showKnobAtValue(shown, false);
    return done;
}

void TNQXVolumeSliderView::stopAudioFade()
{
    // Does nothing without a glide, so the input handlers can call it freely. Otherwise the knob
    // jumps to the value the slider already holds.
    if (!m_audioFade)
        return;
    m_audioFade.reset();
    if (m_audioFadeDriver)
        QXAnimationDriver::driver()->stopAnimatingObject(m_audioFadeDriver.get());
    showKnobAtValue(knobValue(), false);
}

double TNQXVolumeSliderView::valueFromPosition(CGPoint point) const
{
    return limitedValue(TNQXSlider::valueFromPosition(point));
}

double TNQXVolumeSliderView::applyDetentsToValue(double value) const
{
    // Limited after the detents, since snapping could pull a value up past the limit: with a
    // detent at 1 and a limit of 0.9, the result is 0.9.
    return limitedValue(TNQXSlider::applyDetentsToValue(value));
}

double TNQXVolumeSliderView::clampedValue(double value) const
{
    return limitedValue(value);
}

bool TNQXVolumeSliderView::accessibilityStep(double direction)
{
    QXElement& helper = vlHelper();
    // A step past the end is held there: from 0.98 a step of 0.05 stops at 1 if that is the top.
    const double value = limitedValue(knobValue() + direction * stepSize());
    const bool wasDisabled = helper.animDisabled();
    helper.setAnimDisabled(true);
    helper.editModelValue(Value(value), true);
    helper.setAnimDisabled(wasDisabled);
    if (auto self = weak_from_this().lock())
        platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(self),
            platform::appkit::kAccessibilityValueChangedNotification);
    return true;
}

bool TNQXVolumeSliderView::accessibilityPerformIncrement()
{
    if (!vlIsEnabled() || vlHelper().locked())
        return TNQXSlider::accessibilityPerformIncrement();
    return accessibilityStep(1);
}

bool TNQXVolumeSliderView::accessibilityPerformDecrement()
{
    if (!vlIsEnabled() || vlHelper().locked())
        return TNQXSlider::accessibilityPerformDecrement();
    return accessibilityStep(-1);
}

void TNQXVolumeSliderView::viewDidMoveToWindow()
{
    TNQXSlider::viewDidMoveToWindow();
    if (!window())
        stopAudioFade();
}

void TNQXVolumeSliderView::scrollWheel(const Event& event)
{
    // Only an event this slider will use ends the glide; other scrolling over it leaves the knob
    // gliding.
    if (sliderTakesScrollEvent(event))
        stopAudioFade();
    TNQXSlider::scrollWheel(event);
}

void TNQXVolumeSliderView::mouseDown(const Event& event)
{
    stopAudioFade();
    if (vlIsEnabled() && !vlHelper().locked()) {
        setAdjusting(true);
        // An earlier monitor is removed first; overwriting its handle would leave it installed
        // with no way to remove it.
        if (mouseUpMonitor)
            Event::removeMonitor(mouseUpMonitor);
        auto self = std::dynamic_pointer_cast<TNQXVolumeSliderMouseUpMonitoring>(shared_from_this());
        mouseUpMonitor = Event::addLocalMonitorForEventsMatchingMask(
            platform::appkit::kEventMaskLeftMouseUp, volumeSliderMouseUpHandler(self));
    }
    TNQXSlider::mouseDown(event);
}

void TNQXVolumeSliderView::keyDown(const Event& event)
{
    stopAudioFade();
    // Raised before the base handles the key, so a change made there already counts as the
    // slider's, and lowered on a later turn of the main queue.
    setAdjusting(true);
    TNQXSlider::keyDown(event);
    clearAdjustingOnNextTurn();
}

void TNQXVolumeSliderView::drawTrack(CGRect area, double fraction) const
{
    TNQXSlider::drawTrack(area, fraction);
    // A limit at or above the top holds nothing back, so it gets no mark.
    if (vertical() || !m_volumeLimit || !(*m_volumeLimit < rangeMax()))
        return;
    auto limitPainter = painter(kLimitPainter);
    if (!limitPainter)
        return;
    // Limited as well, so a limit below the range is marked at its bottom. The mark is centred: x
    // = 50 covers 49 to 51.
    const double x = positionFromValue(limitedValue(*m_volumeLimit)).x;
    const CGRect track = trackRect();
    limitPainter->drawInRect(
        CGRectMake(x - kLimitMarkWidth / 2, track.origin.y, kLimitMarkWidth, track.size.height), Value(x));
}

void TNQXRegisterVolumeSlider()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        TNQXRegisterSlider();
        QXRegisterInfoClass("TNQXVolumeSliderView", [] { return std::make_shared<TNQXVolumeSliderView>(); });
    });
}
