// QXKeyViewLoopExchange: the two layers of key-view exchanges over the window's slots, and the lists' steps they ask.
#include "QXKeyViewLoopExchange.h"

#include "QXWindow.h"
#include "TNQXPopoverContentFollow.h"

using platform::appkit::Responder;
using platform::appkit::View;
using platform::appkit::Window;

namespace {

// Wraps the window's four key-view slots twice, under two keys, so that one step passes through
// the rows layer, then the window layer, then whatever the slot held before. Both layers act only
// on markup windows and put their questions about lists to one shared table of functions. A layer
// that has moved the focus itself stops there, since passing the step on would move the focus
// twice. The order of installing decides which layer is asked first.
constexpr const char* kWindowKey = "qx_tr";
constexpr const char* kRowsKey = "tn_rows";

using StepSlot = platform::runtime::HookSlot<void(Window&)>;
using FromViewSlot = platform::runtime::HookSlot<void(Window&, const std::shared_ptr<View>&)>;

QXWindow* markupWindow(Window& window)
{
    return dynamic_cast<QXWindow*>(&window);
}

// The window itself is cast, so a window of another class answers false and keeps the stops inside
// rows.
bool usesAppKitTabOrder(Window& window)
{
    auto* popover = dynamic_cast<TNQXPopoverContentFollow*>(&window);
    return popover && popover->usesAppKitTabOrder();
}

// Gives null when there is no first responder or when it is not a view; callers pass that null on
// as the starting point.
std::shared_ptr<View> firstResponderView(Window& window)
{
    return std::dynamic_pointer_cast<View>(window.firstResponder());
}

// The lower layer of Tab and Shift-Tab: the loop made afresh, and the step out of a list first.
void stepOutOfLists(const std::function<void(Window&)>& previous, Window& window, bool backward)
{
    if (markupWindow(window)) {
        auto& steps = QXKeyViewLoopExchange::listSteps();
        window.recalculateKeyViewLoop();
        // Asked only after the loop is rebuilt. A view returned here ends the step, and the
        // previous implementation is not called.
        if (auto outside = steps.nextKeyViewFromListRow(window, backward)) {
            window.makeFirstResponder(outside);
            return;
        }
        // True means the rows changed after the rebuild above, so the loop is made a second time;
        // otherwise the step below would follow links that don't know the new row.
        if (steps.revealNeighbourRowForFirstResponder(window, backward))
            window.recalculateKeyViewLoop();
    }
    // Reached by windows of other classes too, which get the plain step with no rebuild.
    previous(window);
}

// The upper layer: the stops inside rows first, then the step below, then
// after a backward step the focus settled on a list's last stop.
void stepThroughRows(const std::function<void(Window&, const std::shared_ptr<View>&)>& below,
    const std::function<void(Window&)>& platformStep, Window& window, const std::shared_ptr<View>& from, bool backward)
{
    auto* qxWindow = markupWindow(window);
    if (!qxWindow) {
        below(window, from);
        return;
    }
    if (usesAppKitTabOrder(window)) {
        platformStep(window);
        return;
    }
    // Taken before the step because the step replaces the first responder. The strong reference
    // keeps the old one alive until the settling has compared against it; a forward step doesn't
    // need it.
    std::shared_ptr<Responder> before = backward ? window.firstResponder() : nullptr;
    auto& steps = QXKeyViewLoopExchange::listSteps();
    if (steps.selectKeyViewThroughRows(*qxWindow, from, backward))
        return;
    below(window, from);
    // Has to follow the step, since it judges where the focus landed against where it was.
    if (backward)
        steps.settleBackwardFocusInList(window, before);
}

bool installStep(StepSlot& slot, bool backward)
{
    return slot.install(kWindowKey, [backward](const auto& previous, Window& window) { stepOutOfLists(previous, window, backward); });
}

bool installFromView(FromViewSlot& slot)
{
    // Steps from a given view only get a fresh loop here; the two list questions of stepOutOfLists
    // are not asked.
    return slot.install(kWindowKey, [](const auto& previous, Window& window, const std::shared_ptr<View>& view) {
        if (markupWindow(window))
            window.recalculateKeyViewLoop();
        previous(window, view);
    });
}

bool installRowsStep(StepSlot& slot, bool backward)
{
    // The slot is captured by reference, so it must outlive the closure installed in it.
    return slot.install(kRowsKey, [&slot, backward](const auto& previous, Window& window) {
        // These selectors carry no starting view, so the first responder stands in for it and the
        // lambda drops the view argument.
        stepThroughRows([&](Window& each, const std::shared_ptr<View>&) { previous(each); },
            [&](Window& each) { slot.callPrevious(kRowsKey, each); }, window, firstResponderView(window), backward);
    });
}

bool installRowsFromView(FromViewSlot& slot, bool backward)
{
    return slot.install(kRowsKey, [&slot, backward](const auto& previous, Window& window, const std::shared_ptr<View>& view) {
        // The caller's view is the starting point here and may differ from the first responder,
        // which a backward step still records for settling.
        stepThroughRows(previous, [&](Window& each) { slot.callPrevious(kRowsKey, each, view); }, window, view, backward);
    });
}

} // namespace

namespace {

QXKeyViewLoopExchange::ListSteps nothingToDo()
{
    // Each member gets a callable, because calling an empty std::function throws. With these
    // answers a step in a markup window comes down to rebuilding the loop and running the previous
    // implementation.
    return {
        [](Window&, bool) { return std::shared_ptr<View>(); },
        [](Window&, bool) { return false; },
        [](Window&, const std::shared_ptr<Responder>&) { },
        [](QXWindow&, const std::shared_ptr<View>&, bool) { return false; },
    };
}

} // namespace

QXKeyViewLoopExchange::ListSteps& QXKeyViewLoopExchange::listSteps()
{
    static auto& steps = *new ListSteps(nothingToDo());
    return steps;
}

void QXKeyViewLoopExchange::resetListSteps()
{
    // Assigns into the existing table, so references obtained from listSteps() stay valid.
    listSteps() = nothingToDo();
}

void QXKeyViewLoopExchange::install(const Installed& installed)
{
    // The window layer goes in on all four slots before the rows layer, which must wrap it to be
    // asked first.
    installed(installStep(Window::selectNextKeyViewHook(), false), "NSWindow selectNextKeyView: qx_tr_selectNextKeyView:");
    installed(installStep(Window::selectPreviousKeyViewHook(), true), "NSWindow selectPreviousKeyView: qx_tr_selectPreviousKeyView:");
    installed(installFromView(Window::selectKeyViewFollowingViewHook()),
        "NSWindow selectKeyViewFollowingView: qx_tr_selectKeyViewFollowingView:");
    installed(installFromView(Window::selectKeyViewPrecedingViewHook()),
        "NSWindow selectKeyViewPrecedingView: qx_tr_selectKeyViewPrecedingView:");
    installed(installRowsStep(Window::selectNextKeyViewHook(), false), "QXWindow selectNextKeyView: tn_rows_selectNextKeyView:");
    installed(installRowsStep(Window::selectPreviousKeyViewHook(), true),
        "QXWindow selectPreviousKeyView: tn_rows_selectPreviousKeyView:");
    installed(installRowsFromView(Window::selectKeyViewFollowingViewHook(), false),
        "QXWindow selectKeyViewFollowingView: tn_rows_selectKeyViewFollowingView:");
    installed(installRowsFromView(Window::selectKeyViewPrecedingViewHook(), true),
        "QXWindow selectKeyViewPrecedingView: tn_rows_selectKeyViewPrecedingView:");
}

void QXKeyViewLoopExchange::uninstallForTesting()
{
    for (auto* slot : {&Window::selectNextKeyViewHook(), &Window::selectPreviousKeyViewHook()}) {
        // Taken out in the reverse order of install, the outer layer first.
        slot->restore(kRowsKey);
        slot->restore(kWindowKey);
    }
    for (auto* slot : {&Window::selectKeyViewFollowingViewHook(), &Window::selectKeyViewPrecedingViewHook()}) {
        slot->restore(kRowsKey);
        slot->restore(kWindowKey);
    }
    resetListSteps();
}
