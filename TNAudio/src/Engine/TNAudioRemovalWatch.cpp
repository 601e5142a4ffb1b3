// TNAudioRemovalWatch: tells a removal of the driver component from an announced update or restart of the daemon.
#include "TNAudioRemovalWatch.h"

using State = UnexpectedORBRemovalState;

const char* description(UnexpectedORBRemovalState state)
{
    switch (state) {
    case State::watching:
        return "watching";
    case State::expectedRestart:
        return "expectedRestart";
    case State::deferredRemovalDuringExpectedRestart:
        return "deferredRemovalDuringExpectedRestart";
    case State::handled:
        return "handled";
    }
    return "?";
}

// Every alert answer passes through here: the first call moves to handled and returns true, each
// later one returns false.
bool TNAudioRemovalWatch::handle()
{
    if (m_state == State::handled)
        return false;
    m_state = State::handled;
    return true;
}

// Only a loss, `was` true and `now` false, can raise the alert, and at once only while watching.
// After beginExpectedRestart() the loss is parked as deferredRemovalDuringExpectedRestart and
// false is returned; endExpectedRestart(false) then turns it into the one true, while
// endExpectedRestart(true) drops it and goes back to watching.
bool TNAudioRemovalWatch::connectionChanged(bool was, bool now)
{
    if (now) {
        // Back during an announced restart: the loss was the restart itself.
        if (m_state == State::deferredRemovalDuringExpectedRestart)
            m_state = State::expectedRestart;
        return false;
    }
    // Without a connection before there is nothing to lose, so a repeated report of no connection
    // leaves the state alone.
    if (!was)
        return false;
    switch (m_state) {
    case State::watching:
        return handle();
    case State::expectedRestart:
    case State::deferredRemovalDuringExpectedRestart:
        m_state = State::deferredRemovalDuringExpectedRestart;
        return false;
    case State::handled:
        return false;
    }
    return false;
}

void TNAudioRemovalWatch::beginExpectedRestart()
{
    // handled must survive a new announcement, or a later loss could show the alert a second time.
    if (m_state != State::handled)
        m_state = State::expectedRestart;
}

bool TNAudioRemovalWatch::endExpectedRestart(bool connected)
{
    switch (m_state) {
    case State::expectedRestart:
        m_state = State::watching;
        return false;
    case State::deferredRemovalDuringExpectedRestart:
        if (connected) {
            m_state = State::watching;
            return false;
        }
        return handle();
    case State::watching:
    case State::handled:
        return false;
    }
    return false;
}

bool TNAudioRemovalWatch::uninstalled()
{
    return handle();
}
