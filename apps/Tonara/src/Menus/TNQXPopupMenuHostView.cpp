// TNQXPopupMenuHostView: the menu's keys read from the info, the clicks and keys that open it, the presented key,
// and the key-equivalent monitor.
#include "TNQXPopupMenuHostView.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/TextView.h"
#include "platform/AppKit/Window.h"

#include "NSBackingMenu.h"
#include "QXElement.h"
#include "QXEnvironment.h"
#include "QXInfo.h"
#include "QXKeyValue.h"
#include "QXMenuContent+Menus.h"
#include "QXModelBase.h"
#include "QXObjectFromInfo.h"
#include "QXWindowLockShake.h"
#include "TNMenuDelegate.h"
#include "TNQXPopupMenuView.h"

using platform::appkit::Event;
using platform::foundation::Value;

namespace {

// Turns a markup info into a button that opens a menu, by click, by key or from code, and lets the
// menu's key equivalents work while it is closed. vlSetInfo fills the fields that the rest reads.
// Opening ends in showMenu, which hands the content to popUp and gets word of opening and closing
// back through reflectPresented. Key equivalents go a separate way: a local event monitor calls
// handleKeyEquivalent, which builds a menu of its own for the key. updateKeyEquivalentMonitor must
// run after any change to the flag, the content or the window.
constexpr platform::appkit::EventModifierFlags kOpeningModifiers = platform::appkit::kEventModifierFlagShift
    | platform::appkit::kEventModifierFlagControl | platform::appkit::kEventModifierFlagOption
    | platform::appkit::kEventModifierFlagCommand;

// Keeps an absent value apart from false, so that the caller picks the default: true for
// "qxPullsDown", false for "qxRegisterKeyEquivalents".
std::optional<bool> boolean(const Value* value)
{
    return value ? value->boolean() : std::nullopt;
}

CGPoint point(const Value* value)
{
    const auto* dictionary = value ? value->dictionary() : nullptr;
    if (!dictionary)
        return {};
    // Each coordinate falls back to 0 on its own: {"y": 4} gives (0, 4), and so does an "x" that
    // holds a string.
    auto coordinate = [&](const char* key) {
        const Value* held = dictionary->find(key);
        return held && held->number() ? held->number()->doubleValue() : 0.0;
    };
    return CGPoint{coordinate("x"), coordinate("y")};
}

bool isUndo(const Event& event)
{
    std::string characters = event.charactersIgnoringModifiers;
    // Lowering the case makes "Z" count too, so Command-Shift-Z is left alone like Command-Z. The
    // lambda takes unsigned char because tolower is undefined for negative char values.
    std::transform(characters.begin(), characters.end(), characters.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    return characters == "z";
}

bool textViewIsFirstResponder(const Event& event)
{
    // Looks in the window the event is meant for, which need not be the button's. Without a window
    // or a responder the cast yields null and the answer is false.
    auto window = platform::appkit::Window::windowWithWindowNumber(event.windowNumber);
    auto responder = window ? window->firstResponder() : nullptr;
    return dynamic_cast<platform::appkit::TextView*>(responder.get()) != nullptr;
}

} // namespace

bool opensPopupMenu(const Event& event)
{
    // Only the four masked modifiers count. Testing the whole flag word for zero would refuse
    // keypad Enter, which carries the numeric-pad flag, and any Return with Caps Lock on.
    return (event.keyCode == TNQXPopupMenuHostView::kReturnKeyCode
               || event.keyCode == TNQXPopupMenuHostView::kKeypadEnterKeyCode)
        && (event.modifierFlags & kOpeningModifiers) == 0;
}

TNQXPopupMenuHostView::~TNQXPopupMenuHostView()
{
    // The monitor is registered with the application rather than with the view, so it has to be
    // taken out explicitly.
    if (m_keyEquivalentMonitor)
        Event::removeMonitor(m_keyEquivalentMonitor);
}

void TNQXPopupMenuHostView::registerClasses()
{
    static std::once_flag registered;
    // Later calls do nothing, and a concurrent one waits until the first has registered both
    // classes.
    std::call_once(registered, [] {
        QXRegisterInfoClass("TNQXPopupMenuHostView", [] { return std::make_shared<TNQXPopupMenuHostView>(); });
        QXRegisterInfoClass("TNQXPopupMenuView", [] { return std::make_shared<TNQXPopupMenuView>(); });
    });
}

platform::Result<void> TNQXPopupMenuHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base's result is kept and returned at the end; the menu keys are read whether or not it
    // succeeded.
    auto taken = QXBuilderActionButtonView::vlSetInfo(info);
    const Value* content = info ? info->objectForKey("qxMenuContent") : nullptr;
    // An object of another type casts to null, which turns the button back into its base. Each
    // field is assigned anew here, so nothing of an earlier info lingers, and a null info restores
    // the defaults.
    m_menuContent = content ? std::dynamic_pointer_cast<QXMenuContent>(content->object()) : nullptr;
    m_pullsDown = boolean(info ? info->objectForKey("qxPullsDown") : nullptr).value_or(true);
    m_pointOffset = point(info ? info->objectForKey("qxPopupMenuOffset") : nullptr);
    m_registerKeyEquivalents = boolean(info ? info->objectForKey("qxRegisterKeyEquivalents") : nullptr).value_or(false);
    const Value* presented = info ? info->objectForKey("qxPopupMenuPresentedKey") : nullptr;
    m_presentedKey = presented && presented->string() ? std::optional<std::string>(*presented->string()) : std::nullopt;
    // Comes last because it reads the flag and the content set above.
    updateKeyEquivalentMonitor();
    return taken;
}

std::string TNQXPopupMenuHostView::accessibilityRole() const
{
    return platform::appkit::kAccessibilityPopUpButtonRole;
}

void TNQXPopupMenuHostView::viewDidMoveToWindow()
{
    QXBuilderActionButtonView::viewDidMoveToWindow();
    // Runs on entering and on leaving a window, so the monitor is added or removed to match.
    updateKeyEquivalentMonitor();
}

void TNQXPopupMenuHostView::keyDown(const Event& event)
{
    // Other keys, and Return with Shift held for example, go on to the base.
    if (m_menuContent && opensPopupMenu(event)) {
        performClick(shared_from_this());
        return;
    }
    QXBuilderActionButtonView::keyDown(event);
}

void TNQXPopupMenuHostView::mouseDown(const Event& event)
{
    if (!m_menuContent) {
        QXBuilderActionButtonView::mouseDown(event);
        return;
    }
    // Tested before the lock, so a disabled button that is also locked does not shake. The click
    // is dropped here, not passed to the base.
    if (!isEnabled())
        return;
    if (helper().locked()) {
        if (auto window = vlWindow())
            lockShake(*window);
        return;
    }
    showMenu();
}

void TNQXPopupMenuHostView::performClick(const std::shared_ptr<platform::appkit::Responder>& sender)
{
    if (!m_menuContent) {
        QXBuilderActionButtonView::performClick(sender);
        return;
    }
    showMenu();
}

void TNQXPopupMenuHostView::showMenu()
{
    // Held: the menu tracks inside this call, and a choice may take the button out of its tree.
    auto self = std::static_pointer_cast<TNQXPopupMenuHostView>(shared_from_this());
    // A copy, because a new info set while the menu is up would replace m_menuContent.
    auto content = m_menuContent;
    std::weak_ptr<TNQXPopupMenuHostView> weak = self;
    // The callback may come after the button has gone, so it holds the view weakly and then does
    // nothing.
    popUp(content, self, m_pullsDown, frame().size.width, m_pointOffset, m_menuDSLDelegate, [weak](bool presented) {
        if (auto view = weak.lock())
            view->reflectPresented(presented);
    });
}

void TNQXPopupMenuHostView::reflectPresented(bool presented)
{
    auto* element = vlHelperMaybe(*this);
    auto model = element ? element->model() : nullptr;
    if (!m_presentedKey || !model)
        return;
    const auto current = QXValueForKeyPath(*model, *m_presentedKey);
    // A stored true with the menu opening, or a stored false with it closing, needs no write. An
    // absent value or one of another kind is written only on opening, so closing never creates the
    // key.
    if (current && (current->isNumber() || current->isBoolean())) {
        if (current->boolValue().value_or(false) == presented)
            return;
    } else if (!presented) {
        return;
    }
    // A key the model does not have takes nothing, and nothing is announced for it.
    if (!QXSetValueForKeyPath(*model, Value(presented), *m_presentedKey))
        return;
    model->modelChanged();
    model->commitModel();
}

void TNQXPopupMenuHostView::updateKeyEquivalentMonitor()
{
    if (m_registerKeyEquivalents && m_menuContent && window()) {
        // A monitor already in place also serves new content, since the handler reads
        // m_menuContent when a key arrives.
        if (m_keyEquivalentMonitor)
            return;
        std::weak_ptr<TNQXPopupMenuHostView> weak = std::static_pointer_cast<TNQXPopupMenuHostView>(shared_from_this());
        m_keyEquivalentMonitor = Event::addLocalMonitorForEventsMatchingMask(platform::appkit::kEventMaskKeyDown,
            [weak](const Event& event) -> std::optional<Event> {
                // An empty optional stops the event here; returning the event lets it travel on,
                // also when the view has gone.
                auto view = weak.lock();
                if (view && view->handleKeyEquivalent(event))
                    return std::nullopt;
                return event;
            });
        return;
    }
    if (m_keyEquivalentMonitor) {
        Event::removeMonitor(m_keyEquivalentMonitor);
        m_keyEquivalentMonitor.reset();
    }
}

bool TNQXPopupMenuHostView::handleKeyEquivalent(const Event& event)
{
    if (!m_menuContent || !isEnabled() || textViewIsFirstResponder(event))
        return false;
    // Command must be held, but further modifiers may be: matching them is left to the menu items.
    if (!(event.modifierFlags & platform::appkit::kEventModifierFlagCommand))
        return false;
    if (!event.charactersIgnoringModifiers.empty() && isUndo(event))
        return false;
    // Held: the item's action may take the button out of its tree.
    auto self = shared_from_this();
    auto content = m_menuContent;
    // Lasts until the return, so it covers building the menu, the item's action and the
    // unhandled-key handler.
    QXEnvironment::ViewScope scope(self);
    auto menu = makeMenu(*content);
    // With automatic enabling on, AppKit decides each item's state from its target and action,
    // overriding the state set on the item.
    menu->setAutoenablesItems(false);
    rebuild(*menu);
    if (menu->performKeyEquivalent(event))
        return true;
    // The reference points into the content, which the local copy keeps alive during the call.
    // Without a handler the result is false and the key goes on to the application.
    const auto& unhandled = content->unhandledKeyEquivalent();
    return unhandled ? unhandled(event) : false;
}
