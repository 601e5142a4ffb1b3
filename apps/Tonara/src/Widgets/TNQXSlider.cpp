// TNQXSlider: typed entry, keyed steps and detents, the double-click reset, the detent tick and the wheel's
// routing.
#include "TNQXSlider.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Sound.h"
#include "platform/AppKit/Window.h"

#include "AlignmentHaptic.h"
#include "MWVoiceOver.h"
#include "PXTypedEntryClaiming.h"
#include "QXBuilderFunctions.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXEventHook.h"
#include "QXFormatter.h"
#include "QXLabelView.h"
#include "TNQXSliderAccessibility.h"
#include "TNQXSliderDragger.h"
#include "TNQXSliderKeyedEntry.h"
#include "TNScrollView.h"

using platform::appkit::Event;
using platform::foundation::Value;

namespace {

// Turns keys, clicks and wheel events into edits of the slider's model value. Typed characters
// gather in one entry string, whose changes go through setTypedEntry so that the readout or the
// keyed entry follows; Return converts and commits it, while Escape, Delete, loss of focus or a
// changed value drops it. Steps and commits clamp the value, write it through the helper and post
// an accessibility notification. What the slider does not use goes to the base class, or for the
// wheel to the next responder.
constexpr uint16_t kReturnKey = 36;
constexpr uint16_t kDeleteKey = 51;
constexpr uint16_t kEscapeKey = 53;
constexpr uint16_t kEnterKey = 76;
constexpr uint16_t kForwardDeleteKey = 117;
constexpr uint16_t kLeftArrowKey = 123;
constexpr uint16_t kRightArrowKey = 124;
constexpr uint16_t kDownArrowKey = 125;
constexpr uint16_t kUpArrowKey = 126;
// How far a typed number may lie outside the clamped range before it is refused.
constexpr double kTypedTolerance = 0.00001;
// Measured in the slider's own value units, not in points or as a share of the range.
constexpr double kDetentTolerance = 0.0001;
constexpr const char* kItalicStyle = "italic";

bool has(const Event& event, platform::appkit::EventModifierFlags flag)
{
    return (event.modifierFlags & flag) != 0;
}

bool commandOrControl(const Event& event)
{
    return has(event, platform::appkit::kEventModifierFlagCommand)
        || has(event, platform::appkit::kEventModifierFlagControl);
}

// The test for '\0' is needed because strchr also finds the string's terminator, which would let a
// zero character pass as typed.
bool isTypedCharacter(const Event& event)
{
    const std::string& text = event.charactersIgnoringModifiers;
    return text.size() == 1 && text[0] != '\0'
        && std::strchr(TNQXSlider::kTypedCharacters, text[0]) != nullptr;
}

bool isArrow(uint16_t keyCode)
{
    // Relies on the four arrow codes being consecutive, 123 to 126.
    return keyCode >= kLeftArrowKey && keyCode <= kUpArrowKey;
}

// Goes by the registered class, so subclasses count too; a view whose class name is not registered
// is no list view.
bool isListView(const platform::appkit::View& view)
{
    auto cls = QXClass(view.className());
    return cls && cls->isSubclassOfClassNamed("TNQXListView");
}

// The readout is looked up beside the slider, through the superview, by the name "readout". A
// slider with no superview, or none of that kind, simply has no readout.
std::shared_ptr<QXLabelView> readoutLabel(const platform::appkit::View& slider)
{
    auto superview = std::dynamic_pointer_cast<QXView>(slider.superview());
    if (!superview)
        return nullptr;
    return std::dynamic_pointer_cast<QXLabelView>(vlSubviewWithName(*superview, "readout"));
}

} // namespace

platform::Result<void> TNQXSlider::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base goes first; if it refuses the info, the two flags keep their former values.
    if (auto base = QXSliderView::vlSetInfo(info); !base)
        return base;
    m_sliderAnimationDisabled = info->boolForKey("qxDisableSliderAnimation", false);
    m_tracksWholeBounds = info->boolForKey("tnTrackHitsWholeBounds", false);
    return {};
}

// 0 stands for "no keyed entry" throughout, which is also the answer without an info. The cast is
// there because the helper is reached only through a non-const method.
double TNQXSlider::keyedEntryScale() const
{
    const auto& info = const_cast<TNQXSlider*>(this)->vlHelper().info();
    return info ? info->floatForKey("qxKeyedEntryScale", 0) : 0;
}

double TNQXSlider::keystrokeFraction() const
{
    const auto& info = const_cast<TNQXSlider*>(this)->vlHelper().info();
    return info ? info->floatForKey("qxKeystrokeFraction", 0) : 0;
}

std::optional<std::string> TNQXSlider::valueKey() const
{
    const auto& info = const_cast<TNQXSlider*>(this)->vlHelper().info();
    const Value* key = info ? info->objectForKey("qxValueKey") : nullptr;
    // A key that is not a string counts as none.
    if (!key || !key->string())
        return std::nullopt;
    return *key->string();
}

std::shared_ptr<QXScaledFormatter> TNQXSlider::readoutFormatter() const
{
    auto label = readoutLabel(*this);
    return label ? label->formatter() : nullptr;
}

// Keyed entry's scale comes before the formatter's. With a keyed scale of 100, a typed 50 gives
// 0.5. With a formatter of scale 2 and offset 10, a typed 30 gives 30 / 2 - 10 = 5. The tests for
// 0 keep both divisions valid; with neither scale the number is taken as it is.
double TNQXSlider::sliderValueFromTyped(double typed) const
{
    if (const double scale = keyedEntryScale(); scale != 0)
        return typed / scale;
    if (auto formatter = readoutFormatter(); formatter && formatter->scale() != 0)
        return typed / formatter->scale() - formatter->offset();
    return typed;
}

std::optional<double> TNQXSlider::parseTypedNumber(const std::string& text)
{
    std::string_view digits = text;
    // The C locale's reading takes one "+" in front, which from_chars does not.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    // One sign at most: "+5" reads as 5, while "++5", "+-5" and a lone "+" are refused.
    if (digits.empty() || digits.front() == '+' || (digits.front() == '-' && text.front() == '+'))
        return std::nullopt;
    double number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole text must be used up, so "5-" is no number. The finite test is needed because
    // from_chars itself accepts "inf" and "nan".
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

void TNQXSlider::setTypedEntry(std::string entry)
{
    // The new entry is stored before the display is told, since typedEntryDidChange reads the
    // member and gets only the old text as its argument.
    std::string previous = std::exchange(m_typedEntry, std::move(entry));
    typedEntryDidChange(previous);
}

void TNQXSlider::typedEntryDidChange(const std::string& previous)
{
    if (previous == m_typedEntry)
        return;
    // An entry that is no number yet, such as "-", is treated here like an empty one: no typed
    // value is shown for it.
    const std::optional<double> typed = m_typedEntry.empty() ? std::nullopt : parseTypedNumber(m_typedEntry);
    // With a keyed scale the typed number goes to the keyed entry unconverted, under the slider's
    // value key, and the readout is left alone. Without a model or a key nothing is stored.
    if (keyedEntryScale() != 0) {
        const auto& model = vlHelper().baseModel();
        if (auto key = valueKey(); model && key)
            TNQXSliderKeyedEntry::set(typed, model, *key);
        return;
    }
    showTypedValueInReadout(typed);
}

void TNQXSlider::showTypedValueInReadout(std::optional<double> typed)
{
    auto label = readoutLabel(*this);
    if (!label)
        return;
    QXElement& helper = label->vlHelper();
    std::vector<std::string> styles = helper.styles();
    // Italic marks a readout that shows typing, and its presence is how the end of typing is
    // noticed below. The iterator must not be used after the push_back, which may invalidate it;
    // that branch returns first.
    const auto italic = std::find(styles.begin(), styles.end(), kItalicStyle);
    auto formatter = label->formatter();
    if (typed && formatter) {
        if (italic == styles.end()) {
            styles.push_back(kItalicStyle);
            helper.setStyles(styles);
        }
        // The update comes before the typed text is set, so the typed text is what is written
        // last.
        helper.updateView();
        // A plain clamp: the readout shows where the number lands in the range, whatever limits a subclass
        // adds.
        const double value = std::clamp(sliderValueFromTyped(*typed), rangeMin(), rangeMax());
        const Value text(formatter->stringForDouble(value));
        helper.setDisplayValue(text);
        label->vlSetViewValue(text);
        label->vlSetNeedsDisplay();
        return;
    }
    if (italic != styles.end()) {
        // Back from typing: the style goes and a full update is forced, so the label takes its
        // bound value again in place of the typed text.
        styles.erase(italic);
        helper.setStyles(styles);
        helper.setForceFullUpdate(true);
        helper.updateView();
    }
}

bool TNQXSlider::superviewClaims(const Event& event) const
{
    auto* claiming = dynamic_cast<PXTypedEntryClaiming*>(superview().get());
    return claiming && claiming->claimsTypedKey(event);
}

// Characters are taken only where the number can be converted or shown: with a keyed scale, or
// with a readout that has a formatter.
bool TNQXSlider::takesTypedCharacters() const
{
    return keyedEntryScale() != 0 || readoutFormatter() != nullptr;
}

std::shared_ptr<platform::appkit::View> TNQXSlider::enclosingListView() const
{
    // Starts at the superview and returns the nearest list view, or null when the chain ends
    // without one.
    for (auto view = superview(); view; view = view->superview()) {
        if (isListView(*view))
            return view;
    }
    return nullptr;
}

// Only tells whether the slider wants the key; it changes nothing. Its conditions mirror those of
// handleKeyDown, so a change to one needs a look at the other.
bool TNQXSlider::handleTypedKey(const Event& event) const
{
    if (superviewClaims(event))
        return true;
    switch (event.keyCode) {
    case kReturnKey:
    case kDeleteKey:
    case kEnterKey:
    case kForwardDeleteKey:
        if (!m_typedEntry.empty())
            return true;
        break;
    // Escape is wanted for clearing an entry or for handing focus to a list; while VoiceOver runs,
    // only for the entry.
    case kEscapeKey:
        if (!m_typedEntry.empty() || (enclosingListView() && !MWIsVoiceOverActive()))
            return true;
        break;
    default:
        break;
    }
    if (commandOrControl(event))
        return false;
    if (isArrow(event.keyCode))
        return true;
    return isTypedCharacter(event) && takesTypedCharacters();
}

// Returns true when the key was used, false to let keyDown pass it to the base. The order matters:
// an open entry gets Return, Delete and Escape before they can mean anything else.
bool TNQXSlider::handleKeyDown(const Event& event)
{
    // Return and Enter commit an entry.
    if (event.keyCode == kReturnKey || event.keyCode == kEnterKey) {
        if (m_typedEntry.empty())
            return false;
        // An entry that does not parse, such as "-", is dropped without writing a value.
        if (auto typed = parseTypedNumber(m_typedEntry))
            commitValue(sliderValueFromTyped(*typed), !m_sliderAnimationDisabled);
        setTypedEntry({});
        return true;
    }
    // Delete clears a whole entry; without one the key goes on like any other.
    if ((event.keyCode == kDeleteKey || event.keyCode == kForwardDeleteKey) && !m_typedEntry.empty()) {
        setTypedEntry({});
        return true;
    }
    // Typed characters; a character never moves the knob by itself.
    if (takesTypedCharacters() && !commandOrControl(event) && isTypedCharacter(event)) {
        std::string candidate = m_typedEntry + event.charactersIgnoringModifiers;
        // Text that is no number yet is still accepted, or a leading "-" could never be typed.
        if (auto typed = parseTypedNumber(candidate)) {
            const double value = sliderValueFromTyped(*typed);
            const double clamped = clampedValue(value);
            // Refuses only a number that further digits would carry further out. In a range of 20
            // to 200, "5" lies below it but may become "50", so it stays; "201" is 1 too high, so
            // it beeps and the entry remains "20". For negative numbers the lower end is tested
            // instead.
            if ((*typed >= 0 && value - clamped > kTypedTolerance)
                || (*typed < 0 && clamped - value > kTypedTolerance)) {
                platform::appkit::Sound::beep();
                return true;
            }
        }
        setTypedEntry(std::move(candidate));
        return true;
    }
    if (event.keyCode == kEscapeKey) {
        if (!m_typedEntry.empty()) {
            setTypedEntry({});
            return true;
        }
        // With no entry left, Escape gives focus to the list around the slider; outside a list, or
        // under VoiceOver, the base gets the key.
        auto list = enclosingListView();
        if (!list || MWIsVoiceOverActive())
            return false;
        if (auto window = this->window())
            window->makeFirstResponder(list);
        return true;
    }

    const bool command = has(event, platform::appkit::kEventModifierFlagCommand);
    const bool up = event.keyCode == kRightArrowKey || event.keyCode == kUpArrowKey
        || (command && event.charactersIgnoringModifiers == "=");
    const bool down = event.keyCode == kLeftArrowKey || event.keyCode == kDownArrowKey
        || (command && event.charactersIgnoringModifiers == "-");
    if (!up && !down)
        return false;

    const double fraction = keystrokeFraction();
    if (fraction == 0) {
        // Stepping by the step size is for the Command keys alone; the arrows go to the base.
        if (isArrow(event.keyCode) || has(event, platform::appkit::kEventModifierFlagControl))
            return false;
        return commitStep(knobValue() + (up ? stepSize() : -stepSize()));
    }
    // Option is tested first, so it wins when Shift is held as well.
    const double multiplier = has(event, platform::appkit::kEventModifierFlagOption) ? 0.01
        : has(event, platform::appkit::kEventModifierFlagShift)                      ? 2.0
                                                                                     : 1.0;
    // A step is never less than a hundredth of the range. Over 0 to 2 with a fraction of 0.05, a
    // plain step is 0.1, Shift makes it 0.2, and Option's 0.0005 is raised to 0.01, a step of
    // 0.02.
    const double step = (rangeMax() - rangeMin()) * std::max(fraction * multiplier, 0.01);
    const double knob = knobValue();
    double target = up ? std::min(knob + step, rangeMax()) : std::max(knob - step, rangeMin());
    if (!detents().empty()) {
        // A later detent replaces the best only when strictly nearer: the first of equally near ones wins.
        double nearest = detents().front();
        for (double detent : detents()) {
            if (std::abs(detent - target) < std::abs(nearest - target))
                nearest = detent;
        }
        // A detent is used only if it lies beyond the knob and no further than the target, so it
        // can shorten a step but not lengthen or reverse it. From 0.9 with a target of 1.1 and a
        // detent at 1, the knob stops at 1; the next step starts on that detent and leaves it.
        if (up && nearest > knob && nearest <= target)
            target = nearest;
        else if (!up && nearest < knob && nearest >= target)
            target = nearest;
    }
    return commitStep(target);
}

// The result is always true, so handleKeyDown can return it directly as "key used".
bool TNQXSlider::commitStep(double target)
{
    // Keyed steps never animate.
    QXElement& helper = vlHelper();
    const bool wasDisabled = helper.animDisabled();
    helper.setAnimDisabled(true);
    helper.editModelValue(Value(clampedValue(target)), true);
    // The flag belongs to the helper and outlives this call, so the former setting is put back and
    // not simply cleared.
    helper.setAnimDisabled(wasDisabled);
    postValueChanged();
    return true;
}

void TNQXSlider::commitValue(double value, bool animated)
{
    QXElement& helper = vlHelper();
    const bool wasDisabled = helper.animDisabled();
    // Asking for animation does not override a helper that already has it disabled.
    helper.setAnimDisabled(wasDisabled || !animated);
    helper.editModelValue(Value(clampedValue(value)), true);
    helper.setAnimDisabled(wasDisabled);
    postValueChanged();
}

void TNQXSlider::postValueChanged()
{
    // A view no shared pointer owns can't be handed out as an element, so nothing is posted for
    // it.
    if (auto self = weak_from_this().lock())
        platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(self),
            platform::appkit::kAccessibilityValueChangedNotification);
}

// Momentum is never taken, so a flick that began elsewhere can't move the knob as it coasts over
// it. Of events with a phase, only those that open a gesture are. A wheel without phases must
// follow a pause in scrolling.
bool TNQXSlider::sliderTakesScrollEvent(const Event& event)
{
    if (event.momentumPhase != platform::appkit::kEventPhaseNone)
        return false;
    if (event.phase != platform::appkit::kEventPhaseNone)
        return (event.phase & (platform::appkit::kEventPhaseBegan | platform::appkit::kEventPhaseMayBegin))
            != 0;
    // The deadline is computed as the scroll views' clock would reach it, so an event exactly at it is still
    // quiet time.
    return event.timestamp > lastScrollWheelTime() + kScrollQuietTime;
}

bool TNQXSlider::valueLiesOnDetent(double value, const std::vector<double>& detents)
{
    // The comparison is strict: with a detent at 1, 0.99995 lies on it and 0.9998 does not. An
    // empty list gives false.
    return std::any_of(detents.begin(), detents.end(),
        [&](double detent) { return std::abs(detent - value) < kDetentTolerance; });
}

bool TNQXSlider::acceptsFirstResponder() const
{
    return vlIsEnabled() && QXSliderView::acceptsFirstResponder();
}

bool TNQXSlider::canBecomeKeyView() const
{
    return vlIsEnabled() && QXSliderView::canBecomeKeyView();
}

bool TNQXSlider::becomeFirstResponder()
{
    if (!QXSliderView::becomeFirstResponder())
        return false;
    vlUpdate();
    return true;
}

bool TNQXSlider::resignFirstResponder()
{
    if (!QXSliderView::resignFirstResponder())
        return false;
    // Typing not yet committed is lost with the focus, but only once the base has agreed to give
    // it up.
    setTypedEntry({});
    vlUpdate();
    return true;
}

bool TNQXSlider::handleFocusForEvent(const Event* event)
{
    // Focus that comes without an event is accepted here, and the base is never called with null.
    return !event || QXSliderView::handleFocusForEvent(event);
}

std::shared_ptr<platform::appkit::View> TNQXSlider::hitTest(CGPoint point)
{
    if (auto hit = QXSliderView::hitTest(point))
        return hit;
    // Hidden views must be ruled out again, because the base's null may mean "hidden" as well as
    // "missed the track".
    if (!m_tracksWholeBounds || isHiddenOrHasHiddenAncestor())
        return nullptr;
    // The point comes in the superview's coordinates and has to be converted before it is compared
    // with the bounds.
    const CGPoint local = convertPointFromView(point, superview().get());
    if (CGRectContainsPoint(bounds(), local))
        return shared_from_this();
    return nullptr;
}

void TNQXSlider::setKnobValue(double value)
{
    const double previous = knobValue();
    QXSliderView::setKnobValue(value);
    // The value is read back after the base has set it, so what counts is where the knob ended up,
    // not what was asked for.
    if (knobValue() == previous || detents().empty())
        return;
    auto hook = QXEventHook::registeredHook();
    // Ticks are for values the user is moving by hand; changes from the model or from keys outside
    // such handling stay silent.
    if (!hook || !hook->isDirectValueManipulation())
        return;
    // Leaving a detent is silent; only arriving at one ticks.
    if (!valueLiesOnDetent(previous, detents()) && valueLiesOnDetent(knobValue(), detents()))
        performAlignmentHaptic();
}

bool TNQXSlider::vlSetViewValue(const std::optional<Value>& value)
{
    bool changed = false;
    // The setting holds only while the base takes the value, then the helper gets its former one
    // back.
    if (m_sliderAnimationDisabled) {
        QXElement& helper = vlHelper();
        const bool wasDisabled = helper.animDisabled();
        helper.setAnimDisabled(true);
        changed = QXSliderView::vlSetViewValue(value);
        helper.setAnimDisabled(wasDisabled);
    } else {
        changed = QXSliderView::vlSetViewValue(value);
    }
    // A value arriving from the model cancels typing.
    if (changed && !m_typedEntry.empty())
        setTypedEntry({});
    return changed;
}

std::shared_ptr<QXSliderDragger> TNQXSlider::makeDragger()
{
    auto dragger = QXSliderView::makeDragger();
    // Exactly the base class: any other, such as a live dragger named in markup, stays.
    const QXSliderDragger* made = dragger.get();
    // The null test must come first, since typeid on a dereferenced null pointer throws.
    if (made && typeid(*made) == typeid(QXSliderDragger))
        return std::make_shared<TNQXSliderDragger>();
    return dragger;
}

void TNQXSlider::mouseDown(const Event& event)
{
    QXElement& helper = vlHelper();
    if (!vlIsEnabled())
        return;
    // A locked slider takes no focus from a click, yet the event still reaches the base below.
    if (!helper.locked())
        QXBuilderTakeFocusForClick(*this);
    // Only a double click on the knob itself resets; one elsewhere on the track is an ordinary
    // press. A null view in the conversion means window coordinates.
    if (doubleClickResetsToDefault() && !helper.locked() && event.clickCount == 2
        && CGRectContainsPoint(knobRect(), convertPointFromView(event.locationInWindow, nullptr))) {
        auto fallback = defaultViewValue();
        // A default that is missing or not a number resets to 1.
        const double value = fallback && fallback->isNumber() ? fallback->doubleValue().value_or(1.0) : 1.0;
        helper.editModelValue(Value(value), true);
        // Returning here keeps the base from treating the second click as the start of a drag.
        return;
    }
    QXSliderView::mouseDown(event);
}

void TNQXSlider::scrollWheel(const Event& event)
{
    if (!vlIsEnabled())
        return;
    if (sliderTakesScrollEvent(event)) {
        QXSliderView::scrollWheel(event);
        return;
    }
    // Events not taken go up the responder chain, so a scroll view around the slider can go on
    // scrolling under the pointer.
    if (auto next = nextResponder())
        next->scrollWheel(event);
}

void TNQXSlider::keyDown(const Event& event)
{
    if (!vlIsEnabled() || vlHelper().locked())
        return;
    // A key the superview claims skips handleKeyDown, so it can't end up in the typed entry, and
    // goes on through the base.
    if (superviewClaims(event)) {
        QXSliderView::keyDown(event);
        return;
    }
    if (!handleKeyDown(event))
        QXSliderView::keyDown(event);
}

void TNQXRegisterSlider()
{
    static std::once_flag registered;
    // Repeated calls do nothing, so the slider, its draggers and its accessibility are registered
    // once and together.
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXSlider", [] { return std::make_shared<TNQXSlider>(); });
        TNQXRegisterSliderDraggers();
        TNQXRegisterSliderAccessibility();
    });
}
