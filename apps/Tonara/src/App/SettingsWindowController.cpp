// SettingsWindowController: the settings window's markup, set-up, showing, keys, resize time and state reports.
#include "SettingsWindowController.h"

#include "platform/AppKit/AccessibilityNotifications.h"
#include "platform/AppKit/AccessibilityObject.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Foundation/SystemLog.h"

#include "MWVoiceOver.h"
#include "ModifierFlagMonitor.h"
#include "QXElement.h"
#include "QXFlexHostView.h"
#include "QXMotion.h"
#include "QXView.h"
#include "QXWindowMarkup.h"
#include "TNApplicationWindowControllers.h"
#include "TNDevicesWindowController.h"
#include "TNOutputGroupsWindowController.h"
#include "TNQXSwitchView.h"
#include "SettingsWindowMarkup.h"
#include "TNQXSettingsModel.h"
#include "TNAppController.h"
#include "TNMediaKeyBridge.h"
#include "CYPermissionsManager.h"

using platform::appkit::View;

namespace {

// Consentry's kind and status numbers.
constexpr int kAccessibilityPermission = 4;
constexpr int kPermissionGranted = 1;

void pushAnimationsDisabled(QXElement& helper, bool disabled)
{
    // The flag is set before the push, so that what is pushed already takes the new value into
    // account.
    helper.setAnimDisabled(disabled);
    helper.pushEffectiveAnimDisabled();
}

// A missing value, or one that has no boolean reading, counts as false.
bool isTrueNumber(const std::optional<platform::foundation::Value>& value)
{
    return value && value->boolValue().value_or(false);
}

std::shared_ptr<View> findSelectedTab(View& view)
{
    for (const auto& subview : view.subviews()) {
        if (!subview || subview->isHidden())
            continue;
        // A view is tested before its own subviews, so an outer match wins over one nested in it.
        // All three conditions must hold: a radio button that is not selected, or that cannot take
        // the focus, is searched through like any other view.
        if (subview->accessibilityRole() == platform::appkit::kAccessibilityRadioButtonRole
            && isTrueNumber(subview->accessibilityValue())
            && platform::appkit::Responder::acceptsFirstResponderHook()(*subview))
            return subview;
        if (auto found = findSelectedTab(*subview))
            return found;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<SettingsWindowController> SettingsWindowController::shared()
{
    // Lives for the process: its window is hidden when closed, never destroyed.
    static auto* controller = new std::shared_ptr<SettingsWindowController>;
    // Its window is built from the markup the launch registers.
    if (!*controller && TNQXWindowController::isMarkupKeyRegistered(*markupClass().windowMarkupKey)) {
        // The new controller goes into the static slot only once its window has loaded. A failed
        // load leaves the slot empty, so the next call tries again, and callers must be ready for
        // null.
        auto made = std::make_shared<SettingsWindowController>();
        if (auto loaded = made->loadWindowFromInfo(std::shared_ptr<QXInfo>()); !loaded) {
            platform::foundation::systemLog("The settings window could not be loaded: " + loaded.error().message);
            return nullptr;
        }
        *controller = std::move(made);
    }
    return *controller;
}

TNQXWindowController::MarkupClass SettingsWindowController::markupClass()
{
    // Each call makes a fresh value, which is cheap because the content sits behind a closure.
    // When the closure runs, it registers the control views and installs the model's owners before
    // it asks for the markup that needs them.
    return {"SettingsWindowController", std::string("TNSettingsWindow"),
        QXWindowMarkup {"Settings", false, true, [] {
                            // The tab buttons' class.
                            TNQXRegisterControlViews();
                            TNInstallSettingsModelOwners();
                            return minHeight(settingsWindowMarkup().minWidth(kMinimumWidth), kMinimumHeight);
                        }}};
}

std::shared_ptr<QXModelBase> SettingsWindowController::rootModel() const
{
    return TNQXSettingsModel::shared();
}

void SettingsWindowController::setupNewWindow()
{
    // The base goes first because the host and its helper are looked up after it. Without either
    // of them the rest is skipped.
    TNQXWindowController::setupNewWindow();
    const auto& host = contentHost();
    QXElement* helper = host ? vlHelperMaybe(*host) : nullptr;
    if (!helper)
        return;
    // Every view of the content reads the settings model, not only the host the base gives it to.
    if (auto* markup = dynamic_cast<QXView*>(host.get()))
        vlAttachViewsToModel(*markup, rootModel());
    // The order matters here: animations are turned off, a running motion is cancelled, and only
    // then is the content laid out and the window fitted to it. Turned off later, the first layout
    // could be seen moving into place.
    pushAnimationsDisabled(*helper, true);
    if (QXMotion* motion = helper->motionIfExists())
        motion->cancel();
    host->layoutSubtreeIfNeeded();
    fitWindowToContent(false);
    // When animations are off for the process as a whole, the helper simply stays disabled.
    if (!animationsOff())
        pushAnimationsDisabled(*helper, false);
}

void SettingsWindowController::showWindow(const void* sender)
{
    // The model is told first, so that the window comes up with current values.
    TNQXSettingsModel::shared()->modelChanged();
    auto window = this->window();
    // Read before the base shows the window, since afterwards a new showing could not be told from
    // a repeated one. A window already in view keeps its focus where it is.
    const bool wasVisible = window && window->isVisible();
    TNQXWindowController::showWindow(sender);
    if (wasVisible || !MWIsVoiceOverActive())
        return;
    std::weak_ptr<TNQXWindowController> weak = weak_from_this();
    // The window and its content are looked up again on the later turn instead of being captured.
    // If the controller, the window or the content is gone by then, the focus is left alone.
    platform::dispatch::Queue::main()->async([weak] {
        auto self = weak.lock();
        auto window = self ? self->window() : nullptr;
        auto content = window ? window->contentView() : nullptr;
        if (!content)
            return;
        if (auto tab = selectedTabButton(*content)) {
            window->makeFirstResponder(tab);
            platform::appkit::postAccessibilityNotification(platform::appkit::AccessibilityElement::view(tab),
                platform::appkit::kAccessibilityFocusedUIElementChangedNotification);
        }
    });
}

std::shared_ptr<View> SettingsWindowController::selectedTabButton(View& root)
{
    return findSelectedTab(root);
}

bool SettingsWindowController::handleKeyEquivalent(const Event& event, Window&)
{
    return TNQXSettingsModel::shared()->handleWindowKeyEquivalent(event.keyCode, event.modifierFlags);
}

void SettingsWindowController::windowStateDidChange(
    Window& window, bool isVisible, bool, const std::optional<std::string>& frontmostBundleID)
{
    // The queued block must not keep the window alive. If it was reported visible but is destroyed
    // before the block runs, the model gets a null window and false, not a stale true.
    std::weak_ptr<Window> weakWindow = window.shared_from_this();
    platform::dispatch::Queue::main()->async([weakWindow, isVisible, frontmostBundleID] {
        // A window gone meanwhile is no longer beside anything.
        const auto held = weakWindow.lock();
        TNQXSettingsModel::shared()->windowStateDidChange(held, isVisible && held, frontmostBundleID);
    });
}

std::optional<double> SettingsWindowController::animationResizeTime(CGRect)
{
    return TNQXSettingsModel::windowAnimationResizeTime(animationsOff(), ModifierFlagMonitor::shared().modifiersPressed.get());
}

void TNInstallSettingsModelOwners()
{
    // The model is handed functions, and each one looks the controller up when it is called. The
    // owners can therefore be installed before a controller exists: the permission then reads as
    // not granted and the commands do nothing.
    TNQXSettingsModel::setOwners({
        .accessibilityPermissionGranted = [] {
            TNAppController* controller = TNAppController::shared();
            const auto& manager = controller ? controller->permissionsManager() : nullptr;
            return manager && manager->status(kAccessibilityPermission) == kPermissionGranted;
        },
        .showAccessibilityPermissions = [] {
            if (TNAppController* controller = TNAppController::shared())
                controller->showPermissionsWindowForAccessibilityPermission();
        },
        .mediaKeyController = [] { return TNMediaKeyBridge::sharedController(); },
        .besideSystemSettings = [](bool beside) {
            TNAppController* controller = TNAppController::shared();
            if (!controller)
                return;
            if (beside)
                controller->beginSettingsMode();
            else
                controller->endSettingsMode();
        },
        .checkForUpdate = [] {
            if (TNAppController* controller = TNAppController::shared())
                controller->checkForUpdate();
        },
        .checkForDeveloperNews = [] {
            if (TNAppController* controller = TNAppController::shared())
                controller->checkForDeveloperNews();
        },
        .checkForUpdateWithoutUI = [] {
            if (TNAppController* controller = TNAppController::shared())
                controller->checkForUpdateWithoutUI();
        },
    });
}

void TNRegisterApplicationWindowMarkups()
{
    TNQXWindowController::registerWindowMarkups({TNDevicesWindowController::markupClass(),
        TNOutputGroupsWindowController::markupClass(), SettingsWindowController::markupClass()});
}
