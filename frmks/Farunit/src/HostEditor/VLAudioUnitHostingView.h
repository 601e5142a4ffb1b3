// VLAudioUnitHostingView: the container of one unit's editor in the host process: the plug-in's view inside a clip
// that cuts off the editor insets, the sizing policy probed from that view and cached per unit, the remembered size,
// and the plug-in's own size changes published as a content size.
#pragma once

#include "VLAUInstance.h"
#include "VLAUViewMemory.h"
#include "VLAUWireTypes.h"

#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewController.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Observation/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Posted once per installed editor, with the hosting view as object, as soon as the editor is in a window.
inline constexpr const char* kVLAudioUnitHostingViewViewLoadedNotification = "VLAudioUnitHostingViewViewLoaded";
// The stored value of a unit that caches its editor's sizing policy, and its layout's version.
inline constexpr const char* kVLAUSizingPolicyCacheKey = "sizingPolicy";
inline constexpr int kVLAUSizingPolicyCacheVersion = 1;

// The plain view of the clip and of the backdrop behind the plug-in's view.
class VLAUClipView : public platform::appkit::View {
public:
    VLAUClipView() : View(CGRectZero) { }
    std::string className() const override { return "VLAUClipView"; }
    bool mouseDownCanMoveWindow() const override { return false; }
};

enum class VLAUAxisProbeResult {
    adapts = 0,    // took the new size and something inside moved or resized
    refuses = 1,   // did not take the new size
    ignores = 2,   // took it, and nothing inside moved
};

enum class VLAUProbeAxis { horizontal, vertical };

// The policy a cache entry holds; nothing for any entry that is not a dictionary of the current version whose
// "policy" is data decoding to a policy. The entry comes from a file: it is outside input.
std::optional<VLAUViewSizingPolicy> VLAUSizingPolicyFromCacheEntry(const platform::foundation::Value& entry);
// The entry for a policy; nothing when it cannot be archived.
std::optional<platform::foundation::Value> VLAUSizingPolicyCacheEntry(const VLAUViewSizingPolicy& policy);
// The cache as the view memory of a unit carries it.
std::optional<VLAUViewSizingPolicy> VLAUViewMemoryCachedSizingPolicy(const VLAUViewMemory& memory);
void VLAUViewMemorySetCachedSizingPolicy(const VLAUViewMemory& memory, const std::optional<VLAUViewSizingPolicy>& policy);

// Each component up to the next whole number after taking off 0.001: 300.0009 → 300, 300.002 → 301, 299.5 → 300.
CGSize VLAUEditorSizeRoundedUp(CGSize size);

// Main thread. Made by the editor's view controller, which makes it its view.
class VLAudioUnitHostingView : public platform::appkit::View {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using Callback = std::function<void()>;
    // How the editor view is asked of the instance; the instance's own request unless a test puts another.
    using ViewRequest = std::function<void(VLAUSubUnit::ViewCompletion)>;

    static std::shared_ptr<VLAudioUnitHostingView> create(std::shared_ptr<VLAURegistration> registration,
        std::shared_ptr<VLAUInstance> instance, VLAUEdgeInsets viewInsets, ViewRequest request = nullptr);
    VLAudioUnitHostingView(PassKey, std::shared_ptr<VLAURegistration> registration,
        std::shared_ptr<VLAUInstance> instance, VLAUEdgeInsets viewInsets, ViewRequest request);
    ~VLAudioUnitHostingView() override;

    std::string className() const override { return "VLAudioUnitHostingView"; }

    const std::shared_ptr<VLAURegistration>& registration() const { return m_registration; }
    const std::shared_ptr<VLAUInstance>& instance() const { return m_instance; }
    const std::shared_ptr<platform::appkit::View>& auView() const { return m_auView; }
    const std::shared_ptr<VLAUClipView>& background() const { return m_background; }
    const std::shared_ptr<VLAUClipView>& clipView() const { return m_clipView; }
    bool isGeneric() const { return m_isGeneric; }
    const VLAUViewSizingPolicy& sizingPolicy() const { return m_sizingPolicy; }
    const VLAUEdgeInsets& viewInsets() const { return m_viewInsets; }
    bool didRequestView() const { return m_didRequestView; }

    // The latest content size measured from the plug-in's view; observers hear each assignment.
    CGSize settingSize() const { return m_settingSize; }
    void setSettingSize(CGSize size);
    using SettingSizeObserver = std::function<void(CGSize)>;
    [[nodiscard]] std::shared_ptr<void> observeSettingSize(SettingSizeObserver observer);
    bool isResizing() const { return m_isResizing; }
    void setIsResizing(bool resizing) { m_isResizing = resizing; }
    CGSize intrinsicContentSize() const override { return m_intrinsicContentSize; }
    // How many times the intrinsic size was invalidated; a layout pass would read it again.
    int intrinsicSizeInvalidations() const { return m_intrinsicSizeInvalidations; }

    const VLAUClientWindowState& clientState() const { return m_clientState; }
    void setClientState(const VLAUClientWindowState& state);

    std::optional<CGSize> heldUntilSize() const { return m_heldUntilSize; }
    bool recalculating() const { return m_recalculating; }
    void setRecalculating(bool recalculating) { m_recalculating = recalculating; }
    bool isWatchingForMouseUp() const { return bool(m_observerMouseUp); }

    void setResizeDragDidBegin(Callback callback) { m_resizeDragDidBegin = callback ? std::move(callback) : [] { }; }
    void setResizeDragDidEnd(Callback callback) { m_resizeDragDidEnd = callback ? std::move(callback) : [] { }; }
    // Told when the view moves into or out of a window.
    void setWindowDidChange(Callback callback) { m_windowDidChange = std::move(callback); }

    // A host-driven corner drag is in progress somewhere in the process; setting it also tells the guest windows.
    static bool guestHoldsCursor();
    static void setGuestHoldsCursor(bool holds);

    void requestAUView();
    void installAUView(std::shared_ptr<platform::appkit::View> view,
        std::shared_ptr<platform::appkit::ViewController> viewController);
    VLAUViewSizingPolicy probeConstrainedSizingPolicy();
    VLAUViewSizingPolicy probeFrameSizingPolicy();
    VLAUAxisProbeResult probeAxis(VLAUProbeAxis axis, bool layout);
    bool subtreeUsesAutoLayout() const;
    std::vector<CGRect> descendantFrames() const;
    void relayout();
    void resizeAUView(CGSize contentSize);
    CGSize contentSize() const;
    void restoreRememberedSize(const std::shared_ptr<platform::appkit::ViewController>& viewController);
    void hold(CGSize size);
    void releaseHoldIfReached();
    void auViewFrameDidChange();
    void watchForMouseUp();

    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(const platform::appkit::Event*) const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }
    void viewDidMoveToWindow() override;

private:
    void setSizingPolicy();
    void publish();
    void setDeferredSize();
    void announceLoadedIfInWindow();
    void releaseHold(const std::weak_ptr<platform::appkit::View>& faded);
    void checkMouseUp();
    bool userIsDragging() const;
    void invalidateIntrinsicContentSize() { ++m_intrinsicSizeInvalidations; }

    const std::shared_ptr<VLAURegistration> m_registration;
    const std::shared_ptr<VLAUInstance> m_instance;
    const ViewRequest m_request;
    std::shared_ptr<platform::appkit::View> m_auView;
    std::shared_ptr<VLAUClipView> m_background;
    std::shared_ptr<platform::dispatch::WorkItem> m_observerMouseUp;
    bool m_isGeneric = false;
    std::shared_ptr<VLAUClipView> m_clipView;
    VLAUViewSizingPolicy m_sizingPolicy = VLAUViewSizingPolicy::fallback();
    CGSize m_settingSize {};
    bool m_isResizing = false;
    CGSize m_intrinsicContentSize {};
    const VLAUEdgeInsets m_viewInsets;
    bool m_didRequestView = false;
    std::vector<std::shared_ptr<void>> m_cancellable;
    VLAUClientWindowState m_clientState;
    std::optional<CGSize> m_heldUntilSize;
    bool m_recalculating = false;
    Callback m_resizeDragDidBegin = [] { };
    Callback m_resizeDragDidEnd = [] { };
    Callback m_windowDidChange;
    std::shared_ptr<bool> m_announced;
    std::vector<std::pair<int, SettingSizeObserver>> m_settingSizeObservers;
    int m_nextObserver = 0;
    int m_intrinsicSizeInvalidations = 0;
};
