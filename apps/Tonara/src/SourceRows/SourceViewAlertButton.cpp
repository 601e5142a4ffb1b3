// SourceViewAlertButton: the alerts in their order, the panels, and the remedies by answer.
#include "SourceViewAlertButton.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/AppKit/Application.h"
#include "platform/AppKit/URLOpening.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/URL.h"

#include "DeviceSelectionController.h"
#include "QXComputedBindingMembers.h"
#include "QXEnclosingModel.h"
#include "QXEnvironmentRuntime.h"
#include "QXMarkupText.h"
#include "SourceRowKeys.h"
#include "TNQXWarningBadgeMarkup.h"
#include "HDXDevice+TNAudioOverrides.h"
#include "HDXDevice.h"
#include "MWConditionalAlert.h"
#include "MWConditionalAlertPanel.h"
#include "TNAudio.h"
#include "TNModelSource.h"
#include "TNSupportSite.h"
#include "WindowMode.h"

using platform::appkit::Alert;

namespace {

// Decides which alert a source row calls for, shows it and carries out the answer. alertState
// turns gathered conditions into at most one AlertState, and rowState reads such a state back from
// the row's keys when the badge made by markup is pressed. showAlert builds the panel with
// makeAlertPanel and runs it as a sheet or modally, then handleResponse maps the button code and
// the alert's kind to a remedy. The kind strings tie these steps together, so renaming one means
// changing it in alertState and wherever it is compared.
std::string quoted(const std::string& text)
{
    return "“" + text + "”";
}

std::string page(const char* path)
{
    return TNSupportPage(path).absoluteString();
}

// Null when the source has no device selection or the selection has no display device, so callers
// test the result before using it.
std::shared_ptr<HDXDevice> displayDevice(const TNModelSource& source)
{
    const auto& selection = source.deviceSelection();
    return selection ? selection->displayDevice() : nullptr;
}

bool marksDestruction(std::string title)
{
    // The cast to unsigned char matters because titles may hold UTF-8 bytes above 127, such as
    // those of "’", and tolower is undefined for negative values.
    std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::tolower(c); });
    return title.find("delete") != std::string::npos || title.find("reset") != std::string::npos;
}

// The key window (the main popover's while it shows), else the main one.
std::shared_ptr<platform::appkit::Window> alertWindow()
{
    if (auto key = platform::appkit::keyWindow())
        return key;
    return platform::appkit::mainWindow();
}

// The row's alert title, as its model answers it; empty without one.
std::string rowAlertTitle(QXModelBase& row)
{
    const platform::observation::AnyValue title = row.valueForKey("alertTitle");
    // A title that is not held as a string gives null here and is treated as no title.
    const std::string* text = title.get<std::string>();
    return text ? *text : std::string();
}

// Computed from any row model, so that a model standing in for a source's row (a sheet's) binds it too.
QXMarkupText alertTitleText(std::function<std::string(const std::string& title)> shaped)
{
    return QXMarkupText::bound(std::make_shared<QXModelBaseTextBinding>(
        "QXComputedBinding", [shaped = std::move(shaped)](QXModelBase& row) { return shaped(rowAlertTitle(row)); }));
}

// The source of the row the pressed view sits in.
std::shared_ptr<TNModelSource> pressedRowSource(const std::shared_ptr<platform::appkit::View>& view)
{
    // enclosingModelOfType takes no view, so the pressed one is made current around the call. Push
    // and pop must stay paired; a return between them would leave this view current for later
    // lookups.
    QXEnvironmentRuntime::pushView(view);
    std::shared_ptr<TNModelSource> source = enclosingModelOfType<TNModelSource>();
    QXEnvironmentRuntime::popView();
    return source;
}

} // namespace

Alert& SourceViewAlertButton::Panel::alert()
{
    // One of the two pointers must be set, as makeAlertPanel ensures; on a default-constructed
    // Panel this would dereference null.
    return conditional ? conditional->alert() : *plain;
}

std::optional<SourceViewAlertButton::AlertState> SourceViewAlertButton::alertState(const Conditions& conditions)
{
    // The tests run in order and the first match returns. With both screenCapture and muteWarning
    // set, for example, the screen capture alert is given and the mute alert waits until that
    // condition is gone. The AlertState initialisers are positional, so they depend on the order
    // of its fields.
    if (conditions.excluded)
        return std::nullopt;
    const std::string name = quoted(conditions.name);
    const std::string device = quoted(conditions.deviceName);
    if (conditions.controlsDisabled)
        return AlertState {"chrome", "Audio From " + name + " Is Played by Google Chrome",
            "To control audio from " + name + ", you must adjust settings on the Google Chrome source.", "OK", "",
            false, ""};
    if (!conditions.tahoeFlags.isEmpty()) {
        // Picks both the wording and the help page; any other non-empty set of flags gets the
        // general text.
        const bool sampleRate = conditions.tahoeFlags.contains(TNTahoeCompatibilityModeFlags::sampleRateMatching);
        return AlertState {"tahoe", "MacOS 26 (Tahoe) Compatibility Issue",
            std::string("To avoid ") + (sampleRate ? "a sample rate-related bug" : "a bug")
                + " in this version of MacOS, Tonara’s adjustments for " + name + " are disabled.",
            "OK", "", false,
            page(sampleRate ? "/support/ping/apps-tahoe-issues-sampleRate.php"
                            : "/support/ping/apps-tahoe-issues-facetime.php")};
    }
    if (conditions.screenCapture) {
        // Chooses the title and the label of the second button. The label names the state a press
        // leads to, because handleResponse simply inverts the double capture setting.
        const bool allowed = conditions.allowDoubleCapture;
        return AlertState {"screenCapture", allowed ? "Deactivation Recommended" : "Audio Processing Deactivated",
            "Tonara has detected system audio is being captured by another process.\n\nTo avoid doubled audio, "
            "Tonara’s processing is deactivated.",
            "OK", allowed ? "Deactivate Tonara" : "Reactivate Tonara", true, page("/support/ping/TN-othercapture.php")};
    }
    if (const auto& exclusive = conditions.exclusive)
        return AlertState {"exclusive", exclusive->title, exclusive->message, "OK", "", false, exclusive->learnMore};
    // Here the remedy is the first button and "Cancel" the second, unlike the other alerts with a
    // remedy. handleResponse relies on that order.
    if (conditions.muteWarning)
        return AlertState {"mute", "Output Device Muted",
            "The audio device " + device + " is currently muted, so no audio will be heard from " + name
                + ". Would you like to unmute the device?",
            "Unmute", "Cancel", true, ""};
    if (conditions.unsupportedDevice && !conditions.deviceIgnored)
        return AlertState {"unsupported", "Deactivate Tonara’s Processing?",
            "Tonara is currently processing audio for " + device
                + ", a device created by other audio adjusting software. This may lead to audio conflicts.\n\nIf "
                  "audio on your system is not working as expected, you can deactivate Tonara’s processing for "
                + device + ".",
            "OK", "Deactivate Processing", true, ""};
    // Reached only for an ignored device, since the test above took the others. Both cases share
    // one kind because the answer toggles the ignored state either way.
    if (conditions.unsupportedDevice)
        return AlertState {"unsupported", "Reactivate Tonara’s Processing?",
            "Tonara is not currently processing audio for " + device
                + ", a device created by other audio adjusting software. This may avoid audio conflicts.\n\nIf you "
                  "wish, you can reactivate Tonara’s processing for "
                + device + ".",
            "OK", "Reactivate Processing", true, ""};
    return std::nullopt;
}

std::optional<SourceViewAlertButton::AlertState> SourceViewAlertButton::rowState(TNModelSource& source)
{
    const platform::observation::AnyValue state = SourceRowKeys::value(source, kStateKey);
    if (const AlertState* answered = state.get<AlertState>())
        return *answered;
    return std::nullopt;
}

QXMarkupNode SourceViewAlertButton::markup()
{
    return warningBadgeMarkup("Alert")
        .button([](const std::shared_ptr<platform::appkit::View>& view) {
            // The source is found at press time, as the markup is built without a model. A press
            // in a row whose model is not a TNModelSource does nothing.
            if (auto source = pressedRowSource(view))
                SourceViewAlertButton(source).showAlert(rowState(*source));
        })
        .attribute("axRoleDescription", kRoleDescription)
        .accessibilityTitleText(alertTitleText([](const std::string& title) { return title; }))
        .toolTip(alertTitleText([](const std::string& title) { return title + " Alert"; }))
        .showOnKey("alertVisible");
}

SourceViewAlertButton::Panel SourceViewAlertButton::makeAlertPanel(const std::optional<std::string>& suppressionKey,
    const std::string& title, const std::string& message, const std::string& primary,
    const std::optional<std::string>& secondary)
{
    Panel panel;
    if (suppressionKey) {
        // This kind of panel takes a second title in any case, hence the "Cancel" fallback; the
        // plain alert below simply goes without the button.
        panel.conditional
            = MWCreateConditionalAlertPanel(*suppressionKey, title, message, primary, secondary.value_or("Cancel"));
    } else {
        panel.plain = std::make_shared<Alert>();
        panel.plain->setMessageText(title);
        panel.plain->setInformativeText(message);
        panel.plain->addButton(primary);
        if (secondary)
            panel.plain->addButton(*secondary);
    }
    Alert& alert = panel.alert();
    // Only the buttons present now are examined; showAlert adds "Learn More…" afterwards.
    const auto& titles = alert.buttonTitles();
    for (size_t index = 0; index < titles.size(); ++index) {
        if (marksDestruction(titles[index]))
            alert.setHasDestructiveAction(index);
    }
    return panel;
}

void SourceViewAlertButton::showAlert(const std::optional<AlertState>& state) const
{
    // Nothing is shown without a source, without a state, or while the window mode holds alerts
    // back.
    if (!m_model || !state || !WindowMode::shared().showingAlerts())
        return;
    const std::string primary = state->primaryTitle.empty() ? "OK" : state->primaryTitle;
    const std::optional<std::string> secondary
        = state->hasSecondary ? std::optional<std::string>(state->secondaryTitle) : std::nullopt;
    std::optional<std::string> suppressionKey;
    if (state->kind == "unsupported") {
        // Without a display device there is no key, so the alert falls back to the plain panel and
        // cannot be suppressed.
        if (auto device = displayDevice(*m_model))
            suppressionKey = unsupportedDeviceAlertSupressedIdentifier(*device);
        // The user asked not to hear of this device again.
        if (suppressionKey && !MWConditionalAlertIsShown(*suppressionKey))
            return;
    }
    Panel panel = makeAlertPanel(suppressionKey, state->title, state->message, primary, secondary);
    // Must be added last, because its answer code depends on its position: 1001 after the primary
    // button alone, 1002 after a secondary one.
    if (!state->learnMore.empty())
        panel.alert().addButton(kLearnMoreTitle);

    const bool hasSecondary = secondary.has_value();
    // Everything is captured by value because a sheet answers after showAlert has returned, when
    // the state and this button object may be gone. The shared pointer keeps the source alive
    // until then.
    auto respond = [source = m_model, kind = state->kind, hasSecondary, learnMore = state->learnMore](int response) {
        handleResponse(response, kind, *source, hasSecondary, learnMore);
    };
    auto window = alertWindow();
    // A window that already carries a sheet is not given a second one.
    const bool asSheet = window && window->isVisible() && !window->attachedSheet();
    if (panel.conditional) {
        // The conditional panel hangs on the key window when it has none of its own to take.
        panel.conditional->beginSheetModalForWindow(
            asSheet ? window : nullptr, [respond](int response, bool) { respond(response); });
        return;
    }
    if (asSheet) {
        // The capture named keep holds the alert until its answer arrives; the local panel would
        // otherwise release its reference on return.
        panel.plain->beginSheetModalForWindow(window, [respond, keep = panel.plain](int response) { respond(response); });
        return;
    }
    // Blocks until the user answers, so the response is handled before showAlert returns.
    respond(panel.plain->runModal());
}

void SourceViewAlertButton::handleResponse(
    int response, const std::string& kind, TNModelSource& source, bool hasSecondary, const std::string& learnMore)
{
    // Looked up again at answer time, so a remedy acts on the display device the source has now.
    const std::shared_ptr<HDXDevice> device = displayDevice(source);
    // The same code can mean different things. For "tahoe", which has no secondary button, 1001 is
    // "Learn More…" and opens the page; for "screenCapture", 1001 toggles double capture and 1002
    // opens the page.
    if (response == kFirstButton && kind == "mute") {
        if (device)
            device->setMuted(false);
    } else if (response == kSecondButton && hasSecondary) {
        // A secondary answer whose kind has no remedy here, such as "Cancel" on the mute alert,
        // changes nothing.
        if (kind == "screenCapture") {
            const auto& audio = TNAudio::shared();
            audio->setAllowDoubleCapture(!audio->allowDoubleCapture());
        } else if (kind == "unsupported" && device) {
            setIsIgnored(*device, !isIgnored(*device));
        }
    } else if (!learnMore.empty() && response == (hasSecondary ? kThirdButton : kSecondButton)) {
        if (auto address = platform::foundation::URL::fromString(learnMore))
            platform::appkit::openURL(*address);
    }
    // The row and its alert are evaluated afresh.
    source.refreshObservedState();
}
