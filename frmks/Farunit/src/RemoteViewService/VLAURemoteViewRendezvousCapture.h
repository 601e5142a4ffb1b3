// VLAURemoteViewRendezvousCapture: the serving process's replacements of the window toolkit's members that open,
// order, attach and end windows, so that the windows a guest opens with ordinary calls become rendezvous surfaces.
#pragma once

// Installed once per process, when the first marshal is made (the
// rendezvous answers' install); they stay for the life of the process and
// act only on windows with a connection path: a window without a marshal,
// without a surface, or of a local class keeps the toolkit's behaviour.
// Main thread.

#include "platform/AppKit/Window.h"

#include <string>

void VLAURemoteViewInstallRendezvousCapture();
bool VLAURemoteViewRendezvousCaptureInstalled();
// While above 0 the toolkit presents a sheet or a modal window on the capture's behalf:
// ordering and child windows only pass through.
int VLAURemoteViewBeginningPresentation();
// What tracing says of a window that came on screen: the classes of it, its
// sheet parent, its parent and the application's modal window ("(null)" for
// none), whether it has a surface and whether it is a guest window.
std::string VLAURemoteViewGuestWindowOnScreenLine(const platform::appkit::Window& window);
