// VLAUSubUnitEditorViews: where a sub-unit's editor comes from, tried in order: the editor of a unit hosted in
// another process (through the proxy unit), the Cocoa view of an in-process unit (from its view factory), and the
// view controller a unit delivers on request.
#pragma once

// Installed once as the sub-units' view source (install()). A ready
// sub-unit answers on the calling thread before the request returns; one
// that is not ready yet is waited for on the main queue, 0.1 s at a time,
// for at most 10 s while its unit stays enabled. Main thread.

#include "VLAUSubUnit.h"

#include "platform/AppKit/View.h"

#include <memory>

// A view that can ask for the best resolution of its OpenGL surface.
class VLAUOpenGLSurfaceView {
public:
    virtual ~VLAUOpenGLSurfaceView() = default;
    virtual void setWantsBestResolutionOpenGLSurface(bool wants) = 0;
};

// The flag for the view and each of its direct subviews that takes it.
void VLAUSetUsesBestResolutionOpenGLSurfaceForView(platform::appkit::View& view, bool wants);

// What a version-3 unit is handed through kAudioUnitProperty_RequestViewController:
// the property's data is a pointer to one of these, which the unit calls once
// with its view controller (or null).
using VLAUViewControllerBlock = std::function<void(std::shared_ptr<platform::appkit::ViewController>)>;

namespace VLAUSubUnitEditorViews {

inline constexpr auto kReadyWait = std::chrono::seconds(10);
inline constexpr auto kReadyPoll = std::chrono::milliseconds(100);

// Makes these the source of every sub-unit's editor.
void install();
void getView(VLAUSubUnit& subUnit, VLAUSubUnit::ViewCompletion completion, const VLAUEdgeInsets& insets, bool visualizer);
// The unit exists and its view-controller request property is writable with a size.
bool hasV3View(VLAUSubUnit& subUnit);
// The Cocoa view of the in-process unit, or null (every failure is logged).
std::shared_ptr<platform::appkit::View> getV2CocoaAudioUnitView(VLAUSubUnit& subUnit);

} // namespace VLAUSubUnitEditorViews
