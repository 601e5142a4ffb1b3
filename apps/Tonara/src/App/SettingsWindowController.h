// SettingsWindowController: the settings window: its markup (the settings model's content), its first layout without
// animation, the VoiceOver focus on the shown tab, Command-Delete removing the selected exclusion, its resize time,
// and settings mode while it is shown beside System Settings.
#pragma once

// Main thread. One controller for the process (shared()), made when the
// settings are first asked for; its window is hidden, not destroyed, when
// closed. Its content is TNQXSettingsModel's, rebuilt from current values at
// each showing.
//
//     SettingsWindowController::shared()->showWindow(nullptr);

#include <memory>
#include <optional>
#include <string>

#include "platform/AppKit/Event.h"

#include "TNQXWindowController.h"

class SettingsWindowController : public TNQXWindowController {
public:
    static constexpr double kMinimumWidth = 440;
    static constexpr double kMinimumHeight = 372;
    // Key codes of Delete and Forward Delete.
    static constexpr uint16_t kDeleteKeyCode = platform::appkit::kVK_Delete;
    static constexpr uint16_t kForwardDeleteKeyCode = platform::appkit::kVK_ForwardDelete;
    static constexpr const char* kSystemSettingsBundleIdentifier = "com.apple.systempreferences";

    // Made and loaded on first use, once the launch registered the window markups; none before, or when its window
    // cannot be loaded (said in the log).
    static std::shared_ptr<SettingsWindowController> shared();

    static MarkupClass markupClass();
    bool usesWindowMarkup() const override { return true; }
    std::optional<std::string> windowMarkupKey() const override { return markupClass().windowMarkupKey; }
    std::optional<QXWindowMarkup> windowMarkup() const override { return markupClass().windowMarkup; }
    std::shared_ptr<QXModelBase> rootModel() const override;

    // The base's set-up, then the content laid out without animation and the window sized to it; animations come
    // back unless the process, Reduce Motion or VoiceOver keeps them off.
    void setupNewWindow() override;
    // The content re-read, then shown; a window shown anew under VoiceOver gets its focus on the selected tab at
    // the main queue's next turn.
    void showWindow(const void* sender) override;
    // Command with Delete or Forward Delete, and no other of Shift, Control and Option: the selected exclusion goes.
    bool handleKeyEquivalent(const Event& event, Window& window) override;
    void windowStateDidChange(Window& window, bool isVisible, bool isAppActive,
        const std::optional<std::string>& frontmostBundleID) override;
    // 0 while animations are off; 0.6 s with Shift alone held, else 0.15 s.
    std::optional<double> animationResizeTime(CGRect frame) override;

    // The selected tab's button in `root`: depth first in subview order, hidden views and all below them passed over;
    // the first radio button whose value is a true number and that takes first responder.
    static std::shared_ptr<platform::appkit::View> selectedTabButton(platform::appkit::View& root);
};

// What the settings model reaches of the application controller: the Accessibility permission, the media keys and
// settings mode.
void TNInstallSettingsModelOwners();

// The launch's registration of the application's markup windows, in order: Audio Devices, Output Groups, Settings.
void TNRegisterApplicationWindowMarkups();
