// TNQXEffectNodeHostView: finding and following the effect, the bypass style, the key handler, installing and
// measuring the editor, the content size, layout, the scroll view, the screen fit and the editor's accessibility.
#include "TNQXEffectNodeHostView.h"

#include <algorithm>
#include <cmath>

#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/DelayedPerform.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "PXNode.h"
#include "PXNodeUI.h"
#include "QXElement.h"
#include "QXFlexLayout.h"
#include "QXModelObject.h"
#include "TNAudioUnitEffectModel.h"
#include "TNEffectHost.h"
#include "TNEffectModel.h"
#include "TNQXEffectEditorKeyboard.h"
#include "TNQXEffectNodeScrollView.h"
#include "TNQXEffectRowFace.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXMarkupPopoverWindow.h"
#include "frmks/Farunit/src/Editor/VLAUEditorResizing.h"

using platform::appkit::View;
using platform::appkit::Window;
using platform::observation::NotificationCenter;

namespace {

constexpr double kSizeTolerance = 0.5;
constexpr const char* kScreenFitSelector = "fitToScreen";

bool differs(CGSize a, CGSize b)
{
    return std::abs(a.width - b.width) > kSizeTolerance || std::abs(a.height - b.height) > kSizeTolerance;
}

// The starting value (-1, -1) of the measured size fails this test, so it doubles as "not measured
// yet".
bool validSize(CGSize size)
{
    return size.width >= 1 && size.height >= 1;
}

// The model may be the effect itself or a row face that leads to it. Null or another kind of model
// gives null, which lets findEffect go on to the next ancestor.
std::shared_ptr<TNEffectModel> effectOf(const std::shared_ptr<QXModelBase>& model)
{
    if (auto effect = std::dynamic_pointer_cast<TNEffectModel>(model))
        return effect;
    if (auto face = std::dynamic_pointer_cast<TNQXEffectRowFace>(model))
        return face->effect();
    return nullptr;
}

void forceFullUpdate(View& view)
{
    vlForViewAndSubviews(view, [](View& each) {
        auto* markup = dynamic_cast<QXView*>(&each);
        if (!markup)
            return;
        if (QXElement* helper = vlHelperMaybe(*markup))
            helper->setForceFullUpdate(true);
        markup->vlUpdate();
        markup->vlSetNeedsDisplay();
    });
}

// The editor's elements in order: an element stands for itself, a view with children for its children, any other
// view for what its visible subviews give.
void collectElements(const std::shared_ptr<View>& view, platform::appkit::AccessibilityElements& into)
{
    // Only the document is walked, so scrollers do not turn up among the elements.
    if (auto scroll = std::dynamic_pointer_cast<platform::appkit::ScrollView>(view)) {
        if (!scroll->documentView())
            return;
        collectElements(scroll->documentView(), into);
        return;
    }
    if (view->isAccessibilityElement()) {
        into.push_back(view);
        return;
    }
    if (auto children = view->accessibilityChildren(); children && !children->empty()) {
        for (const auto& child : *children)
            into.push_back(child);
        return;
    }
    // Hidden views are skipped here, below the root; accessibilityChildren checks the root itself
    // before it calls.
    for (const auto& subview : view->subviews())
        if (!subview->isHidden())
            collectElements(subview, into);
}

} // namespace

TNQXEffectNodeHostView::TNQXEffectNodeHostView(CGRect frame) : QXDrawView(frame)
{
    setClipsToBounds(true);
}

// shared_from_this no longer works in a destructor, so nothing called here may use self(). The
// helpers below reach their windows through weak members, which also covers a model or window that
// went away first.
TNQXEffectNodeHostView::~TNQXEffectNodeHostView()
{
    if (auto effect = m_observedRow.lock())
        effect->removeObserver(*this);
    if (auto source = m_observedSource.lock())
        source->removeObserver(*this);
    removeBypassStyle();
    clearKeyboardHandler();
    if (m_tileCornerDragEndTimer)
        m_tileCornerDragEndTimer->cancel();
    if (m_cornerZoomTimer)
        m_cornerZoomTimer->cancel();
    platform::appkit::DelayedPerform::cancelPrevious(this, kScreenFitSelector);
}

std::shared_ptr<TNQXEffectNodeHostView> TNQXEffectNodeHostView::self()
{
    return std::static_pointer_cast<TNQXEffectNodeHostView>(shared_from_this());
}

// PXNodeUI::shared() is called for its effect alone, before the node is asked for its view. Null
// means that the effect has no node or the node has no view, and installEditor then leaves what is
// embedded as it is.
std::shared_ptr<View> TNQXEffectNodeHostView::nodeEditorView(TNEffectModel& effect)
{
    (void)PXNodeUI::shared();
    const auto& node = effect.node();
    if (!node)
        return nullptr;
    auto view = node->view();
    // A view without a model of its own shows the node's view model.
    if (view && !vlHelperMaybe(*view)) {
        if (auto model = std::dynamic_pointer_cast<QXModelObject>(node->viewModel()))
            vlAttachViewsToModel(*view, model);
    }
    return view;
}

// The result shares ownership with the view while pointing at its resizing interface, so the view
// stays alive as long as a caller holds it. It is null until resizabilityDidChange has found a
// container, and again once that view is gone.
std::shared_ptr<VLAUEditorResizing> TNQXEffectNodeHostView::remoteContainer() const
{
    auto view = m_remoteView.lock();
    auto* container = dynamic_cast<VLAUEditorResizing*>(view.get());
    return container ? std::shared_ptr<VLAUEditorResizing>(view, container) : nullptr;
}

// Null outside a window, in another kind of window and in the main popover, so one null check in
// the callers covers all three.
std::shared_ptr<TNQXMarkupPopoverWindow> TNQXEffectNodeHostView::editorPopoverWindow() const
{
    auto popover = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(window());
    if (!popover || std::dynamic_pointer_cast<TNQXMainPopoverWindow>(popover))
        return nullptr;
    return popover;
}

// MARK: - The effect

std::shared_ptr<TNEffectModel> TNQXEffectNodeHostView::findEffect()
{
    // The host's own model is tried first, then the nearest ancestor whose model leads to an
    // effect.
    QXElement* helper = vlHelperMaybe(*this);
    std::shared_ptr<TNEffectModel> effect = helper ? effectOf(helper->model()) : nullptr;
    for (auto ancestor = superview(); !effect && ancestor; ancestor = ancestor->superview()) {
        if (QXElement* above = vlHelperMaybe(*ancestor))
            effect = effectOf(above->model());
    }
    if (!effect)
        return nullptr;
    if (auto unit = std::dynamic_pointer_cast<TNAudioUnitEffectModel>(effect))
        unit->loadFactoryPresetsIfNeeded();
    QXElement* element = vlMadeFromMarkup() ? vlElement(*this) : nullptr;
    const bool helperElement = !element || element->isHelper();
    // The comparison keeps an effect that is already attached from being attached again. Should
    // attaching come back here through vlDidAttachToModel and followEffect, it also ends the
    // recursion.
    if (helperElement && (!helper || helper->model() != effect)) {
        vlAttachViewsToModel(*this, effect);
        effect->addChangeObserver(vlHelper().changeObserver());
    }
    return effect;
}

// Moves the observation to the effect found now and to the host model above it. Each is compared
// with the one held, so a repeated call neither removes nor adds an observer. The bypass style
// comes last because it reads m_observedRow.
void TNQXEffectNodeHostView::followEffect()
{
    auto effect = findEffect();
    if (effect != m_observedRow.lock()) {
        if (auto old = m_observedRow.lock())
            old->removeObserver(*this);
        m_observedRow = effect;
        if (effect)
            effect->addChangeObserver(*this);
    }
    auto superModel = effect ? effect->superModel() : nullptr;
    // A super model that is not a TNEffectHost counts as no source and is not observed.
    std::shared_ptr<QXModelBase> source = dynamic_cast<TNEffectHost*>(superModel.get()) ? superModel : nullptr;
    if (source != m_observedSource.lock()) {
        if (auto old = m_observedSource.lock())
            old->removeObserver(*this);
        m_observedSource = source;
        if (source)
            source->addChangeObserver(*this);
    }
    updateBypassStyle();
}

// Works on the remembered window, not on window(), so the mark can still be taken off a popover
// the view has already left. Other styles keep their order, and a window without the mark is not
// written to.
void TNQXEffectNodeHostView::removeBypassStyle()
{
    auto styled = m_styledWindow.lock();
    if (!styled)
        return;
    std::vector<std::string> styles = styled->contentStyles();
    const auto end = std::remove(styles.begin(), styles.end(), std::string(kBypassedStyle));
    if (end == styles.end())
        return;
    styles.erase(end, styles.end());
    styled->setContentStyles(std::move(styles));
}

void TNQXEffectNodeHostView::updateBypassStyle()
{
    auto popover = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(window());
    // The old window is unmarked before the pointer moves on; after that nothing would lead back
    // to it.
    if (popover != m_styledWindow.lock()) {
        removeBypassStyle();
        m_styledWindow = popover;
    }
    // The main popover shows many effects and is never marked for one.
    if (!popover || std::dynamic_pointer_cast<TNQXMainPopoverWindow>(popover))
        return;
    auto effect = m_observedRow.lock();
    // Without an effect the state counts as active, so a mark left from an earlier effect is
    // removed.
    const bool active = !effect || effect->effectivelyEnabled();
    std::vector<std::string> styles = popover->contentStyles();
    const bool marked = std::find(styles.begin(), styles.end(), kBypassedStyle) != styles.end();
    if (active && marked) {
        removeBypassStyle();
    } else if (!active && !marked) {
        styles.emplace_back(kBypassedStyle);
        popover->setContentStyles(std::move(styles));
    }
}

void TNQXEffectNodeHostView::clearKeyboardHandler()
{
    // The window lets go of its handler while the weak pointer still leads to it; resetting first
    // would leave the old handler in place.
    if (auto window = m_keyboardWindow.lock())
        window->setAppKeyDownHandler(nullptr);
    m_keyboardWindow.reset();
    m_keyboardHandler.reset();
}

void TNQXEffectNodeHostView::updateKeyboardHandler()
{
    auto effect = m_observedRow.lock();
    auto popover = editorPopoverWindow();
    if (!effect || !popover) {
        clearKeyboardHandler();
        return;
    }
    // Only the same window together with the same effect keeps the handler. A change of either one
    // builds a new handler, after the old window has been cleared.
    if (m_keyboardHandler && m_keyboardWindow.lock() == popover && m_keyboardHandler->effect() == effect)
        return;
    clearKeyboardHandler();
    m_keyboardHandler = std::make_shared<TNQXEffectEditorKeyboard>(effect);
    m_keyboardWindow = popover;
    popover->setAppKeyDownHandler(TNQXEffectEditorKeyboard::handler(m_keyboardHandler));
}

// MARK: - Model and window

void TNQXEffectNodeHostView::vlDidAttachToModel()
{
    // followEffect has to run before the other two: both read m_observedRow, which it sets.
    QXDrawView::vlDidAttachToModel();
    followEffect();
    updateKeyboardHandler();
    installEditor();
}

bool TNQXEffectNodeHostView::vlUpdateCustom()
{
    const bool base = QXDrawView::vlUpdateCustom();
    // Updates only make up for an editor not installed yet; a replacement comes through
    // modelDidChange.
    if (!m_embeddedView)
        installEditor();
    return base;
}

void TNQXEffectNodeHostView::modelDidChange(QXModelBase& model)
{
    updateBypassStyle();
    // A change of the source can alter only whether the effect processes, which the style already
    // shows. A change of the effect may bring another node view, so the editor is checked again.
    if (&model != m_observedSource.lock().get())
        installEditor();
}

void TNQXEffectNodeHostView::viewWillMoveToWindow(const std::shared_ptr<Window>& next)
{
    QXDrawView::viewWillMoveToWindow(next);
    // window() is still the old window here, so a corner drag is ended before the view leaves it.
    if (next != window() && cornerDragActive())
        endCornerDragAtOnce();
    observeWindow(next);
}

void TNQXEffectNodeHostView::observeWindow(const std::shared_ptr<Window>& next)
{
    // The observers of the previous window go first, so its moves no longer schedule fits. With no
    // next window nothing is observed, not even screen changes.
    m_windowObservers.clear();
    m_observedWindow = next;
    if (!next)
        return;
    auto& centre = NotificationCenter::defaultCenter();
    std::weak_ptr<TNQXEffectNodeHostView> weak = self();
    auto fit = [weak](const platform::observation::Notification&) {
        if (auto host = weak.lock())
            host->scheduleScreenFit();
    };
    for (const char* name : {platform::appkit::kWindowDidMoveNotification, platform::appkit::kWindowDidResizeNotification,
             platform::appkit::kWindowDidChangeOcclusionStateNotification})
        m_windowObservers.push_back(centre.addObserver(name, next.get(), nullptr, fit));
    // A resize has two observers: the one above schedules a delayed fit, this one reacts at once.
    m_windowObservers.push_back(centre.addObserver(platform::appkit::kWindowDidResizeNotification, next.get(), nullptr,
        [weak](const platform::observation::Notification&) {
            if (auto host = weak.lock())
                host->windowFrameDidResize();
        }));
    m_windowObservers.push_back(
        centre.addObserver(platform::appkit::ApplicationDidChangeScreenParametersNotification, nullptr, nullptr, fit));
}

void TNQXEffectNodeHostView::viewDidMoveToWindow()
{
    QXDrawView::viewDidMoveToWindow();
    followEffect();
    updateKeyboardHandler();
    configureWindowForRemoteView();
    QXElement* element = vlMadeFromMarkup() ? vlElement(*this) : nullptr;
    // Installing is skipped only when the view has a markup element of its own and already holds
    // an editor. In the other cases it runs on every move, and with an unchanged node view it just
    // updates, measures and lays out again.
    if (!(element && !element->isHelper() && m_embeddedView))
        installEditor();
}

void TNQXEffectNodeHostView::viewFrameDidChange(CGRect oldFrame)
{
    QXDrawView::viewFrameDidChange(oldFrame);
    // Either lays the editor out.
    if (m_embeddedView)
        remeasure();
    else
        installEditor();
}

// MARK: - Installing and measuring

std::optional<CGSize> TNQXEffectNodeHostView::measureEditor() const
{
    // Each axis is settled on its own: the fitting size, else the desired size, else the made
    // size. A fitting size of 0 x 300 with a desired size of 420 x 310 gives 420 x 300.
    if (!m_embeddedView)
        return std::nullopt;
    CGSize size = m_embeddedView->fittingSize();
    auto* markup = dynamic_cast<QXView*>(m_embeddedView.get());
    const CGSize desired = markup ? markup->vlDesiredSize() : m_embeddedView->frame().size;
    // A markup view that cannot say what it wants (a plain view placing its
    // children by their constraints) is as large as its markup made it.
    CGSize made = m_embeddedView->frame().size;
    // A settings view that only pins its editor to its edges (an Audio Unit's
    // container) has no size until placed: it is as large as that editor wants.
    if (made.width < 1 || made.height < 1) {
        // The first child with a valid intrinsic size replaces both axes of the made size. A
        // container with a 0 x 0 frame around a 500 x 320 editor thus measures 500 x 320 when its
        // fitting size is empty too.
        for (const auto& child : m_embeddedView->subviews()) {
            const CGSize wanted = child->intrinsicContentSize();
            if (wanted.width >= 1 && wanted.height >= 1) {
                made = wanted;
                break;
            }
        }
    }
    if (size.width < 1)
        size.width = desired.width >= 1 ? desired.width : made.width;
    if (size.height < 1)
        size.height = desired.height >= 1 ? desired.height : made.height;
    return size;
}

void TNQXEffectNodeHostView::installEditor()
{
    // Adding, updating and laying out the editor can change frames, which leads back here or to
    // remeasure. The flag turns those nested calls away, so every way out below must clear it.
    if (m_isInstalling)
        return;
    auto effect = m_observedRow.lock();
    if (!effect)
        return;
    m_isInstalling = true;
    auto view = nodeEditorView(*effect);
    if (!view) {
        m_isInstalling = false;
        return;
    }
    // Everything tied to the old editor goes together: scroll view, container, corner drag
    // observer. The same view skips this block and is only measured and laid out again.
    if (view != m_embeddedView) {
        if (m_nodeScrollView) {
            m_nodeScrollView->removeFromSuperview();
            m_nodeScrollView.reset();
        }
        if (m_embeddedView)
            m_embeddedView->removeFromSuperview();
        // The loop runs over a copy, because removing a subview changes the list.
        for (const auto& subview : std::vector(subviews()))
            subview->removeFromSuperview();
        m_remoteView.reset();
        m_cornerDragObserver.reset();
        addSubview(view);
        m_embeddedView = view;
        // The observer below depends on this: it is how a size the editor gives itself reaches
        // remeasure.
        view->setPostsFrameChangedNotifications(true);
        std::weak_ptr<TNQXEffectNodeHostView> weak = self();
        m_nodeFrameObserver = NotificationCenter::defaultCenter().addObserver(platform::appkit::kViewFrameDidChangeNotification,
            view.get(), nullptr, [weak](const platform::observation::Notification&) {
                if (auto host = weak.lock())
                    host->remeasure();
            });
        // Registered once for any sender, since the container can be any view below the editor and
        // is not known yet. It outlives a change of editor; resizabilityDidChange sorts out
        // foreign notices.
        if (!m_resizabilityObserver) {
            m_resizabilityObserver = NotificationCenter::defaultCenter().addObserver(VLAUViewResizabilityDidChangeNotification,
                nullptr, nullptr, [weak](const platform::observation::Notification& notice) {
                    if (auto host = weak.lock())
                        host->resizabilityDidChange(notice);
                });
        }
    }
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    forceFullUpdate(*view);
    view->layoutSubtreeIfNeeded();
    // An invalid measurement leaves the last valid size in place.
    if (std::optional<CGSize> measured = measureEditor(); measured && validSize(*measured))
        m_measuredNodeSize = *measured;
    // Cleared before the size is announced, so that a frame change caused by the announcement is
    // measured and not ignored.
    m_isInstalling = false;
    invalidateSize();
    layoutEditor();
}

bool TNQXEffectNodeHostView::userIsResizing() const
{
    // Any pressed button counts, wherever the press began.
    if (platform::appkit::Event::pressedMouseButtons() != 0)
        return true;
    auto popover = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(window());
    return popover && popover->editorResizeDragging();
}

void TNQXEffectNodeHostView::remeasure()
{
    if (m_isInstalling || !m_embeddedView)
        return;
    std::optional<CGSize> measured = measureEditor();
    // An unchanged size only places the editor again. This also ends the round that layoutEditor
    // starts when it sets the editor's frame and the notification comes back here.
    if (!measured || !validSize(*measured) || !differs(*measured, m_measuredNodeSize)) {
        layoutEditor();
        return;
    }
    m_measuredNodeSize = *measured;
    auto win = window();
    const bool liveResize = win && win->inLiveResize();
    // The scroll position is taken at the first size change of a drag and held until fitToScreen
    // drops it, so contentSize subtracts one fixed offset throughout. A live resize of the window
    // does not take it.
    if (!m_selfResizeScrollOffset && m_nodeScrollView && userIsResizing() && !liveResize) {
        const CGPoint origin = m_nodeScrollView->contentView()->bounds().origin;
        m_selfResizeScrollOffset = CGSizeMake(origin.x, origin.y);
    }
    invalidateSize();
    layoutEditor();
    scheduleScreenFit();
}

CGSize TNQXEffectNodeHostView::contentSize() const
{
    if (!validSize(m_measuredNodeSize))
        return CGSizeMake(-1, -1);
    // With 600 x 500 measured, a held offset of 0 x 120 and a height limit of 350, the width stays
    // 600 and the height is min(350, 380) = 350. An editor 30 points wide still gets 40.
    const CGSize offset = m_selfResizeScrollOffset.value_or(CGSizeZero);
    const double width = std::max(kMinimumSide, std::min(m_screenSizeLimit.width, m_measuredNodeSize.width - offset.width));
    const double height = std::max(kMinimumSide, std::min(m_screenSizeLimit.height, m_measuredNodeSize.height - offset.height));
    return CGSizeMake(width, height);
}

CGSize TNQXEffectNodeHostView::vlDesiredSize() const
{
    // The runtime may ask for a size before anything is installed, and the answer depends on the
    // editor; hence the install from a const method.
    if (!m_embeddedView)
        const_cast<TNQXEffectNodeHostView*>(this)->installEditor();
    return contentSize();
}

void TNQXEffectNodeHostView::invalidateSize()
{
    // When the content size update is not taken up, layout is requested only if the frame is off
    // by more than the tolerance or is itself not valid.
    if (vlUpdateContentSize())
        return;
    const CGSize content = contentSize();
    const CGSize size = frame().size;
    if ((validSize(content) && differs(size, content)) || !validSize(size))
        vlFlexLayout()->markNeedsLayout();
}

// MARK: - Layout and scrolling

void TNQXEffectNodeHostView::layoutEditor()
{
    if (!m_embeddedView || !validSize(m_measuredNodeSize))
        return;
    const CGSize host = bounds().size;
    double width = host.width;
    if (m_nodeScrollView) {
        m_nodeScrollView->setFrame(bounds());
        // The document covers both the host and the editor: a 400 x 300 host with a 600 x 200
        // editor gets 600 x 300, which scrolls sideways only.
        CGSize document = CGSizeMake(std::max(host.width, m_measuredNodeSize.width), std::max(host.height, m_measuredNodeSize.height));
        if (userIsResizing()) {
            // The part in view does not jump while the user's drag changes the editor.
            const CGPoint origin = m_nodeScrollView->contentView()->bounds().origin;
            // With a 400 wide host scrolled by 150, an editor shrinking to 500 leaves the document
            // at 550, so the scroll origin stays in range.
            document.width = std::max(document.width, host.width + origin.x);
            document.height = std::max(document.height, host.height + origin.y);
        }
        if (auto documentView = m_nodeScrollView->documentView(); documentView && differs(documentView->frame().size, document))
            documentView->setFrameSize(document);
        width = document.width;
    }
    // Rounding down keeps whole points: 401 around 300 gives 50, not 50.5. An editor wider than
    // the host would get a negative origin and starts at 0 instead.
    const CGRect placed = CGRectMake(std::max(0.0, std::floor((width - m_measuredNodeSize.width) * 0.5)), 0,
        m_measuredNodeSize.width, m_measuredNodeSize.height);
    // Setting an equal frame is avoided, since a frame change posts the notification that calls
    // remeasure.
    if (!CGRectEqualToRect(m_embeddedView->frame(), placed)) {
        if (auto* markup = dynamic_cast<QXView*>(m_embeddedView.get()))
            markup->vlSetFrame(placed);
        else
            m_embeddedView->setFrame(placed);
    }
    const bool clipped = m_nodeScrollView || host.width < m_measuredNodeSize.width - kSizeTolerance
        || host.height < m_measuredNodeSize.height - kSizeTolerance;
    auto remote = remoteContainer();
    // The container hears of clipping on each layout while it lasts and once more when it ends.
    // That last call depends on m_isClippingNode still holding the previous state, so it is
    // updated afterwards.
    if (remote && (clipped || m_isClippingNode))
        remote->audioUnitViewClippingDidChange(clipped);
    m_isClippingNode = clipped;
}

void TNQXEffectNodeHostView::installScrollView()
{
    // fitToScreen calls this on every fit with a finite limit, so an existing scroll view makes it
    // a no-op.
    if (m_nodeScrollView || !m_embeddedView)
        return;
    m_nodeScrollView = TNQXEffectNodeScrollView::create(bounds());
    addSubview(m_nodeScrollView);
    // The editor moves from the host into the document, and the container is told before the
    // layout that the host now scrolls it.
    m_nodeScrollView->documentView()->addSubview(m_embeddedView);
    if (auto remote = remoteContainer())
        remote->setAudioUnitViewScrollsInHost(true);
    layoutEditor();
}

void TNQXEffectNodeHostView::removeScrollView()
{
    if (!m_nodeScrollView)
        return;
    // The editor returns to the host before the scroll view is taken away, so it does not leave
    // the view tree with it.
    if (m_embeddedView)
        addSubview(m_embeddedView);
    m_nodeScrollView->removeFromSuperview();
    m_nodeScrollView.reset();
    if (auto remote = remoteContainer())
        remote->setAudioUnitViewScrollsInHost(false);
    layoutEditor();
}

// MARK: - The remote view and the screen

void TNQXEffectNodeHostView::resizabilityDidChange(const platform::observation::Notification& notice)
{
    // The object is trusted only as a view found inside the editor.
    auto* object = static_cast<View*>(notice.object.get());
    if (!object || !m_embeddedView)
        return;
    // The sender's address is only compared; later calls go through the pointer found in the walk.
    // Notices from editors in other hosts find nothing, the cast then gives null, and they end
    // there.
    std::shared_ptr<View> found;
    vlForViewAndSubviews(*m_embeddedView, [&](View& each) {
        if (&each == object && !found)
            found = each.shared_from_this();
    });
    auto* container = dynamic_cast<VLAUEditorResizing*>(found.get());
    if (!container)
        return;
    m_remoteView = found;
    container->setInstallResizeHandles(false);
    std::weak_ptr<TNQXEffectNodeHostView> weak = self();
    // Assigning replaces the observer of an earlier container, so repeated notices do not add up
    // to several corner drag callbacks.
    m_cornerDragObserver = NotificationCenter::defaultCenter().addObserver(VLAUViewAudioUnitCornerDragDidTakeSizeNotification,
        found.get(), nullptr, [weak](const platform::observation::Notification& taken) {
            if (auto host = weak.lock())
                host->cornerDragDidTakeSize(taken);
        });
    configureWindowForRemoteView();
    scheduleScreenFit();
}

void TNQXEffectNodeHostView::scheduleScreenFit()
{
    // Each request drops the one before, so a burst gives one fit: requests at 0, 0.05 and 0.09 s
    // fit at 0.19 s.
    platform::appkit::DelayedPerform::cancelPrevious(this, kScreenFitSelector);
    std::weak_ptr<TNQXEffectNodeHostView> weak = self();
    platform::appkit::DelayedPerform::perform(self(), kScreenFitSelector, kScreenFitDelay, [weak] {
        if (auto host = weak.lock())
            host->fitToScreen();
    });
}

void TNQXEffectNodeHostView::fitToScreen()
{
    auto remote = remoteContainer();
    auto popover = editorPopoverWindow();
    if (!remote || !popover || !popover->isVisible() || !validSize(m_measuredNodeSize))
        return;
    // A busy window is asked again, not skipped, because the end of a drag need not bring another
    // notification.
    if (popover->inLiveResize() || userIsResizing() || popover->isInWindowDrag() || popover->bodyGlide()) {
        scheduleScreenFit();
        return;
    }
    contentFollowsWindow();
    // No drag is going on at this point, so the held offset can go. It has to go before the room
    // is asked for, because contentSize depends on it.
    if (m_selfResizeScrollOffset) {
        m_selfResizeScrollOffset.reset();
        invalidateSize();
    }
    const CGSize available = popover->maxContentSize(contentSize());
    // An axis is limited only if the editor cannot resize it and does not fit. Room for 480.7
    // points limits a 600 point editor to 480, leaves a 470 point one unlimited, and room for 20
    // still gives 40.
    auto limitFor = [&](bool resizes, double room, double measured) {
        constexpr double unlimited = std::numeric_limits<double>::infinity();
        if (resizes)
            return unlimited;
        const double fits = std::max(kMinimumSide, std::floor(room));
        return fits < measured ? fits : unlimited;
    };
    const CGSize limit = CGSizeMake(limitFor(remote->audioUnitViewCanResizeHorizontally(), available.width, m_measuredNodeSize.width),
        limitFor(remote->audioUnitViewCanResizeVertically(), available.height, m_measuredNodeSize.height));
    if (limit.width != m_screenSizeLimit.width || limit.height != m_screenSizeLimit.height) {
        m_screenSizeLimit = limit;
        invalidateSize();
    }
    // One limited axis is enough for the scroll view. The limit is stored before this, so the
    // content size already respects it when the editor is laid out.
    if (std::isfinite(limit.width) || std::isfinite(limit.height))
        installScrollView();
    else
        removeScrollView();
    const CGSize body = popover->contentBodySize();
    const CGSize fitting = popover->payloadFittingSize();
    // The fitting size is recorded only when the window's body matches it within one point on both
    // axes; otherwise the earlier record stays.
    if (std::abs(fitting.width - body.width) <= 1 && std::abs(fitting.height - body.height) <= 1)
        m_settledFittingSize = fitting;
}

// MARK: - Accessibility

std::optional<platform::appkit::AccessibilityElements> TNQXEffectNodeHostView::accessibilityChildren() const
{
    platform::appkit::AccessibilityElements elements;
    // Without a visible editor the answer is an empty list, not nullopt.
    if (!m_embeddedView || m_embeddedView->isHidden())
        return elements;
    collectElements(m_embeddedView, elements);
    auto* mutableSelf = const_cast<TNQXEffectNodeHostView*>(this);
    auto parent = platform::appkit::accessibilityUnignoredAncestor(mutableSelf->accessibilityObjectPointer());
    for (const auto& element : elements) {
        auto elementParent = element->accessibilityParent();
        auto* parentView = dynamic_cast<View*>(elementParent.get());
        // Elements whose parent is the editor or a view inside it are handed to the host's nearest
        // unignored ancestor, so the parent chain agrees with the list returned here. A parent
        // that is no view, or lies outside the editor, is kept.
        if (parentView && (parentView == m_embeddedView.get() || parentView->isDescendantOf(*m_embeddedView)))
            element->setAccessibilityParent(parent);
    }
    return elements;
}
