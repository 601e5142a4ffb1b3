// QXVoiceOverHooks: the installers and their bodies, the focus operations, scrolling into view and spoken names.
#include "QXVoiceOverHooks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "QXAccessibilityPeers.h"
#include "QXAccessibilityStrings.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupAccessibilityActions.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXView.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/ScrollView.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Clock.h"

using platform::appkit::AccessibilityCustomActions;
using platform::appkit::AccessibilityObject;
using platform::appkit::View;

namespace {

// Wraps the view class's action members through hook slots and answers, on demand, questions about
// focus, scrolling and names. Each installer puts a small lambda in its slot; the lambda passes
// the former answer to a qx_vo_ body or joins the markup's actions to it. A scroll request,
// whether it comes from the action or from focus, is worked out by scrollIntoViewTarget and
// carried out by scrollTo, so the two paths agree on what counts as visible. The install flags are
// the only state kept here; the rest is read from the view, its element and the window at each
// call.
constexpr const char* kHookKey = "qx_vo_";
// In code points, not bytes. A longer tip from the markup counts as no tip when an action is
// named, while a view's own tip has no such limit.
constexpr size_t kElementToolTipLimit = 60;
constexpr CGFloat kScrollMargin = 8;
constexpr CGFloat kScrollSlack = 0.5;

// Set before the slots are looked at, so a slot that is missing at the first call is not tried
// again later.
bool s_actionHooksInstalled = false;
bool s_customActionsHookInstalled = false;

bool isHiddenOrUnder(const View& view)
{
    return view.isHiddenOrHasHiddenAncestor();
}

// An accented "é" held in two bytes counts as one, so the tip limit does not depend on the script.
size_t characterCount(const std::string& text)
{
    // Code points: every byte that does not continue a UTF-8 sequence.
    return size_t(std::count_if(text.begin(), text.end(), [](char byte) { return (uint8_t(byte) & 0xc0) != 0x80; }));
}

std::string trimmed(const std::string& text)
{
    // The cast to uint8_t is needed: std::isspace is undefined for negative values, which bytes of
    // non-ASCII text can be where char is signed.
    auto trims = [](char character) { return character == ',' || character == ' ' || std::isspace(uint8_t(character)); };
    size_t start = 0;
    size_t end = text.size();
    while (start < end && trims(text[start]))
        ++start;
    while (end > start && trims(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

bool startsWith(const std::string& text, std::string_view prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Empty text, or text that starts with a malformed UTF-8 sequence, comes back unchanged. U8_NEXT
// moves offset past the whole first character, so the rest is appended from a character boundary.
std::string withFirstCharacterUpper(const std::string& text)
{
    if (text.empty())
        return text;
    int32_t offset = 0;
    UChar32 first = 0;
    U8_NEXT(text.data(), offset, int32_t(text.size()), first);
    if (first < 0)
        return text;
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    U8_APPEND(buffer, length, int32_t(sizeof buffer), u_toupper(first), failed);
    if (failed)
        return text;
    return std::string(buffer, size_t(length)) + text.substr(size_t(offset));
}

std::optional<std::string> elementToolTip(View& view)
{
    auto* element = vlHelperMaybe(view);
    auto tip = element && element->info() ? element->toolTip() : std::nullopt;
    if (tip && characterCount(*tip) > kElementToolTipLimit)
        return std::nullopt;
    return tip;
}

bool isPopUpRole(const std::string& role)
{
    return role == platform::appkit::kAccessibilityPopUpButtonRole || role == platform::appkit::kAccessibilityMenuButtonRole;
}

// The view must have an enclosing scroll view, as it is not checked here; a target from
// scrollIntoViewTarget guarantees one. The clip view's size is kept and only its origin moves,
// then the scroll view is told so that its scrollers follow.
void scrollTo(View& view, CGPoint target)
{
    auto scroll = view.enclosingScrollView();
    const auto& clip = scroll->contentView();
    CGRect bounds = clip->bounds();
    bounds.origin = target;
    clip->setBounds(bounds);
    scroll->reflectScrolledClipView();
}

} // namespace

// Outside a scroll view the former answer passes through, none included. Inside one, none becomes
// a list with just the scroll action, and a list that already has the action does not get it
// twice.
std::optional<std::vector<std::string>> qx_vo_accessibilityActionNames(
    const View& view, const std::optional<std::vector<std::string>>& previous)
{
    auto names = previous;
    if (!view.enclosingScrollView())
        return names;
    std::vector<std::string> listed = names.value_or(std::vector<std::string>{});
    if (std::find(listed.begin(), listed.end(), platform::appkit::kAccessibilityScrollToVisibleAction) == listed.end())
        listed.push_back(platform::appkit::kAccessibilityScrollToVisibleAction);
    return listed;
}

bool qx_vo_accessibilityPerformAction(
    View& view, const std::string& action, const std::function<bool(View&, const std::string&)>& previous)
{
    // The action counts as handled once there is a scroll view, even if the view is already in
    // sight and nothing moves. Without a scroll view it goes on to the wrapped member like other
    // actions.
    if (action == platform::appkit::kAccessibilityScrollToVisibleAction && view.enclosingScrollView()) {
        scrollToVisibleForVoiceOver(view);
        return true;
    }
    return previous(view, action);
}

void installVoiceOverActionHooks()
{
    if (s_actionHooksInstalled)
        return;
    s_actionHooksInstalled = true;
    auto& names = View::accessibilityActionNamesHook();
    auto& perform = View::accessibilityPerformActionHook();
    // Both slots or neither: the name alone would offer an action that the perform side does not
    // carry out.
    if (!names.isMissing() && !perform.isMissing()) {
        names.install(kHookKey, [](const auto& previous, const View& view) {
            return qx_vo_accessibilityActionNames(view, previous(view));
        });
        perform.install(kHookKey, [](const auto& previous, View& view, const std::string& action) {
            return qx_vo_accessibilityPerformAction(view, action, previous);
        });
    }
}

void installCustomActionsHook()
{
    if (s_customActionsHookInstalled)
        return;
    s_customActionsHookInstalled = true;
    auto& slot = View::accessibilityCustomActionsHook();
    if (slot.isMissing())
        return;
    slot.install(kHookKey, [](const auto& previous, const View& view) -> std::optional<AccessibilityCustomActions> {
        auto result = previous(view);
        auto markup = markupCustomActions(const_cast<View&>(view));
        // Returning the former answer untouched keeps "none" distinct from an empty list for views
        // whose markup adds nothing.
        if (markup.empty())
            return result;
        AccessibilityCustomActions joined = result.value_or(AccessibilityCustomActions{});
        joined.insert(joined.end(), markup.begin(), markup.end());
        return joined;
    });
}

// The order matters: a view that is a key view already is accepted before its info is read, so a
// NO in the info only holds back controls that would pass by accepting first responder. A value
// that is not a boolean is ignored.
bool canTakeVoiceOverKeyFocus(View& view)
{
    if (view.canBecomeKeyView())
        return true;
    auto* element = vlHelperMaybe(view);
    const auto& info = element ? element->info() : nullptr;
    if (const auto* keyView = info ? info->objectForKey("qxCanBecomeKeyView") : nullptr; keyView && keyView->isBoolean()) {
        if (keyView->boolean() == false)
            return false;
    }
    return dynamic_cast<platform::appkit::Control*>(&view) && view.acceptsFirstResponder();
}

std::shared_ptr<View> voiceOverFocusTarget(const std::shared_ptr<AccessibilityObject>& element)
{
    // Tested before the plain view case because a host is a view too, but one that refuses to be a
    // key view and would be turned down below. A "contain" host that takes no focus itself gives
    // none, since its children are elements that can be focused one by one; the other modes hide
    // their children, so the focus goes to the first descendant that can take it.
    if (auto host = std::dynamic_pointer_cast<QXMarkupAccessibilityHostView>(element)) {
        if (host->resolvedAcceptsFirstResponder())
            return host;
        if (host->childrenMode() == "contain")
            return nullptr;
        return QXMarkupAccessibilityHostView::firstFocusableDescendant(*host);
    }
    std::shared_ptr<View> view;
    if (auto asView = std::dynamic_pointer_cast<View>(element)) {
        if (dynamic_cast<QXAccessibilityListRow*>(asView.get()))
            return nullptr;
        // A cell is no view, so its control stands in for it and must pass the same tests.
        view = asView;
    } else if (auto* cell = dynamic_cast<platform::appkit::Cell*>(element.get())) {
        view = cell->controlView();
    }
    if (!view || isHiddenOrUnder(*view) || !canTakeVoiceOverKeyFocus(*view))
        return nullptr;
    return view;
}

bool isProgrammaticFocusHeld(platform::appkit::Window& window, const std::shared_ptr<AccessibilityObject>& element)
{
    const auto& focus = QXProgrammaticFocus::shared();
    auto held = focus.view.lock();
    // Three things end the hold: the view is gone, the deadline has passed, or the first responder
    // has left the held view's subtree.
    if (!held || !(platform::dispatch::MonotonicClock::now() < focus.deadline))
        return false;
    auto responder = window.firstResponder();
    auto* responderView = dynamic_cast<View*>(responder.get());
    if (!responderView || !(responderView == held.get() || responderView->isDescendantOf(*held)))
        return false;
    // Landing on the held view itself is no conflict. The cast brings both pointers to the same
    // base class, so that the addresses can be compared.
    return element.get() != static_cast<AccessibilityObject*>(held.get());
}

// Example with a visible area 100 high at y 0 and a view from y 150 to 170: with the margin it
// spans 142 to 178, so the origin becomes 178 - 100 = 78 and the area shows 78 to 178.
std::optional<CGPoint> scrollIntoViewTarget(View& view, bool onlyWhenNotVisible)
{
    auto scroll = view.enclosingScrollView();
    if (!scroll || !scroll->documentView())
        return std::nullopt;
    const auto& clip = scroll->contentView();
    const CGRect shown = clip->bounds();
    const CGRect wanted = view.convertRectToView(view.bounds(), clip.get());
    // Half a point of slack, so that a view on fractional points at the edge counts as shown; a view
    // covering the whole visible area is as visible as it can be.
    if (onlyWhenNotVisible
        && (CGRectContainsRect(CGRectInset(shown, -kScrollSlack, -kScrollSlack), wanted) || CGRectContainsRect(wanted, shown)))
        return std::nullopt;
    // The margin comes in only after the visibility test, so a view shown whole but closer than 8
    // points to the edge is not moved when onlyWhenNotVisible is set.
    const CGRect margined = CGRectInset(wanted, -kScrollMargin, -kScrollMargin);
    CGPoint origin = shown.origin;
    if (margined.size.width > shown.size.width || CGRectGetMinX(shown) > CGRectGetMinX(margined))
        origin.x = CGRectGetMinX(margined);
    else if (CGRectGetMaxX(shown) < CGRectGetMaxX(margined))
        origin.x = CGRectGetMaxX(margined) - shown.size.width;
    // Too tall to show whole: its top edge, which is the low y of a flipped clip view and the high y otherwise.
    if (margined.size.height > shown.size.height)
        origin.y = clip->isFlipped() ? CGRectGetMinY(margined) : CGRectGetMaxY(margined) - shown.size.height;
    else if (CGRectGetMinY(margined) < CGRectGetMinY(shown))
        origin.y = CGRectGetMinY(margined);
    else if (CGRectGetMaxY(margined) > CGRectGetMaxY(shown))
        origin.y = CGRectGetMaxY(margined) - shown.size.height;
    // Near the ends of the document the clip view may allow less than was asked. The comparison
    // below therefore uses the constrained origin, so a request that cannot move anything gives no
    // target.
    const CGPoint constrained = clip->constrainBoundsRect(CGRectMake(origin.x, origin.y, shown.size.width, shown.size.height)).origin;
    if (std::abs(constrained.x - shown.origin.x) <= kScrollSlack && std::abs(constrained.y - shown.origin.y) <= kScrollSlack)
        return std::nullopt;
    return constrained;
}

void scrollFocusedElementIntoView(View& view, const std::shared_ptr<AccessibilityObject>& element)
{
    if (!view.window() || isHiddenOrUnder(view))
        return;
    // Looks at the element and its ancestors, as the focus may be on something inside a row. An
    // element that is not a view, such as a cell, skips this test.
    if (auto elementView = std::dynamic_pointer_cast<View>(element)) {
        for (auto candidate = elementView; candidate; candidate = candidate->superview()) {
            // The list scrolls its own rows.
            if (dynamic_cast<QXAccessibilityListRow*>(candidate.get()))
                return;
        }
    }
    auto target = scrollIntoViewTarget(view, true);
    if (!target)
        return;
    scrollTo(view, *target);
    auto window = view.window();
    if (!window)
        return;
    using namespace platform::appkit;
    // Posted after the scroll, so that whoever asks for the element's frame in response gets the
    // new place. When nothing was scrolled, neither notice is sent.
    postAccessibilityNotification(AccessibilityElement::object(element), kAccessibilityMovedNotification);
    postAccessibilityNotification(AccessibilityElement::window(window), kAccessibilityLayoutChangedNotification,
        {{kAccessibilityUIElementsKey, std::vector<std::weak_ptr<AccessibilityObject>>{element}}});
}

void scrollToVisibleForVoiceOver(View& view)
{
    if (!view.window() || isHiddenOrUnder(view))
        return;
    if (auto* row = dynamic_cast<QXAccessibilityListRow*>(&view)) {
        row->reveal();
        return;
    }
    if (auto target = scrollIntoViewTarget(view, true))
        scrollTo(view, *target);
}

std::optional<std::string> effectiveToolTip(View& view)
{
    // An own tip wins even when it is an empty string. Unlike the tip used for action names, the
    // element's tip is returned at any length.
    if (auto own = view.toolTip())
        return own;
    auto* element = vlHelperMaybe(view);
    return element && element->info() ? element->toolTip() : std::nullopt;
}

// Takes the first usable text from tool tip, title and label, strips a leading state word, then
// shapes the rest by role. A rename source skips all this and names its action itself.
std::optional<std::string> accessibilityActionName(View& view)
{
    if (auto* rename = dynamic_cast<QXAccessibilityRenameSource*>(&view))
        return rename->renameActionName();
    const auto elementTip = elementToolTip(view);
    const auto toolTip = view.toolTip() ? view.toolTip() : elementTip;
    std::string name;
    // A candidate that is blank once trimmed, such as ", ", does not stop the search; the next one
    // is tried.
    for (const auto& candidate : {toolTip, view.accessibilityTitle(), view.accessibilityLabel()}) {
        if (auto text = accessibilityString(candidate)) {
            name = trimmed(*text);
            if (!name.empty())
                break;
        }
    }
    if (name.empty())
        return std::nullopt;

    // "Muted, Volume" becomes "Volume". The comma is part of the match, so a control named just
    // "Muted" keeps its name, and at most one state word is removed.
    static constexpr std::array<std::string_view, 6> kStateWords {"Muted", "Unmuted", "Enabled", "Disabled", "Locked", "Unlocked"};
    for (std::string_view word : kStateWords) {
        const std::string prefix = std::string(word) + ", ";
        if (startsWith(name, prefix)) {
            name.erase(0, prefix.size());
            break;
        }
    }

    const std::string role = view.accessibilityRole();
    if (role == platform::appkit::kAccessibilityDisclosureTriangleRole) {
        auto value = view.accessibilityValue();
        // A missing value or one that is not a number reads as collapsed and gives "Show".
        const bool expanded = value && value->isNumber() && value->boolValue().value_or(false);
        return (expanded ? "Hide " : "Show ") + name;
    }
    static constexpr std::string_view kOpeningQuote = "\u201c";
    static constexpr std::string_view kClosingQuote = "\u201d, ";
    // “Jazz”, genre becomes "Genre: Jazz": the quoted choice moves behind what it is a choice of.
    // Without a closing quote followed by a comma and a space, the name goes on to the steps
    // below.
    if (isPopUpRole(role) && startsWith(name, kOpeningQuote)) {
        if (auto close = name.find(kClosingQuote); close != std::string::npos) {
            const std::string quoted = name.substr(kOpeningQuote.size(), close - kOpeningQuote.size());
            const std::string rest = name.substr(close + kClosingQuote.size());
            return withFirstCharacterUpper(rest) + ": " + quoted;
        }
    }
    const bool hasToolTip = view.toolTip() ? !view.toolTip()->empty() : (elementTip && !elementTip->empty());
    // A pop-up named by its title or label gets its current choice added: "Output" with the value
    // "Headphones" gives "Output: Headphones". A choice equal to the name is not said twice.
    if (!hasToolTip && isPopUpRole(role)) {
        if (auto value = accessibilityString(view.accessibilityValue())) {
            const std::string shown = trimmed(*value);
            if (!shown.empty() && shown != name)
                return name + ": " + shown;
        }
    }
    return name;
}
