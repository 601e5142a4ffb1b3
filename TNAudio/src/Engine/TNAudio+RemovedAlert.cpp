// TNAudio+RemovedAlert: the alert that ends the application once the driver component is gone.
#include "TNAudio.h"

#include "MWAppController.h"

#include "platform/AppKit/Application.h"
#include "platform/Dispatch/Queue.h"
#include "platform/Dispatch/Thread.h"

namespace {

// Locks the user interface, then shows a critical alert whose single button leads to termination.
// Callers on other threads are sent through the main queue first, since all of this is
// user-interface work.
void showRemovedAlert()
{
    using platform::appkit::Alert;
    using platform::appkit::Application;
    auto& application = Application::shared();
    const std::string name = application.localizedName().value_or(Application::processName());

    MWAppController::sharedController()->lockUserInterface();
    Alert alert;
    alert.setAlertStyle("critical");
    alert.setMessageText("The Open Relay Bus (ORB) plugin is no longer installed.");
    alert.setInformativeText(name + " must now quit.");
    alert.addButton("Quit");
    application.activateIgnoringOtherApps(true);
    // A sheet returns at once, so terminating has to wait for its completion block. Without a key
    // window there is nothing to attach a sheet to; runModal blocks instead, and the termination
    // can simply follow it.
    if (application.hasKeyWindow()) {
        alert.beginSheetModal([](int) { Application::shared().terminate(); });
        return;
    }
    alert.runModal();
    application.terminate();
}

} // namespace

void TNAudio::presentORBRemovedAlert()
{
    if (platform::dispatch::isMainThread())
        showRemovedAlert();
    else
        platform::dispatch::Queue::main()->async(showRemovedAlert);
}
