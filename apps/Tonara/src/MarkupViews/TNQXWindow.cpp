// TNQXWindow: deferred content, key-state styles, the hand-off handlers, the visibility report and accessibility.
#include "TNQXWindow.h"

#include <utility>

#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

#include "MWVoiceOver.h"
#include "MarkupAnimationTempo.h"
#include "MarkupFlexHostView.h"
#include "QXAccessibilityFocusRecord.h"
#include "QXAccessibilityFocusSupplying.h"
#include "QXBuilderRenderer.h"
#include "QXColor.h"
#include "QXInfo.h"
#include "QXMenuItemHostingView.h"
#include "QXObjectFromInfo.h"
#include "QXView.h"
#include "QXWindowController.h"
#include "QXWindowMarkupDeferredContent.h"
#include "TNAnimationStatus.h"
#include "TNQXPopoverContentFollow.h"
#include "TNWindowKeyStyles.h"

using platform::appkit::Window;

namespace {

constexpr platform::appkit::EventType kKeyDown = platform::appkit::EventType::KeyDown;

} // namespace

TNQXWindow::TNQXWindow(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style)
    : QXWindow(key, contentRect, style)
{
}

TNQXWindow::~TNQXWindow()
{
    // The closure registered in observeThemeChanges holds the window weakly, so it does not keep
    // the window alive; the registration itself still has to be dropped here.
    platform::observation::NotificationCenter::defaultCenter().removeObserver(m_themeObserver);
}

void TNQXWindow::registerWindowClass()
{
    // The controller calls this when it registers markups and again at each markup load, so it
    // runs repeatedly with the same name and an equivalent factory.
    QXWindowController::registerWindowClass(kClassName, [](CGRect contentRect, platform::appkit::WindowStyleMask style) {
        return Window::create<TNQXWindow>(contentRect, style);
    });
}

void TNQXWindow::setContentStyles(std::vector<std::string> styles)
{
    // Order counts in the comparison: the same names in another order are a new list and lead to a
    // restyle.
    if (styles == m_contentStyles)
        return;
    m_contentStyles = std::move(styles);
    restyle();
}

void TNQXWindow::restyle()
{
    // setSheetPresented and setHoldsKeyAppearance just store their flags, so a change to either
    // shows at the next restyle.
    const bool keyish = appearsKey(*this) || m_holdsKeyAppearance;
    // With contrast raised, the window key and content styles {"compact"}, the list is the
    // appearance's styles, "increasedContrast", "keyWindow", "compact". Presenting a sheet takes
    // out "keyWindow" and leaves the rest in place.
    std::vector<std::string> styles = QXInfo::appearanceStyles();
    if (isIncreaseContrastOn())
        styles.push_back("increasedContrast");
    // A presented sheet takes the user's attention: the window behind it must not look key.
    if (keyish && !m_sheetPresented)
        styles.push_back("keyWindow");
    styles.insert(styles.end(), m_contentStyles.begin(), m_contentStyles.end());
    // Until styles are set the window answers its own default, which may happen to match.
    if (hasSetWindowStyles() && windowStyles() == styles)
        return;
    // Stored before the subtrees are restyled, so that pass runs with the new list in place.
    // Without a content view the list is kept all the same.
    setWindowStyles(styles);
    if (const auto& content = contentView())
        MarkupFlexHostView::restyleSubtreeSlot()(*content, false);
    for (const auto& child : childWindows()) {
        // The application's popovers (the windows that follow their content) take the window's styles too.
        if (dynamic_cast<TNQXPopoverContentFollow*>(child.get()) && child->contentView())
            MarkupFlexHostView::restyleSubtreeSlot()(*child->contentView(), false);
    }
}

platform::Result<void> TNQXWindow::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The base takes the info first. If it refuses, its error goes back and the styles are not
    // recomputed.
    if (auto base = QXWindow::vlSetInfo(info); !base)
        return base;
    restyle();
    return {};
}

// Gets the content from one of two places. An info with its own "qxContentView", or without a
// deferred entry, is left to the base class; otherwise the deferred markup stored by
// TNQXWindowController::registerWindowMarkups is compiled and made into the view.
void TNQXWindow::loadContentView()
{
    const auto& info = vlInfo();
    if (!info || info->hasKey("qxContentView")) {
        QXWindow::loadContentView();
        return;
    }
    const auto* held = info->objectForKey(QXWindowMarkupDeferredContent::markupKey());
    // The cast gives null for an entry of another type, which is then treated like a missing entry
    // and goes to the base class.
    auto deferred = held ? std::dynamic_pointer_cast<QXWindowMarkupDeferredContent>(held->object()) : nullptr;
    if (!deferred) {
        QXWindow::loadContentView();
        return;
    }
    // compile runs the closure stored at registration, so the content is made when the window
    // loads and not when its key is registered.
    auto view = QXBuilderRenderer::viewFromMarkup(deferred->compile());
    platform::check(view.ok() && view.value() != nullptr, "QX could not instantiate the generated window markup");
    setContentView(view.value());
    setBackgroundColor(platform::graphics::Color {0, 0, 0, 0});
    if (auto* markup = dynamic_cast<QXView*>(view.value().get()); markup && markup->vlInfo()) {
        // Constraints the content cannot take leave it sized by the window, which is what follows anyway.
        (void)vlLoadConstraints(*markup, *markup->vlInfo());
    }
    // The window sizes its content view by frame; translating the mask lets the content follow
    // that frame.
    view.value()->setTranslatesAutoresizingMaskIntoConstraints(true);
}

void TNQXWindow::observeThemeChanges()
{
    QXWindow::observeThemeChanges();
    // The base runs on each call, but this class keeps a single observer. A second one would
    // restyle twice per theme change, and the first token would be lost to the destructor.
    if (m_themeObserver)
        return;
    // shared_from_this needs a window already owned by a shared pointer, so this cannot run from
    // the constructor. The static cast back is sound because the pointer was taken from this very
    // object.
    m_themeObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(QXThemeDidChangeNotification,
        nullptr, platform::dispatch::Queue::main(), [weak = std::weak_ptr<Window>(shared_from_this())](const auto&) {
            if (auto self = std::static_pointer_cast<TNQXWindow>(weak.lock()))
                self->restyle();
        });
}

void TNQXWindow::setFrameTarget(CGRect frame, bool animated)
{
    springForModifiers(*this, animated);
    QXWindow::setFrameTarget(frame, animated);
}

void TNQXWindow::reportLifecycle()
{
    // The optional starts empty and an empty optional equals neither true nor false, so the first
    // call reports even a hidden window.
    const bool visible = isVisible();
    if (m_lastReportedVisibility == visible)
        return;
    // Stored before the handler runs, so a handler that comes back here with the same visibility
    // is not told again. It is stored without a handler too: one set later hears of the next
    // change, not of the present state.
    m_lastReportedVisibility = visible;
    if (appWindowLifecycleHandler)
        appWindowLifecycleHandler(*this, visible);
}

void TNQXWindow::makeKeyAndOrderFront()
{
    // The base call comes first because the report reads isVisible, which must already give the
    // new state.
    QXWindow::makeKeyAndOrderFront();
    reportLifecycle();
}

void TNQXWindow::orderFrontRegardless()
{
    QXWindow::orderFrontRegardless();
    reportLifecycle();
}

void TNQXWindow::orderOut()
{
    // A close orders the window out on its way: the handler heard the close already.
    if (!m_closing && isVisible() && appWindowWillHideHandler)
        appWindowWillHideHandler(*this);
    QXWindow::orderOut();
    reportLifecycle();
}

// True when a close needs its level or hiding changed for the moment. A visible, titled,
// parentless window at a floating level qualifies; one at the normal level that does not hide on
// deactivation does not, as there is nothing to change.
bool TNQXWindow::closesAtNormalLevel() const
{
    return isVisible() && !isSheet() && !parentWindow() && (styleMask() & platform::appkit::kWindowStyleMaskTitled)
        && animationBehavior() != platform::appkit::kWindowAnimationBehaviorNone && !isLayerAnimationWindow()
        && (level() != platform::appkit::kNormalWindowLevel || hidesOnDeactivate());
}

void TNQXWindow::close()
{
    // Asked before the base closes the window, while it can still be visible. Closing a window
    // that is already hidden does not call the handler.
    if (isVisible() && appWindowWillHideHandler)
        appWindowWillHideHandler(*this);
    // The earlier value is kept so that a close nested in another restores true, and orderOut
    // stays quiet until the outermost close ends.
    const bool wasClosing = std::exchange(m_closing, true);
    // At its own level a floating window would close without the platform's close animation.
    if (closesAtNormalLevel()) {
        // Both values are saved before they are changed and put back after the close, so a window
        // shown again has its own level and hiding behaviour. This relies on the window object
        // outliving its close.
        const auto savedLevel = level();
        const bool hides = hidesOnDeactivate();
        setLevel(platform::appkit::kNormalWindowLevel);
        setHidesOnDeactivate(false);
        QXWindow::close();
        setLevel(savedLevel);
        setHidesOnDeactivate(hides);
    } else {
        QXWindow::close();
    }
    m_closing = wasClosing;
    // The orderOut within the close may have reported already; this call then finds the same
    // visibility and does nothing.
    reportLifecycle();
}

void TNQXWindow::sendEvent(const Event& event)
{
    // A handler that answers true consumes the key, and false lets the window handle it. With a
    // sheet attached the handler is not asked.
    if (event.type == kKeyDown && !attachedSheet() && appKeyDownHandler && appKeyDownHandler(event, *this))
        return;
    QXWindow::sendEvent(event);
}

bool TNQXWindow::performKeyEquivalent(const Event& event)
{
    if (!attachedSheet() && appKeyEquivalentHandler && appKeyEquivalentHandler(event, *this))
        return true;
    return QXWindow::performKeyEquivalent(event);
}

void TNQXWindow::cancelOperation(const void*)
{
    // Runs before the sheet test, so Escape reaches this hook even when the cancel handler is held
    // back.
    cancelScrollWheelerHook(*this);
    // While the shortcut recorder's alert runs on the window, Escape answers the alert.
    if (!attachedSheet() && !associatedFlag() && appCancelHandler) {
        appCancelHandler();
        return;
    }
}

double TNQXWindow::animationResizeTime(CGRect frame) const
{
    if (appAnimationResizeTimeHandler) {
        // The test is for a present value, not a nonzero one: an answer of 0 is used as the
        // duration, while an empty answer falls through to the base.
        if (auto duration = appAnimationResizeTimeHandler(frame))
            return *duration;
    }
    return QXWindow::animationResizeTime(frame);
}

void TNQXWindow::setViewAnimationsDisabled(bool disabled)
{
    if (TNAnimationStatus::disabledByLaunch()) {
        QXWindow::setViewAnimationsDisabled(true);
        return;
    }
    // The settings are read at the time of the call. With VoiceOver active a request of false
    // passes true on; a setting that changes later takes effect at the next call.
    QXWindow::setViewAnimationsDisabled(
        disabled || platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion() || MWIsVoiceOverActive());
}

void TNQXWindow::becomeKeyWindow()
{
    QXWindow::becomeKeyWindow();
    // No deferral is needed here, since the base call has already made this window key.
    refreshKeyStyledAncestors(*this, false);
}

void TNQXWindow::resignKeyWindow()
{
    QXWindow::resignKeyWindow();
    // Deferred: the window that becomes key next is not key yet while this one resigns.
    refreshKeyStyledAncestors(*this, true);
}

std::string TNQXWindow::accessibilityRole() const
{
    return isSheet() ? "AXSheet" : "AXWindow";
}

std::optional<std::string> TNQXWindow::accessibilitySubrole() const
{
    // A titled sheet is not a standard window, so it falls through to the subrole its element was
    // given.
    if ((styleMask() & platform::appkit::kWindowStyleMaskTitled) && !isSheet())
        return std::string("AXStandardWindow");
    return accessibilityElement()->accessibilitySubrole();
}

std::optional<std::string> TNQXWindow::accessibilityTitle() const
{
    if (!title().empty())
        return title();
    // A window whose title bar hides its title still needs a name to be read out.
    if (auto element = accessibilityElement()->AccessibilityObject::accessibilityTitle(); element && !element->empty())
        return element;
    return std::string("Tonara");
}

std::shared_ptr<platform::appkit::AccessibilityObject> TNQXWindow::accessibilityFocusedUIElement() const
{
    // The record is shared between windows, so the view has to be alive and lie in this window
    // before it counts; otherwise VoiceOver would be sent to another window's row.
    if (auto recorded = accessibilityFocusRecord().view.lock(); recorded && recorded->window().get() == this)
        return recorded;
    if (auto view = std::dynamic_pointer_cast<platform::appkit::View>(firstResponder())) {
        if (const auto* supplying = dynamic_cast<const QXAccessibilityFocusSupplying*>(view.get()))
            if (auto supplied = supplying->accessibilityFocusedUIElement())
                return supplied;
        // Reached also when the responder can name another element but names none: the view then
        // answers for itself.
        return view;
    }
    return accessibilityElement();
}
