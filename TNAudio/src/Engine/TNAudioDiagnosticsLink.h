// TNAudioDiagnosticsLink: what the engine's creation starts of the log watchers, which live above the engine.
#pragma once

#include <functional>

// Empty until the log watchers install themselves
// (TNDiagnosticLogReaders::install()); then the engine's creation calls it.
// Main thread.
struct TNAudioDiagnosticsLink {
    std::function<void()> startDiagnosticLogReaders;

    static TNAudioDiagnosticsLink& shared();
};
