// MWAppController and the session state.
#include "MWAppController.h"

namespace {

std::atomic<bool> s_activeSession{true};

} // namespace

MWAppController* MWAppController::sharedController()
{
    static MWAppController* controller = new MWAppController;
    return controller;
}

bool vlIsActiveSession()
{
    return s_activeSession.load();
}

void MWSetActiveSession(bool active)
{
    s_activeSession.store(active);
}
