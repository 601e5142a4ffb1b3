// QXSliderView: the range and knob, values from positions and detents, the drag, wheel and keys, and the
// answers to assistive technologies routed through the class's member table.
#include "QXSliderView.h"

#include "PXTypedEntryClaiming.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/ObjectRuntime/MemberTable.h"

#include "QXClassMembers.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXEventHook.h"
#include "QXPainter.h"
#include "QXSliderDragger.h"

using platform::appkit::Event;

namespace {

// Maps a value in a range to a knob position along the width and back, and changes it by pointer,
// wheel, keys or assistive actions. m_knobValue is the value stood for, while the glide value
// under the knob painter's key is the fraction drawn, so the two differ during an animation. Steps
// go through stepBy() and writeValue() to the model. A mouse-down hands the gesture to a dragger
// instead, kept with its hook until endDrag(), and meanwhile values coming back from the model
// leave the knob alone.
constexpr const char* kKnobPainter = "qxKnobPainter";
// How near the pointer must bring the knob to a detent, in points along the track, for it to snap there.
constexpr double kDetentSnapDistance = 4;

// The detents markup writes as numbers joined by ',' (spaces allowed), or as an array of numbers.
// Pieces that are not numbers are left out.
std::vector<double> detentsOf(const platform::foundation::Value* value)
{
    std::vector<double> detents;
    if (!value)
        return detents;
    // from_chars accepts "inf" and "nan" as numbers, so finiteness is checked here, for strings
    // and arrays alike.
    auto add = [&](double number) {
        // Markup numbers are single precision.
        if (std::isfinite(number))
            detents.push_back(static_cast<double>(static_cast<float>(number)));
    };
    if (const auto* items = value->array()) {
        for (const auto& item : *items) {
            if (auto number = item.doubleValue(); item.isNumber() && number)
                add(*number);
        }
        return detents;
    }
    const std::string* text = value->string();
    if (!text)
        return detents;
    std::string_view rest = *text;
    // Order and duplicates are kept: "0, 0.5,,x,1" gives 0, 0.5 and 1, because the empty piece and
    // "x" do not parse.
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string_view piece = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ')
            piece.remove_suffix(1);
        double number = 0;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
        // The number must use up the whole piece, so "5px" is dropped rather than read as 5.
        if (!piece.empty() && error == std::errc() && end == piece.data() + piece.size())
            add(number);
    }
    return detents;
}

// The class's member of that selector, for a slider of class `view`.
std::function<QXAccessibilityTextMember> textMember(const QXSliderView& view, const char* selector)
{
    // A view whose own class name finds no class uses QXSliderView's table. The function returned
    // may be empty, so callers test it before calling.
    auto cls = QXClass(view.className());
    if (!cls)
        cls = QXClass("QXSliderView");
    return cls ? platform::runtime::MemberTable::function<QXAccessibilityTextMember>(*cls, selector)
               : std::function<QXAccessibilityTextMember>();
}

// A hook for the drag under way, answering as its dragger does.
class DragHook : public QXEventHook {
public:
    explicit DragHook(std::shared_ptr<QXSliderDragger> dragger)
        : m_dragger(std::move(dragger))
    {
    }
    bool isDirectValueManipulation() const override { return m_dragger->isDirectValueManipulation(); }

private:
    // Shared ownership keeps the dragger alive as long as the hook, even after the view has
    // dropped its own reference, as endDrag() does before it unregisters the hook.
    const std::shared_ptr<QXSliderDragger> m_dragger;
};

} // namespace

QXSliderView::QXSliderView(CGRect frame)
    : QXDrawView(frame)
{
    vlHelper().setPainterList({"qxBackPainter", "qxTrackPainter", "qxDetentPainter", kKnobPainter,
        "qxForePainter", "qxExtraPainter"});
    setAccessibilityRole(platform::appkit::kAccessibilitySliderRole);
}

QXSliderView::~QXSliderView()
{
    // A view destroyed in mid-drag has not been through endDrag(), so its hook is still
    // registered.
    if (m_hook)
        QXEventHook::unregisterHook(*m_hook);
}

platform::Result<void> QXSliderView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // When the base fails, the slider's own settings stay as they were.
    if (auto base = QXDrawView::vlSetInfo(info); !base)
        return base;
    m_rangeMin = info->floatForKey("qxRangeMin", 0);
    m_rangeMax = info->floatForKey("qxRangeMax", 1);
    // A range given upside down would make every clamp fail; it is read the right way up.
    if (m_rangeMax < m_rangeMin)
        std::swap(m_rangeMin, m_rangeMax);
    // Worked out after the swap, so the default is not negative: a range of 0 to 10 gives 0.5.
    m_stepSize = info->floatForKey("qxStepSize", (m_rangeMax - m_rangeMin) / 20);
    m_detents = detentsOf(info->objectForKey("qxDetents"));
    m_vertical = info->boolForKey("qxVertical", false);
    // Without this entry the knob keeps its present size; negative sizes become 0.
    if (auto knob = info->childInfoForKey("qxLogicalKnobSize"))
        m_knobSize = CGSizeMake(
            std::max(0.0, knob->floatForKey("w", 20)), std::max(0.0, knob->floatForKey("h", 20)));
    // The knob value may date from an earlier range, so it is fitted to the new one.
    m_knobValue = clampedValue(m_knobValue);
    return {};
}

void QXSliderView::setRange(double minimum, double maximum)
{
    m_rangeMin = std::min(minimum, maximum);
    m_rangeMax = std::max(minimum, maximum);
    // A step named in the info survives a change of range; only the derived one is worked out
    // again, so 0 to 40 gives 2.
    const auto& info = vlHelper().info();
    if (!info || !info->hasKey("qxStepSize"))
        m_stepSize = (m_rangeMax - m_rangeMin) / 20;
    // Setting the same value again clamps it and moves the drawn knob: 5 sits at 0.5 in 0 to 10,
    // but at 0.25 in 0 to 20.
    setKnobValue(m_knobValue);
}

std::optional<QXSliderView::Value> QXSliderView::defaultViewValue() const
{
    if (m_defaultViewValue)
        return m_defaultViewValue;
    const auto& info = const_cast<QXSliderView*>(this)->vlHelper().info();
    const Value* value = info ? info->objectForKey("qxDefaultValue") : nullptr;
    if (!value)
        return std::nullopt;
    return *value;
}

void QXSliderView::setKnobValue(double value)
{
    // std::clamp would let a NaN through, so whatever is not finite becomes the minimum. This
    // clamps to the plain range and does not consult a subclass's clampedValue().
    m_knobValue = std::isfinite(value) ? std::clamp(value, m_rangeMin, m_rangeMax) : m_rangeMin;
    // A dragged knob stays under the pointer.
    vlHelper().snapGlideValue(fractionOf(m_knobValue), kKnobPainter);
    vlSetNeedsDisplay();
}

double QXSliderView::fractionOf(double value) const
{
    const double span = m_rangeMax - m_rangeMin;
    // An empty range gives 0 instead of dividing by zero. In a range of 2 to 6, the value 3 gives
    // 0.25.
    return span > 0 ? std::clamp((value - m_rangeMin) / span, 0.0, 1.0) : 0.0;
}

CGRect QXSliderView::knobRect() const
{
    const CGRect area = bounds();
    auto glide = const_cast<QXSliderView*>(this)->vlHelper().glideValueForPainterKey(kKnobPainter);
    // During a glide this is the fraction on screen, not the one the knob is heading for.
    const double fraction = glide.value_or(fractionOf(m_knobValue));
    // The room the knob's left edge has to move in. A width of 220 and a knob of 20 leave 200, so
    // a fraction of 0.25 puts the edge at 50. A view narrower than its knob leaves 0 and pins the
    // knob to the left.
    const double travel = std::max(0.0, area.size.width - m_knobSize.width);
    return CGRectMake(
        travel * fraction, (area.size.height - m_knobSize.height) / 2, m_knobSize.width, m_knobSize.height);
}

CGPoint QXSliderView::positionFromValue(double value) const
{
    const CGRect area = bounds();
    const double travel = std::max(0.0, area.size.width - m_knobSize.width);
    // Half a knob is added because this is the centre: with a travel of 200 and a knob of 20, a
    // fraction of 0.25 gives 60. The glide plays no part, so the answer is where the knob comes to
    // rest.
    return CGPointMake(m_knobSize.width / 2 + travel * fractionOf(value), area.size.height / 2);
}

void QXSliderView::showKnobAtValue(double value, bool animated)
{
    QXElement& element = vlHelper();
    if (animated && !element.animDisabled() && !element.animEffectivelyDisabled()) {
        // A glide needs somewhere to start, so a knob that has no glide value yet is first placed
        // at its current value.
        if (!element.glideValueForPainterKey(kKnobPainter))
            element.snapGlideValue(fractionOf(m_knobValue), kKnobPainter);
        element.glideValue(fractionOf(value), kKnobPainter);
    } else {
        element.snapGlideValue(fractionOf(value), kKnobPainter);
    }
    vlSetNeedsDisplay();
}

double QXSliderView::valueFromPosition(CGPoint point) const
{
    const double travel = bounds().size.width - m_knobSize.width;
    const double fraction
        = travel > 0 ? std::clamp((point.x - m_knobSize.width / 2) / travel, 0.0, 1.0) : 0.0;
    return m_rangeMin + fraction * (m_rangeMax - m_rangeMin);
}

double QXSliderView::applyDetentsToValue(double value) const
{
    const double span = m_rangeMax - m_rangeMin;
    const double travel = bounds().size.width - m_knobSize.width;
    if (m_detents.empty() || span <= 0 || travel <= 0)
        return value;
    // The snap distance in units of value. With a travel of 200 points over a range of 0 to 100 it
    // is 2, so 49 snaps to 50 but 47 does not.
    const double reach = kDetentSnapDistance / travel * span;
    std::optional<double> nearest;
    for (double detent : m_detents) {
        // The strict comparison lets the detent listed first win when two are equally near.
        if (std::abs(detent - value) <= reach
            && (!nearest || std::abs(detent - value) < std::abs(*nearest - value)))
            nearest = detent;
    }
    return nearest.value_or(value);
}

double QXSliderView::clampedValue(double value) const
{
    if (!std::isfinite(value))
        return m_rangeMin;
    // std::clamp requires the minimum not to exceed the maximum, which is why vlSetInfo() and
    // setRange() both put the ends in order.
    return std::clamp(value, m_rangeMin, m_rangeMax);
}

std::shared_ptr<QXSliderDragger> QXSliderView::makeDragger()
{
    const auto& info = vlHelper().info();
    if (auto named = info ? info->childInfoForKey("qxDragger") : nullptr) {
        if (const Value* held = named->objectForKey("nsClass")) {
            if (auto cls = held->objectAs<platform::runtime::RuntimeClass>()) {
                // An instance of some other class fails the cast and falls through to the plain
                // dragger, so mouseDown() can use the result without a null check.
                if (auto dragger = std::dynamic_pointer_cast<QXSliderDragger>(cls->makeInstance()))
                    return dragger;
            }
        }
    }
    return std::make_shared<QXSliderDragger>();
}

bool QXSliderView::vlSetViewValue(const std::optional<Value>& value)
{
    // The base gets the value even during a drag; only the knob's part is skipped.
    const bool changed = QXDrawView::vlSetViewValue(value);
    // The dragged knob follows the pointer, not the value coming back.
    if (m_dragger)
        return changed;
    const double before = m_knobValue;
    auto number = value ? value->doubleValue() : std::nullopt;
    // No value, or one that does not read as a number, puts the knob at the minimum.
    m_knobValue = clampedValue(number.value_or(m_rangeMin));
    if (m_knobValue == before && !changed)
        return false;
    QXElement& element = vlHelper();
    if (element.animDisabled() || element.animEffectivelyDisabled())
        element.snapGlideValue(fractionOf(m_knobValue), kKnobPainter);
    else {
        // The glide starts from the old value, saved in before, because m_knobValue already holds
        // the new one.
        if (!element.glideValueForPainterKey(kKnobPainter))
            element.snapGlideValue(fractionOf(before), kKnobPainter);
        element.glideValue(fractionOf(m_knobValue), kKnobPainter);
    }
    vlSetNeedsDisplay();
    return true;
}

void QXSliderView::writeValue(double value, bool commit)
{
    const double clamped = clampedValue(value);
    if (!vlHelper().editModelValue(Value(clamped), commit))
        vlSetViewValue(Value(clamped));
}

void QXSliderView::stepBy(double steps)
{
    if (vlHelper().locked())
        return;
    // Counts from the value, not from the drawn position, so quick steps add up while the knob is
    // still gliding. At 0.98 in a range of 0 to 1, a step of 0.05 is clamped to 1.
    writeValue(knobValue() + steps * m_stepSize, true);
}

void QXSliderView::mouseDown(const Event& event)
{
    if (vlHelper().locked() || !vlIsEnabled())
        return;
    // A drag that never saw its mouse-up is cancelled first, which unregisters its hook before
    // m_hook is replaced.
    if (m_dragger)
        endDrag(nullptr);
    auto dragger = makeDragger();
    // Set before dragStarted(), so a value the dragger writes there already finds a drag under way
    // when it comes back to vlSetViewValue().
    m_dragger = dragger;
    m_hook = std::make_shared<DragHook>(dragger);
    QXEventHook::registerHook(m_hook);
    dragger->dragStarted(event, *this);
    // A dragger may be finished as soon as it starts; the view then lets go of it without waiting
    // for a mouse-up.
    if (dragger->finished())
        endDrag(nullptr);
}

void QXSliderView::mouseDragged(const Event& event)
{
    // The local copy keeps the dragger alive through the call, even if moving it ends the drag and
    // clears m_dragger.
    if (auto dragger = m_dragger)
        dragger->dragMoved(event);
}

void QXSliderView::mouseUp(const Event& event)
{
    // There is no dragger when the press was refused, as on a locked or disabled slider.
    if (m_dragger)
        endDrag(&event);
}

void QXSliderView::endDrag(const Event* event)
{
    // Held: the dragger's end may write to the model, whose change reaches vlSetViewValue().
    auto dragger = m_dragger;
    // Both calls run while m_dragger is still set, so the value they write does not make the knob
    // glide when the model returns it.
    if (event)
        dragger->dragEnded(*event);
    else
        dragger->dragCancelled();
    m_dragger.reset();
    if (m_hook) {
        QXEventHook::unregisterHook(*m_hook);
        m_hook.reset();
    }
    // Told last, when the view has already let go of both dragger and hook.
    dragger->hookEnded();
}

void QXSliderView::scrollWheel(const Event& event)
{
    // The axis with the larger movement decides, and a tie goes to the vertical one.
    const double delta = std::abs(event.scrollingDeltaX) > std::abs(event.scrollingDeltaY)
        ? event.scrollingDeltaX
        : event.scrollingDeltaY;
    // A zero delta has to stop here, since the test below would take it for a step down.
    if (delta == 0 || vlHelper().locked())
        return;
    stepBy(delta > 0 ? 1 : -1);
}

void QXSliderView::keyDown(const Event& event)
{
    // A host that types into the slider itself (a parameter row's typed entry) has the first say.
    if (auto* claiming = dynamic_cast<PXTypedEntryClaiming*>(superview().get()); claiming && claiming->claimsTypedKey(event)) {
        QXDrawView::keyDown(event);
        return;
    }
    switch (event.keyCode) {
    case platform::appkit::kVK_RightArrow:
    case platform::appkit::kVK_UpArrow:
        stepBy(1);
        return;
    case platform::appkit::kVK_LeftArrow:
    case platform::appkit::kVK_DownArrow:
        stepBy(-1);
        return;
    default:
        QXDrawView::keyDown(event);
    }
}

std::string QXSliderView::accessibilityRole() const
{
    return platform::appkit::kAccessibilitySliderRole;
}

std::optional<QXSliderView::Value> QXSliderView::accessibilityValue() const
{
    // An answer from the base wins over the knob value.
    if (auto told = QXDrawView::accessibilityValue())
        return told;
    return Value(knobValue());
}

std::optional<std::string> QXSliderView::accessibilityTitle() const
{
    auto member = textMember(*this, "accessibilityTitle");
    // A member found in the table has the last word, even if it answers none; the inherited title
    // serves only when there is no such member.
    return member ? member(*this) : QXDrawView::accessibilityTitle();
}

std::optional<std::string> QXSliderView::accessibilityLabel() const
{
    auto member = textMember(*this, "accessibilityLabel");
    return member ? member(*this) : QXDrawView::accessibilityLabel();
}

std::optional<std::string> QXSliderView::accessibilityHelp() const
{
    auto member = textMember(*this, "accessibilityHelp");
    return member ? member(*this) : QXDrawView::accessibilityHelp();
}

std::optional<std::string> QXSliderView::accessibilityRoleDescription() const
{
    auto member = textMember(*this, "accessibilityRoleDescription");
    // Falls back to the slider's own answer, not to the base's as the title, label and help do.
    return member ? member(*this) : ownAccessibilityRoleDescription();
}

std::optional<std::string> QXSliderView::accessibilityValueDescription() const
{
    auto member = textMember(*this, "accessibilityValueDescription");
    return member ? member(*this) : ownAccessibilityValueDescription();
}

std::optional<std::string> QXSliderView::ownAccessibilityValueDescription() const
{
    auto value = const_cast<QXSliderView*>(this)->vlHelper().axValue();
    // An axValue that is not text gives no description.
    if (value && value->string())
        return *value->string();
    return std::nullopt;
}

std::optional<std::string> QXSliderView::ownAccessibilityRoleDescription() const
{
    return const_cast<QXSliderView*>(this)->vlHelper().axRoleDescription();
}

bool QXSliderView::accessibilityPerformIncrement()
{
    if (vlHelper().locked())
        return false;
    stepBy(1);
    // A view that no shared pointer owns still steps, but has no handle to announce it with. At
    // the end of the range the change is announced and true returned although the clamped value
    // stays put.
    if (auto self = weak_from_this().lock())
        platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(self),
            platform::appkit::kAccessibilityValueChangedNotification);
    return true;
}

bool QXSliderView::accessibilityPerformDecrement()
{
    if (vlHelper().locked())
        return false;
    stepBy(-1);
    if (auto self = weak_from_this().lock())
        platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(self),
            platform::appkit::kAccessibilityValueChangedNotification);
    return true;
}

void QXSliderView::drawContent() const
{
    const CGRect area = CGRectMake(0, 0, bounds().size.width, bounds().size.height);
    const CGRect knob = knobRect();
    // The same fraction knobRect() uses, so the track and the knob agree in the middle of a glide.
    const double fraction = const_cast<QXSliderView*>(this)
                                ->vlHelper()
                                .glideValueForPainterKey(kKnobPainter)
                                .value_or(fractionOf(m_knobValue));
    drawTrack(area, fraction);
    if (auto detent = painter("qxDetentPainter")) {
        const double travel = std::max(0.0, area.size.width - m_knobSize.width);
        for (double value : m_detents) {
            // Marks the spot where the knob's centre would rest. With a width of 220, a knob of 20
            // and a detent halfway, x is 110 and the mark covers 109 to 111.
            const double x = m_knobSize.width / 2 + travel * fractionOf(value);
            detent->drawInRect(CGRectMake(x - 1, area.size.height / 2 - 4, 2, 8), Value(value));
        }
    }
    // Drawn last, so the knob lies over the track and the detents.
    if (auto knobPainter = painter(kKnobPainter))
        knobPainter->drawInRect(knob, Value(fraction));
}

void QXSliderView::drawTrack(CGRect area, double fraction) const
{
    if (auto track = painter("qxTrackPainter"))
        track->drawInRect(area, Value(fraction));
}
