// QXMarkupPopoverHostView and QXMarkupTouchExpansionHostView: building, attaching and showing the popover, its
// self-hide and tear-down, the pinned state both ways, the look at a pinned popover, scrolling, and the touch tap.
#include "QXMarkupPopoverHostView.h"

#include "platform/AppKit/Application.h"
#include "platform/AppKit/ClipView.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Screen.h"
#include "platform/AppKit/StatusItem.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/RunLoop.h"
#include "platform/Foundation/SystemLog.h"

#include "MWOperatingSystem.h"
#include "QXBuilderRenderer.h"
#include "QXClasses.h"
#include "QXElement.h"
#include "QXKeyValue.h"
#include "QXMarkupPopoverController.h"
#include "QXModelBase.h"
#include "QXPopoverChrome.h"
#include "TNKeyStyledWindow.h"
#include "TNQXMarkupPopoverWindow.h"

using platform::appkit::Application;
using platform::appkit::Event;
using platform::appkit::EventType;
using platform::appkit::View;
using platform::appkit::Window;
using platform::foundation::Value;
using platform::observation::NotificationCenter;

namespace {

std::optional<std::string> stringOf(const QXInfo& info, const char* key)
{
    const Value* value = info.objectForKey(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

bool isPinned(const QXPopover& popover)
{
    return popover.state() == QXPopover::kStatePinned;
}

// The popover's pinned state as the model wants it: pinned, or back on its target.
void setPinned(QXPopover& popover, bool pinned)
{
    popover.setState(pinned ? QXPopover::kStatePinned : QXPopover::kStateAttached);
}

// A scroll moved the target: an attached popover is placed on it again.
void followMovedTarget(QXPopover& popover)
{
    if (!popover.isShown() || popover.isTornOff())
        return;
    popover.applyFrame(popover.frameForContentSize(popover.contentBodySize()), true);
}

// Out of the parent's child windows and the QX window that holds it, and closed.
void takeDown(QXMarkupPopoverWindow& popover, const std::shared_ptr<Window>& hostWindow)
{
    auto parent = popover.parentWindow();
    if (parent)
        parent->removeChildWindow(std::static_pointer_cast<Window>(popover.shared_from_this()));
    auto holder = std::dynamic_pointer_cast<QXWindow>(parent);
    if (!holder)
        holder = std::dynamic_pointer_cast<QXWindow>(hostWindow);
    if (holder)
        holder->removePopover(std::static_pointer_cast<QXPopover>(popover.shared_from_this()));
    popover.close();
}

std::shared_ptr<platform::appkit::StatusBarButton> enclosingStatusBarButton(const View& view)
{
    for (auto at = view.superview(); at; at = at->superview())
        if (auto button = std::dynamic_pointer_cast<platform::appkit::StatusBarButton>(at))
            return button;
    return nullptr;
}

} // namespace

std::shared_ptr<QXMarkupPopoverHostView> QXMarkupPopoverHostView::create(CGRect frame)
{
    return std::make_shared<QXMarkupPopoverHostView>(frame);
}

QXMarkupPopoverHostView::~QXMarkupPopoverHostView()
{
    tearDownPopover(false);
    if (m_mouseUpMonitor)
        Event::removeMonitor(m_mouseUpMonitor);
    if (m_lookAtObserver)
        NotificationCenter::defaultCenter().removeObserver(m_lookAtObserver);
}

std::weak_ptr<QXMarkupPopoverHostView> QXMarkupPopoverHostView::weakSelf()
{
    return std::static_pointer_cast<QXMarkupPopoverHostView>(shared_from_this());
}

platform::Result<void> QXMarkupPopoverHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto taken = QXMarkupPresentationHostView::vlSetInfo(info); !taken)
        return taken;
    m_pinnedKey = info ? stringOf(*info, "qxPinnedKey") : std::nullopt;
    if (m_lookAtObserver)
        NotificationCenter::defaultCenter().removeObserver(m_lookAtObserver);
    m_lookAtObserver = nullptr;
    if (m_pinnedKey) {
        m_lookAtObserver = NotificationCenter::defaultCenter().addObserver(QXMarkupPopoverLookAtPinnedNotification, nullptr,
            nullptr, [weak = weakSelf()](const platform::observation::Notification& notification) {
                auto self = weak.lock();
                auto base = self ? self->hostBaseModel() : nullptr;
                if (base && notification.object.get() == static_cast<const void*>(base.get()))
                    self->scheduleLookAtPinnedPopover();
            });
    }
    const Value* active = info ? info->objectForKey("qxPopoverAppearsActive") : nullptr;
    m_appearsActive = truthOf(active).value_or(false);
    m_detachedKey = info ? stringOf(*info, "qxPopoverDetachedKey") : std::nullopt;
    m_popoverAccessibilityTitle = info ? stringOf(*info, "axPopoverTitle") : std::nullopt;
    m_popoverAccessibilityTitleKey = info ? stringOf(*info, "axPopoverTitleKey") : std::nullopt;
    const Value* edge = info ? info->objectForKey("qxPopoverArrowEdge") : nullptr;
    m_preferredOrientation = edge && edge->isNumber() ? int(edge->integerValue().value_or(1)) : 1;
    return {};
}

bool QXMarkupPopoverHostView::vlSetViewValue(const std::optional<Value>& value)
{
    const bool answer = QXMarkupPresentationHostView::vlSetViewValue(value);
    syncPinnedFromModel();
    return answer;
}

bool QXMarkupPopoverHostView::vlUpdateCustom()
{
    syncPinnedFromModel();
    followModelSelection();
    return QXMarkupPresentationHostView::vlUpdateCustom();
}

void QXMarkupPopoverHostView::viewDidHide()
{
    QXMarkupPresentationHostView::viewDidHide();
    if (!modelPinned())
        tearDownPopover(false);
}

void QXMarkupPopoverHostView::hostDidLeaveWindow()
{
    if (!modelPinned())
        tearDownPopover(true);
}

void QXMarkupPopoverHostView::present()
{
    if (m_suppressPresentFromParentClick || m_suppressPresentUntilMouseUp) {
        reportDismissed();
        return;
    }
    if ((m_popover && m_popover->isShown()) || isHiddenOrHasHiddenAncestor())
        return;
    std::shared_ptr<Window> parent = vlWindow();
    if (!parent)
        parent = window();
    if (!parent) {
        platform::foundation::systemLog("QXMarkupPopoverHostView: needs a parent window to present");
        // Nothing shows, so the model must not say it does.
        reportDismissed();
        return;
    }
    tearDownPopover(false);

    registerHostClasses();
    const MarkupDictionary info = popoverWindowInfo(contentMarkup(), popoverStyle(), QXClass("TNQXMarkupPopoverWindow"),
        "TNQXPopoverPayloadView", false);
    auto made = QXBuilderRenderer::objectFromMarkup(Value(info));
    auto popover = made.ok() ? std::dynamic_pointer_cast<QXMarkupPopoverWindow>(made.value()) : nullptr;
    if (!popover) {
        platform::foundation::systemLog("QXMarkupPopoverHostView: failed to build QXPopover");
        reportDismissed();
        return;
    }
    m_popover = popover;
    // Born without a size, as its info gives none: showing fits it to its content.
    popover->setFrame(CGRectZero, false);

    const bool pinnable = m_pinnedKey.has_value();
    popover->setCanTearOff(pinnable);
    popover->setPinOnTearOff(pinnable);
    popover->setMovableByWindowBackground(pinnable);
    popover->setOrientation(m_preferredOrientation);
    popover->setOnHidden([weak = weakSelf()] {
        if (auto self = weak.lock())
            self->popoverDidHide();
    });
    popover->setOnStateChanged([weak = weakSelf()](int state) {
        if (auto self = weak.lock())
            self->writePinnedToModel(state == QXPopover::kStatePinned);
    });
    if (TNQXMarkupPopoverWindow::animationAllowed())
        popover->setViewAnimationsDisabled(false);

    if (const auto& content = popover->qxContentView())
        attachPresentedContent(*content);
    if (const auto& payload = popover->payloadView())
        attachPresentedContent(*payload);
    if (const auto& content = popover->qxContentView())
        QXPushEffectiveAnimDisabledThroughTree(*content);

    layoutSubtreeIfNeeded();
    if (!isPresentingOnAttach())
        scrollRectToVisible(bounds());
    const CGRect target = bounds().size.width > 0 && bounds().size.height > 0 ? bounds() : CGRectMake(0, 0, 1, 1);

    const bool detached = m_detachedKey && modelTruth(*m_detachedKey).value_or(false);
    auto self = std::static_pointer_cast<View>(shared_from_this());
    if (detached) {
        parent->addChildWindow(popover, platform::appkit::WindowOrderingMode::Above);
        popover->clearTarget();
        if (const auto& content = popover->contentView())
            content->layoutSubtreeIfNeeded();
        placeAtScreenTopRight();
    } else if (auto qxWindow = std::dynamic_pointer_cast<QXWindow>(parent)) {
        qxWindow->addPopover(popover);
        popover->setTargetView(self, target);
        observeEnclosingScrollViews();
    } else {
        CGRect onScreen = parent->convertRectToScreen(convertRectToView(target, nullptr));
        if (auto button = enclosingStatusBarButton(*this)) {
            const CGRect buttonOnScreen = button->window()
                ? button->window()->convertRectToScreen(button->convertRectToView(button->bounds(), nullptr))
                : button->frame();
            onScreen = CGRectMake(CGRectGetMinX(buttonOnScreen), CGRectGetMinY(buttonOnScreen), buttonOnScreen.size.width, 0);
        }
        parent->addChildWindow(popover, platform::appkit::WindowOrderingMode::Above);
        popover->setTargetScreenRect(onScreen);
    }

    auto application = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(popover);
    if (application) {
        application->setStyleParent(parent);
        if (m_popoverAccessibilityTitle) {
            application->setAccessibilityTitleProvider([title = *m_popoverAccessibilityTitle]() -> std::optional<std::string> {
                return title;
            });
        } else if (auto model = hostModel(); model && m_popoverAccessibilityTitleKey) {
            application->setAccessibilityTitleProvider(
                [weak = std::weak_ptr<QXModelBase>(model), key = *m_popoverAccessibilityTitleKey]() -> std::optional<std::string> {
                    auto held = weak.lock();
                    const auto value = held ? QXValueForKeyPath(*held, key) : std::nullopt;
                    const std::string* text = value ? value->string() : nullptr;
                    return text ? *text : std::string("Tonara");
                });
        }
        application->setAlwaysAppearsKey(m_appearsActive);
    }

    popover->setShown(true);
    if (detached)
        placeAtScreenTopRight();

    if (auto styled = std::dynamic_pointer_cast<TNKeyStyledWindow>(parent))
        styled->refreshKeyStyle();
    if (application)
        application->applyStyles(true);
    applyAnimationPolicy();
    if (m_pinnedKey)
        syncPinnedFromModel();
}

void QXMarkupPopoverHostView::applyAnimationPolicy()
{
    if (!m_popover)
        return;
    const bool off = !TNQXMarkupPopoverWindow::animationAllowed();
    m_popover->setViewAnimationsDisabled(off);
    const auto& content = m_popover->qxContentView();
    if (!content)
        return;
    if (off) {
        content->vlHelper().setAnimDisabled(true);
        content->vlHelper().pushEffectiveAnimDisabled();
    }
    QXPushEffectiveAnimDisabledThroughTree(*content);
}

void QXMarkupPopoverHostView::placeAtScreenTopRight()
{
    const auto screens = platform::appkit::Screen::screens();
    if (!m_popover || screens.empty())
        return;
    const CGRect visible = screens.front()->visibleFrame();
    const CGRect frame = m_popover->frame();
    const QXEdgeInsets& margins = m_popover->margins();
    const CGPoint origin = CGPointMake(CGRectGetMaxX(visible) - 12 + margins.right - frame.size.width,
        CGRectGetMaxY(visible) - 12 + margins.top - frame.size.height);
    if (origin.x != frame.origin.x || origin.y != frame.origin.y)
        m_popover->setFrameOrigin(origin);
}

void QXMarkupPopoverHostView::dismiss()
{
    if (!m_popover || !m_popover->isShown())
        return;
    // The window hears the hide and calls popoverDidHide through onHidden.
    auto popover = m_popover;
    popover->setAllowHide(true);
    popover->setShown(false);
    popover->setAllowHide(false);
}

void QXMarkupPopoverHostView::tearDownPopover(bool reporting)
{
    removeScrollObservers();
    if (auto popover = std::move(m_popover)) {
        m_popover = nullptr;
        popover->setOnWillHide(nullptr);
        popover->setOnHidden(nullptr);
        popover->setOnStateChanged(nullptr);
        popover->setAllowHide(true);
        if (popover->isShown())
            popover->setShown(false);
        popover->setAllowHide(false);
        takeDown(*popover, vlWindow());
    }
    if (reporting)
        reportDismissed();
}

void QXMarkupPopoverHostView::popoverDidHide()
{
    m_suppressPresentFromParentClick = true;
    const auto event = Application::shared().currentEvent();
    if (event && event->type == EventType::LeftMouseDown && !m_suppressPresentUntilMouseUp) {
        m_suppressPresentUntilMouseUp = true;
        m_mouseUpMonitor = Event::addLocalMonitorForEventsMatchingMask(
            platform::appkit::kEventMaskLeftMouseDown | platform::appkit::kEventMaskLeftMouseUp,
            [weak = weakSelf()](const Event& seen) -> std::optional<Event> {
                if (seen.type == EventType::LeftMouseDown) {
                    if (auto self = weak.lock())
                        self->endMouseUpSuppression();
                } else {
                    platform::dispatch::Queue::main()->async([weak] {
                        if (auto self = weak.lock())
                            self->endMouseUpSuppression();
                    });
                }
                return seen;
            });
    }
    reportDismissed();
    auto popover = std::move(m_popover);
    m_popover = nullptr;
    if (popover) {
        popover->setOnHidden(nullptr);
        popover->setOnStateChanged(nullptr);
    }
    // The popover is still inside its own hide: it is taken down once the run loop turns.
    auto& runLoop = platform::dispatch::RunLoop::main();
    runLoop.perform(
        [weakPopover = std::weak_ptr<QXMarkupPopoverWindow>(popover), weak = weakSelf()] {
            auto self = weak.lock();
            if (auto popover = weakPopover.lock()) {
                if (popover->isShown())
                    popover->setShown(false);
                takeDown(*popover, self ? self->vlWindow() : nullptr);
            }
            if (self)
                self->m_suppressPresentFromParentClick = false;
        },
        platform::dispatch::RunLoop::kDefaultMode);
    runLoop.wakeUp();
}

void QXMarkupPopoverHostView::endMouseUpSuppression()
{
    m_suppressPresentUntilMouseUp = false;
    if (auto monitor = std::move(m_mouseUpMonitor)) {
        m_mouseUpMonitor = nullptr;
        Event::removeMonitor(monitor);
    }
}

bool QXMarkupPopoverHostView::modelPinned()
{
    return m_pinnedKey && modelTruth(*m_pinnedKey).value_or(false);
}

void QXMarkupPopoverHostView::syncPinnedFromModel()
{
    if (!m_popover || !m_pinnedKey || m_syncingPinnedFlag)
        return;
    const bool pinned = modelPinned();
    if (!pinned) {
        auto application = std::dynamic_pointer_cast<TNQXMarkupPopoverWindow>(m_popover);
        if (application && application->closeToTarget())
            return;
    }
    // The close may have hidden the popover and let it go meanwhile.
    if (m_popover && pinned != isPinned(*m_popover))
        setPinned(*m_popover, pinned);
}

void QXMarkupPopoverHostView::writePinnedToModel(bool pinned)
{
    auto model = hostModel();
    if (!m_pinnedKey || m_syncingPinnedFlag || !model)
        return;
    const auto current = QXValueForKeyPath(*model, *m_pinnedKey);
    const auto truth = truthOf(current ? &*current : nullptr);
    // An absent value already reads as unpinned: only pinning writes it.
    if (truth ? *truth == pinned : !pinned)
        return;
    m_syncingPinnedFlag = true;
    writeModelBool(*m_pinnedKey, pinned);
    m_syncingPinnedFlag = false;
}

void QXMarkupPopoverHostView::followModelSelection()
{
    auto model = hostModel();
    const bool selected = model && model->isSelected();
    if (!selected) {
        m_modelWasSelected = false;
        return;
    }
    const bool fresh = m_modelWasSelected.has_value() && !*m_modelWasSelected;
    if (fresh && QXMarkupPopoverController::selectionLooksAtPinnedPopover())
        scheduleLookAtPinnedPopover();
    m_modelWasSelected = true;
}

void QXMarkupPopoverHostView::scheduleLookAtPinnedPopover()
{
    if (!m_popover || !m_popover->isShown() || !isPinned(*m_popover) || m_lookAtPending)
        return;
    m_lookAtPending = true;
    platform::dispatch::Queue::main()->async([weak = weakSelf()] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_lookAtPending = false;
        if (self->m_popover && self->m_popover->isShown() && isPinned(*self->m_popover))
            self->m_popover->vlLookAtMe();
    });
}

void QXMarkupPopoverHostView::observeEnclosingScrollViews()
{
    removeScrollObservers();
    for (auto at = superview(); at; at = at->superview()) {
        auto clip = std::dynamic_pointer_cast<platform::appkit::ClipView>(at);
        if (!clip)
            continue;
        clip->setPostsBoundsChangedNotifications(true);
        m_scrollObservers.push_back(NotificationCenter::defaultCenter().addObserver(platform::appkit::kViewBoundsDidChangeNotification,
            clip.get(), platform::dispatch::Queue::main(),
            [weakPopover = std::weak_ptr<QXMarkupPopoverWindow>(m_popover), weakClip = std::weak_ptr<View>(clip)](
                const platform::observation::Notification&) {
                auto popover = weakPopover.lock();
                if (popover && weakClip.lock())
                    followMovedTarget(*popover);
            }));
    }
}

void QXMarkupPopoverHostView::removeScrollObservers()
{
    for (const auto& observer : m_scrollObservers)
        NotificationCenter::defaultCenter().removeObserver(observer);
    m_scrollObservers.clear();
}

// The touch variant.

std::shared_ptr<QXMarkupTouchExpansionHostView> QXMarkupTouchExpansionHostView::create(CGRect frame)
{
    return std::make_shared<QXMarkupTouchExpansionHostView>(frame);
}

platform::Result<void> QXMarkupTouchExpansionHostView::vlSetInfo(const std::shared_ptr<QXInfo>& info)
{
    if (auto taken = QXMarkupPopoverHostView::vlSetInfo(info); !taken)
        return taken;
    if (!MWOperatingSystemSupports2700() || m_tapRecognizer)
        return {};
    auto weak = std::weak_ptr<QXMarkupTouchExpansionHostView>(
        std::static_pointer_cast<QXMarkupTouchExpansionHostView>(shared_from_this()));
    m_tapRecognizer = std::make_shared<platform::appkit::ClickGestureRecognizer>([weak](platform::appkit::GestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->tapRecognized(recognizer);
    });
    m_tapRecognizer->setName(kTapRecognizerName);
    m_tapRecognizer->setButtonMask(0);
    m_tapRecognizer->setAllowedTouchTypes(platform::appkit::kTouchTypeMaskDirect);
    m_tapRecognizer->setDelegate(this);
    addGestureRecognizer(m_tapRecognizer);
    return {};
}

void QXMarkupTouchExpansionHostView::tapRecognized(platform::appkit::GestureRecognizer& recognizer)
{
    if (recognizer.state() != platform::appkit::GestureRecognizerState::Ended)
        return;
    if (popover() && popover()->isShown()) {
        dismiss();
        return;
    }
    if (auto qxWindow = std::dynamic_pointer_cast<QXWindow>(vlWindow()))
        qxWindow->hideAttachedPopovers();
    present();
}

bool QXMarkupTouchExpansionHostView::gestureRecognizerShouldReceiveTouch(platform::appkit::GestureRecognizer&, const platform::appkit::Touch&)
{
    if (subviews().empty())
        return false;
    auto* content = dynamic_cast<QXView*>(subviews().front().get());
    QXElement* helper = content ? vlHelperMaybe(*content) : nullptr;
    return helper && content->vlIsEnabled() && !helper->locked();
}

bool QXMarkupTouchExpansionHostView::gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
    platform::appkit::GestureRecognizer&, platform::appkit::GestureRecognizer& other)
{
    auto view = other.view();
    return view && view.get() != this && view->isDescendantOf(*this);
}

void QXMarkupTouchExpansionHostView::viewFrameDidChange(CGRect oldFrame)
{
    QXMarkupPopoverHostView::viewFrameDidChange(oldFrame);
    layout();
}

void QXMarkupTouchExpansionHostView::layout()
{
    QXLayoutHostedContent(*this);
}

void QXLayoutHostedContent(View& host)
{
    if (host.subviews().empty())
        return;
    auto* content = dynamic_cast<QXView*>(host.subviews().front().get());
    const CGRect bounds = host.bounds();
    if (!content || !(bounds.size.width > 0 && bounds.size.height > 0))
        return;
    if (const auto& layout = content->vlFlexLayout())
        layout->layoutInBounds(CGRectMake(0, 0, bounds.size.width, bounds.size.height));
}
