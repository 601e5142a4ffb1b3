// VLAURemoteViewRendezvousHooks: what the service marshal and the guest window tell the rendezvous code (the
// guest's sheets, panels and child windows shown by the host) and ask of it.
#pragma once

// The answers are the rendezvous surfaces' (VLAURemoteSurface.h) unless a
// test replaces some; with no surface about, every notice does nothing and
// every question answers no, so a marshal behaves as one whose guest opens no
// windows of its own. Main thread.

#include "platform/AppKit/Event.h"
#include "platform/Foundation/Geometry.h"

#include <functional>

namespace platform::appkit {
class Window;
}
class VLAURemoteViewServiceMarshal;

struct VLAURemoteViewRendezvousHooks {
    using Window = platform::appkit::Window;
    // Once per process, when the first marshal is made (later calls too; the rendezvous code acts once).
    std::function<void()> install;
    // A guest window is being configured: its setters are the marshal's, not the guest's.
    std::function<void(bool configuring)> configuringGuestWindow;
    // The marshal's window was associated: its existing child windows may become rendezvous windows.
    std::function<void(VLAURemoteViewServiceMarshal&)> considerChildWindows;
    std::function<void(VLAURemoteViewServiceMarshal&)> marshalWillInvalidate;
    // For a rendezvous surface's window:
    std::function<void(Window&)> surfaceHideFrame;
    std::function<void(Window&, bool moving)> surfaceHostMoveDidChange;
    // Whether the window stays after its host went (it is then not ordered out).
    std::function<bool(Window&)> surfaceLostHost;
    // Whether the surface keeps its own frame rather than take `target`.
    std::function<bool(Window&, CGRect target)> surfaceKeepsOwnFrame;
    std::function<void(Window&, CGRect target)> surfaceWillPlace;
    std::function<void(Window&, CGRect placed)> surfaceDidPlace;
    // Runs `place`, keeping the window's attached surfaces where they are.
    std::function<void(Window&, const std::function<void()>& place)> placeKeepingAttachedSurfaces;
    // Whether a left mouse down becomes a drag of the window, which the host then performs.
    std::function<bool(Window&, const platform::appkit::Event&)> surfaceDragsForMouseDown;
    std::function<bool(const Window&)> windowIsSurface;
};

// Replaces the answers; members left empty keep the surfaces' answers.
void VLAURemoteViewSetRendezvousHooks(VLAURemoteViewRendezvousHooks hooks);
// Back to the surfaces' answers, for tests.
void VLAURemoteViewResetRendezvousHooks();

void VLAURemoteViewInstallRendezvousHooks();
void VLAURemoteViewConfiguringGuestWindow(bool configuring);
void VLAURemoteViewConsiderChildWindows(VLAURemoteViewServiceMarshal& marshal);
void VLAURemoteViewMarshalWillInvalidate(VLAURemoteViewServiceMarshal& marshal);
void VLAURemoteViewSurfaceHideFrame(platform::appkit::Window& window);
void VLAURemoteViewSurfaceHostMoveDidChange(platform::appkit::Window& window, bool moving);
bool VLAURemoteViewSurfaceLostHost(platform::appkit::Window& window);
bool VLAURemoteViewSurfaceKeepsOwnFrame(platform::appkit::Window& window, CGRect target);
void VLAURemoteViewSurfaceWillPlace(platform::appkit::Window& window, CGRect target);
void VLAURemoteViewSurfaceDidPlace(platform::appkit::Window& window, CGRect placed);
void VLAURemoteViewPlaceKeepingAttachedSurfaces(platform::appkit::Window& window, const std::function<void()>& place);
bool VLAURemoteViewSurfaceDragsForMouseDown(platform::appkit::Window& window, const platform::appkit::Event& event);
bool VLAURemoteViewWindowIsSurface(const platform::appkit::Window& window);
