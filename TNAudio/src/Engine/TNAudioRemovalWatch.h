// TNAudioRemovalWatch: tells a removal of the driver component from an announced update or restart of the daemon.
#pragma once

// The engine settings keep one watch and feed it the daemon's connection
// changes and the announcements of an update or uninstall; each step says
// whether the removal alert must be shown now. `handled` is final: the alert
// is shown at most once per process. Main thread.
enum class UnexpectedORBRemovalState { watching, expectedRestart, deferredRemovalDuringExpectedRestart, handled };

const char* description(UnexpectedORBRemovalState state);

class TNAudioRemovalWatch {
public:
    UnexpectedORBRemovalState state() const { return m_state; }

    // A daemon status change: `was` the connection seen at the last change.
    // True when the alert must be shown.
    [[nodiscard]] bool connectionChanged(bool was, bool now);
    // An update, restart or uninstall has been announced.
    void beginExpectedRestart();
    // It has ended; `connected` is the connection now. True for the alert.
    [[nodiscard]] bool endExpectedRestart(bool connected);
    // The driver component was uninstalled. True for the alert.
    [[nodiscard]] bool uninstalled();

private:
    bool handle();
    UnexpectedORBRemovalState m_state = UnexpectedORBRemovalState::watching;
};
