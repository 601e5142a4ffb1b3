// QXMenuContent+Menus: the environment captured and checked, the builds, and the pop-up with its deferral.
#include "QXMenuContent+Menus.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuItemObject.h"
#include "platform/AppKit/MenuPopUp.h"
#include "platform/AppKit/RunningApplication.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Dispatch/RunLoopTimer.h"

#include "MWVoiceOver.h"
#include "NSBackingMenu.h"
#include "QXElement.h"
#include "QXEnclosingModel.h"
#include "QXEnvironment.h"
#include "QXEnvironmentRuntime.h"
#include "QXModelBase.h"
#include "QXPopupMenuPresenting.h"
#include "QXView.h"
#include "TNMenu.h"
#include "TNMenuDelegate.h"

using platform::appkit::Menu;
using platform::appkit::MenuItemObject;
using platform::appkit::MenuItemState;
using platform::appkit::View;
using platform::dispatch::Queue;
using platform::dispatch::RunLoop;

namespace {

// One pop-up asked while another application was in front.
struct PopUpRequest {
    // Content and menu are held strongly so that they outlast the wait for activation; view and
    // source are weak, so a waiting request does not keep them alive.
    std::shared_ptr<QXMenuContent> content;
    std::shared_ptr<Menu> menu;
    std::weak_ptr<View> view;
    bool pullsDown = false;
    CGPoint location{};
    std::function<void(bool)> onPresented;
    std::weak_ptr<QXPopupMenuPresenting> source;
};

// At most one menu is presenting and at most one request is pending, in the whole process.
struct PopUpState {
    bool presenting = false;
    std::optional<PopUpRequest> pending;
    std::shared_ptr<platform::observation::Observable::Observation> activationObservation;
    // A run loop holds its timers weakly: these live here until they fire.
    std::vector<std::shared_ptr<platform::dispatch::RunLoopTimer>> timers;
};

PopUpState& state()
{
    // Allocated once and never freed, so a callback that runs while the process exits still finds
    // it.
    static auto& shared = *new PopUpState;
    return shared;
}

bool currentApplicationIsFrontmost()
{
    // Both absent counts as the same, as two absent objects compare equal.
    return platform::appkit::Workspace::shared().frontmostApplication()
        == std::optional(platform::appkit::RunningApplication::current());
}

AnyMenuView emptyGroup()
{
    return std::make_shared<MenuGroup>(std::vector<AnyMenuView> {}, MenuIdentity::fresh());
}

// The group of one closure's result; a result that is no menu value counts as nothing.
AnyMenuView groupOf(const std::shared_ptr<MenuItemConvertible>& made)
{
    // The cast gives null both for a null result and for one that is no MenuView; orEmptyGroup()
    // then stands in for it.
    auto view = std::dynamic_pointer_cast<const MenuView>(made);
    return MenuGroup::build({orEmptyGroup(std::move(view))});
}

bool canServeAsRow(const MenuItemObject& item)
{
    return !item.isSeparatorItem() && !item.isHidden();
}

// The first visible row marked On wins. With none, VoiceOver gets the first visible enabled row,
// and without VoiceOver there is no positioning row.
std::shared_ptr<MenuItemObject> positioningItem(Menu& menu)
{
    for (const auto& item : menu.items()) {
        if (item->state() != MenuItemState::On || !canServeAsRow(*item))
            continue;
        // A row marked but disabled still places the menu; it just no longer shows the mark.
        if (!item->isEnabled())
            item->setState(MenuItemState::Off);
        return item;
    }
    if (!MWIsVoiceOverActive())
        return nullptr;
    for (const auto& item : menu.items()) {
        if (canServeAsRow(*item) && item->isEnabled())
            return item;
    }
    return nullptr;
}

std::optional<std::string> stringValue(const View& view)
{
    auto value = view.accessibilityValue();
    if (!value || !value->string())
        return std::nullopt;
    return *value->string();
}

// Shows the menu and blocks until it closes. A request turned away by the first check is dropped
// without its handler being called.
void present(PopUpRequest request)
{
    if (state().presenting || environmentChanged(*request.content))
        return;
    auto view = request.view.lock();
    // The rows must exist before positioningItem() can search them, so the content is built here
    // and not left to the opening menu.
    rebuild(*request.menu);
    const bool voiceOver = MWIsVoiceOverActive();
    auto item = positioningItem(*request.menu);

    // Set before the handlers and the tracking loop run, since both can ask for another pop-up,
    // which the check at the top then refuses.
    state().presenting = true;
    if (request.onPresented)
        request.onPresented(true);
    auto source = request.source.lock();
    if (source)
        source->setMenuPresented(true);
    std::optional<std::string> shownValue;
    // Read before the menu opens, to be compared with the value after the choice.
    if (voiceOver && view)
        shownValue = stringValue(*view);

    // Returns once the menu has closed.
    platform::appkit::popUpMenuPositioningItem(request.menu, !request.pullsDown || voiceOver ? item : nullptr,
        request.location, view);

    if (shownValue) {
        // A choice changes the value only once the model has told the view, a little later.
        Queue::main()->after(std::chrono::milliseconds(250), [weakView = request.view, shownValue] {
            auto shown = weakView.lock();
            if (!shown)
                return;
            auto now = stringValue(*shown);
            if (now && *now != *shownValue)
                platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(shown),
                    platform::appkit::kAccessibilityValueChangedNotification);
        });
    }
    // Cleared before the handlers hear false, so a pop-up asked from inside them is not refused.
    state().presenting = false;
    if (request.onPresented)
        request.onPresented(false);
    if (source)
        source->setMenuPresented(false);
}

// Both triggers of defer() end here, the application coming to the front and the 0.5 s delay. The
// first timer to fire takes the request; a later one finds nothing pending and returns.
void schedulePendingPopUp()
{
    // Common modes: the request is shown even while another tracking loop runs.
    auto timer = platform::dispatch::RunLoopTimer::create(platform::dispatch::MonotonicClock::now(),
        platform::dispatch::Duration::zero(), [](platform::dispatch::RunLoopTimer& fired) {
            // The loop keeps a firing timer alive by itself.
            std::erase_if(state().timers, [&fired](const auto& timer) { return timer.get() == &fired; });
            state().activationObservation.reset();
            if (!state().pending)
                return;
            // The slot is emptied before present(), which blocks while the menu is open: a second
            // timer firing meanwhile cannot show the same request again.
            PopUpRequest request = std::move(*state().pending);
            state().pending.reset();
            present(std::move(request));
        });
    state().timers.push_back(timer);
    RunLoop::main().addTimer(timer, RunLoop::kCommonModes);
}

void defer(PopUpRequest request)
{
    if (state().pending)
        return;
    state().pending = std::move(request);
    // The watch starts before the activation below, so that a quick change of the frontmost
    // application is not missed.
    state().activationObservation = platform::appkit::Workspace::shared().observe("frontmostApplication",
        platform::observation::Observable::New, [](const platform::observation::Observable::Change&) {
            // The change is reported for whichever application comes forward; only this one's
            // arrival schedules the menu.
            if (currentApplicationIsFrontmost())
                Queue::main()->async([] { schedulePendingPopUp(); });
        });
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    // Shown then even when the application never came to the front.
    Queue::main()->after(std::chrono::milliseconds(500), [] { schedulePendingPopUp(); });
}

} // namespace

std::shared_ptr<QXModelBase> nearestElementModel(View& view)
{
    // Starts at the view itself and climbs through its superviews; an element without a model is
    // passed over.
    for (auto current = view.shared_from_this(); current; current = current->superview()) {
        if (auto* helper = vlHelperMaybe(*current); helper && helper->model())
            return helper->model();
    }
    return nullptr;
}

std::shared_ptr<Menu> makeMenu(QXMenuContent& content)
{
    const auto stack = QXEnvironmentRuntime::currentViewStack();
    auto view = stack.empty() ? nullptr : stack.back();
    content.setEnvironmentView(view);
    // Remembers that there was a view, so that environmentChanged() can tell a view that has gone
    // from one that was never there. The flag for the model does the same.
    content.setOpensInView(view != nullptr);
    content.setEnvironmentModel(view ? nearestElementModel(*view) : nullptr);
    content.setOpensOnModel(content.environmentModel() != nullptr);
    // Forgets the content of an earlier menu, which build() could otherwise answer for this one.
    content.setLastBuild(nullptr);
    // The menu's closure holds the content weakly, so the menu does not keep its content alive.
    std::weak_ptr<QXMenuContent> weakContent = content.weak_from_this();
    return TNMenu::makeBackingMenu("", [weakContent]() -> AnyMenuView {
        auto held = weakContent.lock();
        return held ? build(*held) : emptyGroup();
    });
}

// A content made without a view never counts as changed, nor does one made without a model while
// its view lives, even if a model turns up later. Models are compared by identity, not by what
// they hold.
bool environmentChanged(const QXMenuContent& content)
{
    auto view = content.environmentView();
    if (!view)
        return content.opensInView();
    if (!content.opensOnModel())
        return false;
    return nearestElementModel(*view) != content.environmentModel();
}

AnyMenuView build(QXMenuContent& content)
{
    // Needs an earlier build to fall back on; without one the closure runs even in a changed
    // environment.
    if (content.lastBuild() && environmentChanged(content)) {
        // The menu open now was made for what has gone; it shows what it showed until it closes.
        std::weak_ptr<Menu> shown = MenuViewEnvironment::current().menu();
        // Closing waits for the next main-queue turn because this runs while the menu is still
        // asking for its content.
        Queue::main()->async([shown] {
            if (auto menu = shown.lock())
                menu->cancelTracking();
        });
        return std::static_pointer_cast<const MenuView>(content.lastBuild());
    }
    if (auto view = content.environmentView()) {
        // The scope must live until the closure has run, so that what the closure looks up in the
        // environment is found from this view.
        QXEnvironment::ViewScope scope(view);
        AnyMenuView group = groupOf(content.builder() ? content.builder()() : nullptr);
        // Only a build made with a view is remembered.
        content.setLastBuild(group);
        return group;
    }
    return groupOf(content.builder() ? content.builder()() : nullptr);
}

void popUp(const std::shared_ptr<QXMenuContent>& content, const std::shared_ptr<View>& view, bool pullsDown,
    std::optional<double> minimumWidth, CGPoint location, std::shared_ptr<TNMenuDelegate>& delegateSlot,
    std::function<void(bool presented)> onPresented)
{
    if (!content || !view)
        return;
    // Stays in force for the whole call: makeMenu() takes its view from this stack, and the
    // enclosing model is looked up further down.
    QXEnvironment::ViewScope scope(view);
    auto menu = makeMenu(*content);
    delegateSlot = std::make_shared<TNMenuDelegate>();
    menu->setDelegate(delegateSlot);
    menu->setAutoenablesItems(false);
    // The width can only grow: a menu that already asks for more than the given minimum keeps its
    // own.
    if (minimumWidth)
        menu->setMinimumWidth(std::max(menu->minimumWidth(), *minimumWidth));

    const CGRect bounds = view->bounds();
    // For a view 24 high and a zero location, a pull-down gets y = 28 when flipped (4 + 24) and y
    // = -4 when not, since the bottom edge is then at 0. A pop-up gets y = 12 in either case.
    if (pullsDown) {
        location.y += 4;
        if (view->isFlipped())
            location.y += bounds.size.height;
        else
            location.y = -location.y;
    } else {
        location.y += CGRectGetMidY(bounds);
    }

    // The presenting model is found now, while the view's scope is in force; a deferred request is
    // shown after the scope has ended.
    PopUpRequest request {content, menu, view, pullsDown, location, std::move(onPresented),
        enclosingModelOfType<QXPopupMenuPresenting>()};
    if (currentApplicationIsFrontmost())
        present(std::move(request));
    else
        defer(std::move(request));
}

void performOnCurrentRunLoop(std::function<void()> work)
{
    // Queuing wakes the loop it went to, which on the main thread is the main loop.
    RunLoop::current().perform(
        [work = std::move(work)] {
            if (work)
                work();
        },
        RunLoop::kCommonModes);
}

bool QXMenuContentPopUps::isPresentingPopUp()
{
    return state().presenting;
}

bool QXMenuContentPopUps::hasPendingPopUp()
{
    return state().pending.has_value();
}

// Clears the bookkeeping only; a menu still tracking is not closed by it.
void QXMenuContentPopUps::reset()
{
    state().presenting = false;
    state().pending.reset();
    state().activationObservation.reset();
    // Invalidated before they are dropped, so that none fires into the cleared state.
    for (const auto& timer : state().timers)
        timer->invalidate();
    state().timers.clear();
}
