// TNQXEffectEditorContainer: what an effect's editor host drives of the Audio Unit editor container it finds inside
// the node's editor: its resize abilities and size, resizes, corner drags, and being scrolled or clipped by the host.
#pragma once

// The container (VLAUView) answers through containerFor(); a view that
// adopts this interface itself answers for itself. Main thread.
//
//     if (auto container = TNQXEffectEditorContainer::containerFor(view)) container->resize(size);

#include <memory>

#include "platform/Foundation/Geometry.h"

namespace platform::appkit {
class View;
}

class TNQXEffectEditorContainer {
public:
    virtual ~TNQXEffectEditorContainer() = default;

    // The container view itself, whose notices the host follows.
    virtual std::shared_ptr<platform::appkit::View> containerView() const = 0;
    virtual bool canResizeHorizontally() const = 0;
    virtual bool canResizeVertically() const = 0;
    virtual bool mayResizeFromCorner() const = 0;
    // The size of the editor view inside the container.
    virtual CGSize editorSize() const = 0;
    virtual void setInstallResizeHandles(bool install) = 0;
    virtual void resize(CGSize size) = 0;
    virtual void resizeDuringLiveResize(CGSize size) = 0;
    // The growth since the corner drag began; what the editor took of it.
    virtual CGSize dragCornerBy(CGSize delta) = 0;
    virtual void endCornerDrag(bool waiting) = 0;
    virtual void setIsPlayingResize(bool playing) = 0;
    virtual void setScrollsInHost(bool scrolls) = 0;
    virtual void clippingDidChange(bool clips) = 0;

    bool canResizeSomeWay() const { return canResizeHorizontally() || canResizeVertically() || mayResizeFromCorner(); }

    // The container `view` is, or adopts; none for any other view.
    static std::shared_ptr<TNQXEffectEditorContainer> containerFor(const std::shared_ptr<platform::appkit::View>& view);
};
