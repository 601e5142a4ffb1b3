/*
 * Runs a text field that sits inside an open menu and shares the keyboard with the menu's items.
 * Entering a window registers a handler with the tracking session at once; a turn of the main
 * queue later the field takes the focus, records the window's frame and starts watching it. Arrow
 * keys arrive either through that handler or as commands of the field editor, and both ways end in
 * moveHighlight. The recorded frame is the fixed reference for every later correction of the
 * window. Leaving the window undoes the registration and the watching.
 */
#include "TNQXEffectMenuSearchField.h"

#include <algorithm>
#include <cctype>

#include "NSMenuTrackingSessionInterceptor.h"
#include "QXDrawView.h"
#include "QXElement.h"
#include "QXObjectFromInfo.h"
#include "TNMenuDelegate.h"
#include "TimerMenu.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/FieldEditor.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::Menu;
using platform::appkit::MenuItemObject;

namespace {

constexpr uint16_t kDownArrow = 125;
constexpr uint16_t kUpArrow = 126;
constexpr uint16_t kEscape = 53;

bool isSelectable(const MenuItemObject& item)
{
    return item.isEnabled() && !item.isSeparatorItem() && (!item.action().empty() || item.hasSubmenu());
}

bool hasAlphanumeric(const std::string& characters)
{
    // The cast matters: isalnum is undefined for a negative char, which a byte of a non-ASCII
    // letter can be.
    return std::any_of(characters.begin(), characters.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

} // namespace

void highlightMenuItem(const std::shared_ptr<MenuItemObject>& item, Menu& menu)
{
    // An item whose view is not in a window yet cannot take the focus, so it falls through and is
    // highlighted like a plain item.
    if (item && item->view()) {
        if (std::shared_ptr<platform::appkit::Window> window = item->view()->window()) {
            window->makeFirstResponder(item->view());
            return;
        }
    }
    if (!item) {
        menu.highlightItem(nullptr);
        return;
    }
    const std::vector<std::shared_ptr<MenuItemObject>> items = menu.items();
    // Through the first item, so that the menu forgets a highlight it drew itself before taking the new one.
    menu.highlightItem(items.empty() ? nullptr : items.front());
    if (std::find(items.begin(), items.end(), item) != items.end())
        menu.highlightItem(item);
}

void TNQXEffectMenuSearchField::registerClass()
{
    // The static's initialiser runs once, so repeated calls register the class a single time.
    static const bool registered = [] {
        QXRegisterInfoClass("TNQXEffectMenuSearchField", [] { return std::make_shared<TNQXEffectMenuSearchField>(); });
        return true;
    }();
    (void)registered;
}

TNQXEffectMenuSearchField::~TNQXEffectMenuSearchField()
{
    if (m_menuToken)
        NSMenuTrackingSessionInterceptor::shared().removeHandler(*m_menuToken);
}

void TNQXEffectMenuSearchField::drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const
{
    QXDrawViewPainters(*this, context, [&] { TNQXTextField::drawRect(context, dirty); });
}

bool TNQXEffectMenuSearchField::vlSetViewValue(const std::optional<Value>& value)
{
    if (isEditing())
        return false;
    return TNQXTextField::vlSetViewValue(value);
}

void TNQXEffectMenuSearchField::detachFromMenuTracking()
{
    m_windowMonitor.clear();
    if (m_menuToken) {
        NSMenuTrackingSessionInterceptor::shared().removeHandler(*m_menuToken);
        m_menuToken.reset();
    }
}

void TNQXEffectMenuSearchField::viewDidMoveToWindow()
{
    TNQXTextField::viewDidMoveToWindow();
    // Comes before the null check because this also runs when the field leaves its window. When it
    // moves to another one, the old handler and observers must go before new ones are added.
    detachFromMenuTracking();
    std::shared_ptr<platform::appkit::Window> host = window();
    if (!host)
        return;
    std::weak_ptr<TNQXEffectMenuSearchField> weak = std::static_pointer_cast<TNQXEffectMenuSearchField>(shared_from_this());
    // By the time this runs the field may be gone or in another window, so both are held weakly
    // and compared again. attachToWindow relies on that check and uses its window without testing
    // it.
    platform::dispatch::Queue::main()->async([weak, weakWindow = std::weak_ptr<platform::appkit::Window>(host)] {
        auto field = weak.lock();
        auto window = weakWindow.lock();
        if (field && window && field->window() == window)
            field->attachToWindow();
    });
    m_menuToken = NSMenuTrackingSessionInterceptor::shared().addHandler([weak](const Event& event) {
        auto field = weak.lock();
        return field && field->interceptMenuEvent(event);
    });
}

void TNQXEffectMenuSearchField::attachToWindow()
{
    std::shared_ptr<platform::appkit::Window> host = window();
    host->makeFirstResponder(shared_from_this());
    // Must be recorded before the observers are added, since keepWindowTop measures against it.
    m_frameOnScreen = host->frame();
    std::weak_ptr<TNQXEffectMenuSearchField> weak = std::static_pointer_cast<TNQXEffectMenuSearchField>(shared_from_this());
    std::weak_ptr<platform::appkit::Window> weakWindow = host;
    auto frameChanged = [weak, weakWindow](const platform::observation::Notification&) {
        auto field = weak.lock();
        auto window = weakWindow.lock();
        if (field && window)
            field->keepWindowTop(window->frame());
    };
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    // Heard as the frame changes, so the window never shows a frame that moved its top.
    for (const char* name : {platform::appkit::kWindowDidMoveNotification, platform::appkit::kWindowDidResizeNotification})
        m_windowMonitor.push_back(center.addObserver(name, host.get(), nullptr, frameChanged));
    // Stops the frame corrections once the window is about to go. The tracking handler stays until
    // the field leaves the window or is destroyed.
    m_windowMonitor.push_back(center.addObserver(windowWillOrderOffScreenNotification(), host.get(),
        platform::dispatch::Queue::main(), [weak](const platform::observation::Notification&) {
            if (auto field = weak.lock())
                field->m_windowMonitor.clear();
        }));
    keepWindowTop(host->frame());
}

// The origin is the bottom-left corner, so a window that only changes height moves its top.
// Recorded at y 300 and height 400, the top is 700; a new frame at y 300 and height 250 would put
// it at 550, so y becomes 700 - 250 = 450. A corrected frame is never made taller than the
// recorded one.
void TNQXEffectMenuSearchField::keepWindowTop(CGRect frame)
{
    std::shared_ptr<platform::appkit::Window> host = window();
    const double top = m_frameOnScreen.origin.y + m_frameOnScreen.size.height;
    // Setting the frame brings this method back through the observers; a frame with the recorded x
    // and top ends that here.
    if (!host || (frame.origin.x == m_frameOnScreen.origin.x && frame.origin.y + frame.size.height == top))
        return;
    const double height = std::min(frame.size.height, m_frameOnScreen.size.height);
    host->setFrame(CGRectMake(frame.origin.x, top - height, frame.size.width, height), false);
}

// While text is edited the first responder is the field editor and not the field, so editing is
// asked about first.
bool TNQXEffectMenuSearchField::hasFocus() const
{
    if (isEditing())
        return true;
    std::shared_ptr<platform::appkit::Window> host = window();
    return host && host->firstResponder().get() == static_cast<const platform::appkit::Responder*>(this);
}

bool TNQXEffectMenuSearchField::interceptMenuEvent(const Event& event)
{
    if (event.type != EventType::KeyDown)
        return false;
    if (event.keyCode == kDownArrow || event.keyCode == kUpArrow)
        return moveHighlight(event);
    // A letter or digit typed while an item is highlighted brings the focus back to the field.
    // While editing, it falls through so that the text receives it; other keys, such as Return,
    // are left to the menu.
    if (!isEditing() && hasAlphanumeric(event.charactersIgnoringModifiers)) {
        if (std::shared_ptr<platform::appkit::Window> host = window())
            host->makeFirstResponder(shared_from_this());
        return true;
    }
    return false;
}

bool TNQXEffectMenuSearchField::moveHighlight(const Event& event)
{
    const bool up = event.keyCode == kUpArrow;
    std::shared_ptr<MenuItemObject> fieldItem = enclosingMenuItem();
    std::shared_ptr<Menu> menu = fieldItem ? fieldItem->menu() : nullptr;
    if (!menu)
        return false;
    auto delegate = std::dynamic_pointer_cast<TNMenuDelegate>(menu->delegate());
    if (delegate && delegate->subMenuOpen())
        return false;
    const bool focused = hasFocus();
    // The search starts at the field when it has the focus, otherwise at the menu's highlighted
    // item, then at the one the delegate knows of, and at the field again if there is neither.
    std::shared_ptr<MenuItemObject> current = fieldItem;
    if (!focused) {
        if (auto highlighted = menu->highlightedItem())
            current = highlighted;
        else if (auto announced = delegate ? TNMenuDelegate::highlightedItem() : nullptr)
            current = announced;
    }
    const std::vector<std::shared_ptr<MenuItemObject>> items = menu->items();
    const auto at = [&](const std::shared_ptr<MenuItemObject>& item) {
        return std::find(items.begin(), items.end(), item) - items.begin();
    };
    const std::ptrdiff_t c = at(current);
    const std::ptrdiff_t f = at(fieldItem);
    if (c == std::ptrdiff_t(items.size()))
        return false;
    // Stepping off the nearest selectable neighbour towards the field must land on the field,
    // which the search further down could skip if its item has no action. With the items A, field,
    // separator, B, the neighbours are 0 and 3: Up from B or Down from A returns here. An unset
    // neighbour never equals c.
    if (!focused) {
        std::optional<std::ptrdiff_t> above;
        std::optional<std::ptrdiff_t> below;
        for (std::ptrdiff_t i = f - 1; i >= 0 && !above; --i) {
            if (isSelectable(*items[i]))
                above = i;
        }
        for (std::ptrdiff_t i = f + 1; i < std::ptrdiff_t(items.size()) && !below; ++i) {
            if (isSelectable(*items[i]))
                below = i;
        }
        if ((up && below == c) || (!up && above == c)) {
            highlightMenuItem(fieldItem, *menu);
            // The item's view may be a container around the field, so the field itself is focused
            // afterwards.
            if (std::shared_ptr<platform::appkit::Window> host = window())
                host->makeFirstResponder(shared_from_this());
            return true;
        }
    }
    std::shared_ptr<MenuItemObject> target;
    // Walks in the arrow's direction and stops at either end. Down from the field at 1 skips a
    // separator at 2 and takes the item at 3.
    for (std::ptrdiff_t i = up ? c - 1 : c + 1; i >= 0 && i < std::ptrdiff_t(items.size()) && !target; i += up ? -1 : 1) {
        if (isSelectable(*items[i]))
            target = items[i];
    }
    // The key still counts as taken, so the menu does not act on it and wrap the highlight around.
    if (!target)
        return true;
    // The focus is given up before the highlight moves: a target with a view of its own becomes
    // first responder next, and clearing afterwards would undo that.
    if (focused) {
        if (std::shared_ptr<platform::appkit::Window> host = window())
            host->makeFirstResponder(nullptr);
    }
    highlightMenuItem(target, *menu);
    return true;
}

bool TNQXEffectMenuSearchField::clearText()
{
    // During editing the current text is in the field editor, so that is what is tested and
    // emptied before the field's own value. The model is then sent the empty string, which resets
    // the filter as well.
    std::shared_ptr<platform::appkit::FieldEditor> editor = currentEditor();
    if ((editor ? editor->string() : stringValue()).empty())
        return false;
    if (editor)
        editor->setString("");
    setStringValue("");
    (void)vlHelper().editModelValue(Value(std::string()), true);
    return true;
}

void TNQXEffectMenuSearchField::keyDown(const Event& event)
{
    // Only an Escape that cleared something stops here; with an empty field it goes on to the base
    // class.
    if (event.keyCode == kEscape && clearText())
        return;
    TNQXTextField::keyDown(event);
}

bool TNQXEffectMenuSearchField::controlTextViewDoCommandBySelector(QXTextField& control, platform::appkit::FieldEditor& textView,
    std::string_view command)
{
    // Escape while editing reaches the field as the editor's cancel command.
    if (command == "cancelOperation:")
        return clearText();
    if (command == "moveUp:" || command == "moveDown:") {
        // The command carries no event, but moveHighlight reads a key code, so the application's
        // current event is passed on. Without one the command is reported as not handled.
        const std::optional<Event> event = platform::appkit::Application::shared().currentEvent();
        return event && moveHighlight(*event);
    }
    return TNQXTextField::controlTextViewDoCommandBySelector(control, textView, command);
}
