// VLAURemoteViewRendezvousHooks: the installed answers, and the defaults of a process without rendezvous windows.
#include "VLAURemoteViewRendezvousHooks.h"

#include "VLAURemoteSurface.h"

namespace {

// Main thread only.
VLAURemoteViewRendezvousHooks& installed()
{
    // Allocated once and not freed, so a window or marshal that goes away during process exit
    // still finds the table. It starts with the surfaces' answers, so the functions below work
    // before anything is set.
    static auto* hooks = new VLAURemoteViewRendezvousHooks(VLAURemoteViewSurfaceAnswers());
    return *hooks;
}

} // namespace

// Empty members are filled from fresh defaults, not from the table now in force. Setting just
// `install` and then, in a second call, just `surfaceHideFrame` therefore puts `install` back to
// the surfaces' answer.
void VLAURemoteViewSetRendezvousHooks(VLAURemoteViewRendezvousHooks hooks)
{
    const VLAURemoteViewRendezvousHooks defaults = VLAURemoteViewSurfaceAnswers();
    // Generic because the members are std::functions of different signatures.
    auto keep = [](auto& member, const auto& fallback) {
        if (!member)
            member = fallback;
    };
    // One line for each member of the struct. A member added there needs a line here too, or
    // leaving it empty would lose its default.
    keep(hooks.install, defaults.install);
    keep(hooks.configuringGuestWindow, defaults.configuringGuestWindow);
    keep(hooks.considerChildWindows, defaults.considerChildWindows);
    keep(hooks.marshalWillInvalidate, defaults.marshalWillInvalidate);
    keep(hooks.surfaceHideFrame, defaults.surfaceHideFrame);
    keep(hooks.surfaceHostMoveDidChange, defaults.surfaceHostMoveDidChange);
    keep(hooks.surfaceLostHost, defaults.surfaceLostHost);
    keep(hooks.surfaceKeepsOwnFrame, defaults.surfaceKeepsOwnFrame);
    keep(hooks.surfaceWillPlace, defaults.surfaceWillPlace);
    keep(hooks.surfaceDidPlace, defaults.surfaceDidPlace);
    keep(hooks.placeKeepingAttachedSurfaces, defaults.placeKeepingAttachedSurfaces);
    keep(hooks.surfaceDragsForMouseDown, defaults.surfaceDragsForMouseDown);
    keep(hooks.windowIsSurface, defaults.windowIsSurface);
    // Replaces the table in one step after it has been completed. A replacement must not call this
    // from inside an answer, since that would destroy the function being run.
    installed() = std::move(hooks);
}

void VLAURemoteViewResetRendezvousHooks()
{
    installed() = VLAURemoteViewSurfaceAnswers();
}

void VLAURemoteViewInstallRendezvousHooks()
{
    // The test stays needed although empty members are filled in, because the defaults themselves
    // may leave one empty, and calling an empty std::function throws std::bad_function_call. The
    // other notices below are guarded for the same reason.
    if (installed().install)
        installed().install();
}

void VLAURemoteViewConfiguringGuestWindow(bool configuring)
{
    if (installed().configuringGuestWindow)
        installed().configuringGuestWindow(configuring);
}

void VLAURemoteViewConsiderChildWindows(VLAURemoteViewServiceMarshal& marshal)
{
    if (installed().considerChildWindows)
        installed().considerChildWindows(marshal);
}

void VLAURemoteViewMarshalWillInvalidate(VLAURemoteViewServiceMarshal& marshal)
{
    if (installed().marshalWillInvalidate)
        installed().marshalWillInvalidate(marshal);
}

void VLAURemoteViewSurfaceHideFrame(platform::appkit::Window& window)
{
    if (installed().surfaceHideFrame)
        installed().surfaceHideFrame(window);
}

void VLAURemoteViewSurfaceHostMoveDidChange(platform::appkit::Window& window, bool moving)
{
    if (installed().surfaceHostMoveDidChange)
        installed().surfaceHostMoveDidChange(window, moving);
}

bool VLAURemoteViewSurfaceLostHost(platform::appkit::Window& window)
{
    // For a question, a missing answer counts as no: here the window does not stay after its host.
    // The other questions below use the same short circuit.
    return installed().surfaceLostHost && installed().surfaceLostHost(window);
}

bool VLAURemoteViewSurfaceKeepsOwnFrame(platform::appkit::Window& window, CGRect target)
{
    return installed().surfaceKeepsOwnFrame && installed().surfaceKeepsOwnFrame(window, target);
}

void VLAURemoteViewSurfaceWillPlace(platform::appkit::Window& window, CGRect target)
{
    if (installed().surfaceWillPlace)
        installed().surfaceWillPlace(window, target);
}

void VLAURemoteViewSurfaceDidPlace(platform::appkit::Window& window, CGRect placed)
{
    if (installed().surfaceDidPlace)
        installed().surfaceDidPlace(window, placed);
}

// Unlike the plain notices, this one must still act without an answer: `place` is the caller's
// actual work and would otherwise be skipped. A replacement takes over the duty to run it.
void VLAURemoteViewPlaceKeepingAttachedSurfaces(platform::appkit::Window& window, const std::function<void()>& place)
{
    if (installed().placeKeepingAttachedSurfaces)
        installed().placeKeepingAttachedSurfaces(window, place);
    else
        place();
}

bool VLAURemoteViewSurfaceDragsForMouseDown(platform::appkit::Window& window, const platform::appkit::Event& event)
{
    return installed().surfaceDragsForMouseDown && installed().surfaceDragsForMouseDown(window, event);
}

bool VLAURemoteViewWindowIsSurface(const platform::appkit::Window& window)
{
    return installed().windowIsSurface && installed().windowIsSurface(window);
}
