// QXBuilderButtonView: accessibility, the pressed opacity and the focus rules.
#include "QXBuilderButtonView.h"

#include <algorithm>
#include <deque>

#include "platform/AppKit/Window.h"

#include "QXBuilderFunctions.h"
#include "QXElement.h"
#include "QXInfo.h"

using platform::appkit::View;
using Value = platform::foundation::Value;

namespace {

// The roles whose accessibility value is the on state as a number. The role tested is the final
// one, so an "axRole" in the info can bring a button in or take it out.
bool isCheckRole(const std::string& role)
{
    return role == platform::appkit::kAccessibilityCheckBoxRole || role == platform::appkit::kAccessibilityRadioButtonRole
        || role == platform::appkit::kAccessibilityDisclosureTriangleRole;
}

} // namespace

platform::Result<void> QXBuilderButtonView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    auto taken = QXButtonView::vlSetInfo(info);
    // Forgetting the applied press makes a button that is still held differ again at the next
    // vlUpdateCustom, which then works out its dimming from the new info.
    m_pressOpacityApplied = false;
    m_pressIdleOpacity = 1.0;
    cell().setAccessibilityElement(false);
    return taken;
}

bool QXBuilderButtonView::vlUpdateCustom()
{
    bool changed = QXButtonView::vlUpdateCustom();
    bool pressed = helper().pressed();
    // Opacity is touched only when the pressed state flips. Reading the alpha again during a press
    // would take the dimmed value for the idle one and dim it twice, 1.0 to 0.8 and then to 0.64.
    if (pressed == m_pressOpacityApplied)
        return changed;
    const auto& info = vlInfo();
    double opacity;
    if (pressed) {
        // With "qxOpacity" 0.5 and the default factor 0.8 the press shows 0.4, and the release
        // goes back to the remembered 0.5.
        m_pressIdleOpacity = info && info->hasKey("qxOpacity") ? info->floatForKey("qxOpacity", 1.0) : alphaValue();
        opacity = m_pressIdleOpacity * (info ? info->floatForKey("qxPressedOpacity", 0.8) : 0.8);
    } else {
        opacity = m_pressIdleOpacity;
    }
    vlSetOpacity(opacity);
    m_pressOpacityApplied = pressed;
    return true;
}

bool QXBuilderButtonView::containsAXControls()
{
    // The queue holds shared pointers, so each waiting view stays alive while others are asked. A
    // hidden view is dropped before its subviews are queued, which leaves out its whole subtree.
    std::deque<std::shared_ptr<View>> queue(subviews().begin(), subviews().end());
    while (!queue.empty()) {
        auto view = queue.front();
        queue.pop_front();
        if (QXBuilderViewIsAXHidden(*view))
            continue;
        if (QXBuilderViewIsAXControl(*view))
            return true;
        queue.insert(queue.end(), view->subviews().begin(), view->subviews().end());
    }
    return false;
}

std::optional<Value> QXBuilderButtonView::contentAXValue(const std::function<std::optional<Value>(QXElement& helper)>& ask)
{
    std::deque<std::shared_ptr<View>> queue(subviews().begin(), subviews().end());
    while (!queue.empty()) {
        auto view = queue.front();
        queue.pop_front();
        // A control answers for itself, so neither it nor its content may lend the button a text.
        if (QXBuilderViewIsAXHidden(*view) || QXBuilderViewIsAXControl(*view))
            continue;
        // A view without a helper, or whose helper has no answer, doesn't end the walk; its
        // subviews join the back of the queue, so nearer levels are asked first.
        if (auto* contentHelper = vlHelperMaybe(*view))
            if (auto answer = ask(*contentHelper))
                return answer;
        queue.insert(queue.end(), view->subviews().begin(), view->subviews().end());
    }
    return std::nullopt;
}

std::optional<std::string> QXBuilderButtonView::contentAXText(const std::function<std::optional<std::string>(QXElement& helper)>& ask) const
{
    // Texts travel wrapped as values so that one walk serves both kinds. An empty text still
    // counts as an answer and ends the walk.
    auto answer = const_cast<QXBuilderButtonView*>(this)->contentAXValue([&](QXElement& contentHelper) -> std::optional<Value> {
        if (auto text = ask(contentHelper))
            return Value(*text);
        return std::nullopt;
    });
    if (!answer || !answer->string())
        return std::nullopt;
    return *answer->string();
}

bool QXBuilderButtonView::isAccessibilityElement() const
{
    // The content is searched only when the helper lets the button be an element. One control
    // below is enough to make the button step aside.
    return helper().isAxElementWithDefault(true) && !const_cast<QXBuilderButtonView*>(this)->containsAXControls();
}

std::string QXBuilderButtonView::accessibilityRole() const
{
    const auto& info = vlInfo();
    if (!info)
        return platform::appkit::kAccessibilityButtonRole;
    // An explicit role wins over the button type, and a missing or unknown type falls through to a
    // plain button.
    if (auto role = info->stringForKey("axRole"); !role.empty())
        return role;
    auto type = info->stringForKey("qxButtonType");
    if (type == "toggle" || type == "checkbox")
        return platform::appkit::kAccessibilityCheckBoxRole;
    if (type == "radio" || type == "tab")
        return platform::appkit::kAccessibilityRadioButtonRole;
    return platform::appkit::kAccessibilityButtonRole;
}

std::optional<std::string> QXBuilderButtonView::accessibilityRoleDescription() const
{
    if (auto own = helper().axRoleDescription())
        return own;
    if (auto content = contentAXText([](QXElement& contentHelper) { return contentHelper.axRoleDescription(); }))
        return content;
    return QXButtonView::accessibilityRoleDescription();
}

std::optional<std::string> QXBuilderButtonView::accessibilityLabel() const
{
    // The title comes before the label, and an empty title counts as given, so the label is then
    // not asked for.
    auto label = helper().axTitle();
    if (!label)
        label = helper().axLabel();
    // Only a text with content returns here. An empty one is kept, because the host speaking for
    // the focused control may still answer before it.
    if (label && !label->empty())
        return label;
    auto* source = QXBuilderFocusedControlAXSource(const_cast<QXBuilderButtonView&>(*this));
    if (auto focused = source ? source->focusedControlAXLabel() : std::nullopt)
        return focused;
    // An explicit empty label ends the search.
    if (label)
        return label;
    return contentAXText([](QXElement& contentHelper) {
        auto text = contentHelper.axTitle();
        return text ? text : contentHelper.axLabel();
    });
}

std::optional<Value> QXBuilderButtonView::accessibilityValue() const
{
    const auto& info = vlInfo();
    // The helper's value is used only when the info binds one; if that yields nothing, the search
    // goes on with the state.
    if (info && info->hasKey("axValueKeyPath"))
        if (auto value = helper().axValue())
            return value;
    // On reads as 1 and every other state as 0.
    if (isCheckRole(accessibilityRole()))
        return Value(int64_t{state() == platform::appkit::kControlStateValueOn ? 1 : 0});
    auto* source = QXBuilderFocusedControlAXSource(const_cast<QXBuilderButtonView&>(*this));
    return source ? source->focusedControlAXValue() : std::nullopt;
}

std::optional<std::string> QXBuilderButtonView::accessibilityHelp() const
{
    if (auto own = helper().axHelp())
        return own;
    auto* source = QXBuilderFocusedControlAXSource(const_cast<QXBuilderButtonView&>(*this));
    if (auto focused = source ? source->focusedControlAXHelp() : std::nullopt)
        return focused;
    return contentAXText([](QXElement& contentHelper) { return contentHelper.axHelp(); });
}

std::optional<std::vector<std::string>> QXBuilderButtonView::accessibilityActionNames() const
{
    auto names = QXButtonView::accessibilityActionNames().value_or(std::vector<std::string>{});
    // Press is added only when the base doesn't list it already, so it never appears twice through
    // this method.
    if (std::find(names.begin(), names.end(), platform::appkit::kAccessibilityPressAction) == names.end())
        names.push_back(platform::appkit::kAccessibilityPressAction);
    return names;
}

bool QXBuilderButtonView::accessibilityPerformAction(const std::string& action)
{
    // Press ends in the virtual performClick, so a subclass such as QXBuilderActionButtonView runs
    // its own action for it.
    if (action == platform::appkit::kAccessibilityPressAction)
        return accessibilityPerformPress();
    return QXButtonView::accessibilityPerformAction(action);
}

bool QXBuilderButtonView::accessibilityPerformPress()
{
    performClick(nullptr);
    return true;
}

void QXBuilderButtonView::setAccessibilityFocused(bool focused)
{
    // Gaining accessibility focus moves the keyboard focus first, if the button may take it.
    // Losing it doesn't give the keyboard focus up here, and the base is told either way.
    if (focused && canBecomeKeyView())
        (void)vlSetFirstResponder(true);
    QXButtonView::setAccessibilityFocused(focused);
}

bool QXBuilderButtonView::canBecomeKeyView() const
{
    const auto& info = vlInfo();
    // An info that refuses here doesn't change acceptsFirstResponder; a click in a list row then
    // offers the focus to the row instead.
    return acceptsFirstResponder() && (!info || info->boolForKey("qxCanBecomeKeyView", true));
}

bool QXBuilderButtonView::acceptsFirstResponder() const
{
    // The inset takes 2 points off each side, so the visible part must be more than 4 points wide
    // and high: 4 by 20 shrinks to width 0 and is refused, 5 by 20 leaves 1 by 16 and passes.
    return QXButtonView::acceptsFirstResponder() && !isHidden() && !CGRectIsEmpty(CGRectInset(visibleRect(), 2, 2));
}

void QXBuilderButtonView::setEnabled(bool enabled)
{
    auto window = this->window();
    // Set before the base call, because resignFirstResponder reads it to refuse a resign that
    // arrives while the button is being disabled. It is cleared right after, so later requests to
    // move the focus reach the base again.
    m_keepsFocusWhileDisabling = !enabled && window
        && window->firstResponder().get() == static_cast<const platform::appkit::Responder*>(this);
    QXButtonView::setEnabled(enabled);
    m_keepsFocusWhileDisabling = false;
}

bool QXBuilderButtonView::resignFirstResponder()
{
    if (m_keepsFocusWhileDisabling)
        return false;
    return QXButtonView::resignFirstResponder();
}

void QXBuilderButtonView::mouseDown(const platform::appkit::Event& event)
{
    // The focus moves before the base handles the click, so the row is already focused and
    // selected by then. A disabled or locked button leaves the focus alone but still passes the
    // event on.
    if (isEnabled() && !helper().locked())
        QXBuilderTakeFocusForClick(*this);
    QXButtonView::mouseDown(event);
}
