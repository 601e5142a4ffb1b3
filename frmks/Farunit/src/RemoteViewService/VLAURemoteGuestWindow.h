// VLAURemoteGuestWindow: a window whose pixels a host in another process shows and whose input comes through that
// host, with the state its marshal keeps on it; the default guest view controller and its hooks.
#pragma once

#include "platform/AppKit/Event.h"
#include "platform/AppKit/ViewController.h"
#include "platform/AppKit/Window.h"
#include "platform/CoreGraphics/Color.h"
#include "platform/QuartzCore/Context.h"
#include "platform/QuartzCore/Surface.h"

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VLAURemoteViewServiceMarshal;
class VLAURemoteSurface;

// Main thread. Everything here is keyed on the guest flag: a window that
// is no guest (any more) behaves as any other.
//
// A guest window looks and behaves as key while its host has focus, though
// this process is not the active one; a click in it never reorders this
// process's windows; input it does not handle goes back to the host; a host
// modal session or an input lock blocks its input.
class VLAURemoteGuestWindow : public platform::appkit::Window {
public:
    VLAURemoteGuestWindow(Key key, CGRect contentRect, platform::appkit::WindowStyleMask style = 0);
    ~VLAURemoteGuestWindow() override;

    // A window made by the serving process's code answers the platform's class it was made as.
    std::string className() const override
    {
        return !m_serviceWindow ? "VLAURemoteGuestWindow" : m_panel ? "NSPanel" : "NSWindow";
    }
    bool canBecomeKeyWindow() const override { return m_canBecomeKey; }
    void setCanBecomeKeyWindow(bool can) { m_canBecomeKey = can; }
    bool canBecomeMainWindow() const override { return false; }
    bool accessibilityIsIgnored() const override;
    void sendEvent(const platform::appkit::Event& event) override;

    const platform::graphics::Color& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(platform::graphics::Color color) { m_backgroundColor = color; }

    // What the window's delegate makes of a size it is about to take; the size itself by default.
    virtual CGSize windowWillResizeToSize(CGSize size) { return size; }

    bool isRemoteViewGuestWindow() const { return m_guest; }
    void setGuest(bool guest) { m_guest = guest; }

    // A window of the serving process that is no guest yet: one its code
    // opens beside a guest window (a sheet, panel or pop-up), which may be
    // made one later to be shown through a host as a rendezvous surface.
    static std::shared_ptr<VLAURemoteGuestWindow> createServiceWindow(CGRect contentRect,
        platform::appkit::WindowStyleMask style, bool panel = false);
    // Whether the window answers as a panel (its panel-only properties count).
    bool isPanel() const { return m_panel; }

    // The rendezvous surface attached to the window, while one is.
    const std::shared_ptr<VLAURemoteSurface>& remoteSurface() const { return m_remoteSurface; }
    void setRemoteSurface(std::shared_ptr<VLAURemoteSurface> surface) { m_remoteSurface = std::move(surface); }
    // The window asked to become key while hidden; made a guest window while its parent was not hosted yet.
    bool pendingKey() const { return m_pendingKey; }
    void setPendingKey(bool pending) { m_pendingKey = pending; }
    bool pendingChild() const { return m_pendingChild; }
    void setPendingChild(bool pending) { m_pendingChild = pending; }

    // Properties of the window that a host mirrors for a surface.
    void setMovable(bool movable) { Window::setMovable(movable); surfacePropertyDidChange(); }
    bool isMovableByWindowBackground() const { return m_movableByBackground; }
    void setMovableByWindowBackground(bool movable) { m_movableByBackground = movable; }
    void setMinSize(CGSize size) { Window::setMinSize(size); surfacePropertyDidChange(); }
    void setMaxSize(CGSize size) { Window::setMaxSize(size); surfacePropertyDidChange(); }
    CGSize contentMinSize() const { return m_contentMinSize; }
    void setContentMinSize(CGSize size) { m_contentMinSize = size; surfacePropertyDidChange(); }
    CGSize contentMaxSize() const { return m_contentMaxSize; }
    void setContentMaxSize(CGSize size) { m_contentMaxSize = size; surfacePropertyDidChange(); }
    void setWorksWhenModal(bool works) { Window::setWorksWhenModal(works); surfacePropertyDidChange(); }
    bool becomesKeyOnlyIfNeeded() const { return m_becomesKeyOnlyIfNeeded; }
    void setBecomesKeyOnlyIfNeeded(bool only) { m_becomesKeyOnlyIfNeeded = only; surfacePropertyDidChange(); }
    // A sheet begun while another was attached, waiting for its turn, as it was when begun.
    struct PendingSheet {
        bool critical = false;
        platform::appkit::WindowStyleMask styleMask = 0;
        CGRect frame {};
    };
    const std::optional<PendingSheet>& pendingSheet() const { return m_pendingSheet; }
    void setPendingSheet(std::optional<PendingSheet> pending) { m_pendingSheet = pending; }
    // The control view of the window's default button, if any.
    std::shared_ptr<platform::appkit::View> defaultButton() const { return m_defaultButton.lock(); }
    void setDefaultButton(const std::shared_ptr<platform::appkit::View>& button)
    {
        m_defaultButton = button;
        surfacePropertyDidChange();
    }

    // The key answer the window gives: while no logical key change runs,
    // key when it has host focus or its host window is key.
    bool remoteViewIsKeyWindow() const;
    // The style with the non-activating panel bit (0x80) and 0x100000 added.
    platform::appkit::WindowStyleMask remoteViewStyleMask() const;
    // The occlusion state with its visible bit from the host, once set.
    platform::appkit::WindowOcclusionState remoteViewOcclusionState() const;

    std::shared_ptr<VLAURemoteViewServiceMarshal> remoteViewMarshal() const { return m_marshal.lock(); }
    void setRemoteViewMarshal(const std::shared_ptr<VLAURemoteViewServiceMarshal>& marshal) { m_marshal = marshal; }

    bool remoteViewHasHostFocus() const { return m_hasHostFocus; }
    void setRemoteViewHasHostFocus(bool focus);
    bool remoteViewHostWindowIsKey() const { return m_hostWindowIsKey; }
    void setRemoteViewHostWindowIsKey(bool key);
    bool remoteViewHostBlocked() const { return m_hostBlocked; }
    void setRemoteViewHostBlocked(bool blocked) { m_hostBlocked = blocked; }
    bool remoteViewFollowsHostSizeWhenFree() const { return m_followsHostSizeWhenFree; }
    void setRemoteViewFollowsHostSizeWhenFree(bool follows) { m_followsHostSizeWhenFree = follows; }
    std::optional<bool> remoteViewHostVisible() const { return m_hostVisible; }
    void setRemoteViewHostVisible(bool visible);
    bool remoteViewInputLocked() const { return m_inputLocked; }
    void setRemoteViewInputLocked(bool locked) { m_inputLocked = locked; }

    // Whether the window draws as key without taking typing.
    bool hasKeyAppearance() const { return m_keyAppearance; }
    // How often the window became and resigned key, as the logical key state drove it.
    int becameKeyCount() const { return m_becameKey; }
    int resignedKeyCount() const { return m_resignedKey; }
    // How often a click on the window, blocked, beeped.
    int beepCount() const { return m_beeps; }

    // The layer-hosting context of the window's content, made on first use;
    // its id is what a host shows.
    std::shared_ptr<platform::quartz::Context> contextForLayerHosting();
    // The window server's event mask: which pointer events reach the window
    // through its host. Mouse buttons by default.
    uint32_t eventMask() const { return m_eventMask; }
    void setEventMask(uint32_t mask);

    // The key-view loop from the initial first responder (or the content
    // view), along the next valid key views, at most 512 views.
    std::vector<std::shared_ptr<platform::appkit::View>> remoteViewKeyLoop() const;
    // 1: the loop's first view becomes first responder; 2: its last; other directions do nothing.
    void remoteViewSelectKeyViewInDirection(uint64_t direction);
    // Focus moves on within the guest, or, past either end of the loop, back to the host.
    void selectKeyViewFollowingView(const std::shared_ptr<platform::appkit::View>& view);
    void selectKeyViewPrecedingView(const std::shared_ptr<platform::appkit::View>& view);
    // Tab and Shift-Tab move focus while the host has it; other keys go on as usual.
    // A key that no responder took goes back to the host rather than beeping.
    void keyDown(const platform::appkit::Event& event) override;
    void keyUp(const platform::appkit::Event& event) override;
    // A scroll that reached the window unhandled goes back to the host, which may scroll around the guest.
    void scrollWheel(const platform::appkit::Event& event) override;
    // The window's shake (as when a login is refused): with a marshal the host shakes its window instead.
    void shake();
    int shakeCount() const { return m_shakes; }

    // Draws the window at `scale` into its context's surface, which hosts
    // the context admits find by its id. False when nothing could be drawn.
    bool renderToSurface(double scale);

    void becomeKeyWindow() override;
    void resignKeyWindow() override;

private:
    // A surface's host mirrors the window's properties: it hears of the change at the next check.
    void surfacePropertyDidChange();
    void updateLogicalKey(bool focus, bool hostKey);
    void tellChildMarshalsToUpdateFocus();

    bool m_guest = true;
    bool m_panel = false;
    bool m_serviceWindow = false;
    bool m_canBecomeKey = true;
    std::shared_ptr<VLAURemoteSurface> m_remoteSurface;
    bool m_pendingKey = false;
    bool m_pendingChild = false;
    bool m_movableByBackground = false;
    CGSize m_contentMinSize {0, 0};
    CGSize m_contentMaxSize {std::numeric_limits<CGFloat>::max(), std::numeric_limits<CGFloat>::max()};
    bool m_becomesKeyOnlyIfNeeded = false;
    std::weak_ptr<platform::appkit::View> m_defaultButton;
    std::optional<PendingSheet> m_pendingSheet;
    std::weak_ptr<VLAURemoteViewServiceMarshal> m_marshal;
    bool m_hasHostFocus = false;
    bool m_hostWindowIsKey = false;
    bool m_hostBlocked = false;
    bool m_followsHostSizeWhenFree = false;
    std::optional<bool> m_hostVisible;
    bool m_inputLocked = false;
    bool m_keyAppearance = false;
    int m_becameKey = 0;
    int m_resignedKey = 0;
    int m_beeps = 0;
    int m_shakes = 0;
    uint32_t m_eventMask;
    std::shared_ptr<platform::quartz::Context> m_context;
    std::unique_ptr<platform::quartz::SurfaceWriter> m_surface;
    platform::graphics::Color m_backgroundColor;
};

// The window as a guest window, or null for any other window.
VLAURemoteGuestWindow* VLAURemoteViewGuestWindowOf(platform::appkit::Window* window);
// Marks a guest window as one; false for null and for windows of other classes.
bool VLAURemoteViewMakeGuestWindow(platform::appkit::Window* window);
// Removes the flag and nothing else.
void VLAURemoteViewRevertGuestWindow(platform::appkit::Window* window);

// A mouse-button event (types 1 to 4, 25, 26) at exactly (-1, -1) in its window.
bool VLAURemoteViewEventIsFake(const std::optional<platform::appkit::Event>& event);
bool VLAURemoteViewDispatchingFakeEvent();
// Posts a mouse event of `type` at (-1, -1) to a visible window: it hits no
// view, so guest code that watches clicks sees a click elsewhere.
void VLAURemoteViewPostFakeMouseEvent(platform::appkit::Window& window, platform::appkit::EventType type);
// Never while it works when modal; else blocked by its host, or by this application's modal window when not on its
// chain of parents.
bool VLAURemoteViewGuestWindowIsBlocked(platform::appkit::Window* window);

// While set, this process drives the cursor itself (a corner drag of its
// own): guest cursor changes are neither shown nor reported. Main thread.
void VLAURemoteViewSetGuestHoldsCursor(bool holds);
// The guest hooks on the cursor and on the mouse's association with it, once per process.
void VLAURemoteViewInstallGuestCursorHooks();

// The window under `point` among this application's guest windows (visible,
// taking the mouse): a child or sheet over its parent, else the higher level,
// later windows winning ties. With a window to look below, or no guest there,
// the platform's own answer.
uint32_t VLAURemoteViewGuestWindowNumberAtPoint(CGPoint point, uint32_t below);

// The hooks a guest view controller may offer; each default means "absent".
class VLAURemoteGuestViewControllerHooks {
public:
    virtual ~VLAURemoteGuestViewControllerHooks() = default;
    virtual void remoteViewDidAssociate() { }
    virtual void remoteViewWillInvalidate() { }
    // Nothing: the controller does not answer host requests.
    virtual std::optional<platform::foundation::Value> handleHostRequest(const platform::foundation::Value&)
    {
        return std::nullopt;
    }
    virtual CGSize remoteViewContentSize() { return CGSizeZero; }
    virtual bool remoteViewSizesItself() { return false; }
};

// The default guest view controller: a 320 × 240 layer-backed view, first
// responder once associated, and the host-request answer of view size, first
// responder and association.
class VLAURemoteGuestViewController : public platform::appkit::ViewController,
                                      public VLAURemoteGuestViewControllerHooks {
public:
    std::string className() const override { return "VLAURemoteGuestViewController"; }
    void loadView() override;

    std::shared_ptr<VLAURemoteViewServiceMarshal> serviceMarshal() const { return m_serviceMarshal; }
    void setServiceMarshal(std::shared_ptr<VLAURemoteViewServiceMarshal> marshal)
    {
        m_serviceMarshal = std::move(marshal);
    }

    void remoteViewDidAssociate() override;
    std::optional<platform::foundation::Value> handleHostRequest(const platform::foundation::Value& request) override;
    CGSize remoteViewContentSize() override;
    // Called after the view's layout: a controller that sizes itself reports its size.
    void viewDidLayout();

private:
    // Strong, as the Part's ownership asks; the marshal drops its view
    // controller at teardown, which breaks the cycle.
    std::shared_ptr<VLAURemoteViewServiceMarshal> m_serviceMarshal;
};
