// TNAudioDefaultOutputWatcher: the hardware default output device followed for the rest of the process, once taps first need it.
#pragma once

// The tap engine installs it when it first sets up a tap IO context. The
// listener lives in a cancellable kept in a process-wide set, so it is only
// ever stopped if that set is cancelled or released. Any thread.

#include <functional>
#include <memory>

#include "HDXPropertyListener.h"
#include "platform/Combine/AnyCancellable.h"

class TNAudioDefaultOutputWatcher {
public:
    // The first call starts a listener for the system object's default output
    // device that runs `onChange` on the main queue; later calls do nothing.
    static void install(std::function<void()> onChange);

    // A cancellable that owns a started listener: cancelling it stops the
    // listener, so no further change is reported through it.
    static platform::combine::AnyCancellable holding(std::shared_ptr<HDXPropertyListener> listener);
};
