// VLAUEditorMessages: what the editor container and the controller of the editor it shows may ask of each other.
#pragma once

// A controller that takes part answers every message of its interface; the
// container sends nothing to one that does not, and takes fixed defaults
// instead. The controller of an editor drawn by the unit host answers them
// all. Main thread.

#include "platform/Foundation/Geometry.h"

// Posted with the container as object when the hosted editor's own resize drag begins or ends.
inline constexpr const char* VLAUViewEditorResizeDragDidChangeNotification = "VLAUViewEditorResizeDragDidChangeNotification";
inline constexpr const char* VLAUViewEditorResizeDraggingKey = "VLAUViewEditorResizeDragging";

// The side of an editor the container works with at the least.
inline constexpr CGFloat VLAUEditorMinimumSide = 40;

class VLAUEditorControllerMessages {
public:
    virtual ~VLAUEditorControllerMessages() = default;
    virtual void setIsLocked(bool locked) = 0;
    virtual void setHandsBackScrollWheel(bool handsBack) = 0;
    virtual bool audioUnitViewHasSizingPolicy() const = 0;
    virtual bool audioUnitViewResizesFromCorner() const = 0;
    virtual CGSize audioUnitViewMinimumSize() const = 0;
    virtual CGSize audioUnitViewMaximumSize() const = 0;
    // The editor's size after the step.
    virtual CGSize dragResizeCornerBy(CGSize delta) = 0;
    virtual void endResizeCornerDrag() = 0;
    virtual void endResizeCornerDragWithoutWaiting() = 0;
};

// The container, as the controller of the editor inside it sees it.
class VLAUEditorContainer {
public:
    virtual ~VLAUEditorContainer() = default;
    virtual bool isLiveResizing() const = 0;
    virtual bool isDraggingAudioUnitViewCorner() const = 0;
    // The controller's resizable axes changed.
    virtual void audioUnitViewSizingPolicyDidChange() = 0;
    // The hosted editor took a new size during a corner drag.
    virtual void audioUnitViewCornerDragDidTakeSize() = 0;
};
