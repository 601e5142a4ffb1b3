// VolumeController's mute confirmation under VoiceOver.
#include "VolumeController.h"

#include "MWVoiceOver.h"
#include "AlertSheets.h"
#include "VoiceOverEnvironment.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Window.h"
#include "platform/Dispatch/Queue.h"

// Asks whether a mute that would silence VoiceOver should go ahead, and returns true when the
// caller must not mute now. Without VoiceOver it returns false at once. If menus had to be closed,
// it calls itself again on a later main-queue turn and runs the completion itself. Otherwise the
// alert's answer decides, and the completion is not called.
bool VolumeController::confirmMuteWithVoiceOver(const std::string& name, std::function<void()> completion)
{
    if (!MWIsVoiceOverActive())
        return false;
    VoiceOverEnvironment& environment = VoiceOverEnvironment::shared();
    // An open menu would hide the question: end its tracking and ask once it is gone.
    if (environment.closeTrackedMenus && environment.closeTrackedMenus()) {
        platform::dispatch::Queue::main()->async([name, completion = std::move(completion)] {
            if (!confirmMuteWithVoiceOver(name, completion) && completion)
                completion();
        });
        return true;
    }
    platform::appkit::Alert alert;
    alert.setMessageText("Are you sure you want to mute \u201C" + name + "\u201D?");
    alert.setAlertStyle("informational");
    alert.setInformativeText("Muting will silence all VoiceOver reading.");
    alert.addButton("Cancel");
    alert.addButton("Mute");
    std::shared_ptr<platform::appkit::Window> popover = environment.showMainPopover ? environment.showMainPopover() : nullptr;
    platform::appkit::Application::shared().activateIgnoringOtherApps(true);
    std::shared_ptr<platform::appkit::Window> window = platform::appkit::keyWindow();
    const AlertSheetAnswer answer = runAlertSheetModal(alert, window ? window : popover);
    // Cancel was added first, so it is the first button: Cancel gives true and Mute gives false,
    // leaving the muting to the caller.
    return answer.response == platform::appkit::Alert::kFirstButtonReturn;
}
