// VLAUEditorResizing: what a host of an editor container drives of it: its resize abilities and size, resizes,
// corner drags, and being scrolled or clipped; and the notices the container posts about its sizing.
#pragma once

// Header only, so that code showing a container in a window of its own
// reaches it by the notices' object without taking the editor's library in.
// VLAUView adopts it. Main thread.
//
//     if (auto* editor = dynamic_cast<VLAUEditorResizing*>(noticeObject)) editor->resizeAudioUnitView(size);

#include "platform/Foundation/Geometry.h"

inline constexpr const char* VLAUViewResizabilityDidChangeNotification = "VLAUViewResizabilityDidChangeNotification";
inline constexpr const char* VLAUViewAudioUnitCornerDragDidTakeSizeNotification =
    "VLAUViewAudioUnitCornerDragDidTakeSizeNotification";
// The editor's growth since the corner drag began, as a size [width, height].
inline constexpr const char* VLAUViewAudioUnitCornerDragChangeKey = "VLAUViewAudioUnitCornerDragChange";

class VLAUEditorResizing {
public:
    virtual ~VLAUEditorResizing() = default;

    virtual bool audioUnitViewCanResizeHorizontally() const = 0;
    virtual bool audioUnitViewCanResizeVertically() const = 0;
    virtual bool audioUnitViewMayResizeFromCorner() const = 0;
    // The editor's own frame size (none shown: zero).
    virtual CGSize audioUnitViewFrameSize() const = 0;
    virtual void setInstallResizeHandles(bool install) = 0;
    virtual void resizeAudioUnitView(CGSize size) = 0;
    virtual void resizeAudioUnitViewDuringLiveResize(CGSize size) = 0;
    // The growth since the corner drag began; what the editor took of it.
    virtual CGSize dragAudioUnitViewCornerBy(CGSize delta) = 0;
    virtual void endAudioUnitViewCornerDragWaiting(bool wait) = 0;
    virtual void setIsPlayingResize(bool playing) = 0;
    virtual void setAudioUnitViewScrollsInHost(bool scrolls) = 0;
    virtual void audioUnitViewClippingDidChange(bool clips) = 0;

    bool audioUnitViewResizesSomeWay() const
    {
        return audioUnitViewCanResizeHorizontally() || audioUnitViewCanResizeVertically() || audioUnitViewMayResizeFromCorner();
    }
};
