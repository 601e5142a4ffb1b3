// TNAudioEngineLink: what the device extensions need of the engine settings above them: the session state and on-demand taps.
#pragma once

#include <functional>
#include <optional>

// The engine singleton installs itself when it is made. Until then the
// login session reads as the utilities framework says and enforcing on-demand
// taps does nothing. Any thread.
class TNAudioEngineLink {
public:
    struct Calls {
        std::function<bool()> isActiveSession;
        // A timeout in seconds (none: the engine's default) and a completion.
        std::function<void(std::optional<double> timeout, std::function<void()> complete)> temporarilyEnforceOnDemandTaps;
    };
    // Empty calls uninstall.
    static void install(Calls calls);

    static bool isActiveSession();
    static void temporarilyEnforceOnDemandTaps(std::optional<double> timeout, std::function<void()> complete);
};
