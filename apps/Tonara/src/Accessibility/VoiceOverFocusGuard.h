// VoiceOverFocusGuard: the view that just moved VoiceOver's focus itself, and until when that move is protected.
#pragma once

// A view that moves VoiceOver's focus in code (a grid following the arrow
// keys) records itself here, so that VoiceOver's own echo of the move does
// not undo it before the moment given (system uptime, seconds). Main thread.
//
//     VoiceOverFocusGuard::record(list, platform::dispatch::systemUptime() + 0.6);
//     if (VoiceOverFocusGuard::protects(*list)) ...

#include <memory>

namespace platform::appkit {
class View;
}

class VoiceOverFocusGuard {
public:
    static void record(const std::shared_ptr<platform::appkit::View>& owner, double until);
    // The owner of the last move while its time lasts, else none.
    static std::shared_ptr<platform::appkit::View> owner();
    static double until();
    static bool protects(const platform::appkit::View& view);
};
