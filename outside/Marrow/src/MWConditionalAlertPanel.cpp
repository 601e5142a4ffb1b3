// MWConditionalAlertPanel: the platform's alert with its suppression box, answered through the recorded suppressions.
#include "MWConditionalAlertPanel.h"

#include "MWConditionalAlert.h"
#include "platform/Dispatch/Queue.h"

using platform::appkit::Alert;

std::shared_ptr<MWConditionalAlertPanel> MWCreateConditionalAlertPanel(std::string_view identifier, std::string_view messageText,
    std::string_view informativeText, std::string_view defaultButton, std::string_view alternateButton)
{
    // The panel must be owned by a shared_ptr: beginSheetModalForWindow calls shared_from_this(),
    // which throws std::bad_weak_ptr on an object that no shared_ptr owns.
    auto panel = std::make_shared<MWConditionalAlertPanel>(MWConditionalAlertPanel::PassKey{}, std::string(identifier));
    Alert& alert = panel->alert();
    alert.setMessageText(std::string(messageText));
    alert.setInformativeText(std::string(informativeText));
    alert.addButton(std::string(defaultButton));
    alert.addButton(std::string(alternateButton));
    alert.setShowsSuppressionButton(true);
    return panel;
}

void MWConditionalAlertPanel::beginSheetModalForWindow(const std::shared_ptr<platform::appkit::Window>& window, Completion completion)
{
    if (!MWConditionalAlertIsShown(m_identifier)) {
        // Queued rather than called here, so a caller on the main thread gets its completion after
        // this call has returned, as it would with a real sheet. The lambda holds only the
        // completion, so the panel may be gone by then.
        platform::dispatch::Queue::main()->async([completion = std::move(completion)] {
            if (completion)
                completion(Alert::kFirstButtonReturn, true);
        });
        return;
    }
    // Held until the answer: callers often keep only the completion.
    m_alert.beginSheetModalForWindow(window, [self = shared_from_this(), completion = std::move(completion)](int response) {
        // Read once the sheet has ended, so this is the box's final state. With the second button
        // and a ticked box the completion gets (1001, true), yet nothing is stored.
        const bool boxOn = self->m_alert.suppressionButtonState();
        if (response == Alert::kFirstButtonReturn && boxOn)
            MWConditionalAlertSetIsShown(self->m_identifier, false);
        if (completion)
            completion(response, boxOn);
    });
}
