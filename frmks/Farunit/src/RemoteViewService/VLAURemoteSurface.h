// VLAURemoteSurface: a window the serving process opens beside a guest window (a sheet, child window, modal panel or
// free window), kept off its own screen and shown by the host as a rendezvous: begun, kept current and ended.
#pragma once

// Main thread only, as is every process-wide table here. A surface is
// attached to its window (the window holds it, it holds the window weakly)
// and describes it to the host through the marshal that offered it; the
// window is served to the host by an anonymous listener of its own, exactly
// as a main guest window is. Ended is final: the record is detached and
// ignores every later call; the window may begin a new surface later.
//
// Only a window this process made as a VLAURemoteGuestWindow can be made a
// guest window, so only such windows become surfaces; any other stays local.

#include "VLAURemoteGuestWindow.h"
#include "VLAURemoteViewListener.h"
#include "VLAURemoteViewRendezvousHooks.h"
#include "VLAURemoteViewTypes.h"

#include "platform/CoreGraphics/Color.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Dictionary.h"
#include "platform/Observation/NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class VLAURemoteSurface {
public:
    std::string identifier;
    std::weak_ptr<VLAURemoteGuestWindow> window;
    std::weak_ptr<VLAURemoteViewServiceMarshal> parentMarshal;
    std::shared_ptr<VLAURemoteViewListener> listener;
    std::vector<std::shared_ptr<platform::observation::NotificationCenter::Observer>> observers;
    CGRect lastSentFrame {};
    bool holdingFrame = false;
    uint64_t heldFrameGeneration = 0;
    bool dragging = false;
    bool ended = false;
    int64_t kind = 0;
    bool hostDrawsFrame = false;
    std::vector<std::weak_ptr<platform::appkit::View>> hiddenFrameBackground;
    platform::foundation::Dictionary sentProperties;
    bool propertiesCheckQueued = false;
    bool accepted = false;
    bool wantsKeyOnAccept = false;
    bool askedForKey = false;
    bool hostModal = false;
    CGPoint sheetPlacementOffset {};
    // The window's own "opaque" and "hidesOnDeactivate", as its owner set them.
    platform::foundation::Dictionary pluginValues;
    platform::graphics::Color pluginBackgroundColor;
    std::weak_ptr<platform::appkit::View> defaultButton;
    std::optional<platform::foundation::Data> defaultButtonToken;

    bool live() const { return !ended; }
};

// The surface attached to `window`, while one is (ended ones are detached).
std::shared_ptr<VLAURemoteSurface> VLAURemoteViewSurfaceOf(const platform::appkit::Window* window);
// The 13 window classes that are never captured (tool tips, menus, combo box lists…).
bool VLAURemoteViewWindowStaysLocal(const platform::appkit::Window& window);
// Whether `window` may begin a surface for `marshal`: both exist, no surface yet, no guest window already, not local.
bool VLAURemoteViewWindowMayBecomeSurface(const platform::appkit::Window* window,
    const std::shared_ptr<VLAURemoteViewServiceMarshal>& marshal);
// Makes the window a guest window, taking it off this process's screen if it was on it.
void VLAURemoteViewMakeSurfaceWindow(platform::appkit::Window& window);

// Begins a surface: `style` and `frame` as the window had them before it was touched.
std::shared_ptr<VLAURemoteSurface> VLAURemoteViewBeginSurface(const std::shared_ptr<VLAURemoteGuestWindow>& window,
    const std::shared_ptr<VLAURemoteViewServiceMarshal>& marshal, VLAURendezvousKind kind,
    platform::appkit::WindowOrderingMode ordering, platform::appkit::WindowStyleMask style, CGRect frame);
// Ends a live surface, telling the host or not.
void VLAURemoteViewEndSurface(platform::appkit::Window& window, bool tellHost);

// The property dictionary the host mirrors, as the window stands now.
platform::foundation::Dictionary VLAURemoteViewSurfaceProperties(VLAURemoteSurface& surface);
// Looks again at the next pass of the main run loop, sending the properties when they changed.
void VLAURemoteViewScheduleSurfacePropertiesCheck(platform::appkit::Window& window);
// After one of the window's property setters ran: a surface keeps the opacity and hiding its owner's code gave
// (not the marshal's, while it configures the window) to restore at its end, and looks at its properties again.
void VLAURemoteViewSurfacePropertyWasSet(platform::appkit::Window& window, platform::appkit::WindowProperty property);
// Whether the surface may become key in the host without asking (popovers ask first).
bool VLAURemoteViewSurfaceCanBeKeyAlone(const VLAURemoteSurface& surface, const platform::appkit::Window& window);

// After the platform made the window key: a surface asks the host for key status; a hidden window
// without one remembers to, for when its surface begins.
void VLAURemoteViewWindowAsksToBeKey(platform::appkit::Window& window);
// The connection that shows a window this process shows at application level (modal and free windows).
std::shared_ptr<VLAURemoteViewServiceMarshal> VLAURemoteViewMarshalForApplicationWindow(
    const platform::appkit::Window& window);
// Whether a live surface of kind 3 or 4 on a movable window drags itself through the host.
bool VLAURemoteViewSurfaceDragsItself(const platform::appkit::Window& window);
// Asks the host to drag the surface's window from `screenPoint`; `method` names what started it.
void VLAURemoteViewSurfaceAsksForDrag(platform::appkit::Window& window, CGPoint screenPoint, const std::string& method);
// The serving process's modal state for a live sheet surface changed.
void VLAURemoteViewSurfaceReportHostModal(platform::appkit::Window& window, bool modal);

// The windows this process runs a modal run or session for (weak).
void VLAURemoteViewAddModalWindow(const std::shared_ptr<platform::appkit::Window>& window);
void VLAURemoteViewRemoveModalWindow(const platform::appkit::Window& window);
bool VLAURemoteViewIsModalWindow(const platform::appkit::Window& window);
// The application's modal window or one of the modal windows; false for null.
bool VLAURemoteViewWindowRunsModalSession(const platform::appkit::Window* window);
// Shows a modal window whose host went through another connection, retrying every 0.5 s, then natively.
void VLAURemoteViewShowModalWindowAgain(const std::shared_ptr<platform::appkit::Window>& window, int attempt);
// Shows a window this process kept off screen on its own screen after all.
void VLAURemoteViewShowWindowNatively(platform::appkit::Window& window);

// Resizes of the service's own remote views in progress: frame reports of surfaces wait for them.
void VLAURemoteViewServiceResizeBegan();
void VLAURemoteViewServiceResizeEnded();
int VLAURemoteViewServiceResizesInProgress();
// The sheet being begun is a critical one.
void VLAURemoteViewSetSurfaceBeginCritical(bool critical);
// Ending surfaces leaves their child windows alone while set.
void VLAURemoteViewSetKeepingChildren(bool keeping);

// The marshal's configuring of guest windows under way (their setters are then not the owner's).
int VLAURemoteViewConfiguringGuestWindowCount();

// The rendezvous answers the marshal and guest windows ask of: installed by default.
VLAURemoteViewRendezvousHooks VLAURemoteViewSurfaceAnswers();
