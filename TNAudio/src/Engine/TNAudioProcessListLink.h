// TNAudioProcessListLink: what the engine settings need of the process list: that it starts with them, and screen capture.
#pragma once

#include <functional>

// The process manager answers by default; tests that run the engine settings
// without the process model empty it (then nothing starts and no screen
// capture is ever seen). Main thread.
struct TNAudioProcessListLink {
    std::function<void()> start;                    // Makes sure the shared process list exists.
    std::function<bool()> hasActiveScreenCapture;   // Its published value.

    static TNAudioProcessListLink& shared();
};
