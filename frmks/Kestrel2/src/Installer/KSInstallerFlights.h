// KSInstallerFlights: what the engine does in its own process around the install tool: device settings, VoiceOver, and the will/did notifications.
#pragma once

#include "KSInstallerBase.h"
#include "platform/Dispatch/Clock.h"
#include "platform/Foundation/Value.h"

#include <functional>
#include <string>
#include <vector>

// One object serves one action: preflight() before the tool runs, postflight()
// after it, on the engine's calling thread.
class KSInstallerFlights {
public:
    // What the flights ask of the system; tests replace parts of it.
    struct Services {
        std::function<platform::foundation::Value()> deviceSettings;
        std::function<void(const platform::foundation::Value&)> restoreDeviceSettings;
        std::function<bool()> isVoiceOverRunning;
        // Runs a program from "/" with an empty environment and waits for it;
        // false only when it could not be started.
        std::function<bool(const std::string& path, const std::vector<std::string>& arguments)> launchTask;
        std::function<void()> audiodStatusDidChange;
        std::function<void(const std::string& name)> postNotification;
        std::function<void(platform::dispatch::Duration)> pause;
        static Services system();
    };

    KSInstallerFlights() : KSInstallerFlights(Services::system()) { }
    explicit KSInstallerFlights(Services services) : m_services(std::move(services)) { }

    void preflight(KSInstallerAction action);
    // `actionTaken`: the tool reported an outcome. A hot swap leaves the audio
    // system and VoiceOver alone.
    void postflight(KSInstallerAction action, bool actionTaken, bool hotSwapping);

    static constexpr const char* kVoiceOverStarter = "/System/Library/CoreServices/VoiceOver.app/Contents/MacOS/VoiceOverStarter";

private:
    void restartVoiceOver();

    Services m_services;
    platform::foundation::Value m_deviceSettings;
    bool m_wasVoiceOverRunning = false;
};
