// QXMarkupAccessibilityHostView: the walk, the modes, the texts, the press, the keys and the focus.
#include "QXMarkupAccessibilityHostView.h"

#include <algorithm>
#include <mutex>

#include "MWVoiceOver.h"
#include "QXAccessibilityPeers.h"
#include "QXAccessibilityStrings.h"
#include "QXElement.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Control.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

using platform::appkit::AccessibilityObject;
using platform::appkit::Control;
using Value = platform::foundation::Value;
using View = platform::appkit::View;

namespace {

const QXInfo* infoOf(View& view)
{
    auto* element = vlHelperMaybe(view);
    return element && element->info() ? element->info().get() : nullptr;
}

// A view without an element, without info or without the key counts as not flagged.
bool infoFlag(View& view, const char* key)
{
    const auto* info = infoOf(view);
    return info && info->boolForKey(key, false);
}

// Looks at the view alone, not at its ancestors. The walks skip the whole subtree of a view out of
// sight, which covers everything below their starting view.
bool isOutOfSight(const View& view)
{
    return view.isHidden() || !(view.alphaValue() > 0);
}

// Both a link and known rectangles are needed. collectChildren() replaces such a label with its
// accessibility children; a label lacking either is treated like other views.
bool isLinkLabelWithRectangle(View& view)
{
    auto* label = dynamic_cast<QXAccessibilityLinkLabel*>(&view);
    return label && label->hasLinkURL() && label->linkRects().has_value();
}

// Keeps the first of equal texts and their order: "Volume", "50%", "Volume" gives "Volume, 50%".
// No texts give no string rather than an empty one, so callers can tell that there is nothing to
// say.
std::optional<std::string> joinedOnce(const std::vector<std::string>& texts)
{
    std::vector<std::string> kept;
    for (const auto& text : texts) {
        if (std::find(kept.begin(), kept.end(), text) == kept.end())
            kept.push_back(text);
    }
    if (kept.empty())
        return std::nullopt;
    std::string joined = kept.front();
    for (size_t index = 1; index < kept.size(); ++index)
        joined += ", " + kept[index];
    return joined;
}

// Gives null for a view that no shared pointer owns, where shared_from_this() would throw.
std::shared_ptr<View> sharedView(View& view)
{
    return view.weak_from_this().lock();
}

} // namespace

void QXMarkupAccessibilityHostView::registerMarkupClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QXRegisterInfoClass("QXMarkupAccessibilityHostView", [] { return std::make_shared<QXMarkupAccessibilityHostView>(); });
    });
}

// Collects, depth first, the nearest views that count as elements. The walk stops at each view it
// adds and goes on through plain containers, so no added view lies below another. The output holds
// views; collectChildren() turns them into what is exposed.
void QXMarkupAccessibilityHostView::visibleChildren(View& view, std::vector<std::shared_ptr<View>>& output)
{
    // A copy: asking views for their answers must not disturb the walk.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        if (isOutOfSight(*subview) || infoFlag(*subview, "axIsIgnored"))
            continue;
        if (auto* host = dynamic_cast<QXMarkupAccessibilityHostView*>(subview.get())) {
            // Its own answer would ask its row, which may be walking us.
            if (host->baseIsAccessibilityElement())
                output.push_back(subview);
            // Reached whether or not the host was added. A nested host is never walked through, so
            // one that is no element leaves its contents out of the outer host's children.
            continue;
        }
        // The first two kinds are added even when they are no elements themselves, because
        // collectChildren() puts their accessibility children in their place.
        if (isLinkLabelWithRectangle(*subview) || infoFlag(*subview, "axOwnsChildren") || subview->isAccessibilityElement()) {
            output.push_back(subview);
            continue;
        }
        // Here the control is no element but its cell is. The view is added so that callers can
        // ask it for texts and presses; collectChildren() exchanges it for the cell.
        if (auto* control = dynamic_cast<Control*>(subview.get()); control && control->cell().isAccessibilityElement()) {
            output.push_back(subview);
            continue;
        }
        visibleChildren(*subview, output);
    }
}

// Turns the walked views into the accessibility children, keeping their order. A button, a link
// label with two accessibility children and another button come out as four objects.
QXMarkupAccessibilityHostView::AccessibilityElements QXMarkupAccessibilityHostView::collectChildren(View& view)
{
    std::vector<std::shared_ptr<View>> walked;
    visibleChildren(view, walked);
    AccessibilityElements children;
    for (const auto& element : walked) {
        // These tests must match those in visibleChildren(): a kind added there for its children
        // but not expanded here would be exposed as a view that may be no element.
        if (isLinkLabelWithRectangle(*element) || infoFlag(*element, "axOwnsChildren")) {
            auto own = element->accessibilityChildren().value_or(AccessibilityElements{});
            children.insert(children.end(), own.begin(), own.end());
            continue;
        }
        auto* control = dynamic_cast<Control*>(element.get());
        // Only a control that is no element itself gives way to its cell; one that is an element
        // is exposed as the view. A cell without an accessibility object leaves the control out.
        if (control && !element->isAccessibilityElement() && control->cell().isAccessibilityElement()) {
            if (auto cell = control->cell().accessibilityObjectPointer())
                children.push_back(cell);
            continue;
        }
        children.push_back(element);
    }
    return children;
}

// Searches depth first below the view, testing a parent before its children. Unlike
// visibleChildren() it enters nested hosts and does not look at "axIsIgnored", so it can find a
// view that is not among the walked children.
std::shared_ptr<View> QXMarkupAccessibilityHostView::firstFocusableDescendant(View& view)
{
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) {
        if (isOutOfSight(*subview))
            continue;
        if (subview->canBecomeKeyView())
            return subview;
        // A control may accept the first responder and yet refuse to be a key view, for instance
        // when the system's keyboard navigation setting leaves buttons out. It is taken all the
        // same unless the markup turned it off.
        if (dynamic_cast<Control*>(subview.get()) && subview->acceptsFirstResponder()) {
            const auto* info = infoOf(*subview);
            const Value* keyView = info ? info->objectForKey("qxCanBecomeKeyView") : nullptr;
            // Only an explicit false blocks the control. A missing key, or a value with no boolean
            // meaning, leaves it focusable.
            if (!(keyView && keyView->boolValue() == false))
                return subview;
        }
        if (auto found = firstFocusableDescendant(*subview))
            return found;
    }
    return nullptr;
}

// Read from the info at every call, so a changed "axChildren" takes effect at once. A missing or
// non-string value means Contain.
QXMarkupAccessibilityHostView::Mode QXMarkupAccessibilityHostView::mode() const
{
    const auto& info = vlInfo();
    const Value* children = info ? info->objectForKey("axChildren") : nullptr;
    if (!children || !children->isString())
        return Mode::Contain;
    const std::string& text = *children->string();
    if (text == "contain")
        return Mode::Contain;
    if (text == "ignore")
        return Mode::Ignore;
    if (text == "combine")
        return Mode::Combine;
    // An unknown word exposes the children as Contain does, but takes title, value and press from
    // the first child as Ignore does. Code that tests for Contain and code that tests for Ignore
    // or Combine therefore treat this mode differently.
    return Mode::Other;
}

// Gives the word as written, so an unknown one is returned unchanged where mode() would say Other.
std::string QXMarkupAccessibilityHostView::childrenMode() const
{
    const auto& info = vlInfo();
    const Value* children = info ? info->objectForKey("axChildren") : nullptr;
    return children && children->isString() ? *children->string() : std::string("contain");
}

// The walk is done anew at each call and nothing is cached, so the answers follow changes in the
// view tree. The const_cast is there because the walk takes a non-const view.
std::vector<std::shared_ptr<View>> QXMarkupAccessibilityHostView::walkedChildren() const
{
    std::vector<std::shared_ptr<View>> walked;
    visibleChildren(const_cast<QXMarkupAccessibilityHostView&>(*this), walked);
    return walked;
}

// Walks all children to find the first, so callers keep the result in a local instead of asking
// twice.
std::shared_ptr<View> QXMarkupAccessibilityHostView::firstChild() const
{
    auto walked = walkedChildren();
    return walked.empty() ? nullptr : walked.front();
}

// The base answers: the markup view's own, then its element's accessibility keys.

bool QXMarkupAccessibilityHostView::baseIsAccessibilityElement() const
{
    // The class-qualified call bypasses virtual dispatch, so an override in this class that uses
    // the resolved answers cannot loop back here. The same holds for the base answers below that
    // call QXDrawView.
    return QXDrawView::isAccessibilityElement();
}

std::optional<std::string> QXMarkupAccessibilityHostView::baseTitle() const
{
    return QXDrawView::accessibilityTitle();
}

std::optional<std::string> QXMarkupAccessibilityHostView::baseLabel() const
{
    return QXDrawView::accessibilityLabel();
}

std::optional<std::string> QXMarkupAccessibilityHostView::baseHelp() const
{
    return QXDrawView::accessibilityHelp();
}

std::optional<Value> QXMarkupAccessibilityHostView::baseValue() const
{
    return QXDrawView::accessibilityValue();
}

std::optional<std::string> QXMarkupAccessibilityHostView::baseRoleDescription() const
{
    // Only what the view was told: the derived words would come from the resolved role.
    return const_cast<QXMarkupAccessibilityHostView&>(*this).vlHelper().axRoleDescription();
}

std::string QXMarkupAccessibilityHostView::baseRole() const
{
    return QXDrawView::accessibilityRole();
}

// Ignore and Combine answer none, because the host then speaks for its children. The other modes
// answer a list, which may be empty.
std::optional<QXMarkupAccessibilityHostView::AccessibilityElements> QXMarkupAccessibilityHostView::accessibilityChildren() const
{
    const Mode current = mode();
    if (current == Mode::Ignore || current == Mode::Combine)
        return std::nullopt;
    return collectChildren(const_cast<QXMarkupAccessibilityHostView&>(*this));
}

// Each child gives one text: its title, else its label, else its value. A child titled "Volume"
// with the value "50%" and a nameless child with the value "Live" give "Volume, Live"; the "50%"
// is left to combinedValue().
std::optional<std::string> QXMarkupAccessibilityHostView::combinedTitle() const
{
    std::vector<std::string> texts;
    for (const auto& child : walkedChildren()) {
        auto text = nonEmptyAccessibilityString(child->accessibilityTitle());
        if (!text)
            text = nonEmptyAccessibilityString(child->accessibilityLabel());
        if (!text)
            text = nonEmptyAccessibilityString(child->accessibilityValue());
        if (text)
            texts.push_back(*text);
    }
    return joinedOnce(texts);
}

// Takes values only from children that also have a name. With "Volume" at "50%" and a nameless
// "Live", the result is "50%", so that "Live" is not spoken in both title and value.
std::optional<std::string> QXMarkupAccessibilityHostView::combinedValue() const
{
    std::vector<std::string> texts;
    for (const auto& child : walkedChildren()) {
        auto value = nonEmptyAccessibilityString(child->accessibilityValue());
        if (!value)
            continue;
        auto name = nonEmptyAccessibilityString(child->accessibilityTitle());
        if (!name)
            name = nonEmptyAccessibilityString(child->accessibilityLabel());
        // A child without a name already gave its value to the combined title.
        if (!name || *value == *name)
            continue;
        texts.push_back(*value);
    }
    return joinedOnce(texts);
}

std::optional<std::string> QXMarkupAccessibilityHostView::resolvedTitle() const
{
    // Tests only that a title is there, so an empty base title also ends the search and keeps the
    // children's titles out.
    if (auto base = baseTitle())
        return base;
    switch (mode()) {
    case Mode::Combine:
        return combinedTitle();
    case Mode::Contain:
        return std::nullopt;
    case Mode::Ignore:
    case Mode::Other:
        break;
    }
    auto first = firstChild();
    return first ? first->accessibilityTitle() : std::nullopt;
}

// The first child's label serves in Combine mode too; labels are not joined as titles are.
std::optional<std::string> QXMarkupAccessibilityHostView::resolvedLabel() const
{
    if (auto base = baseLabel())
        return base;
    if (mode() == Mode::Contain)
        return std::nullopt;
    auto first = firstChild();
    auto label = first ? first->accessibilityLabel() : std::nullopt;
    // A label that repeats the host's own title is dropped, so it is not read twice: with the
    // title "Mute" a child label "Mute" gives none, while "Mute microphone" is kept. The
    // comparison uses the base title, not one taken from the children.
    auto title = baseTitle();
    if (!title)
        return label;
    if (!label || *label == *title)
        return std::nullopt;
    return label;
}

std::optional<std::string> QXMarkupAccessibilityHostView::resolvedHelp() const
{
    if (auto base = baseHelp())
        return base;
    if (mode() == Mode::Contain)
        return std::nullopt;
    auto first = firstChild();
    return first ? first->accessibilityHelp() : std::nullopt;
}

// The order is the precedence: expanded state, fixed "axValue", selected tab, the view's own
// value, then the children as the mode asks. Moving a step changes which one wins when several are
// set.
std::optional<Value> QXMarkupAccessibilityHostView::resolvedValue() const
{
    // With a key path set this branch always answers, as 1 for expanded and 0 for collapsed, so
    // "axValue" and the children are then not asked.
    if (auto expanded = expandedState())
        return Value(int64_t(*expanded ? 1 : 0));
    const auto& info = vlInfo();
    if (const Value* fixed = info ? info->objectForKey("axValue") : nullptr)
        return *fixed;
    // A group of tabs or radio buttons has the selected element itself as its value, not that
    // element's text.
    if (auto tab = selectedTab())
        return platform::appkit::AccessibilityElementValue::make(tab);
    if (auto base = baseValue())
        return base;
    switch (mode()) {
    case Mode::Combine:
        if (auto combined = combinedValue())
            return Value(*combined);
        return std::nullopt;
    case Mode::Contain:
        return std::nullopt;
    case Mode::Ignore:
    case Mode::Other:
        break;
    }
    auto first = firstChild();
    return first ? first->accessibilityValue() : std::nullopt;
}

// Must not ask for the host's resolved value: resolvedValue() comes here through selectedTab() and
// tabElements(), and the two would call each other without end.
std::optional<std::string> QXMarkupAccessibilityHostView::resolvedRole() const
{
    const auto& info = vlInfo();
    if (const Value* role = info ? info->objectForKey("axRole") : nullptr; role && role->isString())
        return *role->string();
    std::string role = baseRole();
    if (mode() != Mode::Contain) {
        auto first = firstChild();
        // Only a control lends its role. When the first child is another kind of view, such as a
        // nested host, the host keeps its own role.
        if (first && dynamic_cast<Control*>(first.get()))
            role = first->accessibilityRole();
    }
    if (role.empty())
        return std::nullopt;
    return role;
}

std::optional<std::string> QXMarkupAccessibilityHostView::resolvedRoleDescription() const
{
    const auto& info = vlInfo();
    // A role set by markup without words of its own gets the system's words for that role. This
    // comes before the children are asked, so a child's description cannot contradict the role
    // given. An "axRoleDescription" key skips this step.
    if (!(info && info->hasKey("axRoleDescription"))) {
        if (const Value* role = info ? info->objectForKey("axRole") : nullptr; role && role->isString())
            return platform::appkit::accessibilityRoleDescription(*role->string(), std::nullopt);
    }
    if (auto base = nonEmptyAccessibilityString(baseRoleDescription()))
        return base;
    if (mode() != Mode::Contain) {
        auto first = firstChild();
        if (auto words = nonEmptyAccessibilityString(first ? first->accessibilityRoleDescription() : std::nullopt))
            return words;
    }
    // The last resort derives the words from the resolved role, now with the subrole.
    auto role = resolvedRole();
    if (!role)
        return std::nullopt;
    return platform::appkit::accessibilityRoleDescription(*role, accessibilitySubrole());
}

// Has three answers: none when no key path is set, meaning the host does not expand at all, and
// otherwise true or false. Callers use the difference to decide whether to fall back to the base.
std::optional<bool> QXMarkupAccessibilityHostView::expandedState() const
{
    const auto& info = vlInfo();
    const Value* keyPath = info ? info->objectForKey("axExpandedKeyPath") : nullptr;
    if (!keyPath || !keyPath->isString())
        return std::nullopt;
    auto* element = vlHelperMaybe(const_cast<QXMarkupAccessibilityHostView&>(*this));
    const auto& model = element ? element->model() : nullptr;
    // A key path without a model counts as collapsed, not as unset. The same goes for a path whose
    // value is missing or not boolean.
    if (!model)
        return false;
    auto value = QXValueForKeyPath(*model, *keyPath->string());
    return value && value->isBoolean() && value->boolean().value_or(false);
}

bool QXMarkupAccessibilityHostView::isAccessibilityExpanded() const
{
    if (auto state = expandedState())
        return *state;
    return QXDrawView::isAccessibilityExpanded();
}

// The same children as accessibilityChildren(), but with an empty list where that answers none, so
// tabElements() can loop without a check.
QXMarkupAccessibilityHostView::AccessibilityElements QXMarkupAccessibilityHostView::candidateChildren() const
{
    const Mode current = mode();
    if (current == Mode::Ignore || current == Mode::Combine)
        return {};
    return collectChildren(const_cast<QXMarkupAccessibilityHostView&>(*this));
}

QXMarkupAccessibilityHostView::AccessibilityElements QXMarkupAccessibilityHostView::tabElements() const
{
    auto role = resolvedRole();
    // A missing role also differs from both constants, so a host without a role has no tabs.
    if (role != platform::appkit::kAccessibilityRadioGroupRole && role != platform::appkit::kAccessibilityTabGroupRole)
        return {};
    AccessibilityElements tabs;
    for (const auto& candidate : candidateChildren()) {
        if (candidate->accessibilityRole() == platform::appkit::kAccessibilityRadioButtonRole)
            tabs.push_back(candidate);
    }
    return tabs;
}

std::shared_ptr<AccessibilityObject> QXMarkupAccessibilityHostView::selectedTab() const
{
    for (const auto& tab : tabElements()) {
        auto value = tab->accessibilityValue();
        // The value must be a number that reads as true. A radio button with the value 1 is
        // selected; one with 0, a string or no value is not. The first match wins.
        if (value && value->isNumber() && value->boolValue().value_or(false))
            return tab;
    }
    return nullptr;
}

std::optional<QXMarkupAccessibilityHostView::AccessibilityElements> QXMarkupAccessibilityHostView::accessibilityTabs() const
{
    // Only a tab group lists its tabs here. A radio group falls to the base, although
    // selectedTab() serves both roles.
    if (resolvedRole() == platform::appkit::kAccessibilityTabGroupRole)
        return tabElements();
    return QXDrawView::accessibilityTabs();
}

std::optional<QXMarkupAccessibilityHostView::AccessibilityElements> QXMarkupAccessibilityHostView::accessibilitySelectedChildren() const
{
    if (auto tab = selectedTab())
        return AccessibilityElements{tab};
    return QXDrawView::accessibilitySelectedChildren();
}

std::shared_ptr<QXBuilderAction> QXMarkupAccessibilityHostView::pressAction() const
{
    const auto& info = vlInfo();
    return info ? QXBuilderAction::fromValue(info->objectForKey("axPressAction")) : nullptr;
}

// Posts for the view passed in, not for this host, because a list row may stand for the host and
// must then be the one that tells of the change.
void QXMarkupAccessibilityHostView::postValueChanged(const std::shared_ptr<View>& on) const
{
    platform::appkit::postAccessibilityNotification(
        platform::appkit::AccessibilityElement::view(on), platform::appkit::kAccessibilityValueChangedNotification);
}

// Tries the markup's action first and the first child's press second. The result says whether the
// press was handled.
bool QXMarkupAccessibilityHostView::performResolvedPress()
{
    // The strong reference keeps the host alive while the action runs. An action may remove the
    // view from its parent, and the lines after it still use this object.
    auto self = sharedView(*this);
    if (auto action = pressAction()) {
        action->performWithView(self);
        auto* row = QXEnclosingAccessibilityListRow(*this);
        postValueChanged(row ? sharedView(row->rowView()) : self);
        return true;
    }
    // Nothing is pressed in Contain mode, yet the answer is true. isAccessibilitySelectorAllowed()
    // likewise allows the press in this mode, so the two must be changed together.
    if (mode() == Mode::Contain)
        return true;
    auto first = firstChild();
    if (!first)
        return QXDrawView::accessibilityPerformPress();
    if (!first->accessibilityPerformPress())
        return false;
    // A child without a value has no change to tell of, so nothing is queued for it.
    if (first->accessibilityValue()) {
        // The child's value settles after the press: tell of it once the event is done.
        platform::dispatch::Queue::main()->async([weak = std::weak_ptr<View>(self)] {
            // The host may go before the block runs, hence the weak pointer. A dynamic_cast of
            // null gives null, so the one test below also covers a host that has gone.
            auto view = weak.lock();
            auto* host = dynamic_cast<QXMarkupAccessibilityHostView*>(view.get());
            if (!host)
                return;
            auto* row = QXEnclosingAccessibilityListRow(*host);
            // The row is looked up again here because the press may have changed the tree. It gets
            // the notification only when this host is its sole host; otherwise the host tells of
            // the change itself.
            const bool rowStandsForHost = row && row->soleHostView().get() == host;
            host->postValueChanged(rowStandsForHost ? sharedView(row->rowView()) : view);
        });
    }
    return true;
}

// A click that lands on the host's own area passes through to what lies behind, unless the host
// paints something there. Hits on its subviews are returned unchanged.
std::shared_ptr<platform::appkit::View> QXMarkupAccessibilityHostView::hitTest(CGPoint point)
{
    auto hit = QXDrawView::hitTest(point);
    return hit.get() != this || hasPainters() ? hit : nullptr;
}

void QXMarkupAccessibilityHostView::keyDown(const platform::appkit::Event& event)
{
    const bool pressKey
        = event.keyCode == kReturnKeyCode || event.keyCode == kSpaceKeyCode || event.keyCode == kKeypadEnterKeyCode;
    // Any modifier in the mask sends the key on to the base, so shortcuts such as Command-Return
    // are not taken as a press. A plain press key is used up here even when the press answers
    // false.
    if (pressKey && (event.modifierFlags & kModifierMask) == 0 && resolvedAcceptsFirstResponder()) {
        performResolvedPress();
        return;
    }
    QXDrawView::keyDown(event);
}

// The host takes the keyboard itself only while VoiceOver runs and the first focusable view below
// it is a check box. keyDown() relies on the same test, so a host that would not take focus does
// not press on Return or Space.
bool QXMarkupAccessibilityHostView::resolvedAcceptsFirstResponder() const
{
    if (mode() == Mode::Contain || !MWIsVoiceOverActive())
        return false;
    auto focusable = firstFocusableDescendant(const_cast<QXMarkupAccessibilityHostView&>(*this));
    return focusable && focusable->accessibilityRole() == platform::appkit::kAccessibilityCheckBoxRole;
}

// Outside Contain mode the host counts as focused when the view it stands for has the focus.
bool QXMarkupAccessibilityHostView::isAccessibilityFocused() const
{
    if (mode() == Mode::Contain)
        return QXDrawView::isAccessibilityFocused();
    auto focusable = firstFocusableDescendant(const_cast<QXMarkupAccessibilityHostView&>(*this));
    auto window = this->window();
    auto responder = window ? window->firstResponder() : nullptr;
    auto* responderView = dynamic_cast<View*>(responder.get());
    if (!focusable || !responderView)
        return QXDrawView::isAccessibilityFocused();
    // A first responder below the focusable view counts too, such as the field editor that AppKit
    // puts inside a text field being edited.
    return responderView == focusable.get() || responderView->isDescendantOf(*focusable);
}

void QXMarkupAccessibilityHostView::setAccessibilityFocused(bool focused)
{
    // Taking focus away, Contain mode, no focusable view and no window all go to the base.
    auto focusable = focused && mode() != Mode::Contain ? firstFocusableDescendant(*this) : nullptr;
    auto window = this->window();
    if (!focusable || !window) {
        QXDrawView::setAccessibilityFocused(focused);
        return;
    }
    // For a check box under VoiceOver the host becomes the first responder, so that its own
    // keyDown() gets the press keys. Otherwise the focus goes to the view found below.
    if (resolvedAcceptsFirstResponder())
        window->makeFirstResponder(sharedView(*this));
    else
        window->makeFirstResponder(focusable);
}

// A host that is the only one in its list row steps back, because the row stands for it; being an
// element as well would present the same content twice. In a row without a sole host, or with
// another one, it stays an element.
bool QXMarkupAccessibilityHostView::resolvedIsAccessibilityElement() const
{
    if (!baseIsAccessibilityElement())
        return false;
    auto* row = QXEnclosingAccessibilityListRow(const_cast<QXMarkupAccessibilityHostView&>(*this));
    if (!row)
        return true;
    auto sole = row->soleHostView();
    return !sole || sole.get() != this;
}

std::shared_ptr<AccessibilityObject> QXMarkupAccessibilityHostView::accessibilityHitTest(CGPoint point)
{
    const Mode current = mode();
    // The children are not exposed in these modes, so the host answers for them and no view inside
    // it is returned. A host that is no element leaves the search to the base.
    if ((current == Mode::Ignore || current == Mode::Combine) && resolvedIsAccessibilityElement())
        return accessibilityObjectPointer();
    return QXDrawView::accessibilityHitTest(point);
}

// Keeps the offered selectors in step with what the methods above can do; a change to the press,
// focus or expanded rules needs the matching change here.
bool QXMarkupAccessibilityHostView::isAccessibilitySelectorAllowed(std::string_view selector) const
{
    if (selector == "setAccessibilityFocused:") {
        if (mode() == Mode::Contain)
            return false;
        return firstFocusableDescendant(const_cast<QXMarkupAccessibilityHostView&>(*this)) != nullptr;
    }
    // Offered only with a key path set. A collapsed host still offers it, since the test is
    // whether a state exists and not whether it is true.
    if (selector == "isAccessibilityExpanded")
        return expandedState().has_value();
    if (selector == "accessibilityPerformPress") {
        // Other modes without a markup action leave the decision to the base, although
        // performResolvedPress() would pass the press to the first child.
        if (pressAction() || mode() == Mode::Contain)
            return true;
    }
    return QXDrawView::isAccessibilitySelectorAllowed(selector);
}

// Answers only in the modes where the host speaks for its children. It uses the base title because
// the resolved one could be made of the children's own texts; an empty title counts as none.
std::optional<std::string> QXMarkupAccessibilityHostView::focusedControlAXLabel() const
{
    const Mode current = mode();
    if (current != Mode::Ignore && current != Mode::Combine)
        return std::nullopt;
    return nonEmptyAccessibilityString(baseTitle());
}

std::optional<std::string> QXMarkupAccessibilityHostView::focusedControlAXHelp() const
{
    const Mode current = mode();
    if (current != Mode::Ignore && current != Mode::Combine)
        return std::nullopt;
    return nonEmptyAccessibilityString(baseHelp());
}

// A fixed "axValue" wins over the base, as in resolvedValue(), but the expanded state, the
// selected tab and the children's values are left out.
std::optional<Value> QXMarkupAccessibilityHostView::focusedControlAXValue() const
{
    const Mode current = mode();
    if (current != Mode::Ignore && current != Mode::Combine)
        return std::nullopt;
    const auto& info = vlInfo();
    if (const Value* fixed = info ? info->objectForKey("axValue") : nullptr)
        return *fixed;
    return baseValue();
}
