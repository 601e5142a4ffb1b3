// QXBuilderActionButtonView: the actions, the drag area and the keys.
#include "QXBuilderActionButtonView.h"

#include "platform/AppKit/Window.h"

#include "QXBuilderFunctions.h"
#include "QXElement.h"
#include "QXInfo.h"

namespace {

// Click counts 2, 4 and 6 answer true, 1, 3 and 5 false, so four quick clicks make two pairs and
// run a double-click action twice.
bool isSecondOfAPair(int clickCount)
{
    return clickCount >= 2 && clickCount % 2 == 0;
}

} // namespace

platform::Result<void> QXBuilderActionButtonView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base takes the info first, and its result is handed back only after both actions are
    // replaced, whatever that result was. A null info clears both, so no action of an earlier info
    // can run.
    auto taken = QXBuilderButtonView::vlSetInfo(info);
    m_builderAction = info ? QXBuilderAction::fromValue(info->objectForKey("qxBuilderAction")) : nullptr;
    m_builderDoubleClickAction = info ? QXBuilderAction::fromValue(info->objectForKey("qxBuilderDoubleClickAction")) : nullptr;
    return taken;
}

std::shared_ptr<platform::appkit::View> QXBuilderActionButtonView::hitTest(CGPoint point)
{
    // The base's answer only tells whether the point hits at all; whichever view below it found is
    // replaced by the button, which therefore gets the mouse events.
    if (!QXBuilderButtonView::hitTest(point))
        return nullptr;
    return shared_from_this();
}

bool QXBuilderActionButtonView::mouseDownCanMoveWindow() const
{
    const auto& info = vlInfo();
    return info && info->boolForKey("qxCanMoveWindow", false);
}

std::optional<std::string> QXBuilderActionButtonView::accessibilityLabel() const
{
    if (auto label = QXBuilderButtonView::accessibilityLabel())
        return label;
    // With no label from the base, the helper's value is spoken instead: a text as it is, any
    // other kind through its description.
    auto value = helper().axValue();
    if (!value)
        return std::nullopt;
    return value->string() ? *value->string() : value->description();
}

void QXBuilderActionButtonView::keyDown(const platform::appkit::Event& event)
{
    // The key is used up here even when performClick finds the button disabled, locked or without
    // an action.
    if (event.keyCode == kSpaceKeyCode) {
        performClick(shared_from_this());
        return;
    }
    QXBuilderButtonView::keyDown(event);
}

bool QXBuilderActionButtonView::performKeyEquivalent(const platform::appkit::Event& event)
{
    // Shift, Control, Option and Command: the flags a key equivalent names.
    constexpr uint64_t kEquivalentModifiers = 0x1e0000;
    const auto& info = vlInfo();
    const Value* key = info ? info->objectForKey("qxKeyEquivalent") : nullptr;
    // The order matters: the key is tested before its string is read, and a key that was found
    // implies an info, which the mask lookup below dereferences unchecked.
    if (event.type != platform::appkit::EventType::KeyDown || !key || !key->string() || key->string()->empty()
        || isHidden() || !isEnabled() || helper().locked() || !m_builderAction)
        return QXBuilderButtonView::performKeyEquivalent(event);
    const uint64_t mask = uint64_t(info->integerForKey("qxKeyEquivalentModifierMask", 0));
    // Both sides are cut to the four named modifiers, so other flags don't spoil a match: Command
    // with Caps Lock, 0x110000, becomes 0x100000 and equals a mask of 0x100000. A missing mask
    // reads as 0 and matches only when none of the four is held.
    if (event.charactersIgnoringModifiers != *key->string()
        || (event.modifierFlags & kEquivalentModifiers) != (mask & kEquivalentModifiers))
        return QXBuilderButtonView::performKeyEquivalent(event);
    performClick(shared_from_this());
    return true;
}

void QXBuilderActionButtonView::mouseDown(const platform::appkit::Event& event)
{
    if (!isEnabled() || helper().locked())
        return;
    // Held: an action may take the button out of its tree.
    auto self = shared_from_this();
    QXBuilderTakeFocusForClick(*this);
    // The drag area returns before any tracking or pressed state, since the window needs the
    // mouse-down itself to start a drag.
    if (!m_builderAction && m_builderDoubleClickAction && mouseDownCanMoveWindow()) {
        if (isSecondOfAPair(event.clickCount)) {
            m_builderDoubleClickAction->performWithView(self);
        } else if (auto window = this->window()) {
            window->mouseDown(event);
        }
        return;
    }
    // Pressed lasts just as long as the tracking and is cleared before an action runs, also when
    // the mouse is released outside and nothing runs.
    helper().setPressed(true);
    bool inside = cell().trackMouse(event, bounds(), *this, true);
    helper().setPressed(false);
    if (!inside)
        return;
    // With both actions set, the first click runs the single one and the second only the
    // double-click one. Without a double-click action, every click runs the single one.
    if (isSecondOfAPair(event.clickCount) && m_builderDoubleClickAction)
        m_builderDoubleClickAction->performWithView(self);
    else if (m_builderAction)
        performClick(self);
}

void QXBuilderActionButtonView::performClick(const std::shared_ptr<platform::appkit::Responder>& /*sender*/)
{
    // Checked again because the space bar and an accessibility press come here without passing
    // through mouseDown.
    if (!isEnabled() || helper().locked() || !m_builderAction)
        return;
    // Held: the action may let go of the button, and the button of the action.
    auto self = shared_from_this();
    auto action = m_builderAction;
    action->performWithView(self);
}
