/*
 * Builds an alert from a message, an informative text and three title slots, and turns the button
 * pressed back into its slot index.
 */
#include "MWMessage.h"

#include "platform/AppKit/Application.h"

#include <vector>

int MWMessage::runModal(const std::string& message, const std::string& informativeText, int style,
    const std::array<std::string, 3>& buttonTitles)
{
    platform::appkit::Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informativeText);
    alert.setAlertStyle(style == kCriticalStyle ? "critical" : style == kWarningStyle ? "warning" : "informational");
    // Maps button positions to slots: titles {"OK", "", "Cancel"} give {0, 2}, so the second
    // button answers 2, not 1.
    std::vector<int> slots;
    for (int slot = 0; slot < int(buttonTitles.size()); ++slot) {
        if (buttonTitles[size_t(slot)].empty())
            continue;
        alert.addButton(buttonTitles[size_t(slot)]);
        slots.push_back(slot);
    }
    const int pressed = alert.runModal() - platform::appkit::Alert::kFirstButtonReturn;
    // An answer matching no button counts as the first button shown, or slot 0 if there is none.
    if (pressed < 0 || pressed >= int(slots.size()))
        return slots.empty() ? 0 : slots.front();
    return slots[size_t(pressed)];
}
