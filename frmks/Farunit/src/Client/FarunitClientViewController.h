// FarunitClientViewController: the application's controller of an editor that a unit host draws in a window of its
// own: its view embeds the remote view of that window, and a control connection to the host's editor controller
// carries where the editor sits on screen (with the steps of a live resize), the host's size requests under its
// sizing policy, corner drags and the health check.
#pragma once

// Made by the client's editor request; shown inside an editor container
// (VLAUEditorContainer), which drives it through VLAUEditorControllerMessages.
// Main thread; the host's messages arrive there through a weak proxy, and
// its replies on the connection's queue.

#include "VLAUEditorMessages.h"
#include "VLAURemoteViewController.h"
#include "VLAUWeakProxy.h"
#include "VLAUWireTypes.h"

#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewController.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/QuartzCore/Layer.h"
#include "platform/XPC/XPCConnection.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class FarunitClientViewController;

// The controller's view: flipped, keeps its subviews at its bounds, never drags the window.
class FarunitClientView : public platform::appkit::View {
public:
    explicit FarunitClientView(CGRect frame) : View(frame) { setFlipped(true); }
    std::string className() const override { return "FarunitClientView"; }
    std::weak_ptr<FarunitClientViewController> controller;
    bool mouseDownCanMoveWindow() const override { return false; }
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewDidMoveToWindow() override;
};

class FarunitClientViewController : public platform::appkit::ViewController,
                                    public VLAUEditorControllerMessages,
                                    public VLAURemoteViewControllerDelegate,
                                    public VLAUWeakProxyTarget {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    // How long the end of a corner drag waits for the host's last size.
    static constexpr auto kCornerDragEndWait = std::chrono::milliseconds(100);
    // How long the editor request waits for the remote content at most.
    static constexpr auto kContentWait = std::chrono::seconds(2);

    static std::shared_ptr<FarunitClientViewController> create(
        const VLAUServiceWindowInitialState& windowInfo, std::shared_ptr<VLAURegistration> registration);
    FarunitClientViewController(PassKey, std::shared_ptr<VLAURegistration> registration);
    ~FarunitClientViewController() override;
    std::string className() const override { return "FarunitClientViewController"; }
    void loadView() override;

    // Runs `callback` once: when the remote content has arrived or the remote
    // view became invalid, after kContentWait at the latest, at once without one.
    void performWhenContentArrives(std::function<void()> callback);

    const std::shared_ptr<VLAURegistration>& registration() const { return m_registration; }
    const std::optional<VLAUServiceWindowInitialState>& windowInfo() const { return m_windowInfo; }
    const std::shared_ptr<VLAURemoteViewController>& remoteViewController() const { return m_remoteViewController; }
    const std::shared_ptr<platform::xpc::Connection>& connection() const { return m_connection; }
    const std::optional<VLAUViewSizingPolicy>& lastSizingPolicy() const { return m_lastSizingPolicy; }
    const std::vector<std::shared_ptr<platform::appkit::LayoutConstraint>>& sizingConstraints() const
    {
        return m_sizingConstraints;
    }
    int64_t liveResizeStep() const { return m_liveResizeStep; }
    bool isLocked() const { return m_isLocked; }
    bool handsBackScrollWheel() const { return m_handsBackScrollWheel; }

    // The container's messages.
    void setIsLocked(bool locked) override;
    void setHandsBackScrollWheel(bool handsBack) override;
    bool audioUnitViewHasSizingPolicy() const override { return m_appliedResizableAxes.has_value(); }
    bool audioUnitViewResizesFromCorner() const override;
    CGSize audioUnitViewMinimumSize() const override;
    CGSize audioUnitViewMaximumSize() const override;
    CGSize dragResizeCornerBy(CGSize delta) override;
    void endResizeCornerDrag() override;
    void endResizeCornerDragWithoutWaiting() override;

    // Reports where the editor sits, when that changed.
    void updateRemoteWindowState();
    void viewFrameOrBoundsChanged() { updateRemoteWindowState(); }
    void prepareForCleanup();
    VLAUClientWindowState currentWindowState() const;

    // The host's messages.
    using SizeChangeReply = std::function<void(std::optional<VLAUClientWindowState>)>;
    void requestSizeChange(CGSize size, const VLAUViewSizingPolicy& policy, int64_t step, SizeChangeReply reply);
    void resizeDragDidChange(bool dragging);
    void pingWithResponse(const std::function<void()>& response);

    // The remote view controller's delegate.
    std::optional<bool> remoteViewControllerDidReceiveUnhandledEvent(
        VLAURemoteViewController&, const VLAURemoteEvent& event) override;
    std::optional<bool> remoteViewControllerGuestDidResizeItselfToSize(VLAURemoteViewController&, CGSize size) override;
    void remoteViewControllerDidEncounterError(VLAURemoteViewController&, const platform::foundation::ErrorValue& error) override;

    VLAUProxyClass proxyClass() const override;
    bool weakProxyShouldRunSelectorOnMainThread(std::string_view) const override { return true; }

private:
    friend class FarunitClientView;
    void loadWindowInfo(const VLAUServiceWindowInitialState& windowInfo);
    void connectRemoteView(const platform::xpc::Endpoint& endpoint);
    void applySize(CGSize size, const VLAUViewSizingPolicy& policy);
    void applySizingConstraints(const VLAUViewSizingPolicy& policy, CGSize size);
    void viewDidMoveToWindow();
    void windowWillClose(const platform::observation::Notification& notice);
    bool windowIsUsable() const;
    VLAUEditorContainer* container() const;
    std::optional<platform::xpc::Connection::Proxy> asyncProxy() const;
    std::optional<platform::xpc::Connection::Proxy> syncProxy() const;

    const std::shared_ptr<VLAURegistration> m_registration;
    std::shared_ptr<platform::xpc::Connection> m_connection;
    std::shared_ptr<VLAURemoteViewController> m_remoteViewController;
    std::vector<std::shared_ptr<platform::appkit::LayoutConstraint>> m_sizingConstraints;
    std::optional<std::pair<bool, bool>> m_appliedResizableAxes;
    std::optional<VLAUViewSizingPolicy> m_lastSizingPolicy;
    std::optional<VLAUServiceWindowInitialState> m_windowInfo;
    bool m_isLocked = false;
    bool m_handsBackScrollWheel = false;
    VLAUClientWindowState m_lastState;
    int64_t m_liveResizeStep = 0;
    mutable std::mutex m_resizeCornerReplyLock;
    std::pair<CGSize, std::optional<VLAUViewSizingPolicy>> m_resizeCornerReply;   // Guarded by the lock.
    std::shared_ptr<platform::observation::NotificationCenter::Observer> m_windowCloseObserver;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> m_viewObservers;
};

// The layer delegate that answers every action with none: a layer with it runs no implicit animations. One shared
// instance, made on first use.
class CALayerAnimationsDisablingDelegate : public platform::quartz::LayerDelegate {
public:
    static const std::shared_ptr<CALayerAnimationsDisablingDelegate>& shared();
    bool runsActionForKey(const platform::quartz::Layer&, const std::string&) const override { return false; }
};

// Whether the layer runs implicit animations: while it has no delegate.
bool VLAULayerAnimationsEnabled(const platform::quartz::Layer& layer);
// Off gives the layer the shared disabling delegate; on takes its delegate away.
void VLAUSetLayerAnimationsEnabled(platform::quartz::Layer& layer, bool enabled);
