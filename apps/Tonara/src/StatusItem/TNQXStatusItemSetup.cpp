/*
 * Connects a menu-bar item to its popover: it creates the presentation, hooks its handlers to the
 * item, the popover and system notifications, and sets up the button's texts, the hot key and the
 * first-launch highlight. One process-wide Installation owns the presentation and the
 * subscriptions. Installing again empties both before anything new is added. The handlers hold the
 * presentation weakly, so those left over from an earlier installation fall silent once their
 * presentation is gone.
 */
#include "TNQXStatusItemSetup.h"

#include <vector>

#include "platform/AppKit/Spaces.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/Workspace.h"
#include "platform/Combine/AnyCancellable.h"
#include "platform/Dispatch/Queue.h"

#include "AppActivity.h"
#include "MenuGroup.h"
#include "StatusItemInteraction.h"
#include "StatusItemMenu.h"
#include "TNBringForwardHotkey.h"
#include "TNHotkey.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXModelChangeObserver.h"
#include "TNQXQuickConfigStatusItemModel.h"
#include "TNQXStatusItemModel.h"

namespace {

struct Installation {
    // Clearing this vector is what ends the observations of an installation, so whatever must stop
    // on reinstall belongs in it.
    std::vector<platform::combine::AnyCancellable> subscriptions;
    // The reference that keeps the presentation alive after installing; the handlers hold weak
    // ones.
    std::shared_ptr<TNQXStatusItemPresentation> presentation;
};

Installation& installation()
{
    // Never deleted, so no subscription is cancelled during static destruction at process exit,
    // when other globals may already be gone.
    static auto* made = new Installation;
    return *made;
}

// A handler of the presentation that does nothing once the installation that made it has been replaced.
template<typename Call>
auto withPresentation(const std::shared_ptr<TNQXStatusItemPresentation>& presentation, Call call)
{
    // The locked pointer keeps the presentation alive for the whole call, even if the handler
    // leads to a new installation. When it is gone, a handler with a result returns the default
    // value, so a repeated click yields false.
    return [weak = std::weak_ptr<TNQXStatusItemPresentation>(presentation), call](auto&&... arguments) {
        if (auto alive = weak.lock())
            return call(*alive, std::forward<decltype(arguments)>(arguments)...);
        using Result = decltype(call(*presentation, std::forward<decltype(arguments)>(arguments)...));
        if constexpr (!std::is_void_v<Result>)
            return Result {};
    };
}

void installButtonTexts(const std::shared_ptr<StatusItemInteraction>& interaction, const std::shared_ptr<TNQXStatusItemModel>& model)
{
    // Without a button there are no texts to set and no model observer is added.
    const auto button = interaction->statusItem()->button();
    if (!button)
        return;
    button->setAccessibilityCustomActions(platform::appkit::AccessibilityCustomActions {
        platform::appkit::AccessibilityCustomAction::create("Show menu", [weak = std::weak_ptr<StatusItemInteraction>(interaction)] {
            if (auto alive = weak.lock())
                alive->activateAlternate();
            return true;
        })});
    button->setToolTip(model->toolTip());
    button->setAccessibilityLabel("Tonara");
    button->setAccessibilityValue(platform::foundation::Value(model->accessibilityVolume()));
    // Later model changes refresh the tooltip and the spoken value; the label is fixed. Model and
    // button are held weakly, so the observer keeps neither alive.
    auto observer = TNQXModelChangeObserver::create(model,
        [weakModel = std::weak_ptr<TNQXStatusItemModel>(model), weakButton = std::weak_ptr<platform::appkit::StatusBarButton>(button)] {
            auto model = weakModel.lock();
            auto button = weakButton.lock();
            if (!model || !button)
                return;
            button->setToolTip(model->toolTip());
            button->setAccessibilityValue(platform::foundation::Value(model->accessibilityVolume()));
        });
    // The closure owns the observer, which keeps it alive until the subscription is dropped.
    installation().subscriptions.emplace_back([observer] { observer->cancel(); });
}

void installPresentationHandlers(const std::shared_ptr<StatusItemInteraction>& interaction, const std::shared_ptr<TNQXMainPopoverWindow>& popover,
    const std::shared_ptr<TNQXStatusItemPresentation>& presentation, const StatusItemSetupApplication& application)
{
    using Presentation = TNQXStatusItemPresentation;
    // Passing true ends the first-launch highlight before toggling; the hot key passes false.
    interaction->installFileDropHandler(withPresentation(presentation, [](Presentation& p) { p.toggleMainPopover(true); }));
    if (application.presentation.applyWindowLevel)
        application.presentation.applyWindowLevel(*popover);
    interaction->setOnExpandedSessionBegin(withPresentation(presentation, [](Presentation& p) { p.presentMainPopover(); }));
    popover->setPresentsFromStatusItem(withPresentation(presentation, [](Presentation& p) { p.presentFromStatusItem(); }));
    interaction->setOnRepeatPrimaryClick(withPresentation(presentation, [](Presentation& p) { return p.repeatPrimaryClick(); }));

    auto& workspace = platform::appkit::Workspace::shared().notificationCenter();
    auto spaces = workspace.addObserver(platform::appkit::WorkspaceActiveSpaceDidChangeNotification, nullptr, platform::dispatch::Queue::main(),
        withPresentation(presentation, [](Presentation& p, const auto&) { p.activeSpaceChanged(); }));
    // The token is captured by the closure, so dropping the subscription removes exactly this
    // observer.
    installation().subscriptions.emplace_back([spaces] { platform::appkit::Workspace::shared().notificationCenter().removeObserver(spaces); });

    interaction->setOnExpandedSessionEnded(withPresentation(presentation, [](Presentation& p, bool animated) { p.expandedSessionEnded(animated); }));

    // The presentation itself sets appActive to true when it activates the application. Dropping
    // duplicates and delivering on the main queue keep repeated values from reaching the handler
    // and keep it from running inside that call.
    installation().subscriptions.push_back(AppActivity::shared()->appActive.publisher()
            .removeDuplicates()
            .receiveOn(platform::dispatch::Queue::main())
            .sink(withPresentation(presentation, [](Presentation& p, bool active) { p.applicationActivityChanged(active); })));

    // A new menu per opening, its content one group.
    if (const MenuContent& alternateMenu = application.alternateMenuContent)
        interaction->setAlternateMenu([alternateMenu] { return statusItemMenu([alternateMenu] { return MenuGroup::build({alternateMenu()}); }); });
    interaction->setOnAlternateExpandedSessionBegin(withPresentation(presentation, [](Presentation& p) { p.alternateSessionBegan(); }));
    // The animated flag is dropped because the handler has no use for it.
    interaction->setOnAlternateExpandedSessionEnded(withPresentation(presentation, [](Presentation& p, bool) { p.alternateSessionEnded(); }));

    // Each with its value now first, as an observation of the state would begin.
    auto shown = [weak = std::weak_ptr<Presentation>(presentation)](bool value) {
        // Delivered on a later turn of the main queue, so the handler does not run in the middle
        // of the change that caused it and may itself close the popover or end the session.
        platform::dispatch::Queue::main()->async([weak, value] {
            if (auto alive = weak.lock())
                alive->popoverShownChanged(value);
        });
    };
    shown(popover->mainState().isShown());
    installation().subscriptions.push_back(popover->mainStateShownChanges.publisher().sink(shown));
    auto pinned = [weak = std::weak_ptr<Presentation>(presentation)](bool value) {
        platform::dispatch::Queue::main()->async([weak, value] {
            if (auto alive = weak.lock())
                alive->popoverPinnedChanged(value);
        });
    };
    // A popover that is already pinned at installation thereby gets its mouse monitor without
    // waiting for a change.
    pinned(popover->mainState().isPinned());
    installation().subscriptions.push_back(popover->mainState().pinnedChanges.publisher().sink(pinned));
}

void bindBringForwardHotKey(const std::shared_ptr<TNQXStatusItemPresentation>& presentation)
{
    const std::shared_ptr<TNHotkey> hotkey = bringTonaraForwardHotkey();
    if (!hotkey)
        return;
    hotkey->action = withPresentation(presentation, [](TNQXStatusItemPresentation& p) { p.hotKeyPressed(); });
    // Registration is updated only when the hot key was inactive; on a reinstall just the action
    // is replaced.
    const bool wasActive = hotkey->active;
    hotkey->active = true;
    if (!wasActive)
        hotkey->updateRegistration();
    hotkey->registrationPreventionReason = kBringForwardRegistrationPreventionReason;
}

void offerFirstLaunchHighlight(const StatusItemSetupApplication& application, const std::shared_ptr<TNQXStatusItemModel>& model,
    const std::shared_ptr<TNQXMainPopoverWindow>& popover)
{
    const std::string before = application.versionHighestLaunchedBefore ? application.versionHighestLaunchedBefore() : std::string();
    // The title is hidden only when the earlier version starts with 6: "5.9" shows it and "6.1"
    // does not.
    model->setFirstLaunchTitleVisible(!before.starts_with("6"));
    const int64_t launches = application.launchCount ? application.launchCount() : 0;
    // The first launch offers the highlight whatever the earlier version. On a third launch, "5.9"
    // still gets it while "6.1" does not.
    if (launches >= 2 && !model->firstLaunchTitleVisible())
        return;
    // The conditions are tested after the 200 ms wait, because the popover or a notification may
    // have appeared in the meantime.
    auto step = [weakModel = std::weak_ptr<TNQXStatusItemModel>(model), weakPopover = std::weak_ptr<TNQXMainPopoverWindow>(popover)] {
        platform::dispatch::Queue::main()->after(std::chrono::milliseconds(200), [weakModel, weakPopover] {
            auto model = weakModel.lock();
            auto popover = weakPopover.lock();
            if (!model || !popover || popover->isShown() || model->notificationsPresented() || model->firstLaunchHighlightPresented())
                return;
            model->setFirstLaunchHighlightPresented(true);
        });
    };
    // A missing readiness callback counts as ready. If the item is not ready, the step is handed
    // over to run later, provided there is a callback to take it.
    if (!application.statusItemReady || application.statusItemReady())
        step();
    else if (application.performWhenStatusItemReady)
        application.performWhenStatusItemReady(step);
}

} // namespace

void installStatusItemInteraction(const std::shared_ptr<StatusItemInteraction>& interaction,
    const std::shared_ptr<platform::appkit::StatusItem>& statusItem, const StatusItemSetupApplication& application)
{
    (void)statusItem;
    Installation& current = installation();
    // Must come before the install steps below, since they add to the same vector.
    current.subscriptions.clear();
    current.presentation.reset();
    // The shared model serves only when the application supplies none.
    const std::shared_ptr<TNQXStatusItemModel> model = application.model ? application.model : TNQXStatusItemModel::shared();
    const std::shared_ptr<TNQXMainPopoverWindow> popover = application.mainPopover();
    auto presentation = TNQXStatusItemPresentation::create(interaction, model, popover, application.presentation);
    // Stored so that the presentation outlives this function; otherwise the weak handlers
    // installed next would do nothing after it returns.
    current.presentation = presentation;

    installButtonTexts(interaction, model);
    installPresentationHandlers(interaction, popover, presentation, application);
    bindBringForwardHotKey(presentation);
    offerFirstLaunchHighlight(application, model, popover);
}

// Null until the first installation.
std::shared_ptr<TNQXStatusItemPresentation> installedStatusItemPresentation()
{
    return installation().presentation;
}

// An installation with a button holds five: button texts, Space changes, application activity,
// shown and pinned. Without a button it holds four.
size_t installedStatusItemSubscriptionCount()
{
    return installation().subscriptions.size();
}
