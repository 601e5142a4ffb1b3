// MWIs*DownEvenIfWeAreInBackground: whether a modifier key is physically held, whichever application is frontmost;
// MWIsShiftDown: whether Shift is held as this application's keyboard sees it.
#pragma once

// The session's keyboard state (platform/System's event taps keep it), not
// the flags of any event this application received. Any thread.
bool MWIsCommandDownEvenIfWeAreInBackground();
bool MWIsOptionDownEvenIfWeAreInBackground();
bool MWIsControlDownEvenIfWeAreInBackground();
bool MWIsShiftDownEvenIfWeAreInBackground();

// The Shift key as the application's own keyboard state has it now (what its
// events carry), not the session's. Any thread.
bool MWIsShiftDown();
