// MWIs*DownEvenIfWeAreInBackground: whether a modifier key is physically held, whichever application is frontmost.
#pragma once

// The session's keyboard state (platform/System's event taps keep it), not
// the flags of any event this application received. Any thread.
bool MWIsCommandDownEvenIfWeAreInBackground();
bool MWIsOptionDownEvenIfWeAreInBackground();
bool MWIsControlDownEvenIfWeAreInBackground();
bool MWIsShiftDownEvenIfWeAreInBackground();
