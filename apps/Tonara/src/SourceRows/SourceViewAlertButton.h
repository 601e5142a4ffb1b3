// SourceViewAlertButton: the alert button of a source row: which alert a source's state calls for, the panel that
// explains it and offers the remedy, and what each answer does.
#pragma once

// Main thread. The alerts, first that applies: none for an excluded source;
// "chrome" (controls disabled); "tahoe" (compatibility flags, with or
// without sample-rate matching); "screenCapture"; "exclusive" (an
// exclusive-use alert); "mute" (the display device muted); "unsupported"
// (the display device made by other audio software, processed or not); none.
// The popover's model gathers the Conditions (MainModel's
// TNModelSource+Alerts) and answers alertVisible and alertTitle from the same
// state. A press shows the panel only while the window mode shows alerts;
// the unsupported-device panel has a "do not show again" box and, once the
// user ticked it for a device, stays away. Answers (1000, 1001, 1002 for the
// first, second and third button): the first unmutes the device of a "mute"
// alert; the second, where the alert has a remedy, switches double capture
// ("screenCapture") or the device's processing ("unsupported"); "Learn
// More…", the second button without a remedy and the third with one, opens
// the help page when its address parses. Every answer tells the source it
// changed.
//
// The button's markup is the alert badge, shown while the row's
// "alertVisible" is true; it is read out as the row's alert title, an "Alert
// Button", and its tool tip is that title followed by " Alert". A press shows
// the alert the row answers under "alertState" (the row keys the layer above
// fills), for the row's source found from the pressed view.
//
//     auto state = SourceViewAlertButton::alertState(conditions);
//     if (state) SourceViewAlertButton(source).showAlert(*state);
//     row.push_back(SourceViewAlertButton::markup());

#include <memory>
#include <optional>
#include <string>

#include "QXMarkupNode.h"
#include "TNTahoeCompatibilityModeFlags.h"

class HDXDevice;
class TNModelSource;
class MWConditionalAlertPanel;

namespace platform::appkit {
class Alert;
}

class SourceViewAlertButton {
public:
    static constexpr int kFirstButton = 1000;
    static constexpr int kSecondButton = 1001;
    static constexpr int kThirdButton = 1002;
    static constexpr const char* kLearnMoreTitle = "Learn More…";
    static constexpr const char* kRoleDescription = "Alert Button";
    // The row key under which a source answers its alert.
    static constexpr const char* kStateKey = "alertState";

    struct AlertState {
        std::string kind;
        std::string title;
        std::string message;
        std::string primaryTitle;
        std::string secondaryTitle;   // Only with hasSecondary.
        bool hasSecondary = false;
        std::string learnMore;        // Empty for none.
        bool operator==(const AlertState&) const = default;
    };

    // What the alerts read of a source, in the order they are tested.
    struct Conditions {
        bool excluded = false;
        bool controlsDisabled = false;
        TNTahoeCompatibilityModeFlags tahoeFlags;
        bool screenCapture = false;
        bool allowDoubleCapture = false;
        struct Exclusive {
            std::string title;
            std::string message;
            std::string learnMore;
        };
        std::optional<Exclusive> exclusive;
        bool muteWarning = false;
        bool unsupportedDevice = false;
        bool deviceIgnored = false;
        std::string name;         // the source's
        std::string deviceName;   // the display device's
    };

    // One panel, either kind, as the button runs it.
    struct Panel {
        std::shared_ptr<MWConditionalAlertPanel> conditional;
        std::shared_ptr<platform::appkit::Alert> plain;
        platform::appkit::Alert& alert();
    };

    explicit SourceViewAlertButton(std::shared_ptr<TNModelSource> model)
        : m_model(std::move(model))
    {
    }
    const std::shared_ptr<TNModelSource>& model() const { return m_model; }

    static std::optional<AlertState> alertState(const Conditions& conditions);
    // The alert `source`'s row answers; none when the row keys hold none.
    static std::optional<AlertState> rowState(TNModelSource& source);
    // The button as a row places it.
    static QXMarkupNode markup();
    // With a suppression key, a panel with the "do not show again" box (a
    // second button "Cancel" when none is given); without, a plain alert.
    // Buttons whose title has "delete" or "reset" in it are destructive.
    static Panel makeAlertPanel(const std::optional<std::string>& suppressionKey, const std::string& title,
        const std::string& message, const std::string& primary, const std::optional<std::string>& secondary);
    // The panel of `state` for the button's source, as a sheet on the key
    // (else the main) window when it is visible and has no sheet, else modal.
    void showAlert(const std::optional<AlertState>& state) const;
    static void handleResponse(
        int response, const std::string& kind, TNModelSource& source, bool hasSecondary, const std::string& learnMore);

private:
    std::shared_ptr<TNModelSource> m_model;
};
