// TNQXWindowController: registration, the window's look and fit, first placement, the animation gate and the reports.
#include "TNQXWindowController.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Defaults/UserDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

#include "MWScreenGeometry.h"
#include "MWVoiceOver.h"
#include "QXAnimationDriver.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXFlexLayout.h"
#include "QXInfo.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXView.h"
#include "QXWindow.h"
#include "QXWindowMarkupDeferredContent.h"
#include "TNAnimationStatus.h"
#include "TNApplicationWindowControllers.h"
#include "TNApplicationWindowServices.h"
#include "TNQXInfoReaper.h"
#include "TNQXWindow.h"
#include "TNSetChildren.h"

using platform::appkit::Application;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;

namespace {

// Main thread; never destroyed.
std::set<std::string>& registeredKeys()
{
    // Allocated and left in place, so code that runs during exit can still use the set.
    static auto* keys = new std::set<std::string>;
    return *keys;
}

// Step two of a window markup: the content hosted in a flex host of open
// size, its root keeping the user's height (and its width, where the root
// marks its width resizable) when the window is refitted.
MarkupDictionary compiledContent(const QXWindowMarkup& markup)
{
    QXMarkupNode content = markup.makeContent();
    // Content that says its width is the user's keeps the user's width as well.
    const Value* ownWidth = content.attributes.find("qxResizableWidth");
    // A missing attribute, or one that is not a boolean, counts as no: the height alone is kept.
    // With "qxResizableWidth" true both axes are. The pointer is read before content is replaced
    // on the next line, because it points into content's attributes.
    const QXMarkupAxis kept = ownWidth && ownWidth->boolValue().value_or(false) ? QXMarkupAxis::both : QXMarkupAxis::y;
    content = content.resizable(kept);
    // The host carries the mark too: a refit reads it there.
    return QXMarkupNode::frameHost(0, 0, true, {content}).resizable(kept).compileInfo();
}

std::optional<std::string> frontmostBundleID()
{
    // No frontmost application and one without a bundle identifier give the same empty answer, so
    // a change between the two is not reported as a new state.
    auto frontmost = platform::appkit::Workspace::shared().frontmostApplication();
    if (!frontmost || frontmost->bundleIdentifier().empty())
        return std::nullopt;
    return frontmost->bundleIdentifier();
}

CGFloat atLeastZero(CGFloat value)
{
    return std::max<CGFloat>(0, value);
}

} // namespace

TNQXWindowController::TNQXWindowController() = default;

TNQXWindowController::~TNQXWindowController()
{
    // An owner that did not tear down still leaves no observer behind; only the last report is lost.
    for (const auto& observer : m_lifecycleObservers)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
}

void TNQXWindowController::registerWindowMarkups()
{
    registerWindowMarkups({devicesWindowMarkupClass(), outputGroupsWindowMarkupClass()});
}

void TNQXWindowController::registerWindowMarkups(const std::vector<MarkupClass>& classes)
{
    // The class is registered before any info is merged, so a window made from one of these infos
    // can already be built as a TNQXWindow.
    TNQXWindow::registerWindowClass();
    for (const MarkupClass& cls : classes) {
        // Classes without a key or a markup are passed over. For a key seen before, the first
        // registration stands and the later markup is ignored.
        if (!cls.windowMarkupKey || !cls.windowMarkup || registeredKeys().contains(*cls.windowMarkupKey))
            continue;
        registeredKeys().insert(*cls.windowMarkupKey);
        MarkupDictionary info = cls.windowMarkup->info();
        // The closure owns a copy of the markup, so it stays valid after the class list is gone.
        // TNQXWindow::loadContentView runs it when a window loads.
        info.set(Value(QXWindowMarkupDeferredContent::markupKey()),
            Value(QXWindowMarkupDeferredContent::make([markup = *cls.windowMarkup] { return Value(compiledContent(markup)); })));
        // The registry is given one dictionary per markup, with the key on the outside and the
        // window's info as its value.
        MarkupDictionary entry;
        entry.set(Value(*cls.windowMarkupKey), Value(std::move(info)));
        auto merged = QXInfo::mergeInfoDictionary(Value(std::move(entry)));
        platform::check(merged.ok(), "a window markup's info is refused by the registry");
    }
}

bool TNQXWindowController::isMarkupKeyRegistered(const std::string& key)
{
    return registeredKeys().contains(key);
}

void TNQXWindowController::resetRegisteredKeysForTesting()
{
    // Clears the names alone. What was merged into QXInfo stays there, so registering the same key
    // again merges its info a second time.
    registeredKeys().clear();
}

// Unlike registration, this compiles the content at once and sets it as the single entry of
// "qxChildren". The window then gets its content by the ordinary route instead of the deferred
// one.
std::shared_ptr<QXInfo> TNQXWindowController::loadWindowMarkup(const std::string& key, const QXWindowMarkup& markup)
{
    MarkupDictionary info = markup.info();
    platform::foundation::Array children;
    children.append(Value(QXMarkupNode::finalizeInfo(compiledContent(markup))));
    info.set(Value("qxChildren"), Value(std::move(children)));
    return QXBuilderRenderer::infoFromMarkup(Value(std::move(info)), key);
}

bool TNQXWindowController::animationsOff()
{
    // Asked afresh at each call, so showWindow picks up a setting that changed since setup.
    // TNQXWindow::setViewAnimationsDisabled applies the same three conditions.
    return TNAnimationStatus::disabledByLaunch() || platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion()
        || MWIsVoiceOverActive();
}

platform::Result<void> TNQXWindowController::loadWindowFromInfo(const std::shared_ptr<QXInfo>& info)
{
    // With a markup in use, the info passed in is not read: the window is loaded from one built
    // here. Without a markup the base class loads the info it was given.
    auto markup = usesWindowMarkup() ? windowMarkup() : std::nullopt;
    if (!markup)
        return QXWindowController::loadWindowFromInfo(info);
    TNQXWindow::registerWindowClass();
    // The content's children lists must be the application's before the content is built.
    (void)TNInstallSetChildrenExchange();
    auto built = loadWindowMarkup(windowMarkupKey().value_or(kDefaultMarkupKey), *markup);
    // Stops before the base class is given a null info; the caller gets an error instead.
    if (!built)
        return platform::Error {QXInfoErrorDomain, 8, "the window markup made no info"};
    auto loaded = QXWindowController::loadWindowFromInfo(built);
    // Done after the load, which still needs the info, and whenever a window exists, even if the
    // load gave an error. That error is returned unchanged.
    if (auto window = this->window())
        TNQXInfoReaper::reapInfo(built, window.get());
    return loaded;
}

// The order of the steps matters: the minimum size comes before the fit that is clamped to it, the
// model before the layout that measures its content, and the animation switch after the model,
// since attaching turns animations back on.
void TNQXWindowController::setupNewWindow()
{
    QXWindowController::setupNewWindow();
    auto window = qxWindow();
    auto content = window ? window->contentView() : nullptr;
    platform::check(window && content, kFatalNoWindow);
    // Kept apart from the window's own reference so that showWindow can put this view back if the
    // window has a different content view by then.
    m_contentHost = content;

    window->setMovableByWindowBackground(false);
    window->setTitlebarAppearsTransparent(true);
    window->setTitleVisibility(platform::appkit::WindowTitleVisibility::Hidden);
    // A clear background needs a window that is not opaque as well; together they leave the
    // visible surface to the content.
    window->setBackgroundColor(platform::graphics::Color {0, 0, 0, 0});
    window->setOpaque(false);
    // This also makes a window at the normal level take the adjusted path in TNQXWindow::close,
    // which lifts the setting for the length of the close.
    window->setHidesOnDeactivate(true);
    // The window must survive its close: it can be shown again, and TNQXWindow::close restores its
    // level after the base has closed it.
    window->setReleasedWhenClosed(false);
    window->setRestorable(true);
    // Takes out one bit and keeps the rest of the behaviour as it was.
    window->setCollectionBehavior(window->collectionBehavior() & ~platform::appkit::kWindowCollectionBehaviorFullScreenAuxiliary);

    updateContentMinSize();

    bool savedFrame = false;
    if (auto name = windowAutosaveName()) {
        // Asked first: setting the name stores the current frame at once, and moves a window that has one there.
        savedFrame = Application::shared().userDefaults()->objectForKey("NSWindow Frame " + *name).has_value();
        window->setFrameAutosaveName(*name);
    }

    refreshModelAttachment(*content);
    installWindowObservers(*window);
    // Must follow refreshModelAttachment, which ends a model's attachment with
    // setAnimDisabled(false) and would undo the switch.
    if (animationsOff()) {
        switchContentAnimationsOff();
        window->setViewAnimationsDisabled(true);
    }
    relayoutContentHost();
    // With a saved frame, the axes marked as resizable keep the size the user left. Without one,
    // the content decides both.
    fitWindowToContent(savedFrame);
    if (!savedFrame) {
        // Centring is provisional. The screen to open on is chosen at the first show, by
        // placeOnFirstShow.
        window->center();
        m_needsFirstShowPlacement = true;
    } else {
        // Runs after the fit, so the size handed over includes any axis the content has just
        // changed.
        window->restoreContentSize(window->contentRectForFrameRect(window->frame()).size);
    }
}

void TNQXWindowController::switchContentAnimationsOff()
{
    if (!m_contentHost)
        return;
    if (auto* helper = vlHelperMaybe(*m_contentHost)) {
        // The flag is set on the host first and then pushed, so the push works from the new value.
        // This method has no counterpart that turns animations on.
        helper->setAnimDisabled(true);
        helper->pushEffectiveAnimDisabled();
    }
}

void TNQXWindowController::relayoutContentHost()
{
    if (!m_contentHost)
        return;
    vlForViewAndSubviews(*m_contentHost, [](View& view) {
        auto* markup = dynamic_cast<QXView*>(&view);
        if (!markup)
            return;
        // Each markup view in the tree is marked before the one layout pass below, so none is
        // measured from an earlier result. Views of other kinds are passed over.
        markup->vlFlexLayout()->forceMarkNeedsLayout();
        if (auto* host = dynamic_cast<QXFlexHostView*>(markup))
            host->setNeedsLayout(true);
    });
    m_contentHost->layoutSubtreeIfNeeded();
}

CGSize TNQXWindowController::contentMinSize(const Window& window) const
{
    // The inverse of the conversion in updateContentMinSize. If the window adds 28 points in
    // height, a frame minimum of 300 by 228 gives a content minimum of 300 by 200.
    return window.contentRectForFrameRect(CGRectMake(0, 0, window.minSize().width, window.minSize().height)).size;
}

void TNQXWindowController::updateContentMinSize()
{
    auto window = this->window();
    if (!window)
        return;
    CGSize minimum = CGSizeMake(0, 0);
    // Content that is not a markup view, or no content at all, leaves the minimum at zero by zero.
    if (auto* host = dynamic_cast<QXView*>(m_contentHost.get()))
        minimum = host->vlFlexLayout()->minSize();
    minimum = CGSizeMake(atLeastZero(minimum.width), atLeastZero(minimum.height));
    // The window keeps a frame minimum: the content's, with what the window adds around it.
    window->setMinSize(window->frameRectForContentRect(CGRectMake(0, 0, minimum.width, minimum.height)).size);
}

void TNQXWindowController::refreshModelAttachment(View& content)
{
    auto model = rootModel();
    if (auto* root = rootElement()) {
        // Without a model there is nothing to attach, so the root draws itself as it stands and
        // animations are left alone.
        if (!model) {
            root->updateView();
            return;
        }
        auto* element = vlElement(content);
        // Animations are held off while the model is attached, so the first filling of the window
        // does not animate; they are allowed again straight afterwards.
        if (element)
            element->setAnimDisabled(true);
        attachModel(model);
        if (element)
            element->setAnimDisabled(false);
        return;
    }
    (void)QXAnimationDriver::driver();
    auto* helper = vlHelperMaybe(content);
    // The environment goes on before the model is attached, so that views made during the
    // attachment can already find the model.
    if (model) {
        // Filed by the model's class, so that any view below finds it by looking up its environment.
        QXAttachEnvironment(content, QXMarkupEnvironmentValues(model).values());
        if (helper)
            helper->setAnimDisabled(true);
        attachModel(model);
        if (helper)
            helper->setAnimDisabled(false);
    } else if (helper) {
        // Without a model the children are still brought up to date, and before the view, so the
        // view is updated with its final children.
        helper->updateChildren();
        helper->updateView();
    }
}

void TNQXWindowController::fitWindowToContent(bool keepingResizableAxes)
{
    if (!m_contentHost)
        return;
    // Layout is settled first, because both the frame and the desired size are read from its
    // result.
    m_contentHost->layoutSubtreeIfNeeded();
    const CGSize frame = m_contentHost->frame().size;
    CGSize size = frame;
    if (auto* host = dynamic_cast<QXFlexHostView*>(m_contentHost.get())) {
        const CGSize desired = host->vlDesiredSize();
        // Each axis falls back on its own when the desired size is under one point. A desired 320
        // by 0 in a frame of 300 by 200 gives 320 by 200.
        size = CGSizeMake(desired.width < 1 ? frame.width : desired.width, desired.height < 1 ? frame.height : desired.height);
    } else if (frame.width < 1 || frame.height < 1) {
        size = m_contentHost->fittingSize();
    }
    auto window = this->window();
    if (keepingResizableAxes && window) {
        const CGSize current = window->contentRectForFrameRect(window->frame()).size;
        auto* markup = dynamic_cast<QXView*>(m_contentHost.get());
        const auto& info = markup ? markup->vlInfo() : nullptr;
        // These are the marks compiledContent puts on the host. Height is marked for each markup;
        // width is marked when the content asks for it, and otherwise follows the content.
        if (info && info->boolForKey("qxResizableWidth", false))
            size.width = current.width;
        if (info && info->boolForKey("qxResizableHeight", false))
            size.height = current.height;
    }
    setWindowContentSize(size);
}

void TNQXWindowController::setWindowContentSize(CGSize size)
{
    auto window = this->window();
    if (!window)
        return;
    const CGSize minimum = contentMinSize(*window);
    // Clamped here because the content may ask for less than the window's minimum: a request of
    // 250 by 180 against a minimum of 300 by 200 becomes 300 by 200.
    size = CGSizeMake(std::max(size.width, minimum.width), std::max(size.height, minimum.height));
    if (size.height < 1)
        return;
    const CGRect current = window->contentRectForFrameRect(window->frame());
    // Differences of up to half a point on both axes are left alone, so rounding does not move the
    // window at each refit. From 400 to 400.4 nothing happens; from 400 to 401 it resizes.
    if (std::abs(current.size.height - size.height) <= 0.5 && std::abs(current.size.width - size.width) <= 0.5)
        return;
    // The top edge stays where the user sees it.
    const CGRect content = CGRectMake(current.origin.x, current.origin.y + (current.size.height - size.height), size.width, size.height);
    // The platform measures y upwards from the bottom. Content at y 100 that grows from 300 to 400
    // high moves to y 0, and its top edge stays at 400. The rectangle is turned back into a frame,
    // which is what setFrame takes.
    window->setFrame(window->frameRectForContentRect(content), true);
}

void TNQXWindowController::placeOnFirstShow(Window& window)
{
    if (!m_needsFirstShowPlacement)
        return;
    // Cleared before a screen is looked for, so placement is tried once and later shows leave the
    // window where the user put it.
    m_needsFirstShowPlacement = false;
    std::shared_ptr<platform::appkit::Screen> screen;
    // While the main popover is visible the window opens on the popover's screen; in other cases
    // it opens on the main screen.
    if (auto popover = TNApplicationWindowServices::shared().currentMainPopoverWindow(); popover && popover->isVisible())
        screen = popover->screen();
    if (!screen)
        screen = platform::appkit::Screen::mainScreen();
    if (!screen)
        return;
    window.setFrame(MWAlignRectInRect(window.frame(), screen->visibleFrame(), kFirstShowHorizontalFraction, kFirstShowVerticalFraction),
        false);
}

void TNQXWindowController::showWindow(const void*)
{
    showWindow(true);
}

void TNQXWindowController::showWindow(bool activate)
{
    auto window = qxWindow();
    if (!window)
        return;
    // Placement and the animation switch both come before the window is ordered front, so it first
    // appears in its place and without an animation where those are off.
    placeOnFirstShow(*window);
    if (animationsOff()) {
        window->setViewAnimationsDisabled(true);
        switchContentAnimationsOff();
    }
    window->orderFrontRegardless();
    if (activate)
        Application::shared().activateIgnoringOtherApps(true);
    // Again at the main queue's next turn: the platform may have replaced the
    // content view or sized the window while it came on screen.
    platform::dispatch::Queue::main()->async([weak = weak_from_this(), activate] {
        // The block holds the controller weakly and looks the window up again, since either may be
        // gone by the next turn.
        auto self = weak.lock();
        auto window = self ? self->qxWindow() : nullptr;
        if (!window || !self->m_contentHost)
            return;
        if (animationsOff())
            window->setViewAnimationsDisabled(true);
        window->orderFrontRegardless();
        if (activate)
            Application::shared().activateIgnoringOtherApps(true);
        // Identity is what counts: if the window now holds another view, the host kept since setup
        // goes back, with its mask and animation switch applied again.
        if (window->contentView() != self->m_contentHost) {
            window->setContentView(self->m_contentHost);
            self->m_contentHost->setTranslatesAutoresizingMaskIntoConstraints(true);
            if (animationsOff())
                self->switchContentAnimationsOff();
        }
        self->relayoutContentHost();
        // Keeps the current size on resizable axes, so showing the window again does not undo a
        // size the user chose.
        self->fitWindowToContent(true);
    });
}

void TNQXWindowController::installWindowObservers(Window& window)
{
    // The hand-off handlers belong to TNQXWindow. For a window of another class nothing is
    // installed, and no state reports come from here.
    auto* markupWindow = dynamic_cast<TNQXWindow*>(&window);
    if (!markupWindow)
        return;
    std::weak_ptr<TNQXWindowController> weak = weak_from_this();
    std::weak_ptr<Window> weakWindow = window.shared_from_this();
    // Every closure holds both weakly: the window and the controller may go in either order.
    markupWindow->appKeyEquivalentHandler = [weak, weakWindow](const Event& event, Window&) {
        // If the controller or the window is gone the answer is false, and the key goes on to the
        // window's own handling.
        auto self = weak.lock();
        auto window = weakWindow.lock();
        return self && window && self->handleKeyEquivalent(event, *window);
    };
    markupWindow->appAnimationResizeTimeHandler = [weak, weakWindow](CGRect frame) -> std::optional<double> {
        auto self = weak.lock();
        // An empty answer sends TNQXWindow::animationResizeTime back to its base class.
        if (!self || !weakWindow.lock())
            return std::nullopt;
        return self->animationResizeTime(frame);
    };
    // The visibility passed in is ignored: reportWindowState reads the whole state afresh and
    // drops it if nothing changed.
    markupWindow->appWindowLifecycleHandler = [weak, weakWindow](Window&, bool) {
        auto self = weak.lock();
        if (auto window = weakWindow.lock(); self && window)
            self->reportWindowState(*window);
    };
    markupWindow->appWindowWillHideHandler = [weak, weakWindow](Window&) {
        auto self = weak.lock();
        if (auto window = weakWindow.lock(); self && window)
            self->windowWillHide(*window);
    };

    auto& center = platform::observation::NotificationCenter::defaultCenter();
    auto main = platform::dispatch::Queue::main();
    auto report = [weak, weakWindow](const auto&) {
        auto self = weak.lock();
        if (auto window = weakWindow.lock(); self && window)
            self->reportWindowState(*window);
    };
    // About any window, told with this controller's window.
    auto keyState = [weak, weakWindow](const auto&) {
        auto self = weak.lock();
        if (auto window = weakWindow.lock(); self && window)
            self->windowKeyStateDidChange(*window);
    };
    // Each token goes into the one list that both teardown and the destructor walk; an observer
    // kept elsewhere would outlast the controller.
    for (const char* name : {platform::appkit::kApplicationDidBecomeActiveNotification, platform::appkit::kApplicationDidResignActiveNotification})
        m_lifecycleObservers.push_back(center.addObserver(name, nullptr, main, report));
    for (const char* name : {platform::appkit::kWindowDidBecomeKeyNotification, platform::appkit::kWindowDidResignKeyNotification,
             platform::appkit::kWindowWillBeginSheetNotification, platform::appkit::kWindowDidEndSheetNotification})
        m_lifecycleObservers.push_back(center.addObserver(name, nullptr, main, keyState));

    // The Initial option calls the closure at registration too. The report it queues is dropped if
    // the state still equals the one sent below.
    m_frontmostApplicationObserver = platform::appkit::Workspace::shared().observe("frontmostApplication",
        platform::observation::Observable::Initial | platform::observation::Observable::New, [weak, weakWindow](const auto&) {
            // Delivered on the main queue, as the other reports are.
            platform::dispatch::Queue::main()->async([weak, weakWindow] {
                auto self = weak.lock();
                if (auto window = weakWindow.lock(); self && window)
                    self->reportWindowState(*window);
            });
        });
    // No state has been reported yet, so this one goes through and the subclass learns the
    // starting state without waiting for a change.
    reportWindowState(window);
}

TNQXWindowController::ReportedWindowState TNQXWindowController::currentState(Window& window) const
{
    return {window.isVisible(), Application::shared().isActive(), frontmostBundleID()};
}

void TNQXWindowController::reportWindowState(Window& window)
{
    // Also stops reports that were already queued on the main queue when teardown ran.
    if (m_tornDown)
        return;
    const ReportedWindowState state = currentState(window);
    if (m_lastReportedWindowState == state)
        return;
    // Stored before the call, so a handler that shows or hides the window compares against this
    // state and is not told the same one twice.
    m_lastReportedWindowState = state;
    windowStateDidChange(window, state.isVisible, state.isAppActive, state.frontmostBundleID);
}

void TNQXWindowController::teardown()
{
    // Sets the flag and returns its old value in one step: a second teardown does nothing, and
    // reports are shut off before the observers are removed.
    if (std::exchange(m_tornDown, true))
        return;
    for (const auto& observer : m_lifecycleObservers)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(observer);
    m_lifecycleObservers.clear();
    m_frontmostApplicationObserver.reset();
    auto window = this->window();
    // The last report goes out directly, because reportWindowState is silent by now. It says
    // hidden even if the window is still on screen, and is sent when the last state reported was
    // visible, so an owner told that the window appeared is also told that it went.
    if (window && m_lastReportedWindowState && m_lastReportedWindowState->isVisible)
        windowStateDidChange(*window, false, Application::shared().isActive(), frontmostBundleID());
}
