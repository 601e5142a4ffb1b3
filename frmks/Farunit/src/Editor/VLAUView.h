// VLAUView: the view put where an Audio Unit's editor belongs: the unit's own editor (its view, a view controller's,
// or one drawn by the unit host), else a generic editor its owner supplies; a spinner while the editor loads and a
// status line when none can show; the size the user last gave it; sizing to the editor, fitting it to the screen,
// and resizing by the owner, by a resize handle and by corner drags the unit host carries out.
#pragma once

// Made for one instance; follows its window on and off screen and rebuilds
// the editor when the instance reloads. Main thread.
//
//     auto container = VLAUView::create(instance, {}, [] { return makeGenericEditor(); });
//     window->contentView()->addSubview(container);

#include "VLAUEditorMessages.h"
#include "VLAUEditorResizing.h"
#include "VLAUEditorStatus.h"
#include "VLAUInstance.h"
#include "VLAURemoteView.h"
#include "VLAURemoteViewCoding.h"
#include "VLAUScrollers.h"
#include "VLAUViewMemory.h"

#include "platform/AppKit/LayoutConstraint.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/ViewController.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Observation/NotificationCenter.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>


// The delegate's method takes the handle and the handle stores its delegate, so one of the two has
// to be named before it is defined.
class VLAUViewResizeHandle;

class VLAUViewResizeHandleDelegate {
public:
    virtual ~VLAUViewResizeHandleDelegate() = default;
    virtual void resizeHandleDidDragBy(VLAUViewResizeHandle& handle, CGSize delta) = 0;
};

// The small handle over the editor's bottom-right corner.
class VLAUViewResizeHandle : public platform::appkit::View, public VLAURemoteViewOverlap {
public:
    static constexpr CGFloat kSide = 16;

    explicit VLAUViewResizeHandle(CGRect frame);
    std::string className() const override { return "VLAUViewResizeHandle"; }
    std::weak_ptr<VLAUViewResizeHandleDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<VLAUViewResizeHandleDelegate> delegate) { m_delegate = std::move(delegate); }
    bool isResizing() const { return m_isResizing; }
    const std::string& toolTip() const { return m_toolTip; }
    bool vlauStaysAboveRemoteView() const override { return true; }
    // In AppKit a view that is not opaque answers yes by default, so without this override a drag
    // on the handle could move the window instead of resizing the editor.
    bool mouseDownCanMoveWindow() const override { return false; }
    // Swallows the press: AppKit's default handling would pass it up the responder chain to the
    // views behind the handle. The drag itself is handled in mouseDragged and mouseUp.
    void mouseDown(const platform::appkit::Event&) override { }
    void mouseDragged(const platform::appkit::Event& event) override;
    void mouseUp(const platform::appkit::Event& event) override;
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    void resetCursorRects() override;
    void drawRect(platform::graphics::DrawingContext& context, CGRect dirty) const override;

private:
    // Weak because the container owns the handle through m_resizeHandle and can itself be the
    // delegate; a strong pointer back would keep both alive for good. Lock it and check for null
    // before a call.
    std::weak_ptr<VLAUViewResizeHandleDelegate> m_delegate;
    bool m_isResizing = false;
    std::string m_toolTip = "Resize";
};

class VLAUView : public platform::appkit::View,
                 public VLAUEditorContainer,
                 public VLAUEditorResizing,
                 public VLAUViewResizeHandleDelegate {
    // Keeps construction to create(): std::make_shared needs a public constructor, but code
    // outside the class can't name this private type, and the explicit default constructor stops a
    // caller from passing {} in its place.
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    using GenericViewProvider = std::function<std::shared_ptr<platform::appkit::View>()>;

    static constexpr CGFloat kStartWidth = 300;
    static constexpr CGFloat kStartHeight = 200;
    static constexpr CGFloat kGenericMaximumHeight = 600;
    // One below AppKit's required priority of 1000: a constraint of this priority gives way to a
    // required one, where a required size would put the two in conflict.
    static constexpr float kSizePriority = 999;

    // A provider of `forceGeneric` forces the generic editor from the start.
    static std::shared_ptr<VLAUView> create(std::shared_ptr<VLAUInstance> instance, VLAUEdgeInsets insets = {},
        GenericViewProvider provider = nullptr, bool forceGeneric = false);
    // A provider that makes a new view of a class, at the zero rectangle; none without a class.
    template <class GenericView>
    static GenericViewProvider providerOfClass()
    {
        // Every call makes a fresh view, so the provider itself holds no view alive between calls.
        // GenericView must derive from View and have a constructor that takes a rectangle, or the
        // template does not compile.
        return [] { return std::make_shared<GenericView>(CGRectZero); };
    }
    VLAUView(PassKey, std::shared_ptr<VLAUInstance> instance, VLAUEdgeInsets insets, GenericViewProvider provider,
        bool forceGeneric);
    ~VLAUView() override;
    std::string className() const override { return "VLAUView"; }

    const std::shared_ptr<VLAUInstance>& instance() const { return m_instance; }
    const std::shared_ptr<platform::appkit::View>& audioUnitView() const { return m_audioUnitView; }
    const std::shared_ptr<platform::appkit::ViewController>& viewController() const { return m_v3ViewController; }
    const std::shared_ptr<VLAUGenericScroller>& genericScrollView() const { return m_genericScrollView; }
    // m_status starts out null, and this getter and the spinner calls below dereference it without
    // a check, so it has to be created before any of them is called.
    const VLAUEditorStatus& status() const { return *m_status; }
    // Tells which editor is in place, not which is preferred: with m_preferGeneric set but nothing
    // loaded it is still false. The first test matters because both pointers start out null, and
    // two nulls would compare equal.
    bool isGeneric() const { return m_audioUnitView && m_audioUnitView == m_genericView; }

    // Only stores the value; an editor already in place is not laid out again by this call.
    void setInsets(VLAUEdgeInsets insets) { m_insets = insets; }
    void removeAudioUnitView();
    void startAnimatingSpinner() { m_status->startAnimatingSpinner(); }
    void stopAnimatingSpinner() { m_status->stopAnimatingSpinner(); }
    void updateSpinnerColor() { m_status->updateSpinnerColor(); }
    const std::optional<platform::graphics::Color>& loadingSpinnerColor() const { return m_status->loadingSpinnerColor(); }
    void setLoadingSpinnerColor(std::optional<platform::graphics::Color> color) { m_status->setLoadingSpinnerColor(color); }
    bool loadingView() const { return m_status->loadingView(); }
    void ensureFunctionalRemoteView();

    bool preferGeneric() const { return m_preferGeneric; }
    void setPreferGeneric(bool prefer);
    bool preferGenericVoiceOverUI() const { return m_preferGenericVoiceOverUI; }
    void setPreferGenericVoiceOverUI(bool prefer);
    bool customUILoadingFailed() const { return m_customUILoadingFailed; }
    void setCustomUILoadingFailed(bool failed) { m_customUILoadingFailed = failed; }
    bool isLocked() const { return m_isLocked; }
    void setIsLocked(bool locked);
    // The owner reports a change of the screen reader's state here.
    void voiceOverEnabledDidChange();

    // Sizing.
    bool installResizeHandles() const { return m_installResizeHandles; }
    void setInstallResizeHandles(bool install) override;
    const std::shared_ptr<VLAUViewResizeHandle>& resizeHandle() const { return m_resizeHandle; }
    bool audioUnitViewCanResize() const { return m_audioUnitViewCanResize; }
    // The general flag overrules both axes: with m_audioUnitViewCanResize false and
    // m_canResizeHorizontally true the answer is still false. Read an axis through these methods,
    // not from its raw flag.
    bool audioUnitViewCanResizeHorizontally() const override { return m_audioUnitViewCanResize && m_canResizeHorizontally; }
    bool audioUnitViewCanResizeVertically() const override { return m_audioUnitViewCanResize && m_canResizeVertically; }
    CGSize audioUnitViewMinimumSize() const;
    CGSize audioUnitViewMaximumSize() const;
    bool audioUnitViewMayResizeFromCorner() const override;
    CGSize audioUnitViewFrameSize() const override { return editorSize(); }
    void resizeAudioUnitView(CGSize size) override;
    void resizeAudioUnitViewDuringLiveResize(CGSize size) override;
    bool isLiveResizing() const override;
    // One flag for the process: every container and every resize handle sets and clears it.
    static bool isLiveResizeActive();
    // A single flag and no count: if two containers have set it, the first to clear it clears it
    // for both.
    static void setLiveResizeActive(bool active);
    bool isPlayingResize() const { return m_isPlayingResize; }
    void setIsPlayingResize(bool playing) override { m_isPlayingResize = playing; }
    CGSize dragAudioUnitViewCornerBy(CGSize delta) override;
    void endAudioUnitViewCornerDrag() { endAudioUnitViewCornerDragWaiting(true); }
    void endAudioUnitViewCornerDragWaiting(bool wait) override;
    bool isDraggingAudioUnitViewCorner() const override { return m_isDraggingAudioUnitCorner; }
    void audioUnitViewCornerDragDidTakeSize() override;
    void audioUnitViewSizingPolicyDidChange() override;
    void setAudioUnitViewScrollsInHost(bool scrolls) override;
    void audioUnitViewClippingDidChange(bool clips) override;
    void resizeHandleDidDragBy(VLAUViewResizeHandle& handle, CGSize delta) override;

    // View behaviour.
    bool acceptsFirstMouse(const platform::appkit::Event*) const override { return true; }
    void mouseUp(const platform::appkit::Event&) override { }
    // A press may drag the window only while the generic editor is to be shown. With the unit's
    // own editor the same press may be meant for one of its controls, and must not move the
    // window.
    bool mouseDownCanMoveWindow() const override { return displayGeneric(); }
    std::shared_ptr<platform::appkit::View> hitTest(CGPoint point) override;
    CGSize intrinsicContentSize() const override;
    void viewFrameDidChange(CGRect oldFrame) override;
    void viewWillMoveToWindow(const std::shared_ptr<platform::appkit::Window>& window) override;
    void viewDidMoveToWindow() override;
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    void viewDidChangeEffectiveAppearance() override { updateSpinnerColor(); }

    // For tests: the size constraints, the remembered sizes and the pending work.
    const std::shared_ptr<platform::appkit::LayoutConstraint>& widthConstraint() const { return m_widthConstraint; }
    const std::shared_ptr<platform::appkit::LayoutConstraint>& heightConstraint() const { return m_heightConstraint; }
    VLAUViewMemory& viewMemory();
    bool holdsRemoteViewOut() const { return m_holdsRemoteViewOut; }

private:
    // A step apart from the constructor, since shared_from_this() works only once a shared_ptr
    // owns the view: whatever needs self() or weakSelf() has to wait until the view has been made.
    void setUp();
    // Throws std::bad_weak_ptr when no shared_ptr owns the view, as in the constructor and the
    // destructor. Held in a local, the result keeps the view alive through calls that may drop its
    // last other owner.
    std::shared_ptr<VLAUView> self() { return std::static_pointer_cast<VLAUView>(shared_from_this()); }
    // For callbacks this view stores, such as observers and delayed work: a strong pointer
    // captured there would make the view own itself and never be destroyed. Lock it when the
    // callback runs and stop if it is null.
    std::weak_ptr<VLAUView> weakSelf() { return std::static_pointer_cast<VLAUView>(shared_from_this()); }
    VLAUEditorStatus::Inputs statusInputs() const;
    VLAUEditorControllerMessages* controllerMessages() const;
    bool windowIsVisible() const;

    // Delayed work on the main queue, by name; a new one of a name replaces the pending one.
    void performAfter(const std::string& name, platform::dispatch::Duration delay, std::function<void(VLAUView&)> work);
    void cancelPerform(const std::string& name);
    void cancelAllPerforms();

    bool displayGeneric() const;
    void makeAudioUnitView(bool force);
    void editorRequestDidComplete(std::shared_ptr<platform::appkit::View> view,
        std::shared_ptr<platform::appkit::ViewController> controller);
    void audioUnitViewLoaded(const std::shared_ptr<platform::appkit::View>& view);
    void setAudioUnitView(std::shared_ptr<platform::appkit::View> view);
    void reloadUI();
    void applyRememberedViewSizeIfAvailable();
    void pushPreferredSize(CGSize size, const std::shared_ptr<platform::appkit::ViewController>& controller);
    void repushPreferredSizeIfReset();
    void nudgeRemoteView();
    void revealRemoteViewAfter(platform::dispatch::Duration delay);
    void revealRemoteView();
    void descriptorDidChange();
    void instanceDidChange(const platform::observation::Notification& notice);
    void windowDidOrderOnScreen();
    void windowDidOrderOut();
    void observeInstance(bool observe);
    void stopObservingWindow();
    void handleVoiceOver();
    void preferenceDidChange();

    // Sizing.
    CGSize sizeAllowedFor(CGSize size) const;
    void adjustToFitAudioUnitView();
    void audioUnitViewFrameDidChange();
    void updateResizability();
    bool resizabilityIsKnown() const;
    void updateResizeHandle();
    void placeResizeHandle();
    void scheduleFitToScreen();
    void fitAudioUnitViewToScreen();
    CGSize largestSizeOnScreen() const;
    CGSize editorSize() const;
    void setEditorSize(CGSize size);

    // Const, so a view serves one instance for life; a reload rebuilds the editor and leaves this
    // pointer alone. As the first member declared it is also the last destroyed, after the
    // observers and the delayed work.
    const std::shared_ptr<VLAUInstance> m_instance;
    std::shared_ptr<platform::appkit::View> m_audioUnitView;
    std::shared_ptr<platform::appkit::ViewController> m_v3ViewController;
    // isGeneric() compares this with m_audioUnitView by address, so while the generic editor is on
    // show both must hold the same view; clearing or replacing only this one would make that
    // editor pass for the unit's own.
    std::shared_ptr<platform::appkit::View> m_genericView;
    GenericViewProvider m_genericViewProvider;
    std::shared_ptr<VLAUGenericScroller> m_genericScrollView;
    std::unique_ptr<VLAUEditorStatus> m_status;
    bool m_uiLoadAttempted = false;
    bool m_hasInvalidated = false;
    // Weak, so this view does not keep the VLAUSubUnit alive: lock it before use and expect null
    // once its owners have let go.
    std::weak_ptr<VLAUSubUnit> m_viewUnit;
    bool m_preferGeneric = false;
    bool m_preferGenericVoiceOverUI = true;
    bool m_customUILoadingFailed = false;
    bool m_holdsGenericSize = false;
    bool m_isLocked = false;
    VLAUEdgeInsets m_insets;
    CGSize m_intrinsicContentSize {0, 0};
    std::shared_ptr<platform::appkit::LayoutConstraint> m_widthConstraint;
    std::shared_ptr<platform::appkit::LayoutConstraint> m_heightConstraint;
    std::optional<VLAUViewMemory> m_viewMemory;
    VLAUInstance::ObserverToken m_parameterListChanged;
    std::weak_ptr<platform::appkit::Window> m_oldWindow;
    std::weak_ptr<platform::appkit::View> m_settledRemoteView;
    CGSize m_settledRemoteViewSize {0, 0};
    bool m_holdsRemoteViewOut = false;
    uint64_t m_remoteViewRevealGeneration = 0;
    bool m_isNudgingRemoteView = false;
    CGSize m_pushedPreferredSize {0, 0};
    platform::dispatch::TimePoint m_pushedPreferredSizeTime {};
    bool m_repushQueued = false;

    bool m_audioUnitViewCanResize = false;
    bool m_canResizeHorizontally = false;
    bool m_canResizeVertically = false;
    bool m_installResizeHandles = false;
    std::shared_ptr<VLAUViewResizeHandle> m_resizeHandle;
    bool m_isResizing = false;
    bool m_isPlayingResize = false;
    bool m_isDraggingAudioUnitCorner = false;
    CGSize m_audioUnitCornerDragStartSize {0, 0};
    CGSize m_askedToFitSize {0, 0};
    CGSize m_windowExtraSize {0, 0};
    std::optional<platform::dispatch::TimePoint> m_lastWindowMoveTime;

    using Observer = std::shared_ptr<platform::observation::NotificationCenter::Observer>;
    std::vector<Observer> m_descriptorObservers;
    std::vector<Observer> m_windowObservers;
    Observer m_instanceObserver;
    Observer m_editorFrameObserver;
    // Each flag is shared by this map and the queued block, so a block already on the queue still
    // sees it cleared and does nothing. New work under an old name needs a flag of its own:
    // setting the old one back to true would revive the block it replaced, and both would run.
    std::map<std::string, std::shared_ptr<bool>> m_performs;   // Cleared flags cancel.
};
