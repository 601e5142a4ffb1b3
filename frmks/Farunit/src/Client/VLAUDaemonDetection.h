// VLAUDaemonDetection: whether this process is the audio daemon, and whether the daemon runs unit hosts for it.
#pragma once

// Evaluated afresh on every call; any thread.

// A class "KSAudiodApplication" is registered, or the main bundle's
// identifier or the process name contains "orbaudiod" in any letter case.
bool VLAUIsAudioDaemonProcess();
// The outside graph framework's class "WLAudioGraph" is registered.
bool VLAUIsGraphFrameworkLoaded();
// The application has the daemon switched on and the graph framework is
// present; the class is looked up only when the switch is on.
bool VLAUIsDaemonHostingAvailable();
bool VLAUIsDaemonProcessOrHostingAvailable();

// While a unit host of this client is the frontmost application, the
// application still counts as active, AppKit's own callers of isActive
// included: its isActive member is replaced once per process (never in the
// daemon). Reading the flag installs the replacement first; setting it later
// neither undoes nor redoes it.
bool VLAUIsActiveExchangeInstalled();
void VLAUSetIsActiveExchangeInstalled(bool installed);
namespace platform::appkit {
class Application;
}
// The application's own answer, else whether a unit host of this client is frontmost.
bool NSApplication_vlIsActive(const platform::appkit::Application& application);
