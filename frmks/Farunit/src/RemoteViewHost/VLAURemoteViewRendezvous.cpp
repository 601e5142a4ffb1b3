// VLAURemoteViewRendezvous: accepting, building, showing, following and ending the host windows of a remote view's
// rendezvous.
#include "VLAURemoteViewRendezvous.h"

#include "VLAURemoteViewController.h"
#include "VLAURemoteViewMainThread.h"
#include "VLAURemoteViewModalSessions.h"
#include "VLAURemoteViewSwitches.h"

#include "platform/AppKit/Appearance.h"
#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Queue.h"

#include <algorithm>
#include <chrono>

using platform::appkit::Window;
using platform::appkit::WindowOrderingMode;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

using namespace std::chrono_literals;

// Counted from showWhenReady(), not from the guest's request; only framed windows are held back by
// it.
constexpr auto kShowFallback = 1s;
// The resize handler has to return a size to the window, so each question to the guest carries
// this limit.
constexpr double kResizeAnswerTimeout = 0.1;
constexpr platform::appkit::WindowLevel kModalPanelLevel = 8;
// Style bits that a framed host window never takes from the guest's mask. The nonactivating bit
// can still come back through the owner window, in VLAURemoteViewRendezvousHostStyleMask().
constexpr platform::appkit::WindowStyleMask kFramedRemoved = platform::appkit::kWindowStyleMaskUtilityWindow
    | platform::appkit::kWindowStyleMaskDocModalWindow | platform::appkit::kWindowStyleMaskNonactivatingPanel
    | platform::appkit::kWindowStyleMaskHUDWindow;

// Callers build the text before the switch is read, so trace arguments are evaluated even with
// tracing off and have to be valid at the point of the call.
void trace(const std::string& line)
{
    if (VLAURemoteViewTraceEnabled())
        VLAURemoteViewLog(line);
}

// The two kinds that keep the guest's style mask, wait for its first content before showing and
// stay open when the view hides. The other kinds are borderless and depend on the view's window.
bool framed(int64_t kind)
{
    return kind == int64_t(VLAURendezvousKind::ApplicationModal) || kind == int64_t(VLAURendezvousKind::FreeStanding);
}

bool isSheet(const VLAURemoteRendezvousRecord& record)
{
    return record.parameters.kind == int64_t(VLAURendezvousKind::Sheet);
}

// A value of the wrong class counts as absent.
std::optional<int64_t> integerAt(const Dictionary& properties, const char* key)
{
    const Value* value = properties.find(key);
    return value && value->isNumber() ? value->integerValue() : std::nullopt;
}

// A flag may arrive as a number as well as a boolean; both are taken.
std::optional<bool> flagAt(const Dictionary& properties, const char* key)
{
    const Value* value = properties.find(key);
    return value && (value->isNumber() || value->isBoolean()) ? value->boolValue() : std::nullopt;
}

// Null means absent or not text. The pointer is borrowed, so use it while the dictionary is still
// there.
const std::string* textAt(const Dictionary& properties, const char* key)
{
    const Value* value = properties.find(key);
    return value ? value->string() : nullptr;
}

// The application's modal session for a rendezvous window, for as long as it runs.
void runAppModalSession(VLAURemoteRendezvousRecord& record)
{
    if (!record.window || record.ended)
        return;
    // Set before the blocking call below, because end() and didChangeModalSession() read it, while
    // the session runs, to learn whether there is a session to stop. The caller must hold a strong
    // reference: end() may drop the record from the map meanwhile, and the lines after the call
    // still use it.
    record.inModalSession = true;
    trace("host begins modal session for rendezvous " + record.identifier);
    platform::appkit::Application::shared().runModalForWindow(record.window);
    record.inModalSession = false;
    VLAURemoteViewModalSessionDidEnd(record.window);
    trace("host modal session for rendezvous " + record.identifier + " ended");
}

} // namespace

std::shared_ptr<VLAURemoteView> VLAURemoteRendezvousRecord::nestedView() const
{
    return controller ? controller->remoteView() : nullptr;
}

// The nested views' delegate: tells the rendezvous when one loses its connection.
struct VLAURemoteViewRendezvous::NestedDelegate : VLAURemoteViewDelegate {
    explicit NestedDelegate(VLAURemoteViewRendezvous& owner) : owner(&owner) { }
    void remoteViewDidInvalidate(VLAURemoteView& view) override
    {
        if (owner)
            owner->nestedViewDidInvalidate(view);
    }
    // Set to null by the rendezvous' destructor, after which a late invalidation does nothing.
    VLAURemoteViewRendezvous* owner;
};

platform::appkit::WindowLevel VLAURendezvousWindowLevel(const VLAURendezvousParameters& parameters, const Window* owner)
{
    auto level = platform::appkit::WindowLevel(parameters.windowLevel);
    if (owner)
        level = std::max(level, owner->level());
    // Only modal windows at level 8 or lower are moved. With a requested level of 0 and an owner
    // at 3, the maximum is 3 and the result 8; a requested level of 25 stays 25.
    if (parameters.kind == int64_t(VLAURendezvousKind::ApplicationModal) && level < 9)
        level = kModalPanelLevel;
    return level;
}

platform::appkit::WindowStyleMask VLAURemoteViewRendezvousHostStyleMask(const VLAURendezvousParameters& parameters,
    const Window* owner)
{
    platform::appkit::WindowStyleMask style = framed(parameters.kind) ? (parameters.styleMask & ~kFramedRemoved)
                                                                      : platform::appkit::kWindowStyleMaskBorderless;
    // A window over a nonactivating panel becomes nonactivating itself. An application-modal one
    // is left out, since showNow() activates the application for it.
    if (owner && VLAURemoteViewWindowIsNonactivatingPanel(*owner)
        && parameters.kind != int64_t(VLAURendezvousKind::ApplicationModal))
        style |= platform::appkit::kWindowStyleMaskNonactivatingPanel;
    return style;
}

VLAURemoteViewRendezvous::VLAURemoteViewRendezvous(VLAURemoteView& view)
    : m_view(view), m_nestedDelegate(std::make_shared<NestedDelegate>(*this))
{
}

VLAURemoteViewRendezvous::~VLAURemoteViewRendezvous()
{
    // Cleared before endAll(), so that connections lost while the windows are being ended do not
    // call back into an object under destruction.
    m_nestedDelegate->owner = nullptr;
    endAll();
}

// A delegate that returns true has taken the request over together with its reply, so nothing is
// presented or answered here. Otherwise the reply carries the result of present().
void VLAURemoteViewRendezvous::add(const VLAURendezvousParameters& parameters, const platform::xpc::Endpoint& endpoint,
    const VLAURemoteViewMarshalDelegate::RendezvousReply& reply)
{
    if (auto delegate = m_view.delegate().lock();
        delegate && delegate->remoteViewWindowForRendezvous(m_view, parameters, endpoint, reply))
        return;
    reply(present(parameters, endpoint));
}

// False means that no window or record was made. True means only that the record exists: a framed
// window may still be waiting for content, and the connection can still fail and end it.
bool VLAURemoteViewRendezvous::present(const VLAURendezvousParameters& parameters, const platform::xpc::Endpoint& endpoint)
{
    const auto viewWindow = m_view.window();
    // Relies on the order of the enumeration: values from 0 up to ServiceChildWindow need the view
    // to be in a window.
    const bool needsWindow = parameters.kind >= 0 && parameters.kind <= int64_t(VLAURendezvousKind::ServiceChildWindow);
    // An identifier already in use is turned away; otherwise the new record would replace the old
    // one in m_records and end() could no longer reach the first window.
    if (!endpoint.isValid() || !parameters.identifier || parameters.identifier->empty() || m_view.invalidated()
        || parameters.kind < 0 || parameters.kind > int64_t(VLAURendezvousKind::FreeStanding)
        || (needsWindow && !viewWindow) || m_records.count(*parameters.identifier))
        return false;
    const std::string identifier = *parameters.identifier;

    // The window.
    const auto style = VLAURemoteViewRendezvousHostStyleMask(parameters, viewWindow.get());
    // Despite its name, contentRect is treated as a frame rectangle: create() wants the content
    // part, so the style's borders are taken off first. If a title bar took 28 points, a height of
    // 300 would give a content height of 272.
    std::shared_ptr<VLAURemoteRendezvousHostWindow> window = Window::create<VLAURemoteRendezvousHostPanel>(
        Window::contentRectForFrameRect(parameters.contentRect, style), style);
    window->setKeyness(parameters.keyness);
    // Level and style are later worked out against this owner, so it has to be set before
    // applyProperties() runs below.
    window->setOwnerWindow(viewWindow);
    window->setActivatesApp(parameters.kind == int64_t(VLAURendezvousKind::ApplicationModal));
    window->setBecomesKeyOnlyIfNeeded(false);
    window->setFloatingPanel(false);
    if (framed(parameters.kind)) {
        window->setCornerMaskDefinesShape(true);
        window->setOpaque(parameters.opaque);
        window->setTitle(parameters.title.value_or(""));
        if (parameters.appearanceName)
            window->setAppearance(platform::appkit::Appearance::named(*parameters.appearanceName));
    } else {
        window->setOpaque(false);
    }
    window->setHasShadow(parameters.hasShadow);
    window->setHidesOnDeactivate(false);

    // The nested connection, to the guest's window.
    std::weak_ptr<VLAURemoteViewController> weakController;
    // The weak reference to the delegate stands for the life of this object: the callback touches
    // `this` only while it can be locked. A failed connection ends the window by its identifier,
    // which end() ignores if the record is already gone.
    auto controller = VLAURemoteViewController::requestViewControllerFromServiceListenerEndpoint(endpoint,
        [this, identifier, alive = std::weak_ptr(m_nestedDelegate)](
            std::shared_ptr<VLAURemoteViewController> connected, std::optional<platform::foundation::ErrorValue>) {
            if (!connected && alive.lock())
                end(identifier);
        });
    // The handlers below are stored in the window, and a weak reference keeps them from prolonging
    // the controller's life. Once it is gone, close and move are dropped and a resize keeps the
    // proposed size.
    weakController = controller;
    controller->setServiceViewControllerCanResizeView(false);
    auto nested = controller->remoteView();
    if (nested)
        nested->setDelegate(m_nestedDelegate);
    window->setGuestClosable(parameters.styleMask & platform::appkit::kWindowStyleMaskClosable);
    // Only passes the request on to the guest; the window is taken down in end().
    window->setCloseHandler([weakController] {
        auto owner = weakController.lock();
        if (auto transport = owner ? owner->marshal() : nullptr)
            transport->sendHostRequestsRendezvousWindowClose();
    });
    window->setMoveHandler([weakController](bool moving) {
        auto owner = weakController.lock();
        if (auto transport = owner ? owner->marshal() : nullptr)
            transport->sendHostWindowMoving(moving);
    });
    window->setResizeHandler([weakController](CGSize proposed) {
        auto owner = weakController.lock();
        auto transport = owner ? owner->marshal() : nullptr;
        return transport ? transport->guestWindowSizeForProposedSize(proposed, kResizeAnswerTimeout) : proposed;
    });
    if (nested) {
        const auto& container = window->contentView();
        nested->setFrame(container->bounds());
        nested->setAutoresizingMask(platform::appkit::kViewWidthSizable | platform::appkit::kViewHeightSizable);
        container->addSubview(nested);
    }
    if (framed(parameters.kind))
        window->setFrame(parameters.contentRect, false);

    // The record.
    auto record = std::make_shared<VLAURemoteRendezvousRecord>();
    record->identifier = identifier;
    record->parameters = parameters;
    record->window = window;
    record->controller = controller;
    // Registered before anything is shown, because showWhenReady() may call showNow() at once, and
    // that gives up on an identifier missing from m_records.
    m_records[identifier] = record;
    applyProperties(parameters.properties, *record);
    // The guest's wish for key or its modal session may be announced before the rendezvous is
    // presented. wantsKey() and didChangeModalSession() then leave the identifier in these sets;
    // erasing it here both tests for the note and uses it up.
    if (m_wantingKey.erase(identifier))
        record->wantsKeyOnShow = true;
    if (m_runningModal.erase(identifier))
        record->guestRunsModalSession = true;
    // The record owns this closure, so a strong reference would make the record keep itself alive.
    // end() clears the closure, which also keeps the captured `this` from being used after the
    // destructor.
    std::weak_ptr<VLAURemoteRendezvousRecord> weakRecord = record;
    record->show = [this, weakRecord] {
        if (auto shown = weakRecord.lock())
            showNow(shown);
    };
    showWhenReady(record);
    return true;
}

// A non-empty show closure also means "not shown yet"; wantsKey() and didChangeModalSession() test
// it to decide whether to act now or only to leave a flag.
void VLAURemoteViewRendezvous::showWhenReady(const std::shared_ptr<VLAURemoteRendezvousRecord>& record)
{
    if (!record->show || record->ended)
        return;
    auto nested = record->nestedView();
    if (!framed(record->parameters.kind) || !nested || nested->hostingContent()) {
        // Taken out and cleared before the call, so that code reached from inside it already sees
        // the window as shown and no second trigger can run it again. The explicit null is needed
        // because a moved-from function is left in an unspecified state.
        auto show = std::move(record->show);
        record->show = nullptr;
        show();
        return;
    }
    // A modal or free window waits for the guest's first content, or for a second at most.
    const auto started = platform::dispatch::MonotonicClock::now();
    std::weak_ptr<VLAURemoteRendezvousRecord> weak = record;
    // This handler and the timer below compete for the same closure, and the first one takes it.
    // Both hold the record weakly, so waiting does not keep an ended rendezvous alive.
    nested->setContentHandler([weak, started] {
        auto waiting = weak.lock();
        if (!waiting || !waiting->show || waiting->ended)
            return;
        trace("host shows rendezvous " + waiting->identifier + " with the guest's content, after "
            + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 platform::dispatch::MonotonicClock::now() - started)
                                 .count())
            + " ms");
        auto show = std::move(waiting->show);
        waiting->show = nullptr;
        show();
    });
    // With content after 300 ms, the handler shows the window and the timer finds show empty at
    // one second. With content due after 1400 ms, the timer shows the window first and removes the
    // handler.
    platform::dispatch::Queue::main()->after(kShowFallback, [weak] {
        auto waiting = weak.lock();
        if (!waiting || !waiting->show || waiting->ended)
            return;
        trace("host shows rendezvous " + waiting->identifier + " before the guest's content arrived");
        if (auto view = waiting->nestedView())
            view->setContentHandler({});
        auto show = std::move(waiting->show);
        waiting->show = nullptr;
        show();
    });
}

void VLAURemoteViewRendezvous::showNow(const std::shared_ptr<VLAURemoteRendezvousRecord>& record)
{
    // The rendezvous may have ended between the request to show and this point.
    if (record->ended || m_records.find(record->identifier) == m_records.end())
        return;
    auto& window = *record->window;
    auto viewWindow = m_view.window();
    auto nested = record->nestedView();
    const auto level = VLAURendezvousWindowLevel(record->parameters, window.ownerWindow().get());
    switch (VLAURendezvousKind(record->parameters.kind)) {
    case VLAURendezvousKind::FreeStanding:
        window.setLevel(level);
        window.orderFront();
        break;
    case VLAURendezvousKind::ApplicationModal:
        window.setLevel(level);
        if (nested)
            window.setInitialFirstResponder(nested);
        window.center();
        platform::appkit::Application::shared().activateIgnoringOtherApps(true);
        window.makeKeyAndOrderFront();
        if (nested)
            window.makeFirstResponder(nested);
        // runAppModalSession() returns only when the session is over, so it is handed to the
        // main-thread helper and not called directly. The record may end before it starts: the
        // weak reference covers a freed record, and the ended check in runAppModalSession() covers
        // one still held.
        VLAURemoteViewPerformOnMainThread([weak = std::weak_ptr(record)] {
            if (auto running = weak.lock(); running && !running->inModalSession)
                runAppModalSession(*running);
        });
        break;
    case VLAURendezvousKind::ChildWindow:
    case VLAURendezvousKind::ServiceChildWindow:
        window.setLevel(level);
        // Only -1 places the child below the view's window; other values, 0 included, place it
        // above.
        if (viewWindow)
            viewWindow->addChildWindow(record->window,
                record->parameters.ordered == -1 ? WindowOrderingMode::Below : WindowOrderingMode::Above);
        break;
    case VLAURendezvousKind::Sheet: {
        if (nested)
            window.setInitialFirstResponder(nested);
        if (!viewWindow)
            break;
        // If the view's window already has a sheet, the new one is attached to that sheet. The
        // parent is therefore not necessarily viewWindow, which is why end() asks the window
        // itself for its sheetParent.
        auto parent = viewWindow->attachedSheet() ? viewWindow->attachedSheet() : viewWindow;
        if (record->parameters.critical)
            parent->beginCriticalSheet(record->window);
        else
            parent->beginSheet(record->window);
        if (nested)
            window.makeFirstResponder(nested);
        if (record->guestRunsModalSession)
            beginModalSessionForSheet(record);
        break;
    }
    }
    trace("host presents rendezvous " + record->identifier + " kind " + std::to_string(record->parameters.kind)
        + " at " + VLAURemoteViewStringFromRect(window.frame()) + " as window " + std::to_string(window.windowNumber())
        + " over parent " + std::to_string(viewWindow ? viewWindow->windowNumber() : 0));
    // Comes last because makeKey() refuses a window that is not visible yet.
    if (record->wantsKeyOnShow)
        makeKey(*record);
}

void VLAURemoteViewRendezvous::makeKey(VLAURemoteRendezvousRecord& record)
{
    if (record.ended || !record.window->isVisible())
        return;
    // Keyness 1 is what the can-become-key property sets for true. A request for key raises it
    // first, even if the guest's properties had set it to 0.
    if (record.window->keyness() != 1)
        record.window->setKeyness(1);
    trace("host makes rendezvous " + record.identifier + " key (window " + std::to_string(record.window->windowNumber())
        + ", active 1)");
    record.window->makeKeyWindow();
    auto nested = record.nestedView();
    if (nested && record.window->firstResponder() != nested)
        record.window->makeFirstResponder(nested);
}

// At most one start is pending at a time. The guest's flag is read again when the start runs, so
// the latest word counts: "runs" then "ends" before that moment starts nothing, and "runs, ends,
// runs" starts one session.
void VLAURemoteViewRendezvous::beginModalSessionForSheet(const std::shared_ptr<VLAURemoteRendezvousRecord>& record)
{
    if (record->inModalSession || record->modalSessionQueued || record->ended)
        return;
    record->modalSessionQueued = true;
    VLAURemoteViewPerformOnMainThread([weak = std::weak_ptr(record)] {
        auto running = weak.lock();
        if (!running)
            return;
        // Cleared before the session begins, since the call below blocks; from then on
        // inModalSession guards against a second start.
        running->modalSessionQueued = false;
        if (running->guestRunsModalSession && !running->inModalSession)
            runAppModalSession(*running);
    });
}

// The strong reference returned keeps the record usable even if end() removes it from the map
// while the caller is working on it.
std::shared_ptr<VLAURemoteRendezvousRecord> VLAURemoteViewRendezvous::live(const std::string& identifier) const
{
    auto found = m_records.find(identifier);
    return found != m_records.end() && !found->second->ended ? found->second : nullptr;
}

// Serves both the first presentation and later changes. A missing key leaves most settings as they
// are, but a missing appearance name (framed windows only) or default button token clears that
// setting. A value that is no dictionary changes nothing at all.
void VLAURemoteViewRendezvous::applyProperties(const Value& value, VLAURemoteRendezvousRecord& record)
{
    const Dictionary* properties = value.dictionary();
    if (!properties)
        return;
    auto& window = *record.window;
    const int64_t kind = record.parameters.kind;
    const bool notSheet = kind != int64_t(VLAURendezvousKind::Sheet);
    if (auto level = integerAt(*properties, VLAURendezvousPropertyLevel); level && notSheet) {
        // The guest's own request is stored, not the computed level, so that keepAtLevels() can
        // work it out anew. For a child window, a request of 3 under an owner at 5 gives 5; if the
        // owner drops to 0, the next pass gives 3.
        record.parameters.windowLevel = *level;
        const auto computed = VLAURendezvousWindowLevel(record.parameters, window.ownerWindow().get());
        if (window.level() != computed)
            window.setLevel(computed);
    }
    if (auto ignores = flagAt(*properties, VLAURendezvousPropertyIgnoresMouseEvents))
        window.setIgnoresMouseEvents(*ignores);
    if (auto shadow = flagAt(*properties, VLAURendezvousPropertyHasShadow); shadow && *shadow != window.hasShadow()) {
        record.parameters.hasShadow = *shadow;
        window.setHasShadow(*shadow);
    }
    // A keyness other than 0 or 1 counts as "cannot become key" in this comparison, so a false
    // flag leaves it untouched.
    if (auto key = flagAt(*properties, VLAURendezvousPropertyCanBecomeKey); key && *key != (window.keyness() == 1))
        window.setKeyness(*key ? 1 : 0);
    if (auto only = flagAt(*properties, VLAURendezvousPropertyBecomesKeyOnlyIfNeeded))
        window.setBecomesKeyOnlyIfNeeded(*only);
    if (auto works = flagAt(*properties, VLAURendezvousPropertyWorksWhenModal))
        window.setWorksWhenModal(*works);
    if (auto behaviour = integerAt(*properties, VLAURendezvousPropertyCollectionBehavior); behaviour && notSheet)
        window.setCollectionBehavior(platform::appkit::WindowCollectionBehavior(*behaviour));
    if (auto hides = flagAt(*properties, VLAURendezvousPropertyHidesOnDeactivate);
        hides && kind == int64_t(VLAURendezvousKind::FreeStanding))
        window.setHidesOnDeactivate(*hides);
    if (framed(kind)) {
        if (auto style = integerAt(*properties, VLAURendezvousPropertyStyleMask);
            style && uint64_t(*style) != record.parameters.styleMask) {
            // Stored first, because restyle() reads the mask from the record.
            record.parameters.styleMask = uint64_t(*style);
            restyle(record);
        }
        if (auto opaque = flagAt(*properties, VLAURendezvousPropertyOpaque))
            window.setOpaque(*opaque);
        if (const std::string* title = textAt(*properties, VLAURendezvousPropertyTitle); title && *title != window.title())
            window.setTitle(*title);
        // Text of the wrong class comes back as null too, and so clears the appearance just as a
        // missing key does.
        const std::string* appearance = textAt(*properties, VLAURendezvousPropertyAppearanceName);
        const std::string current = window.appearance() ? window.appearance()->name() : "";
        if (appearance && *appearance != current)
            window.setAppearance(platform::appkit::Appearance::named(*appearance));
        else if (!appearance)
            window.setAppearance(nullptr);
        if (auto movable = flagAt(*properties, VLAURendezvousPropertyMovable); movable && *movable != window.isMovable())
            window.setMovable(*movable);
        // Text that is no size counts as absent.
        const auto sizeAt = [&](const char* key) -> std::optional<CGSize> {
            const std::string* text = textAt(*properties, key);
            return text ? VLAURemoteViewSizeFromString(*text) : std::nullopt;
        };
        if (auto size = sizeAt(VLAURendezvousPropertyMinSize); size && !CGSizeEqualToSize(*size, window.minSize()))
            window.setMinSize(*size);
        if (auto size = sizeAt(VLAURendezvousPropertyMaxSize); size && !CGSizeEqualToSize(*size, window.maxSize()))
            window.setMaxSize(*size);
    }
    if (const Value* token = properties->find(VLAURendezvousPropertyDefaultButtonToken);
        token && token->data() && platform::appkit::RemoteAccessibility::available()) {
        const int32_t nestedPid = record.controller ? record.controller->serviceProcessIdentifier() : 0;
        // The nested guest's process is preferred; while it is unknown (0), the process behind the
        // outer view is used. With neither, nothing is registered.
        const int32_t pid = nestedPid ? nestedPid : (m_view.transport() ? m_view.transport()->serviceProcessIdentifier() : 0);
        if (pid > 0)
            platform::appkit::RemoteAccessibility::registerRemoteUIProcessIdentifier(pid);
        window.setDefaultButtonElement(platform::appkit::RemoteAccessibility::remoteElementForToken(*token->data()));
    } else if (!token) {
        // Only a missing token clears the button. A token that is there but holds no data, or
        // comes when remote accessibility is unavailable, leaves the current one in place.
        window.setDefaultButtonElement(std::nullopt);
    }
}

void VLAURemoteViewRendezvous::restyle(VLAURemoteRendezvousRecord& record)
{
    auto& window = *record.window;
    // Passed on before the early return below, so the close permission follows the guest's mask
    // whether or not the host's style changes.
    window.setGuestClosable(record.parameters.styleMask & platform::appkit::kWindowStyleMaskClosable);
    const auto style = VLAURemoteViewRendezvousHostStyleMask(record.parameters, window.ownerWindow().get());
    // If only bits listed in kFramedRemoved changed, the host's style comes out the same and the
    // window is left alone.
    if (style == window.styleMask())
        return;
    // The frame survives the change of style.
    const CGRect frame = window.frame();
    window.setStyleMask(style);
    window.setFrame(frame, false);
}

void VLAURemoteViewRendezvous::follow(VLAURemoteRendezvousRecord& record, CGRect guest)
{
    auto& window = *record.window;
    // While the window is being dragged or resized live, its own movement wins; applying the
    // guest's frame would pull it back under the pointer.
    if (window.moving() || window.inLiveResize())
        return;
    const CGRect current = window.frame();
    CGRect target = guest;
    bool kept = true;
    // The top edge stays fixed, and y grows upwards. For a sheet at (100, 200) sized 400 x 300 the
    // top is 500; a guest frame of (0, 0, 500, 350) gives y = 500 - 350 = 150, so the target is
    // (100, 150, 500, 350). The guest's x and top differ from the sheet's, so kept becomes false.
    if (isSheet(record)) {
        // A sheet hangs where it is: only its size follows the guest.
        target = CGRectMake(current.origin.x, CGRectGetMaxY(current) - guest.size.height, guest.size.width,
            guest.size.height);
        kept = guest.origin.x == current.origin.x && CGRectGetMaxY(guest) == CGRectGetMaxY(current);
    }
    auto nested = record.nestedView();
    if (!CGRectEqualToRect(current, target)) {
        // Changing the window's frame resizes the nested view through its autoresizing mask, so
        // the mark is raised around just that call.
        if (nested)
            nested->setFollowingGuestFrame(true);
        window.setFrame(target, true);
        if (nested)
            nested->setFollowingGuestFrame(false);
        trace("host rendezvous " + record.identifier + " follows guest frame " + VLAURemoteViewStringFromRect(guest)
            + " -> " + VLAURemoteViewStringFromRect(target));
    }
    // Outside the comparison above on purpose of position: a guest with the right size but the
    // wrong origin leaves the sheet unchanged, yet still has to hear where it really is.
    if (!kept && nested)
        nested->reportGeometry();
}

void VLAURemoteViewRendezvous::end(const std::string& identifier)
{
    // Early notes are dropped even when no record exists, so they cannot carry over to a later
    // rendezvous with the same identifier.
    m_wantingKey.erase(identifier);
    m_runningModal.erase(identifier);
    auto found = m_records.find(identifier);
    if (found == m_records.end())
        return;
    auto record = found->second;
    // Removed from the map before any teardown, so calls that come back here from closing or
    // disconnecting find nothing and return. The local strong reference keeps the record alive to
    // the end of the method.
    m_records.erase(found);
    trace("host ends rendezvous " + identifier);
    // Stops work still on its way: a pending show, a queued modal start and callers that go
    // through live().
    record->ended = true;
    record->show = nullptr;
    auto& window = record->window;
    // The session is stopped and the window detached from its parent before it is ordered out and
    // closed.
    if (record->inModalSession)
        VLAURemoteViewStopModalSession(window, platform::appkit::kModalResponseAbort);
    if (auto sheetParent = window->sheetParent())
        sheetParent->endSheet(window, int(platform::appkit::kModalResponseAbort));
    else if (auto parent = window->parentWindow())
        parent->removeChildWindow(window);
    window->orderOut();
    if (auto nested = record->nestedView())
        nested->setContentHandler({});
    if (record->controller)
        record->controller->disconnect();
    window->close();
}

void VLAURemoteViewRendezvous::endAll()
{
    // A copy: end() erases the record whose key it would otherwise still read.
    while (!m_records.empty())
        end(std::string(m_records.begin()->first));
}

void VLAURemoteViewRendezvous::viewDidHide()
{
    std::vector<std::string> ending;
    // Identifiers are collected first because end() erases from the map being walked. Framed
    // windows stand on their own and stay open.
    for (const auto& [identifier, record] : m_records)
        if (!framed(record->parameters.kind))
            ending.push_back(identifier);
    for (const auto& identifier : ending)
        end(identifier);
}

void VLAURemoteViewRendezvous::keepAtLevels()
{
    for (const auto& [identifier, record] : m_records) {
        // Sheets are skipped here as in showNow() and applyProperties(), which set no level on
        // them either.
        if (record->ended || isSheet(*record))
            continue;
        const auto level = VLAURendezvousWindowLevel(record->parameters, record->window->ownerWindow().get());
        if (record->window->level() != level)
            record->window->setLevel(level);
    }
}

void VLAURemoteViewRendezvous::didChangeFrame(const std::string& identifier, CGRect frame,
    std::shared_ptr<VLAURemoteViewFence> fence)
{
    auto record = live(identifier);
    // A fence whose right is 0 carries nothing to release, so the frame is handled as if it came
    // without one.
    if (fence && fence->sendRight() != 0) {
        if (record && !record->window->moving()) {
            trace("host rendezvous " + identifier + " takes a step under fence " + std::to_string(fence->sendRight()));
            // The platform's windows follow at once: nothing to synchronise over the fence.
            follow(*record, frame);
        } else if (record) {
            follow(*record, frame);
        }
        // Reached for an unknown or ended identifier too, so the right is given up whether or not
        // a window took the frame.
        fence->forgetSendRight();
        return;
    }
    if (record)
        follow(*record, frame);
}

void VLAURemoteViewRendezvous::wantsKey(const std::string& identifier)
{
    if (identifier.empty() || m_view.invalidated())
        return;
    auto found = m_records.find(identifier);
    if (found == m_records.end()) {
        m_wantingKey.insert(identifier);
        return;
    }
    // Before the window is shown, makeKey() would refuse it for not being visible, so the wish is
    // kept for showNow() to carry out.
    if (found->second->show)
        found->second->wantsKeyOnShow = true;
    else
        makeKey(*found->second);
}

void VLAURemoteViewRendezvous::didChangeModalSession(const std::string& identifier, bool runs)
{
    if (identifier.empty() || m_view.invalidated())
        return;
    auto found = m_records.find(identifier);
    if (found == m_records.end()) {
        // An early "ends" withdraws an early "runs", so present() finds the identifier only if the
        // last word was that a session runs.
        if (runs)
            m_runningModal.insert(identifier);
        else
            m_runningModal.erase(identifier);
        return;
    }
    auto record = found->second;
    // Application-modal windows get their session from showNow(), whatever the guest reports here.
    if (record->ended || !isSheet(*record))
        return;
    trace("host rendezvous " + identifier + ": guest " + (runs ? "runs" : "ends") + " a modal session");
    record->guestRunsModalSession = runs;
    if (record->show)
        return; // not shown yet: the flag is all
    if (runs)
        beginModalSessionForSheet(record);
    else if (record->inModalSession)
        VLAURemoteViewStopModalSession(record->window, platform::appkit::kModalResponseAbort);
}

void VLAURemoteViewRendezvous::wantsDragFromScreenPoint(const std::string& identifier, CGPoint point)
{
    auto record = live(identifier);
    // A window already on the move reports through its own move handler, and a "not moving" from
    // here would contradict it.
    if (!record || record->window->moving())
        return;
    // This platform's windows offer no drag relative to a mouse-down: the guest hears that nothing moves.
    (void)point;
    if (auto transport = record->controller ? record->controller->marshal() : nullptr)
        transport->sendHostWindowMoving(false);
}

void VLAURemoteViewRendezvous::didChangeProperties(const std::string& identifier, const Value& properties)
{
    auto record = live(identifier);
    if (!record)
        return;
    trace("host rendezvous " + identifier + " takes the guest's properties");
    applyProperties(properties, *record);
}

void VLAURemoteViewRendezvous::nestedViewDidInvalidate(const VLAURemoteView& nested)
{
    for (const auto& [identifier, record] : m_records) {
        if (!record->ended && record->nestedView().get() == &nested) {
            trace("host rendezvous " + identifier + " lost its connection");
            // The key is copied because end() erases the entry that holds it. That also
            // invalidates the loop's position, hence the immediate return.
            end(std::string(identifier));
            return;
        }
    }
}

void VLAURemoteViewInstallRendezvous()
{
    // Each rendezvous keeps using the view it was made for, so it must not outlive that view.
    VLAURemoteView::setRendezvousFactory(
        [](VLAURemoteView& view) { return std::make_unique<VLAURemoteViewRendezvous>(view); });
}
