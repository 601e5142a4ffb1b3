/*
 * Builds the main popover's window from markup, then follows its visibility, brings it forward on
 * request, offers the login item and answers the model's calls about pinning and width. make()
 * returns a controller that is not wired yet; install() connects the window, the observers, the
 * sizing and the model, and ends by reopening a popover that was left pinned. Pinned and shown
 * state is shared through TNQXMainPopoverState, and work belonging to the application goes through
 * hooks that may be unset. Deferred and stored callbacks that need the controller hold it weakly
 * and do nothing once it is gone.
 */
#include "TNQXMainPopoverController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/Check.h"

#include "MWConditionalAlert.h"
#include "MWConditionalAlertPanel.h"
#include "MWScreenGeometry.h"
#include "MWVoiceOver.h"

#include "QXBuilderRenderer.h"
#include "QXClasses.h"
#include "QXModelBase.h"
#include "QXPopoverChrome.h"
#include "QXPopoverStyle.h"
#include "QXElement.h"
#include "QXView.h"
#include "TNScrollView.h"
#include "TNPreferences.h"
#include "TNVoiceOver.h"
#include "TNQXMainPopoverState.h"
#include "TNQXMainPopoverWidthChange.h"
#include "TNQXMainPopoverWindow.h"
#include "TNQXPopoverSections.h"

using platform::foundation::Value;

std::shared_ptr<TNQXMainPopoverController> TNQXMainPopoverController::make(MarkupDictionary content, std::shared_ptr<QXModelBase> model,
    CGSize bodySize)
{
    // Comes first because the next statement looks the window class up by name; with no class
    // found, the info would name none.
    TNQXMainPopoverWindow::registerInfoClass();
    MarkupDictionary window = popoverWindowInfo(
        std::move(content), QXPopoverStyle::pointerless(), QXClass("TNQXMainPopoverWindow"), "MarkupFlexHostView", true);
    auto made = QXBuilderRenderer::objectFromMarkup(Value(std::move(window)));
    auto popover = made ? std::dynamic_pointer_cast<TNQXMainPopoverWindow>(made.value()) : nullptr;
    // Catches both failures at once: markup that did not render and an object of another class
    // each leave the pointer null.
    platform::check(popover != nullptr, "Tonara could not instantiate the QX main popover");
    // The size passed in measures the content, so it is turned into a window frame before it is
    // applied.
    popover->applyFrame(popover->frameForContentSize(bodySize), false);
    auto controller = std::make_shared<TNQXMainPopoverController>(PassKey {}, popover, std::move(model));
    // Done here and not in the constructor: the shared pointer to the controller exists only once
    // make_shared has returned. The weak_from_this() calls in install() depend on the same thing.
    controller->m_popover->setController(controller);
    return controller;
}

TNQXMainPopoverController::TNQXMainPopoverController(PassKey, std::shared_ptr<TNQXMainPopoverWindow> popover, std::shared_ptr<QXModelBase> model)
    : m_popover(std::move(popover)), m_model(std::move(model))
{
}

TNQXMainPopoverController::~TNQXMainPopoverController()
{
    // The model was given a plain reference to this object and may outlive it, so the registration
    // has to end here.
    if (m_model)
        m_model->removeObserver(*this);
}

TNQXMainPopoverController::ApplicationHooks& TNQXMainPopoverController::applicationHooks()
{
    static auto* hooks = new ApplicationHooks;
    return *hooks;
}

void TNQXMainPopoverController::install()
{
    // A second call would register every observer again and handle each notification twice. The
    // flag is set before any wiring, so a call made from within this one returns too.
    if (m_installed)
        return;
    m_installed = true;
    m_popover->install(m_model);
    std::weak_ptr<TNQXMainPopoverController> weak = weak_from_this();
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    for (const bool visible : {true, false}) {
        // Registered for this window alone, so other windows coming and going are not counted.
        m_visibilityObservers.push_back(center.addObserver(
            visible ? platform::appkit::kWindowDidOrderOnScreenNotification : platform::appkit::kWindowDidOrderOffScreenNotification,
            m_popover.get(), nullptr, [weak, visible](const platform::observation::Notification&) {
                if (auto self = weak.lock())
                    self->followVisibility(visible);
            }));
    }
    // A window already on screen posted its notification before there was an observer, so the show
    // is followed by hand.
    if (m_popover->isVisible())
        followVisibility(true);
    m_cancellables.insert(TNQXMainPopoverState::shared().bounceRequests.publisher().sink([weak](bool makeKey) {
        // The work runs in a later turn of the main queue, after the sender has returned, and the
        // controller is looked up again at that point.
        platform::dispatch::Queue::main()->async([weak, makeKey] {
            if (auto self = weak.lock())
                self->bringForward(makeKey);
        });
    }));
    installSizing();
    // The window stores this closure and the controller owns the window: a strong capture would
    // make a cycle that keeps both alive.
    m_popover->setRowGenieTargets([weak](const QXModelBase* source) -> std::optional<TNGenieTarget> {
        auto self = weak.lock();
        return self ? self->genieTarget(source) : std::nullopt;
    });
    rebuildHiddenSourceTrackers();
    if (m_model)
        m_model->addChangeObserver(*this);
    // Last, because showing the window sets off the visibility observers and needs the wiring
    // above in place.
    restorePinnedPresentation();
}

void TNQXMainPopoverController::rebuildHiddenSourceTrackers()
{
    // Without a hook, or with a content view that is no QXView, the trackers already held stay.
    if (auto content = std::dynamic_pointer_cast<QXView>(m_popover->contentView()); content && applicationHooks().makeHiddenSourceTrackers)
        m_hiddenSourceTrackers = applicationHooks().makeHiddenSourceTrackers(*content);
}

bool TNQXMainPopoverController::isShown() const
{
    return TNQXMainPopoverState::shared().isShown();
}

void TNQXMainPopoverController::followVisibility(bool visible)
{
    // Numbers each change so that a deferred show can tell whether it is still the latest. A show
    // takes 1 and a hide in the same turn takes 2: the block holding 1 finds 2 and returns. A
    // further show takes 3, and of the two blocks waiting just that one turns the meters on.
    const uint64_t change = ++m_visibilityChanges;
    const ApplicationHooks& hooks = applicationHooks();
    if (visible) {
        // A show and a hide in one turn leave the meters as they were: off.
        platform::dispatch::Queue::main()->async([weak = weak_from_this(), change] {
            auto self = weak.lock();
            if (!self || self->m_visibilityChanges != change || !self->m_popover->isVisible())
                return;
            if (const auto& meters = applicationHooks().setMetersActive)
                meters(true);
            self->offerLaunchAtLogin();
        });
    } else if (hooks.setMetersActive) {
        // Unlike the show, a hide acts at once.
        hooks.setMetersActive(false);
    }
    if (const auto& levels = TNQXMainPopoverWindow::applicationHooks().updateWindowLevels)
        levels();
}

void TNQXMainPopoverController::restorePinnedPresentation()
{
    TNQXMainPopoverState& state = TNQXMainPopoverState::shared();
    if (!state.reopensPinned() || !state.isPinned() || m_popover->isShown())
        return;
    // Returns with the reopen flag still set, so a later call can restore the popover once the
    // interface is unlocked.
    if (const auto& locked = applicationHooks().userInterfaceLocked; locked && locked())
        return;
    // Cleared before the show, so one request reopens the popover once, even if showing leads back
    // here.
    state.setReopensPinned(false);
    m_popover->show(false);
}

void TNQXMainPopoverController::bringForward(bool makeKey)
{
    if (makeKey)
        m_popover->makeKeyWindow();
    m_popover->orderFrontRegardless();
    const CGRect onScreen = ensureFrameOnscreen(m_popover->frame());
    const CGPoint topLeft = MWTopLeftOfRect(onScreen);
    // Screen y grows upwards and a frame's origin is its bottom left, so the height is taken off
    // the top: a top at 900 and a height of 600 give an origin at 300. The window's present height
    // is used, so it moves without being resized.
    m_popover->setFrameOrigin(CGPointMake(topLeft.x, topLeft.y - m_popover->frame().size.height));
    m_popover->vlLookAtMe();
}

void TNQXMainPopoverController::offerLaunchAtLogin()
{
    if (m_shownLaunchAtLoginAlert || !TNPreferences::shared()->shouldSuggestLaunchAtLogin())
        return;
    const ApplicationHooks& hooks = applicationHooks();
    // Leaves the alert unmarked as shown, so the next show of the popover tries again.
    if ((hooks.ownWindowOpenBesidesPopover && hooks.ownWindowOpenBesidesPopover()) || m_popover->attachedSheet())
        return;
    m_shownLaunchAtLoginAlert = true;
    auto panel = MWCreateConditionalAlertPanel(kLaunchAtLoginSuppressionKey, kLaunchAtLoginTitle, kLaunchAtLoginMessage, "Start at Login",
        "Start Manually");
    panel->beginSheetModalForWindow(m_popover, [](int response, bool suppressionBoxOn) {
        // The suppression box counts whichever button closed the sheet; the login item also needs
        // the first button.
        if (suppressionBoxOn)
            MWConditionalAlertSetIsShown(kLaunchAtLoginSuppressionKey, false);
        if (response == platform::appkit::Alert::kFirstButtonReturn) {
            if (const auto& add = applicationHooks().addToLoginItems)
                add();
        }
    });
    TNAnnounceForVoiceOver(std::string(kLaunchAtLoginTitle) + " " + kLaunchAtLoginMessage, 90, 0.7);
}

std::vector<std::shared_ptr<platform::appkit::View>> TNQXMainPopoverController::sourceLists() const
{
    std::vector<std::shared_ptr<platform::appkit::View>> lists;
    const auto& content = m_popover->contentView();
    if (!content)
        return lists;
    for (const char* name : {kSystemSourceListName, kApplicationsSourceListName, kExcludedSourceListName}) {
        std::shared_ptr<platform::appkit::View> list = TNQXSubviewWithName(*content, name);
        // Stops at the first list missing, so a position in the result matches the section: 0
        // system, 1 applications, 2 excluded.
        if (!list)
            break;
        lists.push_back(list);
    }
    return lists;
}

namespace {

// The part of `view` one can see, in screen coordinates; none when it is hidden, out of a window or clipped away.
std::optional<CGRect> visibleScreenRectOfPopoverView(const platform::appkit::View& view)
{
    const std::shared_ptr<platform::appkit::Window> window = view.window();
    if (!window || view.isHiddenOrHasHiddenAncestor())
        return std::nullopt;
    const CGRect visible = CGRectIntersection(view.visibleRect(), view.bounds());
    if (CGRectIsEmpty(visible))
        return std::nullopt;
    // Converting to a null view gives window coordinates, which the window then turns into screen
    // ones.
    return window->convertRectToScreen(view.convertRectToView(visible, nullptr));
}

} // namespace

std::optional<TNGenieTarget> TNQXMainPopoverController::genieTarget(const QXModelBase* source) const
{
    const auto& content = m_popover->contentView();
    if (!source || !m_popover->isVisible() || !content)
        return std::nullopt;
    // The model knows the section even of a row its list has not made; without it, the list that shows the row.
    TNQXPopoverSections* model = sections();
    const std::optional<int> known = model ? model->popoverSectionOfSource(*source) : std::nullopt;
    // A model that does not know the source settles it: the lists are not searched.
    if (model && !known)
        return std::nullopt;
    const char* const lists[] = {kSystemSourceListName, kApplicationsSourceListName, kExcludedSourceListName};
    const char* const headers[] = {kSystemSourceHeaderName, kApplicationsSourceHeaderName, kExcludedSourceHeaderName};
    // The section number indexes both arrays, so their order must match the numbers the model
    // gives. With section 1 known, 0 and 2 are skipped and just the applications list is searched.
    for (int section = 0; section < 3; ++section) {
        if (known && *known != section)
            continue;
        std::shared_ptr<platform::appkit::View> row;
        if (std::shared_ptr<platform::appkit::View> list = TNQXSubviewWithName(*content, lists[section])) {
            vlForViewAndSubviews(*list, [&](platform::appkit::View& view) {
                // The walk cannot be stopped from inside, so once a row is found the remaining
                // views are passed over and the first match stands.
                QXElement* element = row ? nullptr : vlHelperMaybe(view);
                if (element && element->baseModel().get() == source)
                    row = view.shared_from_this();
            });
        }
        // With no model to name the section, a list without the row proves nothing and the next is
        // tried. A known section goes on without a row, to its header.
        if (!known && !row)
            continue;
        if (row) {
            if (const std::optional<CGRect> frame = visibleScreenRectOfPopoverView(*row))
                return TNGenieTarget {*frame, row};
        }
        // A row scrolled out of sight: the warp goes to its section's header.
        if (std::shared_ptr<platform::appkit::View> header = TNQXSubviewWithName(*content, headers[section])) {
            if (const std::optional<CGRect> frame = visibleScreenRectOfPopoverView(*header))
                return TNGenieTarget {*frame, header};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

void TNQXMainPopoverController::mainModelSetPinned(TNQXMainModel&, bool pinned)
{
    // Compared with the window's own state, so asking for the state it already has does nothing
    // and announces nothing.
    const bool windowPinned = m_popover->state() == QXPopover::kStatePinned;
    if (pinned && !windowPinned) {
        m_popover->setState(QXPopover::kStatePinned);
        TNQXMainPopoverState::shared().setPinned(true);
    } else if (!pinned && windowPinned) {
        // Said before the window goes, while VoiceOver still has it to speak from.
        if (m_popover->isShown() && MWIsVoiceOverActive()) {
            platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::application(),
                platform::appkit::kAccessibilityAnnouncementRequestedNotification,
                {{platform::appkit::kAccessibilityAnnouncementKey, kUnpinAnnouncement}, {platform::appkit::kAccessibilityPriorityKey, int64_t(90)}});
        }
        m_popover->setState(QXPopover::kStateTornOff);
        m_popover->hideIfAllowed(true);
    }
}

void TNQXMainPopoverController::mainModelWillRefreshRowsForWindowWidth(TNQXMainModel&)
{
    // Kept until the matching call after the refresh, which moves it out; the two calls must
    // therefore come in this order, as a pair.
    m_pendingWidthTransition = mainPopoverWidthWillChange(m_popover);
}

void TNQXMainPopoverController::mainModelDidRefreshRowsForWindowWidth(TNQXMainModel&)
{
    mainPopoverWidthDidChange(*m_popover, std::move(m_pendingWidthTransition));
}

void TNQXMainPopoverController::placeSectionRowsNow()
{
    // Without a sections model there is nobody to place the rows, and the lists are not even
    // looked up.
    if (TNQXPopoverSections* model = sections()) {
        for (const auto& list : sourceLists())
            model->placeSectionListRowsNow(*list);
    }
}
