// VLAUView: the editor container: which editor shows, making and installing it, the remembered size, the remote
// view's reveal, the window's life and the instance's and descriptor's changes.
#include "VLAUView.h"

#include "VLAUDescriptor.h"
#include "VLAUViewTree.h"

#include "MWVoiceOver.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

#include <cmath>

using platform::appkit::LayoutAttribute;
using platform::appkit::LayoutConstraint;
using platform::appkit::LayoutRelation;
using platform::appkit::View;
using platform::appkit::ViewController;
using platform::appkit::Window;
using platform::dispatch::Queue;
using platform::observation::Notification;
using platform::observation::NotificationCenter;
using namespace std::chrono_literals;

namespace {

// Both sides must reach the minimum, so a wide but too flat size is refused. The same test guards
// sizes read from the view memory and sizes written to it.
bool atLeastMinimum(CGSize size)
{
    return size.width >= VLAUEditorMinimumSide && size.height >= VLAUEditorMinimumSide;
}

bool isZero(CGSize size)
{
    return size.width == 0 && size.height == 0;
}

} // namespace

// Construction takes two steps because setUp calls shared_from_this, which needs a shared_ptr that
// already owns the object; inside the constructor there is none yet. The null check comes first
// since both the constructor's members and setUp rely on the instance.
std::shared_ptr<VLAUView> VLAUView::create(std::shared_ptr<VLAUInstance> instance, VLAUEdgeInsets insets,
    GenericViewProvider provider, bool forceGeneric)
{
    platform::check(bool(instance), "instance != nil");
    auto container = std::make_shared<VLAUView>(PassKey(), std::move(instance), insets, std::move(provider), forceGeneric);
    container->setUp();
    return container;
}

VLAUView::VLAUView(PassKey, std::shared_ptr<VLAUInstance> instance, VLAUEdgeInsets insets, GenericViewProvider provider,
    bool forceGeneric)
    : View(CGRectZero), m_instance(std::move(instance)), m_genericViewProvider(std::move(provider)),
      m_preferGeneric(forceGeneric), m_insets(insets)
{
    setFlipped(true);
    setTranslatesAutoresizingMaskIntoConstraints(false);
    setAutoresizesSubviews(false);
    setClipsToBounds(true);
}

// The order matters: the size constraints must exist before applyRememberedViewSizeIfAvailable
// writes their constants, and the scroll view must exist before setAudioUnitView dereferences it.
void VLAUView::setUp()
{
    m_instance->setParameterChangeObservationsActive(true);
    m_instance->setParameterListChangeObservationsActive(true);
    auto weak = weakSelf();
    // The observers hold the container weakly, so a registration does not keep it alive; the
    // destructor takes the registrations out again.
    auto onDescriptor = [weak](const Notification&) {
        if (auto self = weak.lock())
            self->descriptorDidChange();
    };
    const auto descriptor = m_instance->descriptor();
    for (const char* name : {VLAUDescriptorLastLoadErrorDidChangeNotification, VLAUDescriptorDidChangeValidityOnDiskNotification})
        m_descriptorObservers.push_back(
            NotificationCenter::defaultCenter().addObserver(name, descriptor.get(), Queue::main(), onDescriptor));

    // A raw this is enough here because the container owns the status object through m_status.
    m_status = std::make_unique<VLAUEditorStatus>(*this, [this] { return statusInputs(); });
    updateSpinnerColor();

    auto sizeConstraint = [this](LayoutAttribute attribute, CGFloat constant) {
        auto constraint = LayoutConstraint::make(shared_from_this(), attribute, LayoutRelation::Equal, nullptr,
            LayoutAttribute::NotAnAttribute, 1, constant);
        constraint->setPriority(kSizePriority);
        constraint->setActive(true);
        return constraint;
    };
    m_widthConstraint = sizeConstraint(LayoutAttribute::Width, kStartWidth);
    m_heightConstraint = sizeConstraint(LayoutAttribute::Height, kStartHeight);
    applyRememberedViewSizeIfAvailable();
    addSubview(m_status->statusTextView());

    m_genericScrollView = VLAUGenericScroller::create();
    m_genericScrollView->setDrawsBackground(false);
    m_genericScrollView->setHasVerticalScroller(true);
    m_status->updateStatusTextView();

    for (bool vertical : {false, true}) {
        setContentHuggingPriority(platform::appkit::kLayoutPriorityDefaultHigh, vertical);
        setContentCompressionResistancePriority(platform::appkit::kLayoutPriorityDefaultHigh, vertical);
    }
    layoutSubtreeIfNeeded();

    // A generic view made for the old parameter list is dropped, so the provider is asked for a
    // new one next time. If it was installed, removeAudioUnitView must run before
    // makeAudioUnitView, because it clears m_uiLoadAttempted and the new request would otherwise
    // return at once. With a custom editor m_genericView is null and nothing happens.
    m_parameterListChanged = m_instance->addParameterListChangeObserver([weak](const Notification&) {
        auto self = weak.lock();
        if (!self)
            return;
        auto generic = std::exchange(self->m_genericView, nullptr);
        if (!generic)
            return;
        const bool installed = generic == self->m_audioUnitView;
        generic->removeFromSuperview();
        if (installed) {
            self->removeAudioUnitView();
            self->makeAudioUnitView(false);
        }
    });
    // A new container has no window, so a makeAudioUnitView call made from here returns early. The
    // first editor is made once the container sits in a visible window.
    handleVoiceOver();
}

VLAUView::~VLAUView()
{
    if (m_parameterListChanged)
        m_instance->removeParameterListChangeObserver(m_parameterListChanged);
    cancelAllPerforms();
    for (const auto& observer : m_descriptorObservers)
        NotificationCenter::defaultCenter().removeObserver(observer);
    for (const auto& observer : m_windowObservers)
        NotificationCenter::defaultCenter().removeObserver(observer);
    if (m_instanceObserver)
        NotificationCenter::defaultCenter().removeObserver(m_instanceObserver);
    if (m_editorFrameObserver)
        NotificationCenter::defaultCenter().removeObserver(m_editorFrameObserver);
    // If the container goes away in the middle of a drag, live resizing is switched off here, as
    // the drag can no longer end through this object.
    if (m_isDraggingAudioUnitCorner || (m_resizeHandle && m_resizeHandle->isResizing()))
        setLiveResizeActive(false);
}

// The inputs are gathered afresh on each call, so the status object holds no copy that could go
// stale. Without a descriptor, validOnDisk, enabled and hasCurrentError come out false.
VLAUEditorStatus::Inputs VLAUView::statusInputs() const
{
    VLAUEditorStatus::Inputs in;
    const auto descriptor = m_instance->descriptor();
    in.validOnDisk = descriptor && descriptor->validOnDisk();
    in.enabled = descriptor && descriptor->enabled();
    in.hasCurrentError = descriptor && descriptor->currentError().has_value();
    in.inProcess = m_instance->inProcess();
    in.hasInvalidated = m_hasInvalidated;
    in.editorView = m_audioUnitView;
    in.genericView = m_genericView;
    in.showsGeneric = displayGeneric();
    return in;
}

// Yields null both when there is no controller and when the controller does not take these
// messages, so callers test the result.
VLAUEditorControllerMessages* VLAUView::controllerMessages() const
{
    return dynamic_cast<VLAUEditorControllerMessages*>(m_v3ViewController.get());
}

bool VLAUView::windowIsVisible() const
{
    auto current = window();
    return current && current->isVisible();
}

// Made on first use from the descriptor of that moment and then reused.
VLAUViewMemory& VLAUView::viewMemory()
{
    if (!m_viewMemory)
        m_viewMemory.emplace(m_instance->descriptor());
    return *m_viewMemory;
}

// Delayed work.

void VLAUView::performAfter(const std::string& name, platform::dispatch::Duration delay, std::function<void(VLAUView&)> work)
{
    // One piece of work may be pending per name; scheduling the same name again replaces the
    // earlier one.
    cancelPerform(name);
    // The queued block is not withdrawn on cancel. It shares this flag instead: if "remove" is
    // scheduled with 100 ms and cancelled after 60, the block still fires at 100, finds false and
    // returns.
    auto pending = std::make_shared<bool>(true);
    m_performs[name] = pending;
    Queue::main()->after(delay, [weak = weakSelf(), pending, work = std::move(work)] {
        auto self = weak.lock();
        if (!self || !*pending)
            return;
        *pending = false;
        // The entry stays in m_performs after the work has run. A later cancel then clears a flag
        // that is already false and erases the entry.
        work(*self);
    });
}

void VLAUView::cancelPerform(const std::string& name)
{
    if (auto found = m_performs.find(name); found != m_performs.end()) {
        *found->second = false;
        m_performs.erase(found);
    }
}

void VLAUView::cancelAllPerforms()
{
    for (auto& [name, pending] : m_performs)
        *pending = false;
    m_performs.clear();
    // The status object is null until setUp has run, and the destructor comes through here too.
    if (m_status)
        m_status->cancelDelayedStart();
}

// Which editor, and making it.

bool VLAUView::displayGeneric() const
{
    // The tests run from strongest to weakest: a descriptor that reports no custom view decides
    // alone, then the owner's preference or an earlier failed load, and last the screen reader,
    // which counts if m_preferGenericVoiceOverUI is set. A missing descriptor does not by itself
    // select the generic editor.
    const auto descriptor = m_instance->descriptor();
    if (descriptor && !descriptor->hasCustomView())
        return true;
    if (m_preferGeneric || m_customUILoadingFailed)
        return true;
    if (!m_preferGenericVoiceOverUI)
        return false;
    return MWIsVoiceOverActive();
}

// Several window callbacks call this for the same appearance, so m_uiLoadAttempted lets the first
// one through and stops the rest until something clears it. With force the unit is asked for its
// view even when the generic editor is due; editorRequestDidComplete then comes back here with
// force false.
void VLAUView::makeAudioUnitView(bool force)
{
    if (!windowIsVisible() || m_uiLoadAttempted)
        return;
    m_uiLoadAttempted = true;
    // Applied before the editor is requested, so the container already has its expected size while
    // loading.
    applyRememberedViewSizeIfAvailable();
    const auto descriptor = m_instance->descriptor();
    if (!m_preferGeneric && descriptor && !descriptor->hasCustomView())
        m_preferGeneric = true;
    m_status->startAnimatingSpinnerAfter(200ms);

    if (displayGeneric() && !force && m_genericViewProvider) {
        if (!m_genericView)
            m_genericView = m_genericViewProvider();
        // A generic view that still has a superview is already on show and is not installed a
        // second time.
        if (m_genericView && !m_genericView->superview())
            audioUnitViewLoaded(m_genericView);
        // While the instance has no audio unit yet, the spinner is left as it is, even with the
        // generic view in place.
        if (m_instance->audioUnit())
            stopAnimatingSpinner();
        return;
    }
    if (displayGeneric() && !m_genericViewProvider) {
        // Without a provider there is no generic editor to fall back on: asking
        // the unit again would only fail again, without end. Say so instead.
        stopAnimatingSpinner();
        m_status->setLoadingView(false);
        audioUnitViewLoaded(nullptr);
        return;
    }
    removeAudioUnitView();
    // Set again because removeAudioUnitView has just cleared it. Without this line another window
    // callback could start a second request while the first is still under way.
    m_uiLoadAttempted = true;
    m_status->setLoadingView(true);
    // Kept so that instanceDidChange can tell whether a "loaded" notice concerns the unit whose
    // editor is already shown or on its way.
    m_viewUnit = m_instance->units().empty() ? nullptr : m_instance->units().front();
    auto weak = weakSelf();
    m_instance->getViewWithBlock(
        [weak](std::shared_ptr<View> view, std::shared_ptr<ViewController> controller) {
            if (auto self = weak.lock())
                self->editorRequestDidComplete(std::move(view), std::move(controller));
        },
        m_insets);
}

// The answer to getViewWithBlock ends in one of three ways: a disabled descriptor leaves just the
// status text, a missing view or a due generic editor leads back to makeAudioUnitView, and
// otherwise the view is installed and its size settled.
void VLAUView::editorRequestDidComplete(std::shared_ptr<View> view, std::shared_ptr<ViewController> controller)
{
    const auto descriptor = m_instance->descriptor();
    if (descriptor && !descriptor->enabled()) {
        stopAnimatingSpinner();
        m_status->setLoadingView(false);
        m_status->updateStatusTextView();
        setAudioUnitView(nullptr);
        return;
    }
    if (!view || displayGeneric()) {
        // The flag must be set before the retry. With a null view it makes displayGeneric return
        // true, so makeAudioUnitView(false) takes the provider's view, or shows the status text if
        // there is no provider, instead of asking the unit again.
        if (!m_preferGeneric)
            m_customUILoadingFailed = true;
        if (descriptor)
            descriptor->setHasCustomView(false);
        // Without clearing this, the call below would return at its first test.
        m_uiLoadAttempted = false;
        makeAudioUnitView(false);
        return;
    }
    const std::string uid = m_instance->uid();
    const bool hasOwnSize = viewMemory().hasSizeForInstanceUID(uid);
    const CGSize remembered = viewMemory().sizeForInstanceUID(uid);
    // True when the unit hands back the very remote view that was last revealed, still at the
    // remembered size. Hiding it and pushing the size again can then be skipped. It is worked out
    // before audioUnitViewLoaded, which may change the frame.
    const bool settled = view == m_settledRemoteView.lock() && remembered == m_settledRemoteViewSize
        && view->frame().size == remembered;
    if (!settled && hasOwnSize && !isZero(remembered) && VLAUIsRemoteView(*view)) {
        // The remote view stays almost transparent while its remembered size is pushed and nudged
        // into place. revealRemoteView brings the alpha back to 1.
        view->setAlphaValue(0.01);
        m_holdsRemoteViewOut = true;
    }
    audioUnitViewLoaded(view);
    m_v3ViewController = controller;
    // setIsLocked may have been called before this controller existed, so the stored state is
    // handed over now.
    if (auto messages = controllerMessages())
        messages->setIsLocked(m_isLocked);
    updateResizeHandle();
    if (settled)
        return;
    // Put off to the next turn of the main queue. If another editor has taken over by then, the
    // controllers differ and the old size is not applied to the new one.
    Queue::main()->async([weak = weakSelf(), hasOwnSize, remembered, controller, uid] {
        auto self = weak.lock();
        if (!self || self->m_v3ViewController != controller)
            return;
        // A stored size is pushed to the editor. With none stored it goes the other way: an editor
        // that settles at 600 by 400 has that size recorded for this uid, provided both sides
        // reach the minimum.
        if (hasOwnSize) {
            if (!isZero(remembered) && controller)
                self->pushPreferredSize(remembered, controller);
        } else if (self->m_audioUnitView && atLeastMinimum(self->m_audioUnitView->frame().size)) {
            self->viewMemory().setSizeForInstanceUID(self->m_audioUnitView->frame().size, uid);
        }
    });
}

// Installs the view and fits the container around it. A null view leaves the current state alone
// and just refreshes the status text.
void VLAUView::audioUnitViewLoaded(const std::shared_ptr<View>& view)
{
    if (view) {
        m_holdsGenericSize = false;
        setAudioUnitView(view);
        view->setAutoresizingMask(platform::appkit::kViewNotSizable);
        view->setAutoresizesSubviews(false);
        std::shared_ptr<View> shown = view;
        // The generic editor goes inside the scroll view, and the scroll view becomes the subview;
        // a custom editor is added directly. m_audioUnitView refers to the editor itself in both
        // cases.
        if (displayGeneric()) {
            m_genericScrollView->setDocumentView(view);
            shown = m_genericScrollView;
        }
        adjustToFitAudioUnitView();
        // A handle still present here was added before the editor and would lie beneath it.
        if (m_resizeHandle) {
            m_resizeHandle->removeFromSuperview();
            m_resizeHandle.reset();
        }
        addSubview(shown);
        layoutSubtreeIfNeeded();
        updateResizability();
        // The fit is repeated after layout and updateResizability, and once more on the next
        // main-queue turn, to catch a frame the editor changes while it is being installed.
        adjustToFitAudioUnitView();
        scheduleFitToScreen();
        Queue::main()->async([strong = self()] { strong->adjustToFitAudioUnitView(); });
        ensureFunctionalRemoteView();
        m_status->setLoadingView(false);
        if (m_instance->audioUnit())
            stopAnimatingSpinner();
    }
    m_status->updateStatusTextView();
}

// Replaces the installed editor and forgets what belonged to the old one: handle, resizability,
// asked and pushed sizes, and the frame observer. It leaves m_uiLoadAttempted, the controller and
// m_genericView alone; removeAudioUnitView clears those.
void VLAUView::setAudioUnitView(std::shared_ptr<View> view)
{
    if (m_resizeHandle) {
        m_resizeHandle->removeFromSuperview();
        m_resizeHandle.reset();
    }
    m_audioUnitViewCanResize = false;
    m_askedToFitSize = CGSizeZero;
    m_pushedPreferredSize = CGSizeZero;
    m_genericScrollView->removeFromSuperview();
    // Unregistered before the old view is released, since the registration is keyed by that view's
    // pointer.
    if (m_editorFrameObserver) {
        NotificationCenter::defaultCenter().removeObserver(m_editorFrameObserver);
        m_editorFrameObserver.reset();
    }
    if (m_audioUnitView)
        m_audioUnitView->removeFromSuperview();
    m_audioUnitView = std::move(view);
    if (!m_audioUnitView)
        return;
    m_audioUnitView->setPostsFrameChangedNotifications(true);
    // With no queue given, the handler runs within the frame change itself, so a flag raised
    // around setFrameSize, such as m_isNudgingRemoteView, is still up when it runs.
    m_editorFrameObserver = NotificationCenter::defaultCenter().addObserver(platform::appkit::kViewFrameDidChangeNotification,
        m_audioUnitView.get(), nullptr, [weak = weakSelf()](const Notification&) {
            if (auto self = weak.lock())
                self->audioUnitViewFrameDidChange();
        });
    NotificationCenter::defaultCenter().post(VLUAUViewRemoteViewLoadedNotification, shared_from_this());
}

void VLAUView::removeAudioUnitView()
{
    setAudioUnitView(nullptr);
    m_v3ViewController.reset();
    if (m_genericView) {
        m_genericView->removeFromSuperview();
        m_genericView.reset();
    }
    // Opens the way for the next makeAudioUnitView. Callers that want a rebuild depend on this.
    m_uiLoadAttempted = false;
}

void VLAUView::reloadUI()
{
    startAnimatingSpinner();
    m_uiLoadAttempted = false;
    makeAudioUnitView(true);
}

void VLAUView::applyRememberedViewSizeIfAvailable()
{
    if (displayGeneric()) {
        // The size stays put while a rebuild is holding it, while an editor is installed, or when
        // no remembered size was taken on.
        if (m_holdsGenericSize || m_audioUnitView || isZero(m_intrinsicContentSize))
            return;
        // Zero makes intrinsicContentSize report no metric, so a container that had taken on a
        // custom editor's 700 by 500 falls back to the start constants.
        m_intrinsicContentSize = CGSizeZero;
        m_widthConstraint->setConstant(kStartWidth);
        m_heightConstraint->setConstant(kStartHeight);
    } else {
        const CGSize size = viewMemory().sizeForInstanceUID(m_instance->uid());
        if (!atLeastMinimum(size))
            return;
        m_intrinsicContentSize = size;
        m_widthConstraint->setConstant(size.width);
        m_heightConstraint->setConstant(size.height);
    }
}

// The remote view's size and reveal.

void VLAUView::pushPreferredSize(CGSize size, const std::shared_ptr<ViewController>& controller)
{
    // Setting the size can change the editor's frame straight away. The flag keeps
    // repushPreferredSizeIfReset from queueing another push in the middle of this one.
    m_isResizing = true;
    controller->setPreferredContentSize(size);
    m_isResizing = false;
    // The first push alone starts the clock, so repeated pushes do not extend the one-second
    // limit: pushed at 0 s and again at 0.4 s, the size is given up at a check made at 1.1 s.
    if (isZero(m_pushedPreferredSize))
        m_pushedPreferredSizeTime = platform::dispatch::MonotonicClock::now();
    m_pushedPreferredSize = size;
    nudgeRemoteView();
}

// Counters an editor that drops back to a size of its own just after a push. If 700 by 500 was
// pushed and the frame reads 400 by 300 at 0.3 s, the push is repeated; after one second the
// editor's choice stands.
void VLAUView::repushPreferredSizeIfReset()
{
    if (!m_v3ViewController || m_isResizing || m_repushQueued || isLiveResizing())
        return;
    if (isZero(m_pushedPreferredSize))
        return;
    if (platform::dispatch::MonotonicClock::now() - m_pushedPreferredSizeTime > 1s) {
        m_pushedPreferredSize = CGSizeZero;
        return;
    }
    if (!m_audioUnitView || m_audioUnitView->frame().size == m_pushedPreferredSize)
        return;
    // Further frame changes before the queued block runs do not queue more pushes.
    m_repushQueued = true;
    Queue::main()->async([weak = weakSelf(), controller = m_v3ViewController] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_repushQueued = false;
        // Checked again because the editor may have been replaced, or may have reached the size,
        // since the block was queued.
        if (self->m_v3ViewController == controller && !isZero(self->m_pushedPreferredSize) && self->m_audioUnitView
            && self->m_audioUnitView->frame().size != self->m_pushedPreferredSize)
            self->pushPreferredSize(self->m_pushedPreferredSize, controller);
    });
}

// Makes the remote view go through a real size change by growing it one point and shrinking it
// back. From the push, a height of 500 becomes 501 at about 250 ms and 500 again at 300 ms, and
// the reveal follows at 350 ms.
void VLAUView::nudgeRemoteView()
{
    if (!m_audioUnitView || !VLAUIsRemoteView(*m_audioUnitView))
        return;
    // A fallback for when the steps below are cut short. The later, shorter reveal raises the
    // generation and so makes this one void.
    revealRemoteViewAfter(1500ms);
    std::weak_ptr<View> editor = m_audioUnitView;
    Queue::main()->after(250ms, [weak = weakSelf(), editor] {
        auto self = weak.lock();
        auto view = editor.lock();
        if (!self || !view || self->m_audioUnitView != view)
            return;
        // During a live resize the frame belongs to the drag, so the nudge is dropped and the view
        // shown at once.
        if (self->isLiveResizing()) {
            self->revealRemoteView();
            return;
        }
        const CGSize size = view->frame().size;
        self->m_isNudgingRemoteView = true;
        view->setFrameSize(CGSizeMake(size.width, size.height + 1));
        self->m_isNudgingRemoteView = false;
        Queue::main()->after(50ms, [weak, editor, size] {
            auto self = weak.lock();
            auto view = editor.lock();
            if (!self || !view || self->m_audioUnitView != view)
                return;
            self->m_isNudgingRemoteView = true;
            view->setFrameSize(size);
            self->m_isNudgingRemoteView = false;
            self->revealRemoteViewAfter(50ms);
        });
    });
}

void VLAUView::revealRemoteViewAfter(platform::dispatch::Duration delay)
{
    if (!m_holdsRemoteViewOut)
        return;
    // Each request takes a new number, and a delayed block acts if its number is still current, so
    // the latest request wins.
    const uint64_t generation = ++m_remoteViewRevealGeneration;
    Queue::main()->after(delay, [weak = weakSelf(), generation] {
        auto self = weak.lock();
        if (self && self->m_holdsRemoteViewOut && self->m_remoteViewRevealGeneration == generation)
            self->revealRemoteView();
    });
}

// Raising the generation voids reveals still waiting. The view and its size are noted so that
// editorRequestDidComplete can recognise them as settled.
void VLAUView::revealRemoteView()
{
    m_holdsRemoteViewOut = false;
    ++m_remoteViewRevealGeneration;
    if (!m_audioUnitView)
        return;
    m_settledRemoteView = m_audioUnitView;
    m_settledRemoteViewSize = m_audioUnitView->frame().size;
    m_audioUnitView->setAlphaValue(1);
}

void VLAUView::ensureFunctionalRemoteView()
{
    if (m_audioUnitView)
        VLAUEnsureFunctionalRemoteView(*m_audioUnitView);
}

// The window's life.

void VLAUView::viewWillMoveToWindow(const std::shared_ptr<Window>& newWindow)
{
    if (!newWindow) {
        // Must come before "remove" is scheduled, or it would cancel that too.
        cancelAllPerforms();
        stopObservingWindow();
        // Forgotten so that a return to the same window is not taken for "no change" below. That
        // early return would skip cancelling "remove", and the editor would vanish after 100 ms.
        m_oldWindow.reset();
        // The delay lets the container move between windows: if it arrives in one within 100 ms,
        // the removal is cancelled and the editor survives.
        performAfter("remove", 100ms, [](VLAUView& self) { self.removeAudioUnitView(); });
        return;
    }
    if (newWindow == m_oldWindow.lock())
        return;
    stopObservingWindow();
    m_oldWindow = newWindow;
    auto weak = weakSelf();
    auto& center = NotificationCenter::defaultCenter();
    auto observe = [&](const char* name, const void* object, std::function<void(VLAUView&)> handler) {
        m_windowObservers.push_back(center.addObserver(name, object, nullptr, [weak, handler](const Notification&) {
            if (auto self = weak.lock())
                handler(*self);
        }));
    };
    observe(platform::appkit::kWindowDidOrderOffScreenNotification, newWindow.get(),
        [](VLAUView& self) { self.windowDidOrderOut(); });
    observe(platform::appkit::kWindowWillCloseNotification, newWindow.get(), [](VLAUView& self) { self.windowDidOrderOut(); });
    observe(platform::appkit::kWindowDidOrderOnScreenNotification, newWindow.get(),
        [](VLAUView& self) { self.windowDidOrderOnScreen(); });
    observe(platform::appkit::kWindowDidMoveNotification, newWindow.get(), [](VLAUView& self) {
        self.m_lastWindowMoveTime = platform::dispatch::MonotonicClock::now();
        self.scheduleFitToScreen();
    });
    for (const char* name : {platform::appkit::kWindowDidResizeNotification, platform::appkit::kWindowDidChangeOcclusionStateNotification})
        observe(name, newWindow.get(), [](VLAUView& self) { self.scheduleFitToScreen(); });
    observe(platform::appkit::ApplicationDidChangeScreenParametersNotification, nullptr,
        [](VLAUView& self) { self.scheduleFitToScreen(); });
    cancelPerform("remove");
    makeAudioUnitView(false);
}

void VLAUView::viewDidMoveToWindow()
{
    if (!window())
        return;
    // By now the container is in its new window, whereas the call from viewWillMoveToWindow still
    // saw the previous one. If that call did start a load, m_uiLoadAttempted makes this one
    // return.
    makeAudioUnitView(false);
    Queue::main()->async([strong = self()] { strong->ensureFunctionalRemoteView(); });
}

void VLAUView::stopObservingWindow()
{
    for (const auto& observer : m_windowObservers)
        NotificationCenter::defaultCenter().removeObserver(observer);
    m_windowObservers.clear();
}

void VLAUView::windowDidOrderOnScreen()
{
    if (!m_audioUnitView)
        makeAudioUnitView(false);
    scheduleFitToScreen();
    // The instance is followed while the window is on screen; windowDidOrderOut ends it.
    observeInstance(true);
}

void VLAUView::windowDidOrderOut()
{
    // The closing notice arrives while the window may still be visible. The editor then stays
    // until the off-screen notice.
    if (!windowIsVisible())
        removeAudioUnitView();
    observeInstance(false);
}

void VLAUView::observeInstance(bool observe)
{
    // The token doubles as the state, so repeated on-screen notices do not register twice.
    if (observe == bool(m_instanceObserver))
        return;
    if (!observe) {
        NotificationCenter::defaultCenter().removeObserver(m_instanceObserver);
        m_instanceObserver.reset();
        return;
    }
    m_instanceObserver = NotificationCenter::defaultCenter().addObserver(VLAUInstanceDidChangeNotification,
        m_instance.get(), Queue::main(), [weak = weakSelf()](const Notification& notice) {
            if (auto self = weak.lock())
                self->instanceDidChange(notice);
        });
}

// Changes of the instance and of the descriptor.

void VLAUView::instanceDidChange(const Notification& notice)
{
    const auto* entry = notice.userInfo.isDictionary() ? notice.userInfo.find(VLAUInstanceDidChangeTypeUserInfoKey) : nullptr;
    const std::string* type = entry ? entry->string() : nullptr;
    if (!type)
        return;
    if (*type == VLAUInstanceDidChangeTypeLoaded) {
        const auto units = m_instance->units();
        const auto first = units.empty() ? nullptr : units.front();
        // The custom editor for this very unit is shown or being loaded, so requesting it again
        // would tear it down for nothing.
        if (first && first == m_viewUnit.lock() && (m_audioUnitView || loadingView()) && !displayGeneric())
            return;
        m_uiLoadAttempted = false;
        if (isGeneric())
            removeAudioUnitView();
        makeAudioUnitView(true);
    } else if (*type == VLAUInstanceDidChangeTypeInvalidated) {
        // Noted before the generic editor is removed, as isGeneric is asked about the current one.
        // The flag keeps applyRememberedViewSizeIfAvailable from shrinking the container to its
        // start size during the rebuild, and audioUnitViewLoaded clears it.
        if (isGeneric())
            m_holdsGenericSize = true;
        startAnimatingSpinner();
        m_uiLoadAttempted = false;
        m_hasInvalidated = true;
        if (isGeneric())
            removeAudioUnitView();
        makeAudioUnitView(true);
    }
}

// The editor is taken down first in every case. It is requested again if the descriptor is valid
// on disk and its last load gave no error; otherwise the status text remains.
void VLAUView::descriptorDidChange()
{
    stopAnimatingSpinner();
    m_status->setLoadingView(false);
    setAudioUnitView(nullptr);
    m_status->updateStatusTextView();
    const auto descriptor = m_instance->descriptor();
    if (descriptor && descriptor->validOnDisk() && descriptor->lastLoadError() == 0)
        reloadUI();
}

// The screen reader and the owner's preferences.

void VLAUView::voiceOverEnabledDidChange()
{
    handleVoiceOver();
}

void VLAUView::handleVoiceOver()
{
    const bool on = MWIsVoiceOverActive();
    // Rebuilds in two cases: the screen reader is on and a generic view exists, or it is off and
    // the generic editor is preferred.
    if ((on && m_genericView) || (!on && m_preferGeneric)) {
        removeAudioUnitView();
        makeAudioUnitView(true);
    }
}

void VLAUView::setPreferGeneric(bool prefer)
{
    if (prefer == m_preferGeneric)
        return;
    m_preferGeneric = prefer;
    preferenceDidChange();
}

void VLAUView::setPreferGenericVoiceOverUI(bool prefer)
{
    if (prefer == m_preferGenericVoiceOverUI)
        return;
    m_preferGenericVoiceOverUI = prefer;
    preferenceDidChange();
}

void VLAUView::preferenceDidChange()
{
    m_holdsGenericSize = false;
    // With no editor installed, the empty container can follow the new preference's size at once.
    if (!m_audioUnitView)
        applyRememberedViewSizeIfAvailable();
    // Rebuilds when the choice really changes. If the unit has no custom view, the generic editor
    // is already up and preferring it changes nothing.
    if (m_audioUnitView && displayGeneric() != isGeneric()) {
        removeAudioUnitView();
        makeAudioUnitView(false);
    }
}

void VLAUView::setIsLocked(bool locked)
{
    // Stored as well as sent, because hitTest reads it and a controller that arrives later is
    // given it.
    m_isLocked = locked;
    if (auto messages = controllerMessages())
        messages->setIsLocked(locked);
}

// View behaviour.

std::shared_ptr<View> VLAUView::hitTest(CGPoint point)
{
    // A null result hides the whole subtree from mouse events, the editor included.
    if (m_isLocked)
        return nullptr;
    return View::hitTest(point);
}

CGSize VLAUView::intrinsicContentSize() const
{
    // A cleared or too small size reports no metric, which leaves the width and height constraints
    // to decide.
    if (atLeastMinimum(m_intrinsicContentSize))
        return m_intrinsicContentSize;
    return {platform::appkit::kViewNoIntrinsicMetric, platform::appkit::kViewNoIntrinsicMetric};
}
