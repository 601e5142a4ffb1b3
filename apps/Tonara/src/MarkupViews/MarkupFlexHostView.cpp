// MarkupFlexHostView: the info taken with the patches installed first, and the environment's values and model.
#include "MarkupFlexHostView.h"

#include <cstdio>
#include <mutex>

#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

#include "AppActivity.h"
#include "MarkupCanvasHostHooks.h"
#include "MWDebugCenter.h"
#include "TNRunEnvironment.h"
#include "QXMenuItemHostingView.h"
#include "QXPopover.h"
#include "QXWindow.h"

#include "QXElement.h"
#include "QXInfo.h"
#include "QXMarkupAccessibilityHostView.h"
#include "QXMarkupEnvironmentValues.h"
#include "QXModelBase.h"
#include "TNQXLayerPainting.h"

namespace {

// Every markup view at or below `root` shows its model afresh and is marked for display.
void updateSubtreeInFull(platform::appkit::View& root)
{
    // The force flag goes in before updateView(), which would otherwise run without it. The helper
    // and the QXView cast are tested separately, so a view that passes both tests gets both
    // updates.
    vlForViewAndSubviews(root, [](platform::appkit::View& view) {
        if (auto* helper = vlHelperMaybe(view)) {
            helper->setForceFullUpdate(true);
            (void)helper->updateView();
        }
        if (auto* markup = dynamic_cast<QXView*>(&view)) {
            (void)markup->vlUpdate();
            markup->vlSetNeedsDisplay();
        }
    });
}

constexpr platform::appkit::TrackingAreaOptions kPreviewTrackingOptions = platform::appkit::kTrackingMouseEnteredAndExited
    | platform::appkit::kTrackingMouseMoved | platform::appkit::kTrackingActiveAlways | platform::appkit::kTrackingInVisibleRect;

// The lines of the preview hover, for the application's debugger only: asked once whether it is active.
void debugLog(const std::string& line)
{
    // Worked out at the first line logged and kept for the life of the process: a debugger that
    // becomes active later changes nothing here.
    static const bool active = [] {
        auto debugger = MWDebugCenter::sharedCenter()->debuggerNamed("Tonara");
        return debugger && debugger->isActive();
    }();
    if (active)
        MWLogDebuggerMessage("Tonara", line);
}

std::string describe(CGPoint point)
{
    // %g drops trailing zeros and keeps six significant digits, so x 12.5 and y 40 give "(12.5,
    // 40)".
    char text[64];
    std::snprintf(text, sizeof text, "(%g, %g)", point.x, point.y);
    return text;
}

std::string describe(CGRect rect)
{
    char text[96];
    std::snprintf(text, sizeof text, "(%g, %g, %g, %g)", rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    return text;
}

// A view in no window answers false, just as one in an ordinary window does, because casting a
// null pointer yields null. Callers that need a window have to test for it themselves.
bool inRuntimeWindow(const platform::appkit::View& view)
{
    return std::dynamic_pointer_cast<QXWindow>(view.window()) != nullptr;
}

} // namespace

platform::Result<void> MarkupFlexHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    // The patches go in ahead of the base's part, so they are already in place for whatever the
    // base does with the info.
    installFreshMotionExchange();
    installLayerRedisplayPatches();
    (void)installPlainViewLayerUpdates();
    // On failure the environment values of the earlier info stay as they were, since they are
    // reset only below this point.
    auto taken = QXFlexHostView::vlSetInfo(info);
    if (!taken)
        return taken;
    // Cleared before the lookup, so that an info without the key does not leave the previous
    // info's values behind.
    m_markupEnvironmentValues.reset();
    if (const auto* value = info->objectForKey("qxEnvironmentValues")) {
        // A value of another kind counts as none.
        m_markupEnvironmentValues = std::dynamic_pointer_cast<const QXMarkupEnvironmentValues>(value->object());
    }
    applyEnvironmentValues();
    return {};
}

void MarkupFlexHostView::vlDidAttachToModel()
{
    // The base goes first, so the environment's model, where there is one, replaces a different
    // model the base gave the element.
    QXFlexHostView::vlDidAttachToModel();
    attachElementToEnvironmentModel();
}

void MarkupFlexHostView::viewDidMoveToWindow()
{
    QXFlexHostView::viewDidMoveToWindow();
    if (auto* helper = vlHelperMaybe(*this))
        helper->viewDidMoveToWindow();
    // Repeated here because a host made by code may have had no subviews when its info was taken,
    // in which case nothing was bound. A repeat for a model already bound stops at the comparison
    // with m_markupEnvironmentModel.
    applyEnvironmentValues();
    if (isRunningForPreviews() && !inRuntimeWindow(*this))
        enablePreviewAnimations();
    updatePreviewHoverTracking();
    updateHostWindowKeyObservation();
}

void MarkupFlexHostView::viewWillMoveToSuperview(platform::appkit::View* superview)
{
    if (superview) {
        // The cast fails for a superview in no window or in one that is not a popover, and the
        // mask setting is then left alone. Only the content view itself counts, not a view deeper
        // in the popover.
        auto owner = std::dynamic_pointer_cast<QXPopover>(superview->window());
        if (owner && owner->contentView().get() == superview)
            setTranslatesAutoresizingMaskIntoConstraints(false);
    }
    QXFlexHostView::viewWillMoveToSuperview(superview);
}

void MarkupFlexHostView::viewWillMoveToWindow(const std::shared_ptr<platform::appkit::Window>& window)
{
    // Ends the hover before the base hears of the removal; with the host out of a window, no exit
    // event can be counted on to do it.
    if (!window)
        setPreviewHoverView(nullptr);
    QXFlexHostView::viewWillMoveToWindow(window);
}

void MarkupFlexHostView::updateTrackingAreas()
{
    QXFlexHostView::updateTrackingAreas();
    updatePreviewHoverTracking();
}

void MarkupFlexHostView::mouseEntered(const platform::appkit::Event& event)
{
    QXFlexHostView::mouseEntered(event);
    trackPreviewHover(event);
}

void MarkupFlexHostView::mouseMoved(const platform::appkit::Event& event)
{
    QXFlexHostView::mouseMoved(event);
    trackPreviewHover(event);
}

void MarkupFlexHostView::mouseExited(const platform::appkit::Event& event)
{
    QXFlexHostView::mouseExited(event);
    setPreviewHoverView(nullptr);
}

void MarkupFlexHostView::updatePreviewHoverTracking()
{
    // The area is taken out and made anew on every call, so this remembers the earlier state and
    // the debug lines appear only when tracking turns on or off.
    const bool hadArea = m_previewTrackingArea.has_value();
    if (m_previewTrackingArea) {
        removeTrackingArea(*m_previewTrackingArea);
        m_previewTrackingArea.reset();
    }
    if (isRunningForPreviews() && !inRuntimeWindow(*this)) {
        if (auto owner = window())
            owner->setAcceptsMouseMovedEvents(true);
        platform::appkit::TrackingArea area{bounds(), kPreviewTrackingOptions, weak_from_this(), {}};
        addTrackingArea(area);
        // The copy kept here is what the next call passes to removeTrackingArea(), so it has to
        // match the area just added.
        m_previewTrackingArea = area;
        if (!hadArea)
            debugLog("QX preview hover tracking enabled");
        return;
    }
    if (hadArea)
        debugLog("QX preview hover tracking disabled");
    setPreviewHoverView(nullptr);
}

void MarkupFlexHostView::enablePreviewAnimations()
{
    vlForViewAndSubviews(*this, [](platform::appkit::View& view) {
        if (auto* helper = vlHelperMaybe(view)) {
            helper->setAnimDisabled(false);
            helper->pushEffectiveAnimDisabled();
        }
    });
}

void MarkupFlexHostView::trackPreviewHover(const platform::appkit::Event& event)
{
    // The mouse overrides call this for every host, previewing or not, so the condition under
    // which tracking is set up is tested again here.
    if (!isRunningForPreviews() || inRuntimeWindow(*this))
        return;
    const CGPoint local = convertPointFromView(event.locationInWindow, nullptr);
    CGPoint point = local;
    const CGRect area = bounds();
    // Mirrors y within the bounds: with bounds from 0 to 100, y 30 becomes 70. Adding both edges
    // keeps this right for a shifted origin: from 10 to 110, y 30 becomes 90.
    if (isFlipped())
        point.y = CGRectGetMinY(area) + CGRectGetMaxY(area) - point.y;
    auto hit = hitTest(point);
    auto above = superview();
    const CGPoint inSuperview = above ? above->convertPointFromView(event.locationInWindow, nullptr) : CGPointMake(0, 0);
    debugLog("HoverDiag win=" + describe(event.locationInWindow) + " local=" + describe(local) + " old=" + describe(point)
        + " super=" + describe(inSuperview) + " frame=" + describe(frame()) + " flipped=" + (isFlipped() ? "true" : "false")
        + " superFlipped=" + (above && above->isFlipped() ? "true" : "false") + " super=" + (above ? above->className() : "nil")
        + " newHit=" + hoverDescription(hit.get()));
    setPreviewHoverView(hit);
}

void MarkupFlexHostView::setPreviewHoverView(const std::shared_ptr<platform::appkit::View>& view)
{
    // A hovered view that has since been freed reads as null here. Moving to no view then returns
    // at once, and moving to a new view skips the part that ends the old hover.
    auto old = m_previewHoverView.lock();
    if (old == view)
        return;
    debugLog("QX preview hover: " + hoverDescription(old.get()) + " -> " + hoverDescription(view.get()));
    if (old) {
        if (auto* helper = vlHelperMaybe(*old)) {
            helper->setMouseOver(false);
            (void)helper->updateView();
        }
    }
    // Stored between the two updates: while the new view updates, previewHoverView() already names
    // it.
    m_previewHoverView = view;
    if (view) {
        if (auto* helper = vlHelperMaybe(*view)) {
            helper->setMouseOver(true);
            (void)helper->updateView();
        }
    }
}

std::string MarkupFlexHostView::hoverDescription(platform::appkit::View* view)
{
    if (!view)
        return "none";
    // A missing helper, a missing info and an empty name all fall through to the class name.
    if (auto* helper = vlHelperMaybe(*view); helper && helper->info()) {
        if (auto name = helper->info()->stringForKey("qxViewName"); !name.empty())
            return name;
    }
    return view->className();
}

MarkupFlexHostView::~MarkupFlexHostView()
{
    for (const auto& token : m_hostWindowKeyObservers)
        platform::observation::NotificationCenter::defaultCenter().removeObserver(token);
}

platform::runtime::HookSlot<void(platform::appkit::View&, bool)>& MarkupFlexHostView::restyleSubtreeSlot()
{
    // Allocated once and never deleted, so the slot stays usable while other statics are destroyed
    // at exit. The default body ignores the force flag and always updates in full.
    static auto& slot = *new platform::runtime::HookSlot<void(platform::appkit::View&, bool)>(
        "restyleSubtree:force:", [](platform::appkit::View& root, bool) { updateSubtreeInFull(root); });
    return slot;
}

void MarkupFlexHostView::updateHostWindowKeyObservation()
{
    auto owner = window();
    auto above = superview();
    // Either case leaves the target null, which below drops the old observers and adds none.
    const bool styledElsewhere = std::dynamic_pointer_cast<QXWindow>(owner) || (above && vlHelperMaybe(*above));
    auto target = styledElsewhere ? nullptr : owner;
    // Moves that leave the followed window the same end here, so the observers are not added twice
    // and the subtree is not restyled again.
    if (target == m_observedHostWindow.lock())
        return;
    auto& centre = platform::observation::NotificationCenter::defaultCenter();
    for (const auto& token : m_hostWindowKeyObservers)
        centre.removeObserver(token);
    m_hostWindowKeyObservers.clear();
    m_observedHostWindow = target;
    if (!target)
        return;
    auto restyle = [weak = weakHost()](const platform::observation::Notification&) {
        // The host may be gone before a queued notice arrives.
        if (auto host = weak.lock())
            restyleSubtreeSlot()(*host, false);
    };
    m_hostWindowKeyObservers.push_back(
        centre.addObserver(platform::appkit::kWindowDidBecomeKeyNotification, target.get(), platform::dispatch::Queue::main(), restyle));
    m_hostWindowKeyObservers.push_back(
        centre.addObserver(platform::appkit::kWindowDidResignKeyNotification, target.get(), platform::dispatch::Queue::main(), restyle));
    // Unlike the two above, this one names no window as sender, since the hold belongs to the
    // application and not to the followed window.
    m_hostWindowKeyObservers.push_back(
        centre.addObserver(TNKeyAppearanceHoldDidChangeNotification, nullptr, platform::dispatch::Queue::main(), restyle));
    if (std::dynamic_pointer_cast<QXMenuItemHostingView>(above)) {
        restyleSubtreeSlot()(*this, false);
        return;
    }
    updateSubtreeInFull(*this);
}

std::shared_ptr<QXModelBase> MarkupFlexHostView::environmentModel() const
{
    std::shared_ptr<QXModelBase> model;
    if (m_markupEnvironmentValues) {
        // No early exit, so the last entry with an object wins: entries A, null, B give B, and A,
        // null give A. With no object at all the result is null.
        for (const auto& [type, object] : m_markupEnvironmentValues->values()) {
            if (object)
                model = object;
        }
    }
    return model;
}

void MarkupFlexHostView::applyEnvironmentValues()
{
    if (!m_markupEnvironmentValues)
        return;
    QXAttachEnvironment(*this, m_markupEnvironmentValues->values());
    // An element that is no helper takes the model itself; otherwise the subtree is bound through
    // the host's helper further down.
    if (auto* element = vlElement(*this); element && !element->isHelper()) {
        attachElementToEnvironmentModel();
        return;
    }
    // Returns before the model is recorded, so a later call, such as the one on entering a window,
    // can still bind subviews added meanwhile.
    if (subviews().empty())
        return;
    auto model = environmentModel();
    if (!model || model == m_markupEnvironmentModel.lock())
        return;
    auto& helper = vlHelper();
    // The subtree shows the model as it is: nothing glides into place.
    helper.setAnimDisabled(true);
    vlAttachViewsToModel(*this, model);
    model->addChangeObserver(helper.changeObserver());
    helper.setAnimDisabled(false);
    // Recorded last and held weakly. This is what makes the next call with the same model return
    // early instead of adding the observer a second time.
    m_markupEnvironmentModel = model;
}

void MarkupFlexHostView::attachElementToEnvironmentModel()
{
    auto* element = vlElement(*this);
    if (!element || element->isHelper() || !m_markupEnvironmentValues)
        return;
    auto model = environmentModel();
    // Without a model in the environment, the element keeps the one it has.
    if (!model || element->model() == model)
        return;
    element->setModel(model);
    auto before = m_markupEnvironmentModel.lock();
    // The element may have been given another model while its observer stayed with the
    // environment's. Setting the model back is then enough, and registering again would repeat the
    // observation.
    if (before == model)
        return;
    // Null on the first attachment or once the earlier model has been freed; there is then nothing
    // to stop observing.
    if (before)
        before->removeObserver(element->changeObserver());
    model->addChangeObserver(element->changeObserver());
    m_markupEnvironmentModel = model;
}

std::optional<platform::appkit::AccessibilityElements> MarkupFlexHostView::accessibilityChildren() const
{
    // The cast is needed because this override is const while collectChildren() takes a host it
    // may change.
    return QXMarkupAccessibilityHostView::collectChildren(const_cast<MarkupFlexHostView&>(*this));
}

void TNQXRegisterMarkupFlexHostView()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The factory makes the host shared because it hands out weak references to itself, to its
        // tracking area and to the window notices.
        QXRegisterInfoClass("MarkupFlexHostView", [] { return std::make_shared<MarkupFlexHostView>(); });
        handCanvasHostHooks();
    });
}
