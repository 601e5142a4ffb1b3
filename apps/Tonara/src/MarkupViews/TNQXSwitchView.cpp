// TNQXSwitchView: the knob's glide sampled ahead and played as a sweep, the drag's settling, the keyboard opt-out and
// the checkbox accessibility.
#include "TNQXSwitchView.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/AppKit/Workspace.h"
#include "platform/CoreGraphics/GraphicsContext.h"
#include "platform/QuartzCore/MediaTime.h"

#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXPainter.h"
#include "TNAnimationDriver.h"
#include "TNAnimationStatus.h"
#include "TNContentsSweep.h"
#include "TNQXContextMenuBuilderActionButtonView.h"
#include "TNQXSegmentButtonView.h"
#include "TNQXSwitchKnobPainter.h"
#include "TNSweeps.h"

namespace {

// Key of the fore painter, the knob. Glide time, glide value and frame drawing look it up by this
// one name, and the constructor hands it to the base, so they must stay the same.
constexpr const char* kKnobKey = "qxForePainter";
// Multiplies the glide time, not the frame rate: a 0.15 s glide becomes 0.6 s, which at 60 Hz is
// 36 steps instead of 9.
constexpr double kSlowMotionFactor = 4.0;

bool shiftAloneHeld()
{
    constexpr uint64_t combination = ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kControlKeyMask
        | ModifierFlagMonitor::kOptionKeyMask | ModifierFlagMonitor::kCommandKeyMask;
    // The mask drops flags outside the four keys, and the equality then demands Shift by itself:
    // Shift with Option leaves two bits set and compares unequal.
    return (ModifierFlagMonitor::shared().modifiersPressed.get() & combination) == ModifierFlagMonitor::kShiftKeyMask;
}

// Sets a flag for the length of a call, so that what the call announces reads the switch's own value.
class Announcing {
public:
    // Holds a reference, so the flag must outlive this object; here it is a member of the view
    // whose method is running.
    explicit Announcing(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Announcing() { m_flag = false; }
    Announcing(const Announcing&) = delete;
    Announcing& operator=(const Announcing&) = delete;

private:
    bool& m_flag;
};

} // namespace

// Makes the four classes creatable by name. Later calls do nothing, so any start-up path may call
// it.
void TNQXRegisterControlViews()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXSwitchView", [] { return std::make_shared<TNQXSwitchView>(); });
        QXRegisterInfoClass("TNQXSwitchKnobPainter", [] { return std::make_shared<TNQXSwitchKnobPainter>(); });
        QXRegisterInfoClass("TNQXSegmentButtonView", [] { return std::make_shared<TNQXSegmentButtonView>(); });
        QXRegisterInfoClass("TNQXContextMenuBuilderActionButtonView",
            [] { return std::make_shared<TNQXContextMenuBuilderActionButtonView>(); });
    });
}

TNQXSwitchView::TNQXSwitchView(CGRect frame)
    : QXSwitchView(frame)
{
    setKnobPainterKey(kKnobKey);
}

TNQXSwitchView::~TNQXSwitchView() = default;

// Made on first use and not in the constructor, because shared_from_this() needs a shared_ptr that
// already owns the view. Code that only wants to stop or read a sweep tests m_thumbSweep instead,
// so that it does not create one.
TNContentsSweep& TNQXSwitchView::sweep() const
{
    if (!m_thumbSweep) {
        auto self = std::const_pointer_cast<platform::appkit::View>(shared_from_this());
        // The sweep lives in the view, so the view outlives every render it asks for.
        m_thumbSweep = std::make_unique<TNContentsSweep>(self, TNContentsSweep::Key(),
            [this](CGFloat value) { renderSwitchFrame(value); });
    }
    return *m_thumbSweep;
}

// The markup key can only take focus away: a missing helper, missing info or missing key leaves
// the answer to the base class. canBecomeKeyView() applies the same test, so a switch that opts
// out refuses both questions.
bool TNQXSwitchView::acceptsFirstResponder() const
{
    const auto* helper = vlHelperMaybe(const_cast<TNQXSwitchView&>(*this));
    if (helper && helper->info() && !helper->info()->boolForKey("qxCanBecomeKeyView", true))
        return false;
    return QXSwitchView::acceptsFirstResponder();
}

bool TNQXSwitchView::canBecomeKeyView() const
{
    const auto* helper = vlHelperMaybe(const_cast<TNQXSwitchView&>(*this));
    if (helper && helper->info() && !helper->info()->boolForKey("qxCanBecomeKeyView", true))
        return false;
    return QXSwitchView::canBecomeKeyView();
}

std::string TNQXSwitchView::accessibilityRole() const
{
    return platform::appkit::kAccessibilityCheckBoxRole;
}

std::optional<TNQXSwitchView::Value> TNQXSwitchView::accessibilityValue() const
{
    auto inherited = QXSwitchView::accessibilityValue();
    if (m_announcingValue)
        return inherited;
    // The base's value is text, so it is compared with "On"; no value, a value that is not a
    // string, or other text counts as off and gives 0.
    const bool on = inherited && inherited->string() && *inherited->string() == "On";
    return Value(int64_t{on ? 1 : 0});
}

bool TNQXSwitchView::accessibilityPerformPress()
{
    // The flag covers the whole base call, so accessibilityValue() asked from inside it returns
    // the base's text; once the call returns, the same question gives 1 or 0 again.
    Announcing announcing(m_announcingValue);
    return QXSwitchView::accessibilityPerformPress();
}

void TNQXSwitchView::keyDown(const platform::appkit::Event& event)
{
    Announcing announcing(m_announcingValue);
    QXSwitchView::keyDown(event);
}

// Reads the time from the helper's cached painters. Without a helper or a cached knob painter it
// is 0, which makes switchShouldAnimate() false, so the knob jumps.
double TNQXSwitchView::switchKnobGlideTime() const
{
    auto* helper = vlHelperMaybe(const_cast<TNQXSwitchView&>(*this));
    if (!helper)
        return 0;
    const auto& painters = helper->cachedPainters();
    auto knob = painters.find(kKnobKey);
    return knob == painters.end() ? 0 : knob->second->glideTime;
}

// The order matters: a drag overrides everything, and the sweep comes before the helper's glide
// value because animateSwitchKnob() has already set that value to the end while the sweep is still
// on its way there.
double TNQXSwitchView::switchShownKnobValue(double knob) const
{
    if (m_dragging)
        return m_dragFraction;
    if (m_thumbSweep)
        if (auto swept = m_thumbSweep->value(CACurrentMediaTime()))
            return *swept;
    auto* helper = vlHelperMaybe(const_cast<TNQXSwitchView&>(*this));
    if (auto glide = helper ? helper->glideValueForPainterKey(kKnobKey) : std::nullopt)
        return *glide;
    return knob;
}

// Any one failing condition means a jump. The helper is tested first because a later condition
// dereferences it.
bool TNQXSwitchView::switchShouldAnimate() const
{
    auto* helper = vlHelperMaybe(const_cast<TNQXSwitchView&>(*this));
    return helper && switchKnobGlideTime() > 0 && !helper->animEffectivelyDisabled()
        && !TNAnimationStatus::disabledByLaunch()
        && !platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion() && !MWIsVoiceOverActive()
        && TNViewIsOnScreenForAnimation(*this);
}

// Draws a frame for any place between 0 and 1, not just the ends: both painters get the same
// value, so track and knob agree. The back painter must come first or it would cover the knob.
void TNQXSwitchView::renderSwitchFrame(double value) const
{
    const CGRect area = CGRectMake(0, 0, bounds().size.width, bounds().size.height);
    for (const char* key : {"qxBackPainter", kKnobKey})
        if (auto drawn = painter(key))
            drawn->drawInRect(area, Value(value));
}

bool TNQXSwitchView::vlSetViewValue(const std::optional<Value>& shown)
{
    // The base's knob value is where its own glide stands; the end the knob
    // belongs at is the value's.
    const double endBefore = value() ? 1 : 0;
    // Read before the base call changes the value, so that a reversal starts where the knob is
    // seen. Switched off while gliding on at 0.4, it runs from 0.4 to 0 and does not first jump to
    // 1.
    const double shownBefore = switchShownKnobValue(knobValue());
    const bool changed = QXSwitchView::vlSetViewValue(shown);
    const double end = value() ? 1 : 0;
    auto& helper = vlHelper();
    // A forced update may not leave old frames playing. During a drag the knob is not snapped,
    // since the drag's fraction decides its place.
    if (helper.forcingFullUpdate()) {
        if (m_thumbSweep)
            m_thumbSweep->cancel();
        if (!m_dragging)
            showKnobAtOnce(end);
        return changed;
    }
    // Setting the same side again returns here, so a glide already under way to that side is not
    // restarted.
    if (m_dragging || end == endBefore)
        return changed;
    if (switchShouldAnimate())
        animateSwitchKnob(shownBefore, end);
    else
        showKnobAtOnce(end);
    return changed;
}

void TNQXSwitchView::showKnobAtOnce(double knob)
{
    // Where no glide may run, the base's own per-frame glide must not either.
    if (m_thumbSweep)
        m_thumbSweep->cancel();
    // Snapping the helper's glide value leaves it no distance to cover, and switchShownKnobValue()
    // then finds the end there once the sweep is cancelled.
    vlHelper().snapGlideValue(knob, kKnobKey);
    vlSetNeedsDisplay();
    setNeedsDisplay(true);
}

void TNQXSwitchView::dragToFraction(double fraction)
{
    // Cancelled before the drag is recorded, so sampled frames do not play on over the knob being
    // dragged.
    if (m_thumbSweep)
        m_thumbSweep->cancel();
    m_dragging = true;
    // Flag and fraction are set before the base call, so anything it triggers already sees the
    // drag: switchShownKnobValue() gives this fraction and vlSetViewValue() starts no glide.
    m_dragFraction = fraction;
    QXSwitchView::dragToFraction(fraction);
}

void TNQXSwitchView::settleDrag()
{
    if (!m_dragging) {
        QXSwitchView::settleDrag();
        return;
    }
    // Cleared before the base settles, so a value change made from there is no longer taken for a
    // drag step. m_dragFraction keeps its last value, which the glide below needs as its start.
    m_dragging = false;
    QXSwitchView::settleDrag();
    // Begun after the base call so that this sweep is the last one set. A knob let go at 0.7
    // glides from 0.7 to 1; one let go at 0.3 glides back to 0, even if the value did not change.
    if (switchShouldAnimate())
        animateSwitchKnob(m_dragFraction, std::round(m_dragFraction));
}

void TNQXSwitchView::animateSwitchKnob(double from, double to)
{
    // The helper's value goes straight to the end, so only the sweep moves the knob and the end is
    // what shows when the sweep is over.
    if (auto* helper = vlHelperMaybe(*this))
        helper->snapGlideValue(to, kKnobKey);
    const double duration = switchKnobGlideTime() * (shiftAloneHeld() ? kSlowMotionFactor : 1.0);
    double frameRate = 60;
    if (auto window = this->window())
        if (auto screen = window->screen(); screen && screen->maximumFramesPerSecond() > 60)
            frameRate = screen->maximumFramesPerSecond();
    const double step = 1 / frameRate;
    // Starts on the same clock that switchShownKnobValue() passes to the sweep, so a value read in
    // mid-glide matches the frame then due.
    TNSweepPath path{CACurrentMediaTime(), step, {}};
    if (duration > 0 && from != to) {
        // A glide of a whole number of frames (0.15 s at 60 Hz) is that many
        // steps, not one more for the rounding of a glide time markup keeps
        // in single precision, or of 1/60 in the division: the animation
        // driver's rule for when an interval has passed.
        const int count = TNAnimationDriver::framesSpanning(duration, step);
        path.samples.reserve(size_t(count) + 1);
        for (int j = 0; j < count; ++j)
            path.samples.push_back(from + (to - from) * j / count);
        // The end is added as given, not computed, so the last frame is exact. From 0 to 1 in 9
        // steps gives ten samples: 0, 1/9 and so on to 8/9, then 1.
        path.samples.push_back(to);
        // Stretches or shrinks the step slightly so that the steps together last exactly the glide
        // time.
        path.step = duration / count;
    } else {
        // With no time or no distance a single sample still replaces whatever sweep ran before.
        path.samples = {to};
    }
    sweep().begin(std::move(path));
    setNeedsDisplay(true);
}

void TNQXSwitchView::viewDidMoveToWindow()
{
    QXSwitchView::viewDidMoveToWindow();
    // Samples were spaced for the old window's screen, so they are not carried over.
    if (m_thumbSweep)
        m_thumbSweep->cancel();
}

void TNQXSwitchView::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    // The class's drawing member sends the view back here for the painting
    // itself; the sweep is ticked once per pass, on the way in.
    if (m_drawing) {
        QXSwitchView::drawRect(context, dirty);
        return;
    }
    // Set before the tick and the base call: the base's drawing comes back into this method, finds
    // the flag and goes straight to painting, without a second tick or endless recursion.
    m_drawing = true;
    if (m_thumbSweep)
        m_thumbSweep->tick();
    QXSwitchView::drawRect(context, dirty);
    m_drawing = false;
}
