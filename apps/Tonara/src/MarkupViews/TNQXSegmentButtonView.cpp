// TNQXSegmentButtonView: the group found in the tree, the keyboard stop and the arrow keys.
#include "TNQXSegmentButtonView.h"

#include <algorithm>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Window.h"

#include "MWVoiceOver.h"
#include "QXAccessibilityFocusRecord.h"
#include "QXInfo.h"

using platform::appkit::View;

namespace {

// Lets separate button views act as one radio group or one row of tabs without storing any group.
// The keyboard stop and the arrow keys both rest on segmentGroup(), which climbs the superviews
// and gathers the visible segments afresh at each ask, so segments added, hidden or moved need no
// bookkeeping. Selection is read from the accessibility value, and being a tab from the subrole,
// which also decides whether up and down step.
constexpr platform::appkit::EventModifierFlags kCombinationModifiers = platform::appkit::kEventModifierFlagShift
    | platform::appkit::kEventModifierFlagControl | platform::appkit::kEventModifierFlagOption
    | platform::appkit::kEventModifierFlagCommand;
// Shift is left out here: Shift with an arrow still steps, while Shift with Return fails the test
// above and goes to the base class.
constexpr platform::appkit::EventModifierFlags kStepBlockingModifiers = platform::appkit::kEventModifierFlagControl
    | platform::appkit::kEventModifierFlagOption | platform::appkit::kEventModifierFlagCommand;

bool isTrue(const std::optional<platform::foundation::Value>& value)
{
    // A missing value and one that is not a boolean both count as false, so such a segment is
    // unselected.
    return value && value->boolValue().value_or(false);
}

// The visible segments in `ancestor`'s subtree, depth first, not looking into a segment.
std::vector<std::shared_ptr<TNQXSegmentButtonView>> segmentsUnder(const View& ancestor)
{
    std::vector<std::shared_ptr<TNQXSegmentButtonView>> found;
    std::vector<std::shared_ptr<View>> stack(ancestor.subviews().begin(), ancestor.subviews().end());
    while (!stack.empty()) {
        auto view = std::move(stack.back());
        stack.pop_back();
        if (auto segment = std::dynamic_pointer_cast<TNQXSegmentButtonView>(view)) {
            // The walk does enter hidden containers, so the test has to cover hidden ancestors and
            // not just the segment's own flag.
            if (!segment->isHiddenOrHasHiddenAncestor())
                found.push_back(std::move(segment));
            continue;
        }
        stack.insert(stack.end(), view->subviews().begin(), view->subviews().end());
    }
    return found;
}

} // namespace

std::string TNQXSegmentButtonView::accessibilityRole() const
{
    return platform::appkit::kAccessibilityRadioButtonRole;
}

std::optional<std::string> TNQXSegmentButtonView::accessibilitySubrole() const
{
    const auto& info = vlInfo();
    // Without an info, without the key or with a value that is no string, the button's own answer
    // stands.
    if (const auto* subrole = info ? info->objectForKey("axSubrole") : nullptr; subrole && subrole->string())
        return std::string(*subrole->string());
    return QXBuilderActionButtonView::accessibilitySubrole();
}

std::optional<std::string> TNQXSegmentButtonView::accessibilityRoleDescription() const
{
    const auto& info = vlInfo();
    if (const auto* subrole = info ? info->objectForKey("axSubrole") : nullptr; subrole && subrole->string())
        return platform::appkit::accessibilityRoleDescription(
            platform::appkit::kAccessibilityRadioButtonRole, std::string(*subrole->string()));
    return QXBuilderActionButtonView::accessibilityRoleDescription();
}

bool TNQXSegmentButtonView::isTab() const
{
    // Asks the full subrole, so a tab subrole supplied by the base class counts as well as one
    // from the info.
    return accessibilitySubrole() == std::optional<std::string>(platform::appkit::kAccessibilityTabButtonSubrole);
}

bool TNQXSegmentButtonView::isSelected() const
{
    return isTrue(accessibilityValue());
}

std::vector<std::shared_ptr<TNQXSegmentButtonView>> TNQXSegmentButtonView::segmentGroup() const
{
    std::vector<std::shared_ptr<TNQXSegmentButtonView>> group;
    // The climb passes wrappers that hold a single segment: with three segments each in its own
    // box, the box yields 1 and the climb goes on, the row yields 3 and it stops.
    for (auto ancestor = superview(); ancestor; ancestor = ancestor->superview()) {
        group = segmentsUnder(*ancestor);
        if (group.size() > 1)
            break;
    }
    // Reached with one segment or with none, since a hidden segment does not find itself; the
    // result is never empty.
    if (group.size() <= 1) {
        auto self = std::const_pointer_cast<TNQXSegmentButtonView>(
            std::static_pointer_cast<const TNQXSegmentButtonView>(shared_from_this()));
        return {self};
    }
    std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
        // Segments may sit in different superviews, so their edges compare only after conversion
        // to the window's coordinates.
        return CGRectGetMinX(a->convertRectToView(a->bounds(), nullptr))
            < CGRectGetMinX(b->convertRectToView(b->bounds(), nullptr));
    });
    return group;
}

bool TNQXSegmentButtonView::canBecomeKeyView() const
{
    if (!QXBuilderActionButtonView::canBecomeKeyView())
        return false;
    // Answered before the group is gathered, so the tree is searched only for an unselected radio
    // segment.
    if (isTab() || isSelected())
        return true;
    const auto group = segmentGroup();
    return std::none_of(group.begin(), group.end(), [](const auto& segment) { return segment->isSelected(); });
}

void TNQXSegmentButtonView::keyDown(const platform::appkit::Event& event)
{
    const auto held = event.modifierFlags;
    if ((event.keyCode == kReturnKeyCode || event.keyCode == kKeypadEnterKeyCode) && !(held & kCombinationModifiers)) {
        performClick(shared_from_this());
        return;
    }
    int step = 0;
    switch (event.keyCode) {
    case kRightArrowKeyCode:
        step = 1;
        break;
    case kLeftArrowKeyCode:
        step = -1;
        break;
    case kDownArrowKeyCode:
        step = isTab() ? 0 : 1;
        break;
    case kUpArrowKeyCode:
        step = isTab() ? 0 : -1;
        break;
    default:
        break;
    }
    // Keys not handled above also arrive here with a step of 0 and go to the button.
    if (step == 0 || (held & kStepBlockingModifiers)) {
        QXBuilderActionButtonView::keyDown(event);
        return;
    }
    const auto group = segmentGroup();
    if (MWIsVoiceOverActive()) {
        // VoiceOver's cursor is elsewhere: moving the keyboard focus would pull it away.
        auto focused = accessibilityFocusRecord().view.lock();
        // An empty or expired record does not block the step.
        if (focused && focused.get() != static_cast<const View*>(this))
            return;
    }
    auto here = std::find_if(group.begin(), group.end(), [this](const auto& segment) { return segment.get() == this; });
    // A segment that is hidden is absent from a group formed by its visible neighbours, so it has
    // no place to step from.
    if (here == group.end())
        return;
    // Signed, so stepping back from the first segment gives -1 and not a huge index; in a group of
    // three, stepping on from index 2 gives 3, and both stop below.
    const auto index = std::distance(group.begin(), here) + step;
    auto window = this->window();
    if (index < 0 || index >= std::ssize(group) || !window)
        return;
    (void)window->makeFirstResponder(group[size_t(index)]);
}
