// TNAppController: the system's own sound tools, Audio MIDI Setup and the Sound pane of the settings.
#include "TNAppController.h"

#include "platform/AppKit/URLOpening.h"
#include "platform/AppKit/Workspace.h"

namespace {

// Brings forward two of the system's own sound tools: the first is looked up by bundle identifier
// and activated or launched, the second is reached by opening a settings URL, and a lookup that
// finds nothing ends quietly.
constexpr const char* kAudioMIDISetupBundleIdentifier = "com.apple.audio.AudioMIDISetup";
constexpr const char* kSoundSettingsURL = "x-apple.systempreferences:com.apple.Sound-Settings.extension";

} // namespace

void TNAppController::openAudioMIDISetup()
{
    using platform::appkit::Workspace;
    Workspace& workspace = Workspace::shared();
    const std::vector<platform::appkit::RunningApplication> running = workspace.runningApplicationsWithBundleIdentifier(kAudioMIDISetupBundleIdentifier);
    // A running instance is activated and the method ends there, so the launch below is reached
    // only with an empty list, on which front() would be undefined.
    if (!running.empty()) {
        (void)running.front().activate();
        return;
    }
    if (std::optional<platform::foundation::URL> url = workspace.urlForApplicationWithBundleIdentifier(kAudioMIDISetupBundleIdentifier))
        workspace.openApplication(*url, true);
}

void TNAppController::openSystemSettings()
{
    if (std::optional<platform::foundation::URL> url = platform::foundation::URL::fromString(kSoundSettingsURL))
        (void)platform::appkit::openURL(*url);
}
