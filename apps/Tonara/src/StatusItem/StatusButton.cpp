/*
 * Puts markup content into a menu-bar status item and keeps the item's stored place and its
 * replicas up to date. Construction has two steps: the constructor takes the item from the status
 * bar, then build settles the stored place, hooks up observers, renders the markup and installs
 * the view. From then on two debounced paths feed the same replicant updater: model changes mark
 * it as needing an update, while window, frame, screen and visibility changes decide whether
 * replicas are wanted at all. The observer callbacks hold the button weakly, and the destructor
 * drops them before it takes the item apart.
 */
#include "StatusButton.h"

#include <algorithm>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Defaults/StandardDefaults.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Seconds.h"
#include "platform/Dispatch/WorkItem.h"
#include "platform/Foundation/Check.h"
#include "platform/Observation/NotificationCenter.h"
#include "platform/System/OperatingSystemVersion.h"

#include "ModifierFlagMonitor.h"
#include "QXBuilderRenderer.h"
#include "QXElement.h"
#include "QXMarkupView.h"
#include "QXView.h"
#include "StatusItemInteraction.h"
#include "StatusItemReplicantUpdater.h"
#include "TNAnimationStatus.h"
#include "TNQXModelChangeObserver.h"
#include "TNStatusBarButton.h"
#include "TNStatusItemGeometry.h"
#include "WindowMode.h"

using namespace platform::appkit;
using platform::dispatch::durationFromSeconds;
using platform::dispatch::Queue;
using platform::dispatch::WorkItem;
using platform::foundation::Value;

namespace {

std::optional<double> storedPosition(const std::string& key)
{
    auto stored = platform::defaults::standardUserDefaults()->objectForKey(key);
    if (!stored || !stored->isNumber())
        return std::nullopt;
    return stored->doubleValue();
}

void storeDefault(const std::string& key, std::optional<Value> value)
{
    auto defaults = platform::defaults::standardUserDefaults();
    if (!defaults->setObject(key, std::move(value)).ok())
        return;   // The place is a convenience: an unwritable file leaves the platform's own.
    (void)defaults->synchronize();
}

CGFloat contentPadding()
{
    return StatusBar::systemStatusBar().contentPadding().value_or(0);
}

} // namespace

std::shared_ptr<StatusButton> StatusButton::create(bool reclaimsActivationOnPress, bool allowsRemoval,
    std::function<void(bool)> onVisibilityChange, std::string autosaveName, std::vector<std::shared_ptr<QXModelBase>> models,
    Content content)
{
    // The work is split in two because weak_from_this, which build hands to its callbacks, is
    // still empty while the constructor runs.
    auto button = std::make_shared<StatusButton>(PassKey(), reclaimsActivationOnPress);
    button->build(allowsRemoval, std::move(onVisibilityChange), autosaveName, models, content);
    return button;
}

StatusButton::StatusButton(PassKey, bool reclaimsActivationOnPress)
    : m_statusItem(StatusBar::systemStatusBar().statusItemWithLength(kVariableStatusItemLength)),
      m_interaction(StatusItemInteraction::create(m_statusItem)),
      m_replicantUpdater(std::make_shared<StatusItemReplicantUpdater>())
{
    if (m_statusItem->button())
        TNStatusBarButton::adopt(*m_statusItem->button());
    m_interaction->setReclaimsActivationOnPress(reclaimsActivationOnPress);
}

void StatusButton::build(bool allowsRemoval, std::function<void(bool)> onVisibilityChange, const std::string& autosaveName,
    const std::vector<std::shared_ptr<QXModelBase>>& models, const Content& content)
{
    m_onVisibilityChange = std::move(onVisibilityChange);
    // Before the name reaches the item: the platform places it by the stored value then.
    initializePositionWithAutoSaveName(autosaveName);
    auto button = m_statusItem->button();
    if (button)
        button->setWantsLayer(true);
    m_statusItem->setAutosaveName(autosaveName);
    m_statusItem->setBehavior(allowsRemoval ? kStatusItemBehaviorRemovalAllowed : 0);
    m_statusItem->setVisible(true);
    std::weak_ptr<StatusButton> weak = weak_from_this();
    // Registered only after the item has been made visible above, and with a weak reference, so
    // the observer does not keep the button alive.
    m_cancellable.push_back(m_statusItem->observeVisible([weak](bool visible) {
        if (auto self = weak.lock())
            self->visibilityChanged(visible);
    }));
    m_replicantUpdater->attach(m_statusItem);
    if (button)
        TNStatusBarButton::setReplicantUpdater(*button, m_replicantUpdater);
    observeModels(models);

    const CGFloat width = WindowMode::shared().currentWidth();
    QXMarkupView markup(models, kContentWidth, kContentHeight, [&content, width] { return content(width); });
    auto made = QXBuilderRenderer::viewFromMarkup(Value(markup.root.compileInfo()));
    platform::check(made.ok() && *made, "Tonara could not instantiate the QX status item (StatusButton)");
    m_contentView = *made;
    QXMarkupView::attachModel(markup.environmentValues, *m_contentView);
    // The gate is looked at only now, at build time: when it is closed, animation is disabled on
    // the root element and the effective state pushed from there.
    if (!TNAnimationStatus::gateIsOpen()) {
        if (QXElement* element = vlElement(*m_contentView)) {
            element->setAnimDisabled(true);
            element->pushEffectiveAnimDisabled();
        }
    }
    // Installing comes first because it resizes the button, which the frame observer added by the
    // next call would otherwise report.
    installContent();
    observeReplicantTriggers();
}

StatusButton::~StatusButton()
{
    m_cancellable.clear();
    m_modelObservers.clear();
    if (m_triggerDebounce)
        m_triggerDebounce->cancel();
    if (m_modelDebounce)
        m_modelDebounce->cancel();
    if (auto button = m_statusItem->button()) {
        // Walks a copy, because removing a subview changes the button's own list.
        for (const auto& subview : std::vector(button->subviews()))
            subview->removeFromSuperview();
    }
    const std::string name = m_statusItem->autosaveName();
    StatusBar::systemStatusBar().removeStatusItem(m_statusItem);
    m_statusItem->setAutosaveName("");
    // Only an item the user took out forgets its place; one still shown comes back there.
    if (!m_statusItem->isVisible() && !name.empty())
        storeDefault(preferredPositionKey(name), std::nullopt);
}

std::string StatusButton::preferredPositionKey(const std::string& autosaveName)
{
    return kStatusItemPreferredPositionKeyPrefix + autosaveName;
}

void StatusButton::initializePositionWithAutoSaveName(const std::string& autosaveName)
{
    const std::string key = preferredPositionKey(autosaveName);
    // Any stored object counts as a place, even one that is not a number, so an existing entry is
    // not overwritten here.
    if (platform::defaults::standardUserDefaults()->objectForKey(key))
        return;
    // A new item starts relative to the main one: with the main item stored at 300 it gets 300
    // plus kNewItemOffset, and with none stored the offset alone.
    const std::optional<double> main = storedPosition(preferredPositionKey(TNMainStatusItemAutosaveName));
    storeDefault(key, Value(main ? *main + kNewItemOffset : kNewItemOffset));
}

CGFloat StatusButton::statusItemContentWidthForReport()
{
    // Half the platform's padding and never negative, the same amount installContent adds to the
    // width: 10 gives 5, and a platform that reports none gives 0.
    return std::max(contentPadding() * 0.5, 0.0);
}

void StatusButton::storePreferredPosition(CGFloat x)
{
    const std::string name = m_statusItem->autosaveName();
    if (name.empty())
        return;
    // The item goes unnamed while the key is written and takes its name back afterwards, because
    // the platform places an item by the stored value when the name is set. Negative positions are
    // stored as 0.
    m_statusItem->setAutosaveName("");
    storeDefault(preferredPositionKey(name), Value(double(std::max<CGFloat>(x, 0))));
    m_statusItem->setAutosaveName(name);
}

void StatusButton::visibilityChanged(bool visible)
{
    if (m_onVisibilityChange)
        m_onVisibilityChange(visible);
    if (visible)
        return;
    // The user dragged it out: remember how far from the right edge it was.
    CGFloat offset = 0;
    auto button = m_statusItem->button();
    auto window = button ? button->window() : nullptr;
    auto screen = window ? window->screen() : nullptr;
    // Measured before the item is removed, while it can still have a frame and a screen. A right
    // edge at 1920 and a button centred on 1500 give 420; without a frame or screen the offset
    // stays 0.
    if (auto frame = buttonFrameOnScreen(*m_statusItem); frame && screen)
        offset = std::max<CGFloat>(CGRectGetMaxX(screen->frame()) - CGRectGetMidX(*frame), 0);
    StatusBar::systemStatusBar().removeStatusItem(m_statusItem);
    storePreferredPosition(offset);
}

void StatusButton::observeModels(const std::vector<std::shared_ptr<QXModelBase>>& models)
{
    const uint64_t held = ModifierFlagMonitor::shared().modifiersPressed.get()
        & (ModifierFlagMonitor::kShiftKeyMask | ModifierFlagMonitor::kControlKeyMask | ModifierFlagMonitor::kOptionKeyMask
            | ModifierFlagMonitor::kCommandKeyMask);
    // Chosen once, at build time, and only for shift alone: shift held with option gets the
    // ordinary debounce.
    const double debounce = held == ModifierFlagMonitor::kShiftKeyMask ? kShiftModelChangeDebounce : kModelChangeDebounce;
    std::weak_ptr<StatusButton> weak = weak_from_this();
    for (const auto& model : models) {
        auto observer = TNQXModelChangeObserver::create(model, [weak, debounce] {
            auto self = weak.lock();
            if (!self)
                return;
            // The updater is marked at once, and again when the debounce time has passed without a
            // further change. All models share one work item, so a change in any of them restarts
            // the wait.
            self->m_replicantUpdater->setNeedsUpdate();
            if (self->m_modelDebounce)
                self->m_modelDebounce->cancel();
            self->m_modelDebounce = WorkItem::create([weak] {
                if (auto self = weak.lock())
                    self->m_replicantUpdater->setNeedsUpdate();
            });
            Queue::main()->after(durationFromSeconds(debounce), self->m_modelDebounce);
        });
        if (observer)
            m_modelObservers.push_back(std::move(observer));
    }
}

void StatusButton::installContent()
{
    auto button = m_statusItem->button();
    if (!button || !m_contentView)
        return;
    m_contentView->setContentHuggingPriority(1000, false);
    m_contentView->setContentHuggingPriority(1, true);
    const CGFloat contentWidth = m_contentView->frame().size.width > 0 ? m_contentView->frame().size.width : kContentWidth;
    const CGFloat padding = std::max(contentPadding() * 0.5, 0.0);
    const CGFloat height = button->frame().size.height;
    button->addSubview(m_contentView);
    // With a content width of 40 and a platform padding of 10 the button becomes 45 wide and the
    // content starts at 2.5.
    button->setFrameSize(CGSizeMake(contentWidth + padding, height));
    // Centred across the button, top to bottom.
    m_contentView->setFrame(CGRectMake(padding / 2, 0, contentWidth, height));
    // From version 27 on, the place read now is written again in a later turn of the main queue,
    // which takes the name off the item and puts it back. An unnamed item is left alone there, as
    // it has no key.
    if (platform::system::OperatingSystemVersion::isAtLeast(27)) {
        const std::string name = m_statusItem->autosaveName();
        const double position = name.empty() ? 0 : storedPosition(preferredPositionKey(name)).value_or(0);
        Queue::main()->async([weak = weak_from_this(), position] {
            if (auto self = weak.lock())
                self->storePreferredPosition(position);
        });
    }
}

void StatusButton::observeReplicantTriggers()
{
    auto button = m_statusItem->button();
    auto window = button ? button->window() : nullptr;
    if (!window)
        return;
    button->setPostsFrameChangedNotifications(true);
    std::weak_ptr<StatusButton> weak = weak_from_this();
    auto trigger = [weak](const auto&) {
        if (auto self = weak.lock())
            self->replicantTrigger();
    };
    auto& center = platform::observation::NotificationCenter::defaultCenter();
    for (const char* name : {kWindowDidMoveNotification, kWindowDidResizeNotification, kWindowDidChangeOcclusionStateNotification})
        m_cancellable.push_back(center.addObserver(name, window.get(), Queue::main(), trigger));
    m_cancellable.push_back(center.addObserver(kViewFrameDidChangeNotification, button.get(), Queue::main(), trigger));
    m_cancellable.push_back(center.addObserver(ApplicationDidChangeScreenParametersNotification, nullptr, Queue::main(), trigger));
    // A second observer beside the one in build: that one handles the item's removal, this one
    // only the replicas.
    m_cancellable.push_back(m_statusItem->observeVisible([weak](bool) {
        if (auto self = weak.lock())
            self->replicantTrigger();
    }));
    // No trigger has led to a check yet, so the first state is worked out directly.
    updateReplicantVisibility();
}

void StatusButton::replicantTrigger()
{
    // Each trigger replaces the pending check, so a burst, such as a window being moved, ends in
    // one check after the last event.
    if (m_triggerDebounce)
        m_triggerDebounce->cancel();
    m_triggerDebounce = WorkItem::create([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->updateReplicantVisibility();
    });
    Queue::main()->after(durationFromSeconds(kReplicantTriggerDebounce), m_triggerDebounce);
}

void StatusButton::updateReplicantVisibility()
{
    auto button = m_statusItem->button();
    auto window = button ? button->window() : nullptr;
    if (!window) {
        m_replicantsVisible = false;
        m_replicantUpdater->setVisible(false);
        return;
    }
    const auto frame = buttonFrameOnScreen(*m_statusItem);
    const bool parked = !frame || TNStatusItemFrameIsParkedOffscreen(*frame);
    bool wanted = false;
    // With more than one screen the replicas are wanted even while this window is occluded; with a
    // single screen occlusion turns them off.
    if (m_statusItem->isVisible() && !parked)
        wanted = (window->occlusionState() & kWindowOcclusionStateVisible) || Screen::screens().size() > 1;
    // Repeated triggers with the same answer stop here, so the immediate update below runs only on
    // the change from hidden to shown.
    if (wanted == m_replicantsVisible)
        return;
    m_replicantsVisible = wanted;
    m_replicantUpdater->setVisible(wanted);
    if (wanted)
        m_replicantUpdater->updateNow();
}
