// QXElementFrameExchange: the frame exchange's decision order, the fill test, and the appear suppression with its observer.
#include "QXElementFrameExchange.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/RunLoop.h"

#include "MarkupFlexHostView.h"
#include "QXElement.h"
#include "QXMarkupTransition.h"
#include "QXMotion.h"
#include "QXView.h"

using platform::appkit::View;

namespace {

// Each key names one replacement in its slot; uninstallForTesting() must pass the same key to take
// it out.
constexpr const char* kFrameKey = "qx_tr";
constexpr const char* kAppearKey = "tn_appear";
// After the layer tree's commit observer (2000000): the pass has been drawn.
constexpr int64_t kAppearObserverOrder = 2000001;
constexpr QXMotion::Channels kGlideChannels = 10;
constexpr QXMotion::Channels kGlideFinishChannels = 5;
// Associated with an element's view: the effective flag its last push left
// (the runtime computes it afresh, where the platform's would cache it), and
// that its own flag changed since.
const char kSeenDisabled = 0;
// Only the addresses of these two serve as association keys, so they must remain separate objects;
// their value is not read.
const char kOwnChange = 0;

// Shared by the two appear exchanges, isAppearing() and the run-loop observer. The views are held
// weakly, so an element that goes away in the middle of a pass is not kept alive.
struct AppearState {
    std::vector<std::weak_ptr<View>> appearing;   // Of the elements' views.
    bool pendingClear = false;
    // Above 0 while a setAnimDisabled call, or the push that follows one, is running. Pushes made
    // then do not mark an element as appearing.
    int setAnimDisabledDepth = 0;
    uint64_t observer = 0;
    bool installed = false;
};

AppearState& appear()
{
    static auto& state = *new AppearState;
    return state;
}

std::shared_ptr<View> viewOf(QXElement& element)
{
    return std::static_pointer_cast<View>(element.view().shared_from_this());
}

// On the element's motion, without the runtime's own application.
void glide(QXElement& element, CGRect frame)
{
    auto& motion = element.motion();
    motion.setTargetFrame(frame, kGlideChannels);
    motion.finishChannels(kGlideFinishChannels);
}

} // namespace

QXElementFrameExchange::RowFillFrame& QXElementFrameExchange::rowFillFrame()
{
    // Returned by reference so that the lists can put their own answer in. The default gives none,
    // which lets applyFrame() call it without a test.
    static auto& rowFill = *new RowFillFrame([](const View&) { return std::optional<CGRect>(); });
    return rowFill;
}

// Tests the view itself first, then each ancestor below the host. One link that is not anchored
// and stretched, or a chain that ends without a host, gives false.
bool QXElementFrameExchange::fillsFlexHost(const View& view)
{
    const View* current = &view;
    for (;;) {
        if (!MarkupFlexHostView::isAnchoredAndStretched(const_cast<View&>(*current)))
            return false;
        auto superview = current->superview();
        if (!superview)
            return false;
        if (dynamic_cast<const MarkupFlexHostView*>(superview.get()))
            return true;
        current = superview.get();
    }
}

// Compares views by identity. An expired entry locks to null and so matches no view.
bool QXElementFrameExchange::isAppearing(const QXElement& element)
{
    const View* view = &const_cast<QXElement&>(element).view();
    const auto& appearing = appear().appearing;
    return std::any_of(appearing.begin(), appearing.end(), [&](const auto& each) { return each.lock().get() == view; });
}

// `framework` is the implementation that was in the slot before. At most one call to it is made,
// and none when an insertion takes the view, the frame is unchanged or glide() does the work.
void QXElementFrameExchange::applyFrame(
    const std::function<void(QXElement&, CGRect, bool)>& framework, QXElement& element, CGRect frame, bool animated)
{
    QXView& view = element.view();
    if (QXMarkupTransition::insertOnFirstFrame(view, frame))
        return;
    // Asked without creating a motion. With one present, equal frames do not end the call, since
    // the view may be on its way to another target.
    QXMotion* motion = element.motionIfExists();
    // Against the frame the view has, in the coordinates `frame` comes in: a placement records its frame as the
    // last placed before it reaches here, so that one would always match and a view would keep its first place.
    if (!motion && CGRectEqualToRect(view.frame(), frame))
        return;
    const bool allowed = animated && !isAppearing(element);

    // Only a frame at the origin can stand for a filled host or row. The host's answer goes first,
    // and the row's is asked when that gives none.
    if (frame.origin.x == 0 && frame.origin.y == 0) {
        std::optional<CGRect> substitute;
        if (!CGRectIsEmpty(view.vlFrame()))
            substitute = MarkupFlexHostView::boundaryFrame(view);
        if (!substitute)
            substitute = rowFillFrame()(view);
        if (substitute) {
            // Ends the running motion on the substitute frame first; otherwise it could carry on
            // towards its old target after the snap.
            if (motion && motion->moving()) {
                motion->setTargetFrame(*substitute, 0);
                motion->finishChannels(QXMotion::kFrameChannels);
            }
            framework(element, *substitute, false);
            return;
        }
    }

    // During a boundary synchronisation, views that fill the host must keep to its edge and snap,
    // while those further inside may still glide. Views with an empty last frame skip this branch
    // and take the plain call at the end.
    if (MarkupFlexHostView::boundarySyncDepth() > 0 && !CGRectIsEmpty(view.vlFrame())) {
        auto superview = view.superview();
        if (dynamic_cast<MarkupFlexHostView*>(superview.get()) || fillsFlexHost(view)) {
            framework(element, frame, false);
        } else if (motion && motion->fresh()) {
            // Tested before moving(), so a fresh motion goes to the runtime and not to glide().
            framework(element, frame, allowed);
        } else if (motion && motion->moving()) {
            // A motion under way is given the new target even when `animated` is false, so the
            // view does not jump in mid-course.
            glide(element, frame);
        } else if (!allowed) {
            framework(element, frame, false);
        } else if (view.vlCanAnimateFrame() && !element.animEffectivelyDisabled()
            && !platform::appkit::Workspace::shared().accessibilityDisplayShouldReduceMotion()) {
            // Bypasses the runtime's own application, so the runtime's conditions for animating,
            // and the reduced motion setting, are checked here.
            glide(element, frame);
        } else {
            framework(element, frame, true);
        }
        return;
    }
    framework(element, frame, allowed);
}

bool QXElementFrameExchange::appearSuppressionInstalled()
{
    return appear().installed;
}

// The frame exchange goes in either way; `glideOnAppear` leaves out the whole appear suppression,
// so appearSuppressionInstalled() stays false.
void QXElementFrameExchange::install(bool glideOnAppear, const Installed& installed)
{
    installed(QXElement::applyFrameSlot().install(kFrameKey,
                  [](const auto& previous, QXElement& element, CGRect frame, bool animated) {
                      applyFrame(previous, element, frame, animated);
                  }),
        "QXElement applyFrame:animated: qx_tr_applyFrame:animated:");
    if (glideOnAppear)
        return;
    const bool pushInstalled = QXElement::pushEffectiveAnimDisabledSlot().install(kAppearKey, [](const auto& previous, QXElement& element) {
        View& view = element.view();
        auto remembered = std::static_pointer_cast<bool>(view.associatedObject(&kSeenDisabled));
        // On an element's first push nothing is remembered, so the flag is read now, before
        // `previous` can change it.
        const bool wasDisabled = remembered ? *remembered : element.animEffectivelyDisabled();
        // The runtime pushes right after an element's own setAnimDisabled:
        // (a push inside that call, as far as appearing goes).
        const bool ownChange = view.associatedObject(&kOwnChange) != nullptr;
        // Cleared at once, so that one setAnimDisabled call excuses one push.
        view.setAssociatedObject(&kOwnChange, nullptr);
        auto& state = appear();
        // The depth stays raised while `previous` runs, so any push nested in it is left out too.
        if (ownChange)
            ++state.setAnimDisabledDepth;
        const bool counts = state.setAnimDisabledDepth == 0;
        previous(element);
        if (ownChange)
            --state.setAnimDisabledDepth;
        const bool disabled = element.animEffectivelyDisabled();
        view.setAssociatedObject(&kSeenDisabled, std::make_shared<bool>(disabled));
        // Marks only the step from disabled to enabled. An element seen as disabled that is now
        // enabled joins the list once, and applyFrame() then refuses it animation until the
        // observer empties the list.
        if (wasDisabled && !disabled && counts) {
            if (!isAppearing(element))
                state.appearing.push_back(viewOf(element));
            state.pendingClear = true;
        }
    });
    installed(pushInstalled, "QXElement pushEffectiveAnimDisabled tn_appear_pushEffectiveAnimDisabled");
    installed(QXElement::setAnimDisabledSlot().install(kAppearKey,
                  [](const auto& previous, QXElement& element, bool disabled) {
                      ++appear().setAnimDisabledDepth;
                      previous(element, disabled);
                      --appear().setAnimDisabledDepth;
                      // Set after `previous` returns, so it marks the next push of this element
                      // and not one made inside the call.
                      element.view().setAssociatedObject(&kOwnChange, std::make_shared<bool>(true));
                  }),
        "QXElement setAnimDisabled: tn_appear_setAnimDisabled:");
    auto& state = appear();
    state.installed = true;
    state.observer = platform::dispatch::RunLoop::main().addIdleObserver(
        [] {
            auto& state = appear();
            // The observer runs on every idle turn of the main loop, so the flag makes the usual
            // case cheap.
            if (!state.pendingClear)
                return;
            state.pendingClear = false;
            state.appearing.clear();
        },
        platform::dispatch::RunLoop::kCommonModes, kAppearObserverOrder, true);
}

void QXElementFrameExchange::uninstallForTesting()
{
    QXElement::applyFrameSlot().restore(kFrameKey);
    QXElement::pushEffectiveAnimDisabledSlot().restore(kAppearKey);
    QXElement::setAnimDisabledSlot().restore(kAppearKey);
    // The observer's id lives in the state, so it has to be removed before the state is reset.
    auto& state = appear();
    if (state.observer)
        platform::dispatch::RunLoop::main().removeIdleObserver(state.observer);
    state = AppearState {};
}
