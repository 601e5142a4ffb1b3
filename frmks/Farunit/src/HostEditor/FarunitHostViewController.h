// FarunitHostViewController: the host's controller of one unit editor: the hosting view, the listener the
// application's editor controller connects to, the editor's readiness, the clean-up once the application has gone,
// and the agreement of the editor's, the host window's and the application window's sizes.
#pragma once

#include "FarunitHostProcessor.h"
#include "VLAURemoteViewListener.h"
#include "VLAUWeakProxy.h"
#include "VLAUWireTypes.h"
#include "VLAudioUnitHostingView.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/ViewController.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCListener.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Main thread, but for the listener's and the connections' entry points, which say their own.
class FarunitHostViewController : public platform::appkit::ViewController, public VLAUWeakProxyTarget {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using ViewLoadedCallback = std::function<void(const std::shared_ptr<VLAudioUnitHostingView>&)>;
    // Whether the host service still has an editor window for the registration; asked on the main thread.
    using HostWindowQuery = std::function<bool(const std::shared_ptr<VLAURegistration>&)>;
    // The hosting view's source of the editor; the instance's own unless a test puts another.
    using ViewRequest = VLAudioUnitHostingView::ViewRequest;
    using CornerReply = std::function<void(CGSize size, const VLAUViewSizingPolicy& policy)>;

    static std::shared_ptr<FarunitHostViewController> create(std::shared_ptr<VLAURegistration> registration,
        std::shared_ptr<FarunitHostProcessor> processor, ViewLoadedCallback viewLoadedCallback, VLAUEdgeInsets viewInsets,
        HostWindowQuery hasHostWindow, ViewRequest viewRequest = nullptr);
    FarunitHostViewController(PassKey, std::shared_ptr<VLAURegistration> registration,
        std::shared_ptr<FarunitHostProcessor> processor, ViewLoadedCallback viewLoadedCallback, VLAUEdgeInsets viewInsets,
        HostWindowQuery hasHostWindow, ViewRequest viewRequest);
    ~FarunitHostViewController() override;

    std::string className() const override { return "FarunitHostViewController"; }
    std::string description() const;
    VLAUProxyClass proxyClass() const override;
    bool weakProxyShouldRunSelectorOnMainThread(std::string_view selector) const override;

    const std::shared_ptr<FarunitHostProcessor>& processor() const { return m_processor; }
    const std::shared_ptr<VLAURegistration>& registration() const { return m_registration; }
    platform::xpc::Endpoint endpoint() const { return m_endpoint->endpoint(); }
    const std::shared_ptr<VLAURemoteViewListener>& remoteViewListener() const { return m_remoteViewListener; }
    void setRemoteViewListener(std::shared_ptr<VLAURemoteViewListener> listener) { m_remoteViewListener = std::move(listener); }
    const std::shared_ptr<VLAudioUnitHostingView>& auHostingView();
    std::vector<std::shared_ptr<platform::xpc::Connection>> hostConnections() const;
    bool pendingViewLoadedCallback() const { return m_pendingViewLoadedCallback; }
    bool hasPendingNoConnectionCleanup() const { return bool(m_pendingNoConnectionCleanup); }
    CGSize lastSize() const { return m_lastSize; }
    int64_t clientLiveResizeStep() const { return m_clientLiveResizeStep; }
    const VLAUClientWindowState& clientState() const { return m_clientState; }
    void setClientState(const VLAUClientWindowState& state);
    bool isUserResizing() const { return m_isUserResizing; }
    bool isResizeCornerDragging() const { return m_resizeCornerDrag.has_value(); }

    // The view controller's life.
    void loadView() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;
    void auViewLoaded();
    void windowWillClose();
    void windowDidOrderOffScreen(const std::shared_ptr<platform::appkit::Window>& window);
    void prepareForCleanup();

    bool isReadyForViewLoadedCallback();
    void fireViewLoadedCallbackIfReady();
    void hostWindowDidChange(const std::shared_ptr<platform::appkit::Window>& window);

    // Connections (the listener's queue, the connection's queue).
    bool shouldAcceptNewConnection(const std::shared_ptr<platform::xpc::Connection>& connection);
    void hostConnectionDidInvalidate(const std::shared_ptr<platform::xpc::Connection>& connection);
    void closeHostConnections();

    // Sizes.
    void updateEditorSize(bool force);
    void setWindowContentSize(CGSize size);
    void windowDidResize();
    void resizeEditorToContentSize(CGSize size);
    // The application's window changed; the connection's queue.
    void clientWindowUpdated(const VLAUClientWindowState& state, bool isLiveResize, int64_t liveResizeStep);
    // The user drags the editor's corner in the application; the connection's queue.
    void dragResizeCornerBy(CGSize change, CornerReply reply);
    void endResizeCornerDrag(CornerReply reply);
    void cancelResizeCornerDrag();
    void setHandsBackScrollWheel(bool hands);

    // The host-driven drag's mouse-location override, process-wide.
    static std::optional<CGPoint> mouseLocationOverride();

    // The methods served to the application on each connection.
    std::map<std::string, platform::xpc::MethodHandler> exportedMethods();

private:
    struct CornerDrag {
        double x = 0;
        double fromTop = 0;
        CGPoint screenStart {};
        CGSize change {};
    };
    struct ClientWindowUpdate {
        VLAUClientWindowState state;
        bool isLiveResize = false;
        int64_t liveResizeStep = 0;
    };

    std::shared_ptr<FarunitHostViewController> self();
    void scheduleNoConnectionCleanup();
    void drainClientWindowUpdates();
    void applyResizeCornerStep();
    void answerCornerReplies(const std::vector<CornerReply>& replies);
    void postDragEvent(platform::appkit::EventType type);
    void forEachClient(const std::function<void(const platform::xpc::Connection::Proxy&)>& body);
    std::shared_ptr<platform::appkit::Window> window() const;

    const std::shared_ptr<FarunitHostProcessor> m_processor;
    const std::shared_ptr<VLAURegistration> m_registration;
    const std::shared_ptr<platform::xpc::Listener> m_endpoint;
    std::shared_ptr<VLAURemoteViewListener> m_remoteViewListener;
    std::vector<std::shared_ptr<void>> m_observers;
    CGSize m_lastSize {};
    const VLAUEdgeInsets m_viewInsets;
    ViewLoadedCallback m_viewLoadedCallback;
    bool m_pendingViewLoadedCallback = false;
    std::shared_ptr<VLAudioUnitHostingView> m_auHostingView;
    mutable std::recursive_mutex m_hostConnectionsLock;
    std::vector<std::shared_ptr<platform::xpc::Connection>> m_hostConnections;   // Guarded by m_hostConnectionsLock.
    std::shared_ptr<platform::dispatch::WorkItem> m_pendingNoConnectionCleanup;
    VLAUClientWindowState m_clientState;
    int64_t m_clientLiveResizeStep = 0;
    std::mutex m_clientWindowUpdateLock;
    std::vector<ClientWindowUpdate> m_pendingClientWindowUpdates;   // Guarded by m_clientWindowUpdateLock.
    std::optional<CornerDrag> m_resizeCornerDrag;
    std::mutex m_resizeCornerStepLock;
    std::optional<CGSize> m_pendingResizeCornerChange;   // Guarded by m_resizeCornerStepLock.
    std::vector<CornerReply> m_pendingResizeCornerReplies;   // Guarded by m_resizeCornerStepLock.
    bool m_isUserResizing = false;
    bool m_isSettingWindowSize = false;
    const HostWindowQuery m_hasHostWindow;
    const ViewRequest m_viewRequest;
    std::shared_ptr<platform::appkit::Window> m_observedWindow;
};
