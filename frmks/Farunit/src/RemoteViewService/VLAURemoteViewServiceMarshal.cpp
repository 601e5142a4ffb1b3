// VLAURemoteViewServiceMarshal: creation, the bootstrap, association, the host's window state and invalidation.
#include "VLAURemoteViewServiceMarshal.h"

#include "VLAURemoteViewRendezvousHooks.h"

#include "VLAURemoteViewFence.h"

#include "VLAURemoteViewCoding.h"
#include "VLAURemoteViewInterface.h"
#include "VLAURemoteViewSwitches.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/KeyedUnarchiver.h"
#include "platform/ObjectRuntime/ClassRegistry.h"
#include "platform/Observation/NotificationCenter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unistd.h>

using platform::appkit::Application;
using platform::appkit::View;
using platform::appkit::ViewController;
using platform::appkit::Window;
using platform::foundation::Data;
using platform::foundation::Dictionary;
using platform::foundation::Value;
using platform::xpc::Arguments;
using platform::xpc::ReplyHandler;

namespace {

// Used by createGuestWindow when the controller has no view or its view has an empty size.
constexpr CGSize kDefaultGuestSize {320, 240};

// Pairs the maker of a controller with an optional maker of its window; with the latter empty,
// createGuestWindow uses a plain VLAURemoteGuestWindow.
struct ViewControllerClass {
    VLAURemoteViewServiceMarshal::ViewControllerFactory make;
    VLAURemoteViewServiceMarshal::GuestWindowFactory window;
};

// Maps class names to their makers. The built-in controller is entered on first use and bootstrap
// falls back on it, so that entry must stay. The map is never freed.
std::map<std::string, ViewControllerClass>& viewControllerClasses()
{
    static auto* classes = [] {
        auto* made = new std::map<std::string, ViewControllerClass>;
        made->emplace("VLAURemoteGuestViewController",
            ViewControllerClass{[] { return std::make_shared<VLAURemoteGuestViewController>(); }, {}});
        return made;
    }();
    return *classes;
}

// A class of that name exists but makes no view controller.
bool namesAnotherClass(const std::string& name)
{
    // These names count as existing classes even where the runtime registry does not know them, so
    // a request for one gets an error instead of the built-in controller.
    static const VLAURemoteViewClassSet foundationClasses {"NSObject", "NSString", "NSNumber", "NSData", "NSDate",
        "NSArray", "NSDictionary", "NSSet", "NSNull", "NSURL", "NSError", "NSValue", "NSView", "NSWindow",
        "NSResponder", "NSColor", "NSAppearance"};
    return foundationClasses.contains(name) || platform::runtime::ClassRegistry::lookUpClass(name) != nullptr;
}

std::string processName()
{
    return Application::processName();
}

} // namespace

// Registering a name again replaces the earlier makers, the built-in name included. Guests already
// created keep what they have.
void VLAURemoteViewServiceMarshal::registerViewControllerClass(std::string name, ViewControllerFactory factory,
    GuestWindowFactory windowClass)
{
    viewControllerClasses()[std::move(name)] = ViewControllerClass{std::move(factory), std::move(windowClass)};
}

VLAURemoteViewServiceMarshal::VLAURemoteViewServiceMarshal(PassKey, std::shared_ptr<platform::xpc::Connection> connection)
    : m_connection(std::move(connection))
{
}

// Does the setup that the constructor cannot, because shared_from_this and weak_from_this work
// only once a shared pointer owns the marshal. The other two overloads go through here and then
// add their controller or window.
std::shared_ptr<VLAURemoteViewServiceMarshal> VLAURemoteViewServiceMarshal::create(
    std::shared_ptr<platform::xpc::Connection> connection)
{
    auto marshal = std::make_shared<VLAURemoteViewServiceMarshal>(PassKey{}, std::move(connection));
    marshal->m_bridge = std::make_unique<VLAURemoteViewBridge>(marshal->m_connection->processIdentifier(),
        auditTokenForConnection(*marshal->m_connection));
    // The installers here act once per process or guard themselves, so later marshals pass through
    // them without adding a second hook or observer.
    installKeyFocusPolicy();
    VLAURemoteViewInstallRendezvousHooks();
    startMenuTrackingObservation();
    marshal->noteLive();
    if (platform::appkit::RemoteAccessibility::available())
        platform::appkit::RemoteAccessibility::setRemoteUIApp(true);
    // Comes last because it resumes the connection: from then on host messages may arrive, and a
    // bridge change needs the bridge made above.
    marshal->configureConnection();
    return marshal;
}

std::shared_ptr<VLAURemoteViewServiceMarshal> VLAURemoteViewServiceMarshal::create(
    std::shared_ptr<platform::xpc::Connection> connection, std::shared_ptr<ViewController> viewController)
{
    auto marshal = create(std::move(connection));
    marshal->m_viewController = std::move(viewController);
    // Remembered for tearDownGuest, which takes a supplied controller's view out of the guest
    // window and tells the controller of the end only if its view was in there. A null controller
    // counts as not supplied, and bootstrap then makes one.
    marshal->m_viewControllerSupplied = marshal->m_viewController != nullptr;
    return marshal;
}

std::shared_ptr<VLAURemoteViewServiceMarshal> VLAURemoteViewServiceMarshal::create(
    std::shared_ptr<platform::xpc::Connection> connection, std::shared_ptr<VLAURemoteGuestWindow> guestWindow)
{
    auto marshal = create(std::move(connection));
    // With a null window the marshal is the same as one created from the connection alone. An
    // adopted window is not owned yet: bootstrap enters this marshal in it, and until then
    // ownsGuestWindow() is false.
    if (guestWindow) {
        VLAURemoteViewMakeGuestWindow(guestWindow.get());
        marshal->m_guestWindow = std::move(guestWindow);
        marshal->m_guestWindowAdopted = true;
    }
    return marshal;
}

// Covers a marshal dropped without having been invalidated. After invalidation the window and
// controller are already released, and the second pass finds nothing to do.
VLAURemoteViewServiceMarshal::~VLAURemoteViewServiceMarshal()
{
    tearDownGuest();
}

// Builds a token from what the connection reports about its peer. Without a positive process
// identifier there is no peer to describe, and the result is empty.
std::optional<Data> VLAURemoteViewServiceMarshal::auditTokenForConnection(const platform::xpc::Connection& connection)
{
    if (connection.processIdentifier() <= 0)
        return std::nullopt;
    // The platform's layout: eight 32-bit words, the effective user at 1 and
    // the pid at 5, as "{?=[8I]}" describes.
    uint32_t words[8] = {};
    // The six words not set stay zero, so readers can rely only on the user and process
    // identifiers.
    words[1] = connection.effectiveUserIdentifier();
    words[5] = uint32_t(connection.processIdentifier());
    std::vector<uint8_t> bytes(sizeof words);
    std::memcpy(bytes.data(), words, sizeof words);
    return Data(std::move(bytes));
}

// Sets up both directions of the connection, what the host may call here and what this side may
// call there, and resumes it only when the interfaces and handlers are in place.
void VLAURemoteViewServiceMarshal::configureConnection()
{
    m_exportedProxy = VLAURemoteViewMainThreadProxy::proxyWithTarget(shared_from_this());
    m_connection->setExportedInterface(VLAURemoteViewInterface::serviceInterface());
    m_connection->setExportedObject(m_exportedProxy->exportedMethods(VLAURemoteViewInterface::serviceProtocol()));
    m_connection->setRemoteObjectInterface(VLAURemoteViewInterface::hostInterface());
    // The handlers may be called off the main thread while teardown touches windows, so the work
    // moves there. Weak pointers keep the connection, which the marshal owns, from owning the
    // marshal in return.
    auto invalidate = [weak = weak_from_this()] {
        VLAURemoteViewPerformOnMainThread([weak] {
            if (auto self = weak.lock())
                self->invalidateWithReason(0);
        });
    };
    // An interruption ends the marshal just as an invalidation does; there is no attempt to
    // reconnect. Several of these can fire for one loss, and invalidateWithReason acts on the
    // first alone.
    m_connection->setInterruptionHandler(invalidate);
    m_connection->setInvalidationHandler(invalidate);
    m_hostProxy = m_connection->remoteObjectProxyWithErrorHandler(
        [invalidate](const platform::foundation::ErrorValue& error) {
            VLAURemoteViewLog("guest lost the host: " + error.description());
            invalidate();
        });
    m_connection->resume();
}

void VLAURemoteViewServiceMarshal::sendToHost(const std::string& selector, Arguments arguments)
{
    m_hostProxy.call(selector, std::move(arguments));
}

// With a controller this is its view, which lies inside the container createGuestWindow made the
// window's content view. Without one, as with an adopted window, it is the content view itself.
std::shared_ptr<View> VLAURemoteViewServiceMarshal::guestRootView() const
{
    if (m_viewController)
        return m_viewController->view();
    return m_guestWindow ? m_guestWindow->contentView() : nullptr;
}

// A window this marshal created is its own for good. An adopted one can pass to a later marshal,
// so ownership then depends on which marshal the window names at present.
bool VLAURemoteViewServiceMarshal::ownsGuestWindow() const
{
    if (!m_guestWindow)
        return false;
    if (!m_guestWindowAdopted)
        return true;
    return m_guestWindow->remoteViewMarshal().get() == this;
}

void VLAURemoteViewServiceMarshal::reportContentSize(CGSize size)
{
    if (!m_invalidated)
        sendToHost("serviceContentSizeDidChange:", {VLAURemoteViewEncodeSize(size)});
}

// Sends each change of phase once; a second association, for example, does not announce Running
// again. The separate flag is needed because m_phase has a value before anything was sent, and
// that first phase must still go out. It does not check for invalidation, which lets
// invalidateWithReason announce its own phase.
void VLAURemoteViewServiceMarshal::advanceToPhase(VLAURemoteViewPhase phase)
{
    if (m_hasNotifiedPhase && m_phase == int64_t(phase))
        return;
    m_phase = int64_t(phase);
    m_hasNotifiedPhase = true;
    sendToHost("serviceDidAdvanceToPhase:", {Value(m_phase)});
}

// False for exactly the two selectors that performInvocation handles ahead of its general hop; the
// two places have to name the same ones.
bool VLAURemoteViewServiceMarshal::remoteViewProxyShouldRunSelectorOnMainThread(std::string_view selector)
{
    // Geometry steps number themselves in arrival order on the connection's queue.
    return selector != "hostViewDidChangeGeometry:hostWindowFrame:windowNumber:scaleFactor:"
        && selector != "hostWillChangeGeometryUnderFence:";
}

void VLAURemoteViewServiceMarshal::performInvocation(VLAURemoteViewInvocation invocation)
{
    const Arguments& arguments = invocation.arguments;
    if (invocation.selector == "hostViewDidChangeGeometry:hostWindowFrame:windowNumber:scaleFactor:") {
        // Numbered here, before the hop to the main thread. Steps still waiting there can then see
        // in hostGeometryStep that a newer one has arrived and skip their own geometry.
        const uint64_t step = ++m_latestGeometryStep;
        CGRect frame = *VLAURemoteViewDecodeRect(platform::xpc::valueAt(arguments, 0));
        double scale = *platform::xpc::valueAt(arguments, 3).doubleValue();
        VLAURunOnMainThread([weak = weak_from_this(), step, frame, scale] {
            if (auto self = weak.lock())
                self->hostGeometryStep(step, frame, scale);
        });
        return;
    }
    if (invocation.selector == "hostWillChangeGeometryUnderFence:") {
        // The fence comes in a message of its own ahead of the geometry it belongs to. It is
        // parked in m_pendingGeometryFence, and the next geometry step takes it.
        auto fence = VLAURemoteViewFence::fromArgument(arguments.at(0));
        VLAURunOnMainThread([weak = weak_from_this(), fence] {
            auto self = weak.lock();
            // After invalidation the fence is not stored, since no later step would make use of
            // it.
            if (self && !self->m_invalidated)
                self->m_pendingGeometryFence = fence;
        });
        return;
    }
    VLAURunOnMainThread([weak = weak_from_this(), invocation = std::move(invocation)] {
        if (auto self = weak.lock())
            self->handleOnMainThread(invocation);
    });
}

// Handles the host's remaining messages by selector. A selector that matches no branch is ignored
// without a reply. The branches check invalidation one by one, because some, such as the bridge
// change, still apply after it, and those with a reply have to answer in either case.
void VLAURemoteViewServiceMarshal::handleOnMainThread(const VLAURemoteViewInvocation& invocation)
{
    const std::string& selector = invocation.selector;
    const Arguments& arguments = invocation.arguments;
    auto value = [&](size_t index) { return platform::xpc::valueAt(arguments, index); };
    // A value of the wrong type reads as false here, and as 0 in the integer helper below.
    auto flag = [&](size_t index) { return value(index).boolValue().value_or(false); };
    auto integer = [&](size_t index) { return value(index).integerValue().value_or(0); };
    auto optionalString = [](const Value& text) { return text.string() ? std::optional(*text.string()) : std::nullopt; };

    if (selector == "bootstrapWithParameters:reply:") {
        bootstrap(value(0), invocation.reply);
    } else if (selector
        == "associateWithHostViewFrame:windowNumber:scaleFactor:isKeyWindow:isFirstResponder:windowLevel:reply:") {
        associate(*VLAURemoteViewDecodeRect(value(0)), *value(2).doubleValue(), flag(3), flag(4), integer(5),
            invocation.reply);
    } else if (selector == "hostWindowDidChangeFrame:windowNumber:scaleFactor:level:") {
        if (m_invalidated)
            return;
        // A scale that cannot be read becomes 0 and leaves the last one standing.
        double scale = value(2).doubleValue().value_or(0);
        if (scale > 0)
            m_hostScaleFactor = scale;
        int64_t level = integer(3);
        // Level 0 is taken as no news and leaves the window's level alone. A rendezvous surface is
        // excluded, as in associate().
        if (level != 0 && !m_rendezvousSurface && m_guestWindow)
            m_guestWindow->setLevel(platform::appkit::WindowLevel(level));
    } else if (selector == "hostWindowDidChangeKeyness:isActiveApp:") {
        m_hostWindowIsKey = flag(0);
        updateGuestHostFocus();
    } else if (selector == "hostAppearanceDidChange:") {
        const std::string* name = value(0).string();
        if (m_invalidated || !name)
            return;
        // A name the platform does not know leaves the present appearance in place.
        if (auto appearance = platform::appkit::Appearance::named(*name)) {
            if (m_guestWindow)
                m_guestWindow->setAppearance(appearance);
            if (m_viewController)
                m_viewController->view()->setAppearance(appearance);
        }
    } else if (selector == "hostBridgeDidChange:") {
        // Applied even after invalidation: the bridge outlives the guest.
        auto change = VLAURemoteViewBridgeChange::decode(value(0), VLAURemoteViewInterface::allowedClasses());
        if (change)
            m_bridge->applyRemoteChange(*change);
    } else if (selector == "hostWindowBackgroundColorDidChange:") {
        if (m_invalidated || !m_guestWindow)
            return;
        // A colour that cannot be decoded becomes clear, so the host shows through instead of an
        // old background staying.
        m_guestWindow->setBackgroundColor(
            VLAURemoteViewDecodeColor(value(0)).value_or(platform::graphics::Color::clear()));
    } else if (selector == "hostSafeAreaInsetsDidChange:") {
        if (m_invalidated)
            return;
        // The insets are not applied to a view; they are stored in the bridge under a key, where
        // the guest can read them. Undecodable insets keep the previous entry.
        if (auto insets = VLAURemoteViewDecodeInsets(value(0)))
            m_bridge->setObject(VLAURemoteViewEncodeInsetsValue(*insets), "hostSafeAreaInsets");
    } else if (selector == "requestResizeToSize:animate:reply:") {
        // The host waits for an answer, so a guest that is gone replies with a zero size instead
        // of staying silent.
        if (m_invalidated || !m_guestWindow) {
            invocation.reply({VLAURemoteViewEncodeSize(CGSizeZero)});
            return;
        }
        setGuestWindowContentSize(*VLAURemoteViewDecodeSize(value(0)), flag(1));
        // Answers with the frame the window has now, which may differ from the size asked for.
        invocation.reply({VLAURemoteViewEncodeSize(m_guestWindow->frame().size)});
    } else if (selector == "handleHostRequest:reply:") {
        // Hooks are optional for a controller. Without them, or with a null answer, the host gets
        // an empty dictionary, so it always receives a reply of the same kind.
        auto* hooks = dynamic_cast<VLAURemoteGuestViewControllerHooks*>(m_viewController.get());
        std::optional<Value> answer = hooks ? hooks->handleHostRequest(value(0)) : std::nullopt;
        invocation.reply({answer && !answer->isNull() ? *answer : Value(Dictionary {})});
    } else if (selector == "hostViewBecameFirstResponderInDirection:") {
        if (m_invalidated || !ownsGuestWindow())
            return;
        // The order matters: the flag is set first because updateGuestHostFocus derives host focus
        // from it, and the window is made key before a view in it is selected.
        m_hostViewIsFirstResponder = true;
        updateGuestHostFocus();
        makeGuestWindowKey();
        m_guestWindow->remoteViewSelectKeyViewInDirection(uint64_t(integer(0)));
    } else if (selector == "hostViewResignedFirstResponder") {
        if (m_invalidated || !ownsGuestWindow())
            return;
        // Host focus is withdrawn before the first responder is cleared, so the window no longer
        // counts as focused while its view resigns.
        m_hostViewIsFirstResponder = false;
        updateGuestHostFocus();
        m_guestWindow->makeFirstResponder(nullptr);
        releaseGuestKeyFocus();
    } else if (selector == "hostRequestsRendezvousWindowClose") {
        // Closes rendezvous surfaces only, and of those only windows whose style has a close
        // button; a main guest window ignores the request.
        if (m_rendezvousSurface && m_guestWindow
            && (m_guestWindow->styleMask() & platform::appkit::kWindowStyleMaskClosable))
            m_guestWindow->close();
    } else if (selector == "hostWindowReceivedMouseEventOfType:") {
        if (!m_invalidated && m_associated && ownsGuestWindow())
            VLAURemoteViewPostFakeMouseEvent(*m_guestWindow, platform::appkit::EventType(integer(0)));
    } else if (selector == "hostWindowModalStateDidChange:") {
        if (!ownsGuestWindow() || m_invalidated)
            return;
        if (VLAURemoteViewTraceEnabled())
            VLAURemoteViewLog("guest " + m_guestWindow->className() + " host window "
                + (flag(0) ? "blocked" : "no longer blocked") + " by a modal session");
        m_guestWindow->setRemoteViewHostBlocked(flag(0));
    } else if (selector == "hostWindowOcclusionStateDidChange:") {
        if (ownsGuestWindow() && !m_invalidated)
            m_guestWindow->setRemoteViewHostVisible(flag(0));
    } else if (selector == "hostWindowMoveDidChange:") {
        if (m_rendezvousSurface && ownsGuestWindow() && !m_invalidated)
            VLAURemoteViewSurfaceHostMoveDidChange(*m_guestWindow, flag(0));
    } else if (selector == "hostViewLiveResizeDidChange:") {
        // Passes on changes only, so that the start and end calls on the window stay paired.
        // tearDownGuest makes the closing call if the guest goes in the middle of a live resize.
        if (!ownsGuestWindow() || m_invalidated || flag(0) == m_guestWindowInLiveResize)
            return;
        m_guestWindowInLiveResize = flag(0);
        if (m_guestWindowInLiveResize)
            m_guestWindow->startLiveResize();
        else
            m_guestWindow->endLiveResize();
    } else if (selector == "exchangeAccessibilityToken:windowToken:enhancedUserInterface:reply:") {
        exchangeAccessibilityToken(value(0), value(1), flag(2), invocation.reply);
    } else if (selector == "accessibilityTokenForFocusedElementWithReply:") {
        // Only a view can be named as the focused element. If the window itself or nothing is
        // first responder, the reply carries a null value.
        auto focused = m_guestWindow ? std::dynamic_pointer_cast<View>(m_guestWindow->firstResponder()) : nullptr;
        if (m_invalidated || !focused || !platform::appkit::RemoteAccessibility::available())
            invocation.reply({Value()});
        else
            invocation.reply({Value(platform::appkit::RemoteAccessibility::tokenForLocalElement(focused))});
    } else if (selector == "performAccessibilityRequest:reply:") {
        answerAccessibilityRequest(value(0), invocation.reply);
    } else if (selector == "guestWindowSizeForProposedSize:reply:") {
        CGSize proposed = *VLAURemoteViewDecodeSize(value(0));
        // A guest that is gone has no say, and the proposed size goes back unchanged.
        if (!m_invalidated && m_guestWindow)
            proposed = m_guestWindow->windowWillResizeToSize(proposed);
        invocation.reply({VLAURemoteViewEncodeSize(proposed)});
    } else if (selector == "validateGuestAction:title:tag:reply:") {
        // An action that is not a string counts as not found and not enabled; the host still gets
        // its reply.
        const auto [found, enabled] = value(0).string()
            ? validateGuestAction(*value(0).string(), optionalString(value(1)), integer(2))
            : std::pair {false, false};
        invocation.reply({Value(found), Value(enabled)});
    } else if (selector == "performGuestAction:title:tag:") {
        if (value(0).string())
            performGuestAction(*value(0).string(), optionalString(value(1)), integer(2));
    } else if (selector == "invalidateWithReason:") {
        invalidateWithReason(integer(0));
    }
}

// Prepares the guest in one of three ways: it takes over an adopted window, builds a window for a
// controller already present, or makes a controller by name first. The window is not placed or
// shown yet; associate() does that.
void VLAURemoteViewServiceMarshal::bootstrap(const Value& request, ReplyHandler reply)
{
    if (m_guestWindowAdopted && m_guestWindow) {
        auto previous = m_guestWindow->remoteViewMarshal();
        if (previous.get() != this) {
            // The earlier marshal lets go before this one enters itself in the window. Its
            // key-event monitor would otherwise stay active beside the new one for the same
            // window.
            if (previous)
                previous->releaseAdoptedGuestWindow();
            configureGuestWindow();
            m_guestWindow->setRemoteViewMarshal(shared_from_this());
            if (auto* guest = dynamic_cast<VLAURemoteGuestViewController*>(m_viewController.get()))
                guest->setServiceMarshal(shared_from_this());
        }
        replyToBootstrap(reply);
        return;
    }
    if (m_viewController) {
        // The guest was set up by an earlier bootstrap. The host gets an empty answer without an
        // error, and the existing window stays as it is.
        if (m_guestWindow) {
            reply({Value(Dictionary {}), Value()});
            return;
        }
        createGuestWindow();
        replyToBootstrap(reply);
        return;
    }
    std::string name = m_requestedViewControllerClassName;
    // A class name in the request takes precedence over m_requestedViewControllerClassName; a
    // value that is not a string is ignored.
    if (const Value* requested = request.find(VLAURemoteViewServiceViewControllerClassNameKey);
        requested && requested->string())
        name = *requested->string();
    auto& classes = viewControllerClasses();
    auto found = classes.find(name);
    // An unregistered name goes one of two ways. "NSView" exists but makes no view controller, so
    // the host gets an error. A name no class has, or an empty one, falls back to the built-in
    // controller.
    if (found == classes.end()) {
        if (!name.empty() && namesAnotherClass(name)) {
            reply({Value(Dictionary {}),
                Value(VLAURemoteViewError(VLAURemoteViewErrorNotAViewController, name + " is not a view controller"))});
            return;
        }
        found = classes.find("VLAURemoteGuestViewController");
    }
    m_viewController = found->second.make();
    createGuestWindow();
    replyToBootstrap(reply);
}

void VLAURemoteViewServiceMarshal::replyToBootstrap(const ReplyHandler& reply)
{
    Dictionary answer;
    // Names the class really in use, which after a fallback differs from the requested one. It is
    // empty for an adopted window without a controller.
    answer.set(Value(VLAURemoteViewServiceViewControllerClassNameKey),
        Value(m_viewController ? m_viewController->className() : std::string()));
    answer.set(Value(VLAURemoteViewServiceProcessIdentifierKey), Value(int32_t(::getpid())));
    answer.set(Value(VLAURemoteViewServiceNameKey), Value(processName()));
    answer.set(Value(VLAURemoteViewBridgeSnapshotKey), Value(m_bridge->snapshot()));
    reply({Value(std::move(answer)), Value()});
    // Follows the reply, so the answer is handed to the connection before the phase message.
    advanceToPhase(VLAURemoteViewPhase::Configuring);
}

// Needs m_viewController to be set. It puts the controller's view into a layer-backed container,
// makes the window, and links window and controller to this marshal. The links back are undone in
// tearDownGuest.
void VLAURemoteViewServiceMarshal::createGuestWindow()
{
    std::shared_ptr<View> view = m_viewController->view();
    // A controller without a view gets an empty one of the default size, so the steps below always
    // have a view to work with.
    if (!view) {
        m_viewController->setView(View::create(CGRect{{0, 0}, kDefaultGuestSize}));
        view = m_viewController->view();
    }
    CGSize size = view->frame().size;
    if (!(size.width > 0) || !(size.height > 0))
        size = kDefaultGuestSize;
    auto container = View::create(CGRect{{0, 0}, size});
    container->setWantsLayer(true);
    view->setFrame(container->bounds());
    // The view follows the container's size in both directions, so a resize of the content view
    // carries over to it.
    view->setAutoresizingMask(platform::appkit::kViewWidthSizable | platform::appkit::kViewHeightSizable);
    container->addSubview(view);

    GuestWindowFactory windowClass;
    // Looked up by the controller's own class name rather than the requested one, so a supplied
    // controller of a registered class gets its window class too.
    if (auto found = viewControllerClasses().find(m_viewController->className());
        found != viewControllerClasses().end())
        windowClass = found->second.window;
    CGRect contentRect {{0, 0}, size};
    auto window = windowClass ? windowClass(contentRect) : nullptr;
    // Reached both when no window class is registered and when its factory returns null. The plain
    // window has no title bar or border.
    if (!window)
        window = Window::create<VLAURemoteGuestWindow>(contentRect, platform::appkit::WindowStyleMask(0));
    m_guestWindow = window;
    m_guestWindow->setRemoteViewMarshal(shared_from_this());
    configureGuestWindow();
    m_guestWindow->setContentView(container);
    if (auto* guest = dynamic_cast<VLAURemoteGuestViewController*>(m_viewController.get()))
        guest->setServiceMarshal(shared_from_this());
}

// Gives the window the look of embedded content: see-through and still there when the application
// is deactivated. The two VLAURemoteViewConfiguringGuestWindow calls bracket the changes, so an
// early return added between them would leave the state on.
void VLAURemoteViewServiceMarshal::configureGuestWindow()
{
    VLAURemoteViewConfiguringGuestWindow(true);
    m_guestWindow->setOpaque(false);
    m_guestWindow->setBackgroundColor(platform::graphics::Color::clear());
    // A rendezvous surface is a window in its own right and keeps its own shadow and window
    // cycling behaviour.
    if (!m_rendezvousSurface) {
        m_guestWindow->setHasShadow(false);
        // Transient and ignored when cycling windows.
        m_guestWindow->setCollectionBehavior(platform::appkit::WindowCollectionBehavior(72));
    }
    m_guestWindow->setHidesOnDeactivate(false);
    VLAURemoteViewConfiguringGuestWindow(false);
}

// Ties the guest to the host view: takes over the host's state, places and shows the window,
// publishes its layer context and answers with what the host needs to display it. It can run more
// than once; the observer and the key monitor are then not added again.
void VLAURemoteViewServiceMarshal::associate(CGRect viewFrame, double scale, bool key, bool firstResponder,
    int64_t level, const ReplyHandler& reply)
{
    m_hostWindowIsKey = key;
    if (m_invalidated || !m_guestWindow || !ownsGuestWindow()) {
        // An empty frame with context 0 and window 0 tells the host that there is no guest to
        // show.
        reply({VLAURemoteViewEncodeRect(CGRectZero), Value(0), Value(0)});
        return;
    }
    m_hostViewFrame = viewFrame;
    // A scale of 0 would be useless for rendering, so it counts as 1.
    m_hostScaleFactor = scale == 0 ? 1.0 : scale;
    m_associated = true;
    m_hostViewIsFirstResponder = firstResponder;
    auto* hooks = dynamic_cast<VLAURemoteGuestViewControllerHooks*>(m_viewController.get());
    // A guest that sizes itself sets the requested size, which placeGuestWindow prefers over the
    // host view's. It has to be known before the placement below.
    if (hooks && hooks->remoteViewSizesItself())
        m_requestedContentSize = hooks->remoteViewContentSize();
    // Placed before it is ordered front, so the window does not first appear at its old position.
    placeGuestWindow();
    if (!m_rendezvousSurface)
        m_guestWindow->setLevel(platform::appkit::WindowLevel(level));
    m_guestWindow->orderFront();
    if (!m_hostViewIsFirstResponder && !m_rendezvousSurface) {
        // Ordering the window front may give a view first responder status although the host view
        // does not have it. It is cleared now and once more from the main thread block, which
        // covers a view that takes it a little later. The block leaves it alone if host focus has
        // come in the meantime.
        m_guestWindow->makeFirstResponder(nullptr);
        VLAURemoteViewPerformOnMainThread([weak = weak_from_this()] {
            auto self = weak.lock();
            if (self && self->m_guestWindow && !self->m_guestWindow->remoteViewHasHostFocus())
                self->m_guestWindow->makeFirstResponder(nullptr);
        });
    }
    installKeyEventMonitor();
    if (!m_rendezvousSurface && !m_resizeObserved) {
        m_resizeObserved = true;
        // The size already reached is the baseline, so the first report is of a real change; the
        // host learns the present frame from the reply.
        m_reportedGuestSize = m_guestWindow->frame().size;
        // Filtered to the guest window, so resizes of other windows in this process do not arrive
        // here. Letting go of the returned token in tearDownGuest ends the observation.
        m_guestResizeObserver = platform::observation::NotificationCenter::defaultCenter().addObserver(
            platform::appkit::kWindowDidResizeNotification, m_guestWindow.get(), nullptr,
            [weak = weak_from_this()](const platform::observation::Notification&) {
                if (auto self = weak.lock())
                    self->noteGuestResized();
            });
    }
    // Comes after the window was ordered front, because the event mask can be synchronized only
    // once the window has a number.
    m_publishedContextID = publishLayerHostingContext();
    if (m_publishedContextID)
        m_guestWindow->renderToSurface(m_hostScaleFactor);
    if (m_rendezvousSurface)
        VLAURemoteViewSurfaceHideFrame(*m_guestWindow);
    // A new association starts as visible and not blocked; the host's occlusion and modal messages
    // change that later.
    m_guestWindow->setRemoteViewHostVisible(true);
    m_guestWindow->setRemoteViewHostBlocked(false);
    VLAURemoteViewConsiderChildWindows(*this);
    if (hooks)
        hooks->remoteViewDidAssociate();
    // Running goes out before the reply, after the controller's hook has had its turn with the
    // window in place.
    advanceToPhase(VLAURemoteViewPhase::Running);
    updateGuestHostFocus();
    // The frame is the one the window really has, which can differ from the host view's when the
    // guest sizes itself or keeps its size.
    reply({VLAURemoteViewEncodeRect(m_guestWindow->frame()), Value(m_publishedContextID),
        Value(int64_t(m_guestWindow->windowNumber()))});
}

// Returns the number of the context the host is to show, or 0 if the window has none. The other
// methods read 0 as not published and then neither render nor synchronize.
uint32_t VLAURemoteViewServiceMarshal::publishLayerHostingContext()
{
    auto context = m_guestWindow->contextForLayerHosting();
    if (!context) {
        VLAURemoteViewLog("the guest window has no layer-hosting context.");
        return 0;
    }
    // Only the host this connection comes from may show the guest.
    const int32_t host = m_connection->processIdentifier();
    if (context->restrictedHostProcessId() != std::optional<pid_t>(host))
        context->setRestrictedHostProcessId(host);
    // A mask that cannot be read does not stop the publishing: the guest is shown all the same,
    // but clicks do not reach it.
    if (!synchronizeEventMask(*context))
        VLAURemoteViewLog("could not read the guest window's event mask; clicks will not reach the guest.");
    return context->contextId();
}

// Brings two receivers up to date, the layer context and the host, each compared on its own, so an
// unchanged mask causes no traffic. It returns false while the window has no number or its mask is
// empty, and then changes nothing.
bool VLAURemoteViewServiceMarshal::synchronizeEventMask(platform::quartz::Context& context)
{
    const uint32_t mask = m_guestWindow->eventMask();
    if (m_guestWindow->windowNumber() == 0 || mask == 0)
        return false;
    if (context.eventMask() != mask)
        context.setEventMask(mask);
    if (mask != m_eventMaskSentToHost) {
        // Recorded before sending, so the next call with the same mask stays quiet.
        m_eventMaskSentToHost = mask;
        if (VLAURemoteViewTraceEnabled()) {
            char line[48];
            std::snprintf(line, sizeof line, "guest event mask 0x%x", mask);
            VLAURemoteViewLog(line);
        }
        sendToHost("serviceWindowEventMaskDidChange:", {Value(mask)});
    }
    return true;
}

void VLAURemoteViewServiceMarshal::guestWindowEventMaskDidChange()
{
    if (m_invalidated || m_publishedContextID == 0 || !m_guestWindow)
        return;
    // Setting RV_MASK_SYNC to "off" stops these later updates. The first synchronization in
    // publishLayerHostingContext does not look at it.
    const char* sync = std::getenv("RV_MASK_SYNC");
    if (sync && std::string_view(sync) == "off")
        return;
    if (auto context = m_guestWindow->contextForLayerHosting())
        synchronizeEventMask(*context);
}

// Called by the next marshal as it takes over the window. This one keeps its pointer and
// connection, but once the window names the other marshal, ownsGuestWindow() is false and the host
// messages that check it do nothing to the window.
void VLAURemoteViewServiceMarshal::releaseAdoptedGuestWindow()
{
    removeKeyEventMonitor();
    m_associated = false;
}

// Ends the marshal once, whatever the reason given, which is not used. The order is: announce the
// phase while the connection still carries messages, tell the rendezvous code while the guest
// window still exists, take the guest down, then close the connection.
void VLAURemoteViewServiceMarshal::invalidateWithReason(int64_t)
{
    if (m_invalidated)
        return;
    // Set first, because closing the connection can call the invalidation handler, which leads
    // back here; the second call returns at the check above.
    m_invalidated = true;
    advanceToPhase(VLAURemoteViewPhase::Invalidated);
    if (!m_rendezvousSurface)
        VLAURemoteViewMarshalWillInvalidate(*this);
    tearDownGuest();
    m_connection->invalidate();
}

void VLAURemoteViewServiceMarshal::tearDownGuest()
{
    // The observation ends before anything is done to the window, so changes during teardown are
    // not reported to the host.
    m_resizeObserved = false;
    m_guestResizeObserver.reset();
    // Balances a startLiveResize whose end the host can no longer send. The ownership check leaves
    // a window alone that another marshal has taken over.
    if (m_guestWindow && m_guestWindowInLiveResize && ownsGuestWindow())
        m_guestWindow->endLiveResize();
    m_guestWindowInLiveResize = false;
    if (m_guestWindowAdopted) {
        removeKeyEventMonitor();
        // If a later marshal has taken the window over, its focus state and visibility belong to
        // that one, and this marshal just drops its pointer.
        if (m_guestWindow && m_guestWindow->remoteViewMarshal().get() == this) {
            m_guestWindow->setRemoteViewHostWindowIsKey(false);
            m_guestWindow->setRemoteViewHasHostFocus(false);
            m_guestWindow->setRemoteViewHostBlocked(false);
            // The rendezvous code may keep a surface's window after its host went.
            if (!m_rendezvousSurface || !VLAURemoteViewSurfaceLostHost(*m_guestWindow))
                m_guestWindow->orderOut();
            m_guestWindow->setRemoteViewMarshal(nullptr);
        }
        // The creator decides about closing an adopted window.
        m_guestWindow.reset();
        m_viewController.reset();
        return;
    }
    if (m_viewController) {
        auto* hooks = dynamic_cast<VLAURemoteGuestViewControllerHooks*>(m_viewController.get());
        // Asks for the view only if it is loaded, so that teardown does not make the controller
        // create one.
        bool inGuestWindow = m_viewController->isViewLoaded() && m_guestWindow
            && m_viewController->view()->window() == m_guestWindow;
        // A controller made here is always told. A supplied one is told only if its view really
        // was in this guest window, since its owner may be using it elsewhere by now.
        if (hooks && (!m_viewControllerSupplied || inGuestWindow))
            hooks->remoteViewWillInvalidate();
        // Frees the supplied view from the container, so its owner can put it into another window.
        if (m_viewControllerSupplied && inGuestWindow)
            m_viewController->view()->removeFromSuperview();
        // Moved to a local so that the member is already empty when the controller is destroyed at
        // the end of this block.
        auto controller = std::move(m_viewController);
        m_viewController.reset();
        // The guest controller holds this marshal; let go of it last.
        if (auto* guest = dynamic_cast<VLAURemoteGuestViewController*>(controller.get()))
            guest->setServiceMarshal(nullptr);
    }
    removeKeyEventMonitor();
    if (m_guestWindow) {
        m_guestWindow->orderOut();
        m_guestWindow.reset();
    }
}

// Swaps accessibility elements with the host: its parent and window tokens are kept here, and
// tokens for the root view's direct subviews go back. The reply is an empty array when
// accessibility is unavailable, there is no root view, the marshal is invalidated or the element
// token holds no data.
void VLAURemoteViewServiceMarshal::exchangeAccessibilityToken(const Value& elementToken, const Value& windowToken,
    bool enhanced, const ReplyHandler& reply)
{
    using platform::appkit::RemoteAccessibility;
    auto root = guestRootView();
    if (!RemoteAccessibility::available() || !root || m_invalidated || !elementToken.data()) {
        reply({Value(platform::foundation::Array {})});
        return;
    }
    // Tokens resolve for the peer of this connection only: one that names
    // another process is forged, and yields no element.
    const int32_t host = hostProcessIdentifier();
    RemoteAccessibility::registerRemoteUIProcessIdentifier(host);
    auto fromPeer = [host](const Value& token) -> std::optional<platform::appkit::RemoteAccessibilityElement> {
        if (!token.data())
            return std::nullopt;
        auto element = RemoteAccessibility::remoteElementForToken(*token.data());
        // A token that names a process other than the connected host is treated like one that does
        // not resolve.
        if (!element || element->token.pid != host)
            return std::nullopt;
        element->presenterProcessIdentifier = host;
        return element;
    };
    auto parent = fromPeer(elementToken);
    // The window token is looked at only if the parent resolved, so a host window is never stored
    // without its parent.
    auto window = parent ? fromPeer(windowToken) : std::nullopt;
    // A token that fails also clears what an earlier exchange stored, so the two fields reflect
    // the latest exchange.
    m_hostAccessibilityParent = parent ? Value(*elementToken.data()) : Value();
    m_hostAccessibilityWindow = window ? Value(*windowToken.data()) : Value();
    // Never set back to NO here: another host, or the guest's own assistive client, may want it still.
    if (enhanced)
        platform::appkit::Application::shared().accessibilitySetValueForAttribute(Value(true),
            platform::appkit::Application::kEnhancedUserInterfaceAttribute);
    platform::foundation::Array tokens;
    // The guest's own tokens are given only in return for a valid parent; otherwise the array
    // stays empty.
    if (parent) {
        for (const auto& child : root->subviews()) {
            auto token = RemoteAccessibility::tokenForLocalElement(child);
            // A subview for which no token can be made is left out, so the array may be shorter
            // than the list of subviews.
            if (!token.empty())
                tokens.append(Value(token));
        }
    }
    reply({Value(std::move(tokens))});
}

