// platform::appkit::View: a view in a window's tree: frame, bounds, flipping, hiding, conversions, and a layer slot.
#pragma once

// A view's frame is in its superview's coordinates (the window's for a
// content view); its bounds are its own coordinate system, the frame's size
// at the origin unless set. A flipped view's y grows downwards from its top.
// Conversions go through the window's coordinates (origin at the content's
// bottom left, y upwards) and scale by frame size over bounds size.
// Main thread.
//
//     auto view = View::create(CGRectMake(0, 0, 352, 149));
//     window->contentView()->addSubview(view);
//     CGRect inWindow = view->convertRectToView(view->bounds(), nullptr);

#include "platform/Foundation/Geometry.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::quartz {
class Layer;
}

namespace platform::appkit {

class Window;

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(CGRect frame);
    virtual ~View() = default;
    static std::shared_ptr<View> create(CGRect frame = CGRectZero) { return std::make_shared<View>(frame); }

    // The platform's name of the view's class ("NSView"); subclasses answer theirs.
    virtual std::string className() const { return "NSView"; }

    CGRect frame() const { return m_frame; }
    // Keeps the bounds' origin and gives them the frame's new size.
    void setFrame(CGRect frame);
    void setFrameOrigin(CGPoint origin) { setFrame(CGRectMake(origin.x, origin.y, m_frame.size.width, m_frame.size.height)); }
    void setFrameSize(CGSize size) { setFrame(CGRectMake(m_frame.origin.x, m_frame.origin.y, size.width, size.height)); }
    CGRect bounds() const { return m_bounds; }
    void setBounds(CGRect bounds) { m_bounds = bounds; }

    bool isFlipped() const { return m_flipped; }
    void setFlipped(bool flipped) { m_flipped = flipped; }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    // Hidden itself or under a hidden view.
    bool isHiddenOrHasHiddenAncestor() const;
    CGFloat alphaValue() const { return m_alpha; }
    void setAlphaValue(CGFloat alpha) { m_alpha = alpha; }

    std::shared_ptr<View> superview() const { return m_superview.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Moves `view` here from wherever it was, on top of the others.
    void addSubview(const std::shared_ptr<View>& view);
    void removeFromSuperview();
    bool isDescendantOf(const View& view) const;
    // The window of the tree's root, or none.
    std::shared_ptr<Window> window() const;

    // `view` null means the window's coordinates. Views of different windows
    // (or without one) convert through the window coordinates of each.
    CGPoint convertPointToView(CGPoint point, const View* view) const;
    CGPoint convertPointFromView(CGPoint point, const View* view) const;
    CGRect convertRectToView(CGRect rect, const View* view) const;
    CGRect convertRectFromView(CGRect rect, const View* view) const;

    // The layer the view is backed by, made and kept by the layer's owner.
    bool wantsLayer() const { return m_wantsLayer; }
    void setWantsLayer(bool wants) { m_wantsLayer = wants; }
    const std::shared_ptr<quartz::Layer>& layer() const { return m_layer; }
    void setLayer(std::shared_ptr<quartz::Layer> layer) { m_layer = std::move(layer); }

private:
    friend class Window;
    CGPoint toSuperview(CGPoint point) const;
    CGPoint fromSuperview(CGPoint point) const;
    bool superviewIsFlipped() const;

    CGRect m_frame;
    CGRect m_bounds;
    bool m_flipped = false;
    bool m_hidden = false;
    CGFloat m_alpha = 1;
    bool m_wantsLayer = false;
    std::shared_ptr<quartz::Layer> m_layer;
    std::weak_ptr<View> m_superview;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::weak_ptr<Window> m_window;   // Set on a window's content view only.
};

} // namespace platform::appkit
