// MWConditionalAlertPanel: an alert with a "do not show again" box, remembered under its identifier.
#pragma once

// Made by MWCreateConditionalAlertPanel; the caller may still adjust the
// alert (button styles) before it begins. The suppressions are those of
// MWConditionalAlert.h. Main thread.
//
//     auto panel = MWCreateConditionalAlertPanel("deletePresetAlert", message, "", "Delete", "Cancel");
//     panel->beginSheetModalForWindow(window, [](int response, bool suppressed) { ... });

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/AppKit/Application.h"

class MWConditionalAlertPanel : public std::enable_shared_from_this<MWConditionalAlertPanel> {
public:
    using Completion = std::function<void(int response, bool suppressionBoxOn)>;

    const std::string& identifier() const { return m_identifier; }
    platform::appkit::Alert& alert() { return m_alert; }

    // Begins the alert as a sheet on `window` (null: the key window); `completion`
    // runs later on the main queue with the answer and whether the box was on.
    // An identifier the user suppressed answers the first button with the box
    // on, unshown. The box is kept only when the first button ends the alert: a
    // suppression stands for that answer from then on, so a ticked box with the
    // other button must not turn later alerts into the first.
    void beginSheetModalForWindow(const std::shared_ptr<platform::appkit::Window>& window, Completion completion);

    struct PassKey { };
    MWConditionalAlertPanel(PassKey, std::string identifier) : m_identifier(std::move(identifier)) { }

private:
    std::string m_identifier;
    platform::appkit::Alert m_alert;
};

std::shared_ptr<MWConditionalAlertPanel> MWCreateConditionalAlertPanel(std::string_view identifier, std::string_view messageText,
    std::string_view informativeText, std::string_view defaultButton, std::string_view alternateButton);
