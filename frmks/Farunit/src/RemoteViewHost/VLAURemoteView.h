// VLAURemoteView: the application's view that shows a window of another process: the guest's context through a layer
// host, the view's geometry and its window's state reported to the service, the guest's own sizes followed,
// keyboard focus and events relayed, the guest's accessibility children, excluded touch contexts and layer order.
#pragma once

#include "VLAURemoteViewMarshal.h"
#include "VLAURemoteViewSwitches.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/RemoteAccessibility.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Observation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class VLAURemoteView;
class VLAURemoteViewController;
class VLAURemoteViewKeyboardDeferral;

namespace platform::quartz {
class LayerHost;
}

// What a remote view tells its owner. Every method is optional: a method
// answering nothing stands for one the delegate does not implement.
class VLAURemoteViewDelegate {
public:
    virtual ~VLAURemoteViewDelegate() = default;
    virtual std::optional<bool> remoteViewShouldResizeToSize(VLAURemoteView&, CGSize) { return std::nullopt; }
    virtual void remoteViewContentSizeDidChange(VLAURemoteView&, CGSize) { }
    // True: the host took the size the guest gave itself.
    virtual std::optional<bool> remoteViewGuestDidResizeItselfToSize(VLAURemoteView&, CGSize) { return std::nullopt; }
    virtual void remoteViewDidAdvanceToConfigPhase(VLAURemoteView&) { }
    virtual void remoteViewDidAdvanceToRunPhase(VLAURemoteView&) { }
    virtual void remoteViewDidEncounterError(VLAURemoteView&, const platform::foundation::ErrorValue&) { }
    virtual void remoteViewDidInvalidate(VLAURemoteView&) { }
    // True: the delegate handled the event.
    virtual std::optional<bool> remoteViewDidReceiveUnhandledEvent(VLAURemoteView&, const VLAURemoteEvent&)
    {
        return std::nullopt;
    }
    // True: the delegate presents the guest's window itself and answers `reply`.
    virtual bool remoteViewWindowForRendezvous(VLAURemoteView&, const VLAURendezvousParameters&,
        const platform::xpc::Endpoint&, const VLAURemoteViewMarshalDelegate::RendezvousReply&)
    {
        return false;
    }
};

// The guest's other windows (sheets, pop-ups, panels) that a remote view
// mirrors in windows of its own. The rendezvous code installs a maker of
// them once per process; without one a remote view refuses every such window.
class VLAURemoteViewRendezvousWindows {
public:
    virtual ~VLAURemoteViewRendezvousWindows() = default;
    virtual void endAll() = 0;
    virtual void keepAtLevels() = 0;
    virtual void add(const VLAURendezvousParameters& parameters, const platform::xpc::Endpoint& endpoint,
        const VLAURemoteViewMarshalDelegate::RendezvousReply& reply) = 0;
    virtual void end(const std::string& identifier) = 0;
    virtual void didChangeFrame(const std::string& identifier, CGRect frame,
        std::shared_ptr<VLAURemoteViewFence> fence) = 0;
    virtual void wantsKey(const std::string& identifier) = 0;
    virtual void didChangeModalSession(const std::string& identifier, bool modal) = 0;
    virtual void wantsDragFromScreenPoint(const std::string& identifier, CGPoint point) = 0;
    virtual void didChangeProperties(const std::string& identifier, const platform::foundation::Value& properties) = 0;
};

// What a window that mirrors a guest's window answers for the remote view inside it.
class VLAURemoteViewHostWindowTraits {
public:
    virtual ~VLAURemoteViewHostWindowTraits() = default;
    // 1: the window may become key itself.
    virtual int64_t keyness() const = 0;
    // The window it stands for: its parent, else its sheet parent, else the window it was made for.
    virtual std::shared_ptr<platform::appkit::Window> vlauOwner() const = 0;
    // Whether a point of the window (its coordinates) lies in the frame's resize region.
    virtual std::optional<bool> isInResizeRegion(CGPoint) const { return std::nullopt; }
    // Whether the window can shake; it did when true.
    virtual bool shake() { return false; }
};

// A view that keeps its layer above remote views' layers.
class VLAURemoteViewOverlap {
public:
    virtual ~VLAURemoteViewOverlap() = default;
    virtual bool vlauStaysAboveRemoteView() const { return false; }
};

// From `view` up through its ancestors, raises each level's layer above the
// visible sibling layers drawn over it, except those of views that stay above
// remote views (which are lifted over it in turn). Nothing without a window.
// True when a layer was raised.
bool VLAURaiseAboveOverlappingLayers(platform::appkit::View& view);

// Main thread.
class VLAURemoteView : public platform::appkit::View {
public:
    static std::shared_ptr<VLAURemoteView> create(CGRect frame);
    explicit VLAURemoteView(CGRect frame);
    ~VLAURemoteView() override;
    std::string className() const override { return "VLAURemoteView"; }

    using RendezvousFactory = std::function<std::unique_ptr<VLAURemoteViewRendezvousWindows>(VLAURemoteView&)>;
    static void setRendezvousFactory(RendezvousFactory factory);
    VLAURemoteViewRendezvousWindows* rendezvousWindows();

    std::weak_ptr<VLAURemoteViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<VLAURemoteViewDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::string& serviceName() const { return m_serviceName; }
    void setServiceName(std::string name) { m_serviceName = std::move(name); }
    const std::string& serviceViewControllerClassName() const { return m_serviceViewControllerClassName; }
    void setServiceViewControllerClassName(std::string name) { m_serviceViewControllerClassName = std::move(name); }
    const std::optional<platform::xpc::Endpoint>& serviceListenerEndpoint() const { return m_serviceListenerEndpoint; }
    void setServiceListenerEndpoint(std::optional<platform::xpc::Endpoint> endpoint)
    {
        m_serviceListenerEndpoint = std::move(endpoint);
    }

    const std::shared_ptr<VLAURemoteViewMarshal>& transport() const { return m_transport; }
    void setTransport(std::shared_ptr<VLAURemoteViewMarshal> transport) { m_transport = std::move(transport); }
    // Held until the view is invalidated.
    const std::shared_ptr<VLAURemoteViewController>& owningController() const { return m_owningController; }
    void setOwningController(std::shared_ptr<VLAURemoteViewController> controller)
    {
        m_owningController = std::move(controller);
    }

    bool isValid() const { return !m_invalidated && m_transport && m_transport->isValid(); }
    bool isLoading() const { return m_loading; }
    int64_t phase() const { return m_phase; }
    VLAUEdgeInsets contentInsets() const { return m_contentInsets; }
    void setContentInsets(VLAUEdgeInsets insets) { m_contentInsets = insets; }
    bool holdsGuestPlacement() const { return m_holdsGuestPlacement; }
    void setHoldsGuestPlacement(bool holds);
    bool associatesWithoutWindow() const { return m_associatesWithoutWindow; }
    void setAssociatesWithoutWindow(bool associates) { m_associatesWithoutWindow = associates; }
    // While the window follows a frame the guest asked for, geometry is not reported.
    bool followingGuestFrame() const { return m_followingGuestFrame; }
    void setFollowingGuestFrame(bool following) { m_followingGuestFrame = following; }

    const std::shared_ptr<platform::quartz::LayerHost>& remoteLayer() const { return m_remoteLayer; }
    bool hostingContent() const { return m_hostingContent; }
    bool associated() const { return m_associated; }
    bool invalidated() const { return m_invalidated; }
    bool guestFollowsSlowly() const { return m_guestFollowsSlowly; }
    bool stretchesToGuest() const { return m_stretchesToGuest; }
    CGSize guestAheadSize() const { return m_guestAheadSize; }
    CGSize guestWindowSize() const { return m_guestWindowSize; }
    bool geometryReportHeld() const { return m_geometryReportHeld; }
    bool trimsLayerToVisibleRect() const { return m_trimsLayerToVisibleRect; }

    void invalidate();
    // At once when content is hosted or the view is invalidated; else kept, replacing a block kept before.
    void performWhenContentArrivesOrInvalidates(std::function<void()> block);
    // Run once when content first arrives (the rendezvous code's).
    void setContentHandler(std::function<void()> handler) { m_contentHandler = std::move(handler); }
    void trimLayerToVisibleRect(bool trims);
    void setServiceWindowBackgroundColor(const std::optional<platform::graphics::Color>& color);
    void stretchToGuestUntilItFollows() { m_stretchesToGuest = true; }

    // Geometry.
    void reportGeometry() { reportGeometryFenced(false); }
    void reportGeometryFenced(bool fenced);
    void layoutRemoteLayer();
    void associateWithContainingWindow();
    void reportHostWindowState();
    CGRect viewFrameInScreen() const;
    double scaleFactor() const;

    // The transport's news, passed on by the controller.
    void transportDidConnect();
    void transportDidPublishContextID(uint32_t contextID);
    void transportDidAdvanceToPhase(int64_t phase);
    void transportDidInvalidateWithError(const std::optional<platform::foundation::ErrorValue>& error);
    void transportServiceWindowWillChangeFrameUnderFence(std::shared_ptr<VLAURemoteViewFence> fence);
    void transportServiceWindowFrameDidChange(CGRect frame);
    void transportServiceRequestedResize(CGSize size, bool animate);
    void transportServiceWindowKeynessDidChange(bool) { }
    void transportServiceRequestsKeyViewHandoffInDirection(uint64_t direction);
    void transportServiceViewReceivedLeftMouseDown();
    void transportServiceDidNotHandleEvent(const VLAURemoteEvent& event);
    void transportServiceWindowReceivedScrollWheel(const platform::foundation::Data& data, uint32_t owner);
    void transportServiceSetsCursor(const std::string& cursor);
    void transportServiceWindowEventMaskDidChange(uint32_t mask);
    void transportServiceShakesWindow();
    void transportServiceTouchContextsDidChange(const std::vector<uint32_t>& contexts);
    // Refused unless the rendezvous code is installed.
    void transportAddRendezvousWindow(const VLAURendezvousParameters& parameters,
        const platform::xpc::Endpoint& endpoint, const VLAURemoteViewMarshalDelegate::RendezvousReply& reply);

    // The application's own views.
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewWillMoveToWindow(const std::shared_ptr<platform::appkit::Window>& window) override;
    void viewDidMoveToWindow() override;
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    void viewDidChangeBackingProperties() override;
    void viewDidChangeEffectiveAppearance() override;

    // Keyboard focus, events and the cursor. The mode is the process's
    // unless set (a view follows the mode it was made in).
    VLAURemoteViewKeyboardMode keyboardMode() const { return m_keyboardMode; }
    void setKeyboardMode(VLAURemoteViewKeyboardMode mode) { m_keyboardMode = mode; }
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const platform::appkit::Event*) const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool canBecomeKeyView() const override;
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    void mouseMoved(const platform::appkit::Event&) override { }
    void cursorUpdate(const platform::appkit::Event&) { }
    // A target for an action the guest takes; null when it takes none.
    std::shared_ptr<platform::appkit::Responder> supplementalTargetForAction(const std::string& action,
        const VLAURemoteViewActionSender& sender);
    std::shared_ptr<platform::appkit::Window> keyTestWindow() const;
    bool hostFocusIsHere();
    bool focusWasHere() const { return m_focusWasHere; }
    void hostWindowDidChangeKeyness(const std::string& notification, const std::shared_ptr<platform::appkit::Window>& window);
    bool hostWindowIsBlocked() const;
    bool wantsKeyboardDeferral() const;
    void updateKeyboardRouting();
    const std::unique_ptr<VLAURemoteViewKeyboardDeferral>& keyboardDeferral() const { return m_keyboardDeferral; }
    bool hasMouseMovedTrackingArea() const { return m_mouseMovedTrackingArea.has_value(); }
    bool hasMouseRelayMonitor() const { return m_mouseRelayMonitor != nullptr; }

    // Accessibility, touch contexts and layer order.
    void updateAccessibilityChildren();
    void setRemoteAccessibilityChildTokens(const std::vector<platform::foundation::Value>& tokens);
    const std::vector<platform::appkit::RemoteAccessibilityElement>& remoteAccessibilityChildren() const
    {
        return m_remoteAccessibilityChildren;
    }
    std::optional<platform::appkit::RemoteAccessibilityElement> accessibilityFocusedRemoteElement();
    // What the guest says of one of its elements: its role, its value, and a press (true when taken). An error when
    // the guest did not answer; the answer's status when it has none for this element.
    platform::Result<VLAURemoteAccessibilityAnswer> askRemoteElement(
        const platform::appkit::RemoteAccessibilityElement& element, VLAURemoteAccessibilityQueryKind kind);
    // The first child answering the screen point, while it lies in the view.
    std::optional<platform::appkit::RemoteAccessibilityElement> accessibilityHitTestRemote(CGPoint screenPoint) const;
    const std::set<uint32_t>& guestProcessContexts() const { return m_guestProcessContexts; }
    // The guest's contexts and the view's own hosted one.
    std::set<uint32_t> excludedTouchContexts() const;
    void updateGuestTouchContexts();
    void raiseAboveOverlappingLayers();

private:
    void noteInHitMap();
    void applyContextID(uint32_t contextID);
    void sendGeometryFenced(bool fenced);
    void noteGuestShowedSize(CGSize size);
    bool sizeWasRecentlySent(CGSize size, double* newestSendTime = nullptr) const;
    void scheduleAfterJoiningWindow();
    void observeWindow(const std::shared_ptr<platform::appkit::Window>& window);
    void stopObservingWindow();
    void updateKeyTestObservation();
    void installMouseRelayMonitor();
    void removeMouseRelayMonitor();
    void removeMouseMovedTrackingArea();
    void invalidateKeyboardDeferral();
    void forgetGuestState();
    void runContentOrInvalidationHandler();
    std::shared_ptr<VLAURemoteViewDelegate> lockedDelegate() const { return m_delegate.lock(); }

    std::weak_ptr<VLAURemoteViewDelegate> m_delegate;
    std::string m_serviceName;
    std::string m_serviceViewControllerClassName;
    std::optional<platform::xpc::Endpoint> m_serviceListenerEndpoint;
    std::shared_ptr<VLAURemoteViewMarshal> m_transport;
    std::shared_ptr<VLAURemoteViewController> m_owningController;
    std::unique_ptr<VLAURemoteViewRendezvousWindows> m_rendezvous;

    bool m_loading = true;
    int64_t m_phase = 0;
    VLAUEdgeInsets m_contentInsets {};
    bool m_holdsGuestPlacement = false;
    bool m_associatesWithoutWindow = false;
    std::shared_ptr<platform::quartz::LayerHost> m_remoteLayer;
    bool m_hostingContent = false;
    bool m_associated = false;
    bool m_invalidated = false;
    std::function<void()> m_contentHandler;
    std::function<void()> m_contentOrInvalidationHandler;
    double m_lastReportedScale = 0;
    std::vector<std::pair<CGSize, double>> m_recentlySentSizes; // With the uptime they were sent at.
    std::vector<std::pair<CGSize, double>> m_recentGuestSizes;
    CGSize m_guestAheadSize {};
    CGSize m_guestWindowSize {};
    bool m_takingGuestSize = false;
    bool m_geometryReportHeld = false;
    bool m_unfencedGeometryPending = false;
    bool m_guestFollowsSlowly = false;
    bool m_stretchesToGuest = false;
    bool m_trimsLayerToVisibleRect = false;
    bool m_movingWithinWindow = false;
    bool m_followingGuestFrame = false;
    std::shared_ptr<VLAURemoteViewFence> m_pendingFrameFence;
    bool m_sentModalBlocked = false;
    int m_sentOcclusionVisible = -1;
    std::weak_ptr<platform::appkit::Window> m_observedWindow;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_windowObservers;

    // Focus and events.
    VLAURemoteViewKeyboardMode m_keyboardMode = VLAURemoteViewCurrentKeyboardMode();
    bool m_focusWasHere = false;
    std::weak_ptr<platform::appkit::Window> m_observedKeyTestWindow;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_keyTestObservers;
    std::unique_ptr<VLAURemoteViewKeyboardDeferral> m_keyboardDeferral;
    std::shared_ptr<platform::appkit::EventMonitor> m_mouseRelayMonitor;
    std::optional<platform::appkit::TrackingArea> m_mouseMovedTrackingArea;

    // Accessibility and touch.
    std::vector<platform::appkit::RemoteAccessibilityElement> m_remoteAccessibilityChildren;
    std::set<uint32_t> m_guestProcessContexts;
};

// How long ago a sent or guest size still counts, and the lag that marks a slow guest, in seconds.
inline constexpr double kVLAURemoteViewRecentSizeAge = 0.5;
inline constexpr double kVLAURemoteViewSlowGuestLag = 0.05;

// The size of a view from `bounds` less `insets`, never negative, at the origin.
CGRect VLAURemoteViewContentRect(CGRect bounds, VLAUEdgeInsets insets);
// Whether two sizes are the same to half a point.
bool VLAURemoteViewSizesMatch(CGSize a, CGSize b);
// Seconds of the system's uptime, on the dispatch clock.
double VLAURemoteViewUptime();

// Whether the host's focus is in a remote view: its key-test window is key;
// else, in focus mode only, no other window of the application is key, the
// frontmost application is this process, the guest's or none known (a pid
// below 1), and the focus was there at the last check.
struct VLAURemoteViewFocusState {
    VLAURemoteViewKeyboardMode mode = VLAURemoteViewKeyboardMode::Focus;
    bool keyTestWindowIsKey = false;
    bool anotherWindowIsKey = false;
    int32_t frontmostProcess = 0;
    int32_t ownProcess = 0;
    int32_t serviceProcess = 0;
    bool focusWasHere = false;
};
bool VLAURemoteViewHostFocusIsHere(const VLAURemoteViewFocusState& state);

// Tells the window server where each window shows hosted contexts now,
// minus what its views draw above them; done after every commit of the tree.
void VLAURemoteViewPublishHostedRegions();

// The union of the touch contexts every live remote view excludes: its guest's and its own hosted one.
std::set<uint32_t> VLAURemoteViewExcludedTouchContexts();
// Called whenever that union may have changed, so that background touch monitors exclude it anew. For good.
void VLAURemoteViewOnExcludedTouchContextsChange(std::function<void()> reinstall);
